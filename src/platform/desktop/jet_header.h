#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The header page of a Jet file, read without libmdb: which format it is and which
// database password it keeps.
namespace crearbd::platform::jet {

class Header {
  public:
    // Reads and checks page 0 of the open file `fd` (its size `fileSize`). Throws
    // DesktopError naming `file` when it is not a Jet file, is of a version this tool does
    // not read (Jet 3 and Jet 4 are read; Access 2007 and later are not), or is cut short.
    static Header read(int fd, std::uint64_t fileSize, const std::string& file);

    bool jet3() const { return jet3_; }
    std::size_t pageSize() const { return jet3_ ? 2048 : 4096; }
    std::uint64_t pageCount() const { return pageCount_; }

    // True when the file keeps no password, or keeps exactly `utf8` (case counts).
    bool acceptsPassword(std::string_view utf8) const;

  private:
    bool jet3_ = false;
    std::uint64_t pageCount_ = 0;
    std::u16string password_;  // Jet 4
    std::string password3_;    // Jet 3, Windows-1252
};

}  // namespace crearbd::platform::jet
