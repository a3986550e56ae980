#pragma once

// What the tool and its desktop-file reader (the program crearbd-lector) say to each other
// over two pipes, owned here for both sides: the descriptor the file travels as, the
// reader's options and default limits, the frame of a message, and one encoder and one
// decoder per message.
//
// Every message is a frame: one type byte, a 32-bit little-endian payload length (at most
// kMaxPayload) and the payload; integers in a payload are little-endian, texts a 32-bit
// length and the bytes.
//
// Reader to tool, once, after it has read the whole file:
//   Tables  u32 n, then per table: name (UTF-8), u64 rows, Columns
//   Error   u8 DesktopError::Kind, reason (Spanish, UTF-8, the rest of the payload): the
//           file cannot be read
// Tool to reader, any number of times (at most kMaxQuery bytes of payload):
//   Query   u8 Form, database ("Corsal", "Empres", or empty for the bare table), table
// Reader to tool, for each query:
//   Header  u64 records, then Columns
//   Lines   u32 rows (at least 1), then those rows as whole lines of the bulk-load file,
//           each ended by CR LF (Form::CopyText)
//   Row     per field: u32 length (kNull for null), then its text (Form::Fields)
//   End     u64 rows sent
//   or, at any point, Error (then nothing more for that query).
// Columns is u32 m, then per column: name (UTF-8), u8 DesktopType, i32 size.
// Text travels as Windows-1252 bytes in the run's formats, table and column names as UTF-8.
//
// Every decoder checks the whole payload: a field that runs past its end, bytes left over,
// a count that does not match or a value out of range throw MalformedMessage.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktop/desktop_error.h"
#include "platform/desktop/desktop_records.h"

namespace crearbd::platform::reader {

// The chosen file, open read-only, is this descriptor of the reader.
constexpr int kFileDescriptor = 3;

// The reader's command line: `crearbd-lector --memoria BYTES --cpu SECONDS`.
constexpr const char* kMemoryOption = "--memoria";
constexpr const char* kCpuOption = "--cpu";

// The tool's limits on the reader (tests make them small through ReaderSettings).
constexpr std::size_t kDefaultMemoryBytes = std::size_t{512} << 20;  // address space
constexpr unsigned kDefaultCpuSeconds = 1800;
// The whole-file check ends within this, whatever size the file claims.
constexpr std::chrono::milliseconds kDefaultCheckDeadline = std::chrono::seconds(120);
// While the tool waits for rows, the next message comes within this.
constexpr std::chrono::milliseconds kDefaultIdleDeadline = std::chrono::seconds(60);
// The rows of one query come whole within this, plus kDefaultTableDeadlinePerMiB for each
// MiB of the file (the reader has read all of it once already).
constexpr std::chrono::milliseconds kDefaultTableDeadline = std::chrono::seconds(60);
constexpr std::chrono::milliseconds kDefaultTableDeadlinePerMiB = std::chrono::seconds(1);

enum class Message : char {
    Tables = 'T',
    Error = 'E',
    Query = 'Q',
    Header = 'H',
    Lines = 'L',
    Row = 'R',
    End = 'Z',
};

// How a query's rows travel.
enum class Form : char {
    CopyText = 'c',  // lines of the bulk-load file, escaped and ended as COPY reads them
    Fields = 'f',    // each field's text, null apart
};

constexpr std::size_t kFrameSize = 5;
constexpr std::uint32_t kNull = 0xFFFFFFFF;
// No message is larger: a row with more text than this cannot be read.
constexpr std::uint32_t kMaxPayload = 64u << 20;
// No query is larger.
constexpr std::uint32_t kMaxQuery = 4096;
// The reader sends a Lines message once it holds this much.
constexpr std::size_t kLinesBatch = 256u << 10;
// The most of an Error's reason the tool shows.
constexpr std::size_t kMaxReason = 400;

// What is not a message of this protocol. The reader that sent it is not to be trusted
// further; the tool reports the file as damaged or unreadable.
class MalformedMessage : public DesktopError {
  public:
    MalformedMessage();
};

// One table of the file, as the whole-file check found it.
struct TableInfo {
    std::string name;  // UTF-8, as the file spells it
    std::uint64_t rows = 0;
    std::vector<DesktopColumn> columns;
};

struct Frame {
    Message type;
    std::uint32_t length;  // of the payload
};

struct Query {
    Form form = Form::Fields;
    std::string database;
    std::string table;
};

struct QueryHeader {
    std::uint64_t records = 0;
    std::vector<DesktopColumn> columns;
};

struct Lines {
    std::uint32_t rows = 0;
    std::string_view text;  // whole lines, CR LF ended
};

// Builds messages one after another in a buffer.
class MessageBuilder {
  public:
    void begin(Message type);
    void u8(std::uint8_t v) { out_ += static_cast<char>(v); }
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void text(std::string_view s);
    // Appends raw bytes; the caller keeps count of what they are.
    std::string& raw() { return out_; }
    // Overwrites a u32 written earlier at `at` (a position given by size()).
    void patch32(std::size_t at, std::uint32_t v);
    // Writes the payload length of the message begun last. Throws DesktopError (Damaged)
    // when the payload has grown past kMaxPayload: a row too large to send.
    void end();

    const std::string& bytes() const { return out_; }
    std::size_t size() const { return out_.size(); }
    void clear() { out_.clear(); }

  private:
    std::size_t payloadSize() const { return out_.size() - start_ - kFrameSize; }

    std::string out_;
    std::size_t start_ = 0;
};

// Reads the fields of one payload; running past its end throws MalformedMessage.
class PayloadReader {
  public:
    explicit PayloadReader(std::string_view payload) : p_(payload) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::string_view bytes(std::size_t n);
    std::string_view text() { return bytes(u32()); }
    bool atEnd() const { return p_.empty(); }
    std::string_view rest() const { return p_; }
    // Throws MalformedMessage unless the whole payload has been read.
    void expectEnd() const;

  private:
    std::string_view p_;
};

// The frame at the start of `bytes` (at least kFrameSize of them). Throws MalformedMessage
// for a type that is no message or a length over kMaxPayload.
Frame decodeFrame(std::string_view bytes);
// The first whole message of `bytes`, taken off their front; false (nothing taken) while
// it has not all arrived. Throws as decodeFrame.
bool takeMessage(std::string_view& bytes, Frame& frame, std::string_view& payload);

void encodeColumns(MessageBuilder& out, const std::vector<DesktopColumn>& columns);
// A type byte this tool does not know reads as DesktopType::Other.
std::vector<DesktopColumn> decodeColumns(PayloadReader& in);

void encodeTables(MessageBuilder& out, const std::vector<TableInfo>& tables);
std::vector<TableInfo> decodeTables(std::string_view payload);

// `reason` is cut to kMaxReason bytes and cleaned of control characters when decoded; any
// kind but NoSuchTable reads as Damaged. The error names `file`.
void encodeError(MessageBuilder& out, DesktopError::Kind kind, std::string_view reason);
DesktopError decodeError(std::string_view payload, const std::string& file);

void encodeQuery(MessageBuilder& out, const Query& query);
Query decodeQuery(std::string_view payload);

void encodeHeader(MessageBuilder& out, const QueryHeader& header);
QueryHeader decodeHeader(std::string_view payload);

// `text` holds `rows` whole lines.
void encodeLines(MessageBuilder& out, std::uint32_t rows, std::string_view text);
Lines decodeLines(std::string_view payload);

// The current record of `record`, every field.
void encodeRow(MessageBuilder& out, const DesktopRecords& record);
// The `fields` fields of a Row: `cells` point into `payload`; a null field has an empty
// cell and its `nulls` entry set.
void decodeRow(std::string_view payload, std::size_t fields, std::vector<std::string_view>& cells,
               std::vector<bool>& nulls);

void encodeEnd(MessageBuilder& out, std::uint64_t rows);
std::uint64_t decodeEnd(std::string_view payload);

// `text` without control characters (C0, DEL, C1, the marks that reverse the direction of
// text) and without bytes that are not UTF-8: what the reader says cannot move a terminal's
// cursor, change a window's title or dress itself as another message.
std::string withoutControls(std::string_view text);

}  // namespace crearbd::platform::reader
