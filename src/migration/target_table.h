#pragma once

#include <map>
#include <string>
#include <vector>

#include "migration/findings.h"

namespace crearbd::platform {
class DesktopSource;
class OdbcConnection;
}  // namespace crearbd::platform

namespace crearbd::migration {

// A column of a target table, as its catalog defines it (sql/TargetColumns.sql).
struct TargetColumn {
    enum class Kind {
        SmallInt,
        Integer,
        BigInt,
        Numeric,
        Float,
        Chars,
        Text,
        Boolean,
        Date,
        Bytes,
        Other
    };
    std::string name;
    std::string type;  // as format_type writes it
    Kind kind = Kind::Other;
    int length = -1;     // Chars: the character limit, -1 for none
    int precision = -1;  // Numeric: -1 for none
    int scale = -1;
    bool notNull = false;
    int key = 0;  // position in the primary key, from 1; 0 outside it
};

struct TargetTable {
    std::vector<TargetColumn> columns;  // in the order of the table's columns
    // The positions of the primary key's columns, in the key's order; empty without one.
    std::vector<std::size_t> keyColumns() const;
};

// The targets of `tables` (names as the plan writes them), by plan name; a table the
// database lacks is not there.
std::map<std::string, TargetTable> readTargetTables(platform::OdbcConnection& connection,
                                                    const std::vector<std::string>& tables);

// The tables of the plan whose desktop source does not match their target: another number
// of columns, or a column whose target type cannot hold the source's kind of value (a text
// into a number or a date, a date into a number, a binary value into anything but bytes or
// text). Read from the source's description, before anything changes. The table that reads
// the newest voucher alone is the tool's own query and is not compared.
std::vector<Problem> columnMismatches(const platform::DesktopSource& source,
                                      const std::vector<std::string>& tables,
                                      const std::map<std::string, TargetTable>& targets);

}  // namespace crearbd::migration
