// The keyboard layout the user types with: the active XKB group of the core
// keyboard, named by the layout list of the root window's rules names
// ("us,de" with group 1 is "de"), and that name as a Windows language
// identifier, so that the keyboard table keeps its classic form (one
// identifier per layout). The table of identifiers is this unit's; a layout
// it does not know answers 0.
//
// The layout is read over a connection of its own (X11EventConnection) and
// then answered from memory until the server reports a change: another group
// (XKB StateNotify of the group), another keyboard description
// (NewKeyboardNotify) or other rules names (a PropertyNotify on the root).
// Those events are all that can change the answer, so nothing is asked on a
// timer; watchers are told of each change.
//
// X11 only, on the window thread; without X11 nothing is read.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace sorvane {

struct KeyboardLayout {
    QString Layout;   // "us", "de", …
    QString Variant;  // "", "nodeadkeys", "fr", …
    uint16_t LanguageId = 0;
};

// False when there is no X11 connection or the server has no XKB.
bool CurrentKeyboardLayout(KeyboardLayout& layout);

// changed runs on the window thread whenever the layout in use may have
// changed; answers an id for UnwatchKeyboardLayout, 0 when there is no X11
// connection or the server has no XKB.
int WatchKeyboardLayout(std::function<void()> changed);
void UnwatchKeyboardLayout(int id);

// The language identifier of an XKB layout and variant; 0 when unknown.
uint16_t LanguageIdOfLayout(const QString& layout, const QString& variant);

} // namespace sorvane
