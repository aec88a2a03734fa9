/*
 * Presents the simple mixer of the ALSA default device as destinations and lines, addressed by two
 * indexes. OpenAlsaMixer opens and loads the mixer, and Build then turns its active elements into
 * lines and registers for their changes. Reads and writes look an element up by its indexes and
 * convert between the card's raw range and 0 … 65535. Changes travel the other way: a readable
 * descriptor wakes HandleEvents, ALSA calls ElemChanged for the element, and OnChange is raised
 * for each of its lines. destinations_, elems_ and lineOf_ share one numbering, which is fixed
 * once Build ends.
 */
#include "alsa_mixer.h"

#include "qm_trace.h"

#include <QSocketNotifier>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <map>

namespace sorvane {

namespace {

// ALSA writes its own complaints to standard error unless told otherwise;
// the engine reports failures itself.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The capture flag picks the family of ALSA calls, as one element can have both playback and
// capture controls and so appear as two lines.
struct LineElem {
    snd_mixer_elem_t* elem = nullptr;
    bool capture = false;
};

// Maps a raw volume onto 0 … 65535, rounded to the nearest: in a range of 0 … 100, 25 becomes
// 16384. A value outside the range is clamped, and an empty range gives 0 instead of a division by
// zero.
uint16_t ToLevel(long value, long min, long max)
{
    if (max <= min)
        return 0;
    const double share = double(std::clamp(value, min, max) - min) / double(max - min);
    return uint16_t(std::nearbyint(share * 65535.0));
}

// The inverse of ToLevel: 16384 in a range of 0 … 100 gives 25.0004 and so 25 again. Most cards
// have far fewer steps than 65536, so a level read back may differ a little from the one written.
long FromLevel(uint16_t level, long min, long max)
{
    return min + long(std::nearbyint(double(level) / 65535.0 * double(max - min)));
}

class AlsaMixer : public MixerDevice {
public:
    AlsaMixer(snd_mixer_t* handle, QString name) : handle_(handle), name_(std::move(name)) {}
    ~AlsaMixer() override
    {
        // Closing the mixer closes the descriptors the notifiers watch, so the notifiers must go
        // first.
        notifiers_.clear();
        snd_mixer_close(handle_);
    }

    void Build()
    {
        MixerDestinationInfo playback{QStringLiteral("Playback"), {}};
        MixerDestinationInfo capture{QStringLiteral("Capture"), {}};
        std::vector<LineElem> playElems, captureElems;
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e))
                continue;
            const QString name = QString::fromLocal8Bit(snd_mixer_selem_get_name(e));
            if (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e)) {
                const bool own = name == QLatin1String("Master");
                MixerLineInfo info{name, bool(snd_mixer_selem_has_playback_volume(e)),
                                   bool(snd_mixer_selem_has_playback_switch(e)), bool(snd_mixer_selem_is_playback_mono(e))};
                Insert(playback.Lines, playElems, info, {e, false}, own);
            }
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e)) {
                const bool own = name == QLatin1String("Capture");
                MixerLineInfo info{name, bool(snd_mixer_selem_has_capture_volume(e)),
                                   bool(snd_mixer_selem_has_capture_switch(e)), bool(snd_mixer_selem_is_capture_mono(e))};
                Insert(capture.Lines, captureElems, info, {e, true}, own);
            }
        }
        // A destination without lines is left out, so its index is not tied to its kind: on a card
        // with only capture controls, Capture is 0.
        for (auto* list : {&playElems, &captureElems}) {
            if (list->empty())
                continue;
            destinations_.push_back(list == &playElems ? playback : capture);
            elems_.push_back(*list);
        }
        // The reverse index is built last, because Insert can put a line at the front and shift
        // those already there.
        for (int d = 0; d < int(elems_.size()); ++d)
            for (int l = 0; l < int(elems_[d].size()); ++l)
                lineOf_[elems_[d][l].elem].push_back({d, l});
        // ALSA keeps this raw pointer, so the object must stay at its address while the handle is
        // open.
        for (const auto& [elem, lines] : lineOf_) {
            snd_mixer_elem_set_callback_private(elem, this);
            snd_mixer_elem_set_callback(elem, &AlsaMixer::ElemChanged);
        }
        WatchDescriptors();
    }

    QString DeviceName() const override { return name_; }
    const std::vector<MixerDestinationInfo>& Destinations() const override { return destinations_; }

    bool ReadVolume(int d, int l, uint16_t& left, uint16_t& right) override
    {
        const LineElem* le = Find(d, l);
        if (!le || !destinations_[d].Lines[l].HasVolume)
            return false;
        long min = 0, max = 0, vl = 0, vr = 0;
        const bool mono = destinations_[d].Lines[l].Mono;
        int rc = le->capture ? snd_mixer_selem_get_capture_volume_range(le->elem, &min, &max)
                             : snd_mixer_selem_get_playback_volume_range(le->elem, &min, &max);
        const auto read = [&](snd_mixer_selem_channel_id_t ch, long* v) {
            return le->capture ? snd_mixer_selem_get_capture_volume(le->elem, ch, v)
                               : snd_mixer_selem_get_playback_volume(le->elem, ch, v);
        };
        if (rc < 0 || read(SND_MIXER_SCHN_FRONT_LEFT, &vl) < 0)
            return false;
        // A mono element, or one whose right channel cannot be read, answers with the left volume
        // on both sides.
        if (mono || read(SND_MIXER_SCHN_FRONT_RIGHT, &vr) < 0)
            vr = vl;
        left = ToLevel(vl, min, max);
        right = ToLevel(vr, min, max);
        return true;
    }

    bool ReadMute(int d, int l, bool& muted) override
    {
        const LineElem* le = Find(d, l);
        if (!le || !destinations_[d].Lines[l].HasMute)
            return false;
        int on = 1;
        // Only the left channel is asked, while WriteMute switches all channels.
        const int rc = le->capture ? snd_mixer_selem_get_capture_switch(le->elem, SND_MIXER_SCHN_FRONT_LEFT, &on)
                                   : snd_mixer_selem_get_playback_switch(le->elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
        if (rc < 0)
            return false;
        muted = on == 0;
        return true;
    }

    bool WriteVolume(int d, int l, uint16_t left, uint16_t right) override
    {
        const LineElem* le = Find(d, l);
        if (!le || !destinations_[d].Lines[l].HasVolume)
            return false;
        long min = 0, max = 0;
        if ((le->capture ? snd_mixer_selem_get_capture_volume_range(le->elem, &min, &max)
                         : snd_mixer_selem_get_playback_volume_range(le->elem, &min, &max)) < 0)
            return false;
        const auto write = [&](snd_mixer_selem_channel_id_t ch, uint16_t level) {
            const long v = FromLevel(level, min, max);
            return le->capture ? snd_mixer_selem_set_capture_volume(le->elem, ch, v)
                               : snd_mixer_selem_set_playback_volume(le->elem, ch, v);
        };
        if (destinations_[d].Lines[l].Mono)
            return write(SND_MIXER_SCHN_MONO, left) >= 0;
        // A refused left channel leaves the right one unwritten; a refused right one returns false
        // with the left already changed.
        return write(SND_MIXER_SCHN_FRONT_LEFT, left) >= 0 && write(SND_MIXER_SCHN_FRONT_RIGHT, right) >= 0;
    }

    bool WriteMute(int d, int l, bool muted) override
    {
        const LineElem* le = Find(d, l);
        if (!le || !destinations_[d].Lines[l].HasMute)
            return false;
        return (le->capture ? snd_mixer_selem_set_capture_switch_all(le->elem, muted ? 0 : 1)
                            : snd_mixer_selem_set_playback_switch_all(le->elem, muted ? 0 : 1)) >= 0;
    }

private:
    // Puts the line and its element at the same place in both vectors, since a line's index must
    // find its element. The destination's own line goes to the front.
    static void Insert(std::vector<MixerLineInfo>& lines, std::vector<LineElem>& elems, const MixerLineInfo& info,
                       LineElem elem, bool own)
    {
        lines.insert(own ? lines.begin() : lines.end(), info);
        elems.insert(own ? elems.begin() : elems.end(), elem);
    }

    const LineElem* Find(int d, int l) const
    {
        if (d < 0 || d >= int(elems_.size()) || l < 0 || l >= int(elems_[d].size()))
            return nullptr;
        return &elems_[d][l];
    }

    static int ElemChanged(snd_mixer_elem_t* elem, unsigned int mask)
    {
        auto* self = static_cast<AlsaMixer*>(snd_mixer_elem_get_callback_private(elem));
        // The removal mask has all bits set, the value bit included, so it has to be ruled out by
        // a comparison of its own.
        if (!self || mask == SND_CTL_EVENT_MASK_REMOVE || !(mask & SND_CTL_EVENT_MASK_VALUE))
            return 0;
        const auto it = self->lineOf_.find(elem);
        if (it == self->lineOf_.end() || !self->OnChange)
            return 0;
        // An element with both playback and capture controls raises both of its lines, whichever
        // of them changed.
        for (const auto& [d, l] : it->second)
            self->OnChange(d, l);
        return 0;
    }

    // When ALSA gives no descriptors the mixer still reads and writes, just without change events.
    void WatchDescriptors()
    {
        const int count = snd_mixer_poll_descriptors_count(handle_);
        if (count <= 0)
            return;
        std::vector<pollfd> fds(static_cast<size_t>(count));
        if (snd_mixer_poll_descriptors(handle_, fds.data(), unsigned(count)) < 0)
            return;
        for (const pollfd& fd : fds) {
            auto notifier = std::make_unique<QSocketNotifier>(fd.fd, QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { HandleEvents(); });
            notifiers_.push_back(std::move(notifier));
        }
    }

    void HandleEvents()
    {
        if (snd_mixer_handle_events(handle_) >= 0)
            return;
        Trace(1, u"AlsaMixer.HandleEvents: the mixer stopped answering: events off");
        // Disabled rather than destroyed, because this runs inside the signal of one of them. Left
        // enabled, a failed descriptor that stays readable would fire without end.
        for (auto& notifier : notifiers_)
            notifier->setEnabled(false);
    }

    snd_mixer_t* handle_;
    QString name_;
    std::vector<MixerDestinationInfo> destinations_;
    std::vector<std::vector<LineElem>> elems_;
    std::map<snd_mixer_elem_t*, std::vector<std::pair<int, int>>> lineOf_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

} // namespace

std::unique_ptr<MixerDevice> OpenAlsaMixer(QString& reason)
{
    snd_lib_error_set_handler(&QuietAlsa);
    int card = -1;
    // Starting from -1 the call yields the first card, and it leaves -1 when there is none.
    if (snd_card_next(&card) < 0 || card < 0) {
        reason = QStringLiteral("no sound card");
        return nullptr;
    }
    char* cardName = nullptr;
    QString name = QStringLiteral("default");
    if (snd_card_get_name(card, &cardName) == 0 && cardName) {
        name = QString::fromLocal8Bit(cardName);
        free(cardName);
    }
    snd_mixer_t* handle = nullptr;
    int rc = snd_mixer_open(&handle, 0);
    if (rc < 0) {
        reason = QString::fromLocal8Bit(snd_strerror(rc));
        return nullptr;
    }
    // The chain stops at the first failure, so rc holds the error of the step that failed.
    if ((rc = snd_mixer_attach(handle, "default")) < 0 || (rc = snd_mixer_selem_register(handle, nullptr, nullptr)) < 0 ||
        (rc = snd_mixer_load(handle)) < 0) {
        reason = QString::fromLocal8Bit(snd_strerror(rc));
        snd_mixer_close(handle);
        return nullptr;
    }
    // From here the mixer object owns the handle, so the early return below closes it through the
    // destructor.
    auto mixer = std::make_unique<AlsaMixer>(handle, name);
    mixer->Build();
    if (mixer->Destinations().empty()) {
        reason = QStringLiteral("the mixer has no controls");
        return nullptr;
    }
    return mixer;
}

} // namespace sorvane
