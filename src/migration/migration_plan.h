#pragma once

#include <string>
#include <vector>

namespace crearbd::migration {

// How a table travels: through a bulk-load file and the server's COPY, or row by row.
enum class TransferMode { Bulk, Row };

// The tables a migration into one database empties and fills, each in order: children
// are emptied before their parents and parents filled before their children. Tables
// filled but not emptied here are emptied by the cascading foreign keys of the schema.
struct MigrationPlan {
    std::vector<std::string> tablesToEmpty;
    std::vector<std::string> tablesToFill;
};

// The plan of "Corsal" or "Empres"; any other name has empty lists.
MigrationPlan planFor(const std::string& database);

// Row mode for LectorCobrador (the name compared in upper case), bulk for the rest.
TransferMode transferModeOf(const std::string& table);

}  // namespace crearbd::migration
