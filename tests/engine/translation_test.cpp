// Every language file translates every named component of the program's
// windows and menus, and loading a language reaches each of them.
//
// The walk takes the program's windows as they exist: every named top-level
// window that lies in no other named window is a form (its section in the
// language file), and every object named inside it is one of its components
// (a key of that section). A form that exists only while it is open is to be
// opened here before the walk, so that it is held to the same rule.
#include "../settings/qstring_print.h"
#include "fake_platform.h"
#include "qm_language.h"
#include "sorv_designer.h"
#include "sorv_desktop_kind.h"
#include "sorv_main.h"
#include "sorv_sentinels.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QTabBar>

#include <functional>
#include <optional>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Windows whose caption is fixed, never translated: the desktops' sticky
// rules find the docking windows by "_glider". What is named inside them is
// still held to the rule.
const QStringList kFixedCaptions{"TGLIDER"};

struct Component {
    QString form, name;
    QPointer<QObject> object;
};

// Qt names some parts of its own controls: "qt_…", and the scroll buttons
// inside a tab bar.
bool IsNamed(const QObject* object)
{
    return !object->objectName().isEmpty() && !object->objectName().startsWith("qt_") && !qobject_cast<const QTabBar*>(object->parent());
}

std::vector<Component> NamedComponents()
{
    std::vector<Component> found;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        bool inner = false;
        for (QWidget* up = top->parentWidget(); up; up = up->parentWidget())
            inner = inner || IsNamed(up->window());
        if (!IsNamed(top) || inner)
            continue;
        const QString form = top->objectName();
        // The form itself has a caption to translate when it is a titled window.
        if (!top->windowTitle().isEmpty() && !kFixedCaptions.contains(form))
            found.push_back({form, form, top});
        std::function<void(QObject*)> walk = [&](QObject* parent) {
            for (QObject* child : parent->children()) {
                if (IsNamed(child))
                    found.push_back({form, child->objectName(), child});
                walk(child);
            }
        };
        walk(top);
    }
    return found;
}

// The caption a component shows, for the kinds the engine's forms hold.
std::optional<QString> CaptionOf(QObject* object)
{
    if (auto* menu = qobject_cast<QMenu*>(object))
        return menu->title();
    if (auto* action = qobject_cast<QAction*>(object))
        return action->text();
    if (auto* label = qobject_cast<QLabel*>(object))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(object))
        return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(object)) {
        // A radio group: its title, then its unnamed items (a named item
        // has a line of its own).
        QString caption = box->title();
        for (const QRadioButton* item : box->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            if (item->objectName().isEmpty())
                caption += u'\n' + item->text();
        return caption;
    }
    if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
        return widget->windowTitle();
    return std::nullopt;
}

// Forms that exist only while they are open.
void OpenForms(TPULSE& engine)
{
    for (_sentinel* s : engine.KSentinels)
        if (auto* desktop = dynamic_cast<_desktopsentinel*>(s))
            Discard(desktop->Desktop().HuntStickyWindow(), "the sticky windows editor opens once");
}

struct TranslationTest : ::testing::Test {
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    FakeWindowShell shell;
    EngineFolders folders = EngineFolders::ForExecutable(BinDir() + "/sorvaned");
};

} // namespace

TEST_F(TranslationTest, EveryLanguageCaptionsEveryNamedComponent)
{
    TPULSE engine({}, folders, {&modes, &keys, &shell});
    std::vector<Component> components = NamedComponents();  // the start-up window is still up
    ASSERT_EQ(engine.Launch(), _OK);
    ASSERT_EQ(engine.LaunchDesigner(), _OK);
    OpenForms(engine);
    const auto collect = [&components] {
        for (const Component& c : NamedComponents())
            if (std::none_of(components.begin(), components.end(), [&](const Component& k) { return k.form == c.form && k.name == c.name; }))
                components.push_back(c);
    };
    collect();
    // The pages of the Alert and Log sentinels exist while their node is selected.
    for (_sentinel* s : engine.KSentinels)
        if (dynamic_cast<AlertKeeper*>(s) || dynamic_cast<LogKeeper*>(s)) {
            engine.Designer()->SelectNodes({engine.Designer()->NodeOf(s)});
            collect();
        }
    QStringList names;
    for (const Component& c : components)
        names << c.form + "/" + c.name;
    for (const char* wanted : {"IGNITE/IGNITE", "IGNITE/IgniteLABEL", "POP/ExitMENU", "POP/HideSentinelMENU", "POP/AboutMENU", "POP/LangMENU",
                               "POP/VerticalMENU", "DESIGNER/DESIGNER", "DESIGNER/TopRADIO", "DESIGNER/CloseMENU"})
        EXPECT_TRUE(names.contains(wanted)) << wanted;
    EXPECT_TRUE(names.contains("StickyWIZARD/OpGROUP"));
    EXPECT_TRUE(names.contains("DESIGNER/SpeederNameLABEL"));

    const QStringList files = QDir(folders.Data).entryList({"*.lng"}, QDir::Files, QDir::Name);
    EXPECT_GE(files.size(), 2);
    for (const QString& name : files) {
        const auto file = _lngfile::Read(folders.Data + name);
        ASSERT_TRUE(file) << name.toStdString();
        for (const Component& c : components)
            EXPECT_FALSE(file->Value(c.form, c.name, QString()).trimmed().isEmpty()) << (name + ": [" + c.form + "] " + c.name).toStdString();
    }
    engine.FormClose();
}

TEST_F(TranslationTest, LoadingALanguageReachesEveryComponent)
{
    TPULSE engine({}, folders, {&modes, &keys, &shell});
    const QString german = folders.Data + "german.lng";
    const auto file = _lngfile::Read(german);
    ASSERT_TRUE(file);
    ASSERT_EQ(engine.LaunchDesigner(), _OK);
    ASSERT_EQ(engine.Language()->KERNEL_Load(german), _OK);
    OpenForms(engine);  // translated as it opens
    int checked = 0;
    for (const Component& c : NamedComponents()) {
        if (const std::optional<QString> caption = CaptionOf(c.object)) {
            EXPECT_EQ(*caption, ApplyLineBreaks(file->Value(c.form, c.name, QString()))) << ("[" + c.form + "] " + c.name).toStdString();
            ++checked;
        }
    }
    EXPECT_GE(checked, 15);
    EXPECT_EQ(engine.MenuItem("ExitMENU")->text(), "b&eenden");

    // Captions built at a right click come from the language too.
    ASSERT_EQ(engine.Launch(), _OK);
    _sentinel* sentinel = engine.KSentinels.front();
    sentinel->SetSentinelOption({SENTINEL_HORIZONTAL}, true);
    ASSERT_EQ(engine.BuildMenu(sentinel, QPoint(1, 1), QPoint(0, 0), false), _OK);
    EXPECT_EQ(engine.MenuItem("DespositionMENU")->text(), "Senkrecht");
    EXPECT_EQ(engine.MenuItem("HideSentinelMENU")->text(), QString("Sentinel verbergen: \"%1\"").arg(sentinel->Name));
    sentinel->SetSentinelOption({SENTINEL_HORIZONTAL}, false);
    ASSERT_EQ(engine.BuildMenu(sentinel, QPoint(1, 1), QPoint(0, 0), false), _OK);
    EXPECT_EQ(engine.MenuItem("DespositionMENU")->text(), "Waagerecht");
    engine.FormClose();
}
