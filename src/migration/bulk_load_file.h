#pragma once

// The bulk-load text file: the rows of one source table, as lines of COPY's text format
// (rules/copy_text.h) that the desktop reader writes, for the server to load with
// "copy <table> from '<file>'", so that every value reads back exactly as the source
// holds it. The server reads the file in the session's client_encoding: SQL_ASCII on the
// tool's connections, which passes the bytes through unchanged.
//
// The migration, for each table that travels in bulk:
//
//     const auto path = bulkLoadFilePath(executableFolder, entry);  // <folder>/<entry>.txt
//     BulkLoadFile file(path);        // the file is deleted when `file` goes, come what may
//     auto rows = source.query(database, entry, platform::reader::Form::CopyText);
//     if (file.write(rows, [&](std::size_t n) { stepBar(n); }) == 0) return;  // no file
//     const std::string sql = copyStatement(entry, path);
//     writeDiagnostic("sql.txt", sql);
//     connection.executeBytes(sql);   // inside the migration's transaction
//
// The folder must be one the server's OS user can traverse. The file holds the office's
// customers: it is readable by the server's OS user and by nobody else where that can be
// arranged (see BulkFileReader).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "migration/row_screen.h"
#include "platform/desktop/desktop_source.h"
#include "rules/copy_text.h"

namespace crearbd::platform {
class OdbcConnection;
}

namespace crearbd::migration {

// Who reads a bulk file besides the tool, and so its owner, group and mode: run as root,
// the file is handed to the server's OS user (mode 0600); otherwise it is shared with the
// server's group when the user belongs to it (0640), and readable by all (0644) only when
// neither can be arranged.
struct BulkFileReader {
    std::optional<uid_t> owner;
    std::optional<gid_t> group;
    mode_t mode = 0644;
};

// The reader for a server whose data directory belongs to `serverUid`:`serverGid`, for a
// process with effective user `euid` in the groups `groups`.
BulkFileReader bulkFileReaderFor(uid_t serverUid, gid_t serverGid, uid_t euid,
                                 const std::vector<gid_t>& groups);
// The reader for the server behind `connection`, which runs on this machine: the owner of
// its data directory. When that cannot be found, the file is left readable by all.
BulkFileReader serverFileReader(platform::OdbcConnection& connection);

// Where a migration writes its bulk files, and for whom.
struct BulkFileTarget {
    std::filesystem::path folder;
    BulkFileReader reader;
};

// Removes the bulk files of every plan's tables from `folder`, left there by a run that was
// killed while loading one. Nothing else in the folder is touched, and nothing at all while
// a migration holds the folder (BulkFolderLock).
void removeLeftoverBulkFiles(const std::filesystem::path& folder);

// The file of a plan entry: `folder` / (`table` + ".txt"), the name as the plan writes it.
std::filesystem::path bulkLoadFilePath(const std::filesystem::path& folder, std::string_view table);

// "copy <table> from E'<file>'": the file's path as an SQL literal with every quote and
// backslash doubled, so that no character of a folder's name can end the literal or change the
// statement. The path keeps the file system's bytes: send the statement with
// executeBytes. `table` is a name of the migration plan, written plain as sql.txt shows it;
// std::invalid_argument when it is not a plain identifier.
std::string copyStatement(std::string_view table, const std::filesystem::path& file);

// One table's file. Owns it: the destructor deletes it.
class BulkLoadFile {
  public:
    // Called after each batch of records written, with the number in that batch.
    using Progress = std::function<void(std::size_t rowsAdded)>;

    explicit BulkLoadFile(std::filesystem::path path, BulkFileReader reader = {});
    ~BulkLoadFile();
    BulkLoadFile(const BulkLoadFile&) = delete;
    BulkLoadFile& operator=(const BulkLoadFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes every remaining record of `source`, replacing any earlier file of that name,
    // and returns how many it wrote. With no record, no file is left (an earlier one is
    // deleted too) and 0 is returned. Throws std::runtime_error, in Spanish and naming the
    // file, when the file cannot be created or written; what was written is deleted. With a
    // `screen`, the rows it sets aside are not written, nor counted.
    std::size_t write(platform::DesktopRows& source, const Progress& progress = {},
                      RowScreen* screen = nullptr);

    // Deletes the file now, if there is one.
    void remove() noexcept;

  private:
    std::filesystem::path path_;
    BulkFileReader reader_;
};

}  // namespace crearbd::migration
