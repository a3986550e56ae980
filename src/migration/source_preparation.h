#pragma once

// What is done to the desktop source before and during a migration. The desktop tool of
// old ran a few statements on the chosen .mdb file itself: it patched empty values before
// the copy, and removed orphan rows of Empres.mdb when the file was chosen. Here the file
// is opened read-only and never modified (it is the office's only copy, and there is no
// safe writer for it), so each statement becomes a rule applied to the rows as they are
// read, with the same effect on what reaches PostgreSQL. The statements stay below, as
// the description of each rule.

#include <memory>
#include <span>
#include <string_view>

#include "platform/desktop/desktop_database.h"
#include "platform/desktop/desktop_records.h"

namespace crearbd::migration {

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

// What the patch statements would have failed on: a table or column they name that the
// source lacks. Throws DesktopError (NoSuchTable). Run where the statements ran, before
// the first table is copied.
void checkSourcePatches(const platform::DesktopDatabase& source, std::string_view database);

// What the orphan deletion would have failed on when an Empres.mdb was chosen: a missing
// Foliar or Oficina table or idoficina column. Does nothing for other databases. Throws
// DesktopError (NoSuchTable).
void checkOrphanRule(const platform::DesktopDatabase& source, std::string_view database);

// The source query of a plan entry, read from `source` with the rules of `database`:
// "select * from <table>" (table names ignore case) with the null patches and the orphan
// rule of that table applied; for the entry written exactly "Recibo_Pago", the newest
// payment voucher alone (newestVoucher). Throws DesktopError.
std::unique_ptr<platform::DesktopRecords> openSourceQuery(const platform::DesktopDatabase& source,
                                                          std::string_view database,
                                                          std::string_view table);

// "select idvalepagorec,idmesano,idlector,date(),ano,0,0,0,false from Recibo_Pago where
// idValePagoRec= (select max(idvalepagorec) from Recibo_Pago)": the rows holding the
// highest voucher number, with today's date, three zeros and False; no row when the
// table is empty.
std::unique_ptr<platform::DesktopRecords> newestVoucher(const platform::DesktopDatabase& source);

}  // namespace crearbd::migration
