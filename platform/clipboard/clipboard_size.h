// What the X clipboard holds: the number of its formats (targets) and the
// sum of their sizes in bytes.
//
// The clipboard's owner is another program that may answer slowly or never,
// so the question is asked on a connection of its own, on the caller's
// (worker) thread, with a time limit per answer and a stop flag; the
// window thread never waits for it. A format sent in pieces (INCR) counts
// with the size its owner announces. Meta targets (TARGETS, TIMESTAMP,
// MULTIPLE, SAVE_TARGETS) are not formats.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace sorvane {

struct ClipboardSizes {
    bool Ok = false;  // the server answered (an empty clipboard is Ok)
    int Formats = 0;
    int64_t Bytes = 0;
};

// display: an X display name ("" for $DISPLAY).
ClipboardSizes QueryClipboardSizes(const std::string& display, int timeoutMs, const std::atomic<bool>& stop);

} // namespace sorvane
