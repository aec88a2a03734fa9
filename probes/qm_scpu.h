// _scpu: the load of one processor as a small oscillograph.
//
// Free is the processor's idle share in percent and Total 100, so the gauge
// shows the load. The value comes from the CPU sentinel's _heart, which
// measures every processor in one pass; a speeder with its own Frequency
// has its processor measured again before its refresh (through the
// sentinel's KERNEL_RefreshEngine), so it shows the load of the time since
// its previous refresh.
//
// Its designer page (sorv_scpu_page.cpp) shows the processor's
// identification and measures its clock while the page is open.
#pragma once

#include "sorv_speeders.h"

#include <QPointer>

#include <memory>

class QLabel;

namespace sorvane {

class _cpu;
class _heart;

class _scpu : public _gspeeder {
    Q_OBJECT
public:
    explicit _scpu(_sentinel* owner);
    ~_scpu() override;

    // The sentinel's heart (not owned) and the processor this speeder shows.
    void SetHeart(_heart* heart, int processor);
    _heart* Heart() const { return heart_; }
    int Processor() const { return processor_; }

    void SetDefaults() override;
    void RefreshPulse(uint32_t elapsed) override;
    bool OnCreateDesigner(QWidget* page) override;
    void OnDestroyDesigner(QWidget* page) override;
    // The identification of the open designer page (null without one).
    _cpu* PageCpu() const { return pageCpu_.get(); }
    QString HelpAnchor() const override { return QStringLiteral("_scpu"); }

private:
    _heart* heart_ = nullptr;
    int processor_ = 0;
    std::unique_ptr<_cpu> pageCpu_;
    QPointer<QLabel> clockLabel_;
};

} // namespace sorvane
