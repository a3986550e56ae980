/*
 * Maps a database name to the fixed lists of tables a migration empties and fills, and chooses how
 * each table is transferred. Only LectorCobrador, matched without regard to letter case, goes row
 * by row.
 */
#include "migration/migration_plan.h"

#include "product/databases.h"

#include <algorithm>
#include <cctype>

namespace crearbd::migration {

MigrationPlan planFor(const std::string& database) {
    // Corsal empties 19 tables and fills 22. Recibo_Entrega_D, Recibo_Cancelacion_D and
    // PagoAdel_Contrato are filled without being named for emptying.
    if (database == product::kCorsal.name) {
        return {{"Recibo_Pago", "Recibo_Entrega", "Recibo_Cancelacion", "Recibo", "PreFoliar",
                 "PagoAdel", "PagoAdel_Descuentos", "PagoAdel_Credito", "Metro_Roto",
                 "Metro_Consumo", "Metro", "Ruta_Mes", "Contrato", "Ruta", "MesAno", "Directivo",
                 "LectorCobrador", "TipoMetro", "Oficina"},
                {"MesAno",
                 "Oficina",
                 "Ruta",
                 "Contrato",
                 "TipoMetro",
                 "Metro",
                 "LectorCobrador",
                 "Directivo",
                 "Metro_Roto",
                 "Metro_Consumo",
                 "PreFoliar",
                 "Ruta_Mes",
                 "PagoAdel",
                 "Recibo_Entrega",
                 "Recibo_Entrega_D",
                 "Recibo_Cancelacion",
                 "Recibo_Cancelacion_D",
                 "Recibo",
                 "PagoAdel_Contrato",
                 "PagoAdel_Credito",
                 "PagoAdel_Descuentos",
                 "Recibo_Pago"}};
    }
    // Empres empties only empresa and mesano but fills ten tables, so eight are filled without
    // being emptied here.
    if (database == product::kEmpres.name) {
        return {{"empresa", "mesano"},
                {"empresa", "mesano", "ueb", "municipio", "oficina", "oficinames", "folios",
                 "foliar", "cuentasxcobrar", "cuenta_pagoanticipado"}};
    }
    // Any other name gets both lists empty, which leaves the caller nothing to empty or fill.
    return {};
}

TransferMode transferModeOf(const std::string& table) {
    // The copy is upper-cased byte by byte through unsigned char, so "lectorcobrador" and
    // "LectorCobrador" both give Row.
    std::string upper = table;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper == "LECTORCOBRADOR" ? TransferMode::Row : TransferMode::Bulk;
}

}  // namespace crearbd::migration
