#include "platform/desktop/desktop_value.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace crearbd::platform {
namespace {

constexpr std::int64_t kJetEpoch = -25569;  // 1899-12-30 in days since 1970-01-01
// Jet's date range: 100-01-01 .. 9999-12-31 (plus the time of that day).
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958465.0;

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

void appendDigits(unsigned value, int width, std::string& out) {
    char buf[12];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || n < width);
    while (n > 0) out += buf[--n];
}

template <typename Real>
void appendReal(Real value, std::string& out) {
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
    } else {
        char buf[64];
        const auto result = std::to_chars(buf, buf + sizeof buf, value);
        out.append(buf, result.ptr);
    }
}

}  // namespace

FieldValue zeroOf(DesktopType type) {
    switch (type) {
        case DesktopType::Boolean:
            return false;
        case DesktopType::Byte:
            return std::uint8_t{0};
        case DesktopType::Integer:
            return std::int16_t{0};
        case DesktopType::Long:
            return std::int32_t{0};
        case DesktopType::Currency:
            return Currency{};
        case DesktopType::Single:
            return 0.0f;
        case DesktopType::Double:
            return 0.0;
        case DesktopType::DateTime:
            return DateTime{};
        case DesktopType::Numeric:
            return Decimal{"0"};
        case DesktopType::Binary:
        case DesktopType::Ole:
            return Bytes{"0"};
        case DesktopType::Text:
        case DesktopType::Memo:
        case DesktopType::Guid:
        case DesktopType::Other:
            break;
    }
    return std::string("0");
}

void appendInteger(std::int64_t value, std::string& out) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

void appendCurrency(std::int64_t tenThousandths, std::string& out) {
    const bool negative = tenThousandths < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                             : static_cast<std::uint64_t>(tenThousandths);
    if (negative) out += '-';
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, magnitude / 10000);
    out.append(buf, result.ptr);
    unsigned fraction = static_cast<unsigned>(magnitude % 10000);
    if (fraction == 0) return;
    int digits = 4;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    out += '.';
    appendDigits(fraction, digits, out);
}

void appendDouble(double value, std::string& out) { appendReal(value, out); }
void appendSingle(float value, std::string& out) { appendReal(value, out); }

void appendDateTime(double days, std::string& out) {
    if (!(days >= kFirstDay - 1 && days <= kLastDay + 1)) {  // NaN included
        appendDouble(days, out);
        return;
    }
    const double whole = std::trunc(days);
    auto day = static_cast<std::int64_t>(whole);
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
    if (seconds >= 86400) {  // 23:59:59.5 and later round to the next midnight
        seconds -= 86400;
        ++day;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDays(day + kJetEpoch, y, m, d);
    if (y < 100 || y > 9999) {
        appendDouble(days, out);
        return;
    }
    char text[] = "mm/dd/yyyy hh:mm:ss";
    const auto two = [&](std::size_t at, unsigned v) {
        text[at] = static_cast<char>('0' + v / 10);
        text[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, m);
    two(3, d);
    two(6, static_cast<unsigned>(y / 100));
    two(8, static_cast<unsigned>(y % 100));
    if (seconds == 0) {
        out.append(text, 10);
        return;
    }
    two(11, static_cast<unsigned>(seconds / 3600));
    two(14, static_cast<unsigned>(seconds / 60 % 60));
    two(17, static_cast<unsigned>(seconds % 60));
    out.append(text, 19);
}

void appendFieldText(const FieldValue& value, std::string& out) {
    struct Visitor {
        std::string& out;
        void operator()(std::monostate) const {}
        void operator()(bool b) const { out += b ? "True" : "False"; }
        void operator()(std::uint8_t v) const { appendInteger(v, out); }
        void operator()(std::int16_t v) const { appendInteger(v, out); }
        void operator()(std::int32_t v) const { appendInteger(v, out); }
        void operator()(Currency c) const { appendCurrency(c.tenThousandths, out); }
        void operator()(float f) const { appendSingle(f, out); }
        void operator()(double d) const { appendDouble(d, out); }
        void operator()(DateTime t) const { appendDateTime(t.days, out); }
        void operator()(const Decimal& d) const { out += d.text; }
        void operator()(const std::string& s) const { out += s; }
        void operator()(const Bytes& b) const { out += b.data; }
    };
    std::visit(Visitor{out}, value);
}

std::string fieldText(const FieldValue& value) {
    std::string out;
    appendFieldText(value, out);
    return out;
}

double jetDayOf(int year, int month, int day) {
    return static_cast<double>(
        daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kJetEpoch);
}

DateTime today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return DateTime{jetDayOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)};
}

}  // namespace crearbd::platform
