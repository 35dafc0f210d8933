/*
 * Both conversions fill a local struct through the platform's reentrant call; Windows takes the
 * result pointer first, POSIX takes it last.
 */
#include "report/local_time.h"

std::tm toLocalTime(std::time_t calendarTime) {
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &calendarTime);
#else
    localtime_r(&calendarTime, &local);
#endif
    return local;
}

std::tm toUtcTime(std::time_t calendarTime) {
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &calendarTime);
#else
    gmtime_r(&calendarTime, &utc);
#endif
    return utc;
}
