// The Audio sentinel (kind 4): see sorv_audio_kind.cpp.
#pragma once

#include "qm_audio.h"
#include "sorv_sentinels.h"

#include <QComboBox>

#include <memory>



namespace sorvane {

class _audiosentinel : public _sentinel {
    Q_OBJECT
public:
    static constexpr const char* KindName = "Audio Sentinel";
    // device: null opens the system's mixer.
    explicit _audiosentinel(QWidget* owner, std::unique_ptr<MixerDevice> device = nullptr);
    ~_audiosentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_audiosentinel"); }
    _audiomixer& Mixer() const { return *mixer_; }

    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    bool OnAddSpeeder(_speeder* speeder) override;
    void PlugSpeeders() override;
    void SetBackColor(TColor color) override;
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;

    // The page's lists while it exists (for tests and the page's own hooks).
    QComboBox* ControlCOMBO() const { return destinations_; }
    QComboBox* VolumeCOMBO() const { return controls_; }

private:
    void FillControls();
    _result ApplyPage(_saudio* speeder);

    std::unique_ptr<_audiomixer> mixer_;
    QPointer<QComboBox> destinations_;
    QPointer<QComboBox> controls_;
    QPointer<_saudio> edited_;
};

} // namespace sorvane
