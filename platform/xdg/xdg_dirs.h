// The XDG base folders, read from the environment as the freedesktop base
// directory rules say: a variable that is unset, empty or relative is ignored
// and its default used. No trailing slash.
#pragma once

#include <QString>

namespace sorvane::xdg {

// $XDG_CONFIG_HOME, default $HOME/.config: the user's own configuration.
QString ConfigHome();
// The first absolute entry of $XDG_CONFIG_DIRS, default /etc/xdg: the
// machine-wide configuration.
QString FirstConfigDir();
// $XDG_STATE_HOME, default $HOME/.local/state.
QString StateHome();

} // namespace sorvane::xdg
