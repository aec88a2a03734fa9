// Designer pages of the sensors: the Motherboard sentinel's device and
// sensor lists with the reader's status, and a gauge's unit, limit and
// temperature scale.
#include "qm_trace.h"
#include "sorv_mbm_kind.h"
#include "sorv_page_rows.h"

#include <QLineEdit>
#include <QSpinBox>

namespace sorvane {

// Builds the rows from top to bottom, as each is placed by the geometry of the one before, then
// fills the lists for the gauge being edited.
bool _mbmsentinel::OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder)
{
    _sentinel::OnCreateDesigner(sentinelPage, speederPage, speeder);
    QLabel* deviceLabel = PageLabel(sentinelPage, 10, kTextDevice);
    devices_ = PageInput(sentinelPage, deviceLabel, new QComboBox);
    devices_->setObjectName(QStringLiteral("DeviceCOMBO"));
    // QRect's bottom() is the last row inside the rectangle, hence the + 1; the 3 is the gap. A
    // list ending at row 30 puts the next label at 34.
    QLabel* sensorLabel = PageLabel(sentinelPage, devices_->geometry().bottom() + 1 + 3, kTextSensor);
    sensors_ = PageInput(sentinelPage, sensorLabel, new QComboBox);
    sensors_->setObjectName(QStringLiteral("SensorCOMBO"));
    QLabel* statusLabel = PageLabel(sentinelPage, sensors_->geometry().bottom() + 1 + 3, kTextStatus);
    // A nonzero result counts as unavailable and is shown in red.
    const bool unavailable = reader_->CheckAvailable();
    QLabel* status = PageLabel(sentinelPage, statusLabel->y(), unavailable ? kTextNotAvailable : kTextAvailable);
    status->setObjectName(QStringLiteral("StatusLABEL"));
    // PageLabel places the label at its usual left edge; this moves it to the right of the
    // caption, on the same row.
    status->move(statusLabel->geometry().right() + 1 + 3, statusLabel->y());
    status->setStyleSheet(unavailable ? QStringLiteral("color: red") : QStringLiteral("color: green"));
    // Devices are added in id order, so the list's index is the device id. ApplyPage and
    // FillSensors rely on that.
    for (int i = 0; i < SENSOR_DEVICES; ++i)
        devices_->addItem(reader_->GetDeviceName(i));
    edited_ = qobject_cast<_smbm*>(speeder);
    // Without a gauge, or with a DeviceID out of range such as -1, device 0 is chosen. FillSensors
    // then finds no matching device and selects no sensor.
    devices_->setCurrentIndex(edited_ && edited_->DeviceID >= 0 && edited_->DeviceID < SENSOR_DEVICES ? edited_->DeviceID : 0);
    // Called directly, because the first item added is already current and choosing index 0 again
    // emits no signal. The connection comes afterwards, so the list is filled only once here.
    FillSensors();
    connect(devices_, &QComboBox::currentIndexChanged, this, [this] { FillSensors(); });
    return true;
}

void _mbmsentinel::FillSensors()
{
    if (!sensors_ || !devices_)
        return;
    sensors_->clear();
    const int device = devices_->currentIndex();
    for (int i = 0, n = reader_->GetDeviceCount(device); i < n; ++i) {
        const QString name = reader_->GetSensorName(device, i);
        // The sensor's number travels as item data, which ApplyPage reads back. A sensor without a
        // name shows its number, as in "#3".
        sensors_->addItem(name.isEmpty() ? QStringLiteral("#%1").arg(i) : name, i);
    }
    // The gauge's sensor is selected only under its own device. Otherwise the index is -1, and
    // ApplyPage refuses until the user picks a sensor.
    sensors_->setCurrentIndex(edited_ && edited_->DeviceID == device ? sensors_->findData(edited_->SensorID) : -1);
}

_result _mbmsentinel::ApplyPage(_smbm* speeder)
{
    if (!sensors_ || !devices_ || sensors_->currentIndex() < 0) {
        TraceAssert(false, u"_mbmsentinel.OnDesignerUpdateSpeeder: SensorCOMBO.ItemIndex==%d", sensors_ ? sensors_->currentIndex() : -1);
        return _ERROR;
    }
    // The name is made before anything is written, so a failure leaves name, device and sensor
    // unchanged.
    const QString name = GenerateSpeederName(speeder, sensors_->currentText(), false);
    if (name.isEmpty())
        return _ERROR;
    speeder->Name = name;
    speeder->SetDevice(devices_->currentIndex());
    speeder->SensorID = sensors_->currentData().toInt();
    return _OK;
}

void _mbmsentinel::OnDesignerUpdateSpeeder(_speeder* speeder)
{
    _sentinel::OnDesignerUpdateSpeeder(speeder);
    // The gauge is read again only when the page was applied.
    if (auto* mbm = qobject_cast<_smbm*>(speeder); mbm && ApplyPage(mbm) == _OK)
        mbm->RefreshNow(false);
}

_result _mbmsentinel::OnDesignerAddSpeeder(_speeder*& speeder)
{
    speeder = nullptr;
    if (!sensors_ || sensors_->currentIndex() < 0) {
        TraceAssert(false, u"_mbmsentinel.OnDesignerAddSpeeder: SensorCOMBO.ItemIndex==%d", sensors_ ? sensors_->currentIndex() : -1);
        return _ERROR;
    }
    if (!devices_ || devices_->currentIndex() < 0) {
        TraceAssert(false, u"_mbmsentinel.OnDesignerAddSpeeder: DeviceCOMBO.ItemIndex==%d", devices_ ? devices_->currentIndex() : -1);
        return _ERROR;
    }
    auto* made = new _smbm(this);
    // The reader is set here already, because ApplyPage calls SetDevice before AddSpeeder has had
    // its turn.
    made->SetEngine(reader_);
    // ApplyPage runs first, so a gauge without a name or sensor is not added. After either failure
    // it is still owned here.
    if (ApplyPage(made) != _OK || AddSpeeder(made) != _OK) {
        delete made;
        return _ERROR;
    }
    speeder = made;
    // From now on the page edits the new gauge: coming back to its device selects its sensor
    // again.
    edited_ = made;
    return _sentinel::OnDesignerAddSpeeder(speeder);
}

bool _smbm::OnCreateDesigner(QWidget* page)
{
    _gspeeder::OnCreateDesigner(page);
    QLabel* unitLabel = PageLabel(page, 10, kTextUnit);
    auto* unit = PageInput(page, unitLabel, new QLineEdit(Extension));
    unit->setObjectName(QStringLiteral("UnitEDIT"));
    connect(unit, &QLineEdit::textChanged, this, [this](const QString& text) {
        Extension = text;
        UpdateValueText();
        RefreshDisplay(true);
    });
    QLabel* limitLabel = PageLabel(page, unit->geometry().bottom() + 1 + 8, kTextMaximum);
    auto* limit = PageInput(page, limitLabel, new QSpinBox, 100);
    limit->setObjectName(QStringLiteral("LimitSPIN"));
    // The range must come before the value, as a spin box ends at 99 by default. A Total of
    // 2500000 is shown as 1000000, but it stays as it is until the user edits, since the
    // connection is made after the filling.
    limit->setRange(0, 1000000);
    limit->setValue(int(Total));
    connect(limit, &QSpinBox::valueChanged, this, [this](int value) {
        Total = value;
        UpdateValueText();
        RefreshDisplay(true);
    });
    // Only gauges of device 0 get the temperature scale below.
    if (DeviceID != 0)
        return true;
    QLabel* unitsLabel = PageLabel(page, limit->geometry().bottom() + 1 + 8, kTextUnits);
    auto* units = PageInput(page, unitsLabel, new QComboBox, 100);
    units->setObjectName(QStringLiteral("UnitsCOMBO"));
    EngineTexts* texts = Engine<EngineTexts>();
    units->addItem(texts ? texts->LanguageText(kTextCelsius) : QString());
    units->addItem(texts ? texts->LanguageText(kTextCelsius + 1) : QString());
    // The list's index is the stored value, so 0 and 1 are valid. Any other value is traced and
    // shown as 0, and remains stored until the user picks a scale.
    if (TemperatureUnits >= 0 && TemperatureUnits < units->count()) {
        units->setCurrentIndex(TemperatureUnits);
    } else {
        TraceAssert(false, u"_smbm.OnCreateDesigner: Temperature Units invalid: %d", TemperatureUnits);
        units->setCurrentIndex(0);
    }
    connect(units, &QComboBox::currentIndexChanged, this, [this](int index) {
        TemperatureUnits = index;
        RefreshDisplay(true);
    });
    return true;
}

} // namespace sorvane
