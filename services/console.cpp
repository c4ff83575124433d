/*
 * Draws a text progress bar, formats reals into fixed-width fields and answers queries for time,
 * date and platform. The bar is written through the runtime's console stream, and stars_shown
 * carries its state from call to call, so a caller starts each new bar with current 0. The time
 * and date functions read the clock afresh on each call and give fixed values when that fails.
 */
#include "services/console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/recio.h"
#include "platform/sys.h"

namespace {

constexpr int kBarStars = 30;          // stars of a full bar
constexpr int kPlatformCode = 4;       // the code system_kind answers
constexpr int kClockFailure = 99;      // time and date fields when the clock fails
constexpr int kClockFailureYear = 9999;

int stars_shown = 0;                   // stars of the current bar already drawn

void flush_console() { (void)rt::flush(rt::checked(rt::kStdout)); }

} // namespace

void progress_bar(int total, int current) {
    if (total < 1) total = 1;
    // The product needs 64 bits: as an int it would overflow for a current above 71582788. With
    // total 200 and current 50 it is 1500 / 200, so 7 stars.
    std::int64_t count = static_cast<std::int64_t>(current) * kBarStars / total;
    if (count < 0) count = -count;
    if (count > kBarStars) count = kBarStars;
    const int stars = static_cast<int>(count);

    if (current == 0) {
        rt::console_write("\r 10-20-30-40-50-60-70-80-90-100%\n\n");
        stars_shown = 0;
    }
    if (stars > stars_shown) {
        // The blank puts the stars under the ruler's " 10-20-...".
        std::string line = "\r ";
        line.append(static_cast<std::size_t>(stars), '*');
        line += '\r';
        rt::console_write(line);
        if (stars == kBarStars) rt::console_write("\n\n");
        else flush_console();
    }
    stars_shown = stars;
}

void progress_line_end() {
    rt::console_write("\r");
    flush_console();
}

void clear_screen() {
    // Both buffers, the runtime's and stdio's, are emptied first because the command writes to the
    // terminal from another process, and earlier output could otherwise appear after the clearing.
    flush_console();
    std::fflush(stdout);
    if (std::system("clear") != 0) {
        // Nothing to report: a terminal that cannot be cleared stays as it is.
    }
}

void real_to_fixed(float value, int p, char* field, int w, float& out) {
    if (p < 0) p = 0;
    char text[400];
    std::snprintf(text, sizeof text, "%#*.*f", w > 1 ? w - 1 : 0, p, static_cast<double>(value));
    // Reading the text back gives the rounded value: 1.26 with p 1 and w 6 is printed as 1.3 in
    // five characters, and out becomes 1.3.
    out = std::strtof(text, nullptr);
    if (w < 1) return;
    const std::string written(text);
    const std::size_t room = static_cast<std::size_t>(w - 1);
    if (written.size() <= room) {
        written.copy(field, room);
    } else {
        for (std::size_t i = 0; i < room; ++i) field[i] = '*';
    }
    field[w - 1] = ' ';
}

void get_time(int& hour, int& minute, int& second) {
    sys::LocalTime t;
    if (!sys::local_time(t)) {
        hour = minute = second = kClockFailure;
        return;
    }
    hour = t.hour;
    minute = t.minute;
    second = t.second;
}

void get_date(int& day, int& month, int& year) {
    sys::LocalTime t;
    if (!sys::local_time(t)) {
        day = month = kClockFailure;
        year = kClockFailureYear;
        return;
    }
    day = t.day;
    month = t.month;
    year = t.year;
}

void system_kind(int& code) { code = kPlatformCode; }

int recl_unit_kind() { return 1; }

int platform_family(int code) {
    if (code == 1 || code == 10) return 1;
    if (code == 2) return 2;
    if (code >= 3 && code <= 8) return 3;
    return 0;
}
