/*
 * Lists and switches the display modes of one output over RandR. Both paths start alike: check the
 * RandR version, let FindOutput fill an Output with the server's replies, and look up mode ids in
 * them. A switch then resizes the root window and sets the CRTC in an order that keeps the picture
 * inside the screen. Nothing is cached between calls, so each one sees the outputs as they are at
 * that moment.
 */
#include "x11_modes.h"

#include "x11_display.h"

#include <QSize>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace sorvane {

// A clock of 148500000 with totals of 2200 by 1125 gives 60. An interlaced 74250000 with the same
// totals counts 562.5 lines and gives 60 too, which is why lines is a double.
int ModeRate(uint32_t dotClock, int htotal, int vtotal, uint32_t flags)
{
    double lines = vtotal;
    if (flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN)
        lines *= 2;
    if (flags & XCB_RANDR_MODE_FLAG_INTERLACE)
        lines /= 2;
    if (dotClock == 0 || htotal <= 0 || lines <= 0)
        return 0;
    return int(std::nearbyint(double(dotClock) / (double(htotal) * lines)));
}

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Take(T* reply)
{
    // xcb replies come from malloc and belong to the caller, hence free. A null reply stays null,
    // and the callers test for it.
    return Reply<T>(reply, &std::free);
}

// What a switch or a listing needs to know about the primary output.
struct Output {
    // FindModeInfo hands out pointers into this reply, so the Output has to outlive them.
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources{nullptr, &std::free};
    xcb_randr_output_t id = 0;
    Reply<xcb_randr_get_output_info_reply_t> info{nullptr, &std::free};
};

bool RandrPresent(xcb_connection_t* connection)
{
    // Asked first because xcb shuts the connection down when a request is sent for an extension
    // the server lacks.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return false;
    auto version = Take(xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr));
    // RandR 1.3 brought the current-resources and primary-output requests that FindOutput uses. A
    // server with 1.2 fails the test, 1.3 passes.
    return version && (version->major_version > 1 || version->minor_version >= 3);
}

// The primary output; without one set, the first connected output that is
// lit, else the first connected one.
bool FindOutput(xcb_connection_t* connection, Output& out)
{
    const XWindow root = X11Root();
    out.resources = Take(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, root), nullptr));
    if (!out.resources)
        return false;
    const xcb_timestamp_t stamp = out.resources->config_timestamp;
    auto primary = Take(xcb_randr_get_output_primary_reply(connection, xcb_randr_get_output_primary(connection, root), nullptr));
    const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(out.resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(out.resources.get());

    std::vector<xcb_randr_output_t> candidates;
    if (primary && primary->output)
        candidates.push_back(primary->output);
    candidates.insert(candidates.end(), outputs, outputs + count);
    Reply<xcb_randr_get_output_info_reply_t> fallback{nullptr, &std::free};
    xcb_randr_output_t fallbackId = 0;
    for (xcb_randr_output_t id : candidates) {
        auto info = Take(xcb_randr_get_output_info_reply(connection, xcb_randr_get_output_info(connection, id, stamp), nullptr));
        if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED)
            continue;
        // An output with a CRTC is lit and ends the search. A connected primary without one is
        // just the first fallback, so a lit output later in the list wins over it.
        if (info->crtc) {
            out.id = id;
            out.info = std::move(info);
            return true;
        }
        if (!fallback) {
            fallback = std::move(info);
            fallbackId = id;
        }
    }
    out.id = fallbackId;
    out.info = std::move(fallback);
    // An unlit fallback still counts as found: its modes can be listed, though Switch refuses it
    // for want of a CRTC.
    return out.info != nullptr;
}

const xcb_randr_mode_info_t* FindModeInfo(const Output& out, xcb_randr_mode_t id)
{
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(out.resources.get());
    const int count = xcb_randr_get_screen_resources_current_modes_length(out.resources.get());
    for (int i = 0; i < count; ++i) {
        if (modes[i].id == id)
            return &modes[i];
    }
    return nullptr;
}

DisplayMode ToDisplayMode(const xcb_randr_mode_info_t& info)
{
    return {info.width, info.height, X11RootDepth(), ModeRate(info.dot_clock, info.htotal, info.vtotal, info.mode_flags)};
}

// The size of the screen once the CRTC shows a width × height mode: the
// bounding box of every lit CRTC.
QSize ScreenExtent(xcb_connection_t* connection, const Output& out, xcb_randr_crtc_t changed,
                   const xcb_randr_get_crtc_info_reply_t& changedInfo, int width, int height)
{
    auto extent = [](const xcb_randr_get_crtc_info_reply_t& crtc, int w, int h) {
        const bool turned = crtc.rotation & (XCB_RANDR_ROTATION_ROTATE_90 | XCB_RANDR_ROTATION_ROTATE_270);
        return QSize(crtc.x + (turned ? h : w), crtc.y + (turned ? w : h));
    };
    // The size of a mode is given unrotated, so a quarter turn swaps it: 1920 by 1080 at x 1280, y
    // 0 reaches 3200 by 1080 upright and 2360 by 1920 turned.
    QSize size = extent(changedInfo, width, height);
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(out.resources.get());
    const int count = xcb_randr_get_screen_resources_current_crtcs_length(out.resources.get());
    for (int i = 0; i < count; ++i) {
        // The server still reports the old mode for this CRTC, which would keep the screen too
        // large after a step down.
        if (crtcs[i] == changed)
            continue;
        auto info = Take(xcb_randr_get_crtc_info_reply(
            connection, xcb_randr_get_crtc_info(connection, crtcs[i], out.resources->config_timestamp), nullptr));
        if (info && info->mode)
            size = size.expandedTo(extent(*info, info->width, info->height));
    }
    return size;
}

// Sets the screen size, keeping the dots per millimetre the server started with.
bool SetScreenSize(xcb_connection_t* connection, QSize size)
{
    // The sizes in the setup data stay as they were at connection time, so repeated switches scale
    // from the same reference and rounding does not add up.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == X11Root())
            screen = it.data;
    }
    // A 1920 pixel screen of 508 mm cut to 1280 pixels becomes 339 mm. Where the server gave no
    // physical size, 96 dots per inch are assumed, and 1920 pixels make 508 mm.
    auto millimetres = [](int pixels, int refPixels, int refMm) {
        return refPixels > 0 && refMm > 0 ? uint32_t(std::lround(double(pixels) * refMm / refPixels))
                                          : uint32_t(std::lround(pixels * 25.4 / 96));
    };
    const uint32_t mmWidth = millimetres(size.width(), screen->width_in_pixels, screen->width_in_millimeters);
    const uint32_t mmHeight = millimetres(size.height(), screen->height_in_pixels, screen->height_in_millimeters);
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_randr_set_screen_size_checked(connection, X11Root(), uint16_t(size.width()),
                                                      uint16_t(size.height()), mmWidth, mmHeight));
    std::free(error);
    return error == nullptr;
}

QSize RootSize(xcb_connection_t* connection)
{
    // The setup data does not follow later resizes, so the current size is asked of the server.
    auto geometry = Take(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, X11Root()), nullptr));
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

class RandrDisplayModes final : public DisplayModes {
public:
    std::vector<DisplayMode> Modes() override
    {
        std::vector<DisplayMode> modes;
        xcb_connection_t* connection = X11Connection();
        Output out;
        if (!connection || !RandrPresent(connection) || !FindOutput(connection, out))
            return modes;
        const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(out.info.get());
        for (int i = 0; i < out.info->num_modes; ++i) {
            const xcb_randr_mode_info_t* info = FindModeInfo(out, ids[i]);
            if (!info)
                continue;
            const DisplayMode mode = ToDisplayMode(*info);
            // Rates are compared after rounding: 59.94 and 60 hertz at the same size both become
            // 60 and leave one entry.
            if (std::find(modes.begin(), modes.end(), mode) == modes.end())
                modes.push_back(mode);
        }
        return modes;
    }

    _modechange Switch(const DisplayMode& wanted) override
    {
        xcb_connection_t* connection = X11Connection();
        Output out;
        if (!connection || !RandrPresent(connection) || !FindOutput(connection, out))
            return MODE_FAILED;
        if (wanted.Bits != X11RootDepth())
            return MODE_BAD_MODE;
        xcb_randr_mode_t modeId = 0;
        const xcb_randr_mode_t* ids = xcb_randr_get_output_info_modes(out.info.get());
        for (int i = 0; i < out.info->num_modes && !modeId; ++i) {
            const xcb_randr_mode_info_t* info = FindModeInfo(out, ids[i]);
            if (!info || info->width != wanted.Width || info->height != wanted.Height)
                continue;
            // The first match in the output's order wins. The comparison uses the same rounded
            // rate that Modes reports, so an entry from that list finds a mode again.
            if (wanted.Rate <= 1 || ToDisplayMode(*info).Rate == wanted.Rate)
                modeId = ids[i];
        }
        if (!modeId)
            return MODE_BAD_MODE;
        const xcb_randr_crtc_t crtc = out.info->crtc;
        if (!crtc)
            return MODE_FAILED;
        const xcb_timestamp_t stamp = out.resources->config_timestamp;
        auto crtcInfo = Take(xcb_randr_get_crtc_info_reply(connection, xcb_randr_get_crtc_info(connection, crtc, stamp), nullptr));
        if (!crtcInfo)
            return MODE_FAILED;

        // The limits are tested before anything is changed. Without a reply the test is passed
        // over and the server decides on the requests below.
        auto range = Take(xcb_randr_get_screen_size_range_reply(
            connection, xcb_randr_get_screen_size_range(connection, X11Root()), nullptr));
        const QSize target = ScreenExtent(connection, out, crtc, *crtcInfo, wanted.Width, wanted.Height);
        if (range && (target.width() < range->min_width || target.height() < range->min_height ||
                      target.width() > range->max_width || target.height() > range->max_height))
            return MODE_BAD_MODE;

        // The screen must hold the CRTC at every step: grow it first, shrink
        // it after.
        const QSize before = RootSize(connection);
        // With one CRTC at the origin, going from 1600 by 1200 to 1920 by 1080 grows the screen to
        // 1920 by 1200, sets the CRTC, then cuts the screen to 1920 by 1080.
        const QSize grown = before.expandedTo(target);
        if (grown != before && !SetScreenSize(connection, grown))
            return MODE_FAILED;

        const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(crtcInfo.get());
        xcb_generic_error_t* error = nullptr;
        // Position, rotation and the output list are passed back as they were read, so other
        // outputs cloned on this CRTC stay attached and just the mode changes.
        auto set = Take(xcb_randr_set_crtc_config_reply(
            connection,
            xcb_randr_set_crtc_config(connection, crtc, XCB_CURRENT_TIME, stamp, crtcInfo->x, crtcInfo->y, modeId,
                                      crtcInfo->rotation, uint32_t(crtcInfo->num_outputs), outputs),
            &error));
        _modechange result = MODE_SWITCHED;
        if (error) {
            result = error->error_code == XCB_VALUE ? MODE_BAD_FLAGS
                     : error->error_code == XCB_MATCH ? MODE_BAD_MODE
                                                      : MODE_FAILED;
            // A refusal can also come without an X error, as a status in the reply, which the next
            // branch catches.
            std::free(error);
        } else if (!set || set->status != XCB_RANDR_SET_CONFIG_SUCCESS) {
            result = MODE_FAILED;
        }
        // After a failure the screen goes back to its earlier size. If grown is already the right
        // size, the request is spared.
        const QSize size = result == MODE_SWITCHED ? target : before;
        if (size != grown)
            SetScreenSize(connection, size);
        xcb_flush(connection);
        return result;
    }
};

} // namespace

DisplayModes& DisplayModes::Native()
{
    static RandrDisplayModes modes;
    return modes;
}

} // namespace sorvane
