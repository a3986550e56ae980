#pragma once

// Shared helpers of the desktop tests: a work folder the test server can read, the
// mdb-export tool's view of a table, and whole-file byte edits.

#include <filesystem>
#include <string>
#include <vector>

namespace crearbd::test {

// A folder beside the test executable (the build folder is readable by the server's OS
// user), emptied on first use.
std::filesystem::path desktopWorkDir();

// What a tool (mdb-tables, mdb-schema, ...) prints on its standard output; throws when
// it fails.
std::string runTool(const std::vector<std::string>& args);

// The rows of `table` as mdb-export prints them: no header, no quoting, fields split on
// 0x01 and rows on 0x02, dates as "%m/%d/%Y %H:%M:%S", text in UTF-8.
std::vector<std::vector<std::string>> mdbExport(const std::filesystem::path& file,
                                                const std::string& table);

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace crearbd::test
