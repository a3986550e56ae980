#pragma once

// The source query of a plan entry, read inside the desktop reader with the rules of
// rules/source_rules.h applied to the rows as they are read.

#include <memory>
#include <string_view>

#include "lector/mdb_database.h"
#include "platform/desktop/desktop_records.h"

namespace crearbd::lector {

// "select * from <table>" (table names ignore case) with the null patches and the orphan
// rule of that table in a migration into `database`; for the entry written exactly
// "Recibo_Pago", the newest payment voucher alone (newestVoucher); with an empty
// `database`, the table as it is. Throws DesktopError.
std::unique_ptr<DesktopRecords> openSourceQuery(const DesktopDatabase& source,
                                                std::string_view database, std::string_view table);

// "select idvalepagorec,idmesano,idlector,date(),ano,0,0,0,false from Recibo_Pago where
// idValePagoRec= (select max(idvalepagorec) from Recibo_Pago)": the rows holding the
// highest voucher number, with today's date, three zeros and False; no row when the
// table is empty.
std::unique_ptr<DesktopRecords> newestVoucher(const DesktopDatabase& source);

}  // namespace crearbd::lector
