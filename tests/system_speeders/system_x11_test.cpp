// The clipboard and keyboard readouts against a real X server: the sizes
// of what this process put on the clipboard, read on a worker while the
// window thread keeps answering, and the layout of the server's keyboard.
#include "clipboard_size.h"
#include "fake_engine.h"
#include "qm_fsinfo.h"
#include "x11_display.h"
#include "xkb_layout.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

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

} // namespace
} // namespace sorvane::test
