/*
 * Checks rows against a target table's columns before they are sent, recording each problem and
 * telling the caller which rows to keep. screenLines splits COPY text lines and unescapes each
 * field into texts_ and present_, and screenRow copies a value vector into the same buffers. Both
 * then call screen, which asks problemOf about every column and builds the row's key at the row's
 * first problem. The buffers are reused for each row, so a RowScreen screens one row at a time.
 * fitsNumeric is the decimal range test used for numeric columns.
 */
#include "migration/row_screen.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>

#include "platform/win1252.h"

namespace crearbd::migration {
namespace {

using Kind = TargetColumn::Kind;

// A field of COPY's text format into `text`; false for \N.
bool unescape(std::string_view field, std::string& text) {
    text.clear();
    // Only the exact field \N is null. An escaped backslash followed by N goes through the loop
    // and yields text.
    if (field == "\\N") return false;
    // With no backslash, the field is copied unchanged.
    if (field.find('\\') == std::string_view::npos) {
        text.assign(field);
        return true;
    }
    for (std::size_t i = 0; i < field.size(); ++i) {
        // A lone backslash at the end of the field is kept as it stands.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text += field[i];
            continue;
        }
        const char c = field[++i];
        // The six listed letters become control characters. Any other escaped character, such as a
        // backslash or a tab, stands for itself.
        text += c == 'n'   ? '\n'
                : c == 'r' ? '\r'
                : c == 't' ? '\t'
                : c == 'b' ? '\b'
                : c == 'f' ? '\f'
                : c == 'v' ? '\v'
                           : c;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> integerProblem(std::string_view text, std::int64_t low,
                                          std::int64_t high, const std::string& type) {
    text = trimmed(text);
    // The plus sign is dropped because from_chars accepts only a minus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The text counts as digits only when it was consumed whole, so "12a", "1.5" and an empty text
    // all fail this test.
    const bool digits = !text.empty() && end == text.data() + text.size();
    // Range is tested first: either from_chars overflowed, or the parsed value lies outside the
    // column's bounds, as 40000 does for smallint.
    if (error == std::errc::result_out_of_range ||
        (digits && error == std::errc() && (value < low || value > high)))
        return "número fuera del rango de la columna (" + type + ")";
    if (!digits || error != std::errc()) return "no es un número entero (" + type + ")";
    return std::nullopt;
}

}  // namespace

std::optional<bool> fitsNumeric(std::string_view text, int precision, int scale) {
    text = trimmed(text);
    // The sign is dropped because it does not change how many digits must fit.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // NaN fits any numeric column.
    if (text == "NaN" || text == "nan") return true;
    // An unconstrained numeric takes infinities; one with a precision does not.
    if (text == "Infinity" || text == "inf") return precision < 0;
    std::string digits;
    // The point's position is counted in digits and stays -1 until a point is seen.
    long long point = -1;  // digits before the decimal point
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == '.' && point < 0) {
            point = static_cast<long long>(digits.size());
        } else {
            break;
        }
    }
    // A text with no digits at all, such as "." or "e5", is not a number.
    if (digits.empty()) return std::nullopt;
    if (point < 0) point = static_cast<long long>(digits.size());
    if (i < text.size()) {
        // Anything left after the digits must be an exponent.
        if (text[i] != 'e' && text[i] != 'E') return std::nullopt;
        long long exponent = 0;
        std::string_view rest = text.substr(i + 1);
        if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
        const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
        if (rest.empty() || error != std::errc() || end != rest.data() + rest.size())
            return std::nullopt;
        // For "1.5e3", digits is "15" and point moves from 1 to 4.
        point += exponent;
    }
    // With no precision, any well-formed number fits.
    if (precision < 0) return true;
    // Leading zeros carry no digit of the integer part.
    std::size_t lead = 0;
    while (lead < digits.size() && digits[lead] == '0') ++lead;
    // For "0.05", digits is "005" with point 0. Dropping two zeros leaves "5" with point -2.
    digits.erase(0, lead);
    point -= static_cast<long long>(lead);
    // A value made only of zeros fits any column.
    if (digits.empty()) return true;
    // Rounded to `scale` decimals: the digits kept, and a carry when they are all 9s and the
    // first dropped digit is 5 or more.
    const long long kept = point + scale;
    // Worked example: "9.96" in numeric(2,1) gives digits "996", point 1 and kept 2. The dropped 6
    // rounds 9.9 up to 10.0, so integerDigits becomes 2, which exceeds 2-1 and refuses the value.
    long long integerDigits = std::max(0LL, point);
    if (kept >= 0 && kept < static_cast<long long>(digits.size()) &&
        digits[static_cast<std::size_t>(kept)] >= '5') {
        bool nines = true;
        for (long long k = 0; k < kept; ++k)
            nines = nines && digits[static_cast<std::size_t>(k)] == '9';
        if (nines) integerDigits = std::max(0LL, point + 1);
    }
    // Every digit lies more than one place past the scale, as in 0.0004 at scale 2.
    if (kept < 0) return true;  // rounds to zero
    // numeric(5,2) allows 3 integer digits, so 999.99 fits and 1000 does not.
    return integerDigits <= precision - scale;
}

// Key columns are read once from the target, and the buffers are sized to its column count. The
// target and the problems vector are held by reference, so both must outlive the screen.
RowScreen::RowScreen(std::string table, const TargetTable& target, std::vector<Problem>& problems)
    : table_(std::move(table)),
      target_(target),
      key_(target.keyColumns()),
      problems_(problems),
      texts_(target.columns.size()),
      present_(target.columns.size(), false) {}

std::optional<std::string> RowScreen::problemOf(
    std::size_t i, const std::optional<std::string_view>& value) const {
    const TargetColumn& column = target_.columns[i];
    if (!value) {
        // A null is a problem only in a NOT NULL column, whatever the column's kind.
        if (column.notNull) return "valor nulo en una columna que no admite nulos";
        return std::nullopt;
    }
    switch (column.kind) {
        case Kind::SmallInt:
            return integerProblem(*value, std::numeric_limits<std::int16_t>::min(),
                                  std::numeric_limits<std::int16_t>::max(), column.type);
        case Kind::Integer:
            return integerProblem(*value, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max(), column.type);
        case Kind::BigInt:
            return integerProblem(*value, std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(), column.type);
        case Kind::Numeric: {
            const auto fits = fitsNumeric(*value, column.precision, column.scale);
            if (!fits) return "no es un número (" + column.type + ")";
            if (!*fits) return "número fuera del rango de la columna (" + column.type + ")";
            return std::nullopt;
        }
        case Kind::Chars: {
            // One byte per character: the text is Windows-1252.
            const auto limit = static_cast<std::size_t>(column.length);
            // A negative length is treated as no limit.
            if (column.length < 0 || value->size() <= limit) return std::nullopt;
            // A longer text still passes when everything past the limit is spaces, as "ab  " does
            // in a column of 2.
            if (value->find_first_not_of(' ', limit) == std::string_view::npos) return std::nullopt;
            return "texto de " + std::to_string(value->size()) + " caracteres en una columna de " +
                   std::to_string(limit);
        }
        // Kinds other than the ones listed get no check beyond the null test.
        default:
            return std::nullopt;
    }
}

bool RowScreen::screen(std::size_t position) {
    bool clean = true;
    std::string key;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const std::optional<std::string_view> value =
            present_[i] ? std::optional<std::string_view>(texts_[i]) : std::nullopt;
        const auto problem = problemOf(i, value);
        if (!problem) continue;
        // The key is built once, at the row's first problem, and shared by all of that row's
        // problems. Its values are converted to UTF-8 for the report.
        if (clean) {
            for (const std::size_t k : key_) {
                if (!key.empty()) key += "; ";
                key += target_.columns[k].name + "=" + platform::win1252::toUtf8(texts_[k]);
            }
            // Without key columns, the row is named by the position the caller passed.
            if (key_.empty()) key = std::to_string(position);
        }
        clean = false;
        // A null value is recorded with an empty text.
        problems_.push_back({table_, key, target_.columns[i].name,
                             value ? platform::win1252::toUtf8(*value) : std::string(), *problem});
    }
    // refused_ counts rows, not problems.
    if (!clean) ++refused_;
    return clean;
}

std::size_t RowScreen::screenLines(std::string_view lines, std::size_t first, std::string& kept) {
    std::size_t count = 0;
    std::size_t position = first;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        // Each line keeps its LF so that kept lines are appended exactly as they came. The last
        // line may lack one.
        const std::string_view line =
            lines.substr(0, end == std::string_view::npos ? lines.size() : end + 1);
        lines.remove_prefix(line.size());
        std::string_view body = line;
        if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
        // A CR before the LF is removed for screening only, and kept lines still carry it.
        if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
        std::size_t field = 0;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = body.find('\t', start);
            const std::string_view text = body.substr(
                start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
            // Fields beyond the column count are ignored. An empty line yields a single empty,
            // non-null field.
            if (field < texts_.size()) present_[field] = unescape(text, texts_[field]);
            ++field;
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        // Missing trailing fields count as null, so a NOT NULL column reports them.
        for (; field < texts_.size(); ++field) present_[field] = false;
        if (screen(position)) {
            kept.append(line);
            ++count;
        }
        // The position advances for refused rows too, so every row keeps its own place in the
        // table.
        ++position;
    }
    return count;
}

bool RowScreen::screenRow(const std::vector<std::optional<std::string>>& values,
                          std::size_t position) {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        // Values beyond the column count are ignored, and missing ones are treated as null.
        present_[i] = i < values.size() && values[i].has_value();
        texts_[i] = present_[i] ? *values[i] : std::string();
    }
    return screen(position);
}

}  // namespace crearbd::migration
