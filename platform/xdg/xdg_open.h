// Opening a file with the program the desktop chose for it (a sound with
// the sound player), as the user's double-click in a file manager would.
//
// It runs the desktop's opener ("xdg-open", searched in PATH so tests put a
// recording script first) directly, never through a shell, and hands it the
// file as one absolute file:// URL: whatever the name holds (a leading "-",
// a ":" that looks like a scheme, blanks, quotes, "$(…)") it stays a file
// name and is never read as an option, another URL or a command.
#pragma once

#include "qm_core.h"

#include <QString>

namespace sorvane::xdg {

// The URL handed to the opener: the absolute path (relative to the current
// folder) as a file:// URL; empty for an empty path.
QString OpenerArgument(const QString& path);

// Starts the opener for the file; _ERROR (errno set) when it cannot start.
_result OpenWithDesktop(const QString& path);

} // namespace sorvane::xdg
