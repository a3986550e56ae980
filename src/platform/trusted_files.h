#pragma once

#include <filesystem>
#include <string>

namespace crearbd::platform {

// Files and folders whose content the tool, running as root, trusts: they must be out of
// reach of every other account. Each check throws platform::SettingsError with a Spanish
// text that names the file and what is wrong with it, never its content.

// The folder of the bulk-load files: it and each folder above it (as written and as its
// links lead) must be owned by root or by the caller, and writable by no one else. A folder
// above it that others may write is accepted only when it is root's and sticky, as /tmp and
// /var/tmp are: there nobody else can rename or remove what root or the caller owns.
// Returns the folder. `use` completes "La carpeta de ..." in the texts: what the folder is
// for ("carga", "informes").
std::filesystem::path trustedFolder(const std::filesystem::path& folder,
                                    const std::string& use = "carga");

// The credentials file: when it exists, it must be owned by the caller or by root.
void checkOwnedFile(const std::string& path);

// The password file of the text mode, read whole: a regular file of the caller (or root),
// not readable or writable by other accounts, not empty and at most 4 KiB. Its first line
// is the password (a final CR LF or LF removed). Opening never waits on a FIFO or a device.
std::string readPasswordFile(const std::string& path);

// Where the installed program, which has no folder of its own to write in, keeps its
// bulk-load files when the credentials do not name one.
inline constexpr const char* kInstalledBulkFolder = "/var/lib/crearbd/carga";
// The folder of the bulk-load files when the credentials name none: the installed
// program's (for an executable in /usr/sbin), else the executable's own folder.
std::filesystem::path defaultBulkFolder(const std::filesystem::path& executableFolder);

}  // namespace crearbd::platform
