/*
 * Holds the null patches and the orphan rule applied while reading desktop rows, and picks them by
 * target database name. The patch choice compares names through jet::foldedName, while the orphan
 * rule matches the exact name only.
 */
#include "rules/source_rules.h"

#include "product/databases.h"

#include "platform/desktop/jet_text.h"

#include <array>
#include <string>

namespace crearbd::rules {
namespace {

// Corsal's single patch, also the one returned for any name that is not Empres's.
constexpr std::array<NullPatch, 1> kCorsalPatches = {{
    {"Contrato", "Consecutivo",
     "UPDATE Contrato SET Contrato.Consecutivo = 0 WHERE (((Contrato.Consecutivo) Is Null));"},
}};

// Six Foliar columns, then six CuentasXCobrar columns; the span keeps this order.
constexpr std::array<NullPatch, 12> kEmpresPatches = {{
    {"Foliar", "Consecutivo",
     "UPDATE Foliar SET Foliar.Consecutivo = 0 WHERE (((Foliar.Consecutivo) Is Null));"},
    {"Foliar", "LecturaActual",
     "UPDATE Foliar SET Foliar.LecturaActual = 0 WHERE (((Foliar.LecturaActual) Is Null));"},
    {"Foliar", "LecturaAnterior",
     "UPDATE Foliar SET Foliar.LecturaAnterior = 0 WHERE (((Foliar.LecturaAnterior) Is Null));"},
    {"Foliar", "Consumo",
     "UPDATE Foliar SET Foliar.Consumo = 0 WHERE (((Foliar.Consumo) Is Null));"},
    {"Foliar", "ImporteAcu",
     "UPDATE Foliar SET Foliar.ImporteAcu = 0 WHERE (((Foliar.ImporteAcu) Is Null));"},
    {"Foliar", "ImporteAlc",
     "UPDATE Foliar SET Foliar.ImporteAlc = 0 WHERE (((Foliar.ImporteAlc) Is Null));"},
    {"CuentasXCobrar", "ContTotal",
     "UPDATE CuentasXCobrar SET ContTotal = 0 WHERE (((ContTotal) Is Null));"},
    {"CuentasXCobrar", "ContHasta30",
     "UPDATE CuentasXCobrar SET ContHasta30 = 0 WHERE (((ContHasta30) Is Null));"},
    {"CuentasXCobrar", "ContHasta60",
     "UPDATE CuentasXCobrar SET ContHasta60 = 0 WHERE (((ContHasta60) Is Null));"},
    {"CuentasXCobrar", "ContHasta90",
     "UPDATE CuentasXCobrar SET ContHasta90 = 0 WHERE (((ContHasta90) Is Null));"},
    {"CuentasXCobrar", "ContHasta120",
     "UPDATE CuentasXCobrar SET ContHasta120 = 0 WHERE (((ContHasta120) Is Null));"},
    {"CuentasXCobrar", "ContMas120",
     "UPDATE CuentasXCobrar SET ContMas120 = 0 WHERE (((ContMas120) Is Null));"},
}};

// The fields are, in order, the child table and column, the parent table and column, and the
// statement.
constexpr OrphanRule kFoliarOrphans = {
    "Foliar", "idoficina", "Oficina", "idoficina",
    "delete from foliar where idoficina not in (select idoficina from oficina)"};

// The name in upper case is Empres's, as the desktop tool of old compared it.
bool isEmpres(std::string_view database) {
    return platform::jet::foldedName(database) == platform::jet::foldedName(product::kEmpres.name);
}

}  // namespace

// Any name whose folded form differs from Empres's gets Corsal's patch, even a name such as
// "Brena".
std::span<const NullPatch> nullPatchesFor(std::string_view database) {
    if (isEmpres(database)) return kEmpresPatches;
    return kCorsalPatches;
}

const OrphanRule* orphanRuleFor(std::string_view database) {
    // Exact comparison, letter case included: "EMPRES" gets Empres's patches from nullPatchesFor
    // but no orphan rule here.
    return database == product::kEmpres.name ? &kFoliarOrphans : nullptr;
}

}  // namespace crearbd::rules
