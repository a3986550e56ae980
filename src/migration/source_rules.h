#pragma once

// Which files are desktop sources at all. What is done to their rows as they are read is
// in rules/source_rules.h.

#include <string_view>

namespace crearbd::migration {

// A kind of desktop source: the bare file name that makes a file one (exact, letter case
// included), the setting that holds its Jet password, and the database it migrates into.
struct SourceKind {
    std::string_view fileName;
    std::string_view credential;
    std::string_view database;
};

// The kind of a file by its bare name ("Corsal.mdb", "Empres.mdb"); null for any other
// name. Choosing a file of another name keeps the earlier choice: that one is reopened.
const SourceKind* sourceKindOf(std::string_view bareFileName);

}  // namespace crearbd::migration
