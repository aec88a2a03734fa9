// The Desktop sentinel's designer page: the name of a new (or the edited)
// desk, and the button that opens the sticky windows editor. Adding makes a
// numbered desk speeder with a desk of its own ("desk" gives desk1, desk2…);
// renaming keeps the desk and its windows.
#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_desktop_kind.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sorvane {

namespace {

// Gives an empty text while no engine with texts exists, so the page can still be built.
QString Text(int index)
{
    return Engine<EngineTexts>() ? Engine<EngineTexts>()->LanguageText(index) : QString();
}

// Fills the designer's panel and follows its width.
class DesktopPage : public QWidget {
public:
    // The click handler below keeps a reference to the sentinel, which therefore has to outlive
    // the page.
    DesktopPage(QWidget* panel, _desktopsentinel& sentinel, const QString& name) : QWidget(panel)
    {
        setGeometry(panel->rect());
        panel->installEventFilter(this);
        auto* label = new QLabel(Text(kTextDeskName), this);
        label->adjustSize();
        label->move(10, 10);
        edit_ = new QLineEdit(name, this);
        edit_->setObjectName(QStringLiteral("DeskEDIT"));
        // right() is the label's last pixel column: a label 60 wide at x 10 ends at 69, so the
        // edit starts at 73 and leaves a gap of 3.
        edit_->move(label->geometry().right() + 1 + 3, label->y() - 3);
        auto* sticky = new QPushButton(Text(kTextStickyWindows), this);
        sticky->resize(sticky->sizeHint().width() + 30, sticky->sizeHint().height());
        sticky->move(10, 35);
        connect(sticky, &QPushButton::clicked, this, [&sentinel] {
            Discard(sentinel.Desktop().HuntStickyWindow(), "an open editor is brought to the front");
        });
        Follow();
    }

    QString DeskName() const { return edit_->text(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            // With a page 300 wide and the edit at x 73 the edit becomes 217 wide; a page too
            // narrow for it gives 0, not a negative width.
            Follow();
        }
        // The resize is only observed; returning true would keep it from the panel itself.
        return false;
    }

private:
    // The edit reaches to 10 pixels from the right edge.
    void Follow() { edit_->resize(std::max(0, width() - edit_->x() - 10), edit_->sizeHint().height()); }

    QLineEdit* edit_;
};

DesktopPage* PageOf(const QPointer<QWidget>& page)
{
    // DesktopPage has no Q_OBJECT, so qobject_cast cannot be used. The result is null before a
    // page is made and after its panel has deleted it.
    return dynamic_cast<DesktopPage*>(page.data());
}

} // namespace

bool _desktopsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder)
{
    Trace(10, u"_desktopsentinel.OnCreateDesigner(%p,%p,%p): <-", static_cast<const void*>(sentinelPage),
          static_cast<const void*>(speederPage), static_cast<const void*>(speeder));
    _sentinel::OnCreateDesigner(sentinelPage, speederPage, speeder);
    if (!sentinelPage)
        return false;
    // At most one page exists: an earlier one goes before its pointer is overwritten.
    delete page_;
    page_ = new DesktopPage(sentinelPage, *this, speeder ? speeder->Name : QStringLiteral("desk"));
    page_->show();
    Trace(10, u"_desktopsentinel.OnCreateDesigner(%p,%p,%p): -> (Result=%d)", static_cast<const void*>(sentinelPage),
          static_cast<const void*>(speederPage), static_cast<const void*>(speeder), int(_OK));
    return true;
}

_result _desktopsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    const DesktopPage* page = PageOf(page_);
    if (!page)
        return _ERROR;
    if (TraceAssert(!page->DeskName().isEmpty(), u"_desktopsentinel.OnDesignerAddSpeeder: DeskEDIT.Text: empty") == DEBUG_ASSERT)
        return _ERROR;
    const QString name = GenerateSpeederName(nullptr, page->DeskName(), true);
    if (name.isEmpty())
        return _ERROR;  // not a name a speeder can be stored under
    _result made = _ERROR;
    _sdesk* desk = CreateDeskSpeeder(name, true, made);
    if (!desk)
        return made;
    desk->RestoreAndIgnite(QString());
    // The new speeder is already on the panel, so a count of 1 means it is the first and its desk
    // becomes the current one.
    if (SpeederCount() == 1)
        Discard(desk->SwitchDesk(), "the desk was just made with the speeder");
    // The caller's pointer is set only once everything has worked; the failing returns above leave
    // it as it came.
    speeder = desk;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

void _desktopsentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    _sentinel::OnDesignerUpdateSpeeder(speeder);
    if (TraceAssert(qobject_cast<_sdesk*>(speeder) != nullptr, u"_desktopsentinel.OnDesignerUpdateSpeeder: Sp is invalid class") ==
        DEBUG_ASSERT)
        return;
    const DesktopPage* page = PageOf(page_);
    // A missing page and a refused name both end as an empty name, and the speeder then keeps its
    // old one.
    const QString name = page ? GenerateSpeederName(speeder, page->DeskName(), true) : QString();
    if (name.isEmpty())
        return;
    // The name is changed only between Stop and Start; the desk itself is not touched.
    speeder->Stop();
    speeder->Name = name;
    speeder->Start();
}

void _desktopsentinel::OnDestroyDesigner(QWidget* sentinelPage, QWidget* speederPage)
{
    // The tracked pointer is null if the panel has already deleted the page, so it is not deleted
    // twice.
    delete page_;
    _sentinel::OnDestroyDesigner(sentinelPage, speederPage);
}

} // namespace sorvane
