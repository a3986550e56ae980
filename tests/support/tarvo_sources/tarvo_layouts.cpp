// The layouts of the desktop tables: each table's columns in the order of its PostgreSQL
// target, with the Jet type an office's file keeps for it (smallint: Integer or Byte;
// integer: Long; character varying(n): Text n; text: Memo; boolean: Yes/No; date:
// Date/Time; numeric: Currency, Double, Single or Decimal; double precision: Double).

#include <algorithm>
#include <stdexcept>

#include "support/text_case.h"
#include "tarvo_sources.h"

namespace crearbd::test::tarvo {
namespace {

// One-letter builders of a Column with its Jet type; T also takes the text length, and N, below,
// takes precision and scale with a length of 0.
Column Y(std::string n) { return {std::move(n), ColumnType::Byte}; }
Column I(std::string n) { return {std::move(n), ColumnType::Integer}; }
Column L(std::string n) { return {std::move(n), ColumnType::Long}; }
Column B(std::string n) { return {std::move(n), ColumnType::Boolean}; }
Column C(std::string n) { return {std::move(n), ColumnType::Currency}; }
Column D(std::string n) { return {std::move(n), ColumnType::Double}; }
Column S(std::string n) { return {std::move(n), ColumnType::Single}; }
Column F(std::string n) { return {std::move(n), ColumnType::DateTime}; }
Column M(std::string n) { return {std::move(n), ColumnType::Memo}; }
Column T(std::string n, int length) { return {std::move(n), ColumnType::Text, length}; }
Column N(std::string n, int precision, int scale) {
    return {std::move(n), ColumnType::Numeric, 0, precision, scale};
}

// The 28 monthly figures of a route (Corsal's ruta_mes, Empres' oficinames).
std::vector<Column> monthFigures(bool singleConsumption) {
    // Consumption figures are Single when singleConsumption is set (Empres' OficinaMes) and Double
    // otherwise (Corsal's Ruta_Mes); every other figure is Long or Currency, the types the
    // generator's Ruta_Mes row handles.
    auto consumption = [singleConsumption](std::string n) {
        return singleConsumption ? S(std::move(n)) : D(std::move(n));
    };
    return {L("cont"),
            L("npers"),
            L("contacu_nomet"),
            L("npersacu_nomet"),
            C("importeacu_nomet"),
            L("contacu_nomet_par"),
            L("npersacu_nomet_par"),
            C("importeacu_nomet_par"),
            L("contacu_met"),
            L("npersacu_met"),
            consumption("consumoacu_met"),
            C("importeacu_met"),
            L("contacu_met_par"),
            L("npersacu_met_par"),
            consumption("consumoacu_met_par"),
            C("importeacu_met_par"),
            L("contacu_met_roto"),
            L("npersacu_met_roto"),
            consumption("consumoacu_met_roto"),
            C("importeacu_met_roto"),
            L("contalc"),
            L("npersalc"),
            C("importealc"),
            L("contalc_par"),
            L("npersalc_par"),
            C("importealc_par"),
            L("contacures"),
            L("npersacures")};
}

// Takes the head by value and appends the tail: the 2 keys of Ruta_Mes plus the figures give 30
// columns, the 3 keys of OficinaMes give 31.
std::vector<Column> join(std::vector<Column> head, const std::vector<Column>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Compares both names after lowerCase; column() and table() rely on it to ignore case.
bool sameName(std::string_view a, std::string_view b) { return lowerCase(a) == lowerCase(b); }

}  // namespace

// Builds fresh layouts with empty rows on each call, so callers may fill or change them freely.
// Column names keep each table's own spelling (IdMesAno in MesAno, idmesano in Metro_Consumo), and
// lookups ignore case. Each column list's order is the order every row, generated or hand-written,
// must follow.
std::vector<SourceTable> corsalLayouts() {
    return {
        {"MesAno", {I("IdMesAno"), Y("IdMes"), T("Ano", 4)}, {}},
        {"Oficina",
         {I("idoficina"), I("idprovincia"), T("provincia", 20), I("idempresa"), T("empresa", 50),
          I("idueb"), T("ueb", 50), I("idmunicipio"), T("municipio", 20), C("tarifaacu"),
          C("tarifaalc"), D("normaconsumo"), N("tarifaxnorma", 10, 4),
          I("mesescalcpromedioconsumo"), I("mesesmetroroto"), B("prefoliada"), B("foliada")},
         {}},
        {"Ruta", {I("IdRuta"), B("Paralizada"), B("Procesado"), B("ParalizadoAlc")}, {}},
        {"Contrato",
         {I("IdRuta"), L("Consecutivo"), L("Contrato"), T("Nucleo", 5), T("Nombre", 35),
          T("Direccion", 30), I("NPersonas"), T("ServAcu", 1), T("ServAlc", 1),
          T("TipoFacturado", 1), B("Cerrado"), T("ServAcu1", 1), T("ServAlc1", 1)},
         {}},
        {"TipoMetro",
         {I("idtipometro"), T("modelo", 20), I("diametro"), I("digitosenteros"),
          I("mesesvidautil")},
         {}},
        {"Metro",
         {L("idmetro"), I("idmesanoini"), L("contrato"), I("idtipometro"), T("numeroserie", 15),
          F("fechainst"), L("lecturaanterior"), I("idmesanofin"), L("lecturaactual"), D("consumo"),
          I("npersonasanterior"), C("importe"), B("roto"), I("mesesroto")},
         {}},
        {"LectorCobrador",
         {I("idlector"), T("nombre", 35), T("ci", 11), F("fechacontrato"), M("localizaren")},
         {}},
        {"Directivo", {I("iddirectivo"), T("nombre", 35), T("cargo", 35)}, {}},
        {"Metro_Roto", {L("idmetro"), L("idmesanoini"), L("idmesanofin")}, {}},
        {"Metro_Consumo",
         {L("idmetro"), I("idmesano"), I("npersonas"), L("lecturaactual"), D("consumo"),
          C("importe")},
         {}},
        {"PreFoliar",
         {I("idmesano"), L("contrato"), T("tipofacturado", 1), C("importeacu"), C("importealc"),
          T("folio", 8)},
         {}},
        {"Ruta_Mes", join({I("idruta"), I("idmesano")}, monthFigures(false)), {}},
        {"PagoAdel",
         {L("idvalepagoadel"), I("idmesano"), F("fecha"), T("ano", 4), T("vale", 5), I("idlector"),
          L("cantidad"), C("importe"), B("enproceso")},
         {}},
        {"Recibo_Entrega",
         {L("idactaentrega"), I("idlector"), F("fecha"), L("cantidad"), C("importe"),
          B("enproceso")},
         {}},
        {"Recibo_Entrega_D", {L("idactaentrega"), L("idrecibo")}, {}},
        {"Recibo_Cancelacion",
         {L("idcancelacion"), I("idmesano"), F("fecha"), T("ano", 4), T("acta", 5),
          I("iddirectivo"), L("cantidad"), C("importe"), B("enproceso")},
         {}},
        {"Recibo_Cancelacion_D", {L("idcancelacion"), L("idrecibo")}, {}},
        {"Recibo",
         {L("idrecibo"), I("idmesano"), L("contrato"), T("folio", 8), T("tipofacturado", 1),
          C("importeacu"), C("importealc"), L("idactaentrega"), L("idvalepagorec"),
          L("idcancelacion")},
         {}},
        {"PagoAdel_Contrato", {L("idvalepagoadel"), L("contrato"), C("pagado")}, {}},
        {"PagoAdel_Credito", {L("contrato"), C("credito")}, {}},
        {"PagoAdel_Descuentos", {I("idmesano"), L("contrato"), C("descontado")}, {}},
        {"Recibo_Pago",
         {L("IdValePagoRec"), I("IdMesAno"), I("IdLector"), F("Fecha"), T("Ano", 4), L("Vale"),
          L("Cantidad"), C("Importe"), B("EnProceso")},
         {}},
    };
}

// Same shape as the Corsal layouts; here the month key is Long, and OficinaMes is built with
// Single consumption figures.
std::vector<SourceTable> empresLayouts() {
    return {
        {"Empresa",
         {I("idempresa"), T("empresa", 25), T("folioinicial", 8), D("normaconsumo")},
         {}},
        {"MesAno", {L("idmesano"), I("idmes"), T("ano", 4)}, {}},
        {"UEB", {I("idueb"), I("idempresa"), T("ueb", 25), B("foliado")}, {}},
        {"Municipio", {I("idmunicipio"), I("idueb"), T("municipio", 25)}, {}},
        {"Oficina", {I("IdOficina"), I("idmunicipio"), B("importada")}, {}},
        {"OficinaMes", join({I("idoficina"), I("idruta"), L("idmesano")}, monthFigures(true)), {}},
        {"Folios",
         {I("idoficina"), I("idruta"), L("idmesano"), T("folioini", 8), T("foliofin", 8),
          L("cantcont"), L("cantacu"), C("importeacu"), L("cantalc"), C("importealc")},
         {}},
        {"Foliar",
         {I("IdOficina"), L("IdMesAno"), I("IdRuta"), L("Consecutivo"), L("Contrato"),
          T("Nucleo", 5), T("Nombre", 35), T("Direccion", 30), I("NPersonas"), L("LecturaActual"),
          L("LecturaAnterior"), D("Consumo"), C("ImporteAcu"), C("ImporteAlc"), T("Folio", 8)},
         {}},
        {"CuentasXCobrar",
         {I("idoficina"), I("idruta"), L("idmesano"), C("Total"), C("Hasta30"), C("Hasta60"),
          C("Hasta90"), C("Hasta120"), C("Mas120"), L("ContTotal"), L("ContHasta30"),
          L("ContHasta60"), L("ContHasta90"), L("ContHasta120"), L("ContMas120")},
         {}},
        {"Cuenta_PagoAnticipado",
         {I("idoficina"), I("idruta"), L("idmesano"), C("descontado"), C("saldo")},
         {}},
    };
}

// A linear scan that returns the first match, so of two names that differ only in case the earlier
// column wins; the error names both the column and the table.
std::size_t SourceTable::column(std::string_view wanted) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (sameName(columns[i].name, wanted)) return i;
    }
    throw std::out_of_range("no hay columna " + std::string(wanted) + " en " + name);
}

// Returns the first matching table by reference; a reference into tables is invalidated if that
// vector later grows.
SourceTable& SourceFile::table(std::string_view wanted) {
    for (auto& t : tables) {
        if (sameName(t.name, wanted)) return t;
    }
    throw std::out_of_range("no hay tabla " + std::string(wanted));
}

const SourceTable& SourceFile::table(std::string_view wanted) const {
    // The non-const overload only searches, so the const one reuses it instead of repeating the
    // loop.
    return const_cast<SourceFile*>(this)->table(wanted);
}

// A fresh writer on each call adds the tables in vector order with their rows as stored, then
// takes the password before writing.
void SourceFile::write(const std::filesystem::path& file) const {
    mdb::MdbWriter writer;
    for (const auto& t : tables) {
        auto& out = writer.addTable(t.name, t.columns);
        for (const auto& row : t.rows) out.addRow(row);
    }
    writer.setPassword(password);
    writer.write(file);
}

}  // namespace crearbd::test::tarvo
