// Every value arrives exactly, in both transfer modes, read back on the server's side with
// psql (never through the ODBC driver, which could undo on the way out what it changed on
// the way in); and a table whose rows the server did not all take fails the migration.

#include <gtest/gtest.h>

#include <unistd.h>

#include "migration/bulk_load_file.h"
#include "migration/migration_engine.h"
#include "migration_support.h"
#include "platform/desktop/desktop_source.h"
#include "platform/win1252.h"

using namespace crearbd;
using namespace crearbd::test;

namespace {

struct TextCase {
    const char* name;
    std::string utf8;  // as the desktop file holds it
};

std::string nul(const std::string& before, const std::string& after) {
    return before + std::string(1, '\0') + after;
}

const std::vector<TextCase>& textCases() {
    static const std::vector<TextCase> cases = {
        {"CR LF", "línea1\r\nlínea2"},
        {"CR sola", "línea3\rfin"},
        {"LF sola", "a\nb"},
        {"mezcla", "línea1\r\nlínea2\nlínea3\rfin\r\n"},
        {"tabulador", "a\tb\t"},
        {"barra", "C:\\dir\\n\\\\"},
        {"comillas", "O'Neil \"Tito\""},
        {"NUL", nul("ant", "es")},
        {"blancos al final", "Cobrador   "},
        {"vacío", ""},
        {"Windows-1252", "Ñoño Güell € Š œ Ÿ ž"},
        {"barra y punto", "\\."},
    };
    return cases;
}

// The bytes the server must hold for a desktop text: its Windows-1252 form, NUL dropped.
std::string serverBytes(const std::string& utf8) {
    std::string bytes = platform::win1252::fromUtf8(utf8);
    std::erase(bytes, '\0');
    return bytes;
}

std::string longMemo() {
    std::string memo;
    for (int i = 0; memo.size() < 64 * 1024; ++i)
        memo += "renglón " + std::to_string(i) + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    return memo;
}

using tarvo::Value;

// A Corsal.mdb whose readers (row mode) and directors (bulk mode) hold the cases.
tarvo::SourceFile sourceWithCases(const std::string& password) {
    auto source = tarvo::corsalSource(password);
    auto& readers = source.table("LectorCobrador");
    auto& directors = source.table("Directivo");
    readers.rows.clear();
    directors.rows.clear();
    int id = 1;
    for (const auto& c : textCases()) {
        readers.rows.push_back({Value::integer(id), Value::text(c.utf8), Value::null(),
                                Value::null(), Value::text(c.utf8)});
        directors.rows.push_back({Value::integer(id), Value::text(c.utf8), Value::text(c.utf8)});
        ++id;
    }
    readers.rows.push_back({Value::integer(id), Value::text(""), Value::null(), Value::null(),
                            Value::text(longMemo())});
    directors.rows.push_back({Value::integer(id), Value::text(""), Value::null()});
    return source;
}

// The rows of `sql` as the server holds them, keyed by their first column.
std::map<std::string, Row> byId(const std::string& database, const std::string& sql) {
    std::map<std::string, Row> out;
    for (auto& row : serverRows(database, sql)) out[row.at(0).value()] = row;
    return out;
}

TEST(ExactValues, BothTransferModesStoreEveryTextByteForByte) {
    recreateDatabase("Corsal");
    const auto source = sourceWithCases(desktopPassword("Corsal"));
    EngineMigration run("Corsal", source);
    ASSERT_EQ(run.view().scripted.messages(), std::vector<std::string>{"Proceso terminado"});

    const auto readers =
        byId("Corsal", "select " + serverBytesOf("idlector") + ", " + serverBytesOf("nombre") +
                           ", " + serverBytesOf("ci") + ", " + serverBytesOf("localizaren") +
                           " from lectorcobrador");
    // (ci holds eleven characters: the cases go into nombre and the memo localizaren.)
    const auto directors =
        byId("Corsal", "select " + serverBytesOf("iddirectivo") + ", " + serverBytesOf("nombre") +
                           ", " + serverBytesOf("cargo") + " from directivo");
    ASSERT_EQ(readers.size(), textCases().size() + 1);
    ASSERT_EQ(directors.size(), textCases().size() + 1);
    int id = 1;
    for (const auto& c : textCases()) {
        const std::string key = std::to_string(id++);
        const std::string expected = serverBytes(c.utf8);
        SCOPED_TRACE(c.name);
        // Row mode: LectorCobrador.
        EXPECT_EQ(readers.at(key)[1], expected);
        EXPECT_EQ(readers.at(key)[3], expected);
        // Bulk mode: Directivo.
        EXPECT_EQ(directors.at(key)[1], expected);
        EXPECT_EQ(directors.at(key)[2], expected);
    }
    // Null stays null and an empty text stays empty; the 64 KiB memo arrives whole.
    const std::string last = std::to_string(id);
    EXPECT_EQ(readers.at(last)[1], "");
    EXPECT_EQ(readers.at(last)[2], std::nullopt);
    EXPECT_EQ(readers.at(last)[3], serverBytes(longMemo()));
    EXPECT_EQ(directors.at(last)[1], "");
    EXPECT_EQ(directors.at(last)[2], std::nullopt);
}

// The bulk path with a long memo, which no bulk table of the plans has: the same file and
// statement the migration uses, into a table of one text column.
TEST(ExactValues, ALongMemoTravelsWholeThroughTheBulkFile) {
    recreateDatabase("Corsal", false);
    auto c = connectSuperuser("Corsal");
    c->execute("create table memos (id integer, texto text)");
    mdb::MdbWriter writer;
    auto& table =
        writer.addTable("Memos", {{"Id", mdb::ColumnType::Long}, {"Texto", mdb::ColumnType::Memo}});
    table.addRow({Value::integer(1), Value::text(longMemo())});
    table.addRow({Value::integer(2), Value::text(nul("a\r\n", "\\b\t"))});
    SourceFolder folder;
    const auto path = folder.path("m", "Memos.mdb");
    writer.write(path);

    const auto source = platform::DesktopSource::open(path.string(), "");
    auto rows = source.query("", "Memos", platform::reader::Form::CopyText);
    migration::BulkLoadFile file(migration::bulkLoadFilePath(bulkFolder(), "memos"));
    ASSERT_EQ(file.write(rows), 2u);
    EXPECT_EQ(c->executeCountedBytes(migration::copyStatement("memos", file.path())), 2);
    const auto stored = byId(
        "Corsal", "select " + serverBytesOf("id") + ", " + serverBytesOf("texto") + " from memos");
    EXPECT_EQ(stored.at("1")[1], serverBytes(longMemo()));
    EXPECT_EQ(stored.at("2")[1], "a\r\n\\b\t");
}

// A table whose rows the server did not all take (here a trigger leaves rows out) fails
// the migration in either mode: everything rolls back and the message names the table.
TEST(ExactValues, RowsTheServerDidNotTakeFailTheTable) {
    const std::string password = testCredentials().require("ClaveCorsalMdb");
    const auto source = tarvo::corsalSource(password);
    SourceFolder folder;
    const auto file = folder.path("t", "Corsal.mdb");
    source.write(file);
    recreateDatabase("Corsal");
    connectSuperuser("Corsal")->execute(
        "create function salta_uno() returns trigger language plpgsql as $$ begin if "
        "new.nombre like 'O''Neil%' or new.nombre like 'Luis%' then return null; end "
        "if; return new; end $$");
    for (const char* table : {"LectorCobrador", "Directivo"}) {
        SCOPED_TRACE(table);
        connectSuperuser("Corsal")->execute(std::string("create trigger salta before insert on ") +
                                            table + " for each row execute function salta_uno()");
        const Snapshot before = snapshot("Corsal");
        {
            WorkingFolder work;
            RecordingView view;
            EXPECT_THROW(migrateWithEngine(view, file, password, "Corsal"), std::runtime_error);
            EXPECT_EQ(view.scripted.messages(),
                      std::vector<std::string>{std::string("Error migrando la tabla ") + table});
        }
        EXPECT_EQ(snapshot("Corsal"), before);
        EXPECT_EQ(bulkFilesIn(bulkFolder(), {table}), std::vector<std::string>{});
        connectSuperuser("Corsal")->execute(std::string("drop trigger salta on ") + table);
    }
}

}  // namespace
