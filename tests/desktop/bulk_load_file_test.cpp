// The bulk-load file: its exact bytes, its lifetime, the load statement, and a round trip
// through a real server's COPY, where every value must arrive exactly as the source holds it.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <charconv>
#include <cstring>

#include "desktop_fixtures.h"
#include "mdb_writer.h"
#include "migration/bulk_load_file.h"
#include "pg_test.h"
#include "platform/db_error.h"
#include "platform/desktop/desktop_source.h"

namespace crearbd::test {
namespace {

using migration::BulkLoadFile;
using migration::copyStatement;
using platform::DesktopColumn;
using platform::DesktopRecordSet;
using platform::DesktopSource;
using platform::DesktopType;
using platform::FieldValue;
using rules::appendCopyText;

// Each case is appended after an "x" so a call that replaced the buffer would fail. Backslash,
// tab, CR and LF become backslash escapes, and "\N" and "\." get their backslash doubled so COPY's
// text format cannot read them as a null or as the end-of-data marker. NUL bytes are dropped, and
// spaces, quotes and high or control bytes pass through unchanged.
TEST(BulkLoadFile, EscapesWhatCopyWouldReadOtherwise) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"C:\\dir\\file", "C:\\\\dir\\\\file"},
        {"a\tb", "a\\tb"},
        {"line\r\nnext\n", "line\\r\\nnext\\n"},
        {"\\N", "\\\\N"},
        {"\\.", "\\\\."},
        {std::string("nul\0byte", 8), "nulbyte"},
        {"  trailing  ", "  trailing  "},
        {"'quotes' \"too\"", "'quotes' \"too\""},
        {"\xF1\xD1\x80\x0B\x01\xFF", "\xF1\xD1\x80\x0B\x01\xFF"},  // other bytes as they are
    };
    for (const auto& c : cases) {
        // The prefix must survive: appendCopyText adds to the end of out and never clears it.
        std::string out = "x";
        appendCopyText(c.in, out);
        EXPECT_EQ(out, "x" + c.out);
    }
}

// The path goes inside an E'' literal with quotes doubled and backslashes doubled, so o'x\y
// becomes o''x\\y. The "; drop table ruta; --" part stays inside the string instead of becoming a
// second statement. bulkLoadFilePath joins the folder to the table name plus ".txt".
TEST(BulkLoadFile, QuotesThePathOfTheLoadStatement) {
    EXPECT_EQ(copyStatement("MesAno", "/opt/crearbd/MesAno.txt"),
              "copy MesAno from E'/opt/crearbd/MesAno.txt'");
    EXPECT_EQ(copyStatement("Ruta", "/srv/o'x\\y; drop table ruta; --/Ruta.txt"),
              "copy Ruta from E'/srv/o''x\\\\y; drop table ruta; --/Ruta.txt'");
    EXPECT_EQ(migration::bulkLoadFilePath("/opt/crearbd", "MesAno"),
              std::filesystem::path("/opt/crearbd/MesAno.txt"));
}

// The rows cover escapes, empty text against null, both booleans and two day-number dates.
// 45306.4375 is printed as 01/15/2024 10:30:00, since 0.4375 of 24 hours is 10.5 hours. -1.25 is
// printed as 12/29/1899 06:00:00, the day before day 0 at a quarter day.
DesktopRecordSet sample() {
    std::vector<DesktopColumn> cols = {{"id", DesktopType::Long},
                                       {"texto", DesktopType::Text},
                                       {"si", DesktopType::Boolean},
                                       {"fecha", DesktopType::DateTime}};
    std::vector<std::vector<FieldValue>> rows = {
        {std::int32_t{1}, std::string("a\\b\tc\r\nd  "), true, platform::DateTime{45306.4375}},
        {std::int32_t{2}, std::string(), false, std::monostate{}},
        {std::monostate{}, std::monostate{}, false, platform::DateTime{-1.25}},
    };
    return DesktopRecordSet(std::move(cols), std::move(rows));
}

// Fields are tab-separated and each record ends in CRLF. Null is written as \N, empty text as
// nothing, booleans as True or False, and dates as mm/dd/yyyy hh:mm:ss.
TEST(BulkLoadFile, WritesOneCrLfLinePerRecord) {
    auto source = sample();
    std::string lines;
    // appendCopyLine reads the current record, so next() must follow each call until eof().
    for (; !source.eof(); source.next()) rules::appendCopyLine(source, lines);
    EXPECT_EQ(lines,
              "1\ta\\\\b\\tc\\r\\nd  \tTrue\t01/15/2024 10:30:00\r\n"
              "2\t\tFalse\t\\N\r\n"
              "\\N\t\\N\tFalse\t12/29/1899 06:00:00\r\n");
}

// A small source of the same rows, and an empty table, for the file's lifetime.
const DesktopSource& sampleSource() {
    // This function-local static is built on the first call only. The .mdb is written once and the
    // opened source is shared by every later caller. "Vacia" has columns but no rows, for the
    // empty-source case.
    static const DesktopSource source = [] {
        mdb::MdbWriter w;
        auto& t = w.addTable("Muestra", {{"Id", mdb::ColumnType::Long},
                                         {"Texto", mdb::ColumnType::Text, 20},
                                         {"Si", mdb::ColumnType::Boolean},
                                         {"Fecha", mdb::ColumnType::DateTime}});
        t.addRow({mdb::Value::integer(1), mdb::Value::text("a\\b\tc\r\nd  "),
                  mdb::Value::boolean(true), mdb::Value::date(2024, 1, 15, 10, 30, 0)});
        t.addRow({mdb::Value::integer(2), mdb::Value::text(""), mdb::Value::boolean(false),
                  mdb::Value::null()});
        w.addTable("Vacia", {{"Id", mdb::ColumnType::Long}});
        const auto path = desktopWorkDir() / "muestra.mdb";
        w.write(path);
        return DesktopSource::open(path.string(), "");
    }();
    return source;
}

// With Form::CopyText the reader yields each record already as a COPY text line, which
// BulkLoadFile writes as it is.
platform::DesktopRows sampleLines(const char* table = "Muestra") {
    return sampleSource().query("", table, platform::reader::Form::CopyText);
}

// The inner block bounds the BulkLoadFile's life. Its destructor deletes the file, which the check
// after the block confirms. write returns the count of records written, and the progress
// callback's counts add up to that same 2.
TEST(BulkLoadFile, WritesTheReadersLinesAndDeletesTheFileWhenDone) {
    const auto path = desktopWorkDir() / "Muestra.txt";
    std::size_t progress = 0;
    {
        auto source = sampleLines();
        EXPECT_EQ(source.recordCount(), 2u);
        BulkLoadFile file(path);
        EXPECT_EQ(file.write(source, [&](std::size_t n) { progress += n; }), 2u);
        EXPECT_EQ(readBytes(path),
                  "1\ta\\\\b\\tc\\r\\nd  \tTrue\t01/15/2024 10:30:00\r\n"
                  "2\t\tFalse\t\\N\r\n");
        EXPECT_EQ(progress, 2u);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // 0644 lets a server running as another OS user read the file that COPY opens.
        EXPECT_EQ(st.st_mode & 0777, 0644u);  // the server's OS user reads it
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A file left from an earlier run is deleted even when the source has no rows, and write returns
// 0, so no stale data can be loaded.
TEST(BulkLoadFile, AnEmptySourceLeavesNoFile) {
    const auto path = desktopWorkDir() / "Vacia.txt";
    writeBytes(path, "de una ejecución anterior");
    auto empty = sampleLines("Vacia");
    BulkLoadFile file(path);
    EXPECT_EQ(file.write(empty), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The path is a symlink to another file. After write the target still holds its bytes and the path
// is a plain file, so write replaced the link rather than following it.
TEST(BulkLoadFile, ReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    const auto dir = desktopWorkDir();
    const auto target = dir / "ajeno.txt";
    writeBytes(target, "no tocar");
    const auto path = dir / "Enlace.txt";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    auto source = sampleLines();
    BulkLoadFile file(path);
    file.write(source);
    EXPECT_EQ(readBytes(target), "no tocar");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
}

// The parent folder does not exist, so creating the file fails. The runtime_error carries the
// Spanish message and the full path.
TEST(BulkLoadFile, AFileThatCannotBeWrittenRaisesASpanishErrorNamingIt) {
    const auto path = desktopWorkDir() / "no_existe" / "Ruta.txt";
    auto source = sampleLines();
    BulkLoadFile file(path);
    try {
        file.write(source);
        FAIL() << "se esperaba un error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("No se pudo crear el fichero"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
    }
}

// ---------------------------------------------------------------------------------------
// Through the real server

class BulkLoadOnServer : public ::testing::Test {
  protected:
    // A fresh database for the suite, dropped after the last test.
    static void SetUpTestSuite() { recreateDatabase("prueba_desktop", false); }
    static void TearDownTestSuite() { dropDatabase("prueba_desktop"); }
};

using mdb::ColumnType;
using mdb::Value;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// "mm/dd/yyyy[ hh:mm:ss]" -> "mm/dd/yyyy hh:mm:ss"
std::string withTime(const std::string& text) {
    // to_char always prints a time, while the source text for a midnight date can be just the
    // date. So date(100, 1, 1), printed as "01/01/0100", is compared as "01/01/0100 00:00:00".
    return text.size() == 10 ? text + " 00:00:00" : text;
}

// from_chars parses text without depending on locale. If parsing fails, v stays zero.
template <typename Real>
Real parse(const std::string& text) {
    Real v{};
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The rows hit each type's limits: INT32 and INT64 extremes, the largest float and double, the
// smallest subnormals, -0.0, multibyte UTF-8, a memo of 3000 repeats of escape-heavy text, "\."
// and an all-null row. Row 5 has a null numeric.
TEST_F(BulkLoadOnServer, EveryValueArrivesExactly) {
    mdb::MdbWriter w;
    auto& t = w.addTable("Valores", {{"Id", ColumnType::Long},
                                     {"Si", ColumnType::Boolean},
                                     {"Octeto", ColumnType::Byte},
                                     {"Entero", ColumnType::Integer},
                                     {"Largo", ColumnType::Long},
                                     {"Moneda", ColumnType::Currency},
                                     {"Simple", ColumnType::Single},
                                     {"Doble", ColumnType::Double},
                                     {"Fecha", ColumnType::DateTime},
                                     {"Texto", ColumnType::Text, 255},
                                     {"Nota", ColumnType::Memo},
                                     {"Deci", ColumnType::Numeric, 0, 18, 4}});
    // Row ids come first, so every call passes only the other eleven values.
    const auto row = [&](int id, std::vector<Value> rest) {
        rest.insert(rest.begin(), Value::integer(id));
        t.addRow(rest);
    };
    row(1, {Value::boolean(true), Value::integer(255), Value::integer(-32768),
            Value::integer(INT32_MIN), Value::currency(INT64_MAX), Value::number(0.1),
            Value::number(0.1 + 0.2), Value::date(2024, 1, 15, 10, 30, 0),
            Value::text("Peña Ñandú áéíóú ü €"), Value::text(repeat("ñ€\\\t\r\n", 3000)),
            Value::decimal("-123.45")});
    row(2,
        {Value::boolean(false), Value::null(), Value::null(), Value::null(), Value::null(),
         Value::null(), Value::null(), Value::null(), Value::null(), Value::null(), Value::null()});
    row(3,
        {Value::boolean(false), Value::integer(0), Value::integer(0), Value::integer(0),
         Value::currency(INT64_MIN), Value::number(3.4028234663852886e38), Value::number(DBL_MAX),
         Value::date(1850, 3, 1, 6, 0, 0), Value::text(""), Value::text(""), Value::decimal("0")});
    row(4,
        {Value::boolean(true), Value::integer(1), Value::integer(32767), Value::integer(INT32_MAX),
         Value::currency(-12345000), Value::number(-0.0), Value::number(4.9406564584124654e-324),
         Value::date(100, 1, 1), Value::text("a\\b\tc\r\nd'e\"f  "), Value::text("\\."),
         Value::decimal("99999999999999.9999")});
    row(5, {Value::boolean(true), Value::integer(7), Value::integer(7), Value::integer(7),
            Value::currency(1), Value::number(1.401298464324817e-45), Value::number(-2.5),
            Value::date(9999, 12, 31, 23, 59, 59), Value::text("Ω中 \xF0\x9F\x98\x80 fin  "),
            Value::text("corto"), Value::null()});
    const auto mdbPath = desktopWorkDir() / "valores.mdb";
    w.write(mdbPath);

    auto pg = connectSuperuser("prueba_desktop");
    pg->execute(
        "create table valores (id integer, si boolean, octeto smallint, entero smallint, "
        "largo integer, moneda numeric, simple real, doble double precision, fecha timestamp, "
        "texto varchar(255), nota text, deci numeric)");
    // The file's dates are month first. With MDY, COPY reads 01/15/2024 as January 15 instead of
    // rejecting or misreading it.
    pg->execute("set DateStyle to 'MDY'");

    const auto db = platform::DesktopSource::open(mdbPath.string(), "");
    const auto txt = migration::bulkLoadFilePath(desktopWorkDir(), "Valores");
    {
        auto source = db.query("", "Valores", platform::reader::Form::CopyText);
        BulkLoadFile file(txt);
        ASSERT_EQ(file.write(source), 5u);
        // COPY FROM a file is read by the server process from its own filesystem, which needs the
        // superuser connection and a readable file.
        pg->executeBytes(copyStatement("Valores", txt));
    }
    EXPECT_FALSE(std::filesystem::exists(txt));

    const auto result = pg->query(
        "select id::text, si::text, octeto::text, entero::text, largo::text, moneda::text, "
        "simple::text, doble::text, to_char(fecha, 'MM/DD/YYYY HH24:MI:SS'), texto, nota, "
        "deci::text from valores order by id");
    ASSERT_EQ(result.recordCount(), 5u);
    // The source is read back as text and walked in step with the server rows ordered by id, so
    // both sides must list ids 1 to 5 in that order.
    auto src = tableRows(db, "Valores");
    for (const auto& cells : result.rows()) {
        ASSERT_FALSE(src.eof());
        SCOPED_TRACE("Id " + src.text(0));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            SCOPED_TRACE(src.columns()[i].name);
            // A cell is null on the server exactly when it is null in the source.
            ASSERT_EQ(!cells[i].has_value(), src.isNull(i));
            if (src.isNull(i)) continue;
            const std::string& got = *cells[i];
            switch (src.columns()[i].type) {
                case DesktopType::Boolean:
                    // The source writes True or False, while the server's ::text gives true or
                    // false.
                    EXPECT_EQ(got, src.text(i) == "True" ? "true" : "false");
                    break;
                // Both texts are parsed and compared bit for bit. That separates -0.0 from 0.0 and
                // catches any rounding of the subnormals, which == would let pass for the zero
                // case.
                case DesktopType::Single: {
                    const float want = parse<float>(src.text(i));
                    const float back = parse<float>(got);
                    EXPECT_EQ(std::memcmp(&want, &back, sizeof want), 0) << got;
                    break;
                }
                case DesktopType::Double: {
                    const double want = parse<double>(src.text(i));
                    const double back = parse<double>(got);
                    EXPECT_EQ(std::memcmp(&want, &back, sizeof want), 0) << got;
                    break;
                }
                case DesktopType::DateTime:
                    EXPECT_EQ(got, withTime(src.text(i)));
                    break;
                default:
                    EXPECT_EQ(got, src.text(i));  // text byte for byte, numbers exact
            }
        }
        src.next();
    }
    // Null and empty text stay apart.
    EXPECT_EQ(queryValue(*pg, "select count(*) from valores where texto = '' and nota = ''"), "1");
    // Only row 2 has null text and only row 3 has empty text, so each count being 1 shows that \N
    // and an empty field loaded differently.
    EXPECT_EQ(queryValue(*pg, "select count(*) from valores where texto is null and nota is null"),
              "1");
}

// The folder name holds a quote and a backslash and must survive escaping in the COPY literal.
// 0755 lets the server's OS user enter the folder. The rows check that "\." loads as data and that
// empty text and null stay distinct.
TEST_F(BulkLoadOnServer, AFolderNameWithQuotesAndBackslashesStillLoads) {
    mdb::MdbWriter w;
    auto& t = w.addTable("Marca", {{"T", ColumnType::Text, 20}});
    t.addRow({Value::text("\\.")}).addRow({Value::text("")}).addRow({Value::null()});
    const auto mdbPath = desktopWorkDir() / "marca.mdb";
    w.write(mdbPath);
    const auto folder = desktopWorkDir() / "o'x\\y dir";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms(0755));

    auto pg = connectSuperuser("prueba_desktop");
    pg->execute("create table marca (t text)");
    const auto db = platform::DesktopSource::open(mdbPath.string(), "");
    auto source = db.query("", "Marca", platform::reader::Form::CopyText);
    BulkLoadFile file(migration::bulkLoadFilePath(folder, "Marca"));
    ASSERT_EQ(file.write(source), 3u);
    // file.path() is the path the file was built with, so the statement names the file that write
    // produced.
    pg->executeBytes(copyStatement("Marca", file.path()));
    const auto rows = queryRows(*pg, "select t from marca");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], "\\.");
    EXPECT_EQ(rows[1][0], "");
    EXPECT_EQ(rows[2][0], std::nullopt);
}

// The empty table yields no file at all. The wide table's file has three fields per line against a
// two-column table, so COPY fails. The BulkLoadFile destructor still removes the file after the
// exception.
TEST_F(BulkLoadOnServer, AnEmptyTableLeavesNoFileAndAFailedLoadLeavesNone) {
    mdb::MdbWriter w;
    w.addTable("Vacia", {{"Id", ColumnType::Long}});
    w.addTable("Ancha", {{"A", ColumnType::Long}, {"B", ColumnType::Long}, {"C", ColumnType::Long}})
        .addRow({Value::integer(1), Value::integer(2), Value::integer(3)});
    const auto mdbPath = desktopWorkDir() / "vacia.mdb";
    w.write(mdbPath);
    const auto db = platform::DesktopSource::open(mdbPath.string(), "");

    const auto empty = migration::bulkLoadFilePath(desktopWorkDir(), "Vacia");
    {
        auto source = db.query("", "Vacia", platform::reader::Form::CopyText);
        EXPECT_EQ(source.recordCount(), 0u);
        BulkLoadFile file(empty);
        EXPECT_EQ(file.write(source), 0u);
        EXPECT_FALSE(std::filesystem::exists(empty));
    }

    auto pg = connectSuperuser("prueba_desktop");
    pg->execute("create table ancha (a integer, b integer)");  // one column fewer
    const auto wide = migration::bulkLoadFilePath(desktopWorkDir(), "Ancha");
    {
        auto source = db.query("", "Ancha", platform::reader::Form::CopyText);
        BulkLoadFile file(wide);
        ASSERT_EQ(file.write(source), 1u);
        // A column-count mismatch makes the server reject the line, surfaced as DbError.
        EXPECT_THROW(pg->executeBytes(copyStatement("Ancha", wide)), platform::DbError);
    }
    EXPECT_FALSE(std::filesystem::exists(wide));
}

}  // namespace
}  // namespace crearbd::test
