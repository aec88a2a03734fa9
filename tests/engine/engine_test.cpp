// The engine's life on the offscreen platform with fake X11 pieces.
#include "draw_icons.h"
#include "engine_fixture.h"
#include "hive.h"
#include "qm_language.h"
#include "qm_hotkey.h"
#include "qm_trace.h"
#include "sorv_registry.h"
#include "sorv_glider.h"
#include "qm_yell.h"
#include "sorv_main.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>

#include <sqlite3.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using EngineTest = EngineFixture;

// The trace lines written while it lives, up to the given level.
class TraceCapture {
public:
    // The trace object is a process-wide single instance, so a capture redirects the trace of
    // whatever runs while it lives. It has to be created before the engine whose start-up lines
    // are wanted.
    explicit TraceCapture(int level)
    {
        debug_->SetLogFileName(path_);
        debug_->SetLevel(level);
        debug_->SetLogging(true);
        debug_->SetDebugging(true);
    }
    // Only the two switches are turned off; the file name and level stay set on the shared
    // instance until the next capture sets them.
    ~TraceCapture()
    {
        debug_->SetDebugging(false);
        debug_->SetLogging(false);
    }
    QString Text() const { return QString::fromUtf8(ReadFile(path_)); }

private:
    _debug* debug_ = _debug::Instance();
    QString path_ = ScratchDir() + "/capture.log";
};

// Translates the engine's packed hot key into the X11 keysym and modifiers that the key grabber
// works with, so that a test can press whatever key the engine has registered.
KeyCombo ComboOf(uint32_t hotVKey)
{
    return {VirtualKeyToKeysym(HotVKeyKey(hotVKey)), HotModToX11(HotVKeyModifiers(hotVKey))};
}

} // namespace

TEST_F(EngineTest, FirstRunPlugsEveryKindAndStacksTheVisibleOnes)
{
    auto engine = Start();
    EXPECT_EQ(engine->State(), SORV_RUNNING);
    EXPECT_TRUE(engine->FirstRun());
    ASSERT_EQ(engine->KSentinels.size(), size_t(SENTINEL_KIND_COUNT));
    // The y position expected of the next visible panel. Hidden ones skip the addition below and
    // leave no gap: if the first two visible panels were 40 and 60 pixels high, the third would
    // have to start at 100.
    int top = 0;
    for (_sentinel* s : engine->KSentinels) {
        TGLIDER* g = engine->GliderOf(s);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Sentinel(), s);
        if (s->Options.Has(SENTINEL_HIDDEN)) {
            EXPECT_FALSE(g->isVisible()) << s->Name.toStdString();
            continue;
        }
        EXPECT_TRUE(g->isVisible()) << s->Name.toStdString();
        EXPECT_EQ(g->geometry().topLeft(), QPoint(0, top)) << s->Name.toStdString();
        EXPECT_EQ(g->width(), 150);
        top += g->height();
    }
    EXPECT_EQ(engine->Launch(), _ERROR);  // once only
    EXPECT_TRUE(engine->TIMER.isActive());
    EXPECT_EQ(engine->TIMER.interval(), 1000);
}

TEST_F(EngineTest, UnpluggedKindsAreLeftOut)
{
    // Kinds are left out by number. With two gone the list is shorter by two, and the CPU
    // Sentinel, at index 1 in a full list, moves to the front.
    SorvaneInputs inputs;
    inputs.UnpluggedSentinels = {0, 7};
    auto engine = Start(inputs);
    EXPECT_EQ(engine->KSentinels.size(), size_t(SENTINEL_KIND_COUNT - 2));
    EXPECT_EQ(Named(*engine, "Drive Sentinel"), nullptr);
    EXPECT_EQ(Named(*engine, "NT Sentinel"), nullptr);
    EXPECT_EQ(engine->KSentinels.front()->Name, "CPU Sentinel");
}

TEST_F(EngineTest, ShutdownSavesOnceAndTheNextStartRestores)
{
    {
        // The first engine lives in its own block so that it is destroyed before the second one
        // opens the same settings.
        auto engine = Start();
        _sentinel* cpu = Named(*engine, "CPU Sentinel");
        _sentinel* memory = Named(*engine, "Memory Sentinel");
        // Swaps list positions 1 and 2, which the second start must reproduce from the stored
        // order.
        Discard(engine->ExchangeSentinels(cpu, memory), "checked through its effect below");
        engine->GliderOf(memory)->move(300, 200);
        memory->SetSentinelOption({SENTINEL_HORIZONTAL}, true);
        Named(*engine, "System Sentinel")->HideSentinel();
        // 7 is no valid priority class. It is stored as it stands, and the next start turns it
        // into 2.
        engine->Options.Priority = 7;
        engine->FormClose();
        EXPECT_EQ(engine->State(), SORV_STOPPED);
        // A second close saves nothing more and changes nothing.
        engine->Settings().SetKey("Options");
        // A marker that differs from the engine's own value: if the second FormClose or the
        // Shutdown saved again, it would be overwritten and the read below would not give 1234.
        Discard(engine->Settings().WriteInteger("Update", 1234), "checked through its effect below");
        engine->FormClose();
        Discard(engine->Shutdown(), "checked through its effect below");
        // Reads and writes go to the key selected last, so the key is selected again after the two
        // calls instead of relying on the earlier choice.
        engine->Settings().SetKey("Options");
        EXPECT_EQ(engine->Settings().ReadInteger("Update", 0), 1234);
        // Takes the marker out again, so the second engine does not start with an update value of
        // 1234.
        Discard(engine->Settings().WriteInteger("Update", 1000), "checked through its effect below");
    }
    auto engine = Start();
    EXPECT_FALSE(engine->FirstRun());
    EXPECT_EQ(engine->Options.Priority, 2);  // an invalid class became normal
    EXPECT_EQ(engine->KSentinels[1]->Name, "Memory Sentinel");
    EXPECT_EQ(engine->KSentinels[2]->Name, "CPU Sentinel");
    _sentinel* memory = Named(*engine, "Memory Sentinel");
    EXPECT_TRUE(memory->IsHorizontal());
    EXPECT_EQ(engine->GliderOf(memory)->pos(), QPoint(300, 200));
    EXPECT_TRUE(Named(*engine, "System Sentinel")->Options.Has(SENTINEL_HIDDEN));
    EXPECT_FALSE(engine->GliderOf(Named(*engine, "System Sentinel"))->isVisible());
    engine->FormClose();
}

TEST_F(EngineTest, PanelsStoredOffScreenComeBackOnScreen)
{
    // QRect's right() and bottom() are the last pixels inside, so the expected positions below add
    // 1. On a screen 800 pixels wide starting at 0, right() is 799 and a panel 150 wide has to end
    // up at x = 650.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    {
        auto engine = Start();
        engine->GliderOf(Named(*engine, "CPU Sentinel"))->move(-5000, 40000);             // another monitor set-up
        // Six columns, from right() - 5 to right(), would still be visible. That is not enough:
        // the panel must come back whole, while its y of 100 is already fine and stays.
        engine->GliderOf(Named(*engine, "Memory Sentinel"))->move(screen.right() - 5, 100);  // a sliver left
        engine->FormClose();
        // A width below the window's minimum, as a damaged setting may hold.
        engine->Settings().SetKey("Sentinels\\Drive Sentinel");
        // Written after FormClose, because the save done there would replace the value.
        ASSERT_EQ(engine->Settings().WriteInteger("PosW", 3), _OK);
    }
    auto engine = Start();
    const TGLIDER* cpu = engine->GliderOf(Named(*engine, "CPU Sentinel"));
    // Each axis is brought in by itself: x = -5000 becomes 0, and y = 40000 becomes the lowest
    // position at which the whole panel fits.
    EXPECT_EQ(cpu->geometry(), QRect(QPoint(0, screen.bottom() + 1 - cpu->height()), cpu->size()));
    const TGLIDER* memory = engine->GliderOf(Named(*engine, "Memory Sentinel"));
    EXPECT_EQ(memory->geometry(), QRect(QPoint(screen.right() + 1 - memory->width(), 100), memory->size()));
    _sentinel* drive = Named(*engine, "Drive Sentinel");
    EXPECT_EQ(engine->GliderOf(drive)->width(), GLIDER_MINIMUM_SIZE.width());
    EXPECT_EQ(drive->width(), GLIDER_MINIMUM_SIZE.width());  // the panel fills its window
    // What is saved now is on the screen.
    engine->FormClose();
    engine->Settings().SetKey("Sentinels\\CPU Sentinel");
    // The default of -1 tells an absent value from a stored 0. A 0 here means the corrected
    // position was saved, not the -5000 it was read from.
    EXPECT_EQ(engine->Settings().ReadInteger("PosX", -1), 0);
}

TEST_F(EngineTest, DamagedSkinKeepsTheBuiltInIcons)
{
    QVector<QPixmap> builtIn;
    // The built-in list is loaded straight from the resource and serves as the reference for both
    // the icon count and the pictures.
    ASSERT_EQ(LoadIconStrip(builtIn, 16, 16, clNone, ":/sorvane/default.bmp"), _OK);
    const QByteArray strip = ReadFile(SourceDir() + "/skin/default.bmp");
    // One icon wider than the built-in strip. The copied pixels do not matter, since the fill
    // below overwrites them; only the size and format are kept.
    QImage larger = QImage(SourceDir() + "/skin/default.bmp").copy(0, 0, 16 * (builtIn.size() + 1), 16);
    larger.fill(QColor(0, 0, 255));
    // Magenta in the corner is the key colour, so the blue at (5, 5) of each icon has to come
    // through unchanged.
    larger.setPixel(0, 0, qRgb(255, 0, 255));
    const auto encoded = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray skin;
        bool taken;
    } cases[] = {
        {"not a picture", "this is no bitmap", false},
        {"cut off halfway", strip.left(strip.size() / 2), false},
        {"lower than one icon", encoded(QImage(SourceDir() + "/skin/default.bmp").copy(0, 0, 16 * builtIn.size(), 15)), false},
        {"fewer icons than the built-in list", encoded(QImage(SourceDir() + "/skin/default.bmp").copy(0, 0, 16 * (builtIn.size() - 1), 16)), false},
        {"a whole skin with one icon more", encoded(larger), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFolders folders = Folders();
        // Each case gets a folder numbered by its index. The captures share one file, and the
        // distinct path keeps a line about an earlier skin from being taken for one about this
        // skin.
        folders.Skin = ScratchDir() + "/skin-" + QString::number(&c - cases) + "/";
        QDir().mkpath(folders.Skin);
        QFile file(folders.Skin + "default.bmp");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.skin);
        file.close();
        // Must come before the engine: the skin is read in the constructor, and this test never
        // calls Launch.
        TraceCapture trace(0);
        TPULSE engine({}, folders, Platform());
        const QString naming = QString("TPULSE.LoadData: \"%1\"").arg(file.fileName());
        // The trace has to name the skin file exactly when it was refused.
        EXPECT_EQ(trace.Text().contains(naming), !c.taken) << trace.Text().toStdString();
        const qsizetype expected = c.taken ? builtIn.size() + 1 : builtIn.size();
        for (int i = 0; i < expected; ++i) {
            const QImage icon = engine.MuseumIcon(i).toImage().convertToFormat(QImage::Format_ARGB32);
            // qRgb() sets alpha to 255, so this also requires the pixel to be opaque.
            if (c.taken)
                EXPECT_EQ(icon.pixel(5, 5), qRgb(0, 0, 255)) << i;
            else
                EXPECT_EQ(icon, builtIn[i].toImage().convertToFormat(QImage::Format_ARGB32)) << i;
        }
        // The index just past the end gives a null pixmap. A skin added to the built-in icons,
        // instead of replacing them, would leave a picture here.
        EXPECT_TRUE(engine.MuseumIcon(int(expected)).isNull());
    }
}

TEST_F(EngineTest, HotKeyTogglesOnlyWhileRunning)
{
    // Built directly instead of through Start(), which also serves the first events and would skip
    // the two states in which the hot key is refused.
    TPULSE engine({}, Folders(), Platform());
    engine.KERNEL_OnHotKey();  // still starting: refused
    EXPECT_TRUE(engine.Options.Visible);
    Discard(engine.Launch(), "checked through its effect below");
    ASSERT_EQ(engine.State(), SORV_LAUNCHING);
    keys.Press(ComboOf(engine.Hotkey()->HotVKey()));
    EXPECT_TRUE(engine.Options.Visible);  // launching: refused
    // Launch only gets as far as SORV_LAUNCHING; the step to SORV_RUNNING comes with the events
    // served here.
    QCoreApplication::processEvents();
    ASSERT_EQ(engine.State(), SORV_RUNNING);
    keys.Press(ComboOf(engine.Hotkey()->HotVKey()));
    EXPECT_FALSE(engine.Options.Visible);
    for (_sentinel* s : engine.KSentinels)
        EXPECT_FALSE(engine.GliderOf(s)->isVisible());
    keys.Press(ComboOf(engine.Hotkey()->HotVKey()));
    EXPECT_TRUE(engine.Options.Visible);
    EXPECT_TRUE(engine.GliderOf(Named(engine, "CPU Sentinel"))->isVisible());
    // Showing everything again respects each sentinel's own hidden option, so one hidden before
    // the toggle stays hidden.
    EXPECT_FALSE(engine.GliderOf(Named(engine, "Kernel Sentinel"))->isVisible());  // hidden itself
    engine.FormClose();
}

TEST_F(EngineTest, MenuForASentinel)
{
    auto engine = Start();
    _sentinel* cpu = Named(*engine, "CPU Sentinel");
    ASSERT_EQ(engine->BuildMenu(cpu, QPoint(5, 500), QPoint(10, 10), false), _OK);
    QList<QAction*> actions = engine->POP()->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "CPU Sentinel");
    EXPECT_FALSE(actions[0]->isEnabled());  // no speeder under the mouse
    EXPECT_TRUE(actions[1]->isSeparator());
    // BuildMenu also records the sentinel it was built for, and the menu commands work on that
    // selection. With no speeder selected, both speeder commands are disabled.
    EXPECT_EQ(engine->SelectedSentinel(), cpu);
    EXPECT_FALSE(engine->MenuItem("HideSpeederMENU")->isEnabled());
    EXPECT_FALSE(engine->MenuItem("DeleteSpeederMENU")->isEnabled());
    EXPECT_TRUE(engine->MenuItem("HideSentinelMENU")->text().endsWith(": \"CPU Sentinel\""));

    // A second right click replaces the sub-menu.
    _sentinel* memory = Named(*engine, "Memory Sentinel");
    Discard(engine->BuildMenu(memory, QPoint(5, 5), QPoint(10, 10), false), "checked through its effect below");
    // The list fetched earlier is a snapshot of the first menu's actions and must not be used
    // after the rebuild.
    actions = engine->POP()->actions();
    EXPECT_EQ(actions[0]->text(), "Memory Sentinel");
    EXPECT_TRUE(actions[1]->isSeparator());
    // Together with the separator at index 1, this shows that the old title and its separator are
    // gone and the new ones did not pile up in front of them.
    EXPECT_FALSE(actions[2]->isSeparator());
    EXPECT_TRUE(engine->MenuItem("HideSentinelMENU")->text().endsWith(": \"Memory Sentinel\""));
    engine->FormClose();
}

TEST_F(EngineTest, HidingASentinelPullsTheOnesBelowUp)
{
    auto engine = Start();
    _sentinel* cpu = Named(*engine, "CPU Sentinel");
    _sentinel* memory = Named(*engine, "Memory Sentinel");
    // Height and position are taken before the click, which hides the one panel and moves the
    // other.
    const int cpuHeight = engine->GliderOf(cpu)->height();
    const QPoint memoryBefore = engine->GliderOf(memory)->pos();
    // The click handler takes no argument: it hides the sentinel chosen by this call, so the menu
    // has to be built first.
    Discard(engine->BuildMenu(cpu, QPoint(2, 2), QPoint(0, 0), false), "checked through its effect below");
    engine->HideSentinelMENUClick();
    EXPECT_TRUE(cpu->Options.Has(SENTINEL_HIDDEN));
    EXPECT_EQ(engine->GliderOf(memory)->pos(), memoryBefore - QPoint(0, cpuHeight));
    engine->FormClose();
}

TEST_F(EngineTest, ScreenRecordsOnePerResolution)
{
    auto engine = Start();
    engine->AddScreenPosition(1, 2, 1024, 768);
    engine->AddScreenPosition(3, 4, 1280, 1024);
    engine->AddScreenPosition(5, 6, 1024, 768);
    // Two distinct resolutions were added, but the list may hold further records, so only a lower
    // bound is checked.
    ASSERT_GE(engine->ScreenRecords().size(), 2u);
    int matches = 0;
    for (const ScreenRecord& r : engine->ScreenRecords())
        if (r.XRes == 1024 && r.YRes == 768) {
            ++matches;
            // The third call has the same resolution as the first and must overwrite its record: X
            // is 5, not 1, and there is one match, not two.
            EXPECT_EQ(r.X, 5);
        }
    EXPECT_EQ(matches, 1);
    engine->FormClose();
}

// A settings file that cannot be written is named once, in a message box that
// waits for no answer; the file is never changed. One that can still be read
// gives the user's layout.
TEST_F(EngineTest, UnusableSettingsFileIsReportedAndLeftAlone)
{
    // layoutKept says whether the stored layout can still be read after the damage; the engine
    // then counts as not being on its first run.
    struct Case {
        const char* what;
        std::function<void(const QString& path)> damage;
        bool layoutKept;
    };
    const QString path = UserHivePath();
    const std::vector<Case> cases = {
        {"not a database", [](const QString& p) { QFile f(p); f.open(QIODevice::WriteOnly); f.write(QByteArray(8192, 'x')); }, false},
        {"truncated", [](const QString& p) { QFile f(p); f.open(QIODevice::ReadWrite); f.resize(f.size() / 2); }, false},
        {"foreign database",
         [](const QString& p) {
             // The hive is removed first, since sqlite3_open would otherwise open it and add the
             // table to it. The result is a valid database with none of the hive's contents.
             QFile::remove(p);
             sqlite3* db = nullptr;
             sqlite3_open(QFile::encodeName(p).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('mine');", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         },
         false},
        {"read-only", [](const QString& p) { QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the damaged file of the previous case, so the engine below writes a fresh one.
        QFile::remove(path);
        {
            // A layout of the user's own: one sentinel hidden.
            auto engine = Start();
            Named(*engine, "System Sentinel")->HideSentinel();
            engine->FormClose();
        }
        c.damage(path);
        // Read after the damage, so the comparison at the end covers just what the second engine
        // does to the file.
        const QByteArray before = ReadFile(path);

        auto engine = Start();
        int boxes = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<TYellWIZARD*>(w);
            // Only visible boxes that name the settings file count; other message windows are
            // ignored.
            if (box && box->isVisible() && box->Memo()->toPlainText().contains(path)) {
                ++boxes;
                EXPECT_FALSE(box->isModal());
                EXPECT_TRUE(box->Memo()->toPlainText().contains("changes will not be saved")) << box->Memo()->toPlainText().toStdString();
                box->close();
            }
        }
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(engine->FirstRun(), !c.layoutKept);
        EXPECT_EQ(Named(*engine, "System Sentinel")->Options.Has(SENTINEL_HIDDEN), c.layoutKept);
        // Gives the engine a change it would normally save on closing, so an unchanged file means
        // that the write was really left out.
        Named(*engine, "CPU Sentinel")->HideSentinel();
        engine->FormClose();
        // The engine is destroyed before the file is compared, so a write made during destruction
        // would be noticed too.
        engine.reset();
        EXPECT_EQ(ReadFile(path), before) << "the settings file was changed";
        // Makes the file writable again after the read-only case, for whatever uses the same path
        // next.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // No event loop runs between the cases, so pending deferred deletions are carried out by
        // hand and do not carry over into the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A stored language file that cannot be loaded gives way to english.lng.
TEST_F(EngineTest, UnloadableLanguageFallsBackToEnglish)
{
    // Two ways to fail: a path with no file behind it, and a file that exists but holds a language
    // name and no texts.
    for (const QString& stored : {ScratchDir() + "/gone.lng", WriteScratchFile("empty.lng", "[Language]\r\nName=Empty\r\n")}) {
        SCOPED_TRACE(stored.toStdString());
        {
            auto engine = Start();
            engine->FormClose();
            // The value is stored after FormClose, so the closing save cannot put the engine's own
            // language back over it.
            engine->Settings().SetKey("Options");
            ASSERT_EQ(engine->Settings().WriteString("Language", stored), _OK);
        }
        auto engine = Start();
        EXPECT_EQ(QFileInfo(engine->Language()->KERNEL_GetLangFile()).fileName(), "english.lng");
        // The file name alone would not prove that loading worked; the count shows that the
        // fallback's texts are really there.
        EXPECT_GT(engine->Language()->TextCount(), 200);
        engine->FormClose();
    }
}
