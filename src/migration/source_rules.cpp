/*
 * Looks up a desktop source kind by its exact bare file name in a fixed table of two entries. It
 * returns a pointer into that static table, or null.
 */
#include "migration/source_rules.h"

#include <array>

namespace crearbd::migration {
namespace {

constexpr std::array<SourceKind, 2> kKinds = {{
    {"Corsal.mdb", "ClaveCorsalMdb", "Corsal"},
    {"Empres.mdb", "ClaveEmpresMdb", "Empres"},
}};

}  // namespace

const SourceKind* sourceKindOf(std::string_view bareFileName) {
    for (const SourceKind& kind : kKinds) {
        if (kind.fileName == bareFileName) return &kind;
    }
    return nullptr;
}

}  // namespace crearbd::migration
