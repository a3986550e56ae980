#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "migration/findings.h"
#include "migration/target_table.h"

namespace crearbd::migration {

// The values of one table's rows checked against its target's columns before they are
// sent, so that a load is not stopped by its first bad row: a null where the column
// refuses nulls, a text longer than its column (blanks past the limit excepted, as the
// server drops them), a number that is not one or is out of its column's range. A row with
// a problem is set aside (not sent) and each of its problems is noted with the row's key:
// its primary-key values, or its position among the table's rows.
class RowScreen {
  public:
    RowScreen(std::string table, const TargetTable& target, std::vector<Problem>& problems);

    // A batch of bulk-load lines (COPY's text format, each ended by LF) whose first row is
    // row `first` of the table (from 1): appends the lines without a problem to `kept` and
    // returns how many they are.
    std::size_t screenLines(std::string_view lines, std::size_t first, std::string& kept);

    // One row as its texts (Windows-1252, nullopt for null), row `position` of the table:
    // true when it may be sent.
    bool screenRow(const std::vector<std::optional<std::string>>& values, std::size_t position);

    std::size_t refused() const { return refused_; }

  private:
    // The problem of a value for column `i`, or nullopt.
    std::optional<std::string> problemOf(std::size_t i,
                                         const std::optional<std::string_view>& value) const;
    bool screen(std::size_t position);

    std::string table_;
    const TargetTable& target_;
    std::vector<std::size_t> key_;
    std::vector<Problem>& problems_;
    // The row being screened: each value's text, unescaped, and whether it is not null.
    std::vector<std::string> texts_;
    std::vector<bool> present_;
    std::size_t refused_ = 0;
};

// Whether a decimal text (sign, digits, a point, an exponent) fits numeric(precision, scale)
// once rounded to `scale` digits; nullopt when it is not a number.
std::optional<bool> fitsNumeric(std::string_view text, int precision, int scale);

}  // namespace crearbd::migration
