#pragma once

#include <filesystem>

namespace crearbd::migration {

// The lock of a bulk folder: one migration at a time writes bulk files into a folder, and
// the clean-up of leftover files removes only what no running migration holds. An
// exclusive lock (flock) on the file "crearbd-carga.lock" in the folder, created private
// when missing and left there; the lock goes with the process, however it ends.
class BulkFolderLock {
  public:
    // Takes the lock, waiting a moment for a clean-up that holds it; not held() when a
    // migration holds it. Throws
    // std::runtime_error, in Spanish and naming the file, when the lock file cannot be
    // opened.
    static BulkFolderLock take(const std::filesystem::path& folder);
    // Takes the lock only when nobody holds it: held() says whether it did. A folder whose
    // lock file cannot be opened is not held either.
    static BulkFolderLock tryTake(const std::filesystem::path& folder);

    BulkFolderLock(BulkFolderLock&& other) noexcept;
    BulkFolderLock& operator=(BulkFolderLock&&) = delete;
    BulkFolderLock(const BulkFolderLock&) = delete;
    BulkFolderLock& operator=(const BulkFolderLock&) = delete;
    ~BulkFolderLock();

    bool held() const { return fd_ >= 0; }

  private:
    explicit BulkFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace crearbd::migration
