#pragma once

// Shared helpers of the desktop tests: a work folder the test server can read, the
// mdb-export tool's view of a table, and whole-file byte edits.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/desktop/desktop_source.h"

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

// A table's rows as the reader sends them for row mode, without any source rule.
inline platform::DesktopRows tableRows(const platform::DesktopSource& source,
                                       const std::string& table) {
    return source.query("", table, platform::reader::Form::Fields);
}

// Little-endian integers inside a file's bytes, as Jet keeps them.
inline std::uint32_t get16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
inline void put16(std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

}  // namespace crearbd::test
