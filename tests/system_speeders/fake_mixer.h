// A mixer device for tests: destinations and lines from a table, volumes
// and mute flags in memory, writes recorded, failures switchable.
#pragma once

#include "alsa_mixer.h"

#include <map>

namespace sorvane::test {

// Stands in for a sound card by keeping levels and mute flags in a map keyed by destination and
// line. A test sets a line through Line, calls Change to raise the event, and reads back what the
// code under test wrote. Change runs the callback directly, so its effects are there when it
// returns.
class FakeMixer : public MixerDevice {
public:
    struct State {
        uint16_t left = 0, right = 0;
        bool muted = false;
    };
    explicit FakeMixer(std::vector<MixerDestinationInfo> destinations) : destinations_(std::move(destinations)) {}
    QString DeviceName() const override { return QStringLiteral("fake"); }
    const std::vector<MixerDestinationInfo>& Destinations() const override { return destinations_; }
    bool ReadVolume(int d, int l, uint16_t& left, uint16_t& right) override
    {
        // Only volume reads can be made to fail; ReadMute still succeeds.
        if (failReads)
            return false;
        // A line not touched before is created here as silent and unmuted.
        const State& s = state[{d, l}];
        left = s.left;
        // The table is indexed without a check, so both numbers must name an entry of
        // destinations_.
        right = destinations_[size_t(d)].Lines[size_t(l)].Mono ? s.left : s.right;
        return true;
    }
    bool ReadMute(int d, int l, bool& muted) override
    {
        muted = state[{d, l}].muted;
        return true;
    }
    bool WriteVolume(int d, int l, uint16_t left, uint16_t right) override
    {
        // Counted before the failure test, so refused writes count as well.
        ++writes;
        if (failWrites)
            return false;
        state[{d, l}].left = left;
        state[{d, l}].right = right;
        return true;
    }
    bool WriteMute(int d, int l, bool muted) override
    {
        state[{d, l}].muted = muted;
        return true;
    }
    State& Line(int d, int l) { return state[{d, l}]; }
    // The card reports a change (as its poll descriptor would).
    void Change(int d, int l)
    {
        if (OnChange)
            OnChange(d, l);
    }

    std::map<std::pair<int, int>, State> state;
    bool failReads = false, failWrites = false;
    int writes = 0;

private:
    std::vector<MixerDestinationInfo> destinations_;
};

inline std::unique_ptr<FakeMixer> TwoDestinationMixer()
{
    // Tests address lines by position, so a new line belongs at the end of its list.
    return std::make_unique<FakeMixer>(std::vector<MixerDestinationInfo>{
        {QStringLiteral("Playback"),
         {{QStringLiteral("Master"), true, true, false},
          {QStringLiteral("PCM"), true, false, false},
          {QStringLiteral("Beep"), false, false, false},
          {QStringLiteral("Mic Boost"), true, true, true}}},
        {QStringLiteral("Capture"), {{QStringLiteral("Capture"), true, true, false}}},
    });
}

} // namespace sorvane::test
