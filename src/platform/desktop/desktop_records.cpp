/*
 * Implements the DesktopRecords helpers on top of its virtual accessors, and DesktopRecordSet, a
 * cursor over rows held in memory. fieldIndex, text and appendField work on any record source
 * through columns, isNull and appendText.
 */
#include "platform/desktop/desktop_records.h"

#include <stdexcept>

#include "platform/desktop/jet_text.h"

namespace crearbd::platform {

std::optional<std::size_t> DesktopRecords::fieldIndex(std::string_view name) const {
    // Both sides pass through jet::foldedName, so the lookup ignores how the name is cased. The
    // first matching column wins, and nothing is returned when no column matches.
    const std::string wanted = jet::foldedName(name);
    const auto& cols = columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (jet::foldedName(cols[i].name) == wanted) return i;
    }
    return std::nullopt;
}

std::string DesktopRecords::text(std::size_t field) const {
    std::string out;
    appendText(field, out);
    return out;
}

bool DesktopRecords::appendField(std::size_t field, std::string& out) const {
    // A null field leaves out untouched and returns false, so callers can tell null from empty
    // text.
    if (isNull(field)) return false;
    appendText(field, out);
    return true;
}

DesktopRecordSet::DesktopRecordSet(std::vector<DesktopColumn> columns,
                                   std::vector<std::vector<FieldValue>> rows)
    : columns_(std::move(columns)), rows_(std::move(rows)) {
    // Rows must match the column count, so a field index that is valid for the columns is also
    // valid for every row.
    for (const auto& row : rows_) {
        if (row.size() != columns_.size())
            throw std::invalid_argument("DesktopRecordSet: fila con otro número de campos");
    }
}

const FieldValue& DesktopRecordSet::cell(std::size_t field) const {
    // With no current record this throws out_of_range, and at() also throws for a field past the
    // row's width.
    if (eof()) throw std::out_of_range("no hay registro actual");
    return rows_[current_].at(field);
}

bool DesktopRecordSet::isNull(std::size_t field) const {
    return std::holds_alternative<std::monostate>(cell(field));
}

FieldValue DesktopRecordSet::value(std::size_t field) const { return cell(field); }

void DesktopRecordSet::appendText(std::size_t field, std::string& out) const {
    appendFieldText(cell(field), out);
}

}  // namespace crearbd::platform
