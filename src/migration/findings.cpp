/*
 * Finds a table's summary by its name, appending a zeroed one when none exists yet, so summaries
 * keep the order first asked.
 */
#include "migration/findings.h"

#include <algorithm>

namespace crearbd::migration {

TableSummary& Findings::summaryOf(const std::string& table) {
    const auto found = std::find_if(tables.begin(), tables.end(),
                                    [&table](const TableSummary& t) { return t.table == table; });
    if (found != tables.end()) return *found;
    // A later append can reallocate the vector, which invalidates references returned earlier.
    tables.push_back({table});
    return tables.back();
}

}  // namespace crearbd::migration
