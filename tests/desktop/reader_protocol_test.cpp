// The messages between the tool and its desktop reader: each one read back as it was
// written, and every malformed payload refused as MalformedMessage (a DesktopError, so a
// damaged file to whoever catches it). No server, no reader process.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/desktop/reader_protocol.h"

namespace crearbd::test {
namespace {

using namespace platform::reader;
using platform::DesktopColumn;
using platform::DesktopError;
using platform::DesktopRecordSet;
using platform::DesktopType;
using platform::FieldValue;
using Kind = DesktopError::Kind;

// Checked at compile time: MalformedMessage is a DesktopError, so code that catches DesktopError
// treats a bad message like a damaged file.
static_assert(std::is_base_of_v<DesktopError, MalformedMessage>);
static_assert(std::is_base_of_v<std::exception, MalformedMessage>);

// Encodes through MessageBuilder so that hand-built payloads use the encoder's own byte order.
std::string le32(std::uint32_t v) {
    MessageBuilder b;
    b.u32(v);
    return b.bytes();
}

std::string le64(std::uint64_t v) {
    MessageBuilder b;
    b.u64(v);
    return b.bytes();
}

// Builds a string as these tests feed it to the decoders: a 32-bit length, then the bytes, with no
// terminator.
std::string text(std::string_view s) {
    return le32(static_cast<std::uint32_t>(s.size())) + std::string(s);
}

// The single message `out` holds: its type and payload, checked to be all of it.
std::string payloadOf(const MessageBuilder& out, Message expected) {
    // takeMessage removes the message from bytes, so an empty bytes afterwards proves that out
    // held exactly one message.
    std::string_view bytes = out.bytes();
    Frame frame{};
    std::string_view payload;
    EXPECT_TRUE(takeMessage(bytes, frame, payload));
    EXPECT_EQ(frame.type, expected);
    EXPECT_TRUE(bytes.empty());
    // The payload is copied because callers clear and refill out right after this returns.
    return std::string(payload);
}

// An ASSERT here returns only from this helper, so a size mismatch skips the element checks.
void expectSameColumns(const std::vector<DesktopColumn>& a, const std::vector<DesktopColumn>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].type, b[i].type);
        EXPECT_EQ(a[i].size, b[i].size);
    }
}

const std::vector<DesktopColumn> kColumns = {
    {"IdContrato", DesktopType::Long, 4},
    {"Dirección", DesktopType::Text, 50},
    {"Importe", DesktopType::Currency, 8},
    {"Nota", DesktopType::Memo, 0},
};

TEST(ReaderProtocol, EveryMessageReadsBackAsWritten) {
    MessageBuilder out;

    // The count 1234567890123 needs more than 32 bits, so the row count must travel in 64. The
    // second table has no columns.
    const std::vector<TableInfo> tables = {{"Contrato", 1234567890123ull, kColumns},
                                           {"Vacía", 0, {}}};
    encodeTables(out, tables);
    const auto readTables = decodeTables(payloadOf(out, Message::Tables));
    ASSERT_EQ(readTables.size(), 2u);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(readTables[i].name, tables[i].name);
        EXPECT_EQ(readTables[i].rows, tables[i].rows);
        expectSameColumns(readTables[i].columns, tables[i].columns);
    }
    out.clear();
    encodeTables(out, {});
    EXPECT_TRUE(decodeTables(payloadOf(out, Message::Tables)).empty());

    // Both forms are tried with three databases, the empty name included.
    for (const Form form : {Form::CopyText, Form::Fields}) {
        for (const char* database : {"Corsal", "Empres", ""}) {
            out.clear();
            encodeQuery(out, {form, database, "Recibo_Pago"});
            const Query q = decodeQuery(payloadOf(out, Message::Query));
            EXPECT_EQ(q.form, form);
            EXPECT_EQ(q.database, database);
            EXPECT_EQ(q.table, "Recibo_Pago");
        }
    }

    out.clear();
    encodeHeader(out, {42, kColumns});
    const QueryHeader h = decodeHeader(payloadOf(out, Message::Header));
    EXPECT_EQ(h.records, 42u);
    expectSameColumns(h.columns, kColumns);

    out.clear();
    // The count of 2 must equal the number of CR LF-ended lines in the text, as the
    // malformed-lines cases below require.
    encodeLines(out, 2, "1\tuno\r\n2\t\\N\r\n");
    const std::string linesPayload = payloadOf(out, Message::Lines);
    const Lines lines = decodeLines(linesPayload);
    EXPECT_EQ(lines.rows, 2u);
    EXPECT_EQ(lines.text, "1\tuno\r\n2\t\\N\r\n");

    // A row with a value, an empty text, a null and text with every byte value.
    std::string allBytes;
    // Every byte value, including 0x00 and the control bytes, must pass through a cell unchanged.
    // Names and error text, by contrast, are cleaned.
    for (int c = 0; c < 256; ++c) allBytes += static_cast<char>(c);
    const DesktopRecordSet record({{"A", DesktopType::Long, 4},
                                   {"B", DesktopType::Text, 10},
                                   {"C", DesktopType::Text, 10},
                                   {"D", DesktopType::Memo, 0}},
                                  {{FieldValue(std::int32_t{7}), FieldValue(std::string()),
                                    FieldValue(std::monostate{}), FieldValue(allBytes)}});
    out.clear();
    encodeRow(out, record);
    const std::string rowPayload = payloadOf(out, Message::Row);
    std::vector<std::string_view> cells;
    std::vector<bool> nulls;
    // cells are views, so the payload stays in rowPayload while they are compared. A null reads as
    // an empty cell flagged in nulls, which keeps it apart from the empty text.
    decodeRow(rowPayload, 4, cells, nulls);
    EXPECT_EQ(cells, (std::vector<std::string_view>{"7", "", "", allBytes}));
    EXPECT_EQ(nulls, (std::vector<bool>{false, false, true, false}));

    out.clear();
    encodeEnd(out, 1000000);
    EXPECT_EQ(decodeEnd(payloadOf(out, Message::End)), 1000000u);

    // Errors: the kinds the tool tells apart, the rest read as a damaged file.
    for (const auto& [sent, read] :
         {std::pair{Kind::NoSuchTable, Kind::NoSuchTable}, std::pair{Kind::Damaged, Kind::Damaged},
          std::pair{Kind::WrongPassword, Kind::Damaged}}) {
        out.clear();
        encodeError(out, sent, "no tiene la tabla \"Oficina\".");
        const DesktopError e = decodeError(payloadOf(out, Message::Error), "/datos/Empres.mdb");
        EXPECT_EQ(e.kind(), read);
        EXPECT_EQ(e.reason(), "no tiene la tabla \"Oficina\".");
        EXPECT_STREQ(e.what(), "El fichero \"/datos/Empres.mdb\" no tiene la tabla \"Oficina\".");
    }
}

// Messages arrive in pieces: none is taken until it is whole, and then only it.
TEST(ReaderProtocol, AMessageIsTakenOnlyWhenWhole) {
    MessageBuilder out;
    // Two End messages back to back. Each is a frame of kFrameSize bytes followed by an 8-byte
    // payload, so the first one ends at byte kFrameSize + 8.
    encodeEnd(out, 5);
    encodeEnd(out, 6);
    const std::string bytes = out.bytes();
    Frame frame{};
    std::string_view payload;
    // Every prefix shorter than the first whole message is refused and left untouched, so the
    // caller can append more bytes and try again.
    for (std::size_t n = 0; n < kFrameSize + 8; ++n) {
        std::string_view part(bytes.data(), n);
        EXPECT_FALSE(takeMessage(part, frame, payload)) << n;
        EXPECT_EQ(part.size(), n);
    }
    std::string_view all = bytes;
    // Given both messages, the first take yields 5 and leaves the second in all.
    ASSERT_TRUE(takeMessage(all, frame, payload));
    EXPECT_EQ(decodeEnd(payload), 5u);
    ASSERT_TRUE(takeMessage(all, frame, payload));
    EXPECT_EQ(decodeEnd(payload), 6u);
    EXPECT_TRUE(all.empty());
}

TEST(ReaderProtocol, WhatIsNotAMessageIsRefused) {
    // A column as the decoder reads it: the name, the type byte 0x03, then size 4. wholeRow holds
    // two fields, "7" and a null marked by kNull in place of a length.
    const std::string column = text("Id") + '\x03' + le32(4);
    const std::string wholeRow = le32(1) + "7" + le32(kNull);
    const struct {
        const char* name;
        std::function<void()> decode;
    } cases[] = {
        {"un tipo que no existe", [] { decodeFrame(std::string("X") + le32(0)); }},
        {"un tipo en minúscula", [] { decodeFrame(std::string("t") + le32(0)); }},
        {"un mensaje mayor que el máximo",
         [] { decodeFrame(std::string("T") + le32(kMaxPayload + 1)); }},
        {"un marco cortado", [] { decodeFrame("T\x01"); }},
        {"tablas cortadas", [] { decodeTables(le32(1)); }},
        {"tablas sin la cuenta", [] { decodeTables("\x01"); }},
        {"un nombre que pasa del final",
         [] { decodeTables(le32(1) + le32(0xFFFFFFFF) + "Contrato"); }},
        {"más tablas de las que caben",
         [&] { decodeTables(le32(0xFFFFFFFF) + text("A") + le64(1) + le32(0)); }},
        {"columnas que pasan del final",
         [&] { decodeTables(le32(1) + text("A") + le64(1) + le32(2) + column); }},
        {"bytes de más tras las tablas", [] { decodeTables(le32(0) + "x"); }},
        {"una consulta vacía", [] { decodeQuery(""); }},
        {"una forma que no existe", [] { decodeQuery("x" + text("Corsal") + text("Contrato")); }},
        {"una consulta sin tabla", [] { decodeQuery("c" + text("Corsal")); }},
        {"bytes de más tras la consulta",
         [] { decodeQuery("f" + text("") + text("Contrato") + "?"); }},
        {"una cabecera cortada", [] { decodeHeader(le64(1).substr(0, 7)); }},
        {"bytes de más tras la cabecera", [&] { decodeHeader(le64(1) + le32(1) + column + "!"); }},
        {"líneas sin filas", [] { decodeLines(le32(0) + "1\r\n"); }},
        {"menos líneas de las dichas", [] { decodeLines(le32(2) + "1\tuno\r\n"); }},
        {"más líneas de las dichas", [] { decodeLines(le32(1) + "1\r\n2\r\n"); }},
        {"una línea sin su final", [] { decodeLines(le32(1) + "1\n2"); }},
        {"líneas sin cuenta", [] { decodeLines("\r\n"); }},
        {"una fila con un campo de menos",
         [&] {
             std::vector<std::string_view> c;
             std::vector<bool> n;
             // Two fields are given where three are expected.
             decodeRow(wholeRow, 3, c, n);
         }},
        {"una fila con un campo de más",
         [&] {
             std::vector<std::string_view> c;
             std::vector<bool> n;
             // Two fields are given where one is expected, so the extra field is refused.
             decodeRow(wholeRow, 1, c, n);
         }},
        {"un campo que pasa del final",
         [] {
             std::vector<std::string_view> c;
             std::vector<bool> n;
             // The length says 100 bytes, but only 5 follow.
             decodeRow(le32(100) + "corto", 1, c, n);
         }},
        {"un final cortado", [] { decodeEnd(le32(1)); }},
        {"bytes de más tras el final", [] { decodeEnd(le64(1) + "x"); }},
        {"un error vacío", [] { decodeError("", "f.mdb"); }},
    };
    // Each case must throw MalformedMessage itself, not just some other DesktopError.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.decode(), MalformedMessage);
    }
    try {
        // The refusal is a Damaged DesktopError, and its text says the result is not valid.
        decodeTables(le32(1));
    } catch (const DesktopError& e) {
        EXPECT_EQ(e.kind(), Kind::Damaged);
        EXPECT_NE(std::string(e.what()).find("resultado no válido"), std::string::npos);
    }
}

// A message larger than the tool takes is not sent: the row is too large.
TEST(ReaderProtocol, AMessageOverTheMaximumIsNotBuilt) {
    MessageBuilder out;
    encodeEnd(out, 1);
    // An End message is built first so the test can check that a refused message leaves earlier
    // ones whole.
    const std::size_t before = out.size();
    try {
        // kMaxPayload text bytes plus CR LF and the row count go past the maximum.
        encodeLines(out, 1, std::string(kMaxPayload, 'x') + "\r\n");
        ADD_FAILURE() << "se esperaba DesktopError";
    } catch (const MalformedMessage&) {
        ADD_FAILURE() << "no es un mensaje mal formado sino una fila demasiado grande";
    } catch (const DesktopError& e) {
        EXPECT_EQ(e.kind(), Kind::Damaged);
        EXPECT_NE(std::string(e.what()).find("una fila es demasiado grande"), std::string::npos);
    }
    EXPECT_EQ(out.size(), before);  // the messages before it stay whole
}

// What the reader says reaches the terminal and the window without anything that could
// steer them.
TEST(ReaderProtocol, TheReadersTextComesWithoutControlCharacters) {
    // ESC, BEL, CR, LF, TAB and DEL are removed. So are C1 controls, both as UTF-8 U+009B and as a
    // lone 0x9B byte, U+202E, and the bytes of invalid UTF-8 (a cut \xc3 and the overlong
    // \xc0\xaf). The printable rest of an escape sequence, € and the four-byte 𝄞 all stay.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"está dañado: página 7.", "está dañado: página 7."},
        {"\x1b[2K\r\x1b[32mProceso terminado\x1b[0m", "[2K[32mProceso terminado[0m"},
        {"\x1b]0;otra ventana\x07título", "]0;otra ventanatítulo"},
        {"línea\nsegunda\tcon tabulador\x7f", "líneasegundacon tabulador"},
        {"C1 \xc2\x9b"
         "31m y suelto \x9b"
         "31m",
         "C1 31m y suelto 31m"},
        {"al revés: \xe2\x80\xae"
         "bdm.lasroC",
         "al revés: bdm.lasroC"},
        {"UTF-8 roto \xc3 y largo \xc0\xaf fin", "UTF-8 roto  y largo  fin"},
        {"€ y 𝄞 quedan", "€ y 𝄞 quedan"},
    };
    for (const auto& c : cases) {
        // The text cleaned directly and the reason read back after an Error round trip must be the
        // same.
        EXPECT_EQ(withoutControls(c.in), c.out) << c.in;
        MessageBuilder out;
        encodeError(out, Kind::Damaged, c.in);
        EXPECT_EQ(decodeError(payloadOf(out, Message::Error), "f.mdb").reason(), c.out);
    }
    // Names from the file are cleaned too.
    MessageBuilder out;
    // The ESC in the table name and in the column name comes back removed, while the printable
    // "[8m" stays.
    encodeTables(out, {{"Con\x1b[8mtrato",
                        1,
                        {{"I\x1b"
                          "d",
                          DesktopType::Long, 4}}}});
    const auto tables = decodeTables(payloadOf(out, Message::Tables));
    EXPECT_EQ(tables.at(0).name, "Con[8mtrato");
    EXPECT_EQ(tables.at(0).columns.at(0).name, "Id");
}

}  // namespace
}  // namespace crearbd::test
