// crearbd-lector: reads one desktop (.mdb) file for the tool that started it.
//
//     crearbd-lector [--memoria BYTES] [--cpu SECONDS]
//
// The file is descriptor 3; requests come on standard input and answers go to standard
// output (platform/desktop/reader_protocol.h). It first reads the whole file and reports
// its tables, then answers queries until its input ends. It enters its sandbox
// (sandbox.h) before it reads anything, and it is the one place that tells libmdb which
// character set to give names in.

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "lector/mdb_database.h"
#include "lector/sandbox.h"
#include "lector/source_query.h"
#include "migration/copy_text.h"
#include "platform/desktop/reader_protocol.h"

namespace {

using namespace crearbd;
using platform::DesktopError;
using platform::reader::Message;
using platform::reader::MessageBuilder;

constexpr int kFileFd = 3;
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

void putColumns(MessageBuilder& out, const std::vector<platform::DesktopColumn>& columns) {
    out.u32(static_cast<std::uint32_t>(columns.size()));
    for (const auto& c : columns) {
        out.text(c.name);
        out.u8(static_cast<std::uint8_t>(c.type));
        out.i32(c.size);
    }
}

void sendError(MessageBuilder& out, DesktopError::Kind kind, const std::string& reason) {
    out.begin(Message::Error);
    out.u8(static_cast<std::uint8_t>(kind));
    out.raw() += reason;
    out.end();
    writeAll(out.bytes());
    out.clear();
}

// A message grown past what the tool takes: the row is too large to read.
void endChecked(MessageBuilder& out) {
    if (out.payloadSize() > platform::reader::kMaxPayload) {
        throw DesktopError(DesktopError::Kind::Damaged, "",
                           "está dañado o no se puede leer: una fila es demasiado grande.");
    }
    out.end();
}

void streamLines(platform::DesktopRecords& rows, MessageBuilder& out, std::uint64_t& sent) {
    std::size_t countAt = 0;
    std::uint32_t inBatch = 0;
    for (; !rows.eof(); rows.next()) {
        if (inBatch == 0) {
            out.begin(Message::Lines);
            countAt = out.size();
            out.u32(0);
        }
        migration::appendCopyLine(rows, out.raw());
        ++inBatch;
        if (out.payloadSize() >= platform::reader::kLinesBatch) {
            out.patch32(countAt, inBatch);
            endChecked(out);
            writeAll(out.bytes());
            out.clear();
            sent += inBatch;
            inBatch = 0;
        }
    }
    if (inBatch > 0) {
        out.patch32(countAt, inBatch);
        endChecked(out);
        sent += inBatch;
    }
}

void streamFields(platform::DesktopRecords& rows, MessageBuilder& out, std::uint64_t& sent) {
    const std::size_t fields = rows.fieldCount();
    for (; !rows.eof(); rows.next()) {
        out.begin(Message::Row);
        for (std::size_t i = 0; i < fields; ++i) {
            const std::size_t lengthAt = out.size();
            out.u32(0);
            const std::size_t start = out.size();
            const bool present = rows.appendField(i, out.raw());
            out.patch32(lengthAt, present ? static_cast<std::uint32_t>(out.size() - start)
                                          : platform::reader::kNull);
        }
        endChecked(out);
        ++sent;
        if (out.size() >= kFlushSize) {
            writeAll(out.bytes());
            out.clear();
        }
    }
}

void answer(const platform::DesktopDatabase& db, const std::string& request, MessageBuilder& out) {
    platform::reader::PayloadReader in(request);
    const auto form = static_cast<platform::reader::Form>(in.u8());
    const std::string database(in.text());
    const std::string table(in.text());
    auto rows = lector::openSourceQuery(db, database, table);
    out.begin(Message::Header);
    out.u64(rows->recordCount());
    putColumns(out, rows->columns());
    out.end();
    std::uint64_t sent = 0;
    if (form == platform::reader::Form::CopyText) {
        streamLines(*rows, out, sent);
    } else {
        streamFields(*rows, out, sent);
    }
    out.begin(Message::End);
    out.u64(sent);
    out.end();
    writeAll(out.bytes());
    out.clear();
}

std::size_t argument(int argc, char** argv, const char* name, std::size_t fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return std::strtoull(argv[i + 1], nullptr, 10);
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    lector::enterSandbox({argument(argc, argv, "--memoria", std::size_t{512} << 20),
                          static_cast<unsigned>(argument(argc, argv, "--cpu", 1800))});
    // libmdb gives table and column names in this character set, read when it opens a file.
    ::setenv("MDBICONV", "UTF-8", 1);

    MessageBuilder out;
    std::optional<platform::DesktopDatabase> db;
    try {
        db = platform::DesktopDatabase::open(kFileFd, "");
        out.begin(Message::Tables);
        out.u32(static_cast<std::uint32_t>(db->tables().size()));
        for (const auto& t : db->tables()) {
            out.text(t.name);
            out.u64(t.rows);
            putColumns(out, t.columns);
        }
        out.end();
        writeAll(out.bytes());
        out.clear();
    } catch (const DesktopError& e) {
        sendError(out, e.kind(), e.reason());
        return 0;
    } catch (const std::bad_alloc&) {
        sendError(out, DesktopError::Kind::Damaged,
                  "está dañado o no se puede leer: su lectura agota la memoria.");
        return 0;
    } catch (const std::exception& e) {
        sendError(out, DesktopError::Kind::Damaged, std::string("está dañado: ") + e.what() + ".");
        return 0;
    }

    std::string header, request;
    while (readExactly(header, platform::reader::kHeaderSize)) {
        const auto* h = reinterpret_cast<const unsigned char*>(header.data());
        const std::uint32_t length =
            h[1] | (h[2] << 8) | (h[3] << 16) | (std::uint32_t{h[4]} << 24);
        if (static_cast<Message>(h[0]) != Message::Query || length > 4096 ||
            !readExactly(request, length))
            return 1;
        out.clear();
        try {
            answer(*db, request, out);
        } catch (const DesktopError& e) {
            out.clear();
            sendError(out, e.kind(), e.reason());
        } catch (const std::bad_alloc&) {
            out.clear();
            sendError(out, DesktopError::Kind::Damaged,
                      "está dañado o no se puede leer: su lectura agota la memoria.");
        } catch (const platform::reader::MalformedMessage&) {
            return 1;
        } catch (const std::exception& e) {
            out.clear();
            sendError(out, DesktopError::Kind::Damaged,
                      std::string("está dañado: ") + e.what() + ".");
        }
    }
    return 0;
}
