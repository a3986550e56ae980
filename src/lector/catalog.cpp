#include "lector/catalog.h"

#include <cstring>

#include "lector/mdb_reader.h"
#include "platform/desktop/desktop_error.h"
#include "platform/desktop/jet_text.h"

namespace crearbd::lector::mdb {
namespace {

using platform::DesktopError;
using platform::jet::appendText;
using platform::jet::foldedName;

using Kind = DesktopError::Kind;

}  // namespace

// The user tables that the catalog's live rows name, in the catalog's order, read with
// the checks and the row flags of the table reader: an object of type 1 (a local table)
// whose Flags hold neither system bit, at the definition page of its Id.
std::vector<LiveTable> liveUserTables(TableReader& catalog, const std::string& file) {
    const auto& columns = catalog.columns();
    const auto find = [&](const char* name, DesktopType type) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].type == type && foldedName(columns[i].name) == foldedName(name))
                return i;
        }
        throw DesktopError(Kind::Damaged, file, "está dañado: su catálogo no es válido.");
    };
    const std::size_t id = find("Id", DesktopType::Long);
    const std::size_t name = find("Name", DesktopType::Text);
    const std::size_t type = find("Type", DesktopType::Integer);
    const std::size_t flags = find("Flags", DesktopType::Long);
    const auto long32 = [&](std::size_t i) {
        std::uint32_t v;
        std::memcpy(&v, catalog.data(i), 4);
        return v;
    };
    const auto integer16 = [&](std::size_t i) {
        std::uint16_t v;
        std::memcpy(&v, catalog.data(i), 2);
        return v;
    };
    std::vector<LiveTable> tables;
    while (catalog.fetch()) {
        catalog.touchLongValues();
        if (catalog.isNull(id) || catalog.isNull(name) || catalog.isNull(type) ||
            catalog.isNull(flags))
            continue;
        if ((integer16(type) & 0x7F) != MDB_TABLE || (long32(flags) & 0x80000002u) != 0) continue;
        LiveTable t{long32(id) & 0x00FFFFFFu, {}};
        appendText(catalog.data(name), catalog.size(name), catalog.jet3(), t.name);
        tables.push_back(std::move(t));
    }
    return tables;
}

}  // namespace crearbd::lector::mdb
