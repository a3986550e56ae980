/*
 * Fills the markers of a catalogue query template with SQL arrays of quoted names, using the
 * script catalogue's fillScript and dropping the template's comment lines.
 */
#include "migration/catalog_query.h"

#include <stdexcept>

#include "platform/sql_text.h"
#include "scripts/script_catalog.h"

namespace crearbd::migration {
namespace {

std::string literalArray(const std::vector<std::string>& names) {
    std::string list = "ARRAY[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) list += ", ";
        list += platform::quoteLiteral(names[i]);
    }
    list += "]";
    // An empty ARRAY[] has no element type, so it is cast: {} gives ARRAY[]::text[].
    if (names.empty()) list += "::text[]";
    return list;
}

}  // namespace

std::string catalogQuery(const std::string& script, const NameLists& lists) {
    // The script catalogue's own template code, as for the scripts' settings.
    return scripts::fillScript(
        script,
        [&](const std::string& name) -> std::optional<std::string> {
            // The first list whose marker matches is used. An unknown marker returns nullopt and
            // is left to fillScript.
            for (const auto& [marker, names] : lists) {
                if (marker == name) return literalArray(names);
            }
            return std::nullopt;
        },
        scripts::CommentLines::Drop);
}

}  // namespace crearbd::migration
