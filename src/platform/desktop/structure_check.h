#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace crearbd::platform::jet {

class Header;

struct CheckedTable {
    std::string name;  // UTF-8
    unsigned long tdefPage = 0;
    std::uint64_t rows = 0;  // the rows actually read
};

// Reads the whole file in a child process, exactly as the desktop database reads it
// later (the catalog, every user table, every row, every long value), and returns its
// user tables with their row counts. Throws DesktopError (Damaged) when the child finds
// a fault, dies or does not finish in time. See structure_check.cpp for why.
std::vector<CheckedTable> checkStructures(const std::string& path, const std::string& file,
                                          const Header& header);

}  // namespace crearbd::platform::jet
