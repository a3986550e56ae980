#pragma once

#include <stdexcept>
#include <string>

namespace crearbd::platform {

// A desktop database file that cannot be opened or read. The text is Spanish and names
// the file and the reason; kind() tells the reasons apart.
class DesktopError : public std::runtime_error {
  public:
    enum class Kind {
        Missing,        // the file does not exist
        Unreadable,     // it exists but cannot be read
        NotADatabase,   // it is not a Jet (.mdb) file
        Unsupported,    // a Jet file of a version this tool does not read
        Damaged,        // its structures are broken
        WrongPassword,  // the database password does not match
        NoSuchTable,    // a table or column asked for by name is not in the file
        Changed,        // it is no longer the file that was checked when it was chosen
    };

    DesktopError(Kind kind, const std::string& file, const std::string& reason);

    Kind kind() const { return kind_; }
    // The reason alone, without the file's name.
    const std::string& reason() const { return reason_; }

  private:
    Kind kind_;
    std::string reason_;
};

}  // namespace crearbd::platform
