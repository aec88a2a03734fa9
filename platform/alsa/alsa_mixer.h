// The audio mixer as the Audio sentinel sees it: destinations (playback,
// capture), each with its own line first and its source lines after it,
// volumes of 0 … 65535 per channel, a mute flag, and a change event.
//
// MixerDevice is the interface the mixer component works on; tests hand in
// a fake. OpenAlsaMixer opens the ALSA simple mixer of the default device:
// every element with a playback volume or switch becomes a line of the
// "Playback" destination, every one with a capture volume or switch a line
// of "Capture"; the destination's own line is "Master" (for capture
// "Capture") when the card has one, otherwise its first element. Volumes
// map linearly onto the element's raw range; mute is the inverted switch.
// Change events come through the mixer's poll descriptors on the event loop
// of the thread that opened it; a descriptor that reports an error (card
// removed) is switched off, so a vanished card never spins.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane {

struct MixerLineInfo {
    QString Name;
    bool HasVolume = false;
    bool HasMute = false;
    bool Mono = false;
};

struct MixerDestinationInfo {
    QString Name;
    std::vector<MixerLineInfo> Lines;  // [0]: the destination's own line
};

class MixerDevice {
public:
    virtual ~MixerDevice() = default;
    virtual QString DeviceName() const = 0;
    virtual const std::vector<MixerDestinationInfo>& Destinations() const = 0;
    // Each false when the line or its control does not exist or the card
    // refuses; a mono line answers right = left.
    virtual bool ReadVolume(int destination, int line, uint16_t& left, uint16_t& right) = 0;
    virtual bool ReadMute(int destination, int line, bool& muted) = 0;
    virtual bool WriteVolume(int destination, int line, uint16_t left, uint16_t right) = 0;
    virtual bool WriteMute(int destination, int line, bool muted) = 0;

    // Raised on the opening thread when a control of a line changed.
    std::function<void(int destination, int line)> OnChange;
};

// The default device's mixer; null with a reason when there is no sound
// card or the mixer cannot be opened.
std::unique_ptr<MixerDevice> OpenAlsaMixer(QString& reason);

} // namespace sorvane
