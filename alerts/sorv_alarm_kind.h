// The Alarm sentinel: alarms the user makes on its designer page; none at
// the first run. Its page names an alarm and sets its moment; adding makes
// a new alarm, updating moves an existing one to the new moment and arms it
// again. Names are the alarms' settings keys, so two alarms may not share a
// name in any spelling; the user is told when the name is taken.
#pragma once

#include "sorv_sentinels.h"

#include <QDateTime>
#include <QPointer>

#include <functional>

namespace sorvane {

class AlarmSentinelPage;

class _alarmsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Alarm Sentinel";
    explicit _alarmsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_alarmsentinel"); }

    // The wall clock of the page (the system's unless a test replaces it).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };
    AlarmSentinelPage* Page() const { return page_; }

    bool OnCreateDesigner(QWidget* sentinelPage, QWidget* speederPage, _speeder* speeder) override;
    _result OnDesignerAddSpeeder(_speeder*& speeder) override;
    void OnDesignerUpdateSpeeder(_speeder* speeder) override;

private:
    // Tells the user the name is taken.
    void ReportTaken(const QString& name) const;

    QPointer<AlarmSentinelPage> page_;
};

} // namespace sorvane
