/*
 * Verifies, before any copying, that the desktop source has every table and column named by a
 * database's null patches and orphan rule. It throws DesktopError on the first one that is
 * missing.
 */
#include "migration/source_preparation.h"

#include <string>

#include "platform/desktop/jet_text.h"

namespace crearbd::migration {
namespace {

using platform::DesktopError;

void requireColumn(const platform::DesktopSource& source, std::string_view table,
                   std::string_view column) {
    const platform::DesktopTableInfo* info = source.table(table);
    if (!info) {
        throw DesktopError(DesktopError::Kind::NoSuchTable, source.path(),
                           "no tiene la tabla \"" + std::string(table) + "\".");
    }
    // Both names go through platform::jet::foldedName, so the match follows that folding rather
    // than exact spelling.
    const std::string wanted = platform::jet::foldedName(column);
    for (const auto& c : info->columns) {
        if (platform::jet::foldedName(c.name) == wanted) return;
    }
    // A missing column is also reported with the NoSuchTable kind, naming both the column and its
    // table.
    throw DesktopError(DesktopError::Kind::NoSuchTable, source.path(),
                       "no tiene la columna \"" + std::string(column) + "\" en la tabla \"" +
                           std::string(table) + "\".");
}

}  // namespace

void checkSourcePatches(const platform::DesktopSource& source, std::string_view database) {
    for (const rules::NullPatch& patch : rules::nullPatchesFor(database))
        requireColumn(source, patch.table, patch.column);
}

void checkOrphanRule(const platform::DesktopSource& source, std::string_view database) {
    const rules::OrphanRule* rule = rules::orphanRuleFor(database);
    // A database with no orphan rule needs no check.
    if (!rule) return;
    // The child table and column are checked before the parent ones.
    requireColumn(source, rule->table, rule->column);
    requireColumn(source, rule->parentTable, rule->parentColumn);
}

}  // namespace crearbd::migration
