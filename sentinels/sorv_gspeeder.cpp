// The gauge speeder: an _impulse with a percentage, four colour levels, two
// limits, and optionally one bar of a tray gauge icon.
#include "sorv_speeders.h"

#include "qm_impulse.h"
#include "qm_lair_table.h"
#include "qm_trace.h"
#include "sorv_sentinels.h"

namespace sorvane {

namespace {
// Applied when a history size is loaded: a stored 20000 becomes 16384 and a stored -5 becomes 0.
// The clamp has to come before the cast to unsigned, which would turn -5 into a huge size.
constexpr int kMaxHistory = 16384;

using GaugeKey = LairKeys<_gspeeder>;

// A colour of the gauge, stored as an int.
template <class Get, class Set>
LairKey<int, _gspeeder> ColorKey(QStringView name, Get get, Set set)
{
    // get and set are captured by value because the finished key lives on in the static table,
    // long after this call has returned.
    return GaugeKey::Int(name, [get](const _gspeeder& g) { return int(get(g)); }, [set](_gspeeder& g, int color) { set(g, TColor(color)); });
}

// Loading goes through KERNEL_SetColorLimit, so a stored level colour reaches the gauge as well as
// the array.
LairKey<int, _gspeeder> LevelColorKey(QStringView name, int level)
{
    return ColorKey(name, [level](const _gspeeder& g) { return g.KERNEL_GetColorLimit(level); },
                    [level](_gspeeder& g, TColor color) { g.KERNEL_SetColorLimit(level, color); });
}

LairKey<int, _gspeeder> LimitKey(QStringView name, int index)
{
    return GaugeKey::Int(name, [index](const _gspeeder& g) { return g.KERNEL_GetLimit(index); },
                         [index](_gspeeder& g, int percent) { g.KERNEL_SetLimit(index, percent); });
}

// Changes one bit of the art: the whole set is read, the bit is switched and the set is written
// back, so the other bits stay as they were.
LairKey<bool, _gspeeder> ArtKey(QStringView name, _iartmember option)
{
    return GaugeKey::Bool(name, [option](const _gspeeder& g) { return g.Gauge()->Art().Has(option); },
                          [option](_gspeeder& g, bool on) { g.Gauge()->SetArt(g.Gauge()->Art().Set(option, on)); });
}

// Write condition of GridSpan and GridColor: a gauge without a grid does not store them.
bool GridShown(const _gspeeder& g) { return g.Gauge()->Art().Has(IMPULSE_GRID); }

// The grid as stored: 0 none, 1 dots, 2 lines.
int GridOf(const _gspeeder& g)
{
    const _iart art = g.Gauge()->Art();
    return !art.Has(IMPULSE_GRID) ? 0 : art.Has(IMPULSE_GRID_DOTS) ? 1 : 2;
}

// Reverse of GridOf. Any number other than 0 and 1 means lines, so a stored 7 is saved as 2 the
// next time.
void SetGrid(_gspeeder& g, int grid)
{
    _iart art = g.Gauge()->Art();
    switch (grid) {
    case 0: art.Remove(IMPULSE_GRID).Remove(IMPULSE_GRID_DOTS); break;
    case 1: art.Add(IMPULSE_GRID).Add(IMPULSE_GRID_DOTS); break;
    default: art.Add(IMPULSE_GRID).Remove(IMPULSE_GRID_DOTS); break;
    }
    g.Gauge()->SetArt(art);
}

// The gauge's own stored keys, in the order they are written; the keys of
// every speeder follow. The look of the gauge lives in the subkey "Impulse".
const LairTable<_gspeeder>& GaugeKeys()
{
    using K = GaugeKey;
    // Built on the first call and shared by all gauges, which is why the accessors take the gauge
    // as a parameter and capture none.
    static const LairTable<_gspeeder> table = {
        LevelColorKey(u"L1 color", 0),
        LevelColorKey(u"L2 color", 1),
        LevelColorKey(u"L3 color", 2),
        LevelColorKey(u"L4 color", 3),
        LimitKey(u"L1 limit", 0),
        LimitKey(u"L2 limit", 1),
        // A linked gauge stores its icon's position now (icons added or
        // deleted since the load moved it); one not linked yet keeps what it
        // loaded.
        K::Int(u"TrayIndex", [](const _gspeeder& g) { return g.StoredTrayIndex(); }, [](_gspeeder& g, int index) { g.TrayIndex = index; })
            .Default(-1),
        K::Int(u"TrayBarIndex", &_gspeeder::TrayBarIndex),
        K::Int(u"Style", [](const _gspeeder& g) { return int(g.Gauge()->Style()); },
               [](_gspeeder& g, int style) { g.Gauge()->SetStyle(_istyle(std::clamp(style, 0, 3))); })
            .Under(u"Impulse"),
        ArtKey(u"Art", IMPULSE_SHADED).Under(u"Impulse"),
        K::Int(u"TextMode", [](const _gspeeder& g) { return int(g.Gauge()->TextMode()); },
               [](_gspeeder& g, int mode) { g.Gauge()->SetTextMode(uint32_t(mode)); })
            .Under(u"Impulse"),
        // A history beyond any screen's width is a damaged setting.
        K::Int(u"History", [](const _gspeeder& g) { return int(g.Gauge()->HistorySize()); },
               [](_gspeeder& g, int size) { g.Gauge()->SetHistorySize(uint32_t(std::clamp(size, 0, kMaxHistory))); })
            .Under(u"Impulse"),
        ColorKey(u"BackColor", [](const _gspeeder& g) { return g.Gauge()->BackColor(); },
                 [](_gspeeder& g, TColor color) { g.Gauge()->SetBackColor(color); })
            .Under(u"Impulse"),
        ColorKey(u"BorderColor1", [](const _gspeeder& g) { return g.Gauge()->BorderColor1(); },
                 [](_gspeeder& g, TColor color) { g.Gauge()->SetBorderColor1(color); })
            .Under(u"Impulse"),
        ColorKey(u"BorderColor2", [](const _gspeeder& g) { return g.Gauge()->BorderColor2(); },
                 [](_gspeeder& g, TColor color) { g.Gauge()->SetBorderColor2(color); })
            .Under(u"Impulse"),
        K::Font(u"TextFont", [](const _gspeeder& g) { return FontToLair(g.Gauge()->Font()); },
                [](_gspeeder& g, const LairFont& font) { g.Gauge()->SetFont(FontFromLair(font)); })
            .Under(u"Impulse"),
        K::Int(u"GridSpan", [](const _gspeeder& g) { return g.Gauge()->GridSpan(); }, [](_gspeeder& g, int span) { g.Gauge()->SetGridSpan(span); })
            .WriteWhen(GridShown)
            .Under(u"Impulse"),
        ColorKey(u"GridColor", [](const _gspeeder& g) { return g.Gauge()->GridColor(); },
                 [](_gspeeder& g, TColor color) { g.Gauge()->SetGridColor(color); })
            .WriteWhen(GridShown)
            .Under(u"Impulse"),
        K::Int(u"Grid", GridOf, SetGrid).Default(1).Under(u"Impulse"),
        ArtKey(u"GridMove", IMPULSE_GRID_MOVE).Under(u"Impulse"),
    };
    return table;
}
} // namespace

// The level colours only go into the array here; the gauge receives them through
// KERNEL_SetColorLimit, from SetDefaults or LoadOptions.
_gspeeder::_gspeeder(_sentinel* owner)
    : _speeder(owner), gauge_(Adopt(new _impulse(owner))), colors_{clBlue, clNavy, clRed, clBlack}
{
    Options.Add(SPEEDER_GAUGE).Add(SPEEDER_METERS).Add(SPEEDER_USED);
    Unsupported.Add(SPEEDER_TEXT);
}

_gspeeder::~_gspeeder()
{
    // A tray bar never keeps pointing at a gauge that is gone.
    if (tray_ && TrayBarIndex >= 0) {
        // Both conditions are needed: after LoadOptions TrayBarIndex can already hold a position
        // while Ignite has not linked an icon yet. The bar is emptied while the link still stands.
        tray_->SetBar(TrayBarIndex, 0);
        tray_->Unlink(TrayBarIndex);
    }
}

TColor _gspeeder::KERNEL_GetColorLimit(int index) const
{
    // There are four levels, 0 to 3. A wrong index is traced and answered with a fixed colour
    // instead of a read outside the array.
    if (index < 0 || index > 3) {
        TraceAssert(false, u"_gspeeder.KERNEL_GetColorLimit: Invalid index: %d", index);
        return TColor(0x1FFFFFFF);
    }
    return colors_[index];
}

void _gspeeder::KERNEL_SetColorLimit(int index, TColor color)
{
    if (index < 0 || index > 3) {
        TraceAssert(false, u"_gspeeder.KERNEL_SetColorLimit: Invalid index: %d", index);
        return;
    }
    colors_[index] = color;
    // The gauge numbers its colours differently: levels 0, 1 and 2 go to Color2, Color3 and Color.
    // Level 3 is not passed on here; KERNEL_PaintGauge uses it for stasis and notices, and
    // LoadOptions hands it over as the static colour.
    switch (index) {
    case 0: gauge_->SetColor2(color); break;
    case 1: gauge_->SetColor3(color); break;
    case 2: gauge_->SetColor(color); break;
    default: break;
    }
}

int _gspeeder::KERNEL_GetLimit(int index) const
{
    if (index < 0 || index > 1) {
        TraceAssert(false, u"_gspeeder.KERNEL_GetLimit: Invalid index: %d", index);
        return 0;
    }
    return limits_[index];
}

void _gspeeder::KERNEL_SetLimit(int index, int percent)
{
    if (index < 0 || index > 1) {
        TraceAssert(false, u"_gspeeder.KERNEL_SetColorLimit: Invalid index: %d", index);
        return;
    }
    // The percentage is stored unchecked. KERNEL_PaintGauge tests limit 0 first, so with limit 0
    // above limit 1 the middle colour is never chosen.
    limits_[index] = percent;
    // The limits pair with the colours of the same level: limit 0 is the gauge's Limit2 beside
    // Color2, limit 1 its Limit3 beside Color3.
    if (index == 0)
        gauge_->SetLimit2(percent);
    else
        gauge_->SetLimit3(percent);
}

// Takes the value in units of the gauge's maximum and works out text, colour and bar length from
// it. The art is changed in a local copy and set once near the end. With a maximum of 100, limits
// 25 and 75 and a value of 30, the colour is level 1 and the bar 30, or 70 with SPEEDER_INVERSE.
void _gspeeder::KERNEL_PaintGauge(int value, bool newValue)
{
    const uint32_t max = gauge_->Max();
    _iart art = gauge_->Art();
    uint32_t v;
    if (Options.Has(SPEEDER_ERROR) || Options.Has(SPEEDER_NOTICE)) {
        // A notice takes the stasis colour even if an error is set too. The bar is filled
        // completely, and the text is left alone, so the one set by ShowStateText stays visible.
        const bool stasis = Options.Has(SPEEDER_NOTICE) || Options.Has(SPEEDER_STASIS);
        gauge_->SetColor(stasis ? colors_[3] : colors_[2]);
        art.Add(IMPULSE_SOLID).Add(IMPULSE_FROZEN);
        v = max;
    } else {
        QString& text = gaugeText_;
        text.resize(0);
        if (GaugeText & GAUGE_PERCENT) {
            text += u"%d%%";
            art.Add(IMPULSE_PERCENT);
        } else {
            art.Remove(IMPULSE_PERCENT);
        }
        // The text is a format for the percentage: a "%" of the labels
        // stands for itself.
        const auto literal = [&text](const QString& t) {
            // Every part starts with a space, even the first one when the percentage is off. A
            // label "5% left" is added as " 5%% left".
            text += u' ';
            for (const QChar c : t) {
                text += c;
                if (c == u'%')
                    text += c;
            }
        };
        if (GaugeText & GAUGE_FREE)
            literal(FreeLabel()->text());
        if (GaugeText & GAUGE_TOTAL)
            literal(TotalLabel()->text());
        if (GaugeText & GAUGE_NOTE)
            literal(GaugeNote);
        gauge_->SetText(text);
        // A maximum of 0 counts as 0 percent, which avoids the division.
        int64_t p = max == 0 ? 0 : RoundHalfEven(double(value) / double(max) * 100.0);
        TColor color;
        // The colour is chosen before the inversion below, so the limits apply to the percentage
        // as measured. With limits 25 and 75, 24 gives level 0, 25 gives level 1 and 75 gives
        // level 2.
        if (Options.Has(SPEEDER_STASIS))
            color = colors_[3];
        else if (p < limits_[0])
            color = colors_[0];
        else if (p < limits_[1])
            color = colors_[1];
        else
            color = colors_[2];
        gauge_->SetColor(color);
        if (gauge_->Style() == IMPULSE_OSCILLO)
            gauge_->SetStaticColor(colors_[3]);
        if (Options.Has(SPEEDER_INVERSE))
            p = 100 - p;
        // Back from percent to units of the maximum. A percentage of 120 inverts to -20; without
        // the floor at 0 the unsigned cast would make that a huge progress.
        v = uint32_t(std::max<int64_t>(0, RoundHalfEven(double(p) / 100.0 * double(max))));
    }
    // Repaint passes false, which marks a redraw of the old progress apart from a new measurement.
    if (!newValue)
        art.Add(IMPULSE_FROZEN);
    gauge_->SetArt(art);
    gauge_->SetProgress(v);
    gauge_->Update();
    // A bar position without a linked icon is traced; the gauge itself has been painted by then.
    if (TrayBarIndex >= 0) {
        if (!tray_) {
            TraceAssert(false, u"_gspeeder.KERNEL_PaintGauge: KTray==NULL");
            return;
        }
        // The tray bar gets the final length, so it follows the inversion and is full on an error
        // or notice.
        tray_->SetBar(TrayBarIndex, int(v));
    }
}

// Ends an error or notice state. The options must go before the painting, or KERNEL_PaintGauge
// would fill the bar again, and IMPULSE_SOLID is removed here because the normal branch there does
// not do it.
void _gspeeder::PaintValue(int percent)
{
    Options.Remove(SPEEDER_ERROR).Remove(SPEEDER_NOTICE);
    gauge_->SetArt(gauge_->Art().Remove(IMPULSE_SOLID));
    KERNEL_PaintGauge(percent, true);
}

void _gspeeder::Repaint() { KERNEL_PaintGauge(int(gauge_->Progress()), false); }

void _gspeeder::Update() { gauge_->Update(); }

// Shows the free share, or with SPEEDER_USED the rest of it: 30 percent free is shown as 70. A
// total of 0 is shown as 0 percent.
int _gspeeder::RefreshDisplay(bool force)
{
    if (Total != 0) {
        double p = Free / Total * 100.0;
        if (Options.Has(SPEEDER_USED))
            p = 100.0 - p;
        if (p < 0)
            p = 0;
        // The fraction is cut off, so 99.9 shows as 99. The cap keeps the double within int range,
        // as converting a larger one is undefined.
        PaintValue(int(std::trunc(std::min(p, 2147483647.0))));
    } else {
        PaintValue(0);
    }
    return _speeder::RefreshDisplay(force);
}

// The text outlasts the repaint only while SPEEDER_ERROR or SPEEDER_NOTICE is set; otherwise
// KERNEL_PaintGauge builds its own text over it. ShowError and ShowNotice therefore call the base
// method first.
void _gspeeder::ShowStateText(const QString& text)
{
    gauge_->SetArt(gauge_->Art().Remove(IMPULSE_PERCENT));
    gauge_->SetText(text);
    Repaint();
}

void _gspeeder::ShowError(const QString& text)
{
    _speeder::ShowError(text);
    ShowStateText(text);
}

void _gspeeder::ShowNotice(const QString& text)
{
    _speeder::ShowNotice(text);
    ShowStateText(text);
}

void _gspeeder::SetDisplayBounds(int left, int top, int width, int height)
{
    // A negative size, as from a layout with too little room, becomes 0.
    gauge_->setGeometry(left, top, std::max(0, width), std::max(0, height));
}

void _gspeeder::RefreshVisibility()
{
    gauge_->setVisible(Options.Has(SPEEDER_GAUGE) && !Options.Has(SPEEDER_HIDDEN));
    _speeder::RefreshVisibility();
}

void _gspeeder::SetDefaults()
{
    _speeder::SetDefaults();
    // Added to what the base leaves in VerH, so the base's defaults have to be set first.
    VerH += 10;
    for (int i = 0; i < 4; ++i)
        KERNEL_SetColorLimit(i, std::array{clBlue, clNavy, clRed, clBlack}[size_t(i)]);
    // Gives three bands: below 25, from 25 to 74, and from 75 on.
    KERNEL_SetLimit(0, 25);
    KERNEL_SetLimit(1, 75);
    gauge_->SetArt({IMPULSE_GRID_MOVE, IMPULSE_SHADED, IMPULSE_PERCENT, IMPULSE_CACHED});
    gauge_->SetStyle(IMPULSE_PROGRESSOR);
    gauge_->SetFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    gauge_->SetBackColor(clBtnFace);
    gauge_->SetBorderColor1(clBtnShadow);
    gauge_->SetBorderColor2(clBtnHighlight);
    gauge_->SetStaticColor(clBlack);
    gauge_->SetTextMode(SRCINVERT);
}

void _gspeeder::SaveOptions(const QString& key, _lair& s)
{
    Discard(SaveTable(s, GaugeKeys(), *this), kWriteTraced);
    _speeder::SaveOptions(key, s);
}

void _gspeeder::LoadOptions(const QString& key, _lair& s)
{
    LoadTable(s, GaugeKeys(), *this);
    // KERNEL_SetColorLimit does not forward level 3, so the loaded colour is handed to the gauge
    // here, after the table is read.
    gauge_->SetStaticColor(colors_[3]);
    _speeder::LoadOptions(key, s);
}

// Falls back to the loaded TrayIndex while no icon is linked or the engine offers no trays.
int _gspeeder::StoredTrayIndex() const
{
    EngineTray* trays = Engine<EngineTray>();
    return tray_ && trays ? trays->TrayIndexOf(tray_) : TrayIndex;
}

// LoadOptions only stores the icon and bar positions; the link itself is made here.
void _gspeeder::Ignite()
{
    _speeder::Ignite();
    // A link made before the ignition (the first run's icon) stays.
    if (TrayBarIndex < 0 || tray_)
        return;
    EngineTray* trays = Engine<EngineTray>();
    TrayGaugeLink* icon = TrayIndex >= 0 && trays ? trays->TrayAt(TrayIndex) : nullptr;
    if (TrayIndex == -1 || !icon) {
        TraceAssert(false, u"_gspeeder.LoadOptions: invalid KTray index");
        // Gives up the wanted bar, so that later paints do not trace a missing icon each time.
        TrayBarIndex = -1;
        return;
    }
    Discard(AttachTray(icon, TrayBarIndex), "an invalid tray bar is asserted inside");
}

// Links the gauge to bar 0 or 1 of an icon, giving up an earlier bar first. The link's fields are
// set by the first callback, not by this method.
_result _gspeeder::AttachTray(TrayGaugeLink* icon, int bar)
{
    if (!icon || bar < 0 || bar > 1) {
        TraceAssert(false, u"_gspeeder.AttachTray(%p,%d): invalid input", static_cast<const void*>(icon), bar);
        return _ERROR;
    }
    if (TrayBarIndex >= 0 && tray_) {
        // Moving: the old bar is cleared and no longer points here.
        tray_->SetBar(TrayBarIndex, 0);
        // Icon and bar are copied because the fields are cleared before Unlink; while the old icon
        // lets go, this gauge already counts as unlinked.
        TrayGaugeLink* old = tray_;
        const int oldBar = TrayBarIndex;
        tray_ = nullptr;
        TrayBarIndex = -1;
        old->Unlink(oldBar);
    }
    // The first callback records the link and shows the current progress at once, without waiting
    // for the next paint; the second one undoes it. Both capture this, so the link must not
    // outlive the gauge, which the destructor sees to.
    const bool linked = icon->Link(
        this, bar,
        [this](TrayGaugeLink* linkedIcon, int linkedBar) {
            tray_ = linkedIcon;
            TrayBarIndex = linkedBar;
            linkedIcon->SetBar(linkedBar, int(gauge_->Progress()));
        },
        [this] {
            Options.Remove(SPEEDER_ALWAYS_RUN);
            TrayBarIndex = -1;
            tray_ = nullptr;
        });
    // An earlier bar has been given up by now, so a failed move leaves the gauge without one.
    if (!linked) {
        TraceAssert(false, u"_gspeeder.AttachTray(%p,%d): could not Attach", static_cast<const void*>(icon), bar);
        TrayBarIndex = -1;
        return _ERROR;
    }
    ChangeOption({SPEEDER_ALWAYS_RUN}, true);
    return _OK;
}

// Needs a linked icon: a second call in a row is traced and returns _ERROR. As in AttachTray, the
// fields are cleared before Unlink is called.
_result _gspeeder::DetachTray()
{
    if (!tray_) {
        TraceAssert(false, u"_gspeeder.DetachTray: %s: already detached", Name);
        return _ERROR;
    }
    TrayGaugeLink* icon = tray_;
    const int bar = TrayBarIndex;
    if (bar >= 0)
        icon->SetBar(bar, 0);
    tray_ = nullptr;
    TrayBarIndex = -1;
    if (!icon->Unlink(bar)) {
        TraceAssert(false, u"_gspeeder.DetachTray: %s: could not detach index %d in Tray %p", Name, bar,
                    static_cast<const void*>(icon));
        return _ERROR;
    }
    ChangeOption({SPEEDER_ALWAYS_RUN}, false);
    return _OK;
}

} // namespace sorvane
