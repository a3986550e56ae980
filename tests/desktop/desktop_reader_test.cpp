// The fixture writer and the desktop reader, against each other and against mdb-export:
// every column type with extreme, empty, null and hostile values.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>

#include "desktop_fixtures.h"
#include "mdb_writer.h"
#include "platform/desktop/desktop_source.h"
#include "platform/win1252.h"

namespace crearbd::test {
namespace {

using mdb::ColumnType;
using mdb::MdbWriter;
using mdb::Value;
using platform::DesktopError;
using platform::DesktopSource;
using platform::FieldValue;

// One value of one type: what the reader must give as text (UTF-8 here, nullopt = null)
// and what mdb-export prints (nullopt: mdb-export cannot show it, see the comment).
struct Case {
    // Selects the table T_<type> this case is written into; cases of one type share that table in
    // list order.
    ColumnType type;
    Value value;
    // The expected reader text, in UTF-8. The test converts it to Windows-1252 before comparing,
    // so characters outside that code page are written here as "?". nullopt means the field must
    // read as null.
    std::optional<std::string> text;
    // The expected mdb-export field; nullopt skips the comparison. A null exports as "", the same
    // as an empty text.
    std::optional<std::string> exported;
};

// Concatenates n copies of s; an n of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::vector<Case>& cases() {
    using T = ColumnType;
    // Holds a tab, a backslash and CR LF, the characters a text export would have to escape,
    // repeated 1 200 times.
    static const std::string longMixed =
        repeat("Línea con tab\t, barra \\ y salto\r\n", 1200);  // chained long value
    // Built once and returned by reference, so the Case pointers the tests collect stay valid.
    // Within one type, list order is row order: writeCases numbers the rows in this order, and
    // both read tests match rows to list positions.
    static const std::vector<Case> all = {
        {T::Boolean, Value::boolean(true), "True", "1"},
        {T::Boolean, Value::boolean(false), "False", "0"},
        {T::Byte, Value::integer(0), "0", "0"},
        {T::Byte, Value::integer(255), "255", "255"},
        {T::Byte, Value::null(), std::nullopt, ""},
        {T::Integer, Value::integer(-32768), "-32768", "-32768"},
        {T::Integer, Value::integer(32767), "32767", "32767"},
        {T::Long, Value::integer(INT32_MIN), "-2147483648", "-2147483648"},
        {T::Long, Value::integer(INT32_MAX), "2147483647", "2147483647"},
        {T::Long, Value::null(), std::nullopt, ""},
        {T::Currency, Value::currency(INT64_MAX), "922337203685477.5807", "922337203685477.5807"},
        {T::Currency, Value::currency(INT64_MIN), "-922337203685477.5808", "-922337203685477.5808"},
        {T::Currency, Value::currency(-12345000), "-1234.5", "-1234.5000"},
        {T::Currency, Value::currency(1), "0.0001", "0.0001"},
        {T::Currency, Value::currency(0), "0", "0.0000"},
        {T::Currency, Value::integer(12), "12", "12.0000"},
        {T::Single, Value::number(0.1), "0.1", "0.1"},
        {T::Single, Value::number(3.4028234663852886e38), "3.4028235e+38", "3.4028235e+38"},
        {T::Single, Value::number(1.401298464324817e-45), "1e-45", "1.4012985e-45"},
        {T::Single, Value::number(-0.0), "-0", "-0"},
        // mdb-export prints doubles with %.16g, so it cannot show every double exactly.
        {T::Double, Value::number(0.1 + 0.2), "0.30000000000000004", "0.3"},
        {T::Double, Value::number(DBL_MAX), "1.7976931348623157e+308", "1.797693134862316e+308"},
        {T::Double, Value::number(4.9406564584124654e-324), "5e-324", "4.940656458412465e-324"},
        {T::Double, Value::number(-2.5), "-2.5", "-2.5"},
        {T::Double, Value::number(123456789012.0), "123456789012", "123456789012"},
        {T::Double, Value::null(), std::nullopt, ""},
        {T::DateTime, Value::date(2024, 1, 15, 10, 30, 0), "01/15/2024 10:30:00",
         "01/15/2024 10:30:00"},
        {T::DateTime, Value::date(2024, 2, 29), "02/29/2024", "02/29/2024 00:00:00"},
        {T::DateTime, Value::date(2000, 1, 1, 0, 0, 1), "01/01/2000 00:00:01",
         "01/01/2000 00:00:01"},
        {T::DateTime, Value::date(1899, 12, 30), "12/30/1899", "12/30/1899 00:00:00"},
        // libmdb formats only 0 <= days <= 1e6; before 1899-12-30 Jet stores -(days + time).
        {T::DateTime, Value::date(1899, 12, 29, 23, 59, 59), "12/29/1899 23:59:59", std::nullopt},
        {T::DateTime, Value::date(1850, 3, 1, 6, 0, 0), "03/01/1850 06:00:00", std::nullopt},
        {T::DateTime, Value::date(100, 1, 1), "01/01/0100", std::nullopt},
        {T::DateTime, Value::date(9999, 12, 31, 23, 59, 59), "12/31/9999 23:59:59", std::nullopt},
        {T::DateTime, Value::null(), std::nullopt, ""},
        {T::Text, Value::text("Peña Ñandú áéíóú ü ç €"), "Peña Ñandú áéíóú ü ç €",
         "Peña Ñandú áéíóú ü ç €"},
        {T::Text, Value::text(""), "", ""},
        {T::Text, Value::null(), std::nullopt, ""},
        {T::Text, Value::text("a\\b\tc\r\nd'e\"f  "), "a\\b\tc\r\nd'e\"f  ", "a\\b\tc\r\nd'e\"f  "},
        {T::Text, Value::text("  "), "  ", "  "},
        {T::Text, Value::text("ab"), "ab", "ab"},  // too short to be stored compressed
        {T::Text, Value::text("Ω中 ok"), "?? ok", "Ω中 ok"},
        {T::Text, Value::text("\xF0\x9F\x98\x80x"), "?x", std::nullopt},  // a surrogate pair
        {T::Text,
         Value::text("\xEF\xBB\xBF"
                     "ab"),
         "?ab",
         "\xEF\xBB\xBF"
         "ab"},  // starts with U+FEFF
        {T::Text, Value::text(repeat("ñ", 255)), repeat("ñ", 255), repeat("ñ", 255)},
        {T::Memo, Value::text(""), "", ""},
        {T::Memo, Value::null(), std::nullopt, ""},
        {T::Memo, Value::text("corto\r\n"), "corto\r\n", "corto\r\n"},  // inline
        {T::Memo, Value::text(repeat("ñ", 1000)), repeat("ñ", 1000),
         repeat("ñ", 1000)},  // one LVAL row
        {T::Memo, Value::text(repeat("€", 2100)), repeat("€", 2100), repeat("€", 2100)},  // a chain
        {T::Memo, Value::text(longMixed), longMixed, longMixed},
        {T::Numeric, Value::decimal("-123.45"), "-123.45", "-123.4500"},
        {T::Numeric, Value::decimal("0"), "0", "0.0000"},
        {T::Numeric, Value::decimal("99999999999999.9999"), "99999999999999.9999",
         "99999999999999.9999"},
        {T::Numeric, Value::null(), std::nullopt, ""},
    };
    return all;
}

const char* typeName(ColumnType t) {
    static const std::map<ColumnType, const char*> names = {
        {ColumnType::Boolean, "Boolean"},   {ColumnType::Byte, "Byte"},
        {ColumnType::Integer, "Integer"},   {ColumnType::Long, "Long"},
        {ColumnType::Currency, "Currency"}, {ColumnType::Single, "Single"},
        {ColumnType::Double, "Double"},     {ColumnType::DateTime, "DateTime"},
        {ColumnType::Text, "Text"},         {ColumnType::Memo, "Memo"},
        {ColumnType::Numeric, "Numeric"}};
    // at() throws std::out_of_range for a type missing from the map, so any new ColumnType used in
    // cases() needs an entry here.
    return names.at(t);
}

// One table per type, "T_<type>" (Id Long, V <type>), one row per case.
std::filesystem::path writeCases() {
    MdbWriter w;
    std::map<ColumnType, mdb::MdbTable*> tables;
    int id = 0;
    for (const Case& c : cases()) {
        auto it = tables.find(c.type);
        // Tables are created in the order their type first appears in cases(): Boolean, Byte,
        // Integer, Long, Currency, Single, Double, DateTime, Text, Memo, Numeric. The mdb-tables
        // test expects exactly this order.
        if (it == tables.end()) {
            mdb::Column v{"V", c.type};
            // Scale 4 is the scale the mdb-schema test expects to find in NUMERIC (18, 4).
            if (c.type == ColumnType::Numeric) v.scale = 4;
            it = tables
                     .emplace(c.type, &w.addTable(std::string("T_") + typeName(c.type),
                                                  {{"Id", ColumnType::Long}, v}))
                     .first;
        }
        // Ids run 1, 2, 3 and so on across all tables, so an Id printed on failure points to
        // exactly one entry of cases().
        it->second->addRow({Value::integer(++id), c.value});
    }
    // Each call overwrites tipos.mdb, so every test reads a file it has just written.
    const auto path = desktopWorkDir() / "tipos.mdb";
    w.write(path);
    return path;
}

TEST(DesktopReader, ReadsEveryTypeExactlyAsWritten) {
    const auto path = writeCases();
    const auto db = DesktopSource::open(path.string(), "");
    // std::map orders types by enum value rather than by table creation order. This does no harm,
    // because each table is found by name.
    std::map<ColumnType, std::vector<const Case*>> byType;
    for (const Case& c : cases()) byType[c.type].push_back(&c);
    for (const auto& [type, list] : byType) {
        SCOPED_TRACE(typeName(type));
        auto table = tableRows(db, std::string("T_") + typeName(type));
        // The reader's row count must match before any rows are walked, so a short table stops
        // this type instead of misaligning the cases.
        ASSERT_EQ(table.recordCount(), list.size());
        for (const Case* c : list) {
            ASSERT_FALSE(table.eof());
            // Column 1 is V. Column 0, the Id, is printed to identify the case when a check fails.
            ASSERT_EQ(table.isNull(1), !c->text.has_value()) << table.text(0);
            if (c->text) {
                // Reader text is Windows-1252, so the UTF-8 expectation is converted first;
                // "Peña", for example, becomes P, e, byte 0xF1, a.
                EXPECT_EQ(table.text(1), platform::win1252::fromUtf8(*c->text)) << table.text(0);
            }
            table.next();
        }
        EXPECT_TRUE(table.eof());
    }
}

TEST(DesktopReader, WhatItWritesReadsBackThroughMdbExport) {
    const auto path = writeCases();
    std::map<ColumnType, std::vector<const Case*>> byType;
    for (const Case& c : cases()) byType[c.type].push_back(&c);
    for (const auto& [type, list] : byType) {
        SCOPED_TRACE(typeName(type));
        // Rows are matched to cases by position, so this also checks that mdb-export returns rows
        // in insertion order.
        const auto rows = mdbExport(path, std::string("T_") + typeName(type));
        ASSERT_EQ(rows.size(), list.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Each exported row must split into exactly Id and V.
            ASSERT_EQ(rows[i].size(), 2u);
            if (list[i]->exported) {
                EXPECT_EQ(rows[i][1], *list[i]->exported) << "Id " << rows[i][0];
            }
        }
    }
}

TEST(DesktopReader, WhatItWritesListsInMdbTablesAndMdbSchema) {
    const auto path = writeCases();
    // With -1, mdb-tables prints one name per line; the expected list is the creation order from
    // writeCases.
    EXPECT_EQ(runTool({"mdb-tables", "-1", path.string()}),
              "T_Boolean\nT_Byte\nT_Integer\nT_Long\nT_Currency\nT_Single\nT_Double\n"
              "T_DateTime\nT_Text\nT_Memo\nT_Numeric\n");
    const std::string schema =
        runTool({"mdb-schema", "-T", "T_Numeric", path.string(), "postgres"});
    // The postgres backend prints lower-case quoted names followed by tabs. The Numeric column
    // must show precision 18 and the scale 4 set in writeCases.
    EXPECT_NE(schema.find("\"id\"\t\t\tINTEGER"), std::string::npos) << schema;
    EXPECT_NE(schema.find("NUMERIC (18, 4)"), std::string::npos) << schema;
}

// The text of every value is exact: the shortest that reads back as the stored bits.
TEST(DesktopReader, TextsKeepTheStoredBits) {
    // A single row holding one value of each type, read back as text column by column.
    MdbWriter w;
    w.addTable("Tipos", {{"B", ColumnType::Boolean},
                         {"O", ColumnType::Byte},
                         {"I", ColumnType::Integer},
                         {"L", ColumnType::Long},
                         {"M", ColumnType::Currency},
                         {"S", ColumnType::Single},
                         {"D", ColumnType::Double},
                         {"F", ColumnType::DateTime},
                         {"T", ColumnType::Text, 10},
                         {"N", ColumnType::Numeric, 0, 10, 2}})
        .addRow({Value::boolean(true), Value::integer(200), Value::integer(-7),
                 Value::integer(70000), Value::currency(INT64_MIN), Value::number(0.1),
                 Value::number(0.1 + 0.2), Value::date(1850, 3, 1, 6), Value::text("Año€"),
                 Value::decimal("-0.5")});
    const auto path = desktopWorkDir() / "tipados.mdb";
    w.write(path);
    const auto db = DesktopSource::open(path.string(), "");
    // "tipos" finds the table "Tipos" because lookup ignores case. The first row is current right
    // after the query, with no call to next().
    const auto t = tableRows(db, "tipos");
    // Currency INT64_MIN reads as -922337203685477.5808, with four decimals. Single 0.1 prints as
    // 0.1 and Double 0.1+0.2 as 0.30000000000000004, each the shortest text that reads back as the
    // stored bits. "Año€" arrives in Windows-1252 as bytes 0xF1 and 0x80.
    const std::vector<std::string> expected = {"True",
                                               "200",
                                               "-7",
                                               "70000",
                                               "-922337203685477.5808",
                                               "0.1",
                                               "0.30000000000000004",
                                               "03/01/1850 06:00:00",
                                               "A\xF1o\x80",
                                               "-0.5"};
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(t.text(i), expected[i]) << i;
    // Even a Long value is carried as a string FieldValue holding its text, not as an integer.
    EXPECT_EQ(t.value(3), FieldValue(std::string("70000")));  // values travel as their text
    EXPECT_EQ(t.columns()[9].name, "N");
    EXPECT_EQ(t.columns()[9].type, platform::DesktopType::Numeric);
}

TEST(DesktopReader, ReadsTablesOfManyPagesAndTablesWithoutVariableColumns) {
    MdbWriter w;
    auto& big =
        w.addTable("Metro_Consumo", {{"Id", ColumnType::Long}, {"Texto", ColumnType::Text, 60}});
    auto& fixed = w.addTable("SoloFijas", {{"A", ColumnType::Long}, {"B", ColumnType::Integer}});
    constexpr int kRows = 70000;  // about 1 700 data pages: a usage map of bitmap pages
    for (int i = 0; i < kRows; ++i)
        big.addRow({Value::integer(i), Value::text("consumo número " + std::to_string(i))});
    for (int i = 0; i < 600; ++i)
        fixed.addRow({Value::integer(-i), Value::integer(i % 3 ? i : -1)});
    const auto path = desktopWorkDir() / "paginas.mdb";
    w.write(path);

    const auto db = DesktopSource::open(path.string(), "");
    auto t = tableRows(db, "metro_consumo");
    // The record count is known before any row is read.
    EXPECT_EQ(t.recordCount(), static_cast<std::size_t>(kRows));
    long long sum = 0;
    int n = 0;
    for (; !t.eof(); t.next(), ++n) {
        // Summing the Ids checks that every data page is read. The expected total, 69 999 × 70 000
        // / 2 = 2 449 965 000, is beyond a 32-bit int, hence the long long.
        sum += std::stoll(t.text(0));
        if (n == kRows - 1) {
            // Only the last row's text is checked; ú arrives as the Windows-1252 byte 0xFA.
            EXPECT_EQ(t.text(1), "consumo n\xFAmero " + std::to_string(n));
        }
    }
    EXPECT_EQ(n, kRows);
    EXPECT_EQ(sum, static_cast<long long>(kRows) * (kRows - 1) / 2);

    // This table has only fixed-width columns. B is i when i is not divisible by 3 and -1
    // otherwise, so row 3 reads "-3" and "-1" and row 4 reads "-4" and "4".
    auto f = tableRows(db, "SOLOFIJAS");
    int m = 0;
    for (; !f.eof(); f.next(), ++m) {
        ASSERT_EQ(f.text(0), std::to_string(-m));
        ASSERT_EQ(f.text(1), std::to_string(m % 3 ? m : -1));
    }
    EXPECT_EQ(m, 600);
}

TEST(DesktopReader, FindsTablesIgnoringCaseAndReadsOneAtATime) {
    MdbWriter w;
    w.addTable("Tarifas Año", {{"Id", ColumnType::Long}})
        .addRow({Value::integer(1)})
        .addRow({Value::integer(2)});
    w.addTable("Oficina", {{"Id", ColumnType::Long}}).addRow({Value::integer(10)});
    const auto path = desktopWorkDir() / "nombres.mdb";
    w.write(path);
    // The file has no password, so it opens whatever password is given.
    const auto db = DesktopSource::open(path.string(), "cualquiera");
    // Names come back in creation order, with their stored case and accents.
    EXPECT_EQ(db.tableNames(), (std::vector<std::string>{"Tarifas Año", "Oficina"}));
    EXPECT_TRUE(db.hasTable("tarifas aÑo"));
    {
        auto a = tableRows(db, "TARIFAS AÑO");
        EXPECT_EQ(a.text(0), "1");
        // One query at a time: the next waits until this one is read or gone.
        EXPECT_THROW(tableRows(db, "oficina"), std::logic_error);
        a.next();
        EXPECT_EQ(a.text(0), "2");
    }
    // a was destroyed at the end of the block, so this query is accepted.
    auto b = tableRows(db, "oficina");
    EXPECT_EQ(b.text(0), "10");
    b.next();
    EXPECT_TRUE(b.eof());
    // Reading past the last row throws std::out_of_range rather than returning empty text.
    EXPECT_THROW(b.text(0), std::out_of_range);
    try {
        // An unknown table fails as NoSuchTable, and the message names the table that was asked
        // for.
        tableRows(db, "Contrato");
        FAIL() << "se esperaba DesktopError";
    } catch (const DesktopError& e) {
        EXPECT_EQ(e.kind(), DesktopError::Kind::NoSuchTable);
        EXPECT_NE(std::string(e.what()).find("Contrato"), std::string::npos);
    }
}

// Each case writes the file again with one stored password and opens it with the given one.
// Matching is exact, so a change of case, a trailing space or an empty password is refused.
TEST(DesktopReader, OpensOnlyWithTheDatabasePassword) {
    const struct {
        std::string stored, given;
        bool opens;
    } cases[] = {
        {"Corsal2024!x7", "Corsal2024!x7", true},
        {"Corsal2024!x7", "corsal2024!x7", false},  // case counts
        {"Corsal2024!x7", "", false},
        {"Corsal2024!x7", "Corsal2024!x7 ", false},
        {"ñÑ€Ω '\";%", "ñÑ€Ω '\";%", true},
        {"12345678901234567890", "12345678901234567890", true},
        {"", "lo que sea", true},  // a file without a password opens with any
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " / " + c.given);
        MdbWriter w;
        w.addTable("Ruta", {{"Id", ColumnType::Long}}).addRow({Value::integer(1)});
        w.setPassword(c.stored);
        // Every file written here gets the same fixed creation date.
        w.setCreationDate(mdb::jetDateOf(2003, 7, 14, 9, 12, 5));
        const auto path = desktopWorkDir() / "clave.mdb";
        w.write(path);
        if (c.opens) {
            // Opening is not enough on its own: the first row of Ruta must also read back.
            const auto source = DesktopSource::open(path.string(), c.given);
            EXPECT_EQ(tableRows(source, "Ruta").text(0), "1");
        } else {
            try {
                // The refusal must come from open itself, as WrongPassword, with the file's path
                // in the message.
                DesktopSource::open(path.string(), c.given);
                ADD_FAILURE() << "se abrió con una contraseña incorrecta";
            } catch (const DesktopError& e) {
                EXPECT_EQ(e.kind(), DesktopError::Kind::WrongPassword);
                EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos);
            }
        }
    }
}

}  // namespace
}  // namespace crearbd::test
