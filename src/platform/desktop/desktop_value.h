#pragma once

#include <cstdint>
#include <string>
#include <variant>

// Columns and values of a desktop (Jet) table, and their text in the run's formats:
// numbers with "." as the decimal separator, dates "mm/dd/yyyy" followed by " hh:mm:ss"
// when there is a time of day, yes/no values "True" and "False". Text is Windows-1252.
namespace crearbd::platform {

enum class DesktopType {
    Boolean,
    Byte,
    Integer,
    Long,
    Currency,
    Single,
    Double,
    DateTime,
    Binary,
    Text,
    Ole,
    Memo,
    Guid,
    Numeric,
    Other,
};

struct DesktopColumn {
    std::string name;  // UTF-8
    DesktopType type = DesktopType::Other;
    int size = 0;       // bytes, as the table defines it
    int precision = 0;  // Numeric only
    int scale = 0;      // Numeric only
};

// Currency as Jet keeps it: the value times 10 000.
struct Currency {
    std::int64_t tenThousandths = 0;
    bool operator==(const Currency&) const = default;
};

// Date/Time as Jet keeps it: days since 1899-12-30 00:00, the fraction being the time of
// day; a date before that day is stored as -(days + time of day).
struct DateTime {
    double days = 0;
    bool operator==(const DateTime&) const = default;
};

// Numeric (Decimal): its exact value as decimal text, "." separator.
struct Decimal {
    std::string text;
    bool operator==(const Decimal&) const = default;
};

// Binary and OLE values: raw bytes.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

// A field's typed value; monostate is null. std::string holds text (Windows-1252).
using FieldValue = std::variant<std::monostate, bool, std::uint8_t, std::int16_t, std::int32_t,
                                Currency, float, double, DateTime, Decimal, std::string, Bytes>;

// The zero of a column's type (a yes/no False, numbers 0, the date 0, the text "0"): what
// "SET column = 0" stores in that column.
FieldValue zeroOf(DesktopType type);

// Text forms, appended to `out`.
void appendInteger(std::int64_t value, std::string& out);
// Exact, with the trailing zeros of the four decimals dropped: -1234.5, 0.0001, 12.
void appendCurrency(std::int64_t tenThousandths, std::string& out);
// The shortest text that reads back as the same double (or float).
void appendDouble(double value, std::string& out);
void appendSingle(float value, std::string& out);
// "mm/dd/yyyy", plus " hh:mm:ss" when the time of day (rounded to the second) is not 0.
// A value outside Jet's years 100..9999 is written as its number.
void appendDateTime(double days, std::string& out);
// Every value in its run form; null appends nothing.
void appendFieldText(const FieldValue& value, std::string& out);
std::string fieldText(const FieldValue& value);

// Jet's day number of a calendar date (today's date for a query's date()).
double jetDayOf(int year, int month, int day);
DateTime today();

}  // namespace crearbd::platform
