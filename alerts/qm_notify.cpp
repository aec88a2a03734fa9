/*
 * Keeps a list of callbacks with their data pointers and calls them when the list is destroyed, so
 * that holders can drop their references in time.
 */
#include "qm_notify.h"

#include "qm_trace.h"

#include <QRandomGenerator>

#include <algorithm>
#include <new>

namespace sorvane {

// The upper bound is exclusive, so an id also fits a positive int, the form in which a log's
// settings store it.
uint32_t NewLinkId() { return QRandomGenerator::global()->bounded(1u, 2147483647u); }

_notify::~_notify()
{
    // The list is emptied before the calls: a callback that unlinks itself
    // or another entry meanwhile finds nothing to remove.
    const std::vector<Entry> entries = std::move(entries_);
    entries_.clear();
    for (const Entry& e : entries) {
        if (!e.callback) {
            TraceAssert(false, u"_notify.Destroy: invalid callback: NULL");
            continue;
        }
        e.callback(e.data, this);
    }
}

_result _notify::Link(Callback callback, void* data)
{
    if (!callback) {
        TraceAssert(false, u"_notify.Link: invalid callback: NULL");
        return _ERROR;
    }
    // If push_back throws, the list stays as it was.
    try {
        entries_.push_back({std::move(callback), data});
    } catch (const std::bad_alloc&) {
        TraceAssert(false, u"_notify.Link: could not alloc %d objs", int(entries_.size()) + 1);
        return _ERROR;
    }
    return _OK;
}

_result _notify::UnLink(const Callback& callback, void* data)
{
    if (!callback) {
        TraceAssert(false, u"_notify.UnLink: invalid callback: NULL");
        return _ERROR;
    }
    // Only the first entry with this data goes; data linked twice needs two calls. The callback is
    // checked for being set but never compared.
    const auto found = std::find_if(entries_.begin(), entries_.end(), [data](const Entry& e) { return e.data == data; });
    if (found == entries_.end())
        return _ERROR;
    entries_.erase(found);
    return _OK;
}

} // namespace sorvane
