// The contract between the designer and the kinds' pages: a test kind builds
// its page into the sentinel page panel, makes, renames and deletes speeders
// from it; the designer follows in its tree and keeps the destroy rule. And
// the alert and log links, through a kind that keeps alerts and logs as the
// Alert and Log sentinels do.
#include "../settings/qstring_print.h"
#include "fake_engine.h"
#include "qm_widgets.h"
#include "sorv_designer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// A kind whose page is one name edit: add makes a gauge of that name,
// update renames; every delete call is recorded.
class PageKind : public _sentinel {
public:
    PageKind() : _sentinel(nullptr)
    {
        Name = "Page Sentinel";
        // Makes the sentinel one whose speeders may be added and destroyed from the designer.
        Options.Add(SENTINEL_DYNAMIC);
    }
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget*, _speeder* speeder) override
    {
        // The page panel becomes the parent and so the owner of the edit. Without a speeder the
        // page belongs to the sentinel itself and starts with "made".
        edit = new QLineEdit(speeder ? speeder->Name : QStringLiteral("made"), sentinelPage);
        edit->move(90, 7);
        ++pages;
        return true;
    }
    void OnDestroyDesigner(QWidget*, QWidget*) override { ++destroyedPages; }
    _result OnDesignerAddSpeeder(_speeder*& speeder) override
    {
        // The edit may be gone along with its page, and an empty name is refused. In both cases
        // speeder stays as it was passed in.
        if (!edit || edit->text().isEmpty())
            return _ERROR;
        auto* made = new ProbeSpeeder<_gspeeder>(this, GenerateSpeederName(nullptr, edit->text(), false));
        // A refused speeder has no owner yet and must be freed here.
        if (AddSpeeder(made) != _OK) {
            delete made;
            return _ERROR;
        }
        // The out parameter is set before the base method runs, because that one is handed the new
        // speeder and the designer reads it afterwards.
        speeder = made;
        return _sentinel::OnDesignerAddSpeeder(speeder);
    }
    void OnDesignerUpdateSpeeder(_speeder* speeder) override { speeder->Name = edit->text(); }
    // The hook can be called with null, which is recorded as "none" so the tests can check that
    // call as well.
    void OnDesignerDeleteSpeeder(_speeder* speeder) override { deletes << (speeder ? speeder->Name : QStringLiteral("none")); }

    // A QPointer turns null when the panel deletes the edit, so a page that is gone can be told
    // from one on show.
    QPointer<QLineEdit> edit;
    int pages = 0, destroyedPages = 0;
    QStringList deletes;
};

class TestAlert : public AlertSink {
public:
    explicit TestAlert(uint32_t id) : id_(id) {}
    uint32_t AlertID() const override { return id_; }
    void Fire(const QString&, const QString&) override {}

private:
    uint32_t id_;
};

class AlertSpeeder : public _tspeeder, public AlertOwner {
public:
    AlertSpeeder(_sentinel* owner, const QString& name, uint32_t id) : _tspeeder(owner), alert(id) { Name = name; }
    // The method is const but has to hand out a sink that can be changed. The alert is a member,
    // so the pointer is good for as long as the speeder lives.
    AlertSink* OwnedAlert() const override { return const_cast<TestAlert*>(&alert); }
    TestAlert alert;
};

class AlertKind : public _sentinel, public AlertKeeper {
public:
    AlertKind() : _sentinel(nullptr) { Name = "Alert Sentinel"; }
    // Returns the sink with this id and its speeder's position. When nothing matches, index is -1
    // and the result is null; speeders that own no alert are passed over by the cast.
    AlertSink* FindAlert(uint32_t id, int& index) const override
    {
        index = -1;
        for (int k = 0; k < SpeederCount(); ++k)
            if (auto* owner = dynamic_cast<AlertOwner*>(KERNEL_GetSpeeder(k)); owner && owner->OwnedAlert()->AlertID() == id) {
                index = k;
                return owner->OwnedAlert();
            }
        return nullptr;
    }
};

// The engine as the designer sees it, with its tree kept by the sentinels.
struct Host : DesignerHost, EngineDesigner {
    std::vector<_sentinel*> sentinels;
    // While this is null, the reports below do nothing. That covers the speeders added in SetUp
    // before the window exists.
    TDESIGNER* designer = nullptr;
    const std::vector<_sentinel*>& DesignerSentinels() const override { return sentinels; }
    void SetSentinelGlue(_sentinel* s, int glue) override { s->Glue = glue; }
    void SetSentinelBackColor(_sentinel* s, TColor color) override { s->SetBackColor(color); }
    void SetSentinelTransparency(_sentinel* s, int alpha, bool opaque) override
    {
        s->Transparency = alpha;
        s->Opaque = opaque;
    }
    void DesignerClosed(const QRect&, int) override {}
    void DesignerSpeederAdded(_speeder* s) override
    {
        if (designer)
            Discard(designer->AddSpeeder(s->Sentinel(), s), "checked by the test");
    }
    void DesignerSpeederRemoved(_speeder* s) override
    {
        if (designer)
            Discard(designer->KillSpeeder(s->Sentinel(), s), "checked by the test");
    }
    void DesignerUpdateAlerts() override
    {
        if (designer)
            designer->UpdateAlerts();
    }
    void DesignerUpdateLogs() override
    {
        if (designer)
            designer->UpdateLogs();
    }
};

// Icon 1 has the fuchsia key in its middle.
struct KeyedIconsEngine : FakeEngine {
    QPixmap MuseumIcon(int index) const override
    {
        QPixmap icon = FakeEngine::MuseumIcon(index);
        if (index == 1) {
            // Single pixels can be set in a QImage but not in a QPixmap, hence the way there and
            // back.
            QImage image = icon.toImage();
            image.setPixelColor(8, 8, QColor(255, 0, 255));
            icon = QPixmap::fromImage(image);
        }
        return icon;
    }
};

// The designer is declared after the host and the sentinels it works on, so it can never outlive
// them.
struct DesignerHooksTest : ::testing::Test {
    KeyedIconsEngine engine;
    Host host;
    PageKind kind;
    AlertKind alerts;
    std::unique_ptr<TDESIGNER> designer;

    void SetUp() override
    {
        ProvideEngine<EngineDesigner>(&host);
        for (const char* name : {"one", "two"})
            ASSERT_EQ(kind.AddSpeeder(new ProbeSpeeder<_gspeeder>(&kind, name)), _OK);
        // This one comes last of the three, and the tests fetch it by that position.
        auto* fixed = new ProbeSpeeder<_gspeeder>(&kind, "fixed");
        fixed->Options.Add(SPEEDER_FIXED);
        ASSERT_EQ(kind.AddSpeeder(fixed), _OK);
        ASSERT_EQ(alerts.AddSpeeder(new AlertSpeeder(&alerts, "overheat", 0x1234)), _OK);
        // The engine's table gets the very sink that the alert speeder owns, so a link can be
        // checked by comparing pointers.
        engine.alerts[0x1234] = static_cast<AlertSpeeder*>(alerts.KERNEL_GetSpeeder(0))->OwnedAlert();
        host.sentinels = {&kind, &alerts};
        designer = std::make_unique<TDESIGNER>(host, QRect(0, 0, 700, 600), 120);
        // From here on reports reach the window, including those made while it opens.
        host.designer = designer.get();
        designer->OpenDesigner();
    }
    void TearDown() override
    {
        // The window must go while its host and sentinels still exist. Clearing the host's pointer
        // then turns any later report into a no-op.
        designer.reset();
        host.designer = nullptr;
        WithdrawEngine<EngineDesigner>(&host);
    }
    QTreeWidgetItem* KindNode() const { return designer->NodeOf(&kind); }
};

} // namespace

TEST_F(DesignerHooksTest, PageAddsUpdatesAndDeletesSpeeders)
{
    // Selecting the sentinel's node builds its page without a speeder. A sentinel can take new
    // speeders but cannot be destroyed itself, which the two buttons show.
    designer->SelectNodes({KindNode()});
    ASSERT_NE(kind.edit, nullptr);
    EXPECT_EQ(kind.edit->parentWidget(), designer->SentinelPanel());
    EXPECT_TRUE(designer->findChild<QToolButton*>("AddSPEED")->isEnabled());
    EXPECT_FALSE(designer->findChild<QToolButton*>("DestroySPEED")->isEnabled());

    // Add: the new speeder's node is added last and selected.
    kind.edit->setText("disk");
    designer->AddSPEEDClick();
    ASSERT_EQ(kind.SpeederCount(), 4);
    _speeder* made = kind.Speeders().back();
    EXPECT_EQ(made->Name, "disk");
    EXPECT_EQ(KindNode()->childCount(), 4);
    EXPECT_EQ(KindNode()->child(3)->text(0), "disk");
    ASSERT_EQ(designer->Tree()->selectedItems().size(), 1);
    EXPECT_EQ(designer->Tree()->selectedItems().front(), KindNode()->child(3));
    // The page of the selected speeder shows it; a refused add makes nothing.
    ASSERT_NE(kind.edit, nullptr);
    // Adding moved the selection, so the page was built again for the new speeder. The name can
    // only come from that speeder, since a sentinel's page would say "made".
    EXPECT_EQ(kind.edit->text(), "disk");
    kind.edit->clear();
    designer->AddSPEEDClick();
    EXPECT_EQ(kind.SpeederCount(), 4);

    // Update: the page renames, the node follows.
    kind.edit->setText("disk b");
    designer->UpdateSPEEDClick();
    EXPECT_EQ(made->Name, "disk b");
    EXPECT_EQ(designer->NodeOf(made)->text(0), "disk b");

    // Delete key: the page goes, the delete hook hears the speeder and then none.
    const int pagesBefore = kind.destroyedPages;
    QTest::keyClick(designer->Tree(), Qt::Key_Delete);
    EXPECT_EQ(kind.SpeederCount(), 3);
    EXPECT_EQ(KindNode()->childCount(), 3);
    EXPECT_EQ(designer->NodeOf(made), nullptr);
    EXPECT_EQ(kind.deletes, (QStringList{"disk b", "none"}));
    EXPECT_GT(kind.destroyedPages, pagesBefore);
    EXPECT_EQ(designer->Selection().SpeederCount(), 0);
}

TEST_F(DesignerHooksTest, DestroyKeepsFixedSpeedersAndSentinels)
{
    _speeder* fixed = kind.Speeders().back();
    designer->SelectNodes({designer->NodeOf(fixed)});
    EXPECT_FALSE(designer->findChild<QToolButton*>("DestroySPEED")->isEnabled());
    // The key and the click method are both tried, because a disabled button stops neither of
    // them.
    QTest::keyClick(designer->Tree(), Qt::Key_Delete);
    designer->DestroySPEEDClick();
    EXPECT_EQ(kind.SpeederCount(), 3);
    designer->SelectNodes({KindNode()});
    QTest::keyClick(designer->Tree(), Qt::Key_Delete);
    EXPECT_EQ(kind.SpeederCount(), 3);
    // The refusal comes before the kind is asked: its delete hook was not called even once.
    EXPECT_TRUE(kind.deletes.isEmpty());
    // Several nodes: nothing is destroyed.
    designer->SelectNodes({designer->NodeOf(kind.Speeders()[0]), designer->NodeOf(kind.Speeders()[1])});
    // Either of these two could be destroyed alone, so it is their number that prevents it.
    designer->DestroySPEEDClick();
    EXPECT_EQ(kind.SpeederCount(), 3);
    // A speeder the user may destroy goes by the button.
    designer->SelectNodes({designer->NodeOf(kind.Speeders()[0])});
    EXPECT_TRUE(designer->findChild<QToolButton*>("DestroySPEED")->isEnabled());
    designer->findChild<QToolButton*>("DestroySPEED")->click();
    EXPECT_EQ(kind.SpeederCount(), 2);
}

TEST_F(DesignerHooksTest, AlertListLinksTheSelectedSpeeders)
{
    auto* list = designer->findChild<QComboBox*>("AlertCOMBO");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->itemText(0), "overheat");
    _speeder* a = kind.Speeders()[0];
    _speeder* b = kind.Speeders()[1];
    designer->SelectNodes({designer->NodeOf(a), designer->NodeOf(b)});
    // The list stands at -1 for speeders without a link, so moving to 0 is a change and fires the
    // list's signal. The link is stored in both speeders at once, with no button to press.
    list->setCurrentIndex(0);
    EXPECT_EQ(a->AlertID, 0x1234u);
    EXPECT_EQ(b->AlertID, 0x1234u);
    // The speeder stores just the id; Alert() looks it up and must arrive at the same object the
    // engine holds.
    EXPECT_EQ(a->Alert(), engine.alerts[0x1234]);
    designer->findChild<QLineEdit*>("AlertAssertEDIT")->setText("$f > 90");
    EXPECT_EQ(b->AlertAssert, "$f > 90");
    // One speeder shows its link.
    designer->SelectNodes({designer->NodeOf(a)});
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(designer->findChild<QLineEdit*>("AlertAssertEDIT")->text(), "$f > 90");
    // The third speeder was never part of the linked selection, so the list must drop the previous
    // speeder's entry.
    designer->SelectNodes({designer->NodeOf(kind.Speeders()[2])});
    EXPECT_EQ(list->currentIndex(), -1);
}

TEST_F(DesignerHooksTest, IconListShowsTheKeyInTheWindowBackground)
{
    auto* icons = designer->findChild<QComboBox*>("IconCOMBO");
    ASSERT_EQ(icons->count(), engine.museumCount);
    // Entries count from 1 and are padded to three places, so index 0 reads as two blanks and a 1.
    EXPECT_EQ(icons->itemText(0), "  1");
    const QImage shown = icons->itemIcon(1).pixmap(16, 16).toImage();
    // The key pixel takes the window's colour, while the corner pixel checked next must stay as
    // the engine delivered it.
    EXPECT_EQ(shown.pixelColor(8, 8).rgb(), designer->palette().window().color().rgb());
    EXPECT_EQ(shown.pixelColor(0, 0).rgb(), engine.MuseumIcon(1).toImage().pixelColor(0, 0).rgb());
}
