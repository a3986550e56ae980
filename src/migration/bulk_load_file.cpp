/*
 * Writes one source table's rows to a text file that the database server loads with COPY, and
 * builds that statement. OutputFile creates the file exclusively and private, and gives it the
 * owner, group and mode of a BulkFileReader before any row is written. BulkLoadFile::write feeds
 * OutputFile batch by batch, optionally through a RowScreen, and deletes the file when there is no
 * row or when anything fails. The destructor also deletes the file. serverFileReader finds the
 * reader from the owner of the server's data directory, and removeLeftoverBulkFiles clears the
 * plans' files only when it can take the folder lock at once.
 */
#include "migration/bulk_load_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "migration/bulk_folder_lock.h"
#include "migration/migration_plan.h"
#include "platform/odbc_connection.h"
#include "platform/sql_text.h"
#include "product/databases.h"

namespace crearbd::migration {
namespace {

// The caller passes errno in, captured before std::string building can change it.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, int error) {
    throw std::runtime_error("No se pudo " + what + " el fichero \"" + file.string() +
                             "\": " + std::strerror(error) + ".");
}

class OutputFile {
  public:
    OutputFile(const std::filesystem::path& path, const BulkFileReader& reader) : path_(path) {
        // O_EXCL and O_NOFOLLOW: the earlier file was removed just before, and a link
        // planted in its place is refused rather than followed. Private from the first
        // byte; then handed to its reader.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) fail("crear", path_, errno);
        // An id of -1 tells fchown to leave that id as it is, so only the fields that were set
        // change.
        const uid_t owner = reader.owner ? *reader.owner : static_cast<uid_t>(-1);
        const gid_t group = reader.group ? *reader.group : static_cast<gid_t>(-1);
        if ((reader.owner || reader.group) && ::fchown(fd_, owner, group) != 0)
            fail("crear", path_, errno);
        // fchmod is not subject to the umask, so the mode ends exactly as reader.mode says.
        if (::fchmod(fd_, reader.mode) != 0) fail("crear", path_, errno);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // Partial writes continue from where they stopped, and EINTR is retried. A zero-byte write is
    // reported as ENOSPC, so the loop cannot spin forever.
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("escribir", path_, errno);
            if (n == 0) fail("escribir", path_, ENOSPC);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // fd_ is cleared before closing, so the destructor never closes the descriptor a second time,
    // even when close fails.
    void close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail("escribir", path_, errno);
    }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace

std::filesystem::path bulkLoadFilePath(const std::filesystem::path& folder,
                                       std::string_view table) {
    // For folder /srv/carga and table "Clientes", the path is /srv/carga/Clientes.txt.
    return folder / (std::string(table) + ".txt");
}

std::string copyStatement(std::string_view table, const std::filesystem::path& file) {
    // The plain name, as sql.txt shows it; the server folds it to the lower-case table.
    std::string sql = "copy ";
    sql += platform::plainIdent(table);
    sql += " from E'";
    // Inside E'' a backslash escapes, so both it and the quote are doubled. A path of /a/o'b\c
    // becomes E'/a/o''b\\c'.
    for (const char c : file.native()) {
        if (c == '\'' || c == '\\') sql += c;
        sql += c;
    }
    sql += '\'';
    return sql;
}

// The cases are tried in order: root, then the server's own user, then a member of the server's
// group, then anyone.
BulkFileReader bulkFileReaderFor(uid_t serverUid, gid_t serverGid, uid_t euid,
                                 const std::vector<gid_t>& groups) {
    if (euid == 0) return {serverUid, std::nullopt, 0600};
    if (euid == serverUid) return {std::nullopt, std::nullopt, 0600};
    if (std::find(groups.begin(), groups.end(), serverGid) != groups.end())
        return {std::nullopt, serverGid, 0640};
    return {std::nullopt, std::nullopt, 0644};
}

BulkFileReader serverFileReader(platform::OdbcConnection& connection) {
    const auto result = connection.query("show data_directory");
    struct stat st {};
    // An empty result, a null value or a failing stat all leave the default reader: no owner
    // change, mode 0644.
    if (result.rows().empty() || !result.rows().front().front() ||
        ::stat(result.rows().front().front()->c_str(), &st) != 0) {
        return {};
    }
    // The first call only counts the groups, and a failure is clamped to zero. The second call
    // fills the vector, and the vector is resized to what it actually returned.
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(0, ::getgroups(0, nullptr))));
    const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(static_cast<std::size_t>(std::max(0, count)));
    // getgroups need not include the effective group, so it is added here.
    groups.push_back(::getegid());
    return bulkFileReaderFor(st.st_uid, st.st_gid, ::geteuid(), groups);
}

void removeLeftoverBulkFiles(const std::filesystem::path& folder) {
    // A migration running now holds the folder: its files are not leftovers.
    const auto lock = BulkFolderLock::tryTake(folder);
    // tryTake does not wait. While any migration holds the lock, or the lock file cannot be
    // opened, nothing is removed; the lock is released when this function returns.
    if (!lock.held()) return;
    for (const product::DesktopKind* kind : product::kDesktopKinds) {
        for (const std::string& table : planFor(std::string(kind->database->name)).tablesToFill) {
            // Errors are ignored, so a file that is already missing does not stop the others.
            std::error_code ignored;
            std::filesystem::remove(bulkLoadFilePath(folder, table), ignored);
        }
    }
}

BulkLoadFile::BulkLoadFile(std::filesystem::path path, BulkFileReader reader)
    : path_(std::move(path)), reader_(reader) {}

BulkLoadFile::~BulkLoadFile() { remove(); }

void BulkLoadFile::remove() noexcept {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::size_t BulkLoadFile::write(platform::DesktopRows& source, const Progress& progress,
                                RowScreen* screen) {
    // The earlier file must go first, since OutputFile creates with O_EXCL and would otherwise
    // fail.
    remove();
    std::string_view lines;
    std::size_t batch = 0;
    // With no first batch, no file is created and 0 is returned.
    if (!source.nextLines(lines, batch)) return 0;
    try {
        OutputFile out(path_, reader_);
        std::size_t rows = 0;
        // The source row number of the batch's first line, advanced by the whole batch even when
        // some rows are screened out. With batches of 100, positions are 1, 101, 201.
        std::size_t position = 1;
        std::string kept;
        do {
            if (screen) {
                kept.clear();
                // Only the rows the screen keeps are counted and written.
                rows += screen->screenLines(lines, position, kept);
                position += batch;
                out.write(kept);
            } else {
                out.write(lines);
                rows += batch;
            }
            // Progress receives the full batch size, including screened-out rows.
            if (progress) progress(batch);
        } while (source.nextLines(lines, batch));
        // A failing close throws and is caught below, which deletes the file.
        out.close();
        return rows;
    } catch (...) {
        remove();
        throw;
    }
}

}  // namespace crearbd::migration
