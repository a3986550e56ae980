#include "migration/catalog_query.h"

#include <stdexcept>

#include "scripts/script_catalog.h"

namespace crearbd::migration {
namespace {

std::string literalArray(const std::vector<std::string>& names) {
    std::string list = "ARRAY[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) list += ", ";
        list += scripts::quoteLiteral(names[i]);
    }
    list += "]";
    if (names.empty()) list += "::text[]";
    return list;
}

}  // namespace

std::string catalogQuery(const std::string& script, const NameLists& lists) {
    std::string sql;
    for (const auto& line : scripts::scriptLines(script)) {
        const auto first = line.find_first_not_of(' ');
        if (first != std::string::npos && line.compare(first, 2, "--") == 0) continue;
        sql += line;
        sql += '\n';
    }
    for (const auto& [name, names] : lists) {
        const std::string marker = "{{" + name + "}}";
        const auto at = sql.find(marker);
        if (at == std::string::npos) throw std::logic_error(script + " sin " + marker);
        sql.replace(at, marker.size(), literalArray(names));
    }
    return sql;
}

}  // namespace crearbd::migration
