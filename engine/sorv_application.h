// The application object as the engine needs it.
//
// PrepareApplication names the application "sorvaned" (the instance part of
// every window's WM_CLASS), keeps it running when its last window closes (the
// engine has no main window to close) and sets C notation for numbers. It
// sets no display name on purpose: Qt appends a display name to the
// _NET_WM_NAME of every window ("_glider — Sorvane"), while each window must
// carry exactly its own caption, which the desktops' sticky rules compare.
// It is one function so that the engine program and the tests of its windows
// run on the same set-up.
#pragma once

namespace sorvane {

// Call once, right after the QApplication exists.
void PrepareApplication();

} // namespace sorvane
