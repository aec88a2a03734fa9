/*
 * Collects the readings of all hwmon devices into one SensorRecords. The devices are listed and
 * sorted first, then each one's channels are listed, sorted and read. One counter per kind runs
 * across the devices and hands out the record indices, so a kind's entries fill from 0 without
 * gaps.
 */
#include "hwmon.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace sorvane {

namespace {

QString ReadLine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

struct Channel {
    int device;  // 0 temperature, 1 voltage, 2 fan
    int number;
    QString input;
};

} // namespace

bool ReadHwmon(const std::string& sysRoot, SensorRecords& records)
{
    const QDir root(QString::fromStdString(sysRoot) + "/class/hwmon");
    struct Device {
        QString name, path;
    };
    std::vector<Device> devices;
    for (const QString& entry : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
        devices.push_back({ReadLine(root.filePath(entry) + "/name"), root.filePath(entry)});
    std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
        return std::tie(a.name, a.path) < std::tie(b.name, b.path);
    });

    static const QRegularExpression inputName(QStringLiteral("^(temp|in|fan)(\\d+)_input$"));
    // Not reset between devices: after a first device with three temperatures, the next one's
    // start at index 3.
    int counts[SENSOR_DEVICES] = {0, 0, 0};
    for (const Device& device : devices) {
        std::vector<Channel> channels;
        for (const QString& file : QDir(device.path).entryList(QDir::Files | QDir::System)) {
            const QRegularExpressionMatch m = inputName.match(file);
            if (!m.hasMatch())
                continue;
            const QString kind = m.captured(1);
            channels.push_back({kind == u"temp" ? 0 : kind == u"in" ? 1 : 2, m.captured(2).toInt(), file});
        }
        // Numbers compare as integers, so temp2 comes before temp10, which a sort by file name
        // would reverse.
        std::sort(channels.begin(), channels.end(),
                  [](const Channel& a, const Channel& b) { return std::tie(a.device, a.number) < std::tie(b.device, b.number); });
        for (const Channel& c : channels) {
            int& n = counts[c.device];
            // Goes on instead of stopping, since channels of another kind may still have room.
            if (n >= SENSORS_PER_DEVICE)
                continue;
            bool ok = false;
            const double raw = ReadLine(device.path + "/" + c.input).toDouble(&ok);
            if (!ok)
                continue;  // vanished, or a sensor that reports no value now
            const QString prefix = c.input.left(c.input.indexOf(u'_'));
            QString label = ReadLine(device.path + "/" + prefix + "_label");
            if (label.isEmpty())
                label = device.name + u' ' + prefix;
            // The index is taken only once the reading has parsed, so an unreadable channel leaves
            // no hole.
            const size_t i = size_t(n++);
            // 45500 millidegrees give 45.5 and round to 46; 12096 millivolts become 12.096.
            if (c.device == 0)
                records.Temperatures[i] = int32_t(std::lround(raw / 1000.0));
            else if (c.device == 1)
                records.Voltages[i] = raw / 1000.0;
            else
                records.Fans[i] = int32_t(std::lround(raw));
            records.Names[size_t(c.device)][i] = label;
        }
    }
    return counts[0] + counts[1] + counts[2] > 0;
}

} // namespace sorvane
