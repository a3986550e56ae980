#pragma once

// What is done to the rows of a desktop source as the reader reads them. The desktop tool
// of old ran a few statements on the chosen .mdb file itself: it patched empty values before the
// copy, and removed orphan rows of Empres.mdb when the file was chosen. Here the file is opened
// read-only and never modified (it is the office's only copy, and there is no safe writer for it),
// so each statement becomes a rule that the desktop reader applies to the rows as it reads them,
// with the same effect on what reaches PostgreSQL. The statements stay below, as the description of
// each rule.

#include <span>
#include <string_view>

namespace crearbd::rules {

// "UPDATE <table> SET <column> = 0 WHERE <column> Is Null": a null read in that column
// gives the zero of the column's type instead.
struct NullPatch {
    std::string_view table;
    std::string_view column;
    std::string_view statement;  // as it was run on the desktop file
};

// "delete from foliar where idoficina not in (select idoficina from oficina)": rows of
// `table` whose `column` holds a value that no row of `parentTable` holds in
// `parentColumn` are left out. As with SQL's NOT IN, a row whose value is null stays, and
// when some parent's value is null no row is left out. Texts compare ignoring case.
struct OrphanRule {
    std::string_view table;
    std::string_view column;
    std::string_view parentTable;
    std::string_view parentColumn;
    std::string_view statement;
};

// The patches of a migration into `database`, in their order: the twelve of Empres when
// the name in upper case is "EMPRES", the one of Corsal otherwise.
std::span<const NullPatch> nullPatchesFor(std::string_view database);

// The orphan rule of an Empres.mdb (database "Empres"); null for any other database.
const OrphanRule* orphanRuleFor(std::string_view database);

// The entry of the Corsal plan that reads the newest payment voucher alone:
// "select idvalepagorec,idmesano,idlector,date(),ano,0,0,0,false from Recibo_Pago where
// idValePagoRec= (select max(idvalepagorec) from Recibo_Pago)" (written exactly so).
constexpr std::string_view kNewestVoucherEntry = "Recibo_Pago";

}  // namespace crearbd::rules
