// The statements once run on the source file, applied at read time: the null patches,
// the orphan rows of an Empres.mdb, and the newest payment voucher of a Corsal.mdb.

#include <gtest/gtest.h>

#include "desktop_fixtures.h"
#include "mdb_writer.h"
#include "migration/migration_plan.h"
#include "migration/source_preparation.h"
#include "platform/credentials.h"
#include "platform/desktop/desktop_source.h"
#include "product/databases.h"

namespace crearbd::test {
namespace {

using mdb::ColumnType;
using mdb::MdbWriter;
using mdb::Value;
using platform::DesktopError;
using platform::DesktopSource;
using platform::FieldValue;

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// The source query of a plan entry in a migration into `database`, as the reader sends it.
platform::DesktopRows openSourceQuery(const DesktopSource& source, std::string_view database,
                                      std::string_view table) {
    // The database name travels with the table, so the reader can pick the preparation rules of
    // that migration; the tests below read the same file under Corsal and under Empres and get
    // different rows.
    return source.query(database, table, platform::reader::Form::Fields);
}

// Every remaining record: the text of each field, nullopt for null.
Rows readAll(platform::DesktopRecords& r) {
    // Reads from wherever the cursor stands up to eof, so a second call on the same object gives
    // an empty result; each test opens a fresh query before comparing a second time.
    Rows rows;
    for (; !r.eof(); r.next()) {
        std::vector<std::optional<std::string>> row;
        for (std::size_t i = 0; i < r.fieldCount(); ++i)
            row.push_back(r.isNull(i) ? std::nullopt : std::optional(r.text(i)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Short name for a null field in the expected rows.
const std::nullopt_t N = std::nullopt;

// Contrato has one null Consecutivo, to be patched. Ruta has a null Consecutivo as well, which
// must stay null. Recibo_Pago has five vouchers whose ids are 5, 9, null, 9 and 7.
std::filesystem::path corsalFile() {
    MdbWriter w;
    auto& contrato = w.addTable("Contrato", {{"IdRuta", ColumnType::Integer},
                                             {"Contrato", ColumnType::Long},
                                             {"Consecutivo", ColumnType::Long},
                                             {"Nombre", ColumnType::Text, 35}});
    contrato.addRow({Value::integer(1), Value::integer(100), Value::null(), Value::null()});
    contrato.addRow(
        {Value::integer(1), Value::integer(101), Value::integer(7), Value::text("Peña")});
    auto& ruta =
        w.addTable("Ruta", {{"IdRuta", ColumnType::Integer}, {"Consecutivo", ColumnType::Long}});
    ruta.addRow({Value::integer(1), Value::null()});
    auto& pago = w.addTable("Recibo_Pago", {{"IdValePagoRec", ColumnType::Long},
                                            {"IdMesAno", ColumnType::Integer},
                                            {"IdLector", ColumnType::Integer},
                                            {"Fecha", ColumnType::DateTime},
                                            {"Ano", ColumnType::Text, 4},
                                            {"Vale", ColumnType::Long}});
    // Each pair is a voucher id (nullopt writes a null) and the month. The largest id, 9, occurs
    // twice, at months 2 and 4, and those are the two rows the newest-voucher test expects.
    for (const auto& [id, mes] : std::vector<std::pair<std::optional<int>, int>>{
             {5, 1}, {9, 2}, {std::nullopt, 3}, {9, 4}, {7, 5}}) {
        // IdLector is 30 plus the month, so the kept vouchers read back 32 and 34; Vale is always
        // 12.
        pago.addRow({id ? Value::integer(*id) : Value::null(), Value::integer(mes),
                     Value::integer(30 + mes), Value::date(2023, 1, mes), Value::text("2023"),
                     Value::integer(12)});
    }
    const auto path = desktopWorkDir() / "Corsal.mdb";
    w.write(path);
    return path;
}

// The read-time patch turns Contrato's null Consecutivo into "0" and leaves the null Nombre null.
TEST(SourcePreparation, CorsalReadsContratoConsecutivoNullAsZero) {
    const auto path = corsalFile();
    // The bytes are kept so the end of the test can show the patch was never written to the file.
    const std::string before = readBytes(path);
    const auto db = DesktopSource::open(path.string(), "");
    // Every patched column exists in this file, so the check of the patches passes.
    EXPECT_NO_THROW(migration::checkSourcePatches(db, "Corsal"));
    auto contrato = openSourceQuery(db, "Corsal", "Contrato");
    EXPECT_EQ(contrato.recordCount(), 2u);
    // value() does not advance the cursor, which is why readAll still starts at the first record
    // below.
    EXPECT_EQ(contrato.value(2), FieldValue(std::string("0")));
    // The literal is split so the hex escape does not take the following 'a' as another hex digit;
    // the reader gives the ñ as that single byte.
    EXPECT_EQ(readAll(contrato), (Rows{{"1", "100", "0", N},
                                       {"1", "101", "7",
                                        "Pe\xF1"
                                        "a"}}));
    // Only the patched column of the patched table changes.
    auto ruta = openSourceQuery(db, "Corsal", "RUTA");
    // The table is named in another case and is still found. Its null Consecutivo stays null, so
    // the patch belongs to Contrato alone.
    EXPECT_EQ(readAll(ruta), (Rows{{"1", N}}));
    // Nothing is written to the file.
    auto again = tableRows(db, "Contrato");
    // tableRows reads the plain table with no preparation, so the null is still there.
    EXPECT_TRUE(again.isNull(2));
    EXPECT_EQ(readBytes(path), before);
}

TEST(SourcePreparation, RecibopagoGivesTheNewestVoucherOnly) {
    const auto db = DesktopSource::open(corsalFile().string(), "");
    auto pago = openSourceQuery(db, "Corsal", "Recibo_Pago");
    // Only the two rows carrying id 9 are kept. The null id and the smaller ids 5 and 7 are left
    // out.
    EXPECT_EQ(pago.recordCount(), 2u);
    EXPECT_EQ(pago.fieldCount(), 9u);
    // The expected date comes from the same fieldText the reader uses, so the comparison does not
    // depend on how dates are printed.
    const std::string today = platform::fieldText(platform::today());
    // Nine fields come from a six-column table. The date is replaced by today's, and the last four
    // are fixed values; Vale's 12 appears nowhere.
    EXPECT_EQ(readAll(pago), (Rows{{"9", "2", "32", today, "2023", "0", "0", "0", "False"},
                                   {"9", "4", "34", today, "2023", "0", "0", "0", "False"}}));
    // Any other spelling is an ordinary table.
    EXPECT_EQ(openSourceQuery(db, "Corsal", "recibo_pago").recordCount(), 5u);

    // A Recibo_Pago with no rows, with lower-case column names and without Fecha or Vale, still
    // opens as the prepared query and gives no records.
    MdbWriter w;
    w.addTable("Recibo_Pago", {{"idvalepagorec", ColumnType::Long},
                               {"idmesano", ColumnType::Integer},
                               {"idlector", ColumnType::Integer},
                               {"ano", ColumnType::Text, 4}});
    const auto empty = desktopWorkDir() / "vacio_Corsal.mdb";
    w.write(empty);
    const auto emptySource = DesktopSource::open(empty.string(), "");
    auto none = openSourceQuery(emptySource, "Corsal", "Recibo_Pago");
    EXPECT_EQ(none.recordCount(), 0u);
    EXPECT_TRUE(none.eof());
}

// nullOffice adds an office whose IdOficina is null. withContMas120 false leaves out one of the
// patched columns of CuentasXCobrar.
std::filesystem::path empresFile(bool nullOffice, bool withContMas120 = true) {
    MdbWriter w;
    auto& oficina = w.addTable(
        "Oficina", {{"IdOficina", ColumnType::Integer}, {"Nombre", ColumnType::Text, 30}});
    oficina.addRow({Value::integer(1), Value::text("Centro")});
    oficina.addRow({Value::integer(3), Value::text("Norte")});
    if (nullOffice) oficina.addRow({Value::null(), Value::text("Sin número")});
    auto& foliar = w.addTable("Foliar", {{"IdOficina", ColumnType::Integer},
                                         {"Consecutivo", ColumnType::Long},
                                         {"LecturaActual", ColumnType::Long},
                                         {"LecturaAnterior", ColumnType::Long},
                                         {"Consumo", ColumnType::Double},
                                         {"ImporteAcu", ColumnType::Currency},
                                         {"ImporteAlc", ColumnType::Currency},
                                         {"Folio", ColumnType::Text, 8}});
    // Every numeric field of Foliar is written null, so each one shows the "0" of its patch.
    const auto row = [&](std::optional<int> office, const char* folio) {
        foliar.addRow({office ? Value::integer(*office) : Value::null(), Value::null(),
                       Value::null(), Value::null(), Value::null(), Value::null(), Value::null(),
                       Value::text(folio)});
    };
    row(1, "AA000001");
    row(2, "AA000002");  // office 2 no longer exists
    row(std::nullopt, "AA000003");
    row(3, "AA000004");
    // AA000002 and AA000005 point to office 2, which Oficina lacks; these are the two rows the
    // orphan rule removes.
    row(2, "AA000005");
    std::vector<mdb::Column> cxc = {
        {"IdOficina", ColumnType::Integer}, {"ContTotal", ColumnType::Long},
        {"ContHasta30", ColumnType::Long},  {"ContHasta60", ColumnType::Long},
        {"ContHasta90", ColumnType::Long},  {"ContHasta120", ColumnType::Long}};
    if (withContMas120) cxc.push_back({"ContMas120", ColumnType::Long});
    auto& cuentas = w.addTable("CuentasXCobrar", cxc);
    // All fields start null, so CuentasXCobrar contributes six patched columns: ContTotal through
    // ContMas120.
    std::vector<Value> values(cxc.size(), Value::null());
    values[0] = Value::integer(2);  // orphans are removed from Foliar only
    cuentas.addRow(values);
    const auto path = desktopWorkDir() / (withContMas120 ? "Empres.mdb" : "Empres_incompleto.mdb");
    w.write(path);
    return path;
}

// Foliar holds offices 1, 2, null, 3, 2 against offices 1 and 3 in Oficina. Both rows with 2 go,
// and the null row stays, leaving 3. Six patched columns in Foliar plus six in CuentasXCobrar make
// the twelve.
TEST(SourcePreparation, EmpresLeavesOutOrphanFoliarRowsAndPatchesTwelveColumns) {
    const auto db = DesktopSource::open(empresFile(false).string(), "");
    EXPECT_NO_THROW(migration::checkSourcePatches(db, "Empres"));
    // The table names are given in lower case and the rules still apply.
    auto foliar = openSourceQuery(db, "Empres", "foliar");
    EXPECT_EQ(foliar.recordCount(), 3u);
    EXPECT_EQ(readAll(foliar), (Rows{{"1", "0", "0", "0", "0", "0", "0", "AA000001"},
                                     {N, "0", "0", "0", "0", "0", "0", "AA000003"},
                                     {"3", "0", "0", "0", "0", "0", "0", "AA000004"}}));
    auto cuentas = openSourceQuery(db, "Empres", "cuentasxcobrar");
    EXPECT_EQ(readAll(cuentas), (Rows{{"2", "0", "0", "0", "0", "0", "0"}}));
    // A Corsal migration applies neither rule to these tables.
    EXPECT_EQ(openSourceQuery(db, "Corsal", "foliar").recordCount(), 5u);
}

// Once Oficina holds a null id, the NOT IN condition is never true, so all five Foliar rows are
// read.
TEST(SourcePreparation, NoFoliarRowIsLeftOutWhenAnOfficeNumberIsNull) {
    // "x not in (..., null)" is never true.
    const auto db = DesktopSource::open(empresFile(true).string(), "");
    auto foliar = openSourceQuery(db, "Empres", "Foliar");
    EXPECT_EQ(foliar.recordCount(), 5u);
    EXPECT_EQ(readAll(foliar).size(), 5u);
}

// Without ContMas120, the patch check fails with NoSuchTable and names the column. Opening that
// table's query fails too. The orphan rule, which does not use the column, still passes.
TEST(SourcePreparation, AMissingPatchedColumnFailsLikeItsStatement) {
    const auto db = DesktopSource::open(empresFile(false, false).string(), "");
    try {
        migration::checkSourcePatches(db, "Empres");
        FAIL() << "se esperaba DesktopError";
    } catch (const DesktopError& e) {
        EXPECT_EQ(e.kind(), DesktopError::Kind::NoSuchTable);
        EXPECT_NE(std::string(e.what()).find("ContMas120"), std::string::npos) << e.what();
    }
    EXPECT_THROW(openSourceQuery(db, "Empres", "CuentasXCobrar"), DesktopError);
    EXPECT_NO_THROW(migration::checkOrphanRule(db, "Empres"));

    // Without Oficina, the orphan rule of Empres cannot be checked and throws; Corsal has no such
    // rule.
    MdbWriter w;  // an Empres.mdb without its Oficina table
    w.addTable("Foliar", {{"IdOficina", ColumnType::Integer}}).addRow({Value::integer(1)});
    const auto path = desktopWorkDir() / "sin_oficina.mdb";
    w.write(path);
    const auto noOffices = DesktopSource::open(path.string(), "");
    EXPECT_THROW(migration::checkOrphanRule(noOffices, "Empres"), DesktopError);
    EXPECT_NO_THROW(migration::checkOrphanRule(noOffices, "Corsal"));
    // The rule lookup also accepts the name in upper case: twelve patches for Empres, and for
    // Corsal only Contrato's Consecutivo.
    EXPECT_EQ(rules::nullPatchesFor("EMPRES").size(), 12u);
    EXPECT_EQ(rules::nullPatchesFor("Corsal").size(), 1u);
}

// Which files are sources: the exact bare names, each with its password setting and
// the database it migrates into; any other name is not one (the earlier choice stays).
TEST(SourceKinds, OnlyTheExactBareNamesAreSources) {
    const auto* corsal = product::desktopKindOf("Corsal.mdb");
    ASSERT_NE(corsal, nullptr);
    EXPECT_EQ(corsal->credential, platform::Credentials::kClaveCorsalMdb);
    EXPECT_EQ(corsal->database->name, "Corsal");
    const auto* empres = product::desktopKindOf("Empres.mdb");
    ASSERT_NE(empres, nullptr);
    EXPECT_EQ(empres->credential, platform::Credentials::kClaveEmpresMdb);
    EXPECT_EQ(empres->database->name, "Empres");
    for (const auto* kind : {corsal, empres}) {
        // Looking up a kind by its own fileName gives back the very same entry, not a copy.
        EXPECT_EQ(product::desktopKindOf(kind->fileName), kind);
        EXPECT_FALSE(migration::planFor(std::string(kind->database->name)).tablesToFill.empty());
    }
    // Near misses: another case, a leading or trailing blank, no extension, an extra suffix and
    // the empty name.
    for (const char* other : {"corsal.mdb", "Corsal.MDB", "EMPRES.mdb", "Corsal.mdb ",
                              " Corsal.mdb", "Corsal", "Otro.mdb", "Corsal.mdb.bak", ""})
        EXPECT_EQ(product::desktopKindOf(other), nullptr) << other;
}

}  // namespace
}  // namespace crearbd::test
