/*
 * Encodes and decodes the messages between the tool and its helper, each a type byte, a
 * little-endian 32-bit payload length and the payload. MessageBuilder appends frames to one
 * growing string: begin leaves room for the length, the writers append little-endian fields, and
 * end writes the length or drops the frame when it is too big. On the reading side takeMessage
 * splits one whole frame off a byte buffer, and PayloadReader walks its payload, throwing
 * MalformedMessage on any short read, so each decode function checks its layout and expectEnd
 * rejects leftover bytes. Names and error reasons that are decoded pass through withoutControls.
 */
#include "platform/desktop/reader_protocol.h"

#include <cstring>

namespace crearbd::platform::reader {
namespace {

// Any byte that is not one of the listed enumerators returns false, so decodeFrame rejects an
// unknown type before it trusts the length that follows.
bool isMessage(char type) {
    switch (static_cast<Message>(type)) {
        case Message::Tables:
        case Message::Error:
        case Message::Query:
        case Message::Header:
        case Message::Lines:
        case Message::Row:
        case Message::End:
            return true;
    }
    return false;
}

// The length of the UTF-8 sequence starting `text` and its code point; 0 when it is none.
std::size_t utf8Sequence(std::string_view text, char32_t& point) {
    // Callers must pass non-empty text. Example: C3 A9 gives n = 2 and point 0x03, then (0x03 <<
    // 6) | 0x29 = 0xE9, which is at least 0x80, so 2 is returned.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t n = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        n = 2, point = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        n = 3, point = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        n = 4, point = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text counts as none.
    if (text.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), points past U+10FFFF and
    // surrogate halves.
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return n;
}

// C0 controls, DEL and C1, plus the bidirectional marks, embeddings and isolates, which can
// reorder how surrounding text is shown.
bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Names no file: the caller that catches it knows which file it was reading.
MalformedMessage::MalformedMessage()
    : DesktopError(Kind::Damaged, "",
                   "está dañado o no se puede leer: su lectura dio un "
                   "resultado no válido.") {}

// ---------------------------------------------------------------------------------------

void MessageBuilder::begin(Message type) {
    // start_ marks where this frame begins; the four zero bytes keep room for the length that
    // end() writes.
    start_ = out_.size();
    out_ += static_cast<char>(type);
    out_.append(4, '\0');
}

void MessageBuilder::u32(std::uint32_t v) {
    // Little-endian: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void MessageBuilder::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Overwrites four bytes already in out_; the caller must have reserved them, as begin and
// encodeRow do.
void MessageBuilder::patch32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out_[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void MessageBuilder::text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_ += s;
}

void MessageBuilder::end() {
    if (payloadSize() > kMaxPayload) {
        // Cuts off the whole frame, so out_ keeps only the complete frames written before it.
        out_.resize(start_);
        throw DesktopError(DesktopError::Kind::Damaged, "",
                           "está dañado o no se puede leer: una fila es demasiado grande.");
    }
    // The length goes just after the type byte at start_.
    patch32(start_ + 1, static_cast<std::uint32_t>(payloadSize()));
}

std::string_view PayloadReader::bytes(std::size_t n) {
    // The view returned points into the payload's own bytes and is valid only as long as they are.
    if (n > p_.size()) throw MalformedMessage();
    const std::string_view out = p_.substr(0, n);
    p_.remove_prefix(n);
    return out;
}

std::uint8_t PayloadReader::u8() { return static_cast<std::uint8_t>(bytes(1)[0]); }

std::uint32_t PayloadReader::u32() {
    const std::string_view b = bytes(4);
    std::uint32_t v = 0;
    // Reads from the last byte back, so 04 03 02 01 gives 0x01020304.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

std::uint64_t PayloadReader::u64() {
    const std::string_view b = bytes(8);
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
}

void PayloadReader::expectEnd() const {
    if (!atEnd()) throw MalformedMessage();
}

// ---------------------------------------------------------------------------------------

Frame decodeFrame(std::string_view bytes) {
    // With fewer than kFrameSize bytes the reads throw MalformedMessage. The length is capped
    // here, so receive can size its buffer from a frame whose payload has not all arrived.
    PayloadReader in(bytes.substr(0, kFrameSize));
    const char type = static_cast<char>(in.u8());
    const std::uint32_t length = in.u32();
    if (!isMessage(type) || length > kMaxPayload) throw MalformedMessage();
    return {static_cast<Message>(type), length};
}

bool takeMessage(std::string_view& bytes, Frame& frame, std::string_view& payload) {
    // False means more bytes are needed, and `bytes` is left as it was. A bad header throws even
    // when its payload is incomplete.
    if (bytes.size() < kFrameSize) return false;
    const Frame f = decodeFrame(bytes);
    if (bytes.size() - kFrameSize < f.length) return false;
    frame = f;
    payload = bytes.substr(kFrameSize, f.length);
    bytes.remove_prefix(kFrameSize + f.length);
    return true;
}

void encodeColumns(MessageBuilder& out, const std::vector<DesktopColumn>& columns) {
    // A count, then each column's name, type byte and size.
    out.u32(static_cast<std::uint32_t>(columns.size()));
    for (const auto& c : columns) {
        out.text(c.name);
        out.u8(static_cast<std::uint8_t>(c.type));
        out.i32(c.size);
    }
}

std::vector<DesktopColumn> decodeColumns(PayloadReader& in) {
    std::vector<DesktopColumn> columns;
    // The count comes from the payload; a count larger than the columns present ends in
    // MalformedMessage once the reads run out.
    for (std::uint32_t n = in.u32(); n > 0; --n) {
        DesktopColumn c;
        c.name = withoutControls(in.text());
        const auto type = in.u8();
        // Type bytes above Other are read as Other.
        c.type = type <= static_cast<std::uint8_t>(DesktopType::Other)
                     ? static_cast<DesktopType>(type)
                     : DesktopType::Other;
        c.size = in.i32();
        columns.push_back(std::move(c));
    }
    return columns;
}

void encodeTables(MessageBuilder& out, const std::vector<TableInfo>& tables) {
    out.begin(Message::Tables);
    out.u32(static_cast<std::uint32_t>(tables.size()));
    for (const auto& t : tables) {
        out.text(t.name);
        out.u64(t.rows);
        encodeColumns(out, t.columns);
    }
    out.end();
}

std::vector<TableInfo> decodeTables(std::string_view payload) {
    PayloadReader in(payload);
    std::vector<TableInfo> tables;
    for (std::uint32_t n = in.u32(); n > 0; --n) {
        TableInfo t;
        t.name = withoutControls(in.text());
        t.rows = in.u64();
        t.columns = decodeColumns(in);
        tables.push_back(std::move(t));
    }
    in.expectEnd();
    return tables;
}

void encodeError(MessageBuilder& out, DesktopError::Kind kind, std::string_view reason) {
    out.begin(Message::Error);
    out.u8(static_cast<std::uint8_t>(kind));
    // The reason, cut to kMaxReason bytes, fills the rest of the payload with no length of its
    // own.
    out.raw() += reason.substr(0, kMaxReason);
    out.end();
}

DesktopError decodeError(std::string_view payload, const std::string& file) {
    PayloadReader in(payload);
    // Every kind but NoSuchTable is read as Damaged. An empty payload throws MalformedMessage
    // here.
    const auto kind = in.u8() == static_cast<std::uint8_t>(DesktopError::Kind::NoSuchTable)
                          ? DesktopError::Kind::NoSuchTable
                          : DesktopError::Kind::Damaged;
    return DesktopError(kind, file, withoutControls(in.rest().substr(0, kMaxReason)));
}

void encodeQuery(MessageBuilder& out, const Query& query) {
    out.begin(Message::Query);
    out.u8(static_cast<std::uint8_t>(query.form));
    out.text(query.database);
    out.text(query.table);
    out.end();
}

Query decodeQuery(std::string_view payload) {
    PayloadReader in(payload);
    Query query;
    const auto form = static_cast<Form>(in.u8());
    // Only the two known forms are accepted. The names are kept as sent, controls included.
    if (form != Form::CopyText && form != Form::Fields) throw MalformedMessage();
    query.form = form;
    query.database = in.text();
    query.table = in.text();
    in.expectEnd();
    return query;
}

void encodeHeader(MessageBuilder& out, const QueryHeader& header) {
    out.begin(Message::Header);
    out.u64(header.records);
    encodeColumns(out, header.columns);
    out.end();
}

QueryHeader decodeHeader(std::string_view payload) {
    PayloadReader in(payload);
    QueryHeader header;
    header.records = in.u64();
    header.columns = decodeColumns(in);
    in.expectEnd();
    return header;
}

void encodeLines(MessageBuilder& out, std::uint32_t rows, std::string_view text) {
    out.begin(Message::Lines);
    out.u32(rows);
    // The text has no length prefix: it is whatever follows the row count.
    out.raw() += text;
    out.end();
}

Lines decodeLines(std::string_view payload) {
    PayloadReader in(payload);
    Lines lines;
    lines.rows = in.u32();
    lines.text = in.rest();
    // Whole lines, as many as it says: a line feed ends each, and none is inside one (COPY's
    // escapes write it \n).
    std::size_t ends = 0;
    // Counts every line feed in the text.
    const char* e = lines.text.data() + lines.text.size();
    for (const char* p = lines.text.data();
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(e - p)))); ++p)
        ++ends;
    // Example: "a\r\nb\r\n" with rows 2 has two line feeds and ends in CR LF, so it is accepted;
    // with rows 3 it is rejected, and so is a payload with rows 0.
    if (lines.rows == 0 || ends != lines.rows || lines.text.size() < 2 ||
        lines.text.substr(lines.text.size() - 2) != "\r\n")
        throw MalformedMessage();
    return lines;
}

void encodeRow(MessageBuilder& out, const DesktopRecords& record) {
    out.begin(Message::Row);
    const std::size_t fields = record.fieldCount();
    for (std::size_t i = 0; i < fields; ++i) {
        // Each field is preceded by a length written as 0 and then set to the bytes appendField
        // added, or to kNull when it reports no value, so an empty field and a null field stay
        // apart.
        const std::size_t lengthAt = out.size();
        out.u32(0);
        const std::size_t start = out.size();
        const bool present = record.appendField(i, out.raw());
        out.patch32(lengthAt, present ? static_cast<std::uint32_t>(out.size() - start) : kNull);
    }
    out.end();
}

void decodeRow(std::string_view payload, std::size_t fields, std::vector<std::string_view>& cells,
               std::vector<bool>& nulls) {
    PayloadReader in(payload);
    cells.clear();
    nulls.clear();
    for (std::size_t i = 0; i < fields; ++i) {
        const std::uint32_t length = in.u32();
        nulls.push_back(length == kNull);
        // The cells view the payload, so they stay valid only as long as its bytes do.
        cells.push_back(length == kNull ? std::string_view() : in.bytes(length));
    }
    // A payload longer than `fields` cells is malformed; the caller supplies the field count.
    in.expectEnd();
}

void encodeEnd(MessageBuilder& out, std::uint64_t rows) {
    out.begin(Message::End);
    out.u64(rows);
    out.end();
}

std::uint64_t decodeEnd(std::string_view payload) {
    PayloadReader in(payload);
    const std::uint64_t rows = in.u64();
    in.expectEnd();
    return rows;
}

std::string withoutControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t point = 0;
        const std::size_t n = utf8Sequence(text, point);
        // A byte that starts no valid sequence is dropped alone and decoding resumes at the next
        // byte, so "a\x01b\xFFc" becomes "abc".
        if (n == 0) {
            text.remove_prefix(1);
            continue;
        }
        if (!isControl(point)) out += text.substr(0, n);
        text.remove_prefix(n);
    }
    return out;
}

}  // namespace crearbd::platform::reader
