// The X server the application talks to, reached through Qt's own connection
// (QNativeInterface::QX11Application). No second connection is opened.
//
// X11Available() is true only when the Qt platform is "xcb" and the
// connection exists; every other function of the X11 layer checks it first,
// so under the offscreen platform of the tests they do nothing and say so.
// Main (window) thread only.
#pragma once

#include "qm_core.h"

#include <cstdint>
#include <initializer_list>

struct xcb_connection_t;

namespace sorvane {

using XWindow = uint32_t;  // an X window id
using XAtom = uint32_t;

bool X11Available();
xcb_connection_t* X11Connection();  // null unless available
XWindow X11Root();                  // root window of the default screen; 0 unless available
int X11RootDepth();                 // bits per pixel of the root window; 0 unless available

// The atom of a name, interned once and then cached; 0 unless available or
// when the server refuses.
XAtom X11Atom(const char* name);

// A 32-bit client message about window to the root window, as EWMH asks for
// changes of mapped windows, sent through via (null: Qt's connection); _ERROR
// when unavailable or refused.
_result X11RootClientMessage(XWindow window, XAtom type, std::initializer_list<uint32_t> data,
                             xcb_connection_t* via = nullptr);

} // namespace sorvane
