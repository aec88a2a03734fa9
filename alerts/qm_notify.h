// The free-notification list of an alert or a log: whoever refers to one
// (an alert's log action, the designer) links a callback with its own data
// object, and the list calls every callback, in the order of linking, when
// it is destroyed with the thing it belongs to. Nothing in the list is
// owned. UnLink finds an entry by its data object only, so a holder can
// withdraw without keeping its callback.
#pragma once

#include "qm_core.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace sorvane {

// A new identifier for something others link to by number (an alert, a
// log): random in 1..2147483646, never 0.
uint32_t NewLinkId();

class _notify {
public:
    using Callback = std::function<void(void* data, _notify* list)>;

    _notify() = default;
    ~_notify();
    _notify(const _notify&) = delete;
    _notify& operator=(const _notify&) = delete;

    [[nodiscard]] _result Link(Callback callback, void* data);
    [[nodiscard]] _result UnLink(const Callback& callback, void* data);
    int Count() const { return int(entries_.size()); }

private:
    struct Entry {
        Callback callback;
        void* data;
    };
    std::vector<Entry> entries_;
};

} // namespace sorvane
