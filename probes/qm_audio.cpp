/*
 * Ties a slider and a mute icon to one line of a sound mixer. _audiomixer checks indexes and
 * forwards reads and writes to its MixerDevice; _saudio holds the levels, the left/right ratios
 * and the mute state. RefreshVolume carries the device's values to the slider, UpdateVolume
 * carries the slider and the mute state back, and two flags keep either direction from setting off
 * the other. SetMixer must come before Ignite for the volume to be read there.
 */
#include "qm_audio.h"

#include "qm_lair_table.h"
#include "qm_trace.h"

#include <QSlider>

#include <cmath>

namespace sorvane {

_audiomixer::_audiomixer(std::unique_ptr<MixerDevice> device) : device_(std::move(device))
{
    if (!device_) {
        device_ = OpenAlsaMixer(error_);
        if (!device_)
            Trace(1, u"_audiomixer: no mixer: %s", error_);
    }
    // The callback keeps this pointer, so the mixer object must stay at its address while the
    // device can call back. OnMixerChange is looked up at each event and can be set or replaced
    // later.
    if (device_)
        device_->OnChange = [this](int d, int l) {
            if (OnMixerChange)
                OnMixerChange(d, l);
        };
}

QStringList _audiomixer::GetDestinationNames() const
{
    QStringList names;
    if (device_)
        for (const MixerDestinationInfo& d : device_->Destinations())
            names << d.Name;
    return names;
}

QStringList _audiomixer::GetControlNames(int destination) const
{
    QStringList names;
    if (!device_ || destination < 0 || destination >= int(device_->Destinations().size()))
        return names;
    for (const MixerLineInfo& line : device_->Destinations()[size_t(destination)].Lines)
        names << (line.HasVolume || line.HasMute ? line.Name : QString());
    return names;
}

// Null without a device or for an index outside the lists; GetVolume and SetVolume rely on this
// and use device_ only after the check.
const MixerLineInfo* _audiomixer::Line(int destination, int line) const
{
    if (!device_ || destination < 0 || destination >= int(device_->Destinations().size()))
        return nullptr;
    const auto& lines = device_->Destinations()[size_t(destination)].Lines;
    return line >= 0 && line < int(lines.size()) ? &lines[size_t(line)] : nullptr;
}

bool _audiomixer::GetVolume(int destination, int line, uint16_t& left, uint16_t& right, bool& muted)
{
    const MixerLineInfo* info = Line(destination, line);
    if (!info)
        return false;
    // Without a volume control, left and right keep what the caller passed in, whereas muted is
    // set to false when there is no mute control.
    if (info->HasVolume && !device_->ReadVolume(destination, line, left, right)) {
        error_ = QStringLiteral("Volume GetControlError in Mixer");
        return false;
    }
    if (info->HasMute && !device_->ReadMute(destination, line, muted)) {
        error_ = QStringLiteral("Mute GetControlError in Mixer");
        return false;
    }
    if (!info->HasMute)
        muted = false;
    return true;
}

// The levels come right before left, the reverse of GetVolume; both are uint16_t, so a swap
// compiles unnoticed.
bool _audiomixer::SetVolume(int destination, int line, bool muted, uint16_t right, uint16_t left)
{
    const MixerLineInfo* info = Line(destination, line);
    if (!info)
        return false;
    // A mono line gets the left level for both channels.
    if (info->HasVolume && !device_->WriteVolume(destination, line, left, info->Mono ? left : right)) {
        error_ = QStringLiteral("Volume SetControlError in Mixer");
        return false;
    }
    if (info->HasMute && !device_->WriteMute(destination, line, muted)) {
        error_ = QStringLiteral("Mute SetControlError in Mixer");
        return false;
    }
    return true;
}

// --- the slider -----------------------------------------------------------------------

namespace {
const LairTable<_saudio>& AudioKeys()
{
    using K = LairKeys<_saudio>;
    static const LairTable<_saudio> table = {K::Int(u"AudioMixer", &_saudio::AudioMixer),
                                             K::Int(u"AudioControl", &_saudio::AudioControl)};
    return table;
}
} // namespace

_saudio::_saudio(_sentinel* owner) : _speeder(owner), slider_(Adopt(new QSlider(Qt::Horizontal, Panel())))
{
    Name = QStringLiteral("audio");
    const _speederart off{SPEEDER_ALERTED, SPEEDER_LOGGED, SPEEDER_GAUGE, SPEEDER_METERS};
    Options.Add(_speederart{SPEEDER_STATIC, SPEEDER_ALERTED, SPEEDER_LOGGED});
    Options.Remove(_speederart{SPEEDER_GAUGE, SPEEDER_METERS});
    Unsupported.Add(off);
    slider_->setRange(0, 100);
    slider_->setTickPosition(QSlider::NoTicks);
    slider_->setFocusPolicy(Qt::NoFocus);
    // Also fires when RefreshVolume moves the slider, which is why UpdateVolume tests reading_.
    connect(slider_, &QSlider::valueChanged, this, [this] { Discard(UpdateVolume(), "a failed write is traced"); });
    OnHit = [this](QWidget* control, QPoint point, int kind) { return KERNEL_OnHitAudio(control, point, kind); };
}

void _saudio::SetDefaults()
{
    _speeder::SetDefaults();
    IconMuseum = 6;
    VerH -= 5;
}

void _saudio::Ignite()
{
    _speeder::Ignite();
    Discard(RefreshVolume(), "without a mixer the slider stays");
}

void _saudio::SetDisplayBounds(int left, int top, int width, int height)
{
    _speeder::SetDisplayBounds(left, top, width, height);
    slider_->setGeometry(left, top, width, height);
}

void _saudio::RefreshVisibility()
{
    _speeder::RefreshVisibility();
    slider_->setVisible(!Options.Has(SPEEDER_HIDDEN));
}

void _saudio::SaveOwnOptions(const QString& key, _lair& s)
{
    _speeder::SaveOwnOptions(key, s);
    Discard(SaveTable(s, AudioKeys(), *this), kWriteTraced);
}

void _saudio::LoadOwnOptions(const QString& key, _lair& s)
{
    _speeder::LoadOwnOptions(key, s);
    LoadTable(s, AudioKeys(), *this);
}

_result _saudio::RefreshVolume()
{
    if (!mixer_) {
        TraceAssert(false, u"_saudio.RefreshVolume: Engine==NULL");
        return _ERROR;
    }
    // While this is set, slider moves made here do not pass through UpdateVolume, which would
    // write the rounded percentage over the device's exact level.
    reading_ = true;
    bool muted = muted_;
    if (mixer_->GetVolume(AudioMixer, AudioControl, left_, right_, muted) && accepting_) {
        // The louder channel sets the slider and has ratio 1. With left 65535 and right 32768 the
        // slider shows 100 and rightRatio_ is about 0.5. At 0 and 0 the ratios stay, so raising
        // the slider from silence restores the earlier balance.
        if (right_ < left_) {
            slider_->setValue(int(std::nearbyint(left_ / 65535.0 * 100)));
            if (left_ != 0)
                rightRatio_ = double(right_) / left_;
            leftRatio_ = 1.0;
        } else {
            slider_->setValue(int(std::nearbyint(right_ / 65535.0 * 100)));
            if (left_ < right_ && right_ != 0) {
                leftRatio_ = double(left_) / right_;
                rightRatio_ = 1.0;
            }
        }
        SetMute(muted);
    }
    reading_ = false;
    return _OK;
}

_result _saudio::UpdateVolume()
{
    if (reading_)
        return _OK;
    if (!mixer_)
        return _ERROR;
    // Slider 50 with ratios 1.0 and 0.5 gives 32768 for left_ and 16384 for right_.
    const double level = slider_->value() / 100.0 * 65535.0;
    left_ = uint16_t(std::nearbyint(level * leftRatio_));
    right_ = uint16_t(std::nearbyint(level * rightRatio_));
    // A change event that reaches RefreshVolume during the write then leaves the slider, the
    // ratios and the mute state as they are.
    accepting_ = false;
    const bool ok = mixer_->SetVolume(AudioMixer, AudioControl, muted_, right_, left_);
    accepting_ = true;
    if (!ok) {
        TraceAssert(false, u"_saudio.UpdateVolume: failed to set volume for \"%s\":%d-%d (mute=%d)", Name, int(left_),
                    int(right_), int(muted_));
        return _ERROR;
    }
    return _OK;
}

// Changes only the flag and the icon, not the device; KERNEL_OnHitAudio therefore calls
// UpdateVolume after it.
void _saudio::SetMute(bool muted)
{
    if (muted == muted_)
        return;
    IconMuseum = muted ? 35 : 6;
    muted_ = muted;
    RefreshIcon();
}

int _saudio::KERNEL_OnHitAudio(QWidget* control, QPoint point, int kind)
{
    Trace(10, u"_saudio.KERNEL_OnHit(%p,%d,%d,%d): <-", static_cast<const void*>(control), point.x(), point.y(), kind);
    if (control != IconControl())
        return 0;
    SetMute(!muted_);
    Discard(UpdateVolume(), "a failed write is traced");
    return _CANCEL;
}

_swave::_swave(_sentinel* owner) : _saudio(owner)
{
    // The base constructor has already set its own name by now, and AudioControl was 0; both are
    // replaced here.
    Name = QStringLiteral("wav");
    AudioControl = 1;
}

} // namespace sorvane
