// The group database as its schema script installs it: the catalog compared with the
// expected tables, the seed rows, and the rules that its keys enforce on the data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/schema_expectations.h"
#include "support/shared_shapes.h"

namespace crearbd::test::schema {
namespace {

// Type text of the four-character year columns named ano.
const std::string vc4 = "character varying(4)";

// Builds the expected catalog: the shared user tables first, then the group tables. Each
// TableShape lists its columns in order, its constraints as "name: definition" and its index
// definitions. The ventas columns are its three key columns followed by the shared sales figures
// with importealc nullable.
std::vector<TableShape> expectedBrena() {
    const auto ventas = concatenated({{required("idempresa", "integer", "0"),
                                       required("idmes", "smallint", "0"), required("ano", vc4)},
                                      salesFigures(Importealc::Nullable)});

    auto tables = companyUserTables();
    // Keys worth noting: mesano is keyed by (idmes, ano) and its idmesano is a plain integer
    // defaulting to 0. plan_ventas refers to meses with no action and to no month-year at all.
    tables.insert(
        tables.end(),
        {
            {"config",
             {required("nombreemp", "character varying(100)"),
              nullable("normaconsumo", "double precision"), nullable("idempresa_inf", "integer"),
              nullable("idmes_inf", "smallint"), nullable("ano_inf", vc4)},
             {"config_pkey: PRIMARY KEY (nombreemp)"},
             {"CREATE UNIQUE INDEX config_pkey ON public.config USING btree (nombreemp)"}},
            {"cuentasxcobrar",
             concatenated(
                 {{required("idempresa", "integer", "0"), required("idueb", "smallint", "0"),
                   nullable("ueb", "character varying(25)"), required("idmes", "smallint", "0"),
                   required("ano", vc4)},
                  receivableFigures()}),
             {"cc_mesano_fkey: FOREIGN KEY (idmes, ano) REFERENCES mesano(idmes, ano) ON UPDATE "
              "CASCADE ON DELETE CASCADE",
              "cuentasxcobrar_emp_fk: FOREIGN KEY (idempresa) REFERENCES empresas(idempresa) ON "
              "UPDATE CASCADE ON DELETE CASCADE",
              "ex_cuentasxcobrar_pkey: PRIMARY KEY (idempresa, idueb, idmes, ano)"},
             {"CREATE UNIQUE INDEX ex_cuentasxcobrar_pkey ON public.cuentasxcobrar USING btree "
              "(idempresa, idueb, idmes, ano)",
              "CREATE INDEX fki_cc_emp_fk ON public.cuentasxcobrar USING btree (idempresa)",
              "CREATE INDEX fki_cc_mesano_fkey ON public.cuentasxcobrar USING btree (idmes, ano)"}},
            {"empresas",
             {required("idempresa", "integer"), nullable("empresa", "character varying(25)"),
              required("importada", "boolean", "false")},
             {"empresa_pkey: PRIMARY KEY (idempresa)"},
             {"CREATE UNIQUE INDEX empresa_pkey ON public.empresas USING btree (idempresa)"}},
            {"mesano",
             {required("idmes", "smallint"), required("ano", vc4),
              required("idmesano", "integer", "0")},
             {"mesano_pkey: PRIMARY KEY (idmes, ano)"},
             {"CREATE UNIQUE INDEX mesano_pkey ON public.mesano USING btree (idmes, ano)"}},
            {"meses",
             {required("idmes", "smallint"), required("mes", "character varying(12)"),
              required("dias", "smallint", "0")},
             {"meses_pkey: PRIMARY KEY (idmes)"},
             {"CREATE UNIQUE INDEX meses_pkey ON public.meses USING btree (idmes)"}},
            {"plan_ventas",
             {required("idempresa", "integer"), required("idmes", "integer"), required("ano", vc4),
              required("plan", "numeric", "0"), required("pers_serv_acu", "integer", "0"),
              required("pers_serv_alc", "integer", "0")},
             {"fk_pv_idempresa: FOREIGN KEY (idempresa) REFERENCES empresas(idempresa) ON UPDATE "
              "CASCADE ON DELETE CASCADE",
              "plan_ventas_mes_fk: FOREIGN KEY (idmes) REFERENCES meses(idmes)",
              "plan_ventas_pkey: PRIMARY KEY (idempresa, idmes, ano)"},
             {"CREATE UNIQUE INDEX plan_ventas_pkey ON public.plan_ventas USING btree (idempresa, "
              "idmes, ano)",
              "CREATE INDEX fki_pv_idempresa ON public.plan_ventas USING btree (idempresa)",
              "CREATE INDEX fki_pv_mes_fk ON public.plan_ventas USING btree (idmes)"}},
            {"ventas",
             ventas,
             {"v_mesano_fkey: FOREIGN KEY (idmes, ano) REFERENCES mesano(idmes, ano) ON UPDATE "
              "CASCADE ON DELETE CASCADE",
              "ventas_empresa_fk: FOREIGN KEY (idempresa) REFERENCES empresas(idempresa) ON UPDATE "
              "CASCADE ON DELETE CASCADE",
              "ventas_pkey: PRIMARY KEY (idempresa, idmes, ano)"},
             {"CREATE UNIQUE INDEX ventas_pkey ON public.ventas USING btree (idempresa, idmes, "
              "ano)",
              "CREATE INDEX fki_v_mesano_fkey ON public.ventas USING btree (idmes, ano)",
              "CREATE INDEX fki_v_empresa_fk ON public.ventas USING btree (idempresa)"}},
        });
    // Returned by value, so each test gets its own copy of the list.
    return tables;
}

// Two companies and the month-years January and February 2024, with accounts receivable,
// sales and plans of both companies in both months, and a plan of company 1 for a month
// and year that has no month-year.
void loadGroupData(platform::OdbcConnection& c) {
    // The 2025 plan for month 3 has no mesano row. Its insert succeeds only because plan_ventas
    // does not reference mesano.
    const std::vector<std::string> statements = {
        "insert into empresas values (1, 'Aguas Norte', false)",
        "insert into empresas values (2, 'Aguas Sur', true)",
        "insert into mesano values (1, '2024', 201)",
        "insert into mesano values (2, '2024', 202)",
        "insert into plan_ventas values (1, 3, '2025', 900, 4, 4)",
    };
    for (const auto& sql : statements) c.execute(sql);
    // Two companies by two months: four rows each in cuentasxcobrar and ventas, and with the extra
    // plan, five in plan_ventas.
    for (const std::string company : {"1", "2"}) {
        for (const std::string month : {"1", "2"}) {
            // Only the key columns and one figure are named, so every other column takes its
            // default.
            c.execute(
                "insert into cuentasxcobrar (idempresa, idueb, ueb, idmes, ano, total) "
                "values (" +
                company + ", 10, 'UEB', " + month + ", '2024', 100)");
            c.execute("insert into ventas (idempresa, idmes, ano, cont) values (" + company + ", " +
                      month + ", '2024', 50)");
            c.execute("insert into plan_ventas values (" + company + ", " + month +
                      ", '2024', 1000, 5, 5)");
        }
    }
}

// Each test gets its own installed "Brena" database. c is declared after db, so it is initialised
// from an already built connection.
class BrenaSchema : public ::testing::Test {
  protected:
    InstalledDatabase db{"Brena"};
    platform::OdbcConnection& c = db.connection();
};

TEST_F(BrenaSchema, CatalogMatchesTheSchema) {
    // installedExactly checks the catalog of the "Brena" database against the expected shapes.
    EXPECT_TRUE(installedExactly(c, "Brena", expectedBrena()));
}

TEST_F(BrenaSchema, SeedRowsAreExactAndEverythingElseIsEmpty) {
    // Values come back as text, so the double 3 reads "3".
    EXPECT_EQ(queryRows(c,
                        "select nombreemp, normaconsumo, idempresa_inf, idmes_inf, ano_inf "
                        "from config"),
              (std::vector<Row>{{"Velmara", "3", "0", "1", "2013"}}));
    EXPECT_EQ(queryRows(c, "select idmes, mes, dias from meses order by idmes"),
              (std::vector<Row>{{"1", "Enero", "31"},
                                {"2", "Febrero", "28"},
                                {"3", "Marzo", "31"},
                                {"4", "Abril", "30"},
                                {"5", "Mayo", "31"},
                                {"6", "Junio", "30"},
                                {"7", "Julio", "31"},
                                {"8", "Agosto", "31"},
                                {"9", "Septiembre", "30"},
                                {"10", "Octubre", "31"},
                                {"11", "Noviembre", "30"},
                                {"12", "Diciembre", "31"}}));
    expectSeededUsers(c);

    // Besides the seed rows, every table starts empty.
    EXPECT_TRUE(rowCountsAre(c, {{"empresas", 0},
                                 {"mesano", 0},
                                 {"plan_ventas", 0},
                                 {"cuentasxcobrar", 0},
                                 {"ventas", 0}}));
}

// Accounts receivable and sales hang from a company and from a month-year named by month
// and year together: a month that exists only in another year does not do.
TEST_F(BrenaSchema, ReceivablesAndSalesNeedTheirCompanyAndMonthYear) {
    loadGroupData(c);

    // Each insert breaks exactly one reference. Company 3 does not exist. Month 1 exists for 2024
    // but not for 2025, and month 3 has no 2024 row.
    for (const std::string sql : {
             "insert into cuentasxcobrar (idempresa, idueb, idmes, ano) values (3, 10, 1, '2024')",
             "insert into cuentasxcobrar (idempresa, idueb, idmes, ano) values (1, 11, 1, '2025')",
             "insert into cuentasxcobrar (idempresa, idueb, idmes, ano) values (1, 11, 3, '2024')",
             "insert into ventas (idempresa, idmes, ano) values (3, 1, '2024')",
             "insert into ventas (idempresa, idmes, ano) values (1, 1, '2025')",
             "insert into ventas (idempresa, idmes, ano) values (1, 3, '2024')",
         }) {
        // 23503 is PostgreSQL's foreign-key violation state.
        EXPECT_TRUE(refused(c, sql, "23503"));
    }
}

TEST_F(BrenaSchema, DeletingCompaniesAndMonthYearsCascades) {
    loadGroupData(c);

    // Company 1 owned two receivables, two sales and three plans, counting the 2025 one. The
    // cascade leaves company 2's two of each.
    c.execute("delete from empresas where idempresa = 1");
    EXPECT_TRUE(rowCountsAre(c, {{"cuentasxcobrar where idempresa = 1", 0},
                                 {"ventas where idempresa = 1", 0},
                                 {"plan_ventas where idempresa = 1", 0},
                                 {"cuentasxcobrar", 2},
                                 {"ventas", 2},
                                 {"plan_ventas", 2}}));

    // Only company 2's February rows in cuentasxcobrar and ventas go, leaving one row each. Plans
    // stay at two because they do not reference mesano.
    c.execute("delete from mesano where idmes = 2 and ano = '2024'");
    EXPECT_TRUE(rowCountsAre(c, {{"cuentasxcobrar where idmes = 1 and ano = '2024'", 1},
                                 {"ventas where idmes = 1 and ano = '2024'", 1},
                                 {"cuentasxcobrar", 1},
                                 {"ventas", 1},
                                 {"plan_ventas", 2}}));

    // The update cascades through the two-column key, so the January rows follow to 2023.
    c.execute("update mesano set ano = '2023' where idmes = 1 and ano = '2024'");
    EXPECT_TRUE(rowCountsAre(c, {{"cuentasxcobrar where idmes = 1 and ano = '2023'", 1},
                                 {"ventas where idmes = 1 and ano = '2023'", 1}}));
}

// Plans reference the months themselves, without any action: a month in use can neither go
// nor be renumbered; month-years do not matter to plans.
TEST_F(BrenaSchema, PlansAreTiedToMonthsWithNoAction) {
    loadGroupData(c);

    // Month 13 is not among the twelve seeded months.
    EXPECT_TRUE(refused(c, "insert into plan_ventas values (1, 13, '2024', 0, 0, 0)", "23503"));
    // Month 3 is used by the extra 2025 plan and month 1 by the 2024 plans. With no ON DELETE or
    // ON UPDATE action, both changes are refused.
    EXPECT_TRUE(refused(c, "delete from meses where idmes = 3", "23503"));
    EXPECT_TRUE(refused(c, "update meses set idmes = 13 where idmes = 1", "23503"));

    // Deleting every month-year empties receivables and sales, yet all five plans stay.
    c.execute("delete from mesano");
    EXPECT_EQ(rowCount(c, "plan_ventas"), 5);
    // No plan uses month 12 and no month-year references meses, so this renumbering must succeed.
    c.execute("update meses set idmes = 13 where idmes = 12");
}

// Month-years are keyed by month and year and reference no month; their number is free.
TEST_F(BrenaSchema, MonthYearsAreKeyedByMonthAndYear) {
    // Month 13 is accepted because mesano references no month. Both rows take the default idmesano
    // 0, which is not unique.
    c.execute("insert into mesano (idmes, ano) values (13, '2024')");
    c.execute("insert into mesano (idmes, ano) values (1, '2024')");
    EXPECT_EQ(queryRows(c, "select idmesano from mesano"), (std::vector<Row>{{"0"}, {"0"}}));
    // Only the (idmes, ano) pair is unique: (13, '2024') repeats one and is refused with 23505,
    // the unique-violation state.
    EXPECT_TRUE(refused(c, "insert into mesano values (13, '2024', 5)", "23505"));
}

TEST_F(BrenaSchema, NotNullRulesOfCompaniesAndSales) {
    // importada is omitted, so it takes its default false.
    c.execute("insert into empresas (idempresa, empresa) values (1, 'Aguas Norte')");
    EXPECT_EQ(queryValue(c, "select importada::text from empresas"), "false");
    // An explicit null does not fall back to the default and is refused with 23502, the not-null
    // state.
    EXPECT_TRUE(refused(c, "insert into empresas values (2, 'Aguas Sur', null)", "23502"));

    // This month-year lets the next ventas row pass its reference.
    c.execute("insert into mesano values (1, '2024', 201)");
    // importealc is nullable in this schema, so an explicit null is stored as SQL NULL.
    c.execute("insert into ventas (idempresa, idmes, ano, importealc) values (1, 1, '2024', null)");
    EXPECT_EQ(queryRows(c, "select importealc from ventas"), (std::vector<Row>{{std::nullopt}}));
    // cont is required, so the null is refused with the not-null state.
    EXPECT_TRUE(
        refused(c, "insert into ventas (idempresa, idmes, ano, cont) values (1, 2, '2024', null)",
                "23502"));
}

}  // namespace
}  // namespace crearbd::test::schema
