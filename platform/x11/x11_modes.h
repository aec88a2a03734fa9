// Display modes of the primary output, through RandR.
//
// Modes are listed in the output's own order (its preferred mode first), one
// entry per distinct (width, height, bits, rate). X11 has one depth per screen,
// so every mode carries the root window's depth. The rate is the dot clock
// divided by the pixels of one frame, rounded to whole hertz; 0 when the server
// gives no timings (Xvfb, some virtual outputs). A switch sets the output's
// CRTC to the mode and the screen size to match; it lasts for the session.
#pragma once

#include "qm_core.h"

#include <cstdint>
#include <vector>

namespace sorvane {

struct DisplayMode {
    int Width = 0;
    int Height = 0;
    int Bits = 0;
    int Rate = 0;  // hertz; 0 or 1: the hardware's default
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// What a display-mode change can answer. RandR answers MODE_SWITCHED,
// MODE_BAD_MODE (no such mode on the output, or another depth), MODE_BAD_FLAGS
// (the server rejected a value of the request) and MODE_FAILED; a restart is
// never needed and nothing is stored beyond the session, so MODE_RESTART and
// MODE_NOT_STORED come only from other implementations.
enum _modechange : int {
    MODE_SWITCHED = 0,
    MODE_RESTART,
    MODE_BAD_FLAGS,
    MODE_NOT_STORED,
    MODE_BAD_MODE,
    MODE_FAILED,
};

class DisplayModes {
public:
    virtual ~DisplayModes() = default;
    // Every mode, in enumeration order; empty when none can be read.
    virtual std::vector<DisplayMode> Modes() = 0;
    // Switches to the mode of that size, depth and rate (a rate of 0 or 1
    // takes the first mode of the size).
    virtual _modechange Switch(const DisplayMode& mode) = 0;

    // The RandR implementation (one per process).
    static DisplayModes& Native();
};

// Refresh rate in whole hertz of a mode's timings (RandR mode flags: double
// scan doubles the lines of a frame, interlace halves them); 0 when unknown.
int ModeRate(uint32_t dotClock, int htotal, int vtotal, uint32_t flags);

} // namespace sorvane
