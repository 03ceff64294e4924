// Calendar arithmetic for date values: Julian day numbers, proleptic
// Gregorian calendar, years 1 to 9999.
#include "platform/value/value.h"

#include <cstdio>

namespace dovrel {

// Turns calendar dates into Julian day numbers, and into and out of YYYYMMDD text. Both
// conversions that yield a day number end in the range check here, so 30 February becomes 0, the
// empty date, instead of rolling into March. In the other direction, zero and negative day numbers
// give zero parts or eight blanks.
bool validYmd(int y, int m, int d) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int dim = days[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) dim = 29;
    return d <= dim;
}

int32_t dateFromYmd(int y, int m, int d) {
    if (!validYmd(y, m, d)) return 0;
    // Fliegel & Van Flandern.
    long a = (14 - m) / 12;
    // Years are counted from March, so a leap day falls at the end: 1 Jan 2000 has a = 1, yy =
    // 6799 and mm = 10, and comes out as 2451545.
    long yy = y + 4800 - a;
    long mm = m + 12 * a - 3;
    return static_cast<int32_t>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
}

void ymdFromDate(int32_t jd, int& y, int& m, int& d) {
    if (jd <= 0) {
        y = m = d = 0;
        return;
    }
    long a = static_cast<long>(jd) + 32044;  // in long: jd may be as large as INT32_MAX
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long dd = (4 * c + 3) / 1461;
    long e = c - 1461 * dd / 4;
    long mm = (5 * e + 2) / 153;
    d = static_cast<int>(e - (153 * mm + 2) / 5 + 1);
    m = static_cast<int>(mm + 3 - 12 * (mm / 10));
    y = static_cast<int>(100 * b + dd - 4800 + mm / 10);
}

std::string dateToDtos(int32_t date) {
    if (date <= 0) return std::string(8, ' ');
    int y, m, d;
    ymdFromDate(date, y, m, d);
    char buf[36];  // room for any three ints, so the text is never cut
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

// Only the first eight characters are read; text after them is ignored.
int32_t dateFromDtos(std::string_view t) {
    if (t.size() < 8) return 0;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        v[i] = t[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    int m = v[4] * 10 + v[5];
    int d = v[6] * 10 + v[7];
    return dateFromYmd(y, m, d);
}

}  // namespace dovrel
