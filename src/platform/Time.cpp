#include "platform/Time.h"

#include <cmath>
#include <cstdio>

namespace platform {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
long long daysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(long long days) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long year = static_cast<long long>(yearOfEra) + era * 400;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {year + (month <= 2), month, day};
}

bool isLeap(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(long long year, unsigned month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

enum class Fraction { Optional, Required, Forbidden };

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool digits(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return false;
            value = value * 10 + (text_[pos_++] - '0');
        }
        return true;
    }
    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
    bool atDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    char next() { return text_[pos_++]; }
    bool done() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

std::optional<TimePoint> parse(std::string_view text, Fraction fraction) {
    Reader in(text);
    int year, month, day, hour, minute, second;
    if (!in.digits(4, year) || !in.literal('-') || !in.digits(2, month) || !in.literal('-') ||
        !in.digits(2, day) || !in.literal('T') || !in.digits(2, hour) || !in.literal(':') ||
        !in.digits(2, minute) || !in.literal(':') || !in.digits(2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    long long nanos = 0;
    if (in.literal('.')) {
        if (fraction == Fraction::Forbidden || !in.atDigit()) return std::nullopt;
        long long scale = 100000000;
        while (in.atDigit()) {
            const int digit = in.next() - '0';
            nanos += digit * scale;
            scale /= 10;
        }
    } else if (fraction == Fraction::Required) {
        return std::nullopt;
    }
    long long offsetSeconds = 0;
    if (in.literal('Z')) {
        // UTC
    } else if (in.peek('+') || in.peek('-')) {
        const int sign = in.next() == '-' ? -1 : 1;
        int offsetHours, offsetMinutes;
        if (!in.digits(2, offsetHours) || !in.literal(':') || !in.digits(2, offsetMinutes) || offsetHours > 23 ||
            offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = sign * (offsetHours * 3600LL + offsetMinutes * 60LL);
    } else {
        return std::nullopt;
    }
    if (!in.done()) return std::nullopt;
    const long long seconds =
        daysFromCivil(year, month, day) * 86400LL + hour * 3600LL + minute * 60LL + second - offsetSeconds;
    return TimePoint(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(seconds) +
                                                                 std::chrono::nanoseconds(nanos)));
}

std::string format(TimePoint time, bool millis) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(time.time_since_epoch());
    long long ms = sinceEpoch.count();
    // duration_cast truncates toward zero; stamps truncate toward the past.
    if (duration_cast<Clock::duration>(milliseconds(ms)) > time.time_since_epoch()) --ms;
    long long secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const long long msPart = ms - secs * 1000;
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const long long secOfDay = secs - days * 86400;
    const Civil c = civilFromDays(days);
    char buffer[64];
    if (millis) {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", c.year, c.month, c.day,
                      secOfDay / 3600, secOfDay / 60 % 60, secOfDay % 60, msPart);
    } else {
        std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", c.year, c.month, c.day,
                      secOfDay / 3600, secOfDay / 60 % 60, secOfDay % 60);
    }
    return buffer;
}

}  // namespace

std::string stampMillis(TimePoint time) { return format(time, true); }
std::string stampSeconds(TimePoint time) { return format(time, false); }

std::optional<TimePoint> parseStamp(std::string_view text) { return parse(text, Fraction::Optional); }
std::optional<TimePoint> parseStampFractional(std::string_view text) { return parse(text, Fraction::Required); }
std::optional<TimePoint> parseStampPlain(std::string_view text) { return parse(text, Fraction::Forbidden); }

double secondsBetween(TimePoint from, TimePoint to) { return Seconds(to - from).count(); }

TimePoint addSeconds(TimePoint time, double seconds) {
    return time + std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
}

TimePoint distantPast() {
    // 0001-01-01T00:00:00Z, as far back as any stamp reads.
    return TimePoint(std::chrono::seconds(-62135596800LL));
}

}  // namespace platform
