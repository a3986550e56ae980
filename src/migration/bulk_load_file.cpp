#include "migration/bulk_load_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace crearbd::migration {
namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& file, int error) {
    throw std::runtime_error("No se pudo " + what + " el fichero \"" + file.string() +
                             "\": " + std::strerror(error) + ".");
}

class OutputFile {
  public:
    explicit OutputFile(const std::filesystem::path& path) : path_(path) {
        // O_EXCL and O_NOFOLLOW: the earlier file was removed just before, and a link
        // planted in its place is refused rather than followed.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) fail("crear", path_, errno);
        if (::fchmod(fd_, 0644) != 0) fail("crear", path_, errno);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("escribir", path_, errno);
            if (n == 0) fail("escribir", path_, ENOSPC);
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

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
    return folder / (std::string(table) + ".txt");
}

std::string copyStatement(std::string_view table, const std::filesystem::path& file) {
    std::string sql = "copy ";
    sql += table;
    sql += " from E'";
    for (const char c : file.native()) {
        if (c == '\'' || c == '\\') sql += c;
        sql += c;
    }
    sql += '\'';
    return sql;
}

BulkLoadFile::BulkLoadFile(std::filesystem::path path) : path_(std::move(path)) {}

BulkLoadFile::~BulkLoadFile() { remove(); }

void BulkLoadFile::remove() noexcept {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::size_t BulkLoadFile::write(platform::DesktopRows& source, const Progress& progress) {
    remove();
    std::string_view lines;
    std::size_t batch = 0;
    if (!source.nextLines(lines, batch)) return 0;
    try {
        OutputFile out(path_);
        std::size_t rows = 0;
        do {
            out.write(lines);
            rows += batch;
            if (progress) progress(batch);
        } while (source.nextLines(lines, batch));
        out.close();
        return rows;
    } catch (...) {
        remove();
        throw;
    }
}

}  // namespace crearbd::migration
