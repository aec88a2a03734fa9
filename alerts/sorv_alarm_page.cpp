/*
 * Lays out the alarm's input fields at fixed pixel positions and keeps its moment in the two
 * pickers alone, with no copy beside them. The quick buttons, like outside callers, go through
 * SetAlarmTime, so date and time change together. The first button reads the clock, while the
 * other two count from what the pickers show, so repeated clicks add up.
 */
#include "sorv_alarm_page.h"

#include "qm_texts.h"
#include "sorv_engine.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>

namespace sorvane {

namespace {

constexpr int kLabelX = 10;
constexpr int kInputX = 70;  // the label and 60 pixels
constexpr int kButtonWidth = 70;

QString Text(int n)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(n) : QString();
}

QLabel* Caption(QWidget* page, int top, int text)
{
    auto* label = new QLabel(Text(text), page);
    label->move(kLabelX, top);
    return label;
}

} // namespace

AlarmSentinelPage::AlarmSentinelPage(QWidget* page, std::function<QDateTime()> clock) : QWidget(page), clock_(std::move(clock))
{
    setGeometry(page->rect());
    Caption(this, 10, kTextAlarmNameLabel);
    name_ = new QLineEdit(this);
    // The width leaves the label's margin free on the right: on a page 300 wide it is 220, from 70
    // to 290.
    name_->setGeometry(kInputX, 7, width() - kLabelX - 70, 21);

    Caption(this, 35, kTextAlarmAtLabel);
    time_ = new QTimeEdit(this);
    time_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time_->setGeometry(kInputX, 32, 80, 21);
    date_ = new QDateEdit(this);
    date_->setCalendarPopup(true);
    // QRect's right() is x + width - 1, hence the + 1: 149 + 1 + 5 puts the date at 155. The
    // button row below uses bottom() the same way, giving 57.
    date_->setGeometry(time_->geometry().right() + 1 + 5, 32, 90, 21);

    const int buttonTop = time_->geometry().bottom() + 1 + 4;
    // Advanced by each call of the lambda below, so the buttons stand at 70, 144 and 218 in the
    // order they are made.
    int left = time_->x();
    const auto button = [&](int text) {
        auto* b = new QPushButton(Text(text), this);
        b->setGeometry(left, buttonTop, kButtonWidth, 25);
        left += kButtonWidth + 4;
        return b;
    };
    now_ = button(kTextAlarmNow);
    tenMinutes_ = button(kTextAlarmNow + 1);
    hour_ = button(kTextAlarmNow + 2);
    connect(now_, &QPushButton::clicked, this, [this] { SetAlarmTime(clock_()); });
    connect(tenMinutes_, &QPushButton::clicked, this, [this] { MoveOn(10 * 60); });
    connect(hour_, &QPushButton::clicked, this, [this] { MoveOn(60 * 60); });
}

QDateTime AlarmSentinelPage::AlarmTime() const { return QDateTime(date_->date(), time_->time()); }

void AlarmSentinelPage::SetAlarmTime(const QDateTime& moment)
{
    // The pickers hold local wall time, so a moment given in another zone is converted before it
    // is split.
    const QDateTime local = moment.toLocalTime();
    date_->setDate(local.date());
    time_->setTime(local.time());
}

// The time picker's time on the date picker's date, moved on; the date
// follows past midnight.
void AlarmSentinelPage::MoveOn(int seconds) { SetAlarmTime(AlarmTime().addSecs(seconds)); }

} // namespace sorvane
