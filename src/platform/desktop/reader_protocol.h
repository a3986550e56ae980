#pragma once

// What the tool and its desktop-file reader (the program crearbd-lector) say to each other
// over two pipes. Every message is one type byte, a 32-bit little-endian payload length and
// the payload; integers in a payload are little-endian, texts a 32-bit length and the bytes.
//
// Reader to tool, once, after it has read the whole file:
//   Tables  u32 n, then per table: name (UTF-8), u64 rows, u32 m, then per column: name
//           (UTF-8), u8 DesktopType, i32 size
//   Error   u8 DesktopError::Kind, reason (Spanish, UTF-8): the file cannot be read
// Tool to reader, any number of times:
//   Query   u8 Form, database ("Corsal", "Empres", or empty for the bare table), table
// Reader to tool, for each query:
//   Header  u64 records, then its columns as in Tables (u32 m, ...)
//   Lines   u32 rows, then those rows as lines of the bulk-load file (Form::CopyText)
//   Row     per field: u32 length (kNull for null), then its text (Form::Fields)
//   End     u64 rows sent
//   or, at any point, Error (then nothing more for that query).
// Text travels as Windows-1252 bytes in the run's formats, table and column names as UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace crearbd::platform::reader {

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

constexpr std::size_t kHeaderSize = 5;
constexpr std::uint32_t kNull = 0xFFFFFFFF;
// No message is larger: a row with more text than this cannot be read.
constexpr std::uint32_t kMaxPayload = 64u << 20;
// The reader sends a Lines message once it holds this much.
constexpr std::size_t kLinesBatch = 256u << 10;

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
    // The payload size of the message begun last, so far.
    std::size_t payloadSize() const { return out_.size() - start_ - kHeaderSize; }
    // Writes the payload length of the message begun last.
    void end();

    const std::string& bytes() const { return out_; }
    std::size_t size() const { return out_.size(); }
    void clear() { out_.clear(); }

  private:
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

  private:
    std::string_view p_;
};

struct MalformedMessage {};

}  // namespace crearbd::platform::reader
