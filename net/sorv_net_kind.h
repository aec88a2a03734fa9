// The Net sentinel (kind 14): ping speeders. On the first run it pings the
// local host; its designer page makes ICMP, TCP and HTTP pings.
#pragma once

#include "sorv_sentinels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>

namespace sorvane {

class _sping;

class _netsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Net Sentinel";
    explicit _netsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_netsentinel"); }

    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    void PlugSpeeders() override;
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;

    QLineEdit* HostEdit() const { return host_; }
    QSpinBox* LagEdit() const { return lag_; }
    QCheckBox* AddressCheck() const { return address_; }
    QComboBox* MethodCombo() const { return method_; }

private:
    void ApplyPage(_sping* speeder);

    QPointer<QLineEdit> host_;
    QPointer<QSpinBox> lag_;
    QPointer<QCheckBox> address_;
    QPointer<QComboBox> method_;
};

} // namespace sorvane
