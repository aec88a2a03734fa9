// The clipboard and keyboard readouts against a real X server: the sizes
// of what this process put on the clipboard, read on a worker while the
// window thread keeps answering, and the layout of the server's keyboard.
#include "clipboard_size.h"
#include "fake_engine.h"
#include "qm_fsinfo.h"
#include "qm_system_text.h"
#include "test_support.h"
#include "x11_client.h"
#include "x11_display.h"
#include "xkb_layout.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// The XKB header names a field "explicit", a keyword of C++.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace sorvane::test {
namespace {

TEST(ClipboardX11, SizesComeFromTheOwnerWithoutBlockingTheWindowThread)
{
    ASSERT_TRUE(X11Available());
    FakeEngine engine;
    ProbeSentinel sentinel;
    auto* clip = new _sclip(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(clip), _OK);
    clip->Ignite();

    auto* data = new QMimeData;
    data->setData("text/plain", QByteArray(12, 'a'));
    data->setData("application/x-sorvane-test", QByteArray(40000, 'b'));
    QGuiApplication::clipboard()->setMimeData(data);  // this process owns the clipboard now
    // The owner (this window thread) must keep answering while the worker asks.
    QElapsedTimer waited;
    waited.start();
    while ((clip->Recomputing() || clip->ItemCount == 0) && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        clip->RefreshPulse(0);
    }
    EXPECT_GE(clip->ItemCount, 2);
    EXPECT_GE(clip->Free, 40012);

    // Nobody owns the clipboard: zero formats, answered at once.
    QGuiApplication::clipboard()->clear();
    QCoreApplication::processEvents();
    const std::atomic<bool> stop{false};
    const ClipboardSizes empty = QueryClipboardSizes(qEnvironmentVariable("DISPLAY").toStdString(), 2000, stop);
    EXPECT_TRUE(empty.Ok);
}

TEST(KeyboardX11, TheServersLayoutMapsToALanguageId)
{
    ASSERT_TRUE(X11Available());
    KeyboardLayout layout;
    ASSERT_TRUE(CurrentKeyboardLayout(layout));
    EXPECT_FALSE(layout.Layout.isEmpty());
    EXPECT_EQ(layout.LanguageId, LanguageIdOfLayout(layout.Layout, layout.Variant));
    if (layout.Layout == QLatin1String("us"))
        EXPECT_EQ(layout.LanguageId, 1033);
}

// Locks the keyboard on a group, as a layout switcher would.
void LockGroup(XClient& client, uint8_t group)
{
    xcb_connection_t* c = client.Connection();
    std::free(xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    xcb_xkb_latch_lock_state(c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0);
    xcb_flush(c);
}

// The readout follows what other clients do to the keyboard, told by the
// server: the group locked and another layout list loaded.
TEST(KeyboardX11, TheReadoutFollowsGroupAndLayoutChanges)
{
    ASSERT_TRUE(X11Available());
    ASSERT_EQ(RunTool("setxkbmap", {"-layout", "us,de"}), 0);
    FakeEngine engine;
    engine.dataFolder = SourceDir() + "/data/";
    ProbeSentinel sentinel;
    auto* key = new _skey(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(key), _OK);
    key->Plug();
    key->Ignite();
    key->Start();
    EXPECT_FALSE(key->LayoutTimer()->isActive());
    const auto shows = [&](const char* name) {
        return WaitUntil([&] { return key->TextLabel()->text() == QLatin1String(name); });
    };
    EXPECT_TRUE(shows("English (United States)"));

    XClient switcher;
    LockGroup(switcher, 1);
    EXPECT_TRUE(shows("German"));
    LockGroup(switcher, 0);
    EXPECT_TRUE(shows("English (United States)"));

    ASSERT_EQ(RunTool("setxkbmap", {"-layout", "fr"}), 0);
    EXPECT_TRUE(shows("French"));
    key->Stop();
    EXPECT_EQ(RunTool("setxkbmap", {"-layout", "us"}), 0);
}

} // namespace
} // namespace sorvane::test
