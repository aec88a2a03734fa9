/*
 * Builds and shows the message window and reports which button ended it. KERNEL_Yell passes the
 * flag word to the constructor, which adds one button per answer flag, presets the answer and
 * gives the finished form to the translator. Clicks and the filtered keys meet in Finish, which
 * stores the answer before closing, so a modal call can read it once exec() returns. A non-modal
 * call returns _OK at once, and the button pressed later does not reach its caller.
 */
#include "qm_yell.h"

#include "qm_trace.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

namespace sorvane {

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonStep = 80;  // a button and its gap
constexpr int kButtonLeft = 6;
constexpr int kButtonTop = 90;
constexpr int kFittingButtons = 3;  // the window grows from the fourth on
constexpr int kBaseWidth = kButtonLeft + kFittingButtons * kButtonStep;
constexpr int kBaseHeight = kButtonTop + kButtonHeight + 6;
constexpr int kIconSize = 32;

// The function-local static is built on first use and handed out by reference, so
// SetYellTranslator replaces the very object the constructor calls. It starts empty, hence the
// test before the call.
std::function<void(QWidget*)>& Translator()
{
    static std::function<void(QWidget*)> translator;
    return translator;
}

// The icon for the first icon flag set; none without one.
QStyle::StandardPixmap IconOf(unsigned flags, bool& wanted)
{
    wanted = true;
    if (flags & YELL_ICON_INFO)
        return QStyle::SP_MessageBoxInformation;
    if (flags & YELL_ICON_WARNING)
        return QStyle::SP_MessageBoxWarning;
    if (flags & YELL_ICON_ERROR)
        return QStyle::SP_MessageBoxCritical;
    // The icon returned below is only a filler; callers must check wanted first.
    wanted = false;
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

void SetYellTranslator(std::function<void(QWidget*)> translator) { Translator() = std::move(translator); }

TYellWIZARD::TYellWIZARD(QWidget* owner, const QString& caption, const QString& text, unsigned flags) : QDialog(owner)
{
    setObjectName(QStringLiteral("YellWIZARD"));
    icon_ = new QLabel(this);
    icon_->setGeometry(kButtonLeft, kButtonLeft, kIconSize, kIconSize);
    memo_ = new QPlainTextEdit(this);
    // Icon and text stay unnamed: the language file must never replace them.
    memo_->setReadOnly(true);
    memo_->setPlainText(text);

    bool wanted = false;
    const QStyle::StandardPixmap which = IconOf(flags, wanted);
    if (wanted) {
        const QPixmap picture = style()->standardIcon(which).pixmap(kIconSize, kIconSize);
        if (picture.isNull())
            TraceAssert(false, u"KERNEL_Yell(%p,%s,%s,[]): could not set Icon", static_cast<const void*>(owner), caption, text);
        icon_->setPixmap(picture);
    }

    struct Choice {
        unsigned flag;
        const char* name;
        const char* caption;
        _result answer;
    };
    // Table order decides the layout and the default: buttons run left to right in this order, and
    // the first one offered gets the focus. YELL_NO | YELL_YES therefore gives "yes", then "no".
    static constexpr Choice kChoices[] = {
        {YELL_OK, "OkBUTTON", "ok", _OK},           {YELL_YES, "YesBUTTON", "yes", _YES},
        {YELL_NO, "NoBUTTON", "no", _NO},           {YELL_CANCEL, "CancelBUTTON", "cancel", _CANCEL},
        {YELL_ABORT, "AbortBUTTON", "abort", _ABORT}, {YELL_IGNORE, "IgnoreBUTTON", "ignore", _IGNORE},
    };
    for (const Choice& c : kChoices)
        if (flags & c.flag)
            AddButton(c.name, c.caption, c.answer);
    // Preset for a window closed without a button: yes and no without cancel leave _YES here.
    answer_ = (flags & YELL_CANCEL) ? _CANCEL : _OK;
    if (!buttons_.isEmpty() && !(flags & YELL_CANCEL))
        answer_ = _result(buttons_.front()->property("answer").toInt());

    // Five buttons give extra = 2 and a width of 246 + 2 * 80 = 406.
    const int extra = std::max(0, int(buttons_.size()) - kFittingButtons);
    resize(kBaseWidth + extra * kButtonStep, kBaseHeight);
    setMinimumSize(size());
    // Needed here because Qt holds back the resize event of a hidden widget until it is shown.
    Arrange();
    if (flags & YELL_STAY_ON_TOP)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    if (Translator())
        Translator()(this);
    setWindowTitle(caption);  // set per call, after any translation of the form
    if (!buttons_.isEmpty()) {
        static_cast<QPushButton*>(buttons_.front())->setDefault(true);
        buttons_.front()->setFocus();
    }
}

void TYellWIZARD::AddButton(const char* name, const char* caption, _result answer)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QLatin1String(name));
    // In a QDialog a focused auto-default button takes over the default role; switched off, the
    // first button keeps it.
    button->setAutoDefault(false);
    button->setProperty("answer", int(answer));
    // The size before push_back is the new button's index: the third one sits at 6 + 2 * 80 = 166.
    button->setGeometry(kButtonLeft + int(buttons_.size()) * kButtonStep, kButtonTop, kButtonWidth, kButtonHeight);
    button->installEventFilter(this);
    connect(button, &QPushButton::clicked, this, [this, answer] { Finish(answer); });
    buttons_.push_back(button);
}

void TYellWIZARD::Finish(_result answer)
{
    answer_ = answer;
    done(int(answer));
}

// Escape or Enter on a button is that button's answer.
bool TYellWIZARD::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Handled before QDialog sees the key, whose Escape would close with the preset answer.
        // With "no" focused, Escape answers _NO.
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            Finish(_result(watched->property("answer").toInt()));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TYellWIZARD::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    Arrange();
}

// Buttons keep to the left and bottom edges; the text takes the rest.
void TYellWIZARD::Arrange()
{
    // The strip below is 121 - 90 = 31 pixels high, so at base height top is 90 and the text gets
    // 90 - 12 = 78.
    const int top = height() - (kBaseHeight - kButtonTop);
    for (QAbstractButton* b : buttons_)
        b->move(b->x(), top);
    const int left = kButtonLeft + kIconSize + kButtonLeft;
    memo_->setGeometry(left, kButtonLeft, width() - left - kButtonLeft, top - 2 * kButtonLeft);
}

_result KERNEL_Yell(QWidget* owner, const QString& caption, const QString& text, unsigned flags)
{
    TraceScope trace(10, u"KERNEL_Yell(%s):", caption);
    const bool modal = flags & YELL_MODAL;
    // A non-modal window gets no parent, so it outlives its owner and relies on WA_DeleteOnClose
    // to be freed.
    QWidget* parent = modal ? owner : nullptr;
    if (!modal) {
        auto* window = new TYellWIZARD(parent, caption, text, flags);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setModal(false);
        window->show();
        return trace.Result(_OK);
    }
    // exec() runs a nested event loop in which the owner may be destroyed together with this
    // child. The QPointer then turns null, the answer is _CANCEL and the delete does nothing.
    QPointer<TYellWIZARD> window = new TYellWIZARD(parent, caption, text, flags);
    window->exec();
    const _result answer = window ? window->Answer() : _CANCEL;
    delete window.data();
    return trace.Result(answer);
}

_result KERNEL_YellInfo(QWidget* owner, const QString& caption, const QString& text, unsigned flags)
{
    return KERNEL_Yell(owner, caption, text, flags | YELL_OK | YELL_ICON_INFO);
}

_result KERNEL_YellWarning(QWidget* owner, const QString& caption, const QString& text, unsigned flags)
{
    // YELL_ICON_INFO among the caller's flags wins over the warning icon, as IconOf tests it
    // first.
    return KERNEL_Yell(owner, caption, text, flags | YELL_OK | YELL_ICON_WARNING);
}

} // namespace sorvane
