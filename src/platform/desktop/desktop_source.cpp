#include "platform/desktop/desktop_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/desktop/jet_header.h"
#include "platform/desktop/jet_text.h"
#include "platform/desktop/reader_process.h"

namespace crearbd::platform {
namespace {

using Kind = DesktopError::Kind;
using reader::Message;

// What tells one state of a file from another.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static FileIdentity of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The helper said what is not a message of the protocol: it is not to be trusted further.
[[noreturn]] void malformed(ReaderProcess& process) {
    process.fail("su lectura dio un resultado no válido");
}

}  // namespace

struct DesktopSource::Impl {
    std::string path;
    FileDescriptor fd;
    FileIdentity identity;
    ReaderSettings settings;
    std::unique_ptr<ReaderProcess> process;
    std::vector<DesktopTableInfo> tables;
    bool streaming = false;
    mutable bool changed = false;

    ReaderProcess::Clock::time_point idleDeadline() const {
        return ReaderProcess::Clock::now() + settings.idleDeadline;
    }
    // When the rows of a query started now must all have come: a fixed part and a part
    // proportional to the file's size.
    ReaderProcess::Clock::time_point tableDeadline() const {
        const auto mib = static_cast<std::uint64_t>(identity.size) >> 20;
        return ReaderProcess::Clock::now() + settings.tableDeadline +
               settings.tableDeadlinePerMiB * static_cast<std::int64_t>(mib);
    }
};

DesktopSource::DesktopSource(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DesktopSource::DesktopSource(DesktopSource&&) noexcept = default;
DesktopSource& DesktopSource::operator=(DesktopSource&&) noexcept = default;
DesktopSource::~DesktopSource() = default;

DesktopSource DesktopSource::open(const std::string& path, const std::string& password,
                                  ReaderSettings settings) {
    // O_NONBLOCK: a FIFO given as the file must not hang the tool (it is refused below).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            throw DesktopError(Kind::Missing, path, "no existe.");
        throw DesktopError(Kind::Unreadable, path,
                           std::string("no se puede leer: ") + std::strerror(error) + ".");
    }
    std::unique_ptr<Impl> impl(new Impl{path, FileDescriptor(fd), {}, std::move(settings), {}, {}});
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw DesktopError(Kind::NotADatabase, path, "no es una base de datos de Access (.mdb).");
    impl->identity = FileIdentity::of(st);
    const auto header = jet::Header::read(fd, static_cast<std::uint64_t>(st.st_size), path);
    if (!header.acceptsPassword(password))
        throw DesktopError(
            Kind::WrongPassword, path,
            "tiene una contraseña distinta de la configurada para este tipo de fichero.");

    impl->process = std::make_unique<ReaderProcess>(impl->settings, fd, path);
    DesktopSource source(std::move(impl));
    std::string_view payload;
    const auto deadline = ReaderProcess::Clock::now() + source.impl_->settings.checkDeadline;
    Message type;
    try {
        type = source.impl_->process->receive(payload, deadline);
    } catch (const DesktopError& e) {
        source.failed(e);
    }
    try {
        if (type == Message::Error) throw reader::decodeError(payload, path);
        if (type != Message::Tables) malformed(*source.impl_->process);
        source.impl_->tables = reader::decodeTables(payload);
    } catch (const reader::MalformedMessage&) {
        malformed(*source.impl_->process);
    }
    return source;
}

const std::string& DesktopSource::path() const { return impl_->path; }

const std::vector<DesktopTableInfo>& DesktopSource::tables() const { return impl_->tables; }

std::vector<std::string> DesktopSource::tableNames() const {
    std::vector<std::string> names;
    for (const auto& t : impl_->tables) names.push_back(t.name);
    return names;
}

const DesktopTableInfo* DesktopSource::table(std::string_view name) const {
    const std::string wanted = jet::foldedName(name);
    for (const auto& t : impl_->tables) {
        if (jet::foldedName(t.name) == wanted) return &t;
    }
    return nullptr;
}

bool DesktopSource::usable() const {
    return impl_->process && !impl_->process->failed() && !impl_->changed;
}

int DesktopSource::readerPid() const { return impl_->process ? impl_->process->pid() : -1; }

void DesktopSource::verifyUnchanged() const {
    struct stat kept {};
    struct stat named {};
    const bool same =
        ::fstat(impl_->fd.get(), &kept) == 0 && ::stat(impl_->path.c_str(), &named) == 0 &&
        FileIdentity::of(kept) == impl_->identity && FileIdentity::of(named) == impl_->identity;
    if (!same) {
        impl_->changed = true;
        throw DesktopError(Kind::Changed, impl_->path,
                           "ha cambiado desde que se seleccionó. Selecciónelo de nuevo para "
                           "migrarlo.");
    }
}

void DesktopSource::failed(const DesktopError& e) const {
    verifyUnchanged();  // a file replaced under the helper says so
    throw e;
}

DesktopRows DesktopSource::query(std::string_view database, std::string_view table,
                                 reader::Form form) const {
    if (impl_->streaming) throw std::logic_error("DesktopSource: otra consulta sigue abierta");
    const DesktopTableInfo* info = this->table(table);
    if (!info) {
        throw DesktopError(Kind::NoSuchTable, impl_->path,
                           "no tiene la tabla \"" + std::string(table) + "\".");
    }
    reader::MessageBuilder request;
    reader::encodeQuery(request, {form, std::string(database), std::string(table)});
    try {
        impl_->process->send(request.bytes());
    } catch (const DesktopError& e) {
        failed(e);
    }
    DesktopRows rows(*this, form, {});
    rows.deadline_ = impl_->tableDeadline();
    impl_->streaming = true;
    std::string_view payload;
    if (rows.take(payload) != Message::Header) rows.malformed();
    try {
        reader::QueryHeader header = reader::decodeHeader(payload);
        rows.recordCount_ = static_cast<std::size_t>(header.records);
        rows.columns_ = std::move(header.columns);
    } catch (const reader::MalformedMessage&) {
        rows.malformed();
    }
    if (form == reader::Form::Fields) rows.receive();
    return rows;
}

// ---------------------------------------------------------------------------------------

DesktopRows::DesktopRows(const DesktopSource& source, reader::Form form,
                         std::vector<DesktopColumn> columns)
    : source_(&source), form_(form), columns_(std::move(columns)) {}

DesktopRows::DesktopRows(DesktopRows&& o) noexcept
    : source_(std::exchange(o.source_, nullptr)),
      form_(o.form_),
      columns_(std::move(o.columns_)),
      recordCount_(o.recordCount_),
      rowsReceived_(o.rowsReceived_),
      deadline_(o.deadline_),
      ended_(std::exchange(o.ended_, true)),
      nulls_(std::move(o.nulls_)) {
    // The cells point into the row's bytes: move them with it.
    const char* base = o.row_.data();
    row_ = std::move(o.row_);
    for (const auto& c : o.cells_) cells_.emplace_back(row_.data() + (c.data() - base), c.size());
}

DesktopRows::~DesktopRows() {
    if (!source_) return;
    try {
        std::string_view lines;
        std::size_t rows = 0;
        if (form_ == reader::Form::CopyText) {
            while (nextLines(lines, rows)) {
            }
        } else {
            while (!ended_) receive();
        }
    } catch (...) {
        // The helper failed: the source says so at its next use.
    }
    source_->impl_->streaming = false;
}

void DesktopRows::finish(std::uint64_t sent) {
    end();
    if (sent != rowsReceived_ || sent != recordCount_) malformed();
}

void DesktopRows::malformed() {
    end();
    crearbd::platform::malformed(*source_->impl_->process);
}

void DesktopRows::end() {
    ended_ = true;
    source_->impl_->streaming = false;
}

// The next message of this query, by the sooner of the idle and the query's deadlines.
// The helper failing, or its Error message, ends the query with a DesktopError.
reader::Message DesktopRows::take(std::string_view& payload) {
    ReaderProcess& process = *source_->impl_->process;
    reader::Message type{};
    try {
        type = process.receive(payload, std::min(source_->impl_->idleDeadline(), deadline_));
    } catch (const DesktopError& e) {
        end();
        source_->failed(e);
    }
    if (type != Message::Error) return type;
    end();
    try {
        throw reader::decodeError(payload, source_->path());
    } catch (const reader::MalformedMessage&) {
        malformed();
    }
}

// The next message of a Form::Fields query: a row, or the end.
void DesktopRows::receive() {
    std::string_view payload;
    const reader::Message type = take(payload);
    try {
        if (type == Message::End) return finish(reader::decodeEnd(payload));
        if (type != Message::Row) malformed();
        row_.assign(payload);
        reader::decodeRow(row_, columns_.size(), cells_, nulls_);
        ++rowsReceived_;
    } catch (const reader::MalformedMessage&) {
        malformed();
    }
}

void DesktopRows::next() {
    if (form_ != reader::Form::Fields) throw std::logic_error("DesktopRows: filas en texto");
    if (!ended_) receive();
}

const std::string_view& DesktopRows::cell(std::size_t field) const {
    if (ended_) throw std::out_of_range("no hay registro actual");
    if (field >= cells_.size())
        throw std::out_of_range("no existe el campo " + std::to_string(field));
    return cells_[field];
}

bool DesktopRows::isNull(std::size_t field) const {
    cell(field);
    return nulls_[field];
}

FieldValue DesktopRows::value(std::size_t field) const {
    const std::string_view c = cell(field);
    if (nulls_[field]) return std::monostate{};
    return std::string(c);
}

void DesktopRows::appendText(std::size_t field, std::string& out) const { out += cell(field); }

bool DesktopRows::appendField(std::size_t field, std::string& out) const {
    const std::string_view c = cell(field);
    if (nulls_[field]) return false;
    out += c;
    return true;
}

bool DesktopRows::nextLines(std::string_view& lines, std::size_t& rows) {
    if (form_ != reader::Form::CopyText) throw std::logic_error("DesktopRows: filas por campos");
    if (ended_) return false;
    std::string_view payload;
    const reader::Message type = take(payload);
    try {
        if (type == Message::End) {
            finish(reader::decodeEnd(payload));
            return false;
        }
        if (type != Message::Lines) malformed();
        const reader::Lines batch = reader::decodeLines(payload);
        rows = batch.rows;
        lines = batch.text;
    } catch (const reader::MalformedMessage&) {
        malformed();
    }
    rowsReceived_ += rows;
    return true;
}

}  // namespace crearbd::platform
