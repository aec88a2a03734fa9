// Screen facts and the display-mode commands over a fake mode list: texts,
// grouping by depth, the menu, the confirmation and the outcome table.
#include "fake_platform.h"
#include "qm_error.h"
#include "qm_metrics.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace sorvane {
namespace {

using test::FakeDisplayModes;

// Answers every question with a set button and remembers what was asked.
class ScriptedPrompter : public Prompter {
public:
    // A prompter lives for one block: it puts itself in place on construction, keeps what
    // SetPrompter() hands back and gives that back on destruction. Two of them alive at once must
    // therefore end in reverse order of creation, which nested scopes guarantee.
    explicit ScriptedPrompter(QuestionAnswer answer) : answer_(answer) { previous_ = SetPrompter(this); }
    ~ScriptedPrompter() override { SetPrompter(previous_); }
    QuestionAnswer Ask(const QString& text, const QString& caption, QuestionButtons buttons) override
    {
        ++asked;
        lastText = text;
        lastCaption = caption;
        lastButtons = buttons;
        return answer_;
    }
    int asked = 0;
    QString lastText, lastCaption;
    // Starts at a value other than the MB_YESNO the confirmation test expects, so a prompter that
    // was never asked cannot pass that check.
    QuestionButtons lastButtons = MB_OK;

private:
    QuestionAnswer answer_;
    Prompter* previous_ = nullptr;
};

// Serves as the text lookup for both the menu and the error boxes. A number without a case still
// gives a text of its own, such as "text 156", so the outcome test can tell from the box which
// number was looked up.
QString Text(int number)
{
    switch (number) {
    case 157: return "4 bits";
    case 158: return "8 bits";
    case 159: return "16 bits";
    case 160: return "24 bits";
    case 161: return "32 bits";
    case 162: return "default";
    // The blank belongs to the text: a menu entry reads "@ 60 Hz", while ResolutionText() writes
    // "@ 60Hz" without it.
    case 163: return " Hz";
    default: return QString("text %1").arg(number);
    }
}

// The height is filled up to four characters before the separating blank, so 768 is followed by
// two blanks and 1024 or 21600 by one. Rates 0 and 1 both read "hardware"; 2 is the lowest rate
// shown as a number.
TEST(Metrics, ResolutionText)
{
    EXPECT_EQ(ResolutionText(1024, 768, 32, 60), "1024x768  32bits @ 60Hz");
    EXPECT_EQ(ResolutionText(1280, 1024, 24, 75), "1280x1024 24bits @ 75Hz");
    EXPECT_EQ(ResolutionText(800, 600, 16, 0), "800x600  16bits @ hardware");
    EXPECT_EQ(ResolutionText(800, 600, 16, 1), "800x600  16bits @ hardware");
    EXPECT_EQ(ResolutionText(640, 480, 8, 2), "640x480  8bits @ 2Hz");
    EXPECT_EQ(ResolutionText(3840, 21600, 32, 144), "3840x21600 32bits @ 144Hz");
}

// Expected values come from Qt's primary screen and not from constants, so the test holds for
// whatever screen the platform offers.
TEST(Metrics, ReadsThePrimaryScreen)
{
    _metrics metrics;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(metrics.ScreenX(), screen->geometry().width());
    EXPECT_EQ(metrics.ScreenY(), screen->geometry().height());
    EXPECT_EQ(metrics.ScreenBits(), screen->depth());
    EXPECT_EQ(metrics.Error(), _OK);
    EXPECT_TRUE(metrics.ErrorStr().isEmpty());
    EXPECT_EQ(metrics.WorkArea(), screen->availableGeometry());
    // Rebuilt from the object's own getters, so this proves that the string and the numbers agree,
    // not that the refresh rate itself is right.
    EXPECT_EQ(metrics.ResolutionStr(),
              ResolutionText(metrics.ScreenX(), metrics.ScreenY(), metrics.ScreenBits(), metrics.ScreenHz()));

    // The window manager keeps the work area: accepted, nothing changes.
    EXPECT_EQ(metrics.SetWorkArea(QRect(0, 30, 200, 100)), _OK);
    EXPECT_EQ(metrics.WorkArea(), screen->availableGeometry());
}

// Groups come in the order in which their depth is first met, and the numbers in Modes are
// positions in the full list. Depths 15 and 1 (positions 1 and 8) get no group, yet they still
// count: the 16-bit group holds 6.
TEST(ScreenModes, GroupedByDepthInOrderOfAppearance)
{
    const std::vector<DisplayMode> modes = {
        {640, 480, 8, 60}, {640, 480, 15, 60}, {640, 480, 32, 60}, {800, 600, 8, 0},
        {800, 600, 24, 75}, {800, 600, 32, 1}, {1024, 768, 16, 60}, {320, 200, 4, 70}, {320, 200, 1, 70},
    };
    const std::vector<ScreenModeGroup> groups = GroupScreenModes(modes);
    // Has to stop the test on a mismatch, because the loop below runs over groups and indexes
    // expected with the same counter.
    ASSERT_EQ(groups.size(), 5u);
    const std::vector<std::tuple<int, int, std::vector<int>>> expected = {
        {8, 158, {0, 3}}, {32, 161, {2, 5}}, {24, 160, {4}}, {16, 159, {6}}, {4, 157, {7}},
    };
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].Bits, std::get<0>(expected[i]));
        EXPECT_EQ(groups[i].CaptionText, std::get<1>(expected[i]));
        EXPECT_EQ(groups[i].Modes, std::get<2>(expected[i]));
    }
    EXPECT_TRUE(GroupScreenModes({}).empty());
}

// The number an entry carries is its position in modes, not its row in the menu. The 15-bit mode
// at position 1 is left out, so the second 24-bit entry carries 2 and the 16-bit one 3. Those are
// the numbers the callback must get.
TEST(ScreenModes, MenuItemsCarryTheirEnumerationNumber)
{
    const std::vector<DisplayMode> modes = {{1024, 768, 24, 60}, {800, 600, 15, 60}, {800, 600, 24, 0}, {640, 480, 16, 1}};
    QMenu menu;
    std::vector<int> picked;
    FillScreenMenu(menu, modes, Text, [&](int number) { picked.push_back(number); });

    ASSERT_EQ(menu.actions().size(), 2);
    QMenu* deep = menu.actions()[0]->menu();
    QMenu* high = menu.actions()[1]->menu();
    ASSERT_TRUE(deep && high);
    EXPECT_EQ(deep->title(), "24 bits");
    EXPECT_EQ(high->title(), "16 bits");
    ASSERT_EQ(deep->actions().size(), 2);
    EXPECT_EQ(deep->actions()[0]->text(), "1024x768  @ 60 Hz");
    EXPECT_EQ(deep->actions()[0]->data().toInt(), 0);
    // Rates 0 (here) and 1 (the 16-bit entry) both show the default text in place of a number.
    EXPECT_EQ(deep->actions()[1]->text(), "800x600  @ default");
    EXPECT_EQ(deep->actions()[1]->data().toInt(), 2);
    ASSERT_EQ(high->actions().size(), 1);
    EXPECT_EQ(high->actions()[0]->text(), "640x480  @ default");

    deep->actions()[1]->trigger();
    high->actions()[0]->trigger();
    EXPECT_EQ(picked, (std::vector<int>{2, 3}));

    // Filled again (a language change): the old submenus are gone, not kept.
    FillScreenMenu(menu, {{640, 480, 32, 60}}, Text, [](int) {});
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->menu()->title(), "32 bits");
    // Counted apart from the actions, because QMenu::clear() takes a submenu out of the list
    // without deleting it; leftovers would pile up as children with each refill.
    EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(ScreenModes, ConfirmationAsksOnlyWhenChecked)
{
    const DisplayMode mode{1024, 768, 24, 60};
    {
        ScriptedPrompter prompter(IDNO);
        // The prompter would answer no, so a true result together with a count of 0 shows that the
        // question was skipped and not answered.
        EXPECT_TRUE(ConfirmScreenRes(mode, false));
        EXPECT_EQ(prompter.asked, 0);
        EXPECT_FALSE(ConfirmScreenRes(mode, true));
        EXPECT_EQ(prompter.lastText, "Please confirm changing to 1024x768 24bits 60hz");
        EXPECT_EQ(prompter.lastCaption, "Sorvane: question");
        EXPECT_EQ(prompter.lastButtons, MB_YESNO);
    }
    {
        ScriptedPrompter prompter(IDYES);
        EXPECT_TRUE(ConfirmScreenRes(mode, true));
    }
    {
        ScriptedPrompter prompter(ID_NONE);  // the box closed without an answer
        // A closed box counts as a refusal, the same as IDNO; of the three answers tried here only
        // IDYES lets the change go on.
        EXPECT_FALSE(ConfirmScreenRes(mode, true));
    }
}

// Maps each answer of the mode switch to a result and an error text. MODE_RESTART counts as
// success, and MODE_BAD_FLAGS fails without a box, so a caller cannot take a missing box for
// success.
TEST(ScreenModes, OutcomeTable)
{
    struct Case {
        _modechange answer;
        _result result;
        int errorText;  // 0: no error box
    } cases[] = {
        {MODE_SWITCHED, _OK, 0},   {MODE_RESTART, _OK, 0},        {MODE_BAD_FLAGS, _ERROR, 0},
        {MODE_NOT_STORED, _ERROR, 156}, {MODE_BAD_MODE, _ERROR, 155}, {MODE_FAILED, _ERROR, 154},
    };
    for (const Case& c : cases) {
        FakeDisplayModes modes;
        modes.Answer = c.answer;
        std::vector<QString> boxes;
        const ScreenResDialogs dialogs{Text, [&](const QString& text) { boxes.push_back(text); }};
        EXPECT_EQ(SetScreenRes(modes, 800, 600, 24, 75, dialogs), c.result) << c.answer;
        // Whatever the answer, the mode is handed on exactly once and unchanged; a failure is not
        // tried again with other values.
        EXPECT_EQ(modes.Switched, (std::vector<DisplayMode>{{800, 600, 24, 75}}));
        if (c.errorText)
            EXPECT_EQ(boxes, (std::vector<QString>{Text(c.errorText)})) << c.answer;
        else
            EXPECT_TRUE(boxes.empty()) << c.answer;
    }
}

// Follows a click from the entry's number through the list and the question to the switch.
// Switched grows with each attempt, so its size shows at which step a call stopped.
TEST(ScreenModes, MenuClickReadsConfirmsAndSwitches)
{
    FakeDisplayModes modes;
    modes.List = {{1024, 768, 24, 60}, {800, 600, 24, 0}};
    const ScreenResDialogs dialogs{Text, [](const QString&) {}};

    // Without confirmation the mode changes at once.
    EXPECT_EQ(ChangeScreenRes(modes, 1, false, dialogs), _OK);
    EXPECT_EQ(modes.Switched, (std::vector<DisplayMode>{{800, 600, 24, 0}}));

    {
        ScriptedPrompter no(IDNO);
        EXPECT_EQ(ChangeScreenRes(modes, 0, true, dialogs), _CANCEL);
        EXPECT_EQ(no.lastText, "Please confirm changing to 1024x768 24bits 60hz");
        EXPECT_EQ(modes.Switched.size(), 1u);
    }
    {
        ScriptedPrompter yes(IDYES);
        EXPECT_EQ(ChangeScreenRes(modes, 0, true, dialogs), _OK);
        EXPECT_EQ(modes.Switched.back(), (DisplayMode{1024, 768, 24, 60}));
    }

    // The list changed since the menu was built: the number is refused.
    modes.List.pop_back();
    // One mode is left, so 1 is just past the end and -1 lies before the start. Both are turned
    // down before any switch: the count stays at the 2 reached above.
    EXPECT_EQ(ChangeScreenRes(modes, 1, false, dialogs), _ERROR);
    EXPECT_EQ(ChangeScreenRes(modes, -1, false, dialogs), _ERROR);
    EXPECT_EQ(modes.Switched.size(), 2u);

    // A failed switch reaches the caller.
    modes.Answer = MODE_BAD_MODE;
    // Position 0 is still valid, so this error can only come from the answer of the switch and not
    // from the check of the number.
    EXPECT_EQ(ChangeScreenRes(modes, 0, false, dialogs), _ERROR);
}

} // namespace
} // namespace sorvane
