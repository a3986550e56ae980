#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace crearbd::migration {

// One row (or one table) that the target would refuse. Every text is UTF-8; `value` is
// the office's data and goes nowhere but the private report file.
struct Problem {
    std::string table;    // as the plan writes it
    std::string row;      // its key ("col=value; ..."), or its position in the table, from 1
    std::string column;   // the column, or the constraint's columns
    std::string value;    // what the row holds there, empty for a null
    std::string problem;  // what is wrong, in Spanish
};

// What one table of a migration or a check came to.
struct TableSummary {
    std::string table;
    std::size_t read = 0;      // rows of the desktop table
    std::size_t loaded = 0;    // rows loaded, or that a migration would load
    std::size_t setAside = 0;  // left out by the source rules (orphans, older vouchers)
    std::size_t refused = 0;   // rows with a problem
    double seconds = 0;
};

// What a migration or a check found: every problem, and each table's summary in the
// order of the plan.
struct Findings {
    std::vector<Problem> problems;
    std::vector<TableSummary> tables;

    TableSummary& summaryOf(const std::string& table);
};

}  // namespace crearbd::migration
