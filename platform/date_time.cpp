/*
 * Converts between calendar dates and TDateTime values through a day count relative to 1970-01-01.
 * DaysFromCivil and CivilFromDays map dates to and from that count, and kEpochOffset shifts it to
 * the 1899-12-30 origin. Decoding splits the whole days from the day fraction and rounds the
 * fraction to milliseconds. FromTimeT and Now take the local wall-clock time through localtime_r.
 */
#include "platform/date_time.h"
#include <chrono>
#include <cmath>

namespace platform {
namespace {

// Days from 0001-01-01 (proleptic Gregorian) to y-m-d, by the civil-from-days
// algorithm, so the whole range 1..9999 needs no table.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day falls last; January and February belong to
    // the previous year.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: March 1 gives 0, and January 1 (m = 1) gives (153 * 10 + 2) / 5
    // = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;  // days since 1970-01-01
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Subtracted from the 1970-based counts so that 1899-12-30 becomes day 0.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);  // 1899-12-30 relative to 1970

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int msec) {
    const double days = double(DaysFromCivil(year, unsigned(month), unsigned(day)) - kEpochOffset);
    const double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    // Before the epoch the fraction still counts forward within the day.
    return days >= 0 ? days + frac : days - frac;
}

bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec) {
    if (!std::isfinite(value) || value < -693593.0 || value > 2958466.0) return false;
    const double whole = std::trunc(value);
    // The fraction is taken without its sign because negative values store the time as days -
    // frac: -1.25 gives whole -1 and 21600000 ms, that is 06:00.
    int64_t ms = std::llrint(std::fabs(value - whole) * 86400000.0);
    int64_t days = int64_t(whole);
    // For example, 0.99999999999 rounds to 86400000 ms and becomes day 1 at 00:00.
    if (ms >= 86400000) {  // rounding reached the next day
        ms -= 86400000;
        days += value >= 0 ? 1 : -1;
    }
    CivilFromDays(days + kEpochOffset, year, month, day);
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    msec = int(ms % 1000);
    return true;
}

TDateTime FromTimeT(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec);
}

TDateTime Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // time_t holds whole seconds, so the milliseconds of the current second are added as a day
    // fraction.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return FromTimeT(t) + double(ms) / 86400000.0;
}

}  // namespace platform
