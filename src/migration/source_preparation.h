#pragma once

// The checks that the statements once run on the desktop file would have made, made on
// the tables and columns the desktop reader found (the rules themselves are applied by the
// reader: rules/source_rules.h).

#include <string_view>

#include "platform/desktop/desktop_source.h"
#include "rules/source_rules.h"

namespace crearbd::migration {

// What the patch statements would have failed on: a table or column they name that the
// source lacks. Throws DesktopError (NoSuchTable). Run where the statements ran, before
// the first table is copied.
void checkSourcePatches(const platform::DesktopSource& source, std::string_view database);

// What the orphan deletion would have failed on when an Empres.mdb was chosen: a missing
// Foliar or Oficina table or idoficina column. Does nothing for other databases. Throws
// DesktopError (NoSuchTable).
void checkOrphanRule(const platform::DesktopSource& source, std::string_view database);

}  // namespace crearbd::migration
