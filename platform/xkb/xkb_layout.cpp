#include "xkb_layout.h"

#include "x11_display.h"

#include <QStringList>

#include <xcb/xcb.h>
// The XKB header names a field "explicit", a keyword of C++.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

namespace sorvane {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

bool UseXkb(xcb_connection_t* c)
{
    static bool ready = false;
    if (!ready) {
        Reply<xcb_xkb_use_extension_reply_t> reply(
            xcb_xkb_use_extension_reply(c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
        ready = reply && reply->supported;
    }
    return ready;
}

// The n-th comma-separated item of a list; empty when the list is shorter.
QString Item(const QString& list, int n)
{
    const QStringList items = list.split(u',');
    return n < items.size() ? items[n].trimmed() : QString();
}

} // namespace

uint16_t LanguageIdOfLayout(const QString& layout, const QString& variant)
{
    struct Row {
        const char* layout;
        const char* variant;  // null: any variant
        uint16_t id;
    };
    static const Row rows[] = {
        {"us", nullptr, 1033}, {"gb", nullptr, 2057}, {"de", nullptr, 1031}, {"at", nullptr, 3079},
        {"ch", "fr", 4108},    {"ch", nullptr, 2055}, {"fr", nullptr, 1036}, {"be", nullptr, 2060},
        {"nl", nullptr, 1043}, {"it", nullptr, 1040}, {"es", nullptr, 3082}, {"pt", nullptr, 2070},
        {"br", nullptr, 1046}, {"dk", nullptr, 1030}, {"no", nullptr, 1044}, {"se", nullptr, 1053},
        {"fi", nullptr, 1035}, {"pl", nullptr, 1045}, {"cz", nullptr, 1029}, {"hu", nullptr, 1038},
        {"ru", nullptr, 1049}, {"jp", nullptr, 1041},
    };
    for (const Row& row : rows)
        if (layout == QLatin1String(row.layout) && (!row.variant || variant.startsWith(QLatin1String(row.variant))))
            return row.id;
    return 0;
}

bool CurrentKeyboardLayout(KeyboardLayout& layout)
{
    layout = {};
    xcb_connection_t* c = X11Connection();
    if (!c || !UseXkb(c))
        return false;
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    if (!state)
        return false;
    const XAtom names = X11Atom("_XKB_RULES_NAMES");
    if (!names)
        return false;
    Reply<xcb_get_property_reply_t> prop(
        xcb_get_property_reply(c, xcb_get_property(c, 0, X11Root(), names, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (!prop)
        return false;
    // rules, model, layouts, variants, options: strings ended by zero bytes
    const char* data = static_cast<const char*>(xcb_get_property_value(prop.get()));
    const int length = xcb_get_property_value_length(prop.get());
    QStringList fields;
    for (int start = 0, i = 0; i <= length; ++i) {
        if (i == length || data[i] == '\0') {
            fields << QString::fromLatin1(data + start, i - start);
            start = i + 1;
        }
    }
    if (fields.size() < 3)
        return false;
    layout.Layout = Item(fields[2], state->group);
    layout.Variant = fields.size() > 3 ? Item(fields[3], state->group) : QString();
    layout.LanguageId = LanguageIdOfLayout(layout.Layout, layout.Variant);
    return true;
}

} // namespace sorvane
