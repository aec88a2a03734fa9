// The engine's message window: which buttons it offers, in which order,
// what each answers when clicked or keyed, and that a non-modal window
// answers at once and shows outside text as it stands.
#include "qm_yell.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace sorvane::test {
namespace {

constexpr unsigned kAllButtons = YELL_OK | YELL_CANCEL | YELL_YES | YELL_NO | YELL_ABORT | YELL_IGNORE;

// Runs a modal call while act works on the window once it is up.
_result ModalYell(unsigned flags, const std::function<void(TYellWIZARD&)>& act)
{
    QTimer::singleShot(0, [act] {
        auto* window = qobject_cast<TYellWIZARD*>(QApplication::activeModalWidget());
        ASSERT_NE(window, nullptr);
        act(*window);
    });
    return KERNEL_Yell(nullptr, "Sorvane", "question", flags | YELL_MODAL);
}

QAbstractButton* Button(TYellWIZARD& window, const char* name) { return window.findChild<QAbstractButton*>(name); }

TEST(Yell, ButtonsComeInTheirOrderAndTheWindowGrowsForThem)
{
    TYellWIZARD all(nullptr, "c", "t", kAllButtons);
    QStringList names;
    for (QAbstractButton* b : all.Buttons())
        names << b->objectName();
    EXPECT_EQ(names.join(','), "OkBUTTON,YesBUTTON,NoBUTTON,CancelBUTTON,AbortBUTTON,IgnoreBUTTON");
    TYellWIZARD three(nullptr, "c", "t", YELL_YES | YELL_NO | YELL_CANCEL);
    EXPECT_EQ(all.width() - three.width(), 3 * 80);
    EXPECT_EQ(all.minimumSize(), all.size());
    // Buttons 5 pixels apart from the left, the first one the default.
    EXPECT_EQ(all.Buttons()[1]->x() - all.Buttons()[0]->x(), 80);
    EXPECT_EQ(all.Buttons()[0]->geometry().size(), QSize(75, 25));
    EXPECT_TRUE(all.Buttons()[0]->property("default").toBool());
    // Buttons keep to the bottom when the window grows.
    all.show();
    all.resize(all.width(), all.height() + 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(all.height() - all.Buttons()[0]->geometry().bottom(), three.height() - three.Buttons()[0]->geometry().bottom());
}

TEST(Yell, ModalCallAnswersTheButtonClickedOrKeyed)
{
    const struct {
        const char* button;
        _result answer;
    } cases[] = {{"OkBUTTON", _OK},         {"YesBUTTON", _YES},        {"NoBUTTON", _NO},
                 {"CancelBUTTON", _CANCEL}, {"AbortBUTTON", _ABORT},    {"IgnoreBUTTON", _IGNORE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(ModalYell(kAllButtons, [&](TYellWIZARD& w) { Button(w, c.button)->click(); }), c.answer);
        // Escape and Enter on a button answer that button, not cancel.
        EXPECT_EQ(ModalYell(kAllButtons, [&](TYellWIZARD& w) { QTest::keyClick(Button(w, c.button), Qt::Key_Escape); }), c.answer);
        EXPECT_EQ(ModalYell(kAllButtons, [&](TYellWIZARD& w) { QTest::keyClick(Button(w, c.button), Qt::Key_Return); }), c.answer);
    }
    // Closed without a button: cancel where it is offered, else the first button.
    EXPECT_EQ(ModalYell(YELL_YES | YELL_NO | YELL_CANCEL, [](TYellWIZARD& w) { w.close(); }), _CANCEL);
    EXPECT_EQ(ModalYell(YELL_YES | YELL_NO, [](TYellWIZARD& w) { w.close(); }), _YES);
}

TEST(Yell, NonModalWindowAnswersAtOnceShowsPlainTextAndFreesItself)
{
    const QString outside = "<b>alarm</b> & <img src=x>\nsecond line";
    EXPECT_EQ(KERNEL_YellInfo(nullptr, "Alarm", outside, YELL_STAY_ON_TOP), _OK);
    QPointer<TYellWIZARD> window;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* y = qobject_cast<TYellWIZARD*>(w))
            window = y;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "Alarm");
    EXPECT_EQ(window->Memo()->toPlainText(), outside);
    EXPECT_TRUE(window->Memo()->isReadOnly());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->Icon()->pixmap().isNull());
    ASSERT_EQ(window->Buttons().size(), 1);
    window->Buttons()[0]->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

} // namespace
} // namespace sorvane::test
