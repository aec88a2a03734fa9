// The motherboard sensors and their gauge ("mbm").
//
// `_mbm` reads the sensors into one form (sensor_records.h): from the
// shares of an outside sensor program when one publishes them (the older
// layout first), otherwise from the kernel's hwmon class, so a machine with
// hwmon sensors shows them with no other program running. It answers by
// device (0 temperature, 1 voltage, 2 fan) and sensor number. The share
// prefix and the sysfs root are parameters (the prefix is also a setting of
// the sentinel), so tests bring their own shares and trees.
//
// `_smbm` shows one sensor with its unit as a share of a full-scale limit;
// while no source is found it shows the "no sensor data" text once and
// keeps Free at -1.
#pragma once

#include "sensor_shm.h"
#include "sorv_speeders.h"

namespace sorvane {

enum _sensorsource : uint8_t { SENSOR_SOURCE_SHARES = 0, SENSOR_SOURCE_HWMON = 1 };

class _mbm : public QObject {
    Q_OBJECT
public:
    explicit _mbm(QObject* owner = nullptr, std::string sharePrefix = {}, std::string sysRoot = "/sys");

    void SetSharePrefix(const std::string& prefix) { shares_ = SensorShares(prefix); }
    uint8_t Fahrenheit = 0;
    bool Unavailable() const { return unavailable_; }
    SensorLayout Layout() const { return layout_; }
    _sensorsource Source() const { return source_; }
    const SensorRecords& Records() const { return records_; }

    _result Refresh();
    _result LoadLabels();
    // Probes the sources anew; true when none is there.
    bool CheckAvailable();

    QString GetDeviceName(int device) const;
    int GetDeviceCount(int device);
    QString GetSensorName(int device, int sensor);
    int32_t GetTemperature(int sensor) const;
    double GetVoltage(int sensor) const;
    int32_t GetFan(int sensor) const;
    double GetData(int device, int sensor) const;
    QString GetDataText(int device, int sensor) const;

private:
    bool Probe();

    SensorShares shares_;
    std::string sysRoot_;
    SensorRecords records_;
    bool unavailable_ = false;
    SensorLayout layout_ = SENSOR_LAYOUT_OLD;
    _sensorsource source_ = SENSOR_SOURCE_SHARES;
};

class _smbm : public _gspeeder {
    Q_OBJECT
public:
    explicit _smbm(_sentinel* owner);

    void SetEngine(_mbm* engine) { engine_ = engine; }
    _mbm* MbmEngine() const { return engine_; }
    int DeviceID = 3;
    int SensorID = 0;
    QString Extension;
    int TemperatureUnits = 0;
    bool Offline() const { return offline_; }
    QString ValueText() const { return valueText_; }

    void ShowTotal() override {}
    void ShowFree() override;
    void Start() override;
    void SetDefaults() override;
    void OnLanguageChanged() override;
    int RefreshDisplay(bool force) override;
    void RefreshPulse(uint32_t elapsed) override;
    void SaveOptions(const QString& key, _lair& settings) override;
    void LoadOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    QString HelpAnchor() const override { return QStringLiteral("_smbm"); }

    _result KERNEL_UpdateHardwareName();
    void SetDevice(int device);
    void UpdateValueText();

private:
    _mbm* engine_ = nullptr;
    bool offline_ = false;
    QString valueText_;
};

} // namespace sorvane
