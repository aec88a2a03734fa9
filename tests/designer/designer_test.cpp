// The designer driven offscreen against a running engine: what the
// selection stands for and in which order, the mixed looks of several
// nodes, edits reaching the running objects at once and surviving a restart,
// the destroy rule of the button and the Delete key, reordering, search, the
// processor's own page, and the window's life from the menu to shutdown.
#include "../engine/engine_fixture.h"
#include "../settings/qstring_print.h"
#include "qm_colors.h"
#include "qm_cpu.h"
#include "qm_impulse.h"
#include "qm_scpu.h"
#include "qm_sizeedit.h"
#include "qm_widgets.h"
#include "sorv_designer.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QTest>
#include <QTreeWidget>

using namespace sorvane;
using namespace sorvane::test;

namespace {

struct DesignerTest : EngineFixture {
    template <class W>
    static W* Control(TDESIGNER* d, const char* name)
    {
        // The search is by type and object name. A missing control is reported here with its name,
        // as a function that returns a value cannot use ASSERT.
        W* w = d->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static TDESIGNER* Open(TPULSE& e)
    {
        // Goes the user's way through the menu and lets pending events run before the window is
        // asked for. The pointer is good until that window closes, so the tests fetch a new one
        // after each close.
        e.MenuItem("DesignerMENU")->trigger();
        QCoreApplication::processEvents();
        return e.Designer();
    }
    // The first sentinel with at least `count` speeders, all of them gauges
    // when asked.
    static _sentinel* WithSpeeders(TPULSE& e, int count, bool gauges = false)
    {
        // With gauges set, all speeders of the sentinel must be gauges, which makes the callers'
        // static_cast to _gspeeder valid. Null means that no sentinel fits, so callers check the
        // result first.
        for (_sentinel* s : e.KSentinels)
            if (s->SpeederCount() >= count &&
                (!gauges || std::all_of(s->Speeders().begin(), s->Speeders().end(), [](_speeder* sp) { return dynamic_cast<_gspeeder*>(sp); })))
                return s;
        return nullptr;
    }
    // grab() renders the gauge into a picture, so two looks can be compared pixel by pixel.
    static QImage Picture(_gspeeder* g) { return g->Gauge()->grab().toImage(); }
};

} // namespace

TEST_F(DesignerTest, MenuOpensOneWindowAndShutdownClosesItKeepingItsBounds)
{
    QRect bounds;
    {
        // The first engine ends with this block. The bounds can reach the second one only through
        // what was stored.
        auto engine = Start();
        TDESIGNER* d = Open(*engine);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->isVisible());
        // The first node, a sentinel, is selected and stands for its speeders.
        ASSERT_EQ(d->Tree()->selectedItems().size(), 1);
        EXPECT_EQ(d->Selection().SentinelCount(), 1);
        EXPECT_EQ(d->Selection().SpeederCount(), engine->KSentinels.front()->SpeederCount());
        EXPECT_EQ(Open(*engine), d);  // a second open brings the same window back
        // A size above the minimum is one the window accepts unchanged, so the same rectangle can
        // be expected after the restart.
        d->setGeometry(120, 90, d->minimumWidth() + 40, d->minimumHeight() + 30);
        bounds = d->geometry();
        // Shutdown closes the designer as well, and the pointer in d must not be used after this.
        engine->FormClose();
        EXPECT_EQ(engine->Designer(), nullptr);
    }
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    EXPECT_EQ(d->geometry(), bounds);
    // Ctrl+W closes it; the menu opens a new one.
    d->findChild<QAction*>("CloseMENU")->trigger();
    // Lets the close run to its end before the engine is asked whether the window is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(engine->Designer(), nullptr);
    d = Open(*engine);
    ASSERT_NE(d, nullptr);
    // A position on a screen that is gone comes back onto this one.
    d->move(-5000, 9000);
    d->findChild<QAction*>("CloseMENU")->trigger();
    QCoreApplication::processEvents();
    d = Open(*engine);
    const QRect area = d->screen()->availableGeometry();
    // The title bar has to be within reach: the frame's corner lies on the screen and at least 100
    // pixels of its width are visible.
    EXPECT_TRUE(area.contains(d->frameGeometry().topLeft())) << d->frameGeometry().x() << "," << d->frameGeometry().y();
    EXPECT_GE(d->frameGeometry().intersected(area).width(), 100);
    engine->FormClose();
}

TEST_F(DesignerTest, SelectionKeepsTheOrderOfSelecting)
{
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    _sentinel* many = WithSpeeders(*engine, 2);
    ASSERT_NE(many, nullptr);
    _sentinel* other = nullptr;
    // There is no break, so the last sentinel that fits is taken.
    for (_sentinel* s : engine->KSentinels)
        if (s != many && s->SpeederCount() >= 1)
            other = s;
    ASSERT_NE(other, nullptr);
    _speeder* late = other->Speeders().front();
    _speeder* second = many->Speeders()[1];
    // A speeder of the later sentinel first, then a whole sentinel, then a
    // speeder the sentinel already brought.
    d->SelectNodes({d->NodeOf(late), d->NodeOf(many), d->NodeOf(second)});
    const _sselection& sel = d->Selection();
    // The second speeder came with its sentinel and must not count twice: with two speeders in the
    // sentinel the total is 1 + 2 = 3, not 4.
    ASSERT_EQ(sel.SpeederCount(), 1 + many->SpeederCount());
    EXPECT_EQ(sel.KERNEL_GetSpeeder(0), late);
    for (int k = 0; k < many->SpeederCount(); ++k)
        EXPECT_EQ(sel.KERNEL_GetSpeeder(1 + k), many->KERNEL_GetSpeeder(k));
    // ISentinels names the sentinel behind any selected node, even a single speeder. Sentinels
    // holds just those whose own node was selected.
    EXPECT_EQ(sel.ISentinels(), (std::vector<_sentinel*>{other, many}));
    EXPECT_EQ(sel.Sentinels(), std::vector<_sentinel*>{many});
    EXPECT_EQ(sel.KERNEL_GetSpeeder(sel.SpeederCount()), nullptr);  // out of range
    engine->FormClose();
}

TEST_F(DesignerTest, SeveralNodesShowMixedStatesAndAClickSetsEveryObject)
{
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    _sentinel* many = WithSpeeders(*engine, 2);
    ASSERT_NE(many, nullptr);
    many->Speeders()[0]->ChangeOption({SPEEDER_NAMED}, false);  // the speeders disagree
    d->SelectNodes({d->NodeOf(many)});

    auto* named = Control<CheckBox>(d, "NamedCHECK");
    EXPECT_EQ(named->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(Control<QComboBox>(d, "TrayCOMBO")->isEnabled());
    named->click();  // mixed goes to checked
    EXPECT_EQ(named->checkState(), Qt::Checked);
    // The options are read right after the click, since edits apply at once without an update
    // step.
    for (_speeder* s : many->Speeders())
        EXPECT_TRUE(s->Options.Has(SPEEDER_NAMED)) << s->Name.toStdString();
    named->click();  // and then only between the two
    EXPECT_EQ(named->checkState(), Qt::Unchecked);
    for (_speeder* s : many->Speeders())
        EXPECT_FALSE(s->Options.Has(SPEEDER_NAMED)) << s->Name.toStdString();

    // Nodes of two sentinels: the border is mixed and a click sets both.
    _sentinel* other = many == engine->KSentinels.front() ? engine->KSentinels[1] : engine->KSentinels.front();
    // Both sentinels are set explicitly, so they disagree whatever the stored settings were. This
    // has to happen before the selection, which fills the controls.
    other->SetSentinelOption({SENTINEL_BORDER}, false);
    many->SetSentinelOption({SENTINEL_BORDER}, true);
    d->SelectNodes({d->NodeOf(many), d->NodeOf(other)});
    auto* bordered = Control<CheckBox>(d, "BorderedCHECK");
    EXPECT_EQ(bordered->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(Control<CheckBox>(d, "HiddenCHECK")->checkState(), Qt::PartiallyChecked);
    bordered->click();
    EXPECT_TRUE(many->Options.Has(SENTINEL_BORDER));
    EXPECT_TRUE(other->Options.Has(SENTINEL_BORDER));
    // The option alone is not enough: the sentinel on the screen must have taken on its raised
    // edge too.
    EXPECT_EQ(other->BevelOuter(), BEVEL_RAISED);

    // A frequency of 0 changes no speeder.
    const int before = many->Speeders()[0]->Frequency;
    Control<_iedit>(d, "FreqSPIN")->SetValue(0);
    EXPECT_EQ(many->Speeders()[0]->Frequency, before);
    engine->FormClose();
}

TEST_F(DesignerTest, EditsShowOnTheRunningGaugeAndSurviveARestart)
{
    // Names are carried over instead of pointers, because the restart builds new objects.
    QString sentinelName, speederName;
    bool named = false;
    {
        auto engine = Start();
        TDESIGNER* d = Open(*engine);
        _sentinel* t = WithSpeeders(*engine, 1, true);
        ASSERT_NE(t, nullptr);
        auto* g = static_cast<_gspeeder*>(t->Speeders().front());
        sentinelName = t->Name;
        speederName = g->Name;
        d->SelectNodes({d->NodeOf(g)});
        ASSERT_EQ(d->Selection().SpeederCount(), 1);

        const QImage before = Picture(g);
        auto* style = Control<QComboBox>(d, "StyleCOMBO");
        // Picks a style other than the current one, so the list really changes and the picture has
        // to differ: a progressor becomes a gradient, anything else a progressor.
        style->setCurrentIndex(style->currentIndex() == IMPULSE_PROGRESSOR ? IMPULSE_GRADIENT : IMPULSE_PROGRESSOR);
        const _istyle chosen = _istyle(style->currentIndex());
        EXPECT_EQ(g->Gauge()->Style(), chosen);
        const QImage styled = Picture(g);
        EXPECT_NE(styled, before);

        // The gauge background through the element list.
        auto* element = Control<QComboBox>(d, "ElementCOMBO");
        // The entry is found by its data, not its position, because the list depends on what the
        // gauge has. It must be chosen first, as the colour control acts on the chosen element.
        element->setCurrentIndex(element->findData(int(WDES_GAUGE_BACK)));
        Control<_colors>(d, "ElementCOLOR")->SetPickedColor(clYellow);
        EXPECT_EQ(g->Gauge()->BackColor(), clYellow);
        EXPECT_NE(Picture(g), styled);

        // The controls count limits from 1 and the speeder from 0: L1 is limit 0 and L2 is limit
        // 1.
        Control<_colors>(d, "L1COLOR")->SetPickedColor(clLime);
        EXPECT_EQ(g->KERNEL_GetColorLimit(0), clLime);
        Control<QSpinBox>(d, "L2SPIN")->setValue(61);
        EXPECT_EQ(g->KERNEL_GetLimit(1), 61);
        // Entry 1 stands for SRCINVERT in the list of text modes; the mapping test at the end
        // checks all three pairs.
        Control<QComboBox>(d, "PaintCOMBO")->setCurrentIndex(1);
        EXPECT_EQ(g->Gauge()->TextMode(), SRCINVERT);
        // SetValue fires the field's change event just as typing does, so the speeder gets the new
        // frequency.
        Control<_iedit>(d, "FreqSPIN")->SetValue(2500);
        EXPECT_EQ(g->GetFrequency(), 2500);
        // The start state is not known here, so the expected one is worked out before the click
        // and kept for the check after the restart.
        named = !g->Options.Has(SPEEDER_NAMED);
        Control<CheckBox>(d, "NamedCHECK")->click();
        EXPECT_EQ(g->Options.Has(SPEEDER_NAMED), named);
        // This option and the next two are expected to be set after a single click, so the test
        // relies on their being clear in a fresh engine.
        Control<CheckBox>(d, "UnstopCHECK")->click();
        EXPECT_TRUE(g->Options.Has(SPEEDER_UNSTOP));
        Control<CheckBox>(d, "SplitLeftCHECK")->click();
        EXPECT_TRUE(g->Options.Has(SPEEDER_SPLIT_LEFT));
        Control<CheckBox>(d, "HiddenCHECK")->click();
        EXPECT_TRUE(g->Options.Has(SPEEDER_HIDDEN));
        EXPECT_FALSE(g->Gauge()->isVisible());
        engine->FormClose();
    }
    auto engine = Start();
    _sentinel* t = Named(*engine, sentinelName);
    ASSERT_NE(t, nullptr);
    _result found = _OK;
    // FindSpeeder gives a position, not an object. A null result survives the cast and is caught
    // by the assertion below.
    auto* g = static_cast<_gspeeder*>(t->KERNEL_GetSpeeder(t->FindSpeeder(speederName, true, found)));
    ASSERT_NE(g, nullptr);
    // Both styles the first run could choose differ from IMPULSE_OSCILLO, so this holds for either
    // of them.
    EXPECT_NE(g->Gauge()->Style(), IMPULSE_OSCILLO);
    EXPECT_EQ(g->Gauge()->BackColor(), clYellow);
    EXPECT_EQ(g->KERNEL_GetColorLimit(0), clLime);
    EXPECT_EQ(g->KERNEL_GetLimit(1), 61);
    EXPECT_EQ(g->Gauge()->TextMode(), SRCINVERT);
    EXPECT_EQ(g->GetFrequency(), 2500);
    EXPECT_EQ(g->Options.Has(SPEEDER_NAMED), named);
    EXPECT_TRUE(g->Options.Has(SPEEDER_HIDDEN));
    EXPECT_TRUE(g->Options.Has(SPEEDER_UNSTOP));
    EXPECT_TRUE(g->Options.Has(SPEEDER_SPLIT_LEFT));
    // Reset gives the defaults back, with the main timer's frequency.
    TDESIGNER* d = Open(*engine);
    d->SelectNodes({d->NodeOf(g)});
    d->ResetSPEEDClick();
    EXPECT_EQ(g->Frequency, 0);
    EXPECT_NE(g->Gauge()->BackColor(), clYellow);
    engine->FormClose();
}

TEST_F(DesignerTest, NothingDestroysTheSpeedersOfAFixedSentinel)
{
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    _sentinel* t = WithSpeeders(*engine, 1);
    ASSERT_NE(t, nullptr);
    // It is the missing option of the sentinel that protects the speeders here; none of them has
    // to be marked as fixed.
    ASSERT_FALSE(t->Options.Has(SENTINEL_DYNAMIC));
    const int count = t->SpeederCount();
    d->SelectNodes({d->NodeOf(t->Speeders().front())});
    EXPECT_FALSE(Control<QToolButton>(d, "DestroySPEED")->isEnabled());
    QTest::keyClick(d->Tree(), Qt::Key_Delete);
    // The method is called directly as well, since a disabled button would hide whether it does
    // its own check.
    d->DestroySPEEDClick();
    EXPECT_EQ(t->SpeederCount(), count);
    // On a sentinel node the key destroys nothing either.
    d->SelectNodes({d->NodeOf(t)});
    QTest::keyClick(d->Tree(), Qt::Key_Delete);
    EXPECT_EQ(t->SpeederCount(), count);
    // Top-level nodes stand for sentinels one to one, so the count shows that no sentinel was
    // lost.
    EXPECT_EQ(d->Tree()->topLevelItemCount(), int(engine->KSentinels.size()));
    engine->FormClose();
}

TEST_F(DesignerTest, MovingSpeedersReordersTreeAndSentinelAndIsStored)
{
    QString sentinelName;
    QStringList order;
    {
        auto engine = Start();
        TDESIGNER* d = Open(*engine);
        _sentinel* t = WithSpeeders(*engine, 2);
        ASSERT_NE(t, nullptr);
        sentinelName = t->Name;
        _speeder* first = t->Speeders()[0];
        _speeder* second = t->Speeders()[1];
        d->SelectNodes({d->NodeOf(first)});
        d->MoveUpSPEEDClick();  // the first goes no higher
        EXPECT_EQ(t->Speeders()[0], first);
        d->MoveDownSPEEDClick();
        EXPECT_EQ(t->Speeders()[0], second);
        EXPECT_EQ(t->Speeders()[1], first);
        QTreeWidgetItem* parent = d->NodeOf(t);
        // Tree and sentinel each keep an order of their own, and a move has to change both in the
        // same way.
        EXPECT_EQ(parent->child(0), d->NodeOf(second));
        EXPECT_EQ(parent->child(1), d->NodeOf(first));
        // The moved speeder stays selected, so another click would move the same one further.
        EXPECT_TRUE(d->NodeOf(first)->isSelected());
        EXPECT_EQ(d->Selection().KERNEL_GetSpeeder(0), first);
        d->SelectNodes({d->NodeOf(t->Speeders().back())});
        // This is a copy, so a change in the sentinel's own list would show in the comparison.
        const std::vector<_speeder*> before = t->Speeders();
        d->MoveDownSPEEDClick();  // the last goes no lower
        EXPECT_EQ(t->Speeders(), before);
        for (_speeder* s : t->Speeders())
            order << s->Name;
        engine->FormClose();
    }
    auto engine = Start();
    QStringList stored;
    // The speeders are new objects after the restart, so the order is compared by name.
    for (_speeder* s : Named(*engine, sentinelName)->Speeders())
        stored << s->Name;
    EXPECT_EQ(stored, order);
    engine->FormClose();
}

TEST_F(DesignerTest, SearchSelectsTheFirstNodeInTreeOrder)
{
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    _sentinel* t = WithSpeeders(*engine, 1);
    ASSERT_NE(t, nullptr);
    _speeder* s = t->Speeders().front();
    QTreeWidgetItem* expected = nullptr;  // the first node, in tree order, with the name's start
    // Two letters in upper case are enough, and they show that the search ignores case.
    const QString prefix = s->Name.left(2).toUpper();
    // Works out the expected node independently of the search: a sentinel before its speeders,
    // then the next sentinel. The match may be an earlier node than the speeder the letters came
    // from.
    for (int i = 0; i < d->Tree()->topLevelItemCount() && !expected; ++i) {
        QTreeWidgetItem* top = d->Tree()->topLevelItem(i);
        if (top->text(0).startsWith(prefix, Qt::CaseInsensitive))
            expected = top;
        for (int j = 0; j < top->childCount() && !expected; ++j)
            if (top->child(j)->text(0).startsWith(prefix, Qt::CaseInsensitive))
                expected = top->child(j);
    }
    ASSERT_NE(expected, nullptr);
    // Moves the selection away from the first node, where the window opens, so that a match there
    // would be noticed too.
    d->SelectNodes({d->NodeOf(engine->KSentinels.back())});
    // Changing the text is enough to start the search, without the Enter key.
    Control<QComboBox>(d, "SearchCOMBO")->setEditText(prefix);
    ASSERT_EQ(d->Tree()->selectedItems().size(), 1);
    EXPECT_EQ(d->Tree()->selectedItems().front(), expected);
    Control<QComboBox>(d, "SearchCOMBO")->setEditText("\x01no such node");
    EXPECT_EQ(d->Tree()->selectedItems().front(), expected);  // no match changes nothing
    engine->FormClose();
}

TEST_F(DesignerTest, ProcessorPageShowsTheChipAndGoesWithTheNode)
{
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    _sentinel* cpus = Named(*engine, "CPU Sentinel");
    ASSERT_NE(cpus, nullptr);
    ASSERT_GE(cpus->SpeederCount(), 1);
    auto* cpu = static_cast<_scpu*>(cpus->Speeders().front());
    d->SelectNodes({d->NodeOf(cpu)});
    // The processor's data exists just while its page is on show; it is null again once another
    // node is selected.
    ASSERT_NE(cpu->PageCpu(), nullptr);
    QStringList texts;
    for (QLabel* l : d->SpeederPanel()->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_EQ(texts.size(), 14);
    EXPECT_TRUE(texts.contains(engine->LanguageText(214)));
    // Vendor and chip are compared with the object behind the page, so the test holds on whatever
    // processor it runs.
    EXPECT_TRUE(texts.contains(cpu->PageCpu()->Vendor()));
    EXPECT_TRUE(texts.contains(cpu->PageCpu()->Chip()));
    // The element list offers what a gauge without meters has.
    auto* element = Control<QComboBox>(d, "ElementCOMBO");
    // findData returns -1 for an element that is not in the list.
    EXPECT_EQ(element->findData(int(WDES_FREE)), -1);
    EXPECT_NE(element->findData(int(WDES_GAUGE_GRID)), -1);
    d->SelectNodes({d->NodeOf(cpus)});
    // No events are processed after the selection, so the data and the labels must go during the
    // selection itself and not later.
    EXPECT_EQ(cpu->PageCpu(), nullptr);
    EXPECT_TRUE(d->SpeederPanel()->findChildren<QLabel*>().isEmpty());
    engine->FormClose();
}

TEST_F(DesignerTest, TrayListOffersTwoBarsPerIconAndLinksTheGauge)
{
    auto engine = Start();
    // The tray icon is added before the window opens, so that the list is filled with it.
    ASSERT_NE(engine->AddTray(), nullptr);
    const int icons = engine->KTrayContainer.Count();
    TDESIGNER* d = Open(*engine);
    _sentinel* t = WithSpeeders(*engine, 1, true);
    ASSERT_NE(t, nullptr);
    auto* g = static_cast<_gspeeder*>(t->Speeders().back());
    d->SelectNodes({d->NodeOf(g)});
    auto* tray = Control<QComboBox>(d, "TrayCOMBO");
    // Entry 0 means no tray, and every icon then brings two entries: two icons make 1 + 2 * 2 = 5.
    ASSERT_EQ(tray->count(), 1 + 2 * icons);
    // Entry 4 is 1 + 2 * 1 + 1, which gives icon 1 and bar 1.
    tray->setCurrentIndex(4);  // the second icon, its left bar
    EXPECT_EQ(g->Tray(), engine->KTrayContainer.Item(1));
    EXPECT_EQ(g->TrayBarIndex, 1);
    tray->setCurrentIndex(0);
    EXPECT_EQ(g->Tray(), nullptr);
    engine->FormClose();
}

TEST_F(DesignerTest, IconListHoldsOneEntryPerEngineIcon)
{
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    const int icons = engine->MuseumCount();
    ASSERT_GT(icons, 0);
    // A refresh has to replace the entries; if it added to them, the count would grow with each
    // call.
    d->RefreshDesigner();
    d->RefreshDesigner();
    EXPECT_EQ(d->IconCount(), icons);
    engine->FormClose();
}

TEST(DesignerMapping, TextModesAndListEntries)
{
    // Collects what the mapping functions report. The valid pairs must leave no line, and the two
    // calls outside the range one line each.
    CapturedTrace trace(0);
    const struct {
        int entry;
        uint32_t mode;
    } cases[] = {{0, SRCCOPY}, {1, SRCINVERT}, {2, SRCPAINT}};
    for (const auto& c : cases) {
        EXPECT_EQ(TDESIGNER::KERNEL_MapIndexToTextMode(c.entry), c.mode);
        EXPECT_EQ(TDESIGNER::KERNEL_MapTextModeToIndex(c.mode), c.entry);
    }
    EXPECT_TRUE(trace.Lines("ASSERT").isEmpty());
    EXPECT_EQ(TDESIGNER::KERNEL_MapTextModeToIndex(0x42), 0);  // shows "copy", and says so
    // Entry 3 lies one past the last, so there is no mode for it and the result is 0.
    EXPECT_EQ(TDESIGNER::KERNEL_MapIndexToTextMode(3), 0u);
    EXPECT_EQ(trace.Lines("ASSERT").size(), 2);
}

// At its minimum size every control of the window is whole and inside it;
// the picture of the window with a drive speeder selected is kept beside
// the tests (designer-drive.png) for review.
TEST_F(DesignerTest, UsableAtItsMinimumSizeWithADriveSelected)
{
    auto engine = Start();
    TDESIGNER* d = Open(*engine);
    _sentinel* drives = Named(*engine, "Drive Sentinel");
    ASSERT_NE(drives, nullptr);
    // A machine without drives has no speeder here, so the sentinel's own node is selected
    // instead.
    d->SelectNodes({drives->SpeederCount() > 0 ? d->NodeOf(drives->Speeders().front()) : d->NodeOf(drives)});
    QCoreApplication::processEvents();
    d->resize(1, 1);  // as small as the window lets itself be
    QCoreApplication::processEvents();
    ASSERT_EQ(d->size(), d->minimumSize());
    const QRect window = d->rect();
    for (QWidget* w : d->findChildren<QWidget*>()) {
        // Widgets without a name and Qt's own inner parts are not checked, nor are hidden ones,
        // whose place on the screen does not matter.
        if (w->objectName().isEmpty() || w->objectName().startsWith("qt_") || !w->isVisible())
            continue;
        // A child's position is relative to its parent, so it is converted to the window's
        // coordinates before the two are compared.
        const QRect at(w->mapTo(d, QPoint(0, 0)), w->size());
        EXPECT_TRUE(window.contains(at)) << w->objectName().toStdString();
        const QSize hint = w->minimumSizeHint();
        // An invalid hint means that the widget asks for no minimum, so there is nothing to
        // compare. Otherwise a smaller size would cut off its content.
        if (hint.isValid()) {
            EXPECT_GE(w->width(), hint.width()) << w->objectName().toStdString();
            EXPECT_GE(w->height(), hint.height()) << w->objectName().toStdString();
        }
    }
    EXPECT_TRUE(d->grab().save(BinDir() + "/../tests/designer-drive.png"));
    engine->FormClose();
}
