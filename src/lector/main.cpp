// crearbd-lector: reads one desktop (.mdb) file for the tool that started it.
//
//     crearbd-lector [--memoria BYTES] [--cpu SECONDS]
//
// The file is descriptor 3; requests come on standard input and answers go to standard
// output (platform/desktop/reader_protocol.h says what they are). It first reads the whole
// file and reports its tables, then answers queries until its input ends. It enters its sandbox
// (sandbox.h) before it reads anything, and it is the one place that tells libmdb which
// character set to give names in.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "lector/mdb_database.h"
#include "lector/sandbox.h"
#include "lector/source_query.h"
#include "platform/desktop/reader_protocol.h"
#include "rules/copy_text.h"

namespace crearbd::lector {
namespace {

namespace reader = platform::reader;
using platform::DesktopError;
using reader::MessageBuilder;

constexpr std::size_t kFlushSize = 64u << 10;

void writeAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(0);  // the tool is gone
        done += static_cast<std::size_t>(n);
    }
}

void flush(MessageBuilder& out) {
    writeAll(out.bytes());
    out.clear();
}

// Exactly `n` bytes of the input; false when it ends first.
bool readExactly(std::string& out, std::size_t n) {
    out.resize(n);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(STDIN_FILENO, out.data() + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

// The next query; false when the input ends or is not a query (the tool is not talking to
// this program as it should).
bool nextQuery(reader::Query& query) {
    std::string frame, payload;
    if (!readExactly(frame, reader::kFrameSize)) return false;
    try {
        const reader::Frame f = reader::decodeFrame(frame);
        if (f.type != reader::Message::Query || f.length > reader::kMaxQuery ||
            !readExactly(payload, f.length))
            return false;
        query = reader::decodeQuery(payload);
    } catch (const reader::MalformedMessage&) {
        return false;
    }
    return true;
}

void sendError(MessageBuilder& out, DesktopError::Kind kind, const std::string& reason) {
    out.clear();
    reader::encodeError(out, kind, reason);
    flush(out);
}

void streamLines(DesktopRecords& rows, MessageBuilder& out, std::uint64_t& sent) {
    std::string batch;
    std::uint32_t inBatch = 0;
    const auto send = [&] {
        reader::encodeLines(out, inBatch, batch);
        flush(out);
        sent += inBatch;
        batch.clear();
        inBatch = 0;
    };
    for (; !rows.eof(); rows.next()) {
        rules::appendCopyLine(rows, batch);
        ++inBatch;
        if (batch.size() >= reader::kLinesBatch) send();
    }
    if (inBatch > 0) send();
}

void streamFields(DesktopRecords& rows, MessageBuilder& out, std::uint64_t& sent) {
    for (; !rows.eof(); rows.next()) {
        reader::encodeRow(out, rows);
        ++sent;
        if (out.size() >= kFlushSize) flush(out);
    }
}

void answer(const DesktopDatabase& db, const reader::Query& query, MessageBuilder& out) {
    auto rows = openSourceQuery(db, query.database, query.table);
    reader::encodeHeader(out, {rows->recordCount(), rows->columns()});
    std::uint64_t sent = 0;
    if (query.form == reader::Form::CopyText) {
        streamLines(*rows, out, sent);
    } else {
        streamFields(*rows, out, sent);
    }
    reader::encodeEnd(out, sent);
    flush(out);
}

std::vector<reader::TableInfo> tablesOf(const DesktopDatabase& db) {
    std::vector<reader::TableInfo> tables;
    for (const auto& t : db.tables()) tables.push_back({t.name, t.rows, t.columns});
    return tables;
}

// Runs `action`, sending what stops it as an Error; false when it failed.
template <typename Action>
bool reporting(MessageBuilder& out, Action&& action) {
    try {
        action();
        return true;
    } catch (const DesktopError& e) {
        sendError(out, e.kind(), e.reason());
    } catch (const std::bad_alloc&) {
        sendError(out, DesktopError::Kind::Damaged,
                  "está dañado o no se puede leer: su lectura agota la memoria.");
    } catch (const std::exception& e) {
        sendError(out, DesktopError::Kind::Damaged, std::string("está dañado: ") + e.what() + ".");
    }
    return false;
}

std::size_t argument(int argc, char** argv, const char* name, std::size_t fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::strtoull(argv[i + 1], nullptr, 10);
    }
    return fallback;
}

int run(int argc, char** argv) {
    enterSandbox({argument(argc, argv, reader::kMemoryOption, reader::kDefaultMemoryBytes),
                  static_cast<unsigned>(
                      argument(argc, argv, reader::kCpuOption, reader::kDefaultCpuSeconds))});
    // libmdb gives table and column names in this character set, read when it opens a file.
    ::setenv("MDBICONV", "UTF-8", 1);

    MessageBuilder out;
    std::optional<DesktopDatabase> db;
    const bool opened = reporting(out, [&] {
        db = DesktopDatabase::open(reader::kFileDescriptor, "");
        reader::encodeTables(out, tablesOf(*db));
        flush(out);
    });
    if (!opened) return 0;

    reader::Query query;
    while (nextQuery(query)) {
        out.clear();
        reporting(out, [&] { answer(*db, query, out); });
    }
    return 0;
}

}  // namespace
}  // namespace crearbd::lector

int main(int argc, char** argv) { return crearbd::lector::run(argc, argv); }
