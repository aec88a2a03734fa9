// The Audio sentinel's volume sliders: one per mixer line ("audio" for the
// main playback line, "wav" for the first source), with the speaker icon as
// the mute switch.
//
// `_audiomixer` wraps a MixerDevice (alsa_mixer.h): it is active when a
// mixer was opened, lists the destinations and their lines, reads and
// writes volume and mute, keeps the last error text and passes the device's
// change events on. Without a sound card it is inactive and says so once:
// the sentinel then plugs nothing and offers no page. Tests hand in a fake
// device.
#pragma once

#include "alsa_mixer.h"
#include "sorv_speeders.h"

#include <functional>
#include <memory>

class QSlider;

namespace sorvane {

class _audiomixer {
public:
    // device: null opens the ALSA mixer of the default device.
    explicit _audiomixer(std::unique_ptr<MixerDevice> device = nullptr);

    bool Active() const { return device_ != nullptr; }
    QString ErrorText() const { return error_; }
    QStringList GetDestinationNames() const;
    // Names by line index; a line without volume or mute has an empty name.
    QStringList GetControlNames(int destination) const;
    bool GetVolume(int destination, int line, uint16_t& left, uint16_t& right, bool& muted);
    bool SetVolume(int destination, int line, bool muted, uint16_t right, uint16_t left);

    std::function<void(int destination, int line)> OnMixerChange;

private:
    const MixerLineInfo* Line(int destination, int line) const;

    std::unique_ptr<MixerDevice> device_;
    QString error_;
};

class _saudio : public _speeder {
    Q_OBJECT
public:
    explicit _saudio(_sentinel* owner);

    int AudioMixer = 0;
    int AudioControl = 0;
    void SetMixer(_audiomixer* mixer) { mixer_ = mixer; }
    _audiomixer* Mixer() const { return mixer_; }
    QSlider* Slider() const { return slider_; }
    bool Muted() const { return muted_; }
    uint16_t Left() const { return left_; }
    uint16_t Right() const { return right_; }
    double LeftRatio() const { return leftRatio_; }
    double RightRatio() const { return rightRatio_; }

    _result RefreshVolume();
    _result UpdateVolume();
    void SetMute(bool muted);
    int KERNEL_OnHitAudio(QWidget* control, QPoint point, int kind);

    void SetDefaults() override;
    void Ignite() override;
    void SetDisplayBounds(int left, int top, int width, int height) override;
    void RefreshVisibility() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    QString HelpAnchor() const override { return QStringLiteral("_saudio"); }

private:
    _audiomixer* mixer_ = nullptr;
    QSlider* slider_;
    bool muted_ = false;
    uint16_t left_ = 0, right_ = 0;
    double leftRatio_ = 1.0, rightRatio_ = 1.0;
    bool reading_ = false;
    bool accepting_ = true;
};

class _swave : public _saudio {
    Q_OBJECT
public:
    explicit _swave(_sentinel* owner);
    QString HelpAnchor() const override { return QStringLiteral("_swave"); }
};

} // namespace sorvane
