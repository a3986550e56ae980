#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "safety/client_program.h"
#include "safety/copy_folder.h"

namespace crearbd::safety {

// Where the server's own client programs are: the installed ones (package postgresql-client).
struct ClientPrograms {
    std::filesystem::path pgDump = "/usr/bin/pg_dump";
    std::filesystem::path pgRestore = "/usr/bin/pg_restore";
};

// What pg_restore --list reads in the head of a copy.
struct ArchiveInfo {
    std::string database;  // the database it was made from
    std::string created;   // when, as the archive says it
};

// Copies of databases in pg_dump's custom format, and their restore. Every failure is a
// std::runtime_error whose Spanish text names the database and says why.
class DatabaseCopier {
  public:
    explicit DatabaseCopier(ClientPrograms programs = {}, const std::atomic<bool>* stop = nullptr)
        : programs_(std::move(programs)), stop_(stop) {}

    // Copies `database` (of `databaseSize` bytes on the server) into `folder`, logged in as
    // `login`, for `action`: when the folder has room for the database's size, pg_dump writes
    // a file of the folder without a name (0600), that pg_restore --list must then read as a
    // copy of that database, and which only then takes its name. Nothing of a copy that failed,
    // or whose run was killed, is left. Returns the copy's path.
    std::filesystem::path copy(const CopyFolder& folder, const ServerLogin& login,
                               const std::string& database, std::uintmax_t databaseSize,
                               const std::string& action) const;

    // The head of the archive open on `archiveFd`; throws when pg_restore cannot read it.
    ArchiveInfo readArchive(int archiveFd, const std::string& shownName) const;

    // Puts the archive open on `archiveFd` back into `database` in one transaction
    // (pg_restore --clean --if-exists --single-transaction): all of it, or nothing.
    void restore(const ServerLogin& login, const std::string& database, int archiveFd,
                 const std::string& shownName) const;

  private:
    ArchiveInfo list(const std::string& archive, int inheritedFd,
                     const std::string& shownName) const;
    ClientPrograms programs_;
    const std::atomic<bool>* stop_;
};

}  // namespace crearbd::safety
