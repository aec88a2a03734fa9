// The Motherboard sentinel (kind 18): sensor gauges over one reader.
#pragma once

#include "qm_mbm.h"
#include "sorv_sentinels.h"

#include <QComboBox>
#include <QPointer>

namespace sorvane {

// Ties the gauges to the reader: the refresh reads it, OnAddSpeeder hands the same pointer to each
// _smbm, and the designer methods fill their lists from it.
class _mbmsentinel : public _sentinel {
    Q_OBJECT
public:
    static constexpr const char* KindName = "Motherboard Sentinel";
    explicit _mbmsentinel(QWidget* owner, std::string sharePrefix = {}, std::string sysRoot = "/sys");
    QString HelpAnchor() const override { return QStringLiteral("_mbmsentinel"); }
    _mbm& Reader() const { return *reader_; }

    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;
    _speeder* SpawnSpeeder(int32_t classId, _result& result) override;
    bool OnAddSpeeder(_speeder* speeder) override;
    _result LoadOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;

    QComboBox* DeviceCOMBO() const { return devices_; }
    QComboBox* SensorCOMBO() const { return sensors_; }

private:
    void FillSensors();
    // Shared by adding and updating; on _ERROR the speeder is left as it was.
    _result ApplyPage(_smbm* speeder);

    _mbm* reader_;
    // The lists belong to the designer page. QPointer turns null when the page deletes them, so
    // the methods test both before use.
    QPointer<QComboBox> devices_;
    QPointer<QComboBox> sensors_;
    // The gauge whose sensor FillSensors selects; null while a new one is being designed.
    QPointer<_smbm> edited_;
};

} // namespace sorvane
