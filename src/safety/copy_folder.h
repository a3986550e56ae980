#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace crearbd::safety {

// The folder of the copies: private to root (0700), each copy 0600, named
// "<database>-<yyyymmdd-hhmmss>-<action>.dump" after the moment it was made (local time).
class CopyFolder {
  public:
    // Makes the folder where it is missing (0700; a folder above it that is missing too,
    // 0755), once the nearest folder above that exists has passed the checks of
    // platform::trustedFolder; then checks the folder itself the same way, and refuses it when
    // other accounts may enter it. Throws platform::SettingsError, in Spanish, naming the
    // folder.
    static CopyFolder prepare(const std::filesystem::path& folder);

    const std::filesystem::path& path() const { return path_; }
    // The bytes that may still be written into the folder.
    std::uintmax_t freeSpace() const;

    static std::string fileName(const std::string& database, std::time_t when,
                                const std::string& action);
    // Whether `fileName` is exactly a name that fileName gives for `database`.
    static bool isCopyOf(const std::string& fileName, const std::string& database);

    // The copies of `database`, newest first (by modification time, then by name).
    std::vector<std::filesystem::path> copiesOf(const std::string& database) const;
    // Removes all but the newest `keep` copies of `database`; files of any other name stay,
    // and so does `spared` (the copy being restored). Returns what it removed.
    std::vector<std::filesystem::path> keepNewest(const std::string& database, int keep,
                                                  const std::filesystem::path& spared = {}) const;

  private:
    explicit CopyFolder(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

// "8.1 MB (8468480 bytes)": a size as people read it, with the exact figure.
std::string sizeText(std::uintmax_t bytes);

}  // namespace crearbd::safety
