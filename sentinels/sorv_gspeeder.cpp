// The gauge speeder: an _impulse with a percentage, four colour levels, two
// limits, and optionally one bar of a tray gauge icon.
#include "sorv_speeders.h"

#include "qm_impulse.h"
#include "qm_lair.h"
#include "qm_trace.h"
#include "sorv_sentinels.h"

namespace sorvane {

namespace {
constexpr int kMaxHistory = 16384;
} // namespace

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
        tray_->SetBar(TrayBarIndex, 0);
        tray_->Unlink(TrayBarIndex);
    }
}

TColor _gspeeder::KERNEL_GetColorLimit(int index) const
{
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
    limits_[index] = percent;
    if (index == 0)
        gauge_->SetLimit2(percent);
    else
        gauge_->SetLimit3(percent);
}

void _gspeeder::KERNEL_PaintGauge(int value, bool newValue)
{
    const uint32_t max = gauge_->Max();
    _iart art = gauge_->Art();
    uint32_t v;
    if (Options.Has(SPEEDER_ERROR) || Options.Has(SPEEDER_NOTICE)) {
        const bool stasis = Options.Has(SPEEDER_NOTICE) || Options.Has(SPEEDER_STASIS);
        gauge_->SetColor(stasis ? colors_[3] : colors_[2]);
        art.Add(IMPULSE_SOLID).Add(IMPULSE_FROZEN);
        v = max;
    } else {
        QString text;
        if (GaugeText & GAUGE_PERCENT) {
            text = QStringLiteral("%d%%");
            art.Add(IMPULSE_PERCENT);
        } else {
            art.Remove(IMPULSE_PERCENT);
        }
        // The text is a format for the percentage: a "%" of the labels
        // stands for itself.
        auto literal = [](QString t) { return t.replace(u'%', QStringLiteral("%%")); };
        if (GaugeText & GAUGE_FREE)
            text += u' ' + literal(FreeLabel()->text());
        if (GaugeText & GAUGE_TOTAL)
            text += u' ' + literal(TotalLabel()->text());
        if (GaugeText & GAUGE_NOTE)
            text += u' ' + literal(GaugeNote);
        gauge_->SetText(text);
        int64_t p = max == 0 ? 0 : RoundHalfEven(double(value) / double(max) * 100.0);
        TColor color;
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
        v = uint32_t(std::max<int64_t>(0, RoundHalfEven(double(p) / 100.0 * double(max))));
    }
    if (!newValue)
        art.Add(IMPULSE_FROZEN);
    gauge_->SetArt(art);
    gauge_->SetProgress(v);
    gauge_->Update();
    if (TrayBarIndex >= 0) {
        if (!tray_) {
            TraceAssert(false, u"_gspeeder.KERNEL_PaintGauge: KTray==NULL");
            return;
        }
        tray_->SetBar(TrayBarIndex, int(v));
    }
}

void _gspeeder::PaintValue(int percent)
{
    Options.Remove(SPEEDER_ERROR).Remove(SPEEDER_NOTICE);
    gauge_->SetArt(gauge_->Art().Remove(IMPULSE_SOLID));
    KERNEL_PaintGauge(percent, true);
}

void _gspeeder::Repaint() { KERNEL_PaintGauge(int(gauge_->Progress()), false); }

void _gspeeder::Update() { gauge_->Update(); }

int _gspeeder::RefreshDisplay(bool force)
{
    if (Total != 0) {
        double p = Free / Total * 100.0;
        if (Options.Has(SPEEDER_USED))
            p = 100.0 - p;
        if (p < 0)
            p = 0;
        PaintValue(int(std::trunc(std::min(p, 2147483647.0))));
    } else {
        PaintValue(0);
    }
    return _speeder::RefreshDisplay(force);
}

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
    VerH += 10;
    for (int i = 0; i < 4; ++i)
        KERNEL_SetColorLimit(i, std::array{clBlue, clNavy, clRed, clBlack}[size_t(i)]);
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
    for (int i = 0; i < 4; ++i)
        Discard(s.WriteInteger(Format(u"L%d color", i + 1), int(colors_[i])), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("L1 limit"), limits_[0]), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("L2 limit"), limits_[1]), kWriteTraced);
    // A linked gauge stores its icon's position now (icons added or deleted
    // since the load moved it); one not linked yet keeps what it loaded.
    EngineTray* trays = Engine<EngineTray>();
    Discard(s.WriteInteger(QStringLiteral("TrayIndex"), tray_ && trays ? trays->TrayIndexOf(tray_) : TrayIndex), kWriteTraced);
    Discard(s.WriteInteger(QStringLiteral("TrayBarIndex"), TrayBarIndex), kWriteTraced);
    {
        LairKeyScope scope(s);
        s.SetKey(s.Key() + QStringLiteral("\\Impulse"));
        const _iart art = gauge_->Art();
        Discard(s.WriteInteger(QStringLiteral("Style"), int(gauge_->Style())), kWriteTraced);
        Discard(s.WriteBool(QStringLiteral("Art"), art.Has(IMPULSE_SHADED)), kWriteTraced);
        Discard(s.WriteInteger(QStringLiteral("TextMode"), int(gauge_->TextMode())), kWriteTraced);
        Discard(s.WriteInteger(QStringLiteral("History"), int(gauge_->HistorySize())), kWriteTraced);
        Discard(s.WriteInteger(QStringLiteral("BackColor"), int(gauge_->BackColor())), kWriteTraced);
        Discard(s.WriteInteger(QStringLiteral("BorderColor1"), int(gauge_->BorderColor1())), kWriteTraced);
        Discard(s.WriteInteger(QStringLiteral("BorderColor2"), int(gauge_->BorderColor2())), kWriteTraced);
        Discard(s.WriteFont(QStringLiteral("TextFont"), FontToLair(gauge_->Font())), kWriteTraced);
        if (art.Has(IMPULSE_GRID)) {
            Discard(s.WriteInteger(QStringLiteral("GridSpan"), gauge_->GridSpan()), kWriteTraced);
            Discard(s.WriteInteger(QStringLiteral("GridColor"), int(gauge_->GridColor())), kWriteTraced);
        }
        Discard(s.WriteInteger(QStringLiteral("Grid"), !art.Has(IMPULSE_GRID) ? 0 : art.Has(IMPULSE_GRID_DOTS) ? 1 : 2), kWriteTraced);
        Discard(s.WriteBool(QStringLiteral("GridMove"), art.Has(IMPULSE_GRID_MOVE)), kWriteTraced);
    }
    _speeder::SaveOptions(key, s);
}

void _gspeeder::LoadOptions(const QString& key, _lair& s)
{
    for (int i = 0; i < 4; ++i)
        KERNEL_SetColorLimit(i, TColor(s.ReadInteger(Format(u"L%d color", i + 1), int(colors_[i]))));
    gauge_->SetStaticColor(colors_[3]);
    KERNEL_SetLimit(0, s.ReadInteger(QStringLiteral("L1 limit"), limits_[0]));
    KERNEL_SetLimit(1, s.ReadInteger(QStringLiteral("L2 limit"), limits_[1]));
    {
        LairKeyScope scope(s);
        s.SetKey(s.Key() + QStringLiteral("\\Impulse"));
        _iart art = gauge_->Art();
        gauge_->SetStyle(_istyle(std::clamp(s.ReadInteger(QStringLiteral("Style"), int(gauge_->Style())), 0, 3)));
        art.Set(IMPULSE_SHADED, s.ReadBool(QStringLiteral("Art"), art.Has(IMPULSE_SHADED)));
        gauge_->SetTextMode(uint32_t(s.ReadInteger(QStringLiteral("TextMode"), int(gauge_->TextMode()))));
        // A history beyond any screen's width is a damaged setting.
        gauge_->SetHistorySize(uint32_t(std::clamp(s.ReadInteger(QStringLiteral("History"), int(gauge_->HistorySize())), 0, kMaxHistory)));
        gauge_->SetBackColor(TColor(s.ReadInteger(QStringLiteral("BackColor"), int(gauge_->BackColor()))));
        gauge_->SetBorderColor1(TColor(s.ReadInteger(QStringLiteral("BorderColor1"), int(gauge_->BorderColor1()))));
        gauge_->SetBorderColor2(TColor(s.ReadInteger(QStringLiteral("BorderColor2"), int(gauge_->BorderColor2()))));
        LairFont font = FontToLair(gauge_->Font());
        gauge_->SetFont(FontFromLair(s.ReadFont(QStringLiteral("TextFont"), font, FontToLair(gauge_->Font()))));
        switch (s.ReadInteger(QStringLiteral("Grid"), 1)) {
        case 0: art.Remove(IMPULSE_GRID).Remove(IMPULSE_GRID_DOTS); break;
        case 1: art.Add(IMPULSE_GRID).Add(IMPULSE_GRID_DOTS); break;
        default: art.Add(IMPULSE_GRID).Remove(IMPULSE_GRID_DOTS); break;
        }
        art.Set(IMPULSE_GRID_MOVE, s.ReadBool(QStringLiteral("GridMove"), art.Has(IMPULSE_GRID_MOVE)));
        gauge_->SetGridSpan(s.ReadInteger(QStringLiteral("GridSpan"), gauge_->GridSpan()));
        gauge_->SetGridColor(TColor(s.ReadInteger(QStringLiteral("GridColor"), int(gauge_->GridColor()))));
        gauge_->SetArt(art);
    }
    TrayBarIndex = s.ReadInteger(QStringLiteral("TrayBarIndex"), TrayBarIndex);
    TrayIndex = s.ReadInteger(QStringLiteral("TrayIndex"), -1);
    _speeder::LoadOptions(key, s);
}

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
        TrayBarIndex = -1;
        return;
    }
    Discard(AttachTray(icon, TrayBarIndex), "an invalid tray bar is asserted inside");
}

_result _gspeeder::AttachTray(TrayGaugeLink* icon, int bar)
{
    if (!icon || bar < 0 || bar > 1) {
        TraceAssert(false, u"_gspeeder.AttachTray(%p,%d): invalid input", static_cast<const void*>(icon), bar);
        return _ERROR;
    }
    if (TrayBarIndex >= 0 && tray_) {
        // Moving: the old bar is cleared and no longer points here.
        tray_->SetBar(TrayBarIndex, 0);
        TrayGaugeLink* old = tray_;
        const int oldBar = TrayBarIndex;
        tray_ = nullptr;
        TrayBarIndex = -1;
        old->Unlink(oldBar);
    }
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
    if (!linked) {
        TraceAssert(false, u"_gspeeder.AttachTray(%p,%d): could not Attach", static_cast<const void*>(icon), bar);
        TrayBarIndex = -1;
        return _ERROR;
    }
    ChangeOption({SPEEDER_ALWAYS_RUN}, true);
    return _OK;
}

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
