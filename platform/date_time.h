#pragma once
// TDateTime: a double counting days since 1899-12-30, local time, with the
// time of day as the fraction.
#include <cstdint>
#include <ctime>

namespace platform {

using TDateTime = double;

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0, int msec = 0);
// Returns false for a value outside the years 1..9999.
bool DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
TDateTime Now();
TDateTime FromTimeT(std::time_t t);

}  // namespace platform
