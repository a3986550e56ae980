/*
 * Builds the expected columns of tables that several databases share, as fresh vectors of Column
 * in table order, and checks the seeded user rows. Larger shapes are made from smaller ones with
 * concatenated. officeContractShape puts idoficina in front of contractShape, and routeMonthShape
 * puts the route and month key in front of salesFigures, so a change to a shared list reaches
 * every shape built on it. Each call returns a new vector, so a test may append its own columns to
 * the result. expectSeededUsers alone reads a database: it queries the connection it is given and
 * reports each mismatch with EXPECT_EQ, so a test goes on after a failure.
 */
#include "support/shared_shapes.h"

#include <gtest/gtest.h>

#include <utility>

#include "support/schema_expectations.h"

namespace crearbd::test {

// Defaults are written as the text the server reports for them, such as "0" for consecutivo and
// "false" for cerrado.
std::vector<Column> contractShape() {
    return {
        nullable("idruta", "smallint"),
        required("consecutivo", "integer", "0"),
        required("contrato", "integer"),
        nullable("nucleo", "character varying(5)"),
        required("nombre", "character varying(35)"),
        required("direccion", "character varying(30)"),
        required("npersonas", "smallint"),
        required("servacu", "character varying(1)"),
        required("servalc", "character varying(1)"),
        required("tipofacturado", "character varying(1)", "0"),
        nullable("cerrado", "boolean", "false"),
        nullable("servacu1", "character varying(1)"),
        nullable("servalc1", "character varying(1)"),
    };
}

std::vector<Column> officeContractShape() {
    // The inner braces make idoficina a one-element list, so concatenated yields 14 columns:
    // idoficina first, then the 13 contract columns in their own order.
    return concatenated({{required("idoficina", "smallint")}, contractShape()});
}

std::vector<Column> officeMeterShape() {
    return {
        required("idoficina", "smallint"),      required("idmetro", "integer"),
        required("idmesanoini", "smallint"),    required("contrato", "integer"),
        required("idtipometro", "smallint"),    nullable("numeroserie", "character varying(15)"),
        nullable("fechainst", "date"),          required("idmesanofin", "smallint", "0"),
        nullable("lecturaactual", "integer"),   nullable("lecturaanterior", "integer"),
        required("consumo", "numeric", "0"),    required("npersonasanterior", "smallint", "0"),
        required("importe", "numeric", "0"),    nullable("roto", "boolean", "false"),
        required("mesesroto", "smallint", "0"), nullable("causa", "character varying(30)"),
    };
}

std::vector<Column> meterTypeShape() {
    return {
        required("idtipometro", "smallint"),        nullable("modelo", "character varying(20)"),
        required("diametro", "smallint", "0"),      required("digitosenteros", "smallint", "0"),
        required("mesesvidautil", "smallint", "0"),
    };
}

std::vector<Column> routeMonthShape() {
    return concatenated({{required("idruta", "smallint"), required("idmesano", "smallint")},
                         salesFigures(Importealc::Required)});
}

// The id default names a sequence built from the argument: logShape("bitacora") expects
// nextval('bitacora_id_seq'::regclass), so the argument must be the table's own name.
std::vector<Column> logShape(const std::string& table) {
    return {
        required("id", "integer", "nextval('" + table + "_id_seq'::regclass)"),
        required("fecha", "timestamp without time zone"),
        required("usuario", "character varying(20)"),
        nullable("pc", "character varying(20)"),
        required("accion", "character varying(20)"),
        nullable("tabla", "character varying(20)"),
        nullable("contrato", "integer"),
        nullable("detalles", "character varying(250)"),
    };
}

std::vector<Column> consumptionStateShape() {
    return {
        required("idoficina", "smallint"),     required("idmesano", "smallint", "1"),
        required("idruta", "smallint"),        nullable("consumo", "integer", "0"),
        nullable("noconsumo", "integer", "0"), nullable("unalectura", "integer", "0"),
        nullable("total", "integer", "0"),     nullable("rotos", "integer", "0"),
    };
}

// The four fixed columns come first, and consumo, when asked for, sits before importe. That gives
// 6 columns with consumption and 5 without.
std::vector<Column> statisticsShape(bool withConsumption) {
    std::vector<Column> columns{
        required("idruta", "smallint"),
        required("idmesano", "smallint"),
        nullable("contratos", "integer"),
        nullable("npersonas", "integer"),
    };
    if (withConsumption) columns.push_back(nullable("consumo", "numeric"));
    columns.push_back(nullable("importe", "numeric"));
    return columns;
}

// Unlike the other shapes here, idmesano is integer.
std::vector<Column> officeMonthKey() {
    return {required("idoficina", "smallint", "0"), required("idruta", "smallint", "0"),
            required("idmesano", "integer", "0")};
}

// All six amounts come before all six counts. The count loop lists its names in the amount loop's
// order, each with cont in front.
std::vector<Column> receivableFigures() {
    std::vector<Column> out;
    for (const char* amount : {"total", "hasta30", "hasta60", "hasta90", "hasta120", "mas120"}) {
        out.push_back(required(amount, "numeric", "0"));
    }
    for (const char* count :
         {"conttotal", "conthasta30", "conthasta60", "conthasta90", "conthasta120", "contmas120"}) {
        out.push_back(required(count, "integer", "0"));
    }
    return out;
}

std::vector<Column> salesFigures(Importealc importealc) {
    // The array's order is the column order. A count (cont, npers) is integer, while an amount or
    // a consumption is numeric.
    static const std::pair<const char*, const char*> kFigures[] = {
        {"cont", "integer"},
        {"npers", "integer"},
        {"contacu_nomet", "integer"},
        {"npersacu_nomet", "integer"},
        {"importeacu_nomet", "numeric"},
        {"contacu_nomet_par", "integer"},
        {"npersacu_nomet_par", "integer"},
        {"importeacu_nomet_par", "numeric"},
        {"contacu_met", "integer"},
        {"npersacu_met", "integer"},
        {"consumoacu_met", "numeric"},
        {"importeacu_met", "numeric"},
        {"contacu_met_par", "integer"},
        {"npersacu_met_par", "integer"},
        {"consumoacu_met_par", "numeric"},
        {"importeacu_met_par", "numeric"},
        {"contacu_met_roto", "integer"},
        {"npersacu_met_roto", "integer"},
        {"consumoacu_met_roto", "numeric"},
        {"importeacu_met_roto", "numeric"},
        {"contalc", "integer"},
        {"npersalc", "integer"},
        {"importealc", "numeric"},
        {"contalc_par", "integer"},
        {"npersalc_par", "integer"},
        {"importealc_par", "numeric"},
    };
    std::vector<Column> out;
    for (const auto& [name, type] : kFigures) {
        // The match is exact, so importealc_par stays NOT NULL even when importealc may be null.
        const bool mayBeNull =
            std::string(name) == "importealc" && importealc == Importealc::Nullable;
        out.push_back(mayBeNull ? nullable(name, type, "0") : required(name, type, "0"));
    }
    return out;
}

// Row holds text, so each month's number becomes a string: month 1 gives {"1", "Enero"}, month 12
// gives {"12", "Diciembre"}. names is indexed from 0.
std::vector<Row> monthNames() {
    const char* const names[] = {"Enero",      "Febrero", "Marzo",     "Abril",
                                 "Mayo",       "Junio",   "Julio",     "Agosto",
                                 "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    std::vector<Row> rows;
    for (int month = 1; month <= 12; ++month) {
        rows.push_back({std::to_string(month), names[month - 1]});
    }
    return rows;
}

// Each entry gives the table name, its columns, its constraints as "name: definition" and its
// indexes as CREATE INDEX statements. fki_tipoUsuario is quoted because its name has capitals.
std::vector<TableShape> companyUserTables() {
    return {
        {"tipousuario",
         {required("idtipo", "character varying(1)"), nullable("tipo", "character varying(15)"),
          required("diascaducaclave", "smallint")},
         {"tipousuario_pkey: PRIMARY KEY (idtipo)"},
         {"CREATE UNIQUE INDEX tipousuario_pkey ON public.tipousuario USING btree (idtipo)"}},
        {"usuario",
         {required("usuario", "character varying(20)"), required("clave", "character varying(50)"),
          required("idtipo", "character varying(1)"), nullable("fechacambio", "date")},
         {"usuario_idtipo_fkey: FOREIGN KEY (idtipo) REFERENCES tipousuario(idtipo) ON UPDATE "
          "CASCADE",
          "usuario_pkey: PRIMARY KEY (usuario)"},
         {"CREATE UNIQUE INDEX usuario_pkey ON public.usuario USING btree (usuario)",
          "CREATE INDEX \"fki_tipoUsuario\" ON public.usuario USING btree (idtipo)"}},
        {"usuario_claves",
         {required("usuario", "character varying(20)"), required("clave", "character varying(50)"),
          nullable("fecha", "date")},
         {"usuario_claves_pkey: PRIMARY KEY (usuario, clave)"},
         {"CREATE UNIQUE INDEX usuario_claves_pkey ON public.usuario_claves USING btree "
          "(usuario, clave)"}},
    };
}

// The administrator's password comes from the test run's credentials, so the expectation holds
// whatever value the run supplies.
void expectSeededUsers(platform::OdbcConnection& c) {
    const std::string clave =
        testCredentials().require(platform::Credentials::kClaveAdministradorInicial);
    EXPECT_EQ(queryRows(c, "select idtipo, tipo, diascaducaclave from tipousuario order by idtipo"),
              (std::vector<Row>{{"0", "Administrador", "60"}, {"1", "Operador", "90"}}));
    // The date comparison runs on the server and is cast to text, so the expected value is "true"
    // on whatever day the test runs.
    EXPECT_EQ(queryRows(c,
                        "select usuario, clave, idtipo, (fechacambio = current_date)::text "
                        "from usuario"),
              (std::vector<Row>{{"Administrador", clave, "0", "true"}}));
    EXPECT_EQ(
        queryRows(c, "select usuario, clave, (fecha = current_date)::text from usuario_claves"),
        (std::vector<Row>{{"Administrador", clave, "true"}}));
}

}  // namespace crearbd::test
