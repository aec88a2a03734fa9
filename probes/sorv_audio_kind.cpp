// The Audio sentinel: one volume slider per chosen mixer line. The sentinel
// owns the mixer (opened once); without one it plugs nothing and has no
// designer page.
#include "sorv_audio_kind.h"

#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_registry.h"

#include <QSlider>

namespace sorvane {

_audiosentinel::_audiosentinel(QWidget* owner, std::unique_ptr<MixerDevice> device)
    : _sentinel(owner), mixer_(std::make_unique<_audiomixer>(std::move(device)))
{
    Describe(KindName, kTextAudioCaption, 6, {SENTINEL_DYNAMIC});
    mixer_->OnMixerChange = [this](int destination, int line) {
        for (_speeder* s : Speeders())
            if (auto* audio = qobject_cast<_saudio*>(s); audio && audio->AudioMixer == destination && audio->AudioControl == line)
                Discard(audio->RefreshVolume(), "the mixer is there: it raised the event");
    };
}

_audiosentinel::~_audiosentinel() = default;

_speeder* _audiosentinel::SpawnSpeeder(int32_t, _result& result)
{
    result = _OK;
    return new _saudio(this);
}

bool _audiosentinel::OnAddSpeeder(_speeder* speeder)
{
    if (!_sentinel::OnAddSpeeder(speeder))
        return false;
    if (auto* audio = qobject_cast<_saudio*>(speeder))
        audio->SetMixer(mixer_.get());
    return true;
}

void _audiosentinel::PlugSpeeders()
{
    EngineState* state = Engine<EngineState>();
    if (!mixer_->Active() || !state || !state->FirstRun())
        return;
    _result r;  // an unlinked speeder is left out
    CreateSpeeder<_saudio>(QStringLiteral("audio"), r);
    CreateSpeeder<_swave>(QStringLiteral("wav"), r);
}

void _audiosentinel::SetBackColor(TColor color)
{
    _sentinel::SetBackColor(color);
    // The sliders paint their background from the panel only when resized.
    for (_speeder* s : Speeders())
        if (auto* audio = qobject_cast<_saudio*>(s)) {
            QSlider* slider = audio->Slider();
            slider->resize(slider->width() + 1, slider->height());
            slider->resize(slider->width() - 1, slider->height());
        }
}

SORVANE_SENTINEL_KIND(4, _audiosentinel, 0);

} // namespace sorvane
