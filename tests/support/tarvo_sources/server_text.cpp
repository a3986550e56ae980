// What a desktop value looks like once the server holds it, seen through one select list.

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "tarvo_sources.h"

namespace crearbd::test::tarvo {
namespace {

// to_chars in fixed form with no precision writes the shortest digits that read back as the same
// value of Number, with no exponent: 0.125 gives "0.125". A value whose fixed text needs more than
// 128 characters fails and throws.
template <class Number>
std::string shortestFixed(Number value) {
    char buffer[128];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (error != std::errc()) throw std::runtime_error("número fuera de rango");
    return std::string(buffer, end);
}

// The argument counts ten-thousandths, and the fraction is padded to four digits before its
// trailing zeros are dropped. So 123456 gives "12.3456", 12500 gives "1.25", -15000 gives "-1.5"
// and 10000 gives "1". Negating in unsigned arithmetic keeps the most negative int64 in range.
std::string currencyText(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                             : static_cast<std::uint64_t>(tenThousandths);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
    if (const std::uint64_t fraction = magnitude % 10000; fraction != 0) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
        std::string decimals = digits;
        while (decimals.back() == '0') decimals.pop_back();
        text += "." + decimals;
    }
    return text;
}

// Trailing zeros are trimmed only when there is a point: "0.2500" gives "0.25", "12.000" gives
// "12", and "100" stays as it is.
std::string trimmedDecimal(std::string text) {
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

// Days count from 1899-12-30 and any time of day is dropped. For example, 1899-12-29 18:00 is held
// as -1.75, truncates to -1 and gives "1899-12-29".
std::string jetDateText(double days) {
    using namespace std::chrono;
    // A date before 1899-12-30 is kept as -(days + time of day): the whole part, taken
    // toward zero, is the day either way.
    const auto offset = static_cast<int>(std::trunc(days));
    const year_month_day day{sys_days{year{1899} / December / 30} + std::chrono::days{offset}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

std::optional<std::string> serverText(const Value& value, const Column& column) {
    switch (value.kind()) {
        case Value::Kind::Null:
            return std::nullopt;
        case Value::Kind::Boolean:
            return value.integerValue() != 0 ? "true" : "false";
        case Value::Kind::Integer:
            return std::to_string(value.integerValue());
        case Value::Kind::Currency:
            return currencyText(value.integerValue());
        case Value::Kind::Number:
            // A Single column goes back to float first, so the digits are the float's shortest.
            // 0.1f widened to double would print as 0.10000000149011612.
            if (column.type == ColumnType::Single)
                return shortestFixed(static_cast<float>(value.numberValue()));
            return shortestFixed(value.numberValue());
        case Value::Kind::Date:
            return jetDateText(value.numberValue());
        case Value::Kind::Text:
            return value.textValue();
        case Value::Kind::Decimal:
            return trimmedDecimal(value.textValue());
        // Bytes has no text form and falls through to the throw below.
        case Value::Kind::Bytes:
            break;
    }
    throw std::invalid_argument("valor sin texto de servidor en " + column.name);
}

std::vector<std::optional<std::string>> serverRow(const SourceTable& table,
                                                  const std::vector<Value>& row) {
    std::vector<std::optional<std::string>> out;
    out.reserve(row.size());
    // Value i is read against column i, and at() throws out_of_range when a row has more values
    // than the table has columns.
    for (std::size_t i = 0; i < row.size(); ++i)
        out.push_back(serverText(row[i], table.columns.at(i)));
    return out;
}

// Turns each column, on the server, into the same text serverText makes on the desktop side.
// Numerics go through trim_scale to drop trailing zeros, dates through to_char as YYYY-MM-DD, and
// the rest are cast to text. rfind at 0 is a prefix test, so "numeric(12,4)" counts as numeric.
std::string serverSelectList(const std::vector<std::pair<std::string, std::string>>& columns) {
    std::string list;
    for (const auto& [name, type] : columns) {
        if (!list.empty()) list += ", ";
        const std::string quoted = "\"" + name + "\"";
        if (type.rfind("numeric", 0) == 0) {
            list += "trim_scale(" + quoted + ")::text";
        } else if (type == "date") {
            list += "to_char(" + quoted + ", 'YYYY-MM-DD')";
        } else {
            list += quoted + "::text";
        }
    }
    return list;
}

}  // namespace crearbd::test::tarvo
