// Date-time pictures: the user-editable formats of the clock, up-time and
// alarm readouts ("hh:mm:ss   dd/mm/yyyy", "hh:mm:ss dd \"days\"").
//
// Letters stand for parts of the value and everything else is copied; text
// in double or single quotes is copied without them. The parts come as plain
// numbers, so the same picture serves a moment and a length of time (where
// the elapsed years, months and days fill the date elements). Names of days
// and months and the locale's date and time come from the given locale.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>

namespace sorvane {

struct PictureValue {
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
    int DayOfWeek = 0;  // 1 Monday … 7 Sunday; 0 for a length of time

    static PictureValue Moment(const QDateTime& moment);
    // The local wall time now, from the C library without QDateTime's costs
    // (the zone is read again when TZ changes, else once a minute).
    static PictureValue Now();
    // A length of time: the days counted as a date from 1 January of year 1
    // (elapsed years and months become the year and month, the rest the day).
    static PictureValue Elapsed(int64_t milliseconds);
    // A time left: the whole number of days is the day, no years or months.
    static PictureValue Left(int64_t milliseconds);

    bool operator==(const PictureValue&) const = default;
};

// The picture applied to the value; false (text undefined) when the picture
// cannot be applied (a quote left open).
bool FormatPicture(const QString& picture, const PictureValue& value, QString& text, const QLocale& locale = QLocale());

} // namespace sorvane
