// The time readouts: a clock ("clock") and the time since the machine
// started ("live"), on the base `_stime`, a text line with its own
// one-second timer and a user-editable picture (qm_picture.h).
//
// The clock reads the local wall time through a replaceable source (from the
// C library: QDateTime's time-zone conversion cost more than the rest of a
// tick's clock) and the
// up-time comes from the performance data's System object, whose up time is
// taken from the boot clock (so it counts suspended time and never wraps);
// tests hand in fake clocks for both.
#pragma once

#include "qm_picture.h"
#include "qm_pulse.h"
#include "sorv_speeders.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace sorvane {

class _stime : public _tspeeder {
    Q_OBJECT
public:
    explicit _stime(_sentinel* owner);

    QString Format;
    QTimer* TimeTimer() const { return timer_; }

    // Renders the current text.
    virtual void Display() {}

    void Plug() override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    int GetFrequency() override;
    _result SetFrequency(int ms) override;
    void Expire() override;
    void Stop() override;
    void Start() override;
    void RefreshPulse(uint32_t elapsed) override;
    bool OnCreateDesigner(QWidget* page) override;
    void OnDesignerUpdate() override;
    void KERNEL_OnTimer();

protected:
    // Runs the timer on to the next turn of its period; StopTimer ends it.
    void ArmTimer();
    void StopTimer();

    // The page this readout placed on the designer, while it is there.
    QPointer<class TimePage> designerPage_;

    // The picture applied; a picture that fails is traced with the line
    // given and shown as the language text. The text is made again only when
    // the picture or a part it shows changed (a clock shown to the second
    // changes its text once a second, however often it is asked).
    void ShowPicture(const PictureValue& value, const char16_t* failureTrace, int level, int failureText);

private:
    QTimer* timer_ = nullptr;
    int period_ = 1000;     // ms between two turns of the own timer
    bool ticking_ = false;  // the own timer runs on after each turn
    // The last text made and what it was made from.
    QString text_;
    QString textPicture_;
    PictureValue textValue_;
    bool textValid_ = false;
};

class _sclock : public _stime {
    Q_OBJECT
public:
    explicit _sclock(_sentinel* owner);
    // The local wall time (the system's unless a test replaces it).
    std::function<PictureValue()> Clock = [] { return PictureValue::Now(); };
    void SetDefaults() override;
    void RefreshLabels() override;
    void Display() override;
    QString HelpAnchor() const override { return QStringLiteral("_sclock"); }
};

class _srunning : public _stime {
    Q_OBJECT
public:
    // source: null for the program's shared performance data.
    explicit _srunning(_sentinel* owner, PerfDataSource* source = nullptr);
    void SetDefaults() override;
    void Display() override;
    QString HelpAnchor() const override { return QStringLiteral("_srunning"); }

    // Milliseconds since the machine started; false when unreadable.
    bool Uptime(int64_t& ms);

private:
    std::unique_ptr<_pulse> reader_;
    int64_t uptime100ns_ = -1;
};

} // namespace sorvane
