/*
 * Lays out labelled inputs in rows from top to bottom, each new row starting 8 pixels past the
 * bottom of the input above it. An input is filled from the readout first and connected
 * afterwards, so filling it writes nothing back. The edit handlers hold the readout through a
 * QPointer and drop the edit once the readout is gone. The alarm's page builds on the time page
 * and adds its rows below the picture.
 */
#include "sorv_time_page.h"

#include "qm_alarm.h"
#include "qm_dir.h"
#include "qm_texts.h"
#include "qm_time.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace sorvane {

namespace {

constexpr int kLabelX = 10;
constexpr int kInputX = 90;
constexpr int kRowStep = 26;

QString Text(int n)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(n) : QString();
}

// A label at the row's top and its input right of it, 3 pixels higher,
// reaching to 10 pixels short of the page's right edge.
template <class W>
W* Row(QWidget* page, int top, int caption, W* input, int height = 21)
{
    auto* label = new QLabel(Text(caption), page);
    label->move(kLabelX, top);
    input->setGeometry(kInputX, top - 3, page->width() - kInputX - 10, height);
    return input;
}

} // namespace

TimePage::TimePage(QWidget* page, _stime* speeder) : QWidget(page), speeder_(speeder)
{
    setGeometry(page->rect());
    format_ = Row(this, 10, kTextFormatLabel, new QLineEdit(this));
    format_->setText(speeder->Format);
    connect(format_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (speeder_)
            speeder_->Format = text;
    });
}

// QRect's bottom is top + height - 1: the first input lies at y = 7 and is 21 high, so its bottom
// is 27 and the next row starts at 35.
int TimePage::NextRow() const { return format_->geometry().bottom() + 8; }

AlarmPage::AlarmPage(QWidget* page, _salarm* alarm) : TimePage(page, alarm), alarm_(alarm)
{
    int top = NextRow();
    buzz_ = Row(this, top, kTextBuzzLabel, new QComboBox(this));
    for (int n = 0; n < 3; ++n)
        buzz_->addItem(Text(kTextBuzzMessage + n));
    // A stored kind outside 0 to 2 only changes what is shown: 7 selects the last item, and
    // alarm->Buzz keeps 7 until another item is chosen.
    buzz_->setCurrentIndex(std::clamp(alarm->Buzz, 0, 2));
    top = buzz_->geometry().bottom() + 8;
    execute_ = Row(this, top, kTextExecuteLabel, new _dirs(this));
    execute_->SetArt({DIR_FILE});
    execute_->setText(alarm->Execute);
    top = execute_->geometry().bottom() + 8;
    message_ = Row(this, top, kTextAlarmMessageLabel, new QPlainTextEdit(this), 3 * kRowStep);
    message_->setPlainText(alarm->AlarmMessage);
    EnableExecute();

    connect(buzz_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (alarm_)
            alarm_->Buzz = index;
        EnableExecute();
    });
    connect(execute_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (alarm_)
            alarm_->Execute = text;
    });
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
        if (alarm_)
            alarm_->AlarmMessage = message_->toPlainText();
    });
}

// A program or a file to open only for those two kinds of buzzing.
void AlarmPage::EnableExecute() { execute_->setEnabled(buzz_->currentIndex() == BUZZ_PROGRAM || buzz_->currentIndex() == BUZZ_SOUND); }

} // namespace sorvane
