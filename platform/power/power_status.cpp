/*
 * Turns the text files of the supplies under one sysfs root into three status bytes.
 * ReadPowerStatus walks the supply directories, counts the mains and USB ones itself and hands
 * each battery to AddBattery, which adds it to a shared BatteryTotals. Line status, percent and
 * flag are worked out after the walk. The percent must come before the flag, which falls back on
 * it.
 */
#include "power_status.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>

namespace sorvane {

namespace {

QString ReadLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

bool ReadNumber(const QString& path, int64_t& value)
{
    bool ok = false;
    // An empty or non-numeric line gives false and sets value to 0, so a caller's default is lost.
    value = ReadLine(path).toLongLong(&ok);
    return ok;
}

struct BatteryTotals {
    int count = 0;
    bool charging = false;
    bool discharging = false;
    int64_t energyNow = 0, energyFull = 0;  // µWh or µAh, summed when every battery has them
    // One battery without a usable pair of figures clears this for good, and LifePercent then
    // turns to the capacity average.
    bool energyComplete = true;
    int64_t capacitySum = 0;
    int capacityCount = 0;
    QString level;  // capacity_level of the first battery that has one
};

void AddBattery(const QString& dir, BatteryTotals& t)
{
    if (ReadLine(dir + "/scope") == QLatin1String("Device"))
        return;
    // A battery without a present file counts as there; a bay that reports 0 is left out.
    int64_t present = 1;
    if (ReadNumber(dir + "/present", present) && present == 0)
        return;
    ++t.count;
    const QString status = ReadLine(dir + "/status");
    t.charging |= status == QLatin1String("Charging");
    t.discharging |= status == QLatin1String("Discharging");
    int64_t now = 0, full = 0;
    if ((ReadNumber(dir + "/energy_now", now) && ReadNumber(dir + "/energy_full", full)) ||
        (ReadNumber(dir + "/charge_now", now) && ReadNumber(dir + "/charge_full", full))) {
        t.energyNow += now;
        t.energyFull += full;
    } else {
        t.energyComplete = false;
    }
    int64_t capacity = 0;
    if (ReadNumber(dir + "/capacity", capacity)) {
        t.capacitySum += capacity;
        ++t.capacityCount;
    }
    const QString level = ReadLine(dir + "/capacity_level");
    if (t.level.isEmpty() && level != QLatin1String("Unknown"))
        t.level = level;
}

int LifePercent(const BatteryTotals& t)
{
    // Adding half of energyFull rounds to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67.
    // The cap covers figures above full.
    if (t.energyComplete && t.energyFull > 0)
        return int(std::min<int64_t>(100, (t.energyNow * 100 + t.energyFull / 2) / t.energyFull));
    if (t.capacityCount > 0)
        return int(std::clamp<int64_t>(t.capacitySum / t.capacityCount, 0, 100));
    return 255;
}

} // namespace

bool ReadPowerStatus(const std::string& sysRoot, PowerStatus& status)
{
    status = {};
    const QDir dir(QString::fromStdString(sysRoot) + "/class/power_supply");
    if (!dir.exists())
        return false;
    int mains = 0, mainsOnline = 0;
    BatteryTotals batteries;
    // Sorted by name, so which battery is the first with a capacity_level does not depend on
    // directory order.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = dir.filePath(name);
        const QString type = ReadLine(path + "/type");
        if (type == QLatin1String("Battery")) {
            AddBattery(path, batteries);
        } else if (type == QLatin1String("Mains") || type == QLatin1String("USB")) {
            ++mains;
            int64_t online = 0;
            if (ReadNumber(path + "/online", online) && online != 0)
                ++mainsOnline;
        }
    }

    if (mains > 0)
        status.ACLineStatus = mainsOnline > 0 ? 1 : 0;
    else if (batteries.count > 0)
        status.ACLineStatus = batteries.discharging ? 0 : 1;
    else
        status.ACLineStatus = 1;

    if (batteries.count == 0) {
        status.BatteryFlag = 128;
        status.LifePercent = 255;
        return true;
    }
    const int percent = LifePercent(batteries);
    status.LifePercent = uint8_t(percent);
    uint8_t flag = 0;
    const QString& level = batteries.level;
    // A reported level wins over the percent: "Normal" sets none of these three bits even at 3
    // percent. Without a level, 4 is critical, 32 low and 67 high, and the unknown 255 has to be
    // kept out of the high branch.
    if (level == QLatin1String("Critical") || (level.isEmpty() && percent < 5))
        flag |= 4;
    else if (level == QLatin1String("Low") || (level.isEmpty() && percent < 33))
        flag |= 2;
    else if (level == QLatin1String("High") || level == QLatin1String("Full") || (level.isEmpty() && percent != 255 && percent > 66))
        flag |= 1;
    if (batteries.charging)
        flag |= 8;
    // A charging battery with neither level nor percent still gives 8; one at 50 percent, not
    // charging and without a level, gives 0.
    status.BatteryFlag = flag == 0 && percent == 255 && level.isEmpty() ? 255 : flag;
    return true;
}

} // namespace sorvane
