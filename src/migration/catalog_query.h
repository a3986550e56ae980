#pragma once

#include <string>
#include <utility>
#include <vector>

namespace crearbd::migration {

// A catalog query of the migration (sql/<script>.sql) without its comment lines (the
// driver would read a quote inside one as the start of a literal), with each marker
// "{{name}}" put in as an array of quoted literals of the given names.
using NameLists = std::vector<std::pair<std::string, std::vector<std::string>>>;
std::string catalogQuery(const std::string& script, const NameLists& lists);

}  // namespace crearbd::migration
