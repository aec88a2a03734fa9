// The Alarm sentinel's designer page: the alarm's name and its moment (a
// time and a date picker) with three quick settings — now, ten minutes
// later, an hour later. The later ones move the date along when the time
// passes midnight, so snoozing an alarm late in the evening lands on the
// next day.
#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace sorvane {

class AlarmSentinelPage : public QWidget {
    Q_OBJECT
public:
    // clock: the wall clock of the quick settings.
    AlarmSentinelPage(QWidget* page, std::function<QDateTime()> clock);

    QLineEdit* NameEdit() const { return name_; }
    QTimeEdit* TimePicker() const { return time_; }
    QDateEdit* DatePicker() const { return date_; }
    QPushButton* NowButton() const { return now_; }
    QPushButton* TenMinutesButton() const { return tenMinutes_; }
    QPushButton* HourButton() const { return hour_; }

    // The page's moment: the date picker's date at the time picker's time.
    QDateTime AlarmTime() const;
    void SetAlarmTime(const QDateTime& moment);

private:
    void MoveOn(int seconds);

    std::function<QDateTime()> clock_;
    QLineEdit* name_;
    QTimeEdit* time_;
    QDateEdit* date_;
    QPushButton* now_;
    QPushButton* tenMinutes_;
    QPushButton* hour_;
};

} // namespace sorvane
