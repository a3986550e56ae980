// The company database as its schema script installs it: the catalog compared with the
// expected tables, the seed rows, and the keys on which the desktop-file migration relies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/schema_expectations.h"
#include "support/shared_shapes.h"

namespace crearbd::test::schema {
namespace {

// Type texts reused by the expected columns: years, nucleo codes and folio numbers.
const std::string vc4 = "character varying(4)";
const std::string vc5 = "character varying(5)";
const std::string vc8 = "character varying(8)";

// Puts the shared office-month key columns before a table's own columns, matching the column order
// the catalog must show.
std::vector<Column> withOfficeKey(const std::vector<Column>& rest) {
    return concatenated({officeMonthKey(), rest});
}

// Primary-key index text for a table keyed by office, route and month-year. For "folios" it reads
// "CREATE UNIQUE INDEX folios_pkey ON public.folios USING btree (idoficina, idruta, idmesano)".
std::string officeTableIndexes(const std::string& table) {
    return "CREATE UNIQUE INDEX " + table + "_pkey ON public." + table +
           " USING btree (idoficina, idruta, idmesano)";
}

// Three constraints named after the table: cascading references to mesano by idmesano and to
// oficina by idoficina, plus the three-column primary key.
std::vector<std::string> officeTableKeys(const std::string& table) {
    return {table +
                "_idmesano_fkey: FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON "
                "UPDATE CASCADE ON DELETE CASCADE",
            table +
                "_idoficina_fkey: FOREIGN KEY (idoficina) REFERENCES oficina(idoficina) ON "
                "UPDATE CASCADE ON DELETE CASCADE",
            table + "_pkey: PRIMARY KEY (idoficina, idruta, idmesano)"};
}

// Builds the expected company catalog on top of the shared user tables. contrato and metro take
// shared column shapes and are listed with no constraints and no indexes. foliar is keyed by
// (idoficina, contrato) without the month-year. mesano is keyed by idmesano, which defaults to 1,
// and references meses with only ON UPDATE CASCADE. ueb carries two unique indexes on idueb.
std::vector<TableShape> expectedEmpres() {
    auto tables = companyUserTables();
    tables.insert(
        tables.end(),
        {
            {"contrato", officeContractShape(), {}, {}},
            {"metro", officeMeterShape(), {}, {}},
            {"cuenta_pagoanticipado",
             withOfficeKey(
                 {required("descontado", "numeric", "0"), required("saldo", "numeric", "0")}),
             officeTableKeys("cuenta_pagoanticipado"),
             {officeTableIndexes("cuenta_pagoanticipado"),
              "CREATE INDEX fki_mesano_cpa ON public.cuenta_pagoanticipado USING btree "
              "(idmesano)"}},
            {"cuentasxcobrar",
             withOfficeKey(receivableFigures()),
             officeTableKeys("cuentasxcobrar"),
             {officeTableIndexes("cuentasxcobrar"),
              "CREATE INDEX fki_mesano_cxc ON public.cuentasxcobrar USING btree (idmesano)"}},
            {"empresa",
             {required("idempresa", "smallint"), nullable("empresa", "character varying(25)"),
              required("folioinicial", vc8, "'AA000001'::character varying"),
              nullable("normaconsumo", "double precision")},
             {"empresa_pkey: PRIMARY KEY (idempresa)"},
             {"CREATE UNIQUE INDEX empresa_pkey ON public.empresa USING btree (idempresa)"}},
            {"foliar",
             {required("idoficina", "smallint", "0"), required("idmesano", "integer", "0"),
              required("idruta", "smallint", "0"), nullable("consecutivo", "integer", "0"),
              required("contrato", "integer", "0"), nullable("nucleo", vc5),
              required("nombre", "character varying(35)"),
              required("direccion", "character varying(30)"), required("npersonas", "smallint"),
              nullable("lecturaactual", "integer"), nullable("lecturaanterior", "integer"),
              nullable("consumo", "numeric"), required("importeacu", "numeric", "0"),
              required("importealc", "numeric", "0"), nullable("folio", vc8)},
             {"foliar_idmesano_fkey: FOREIGN KEY (idmesano) REFERENCES mesano(idmesano) ON UPDATE "
              "CASCADE ON DELETE CASCADE",
              "foliar_idoficina_fkey: FOREIGN KEY (idoficina) REFERENCES oficina(idoficina) ON "
              "UPDATE CASCADE ON DELETE CASCADE",
              "foliar_pkey: PRIMARY KEY (idoficina, contrato)"},
             {"CREATE UNIQUE INDEX foliar_pkey ON public.foliar USING btree (idoficina, contrato)",
              "CREATE INDEX fki_ ON public.foliar USING btree (idmesano)"}},
            {"folios",
             withOfficeKey(
                 {nullable("folioini", vc8), nullable("foliofin", vc8),
                  required("cantcont", "integer", "0"), required("cantacu", "integer", "0"),
                  required("importeacu", "numeric", "0"), required("cantalc", "integer", "0"),
                  required("importealc", "numeric", "0")}),
             officeTableKeys("folios"),
             {officeTableIndexes("folios"),
              "CREATE INDEX fki_mesano_folios ON public.folios USING btree (idmesano)"}},
            {"mesano",
             {required("idmesano", "integer", "1"), required("idmes", "smallint", "0"),
              required("ano", vc4)},
             {"mesano_idmes_fkey: FOREIGN KEY (idmes) REFERENCES meses(idmes) ON UPDATE CASCADE",
              "mesano_pkey: PRIMARY KEY (idmesano)"},
             {"CREATE UNIQUE INDEX mesano_pkey ON public.mesano USING btree (idmesano)",
              "CREATE INDEX fki_meses ON public.mesano USING btree (idmes)"}},
            {"meses",
             {required("idmes", "smallint"), required("mes", "character varying(12)")},
             {"meses_pkey: PRIMARY KEY (idmes)"},
             {"CREATE UNIQUE INDEX meses_pkey ON public.meses USING btree (idmes)"}},
            {"municipio",
             {required("idmunicipio", "smallint"), required("idueb", "smallint"),
              required("municipio", "character varying(25)")},
             {"municipio_idueb_fkey: FOREIGN KEY (idueb) REFERENCES ueb(idueb) ON UPDATE CASCADE "
              "ON "
              "DELETE CASCADE",
              "municipio_pkey: PRIMARY KEY (idmunicipio)"},
             {"CREATE UNIQUE INDEX municipio_pkey ON public.municipio USING btree (idmunicipio)",
              "CREATE INDEX \"fki_UEB\" ON public.municipio USING btree (idueb)"}},
            {"oficina",
             {required("idoficina", "smallint"), required("idmunicipio", "smallint"),
              nullable("importada", "boolean", "false")},
             {"oficina_idmunicipio_fkey: FOREIGN KEY (idmunicipio) REFERENCES "
              "municipio(idmunicipio) ON UPDATE CASCADE ON DELETE CASCADE",
              "oficina_pkey: PRIMARY KEY (idoficina)"},
             {"CREATE UNIQUE INDEX oficina_pkey ON public.oficina USING btree (idoficina)",
              "CREATE INDEX fki_municipio ON public.oficina USING btree (idmunicipio)"}},
            {"oficinames",
             // importealc NOT NULL here, nullable in Exportar's ex_oficinames.
             withOfficeKey(concatenated({salesFigures(Importealc::Required),
                                         {required("contacures", "integer", "0"),
                                          required("npersacures", "integer", "0")}})),
             officeTableKeys("oficinames"),
             {officeTableIndexes("oficinames"),
              "CREATE INDEX fki_mesano ON public.oficinames USING btree (idmesano)"}},
            {"ueb",
             {required("idueb", "smallint"), required("idempresa", "smallint"),
              required("ueb", "character varying(25)"), nullable("foliado", "boolean", "false")},
             {"ueb_idempresa_fkey: FOREIGN KEY (idempresa) REFERENCES empresa(idempresa) ON UPDATE "
              "CASCADE ON DELETE CASCADE",
              "ueb_pkey: PRIMARY KEY (idueb)"},
             {"CREATE UNIQUE INDEX ueb_pkey ON public.ueb USING btree (idueb)",
              "CREATE INDEX \"EmpresaUEB\" ON public.ueb USING btree (idempresa)",
              "CREATE UNIQUE INDEX \"PrimaryKey\" ON public.ueb USING btree (idueb)"}},
        });
    // Returned by value, so each caller gets its own list.
    return tables;
}

// The ten tables that a migration loads, in its load order.
const std::vector<std::string> kMigratedTables = {
    "empresa",    "mesano", "ueb",    "municipio",      "oficina",
    "oficinames", "folios", "foliar", "cuentasxcobrar", "cuenta_pagoanticipado"};

// Appends ", 0" count times to fill trailing columns by position. zeros(3) gives ", 0, 0, 0", so
// an oficinames row is its three key values plus 28 zeros.
std::string zeros(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += ", 0";
    return text;
}

// Two companies, each with a unit, a municipality and an office, two month-years, and rows
// of every office table for each office and month; inserted by column position in the
// order in which a migration loads them. Plus one contract and one meter.
void loadCompanyData(platform::OdbcConnection& c) {
    // Parents come before their children, so each insert's references already exist: company,
    // month-year, unit, municipality, office.
    const std::vector<std::string> statements = {
        "insert into empresa values (1, 'Aguas Norte', 'AA000001', 3.5)",
        "insert into empresa values (2, 'Aguas Sur', 'BB000001', null)",
        "insert into mesano values (201, 1, '2024')",
        "insert into mesano values (202, 2, '2024')",
        "insert into ueb values (10, 1, 'UEB Norte', false)",
        "insert into ueb values (20, 2, 'UEB Sur', true)",
        "insert into municipio values (100, 10, 'Municipio A')",
        "insert into municipio values (200, 20, 'Municipio B')",
        "insert into oficina values (7, 100, false)",
        "insert into oficina values (8, 200, true)",
    };
    for (const auto& sql : statements) c.execute(sql);
    // Key "7, 1, 201" is office 7, route 1, month-year 201. Two offices by two months gives four
    // rows in each of the four office tables.
    for (const std::string office : {"7", "8"}) {
        for (const std::string month : {"201", "202"}) {
            const std::string key = office + ", 1, " + month;
            c.execute("insert into oficinames values (" + key + zeros(28) + ")");
            c.execute("insert into folios values (" + key +
                      ", 'AA000001', 'AA000010', 10, 10, 100.5, 5, 50.25)");
            c.execute("insert into cuentasxcobrar values (" + key + zeros(12) + ")");
            c.execute("insert into cuenta_pagoanticipado values (" + key + ", 1.5, 10)");
        }
    }
    // One foliar row per office: office 7 in month-year 201 and office 8 in 202.
    c.execute(
        "insert into foliar values (7, 201, 1, 1, 5001, 'N1', 'Ana', 'Calle 1', 3, 10, 5, 5, "
        "12.5, 6.25, 'AA000001')");
    c.execute(
        "insert into foliar values (8, 202, 1, 1, 5002, 'N2', 'Luis', 'Calle 2', 2, 8, 4, 4, "
        "10, 5, 'BB000001')");
    // contrato and metro carry no constraints in the expected shapes, so these rows survive the
    // cascading deletes.
    c.execute(
        "insert into contrato values (7, 1, 1, 5001, 'N1', 'Ana', 'Calle 1', 3, 'S', 'S', '0', "
        "false, 'S', 'S')");
    c.execute(
        "insert into metro values (7, 1, 201, 5001, 1, 'X-1', '2024-01-15', 0, 10, 5, 5, 3, "
        "12.5, false, 0, null)");
}

// Each test gets its own installed "Empres" database. c is declared after db, so it binds to an
// existing connection.
class EmpresSchema : public ::testing::Test {
  protected:
    InstalledDatabase db{"Empres"};
    platform::OdbcConnection& c = db.connection();
};

TEST_F(EmpresSchema, CatalogMatchesTheSchema) {
    EXPECT_TRUE(installedExactly(c, "Empres", expectedEmpres()));
}

TEST_F(EmpresSchema, SeedRowsAreExactAndEverythingElseIsEmpty) {
    // monthNames gives the twelve seeded (idmes, mes) rows shared with the other schema tests.
    EXPECT_EQ(queryRows(c, "select idmes, mes from meses order by idmes"), monthNames());
    expectSeededUsers(c);

    for (const auto& table : kMigratedTables) EXPECT_EQ(rowCount(c, table), 0) << table;
    EXPECT_TRUE(rowCountsAre(c, {{"contrato", 0}, {"metro", 0}}));
}

// A migration deletes every company and then every month-year, and relies on the cascades
// to empty the eight tables below them; the seeded reference tables and the stand-alone
// ones keep their rows, and the tables accept the next load.
TEST_F(EmpresSchema, DeletingCompaniesThenMonthYearsEmptiesTheMigratedTables) {
    loadCompanyData(c);

    // The cascade runs empresa to ueb to municipio to oficina, then to the office tables and
    // foliar. mesano has no link to empresa, so its two rows remain.
    c.execute("delete from empresa");
    EXPECT_TRUE(rowCountsAre(c, {{"ueb", 0},
                                 {"municipio", 0},
                                 {"oficina", 0},
                                 {"oficinames", 0},
                                 {"folios", 0},
                                 {"foliar", 0},
                                 {"cuentasxcobrar", 0},
                                 {"cuenta_pagoanticipado", 0},
                                 {"mesano", 2}}));

    // With the month-years gone as well, every migrated table is empty. The seeded meses,
    // tipousuario, usuario and usuario_claves rows and the unconstrained contrato and metro rows
    // are untouched.
    c.execute("delete from mesano");
    for (const auto& table : kMigratedTables) EXPECT_EQ(rowCount(c, table), 0) << table;
    EXPECT_TRUE(rowCountsAre(c, {{"meses", 12},
                                 {"tipousuario", 2},
                                 {"usuario", 1},
                                 {"usuario_claves", 1},
                                 {"contrato", 1},
                                 {"metro", 1}}));

    // Reloading the same keys succeeds, and oficinames again holds 2 offices by 2 months, four
    // rows.
    loadCompanyData(c);
    EXPECT_EQ(rowCount(c, "oficinames"), 4);
}

TEST_F(EmpresSchema, DeletingMonthYearsEmptiesOnlyTheOfficeTables) {
    loadCompanyData(c);

    // Month-year 201 takes half of each office table, four rows down to two. foliar drops from two
    // to one, since only office 7's row used 201.
    c.execute("delete from mesano where idmesano = 201");
    EXPECT_TRUE(rowCountsAre(c, {{"oficinames where idmesano = 202", 2},
                                 {"folios where idmesano = 202", 2},
                                 {"cuentasxcobrar where idmesano = 202", 2},
                                 {"cuenta_pagoanticipado where idmesano = 202", 2},
                                 {"foliar where idmesano = 202", 1},
                                 {"oficinames", 2},
                                 {"folios", 2},
                                 {"cuentasxcobrar", 2},
                                 {"cuenta_pagoanticipado", 2},
                                 {"foliar", 1}}));

    // Deleting every month-year clears the office tables, but the company, unit, municipality and
    // office chain keeps its two rows each.
    c.execute("delete from mesano");
    EXPECT_TRUE(rowCountsAre(c, {{"oficinames", 0},
                                 {"folios", 0},
                                 {"foliar", 0},
                                 {"cuentasxcobrar", 0},
                                 {"cuenta_pagoanticipado", 0},
                                 {"oficina", 2},
                                 {"municipio", 2},
                                 {"ueb", 2},
                                 {"empresa", 2}}));
}

TEST_F(EmpresSchema, RenumberingAnOfficeOrMonthYearFollowsInItsRows) {
    loadCompanyData(c);

    // Both updates cascade. Office 7's rows move to 9, and month 201's rows to 301, in every table
    // listed below.
    c.execute("update oficina set idoficina = 9 where idoficina = 7");
    c.execute("update mesano set idmesano = 301 where idmesano = 201");
    for (const std::string table :
         {"oficinames", "folios", "foliar", "cuentasxcobrar", "cuenta_pagoanticipado"}) {
        EXPECT_EQ(rowCount(c, table + " where idoficina = 7 or idmesano = 201"), 0) << table;
        EXPECT_GE(rowCount(c, table + " where idoficina = 9"), 1) << table;
        EXPECT_GE(rowCount(c, table + " where idmesano = 301"), 1) << table;
    }
}

// Months and user types are referenced without a delete action: a row in use cannot be
// deleted, while renumbering it carries its users along.
TEST_F(EmpresSchema, MonthsAndUserTypesInUseCannotBeDeleted) {
    // This month-year puts month 3 in use. The seeded Administrador user already uses type '0'.
    c.execute("insert into mesano values (201, 3, '2024')");

    EXPECT_TRUE(refused(c, "delete from meses where idmes = 3", "23503"));
    EXPECT_TRUE(refused(c, "delete from tipousuario where idtipo = '0'", "23503"));

    // ON UPDATE CASCADE carries the renumbering into mesano: its row 201 now points at month 13.
    c.execute("update meses set idmes = 13 where idmes = 3");
    EXPECT_EQ(queryValue(c, "select idmes from mesano where idmesano = 201"), "13");
    c.execute("update tipousuario set idtipo = '9' where idtipo = '0'");
    EXPECT_EQ(queryValue(c, "select idtipo from usuario where usuario = 'Administrador'"), "9");

    // This user row names a missing referenced row and is refused with the foreign-key state.
    EXPECT_TRUE(refused(c, "insert into usuario values ('Operador1', '1', '5', null)", "23503"));
}

TEST_F(EmpresSchema, MonthYearsNeedOneOfTheSeededMonths) {
    EXPECT_TRUE(refused(c, "insert into mesano values (201, 13, '2024')", "23503"));
    // An omitted idmes takes its default 0, which is no seeded month. An explicit null is refused
    // by the not-null rule instead.
    EXPECT_TRUE(refused(c, "insert into mesano (idmesano, ano) values (202, '2024')", "23503"));
    EXPECT_TRUE(refused(c, "insert into mesano values (203, null, '2024')", "23502"));

    // The omitted idmesano defaults to 1. A second insert that omits it collides on key 1 and is
    // refused with 23505.
    c.execute("insert into mesano (idmes, ano) values (1, '2024')");
    EXPECT_EQ(queryValue(c, "select idmesano from mesano"), "1");
    EXPECT_TRUE(refused(c, "insert into mesano (idmes, ano) values (2, '2024')", "23505"));
}

TEST_F(EmpresSchema, DefaultsApplyToOmittedColumns) {
    loadCompanyData(c);
    // Offices 7 and 8 come from the loaded data. Every column left out here takes its default.
    c.execute("insert into empresa (idempresa) values (3)");
    c.execute(
        "insert into contrato (idoficina, contrato, nombre, direccion, npersonas, servacu, "
        "servalc) values (8, 5002, 'Luis', 'Calle 2', 2, 'S', 'N')");
    c.execute(
        "insert into foliar (idoficina, idmesano, contrato, nombre, direccion, npersonas, "
        "consecutivo) values (7, 201, 5003, 'Eva', 'Calle 3', 1, null)");

    EXPECT_EQ(queryValue(c, "select folioinicial from empresa where idempresa = 3"), "AA000001");
    EXPECT_EQ(queryRows(c,
                        "select tipofacturado, consecutivo, cerrado::text from contrato "
                        "where contrato = 5002"),
              (std::vector<Row>{{"0", "0", "false"}}));
    // The explicit null in consecutivo stays null even though the column defaults to 0. Defaults
    // apply only to omitted columns.
    EXPECT_EQ(queryRows(c,
                        "select idruta, consecutivo, importeacu, importealc from foliar "
                        "where contrato = 5003"),
              (std::vector<Row>{{"0", std::nullopt, "0", "0"}}));
}

// The unit number is unique twice over: by the primary key and by the unique index
// "PrimaryKey"; either alone refuses a duplicate.
TEST_F(EmpresSchema, UnitNumbersAreUniqueByBothIndexes) {
    c.execute("insert into empresa (idempresa) values (1)");
    // This unit needs company 1 for its cascading reference.
    c.execute("insert into ueb values (10, 1, 'UEB Norte', false)");
    const std::string duplicate = "insert into ueb values (10, 1, 'UEB Copia', false)";
    EXPECT_TRUE(refused(c, duplicate, "23505"));

    // CASCADE also drops objects that depend on the key, such as municipio's reference to ueb. The
    // "PrimaryKey" index alone must still refuse the duplicate.
    c.execute("alter table ueb drop constraint ueb_pkey cascade");
    EXPECT_TRUE(refused(c, duplicate, "23505"));

    c.execute("drop index \"PrimaryKey\"");
    // With both unique indexes gone the duplicate is accepted, leaving two rows for unit 10.
    c.execute(duplicate);
    EXPECT_EQ(rowCount(c, "ueb where idueb = 10"), 2);
}

}  // namespace
}  // namespace crearbd::test::schema
