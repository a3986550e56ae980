#pragma once

#include <string>
#include <vector>

namespace crearbd::lector::mdb {

class TableReader;

struct LiveTable {
    unsigned long tdefPage;
    std::string name;  // Windows-1252
};

// The user tables that the catalog's live rows name, in the catalog's order, read with
// the checks and the row flags of the table reader: an object of type 1 (a local table)
// whose Flags hold neither system bit, at the definition page of its Id. Throws
// DesktopError (Damaged) naming `file`.
std::vector<LiveTable> liveUserTables(TableReader& catalog, const std::string& file);

}  // namespace crearbd::lector::mdb
