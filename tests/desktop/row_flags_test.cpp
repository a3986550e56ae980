// The flags of a data page's row offset table: deleted rows (0x8000) are neither read nor
// counted, a moved row (its pointer flagged 0x4000, its data flagged 0x8000 elsewhere) is
// read once where its pointer stands, a bad pointer is damage, and a table whose catalog
// row was deleted is not listed. (mdb-export of mdbtools 1.0 reads the two flags the
// other way round, so it is no oracle for these files.)

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "desktop_fixtures.h"
#include "mdb_writer.h"
#include "platform/desktop/desktop_source.h"

namespace crearbd::test {
namespace {

using mdb::ColumnType;
using mdb::MdbWriter;
using mdb::RowPlacement;
using mdb::Value;
using platform::DesktopError;
using platform::DesktopSource;
using Kind = DesktopError::Kind;

constexpr std::size_t kPage = 4096;
// The writer's layout: page 2 MSysObjects, 3 MSysRelationships, then one definition page
// per user table, in the order they were added.
constexpr std::uint32_t kFirstTdef = 4;

// One slot of a data page: its row offset entry, flags included, and where its bytes are.
struct Slot {
    std::size_t page;
    unsigned row;
    unsigned entry;
    std::size_t begin, end;  // in the file
    std::uint32_t pgRow() const { return static_cast<std::uint32_t>(page << 8 | row); }
};

// Every slot of the data pages owned by the table whose definition is at `tdef`.
std::vector<Slot> slotsOf(const std::string& b, std::uint32_t tdef) {
    std::vector<Slot> slots;
    for (std::size_t p = 1; p < b.size() / kPage; ++p) {
        const std::size_t base = p * kPage;
        if (b[base] != 1 || get32(b, base + 4) != tdef) continue;
        std::size_t end = base + kPage;
        for (unsigned r = 0; r < get16(b, base + 12); ++r) {
            const unsigned entry = get16(b, base + 14 + 2 * r);
            const std::size_t begin = base + (entry & 0x1FFF);
            slots.push_back({p, r, entry, begin, end});
            end = begin;
        }
    }
    return slots;
}

std::vector<Slot> flagged(const std::vector<Slot>& slots, unsigned flag) {
    std::vector<Slot> out;
    for (const Slot& s : slots) {
        if (s.entry & flag) out.push_back(s);
    }
    return out;
}

// Every record of the table: its fields as text, nullopt for null.
using Row = std::vector<std::optional<std::string>>;
std::vector<Row> readAll(const DesktopSource& db, const std::string& table) {
    std::vector<Row> rows;
    for (auto t = tableRows(db, table); !t.eof(); t.next()) {
        Row row;
        for (std::size_t i = 0; i < t.fieldCount(); ++i)
            row.push_back(t.isNull(i) ? std::nullopt : std::optional(t.text(i)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Long memos (on long-value pages) for every moved row, some deleted and some plain ones.
std::string note(int id) {
    if (id % 25 == 3 || id % 35 == 0 || id % 40 == 1)
        return std::string(9000, static_cast<char>('a' + id % 26));
    return "nota " + std::to_string(id);
}

// Contrato: ids 1..600 in order, of which every 50th from 3 is moved to a later page,
// every 50th from 28 moved within its page (behind a 9-byte pointer slot), and of the
// others every 7th deleted (written with its id negated). Vacia: only deleted rows.
struct Written {
    std::filesystem::path path;
    std::vector<Row> live;  // what a reader must give for Contrato
};

Written writeContratos() {
    MdbWriter w;
    auto& t = w.addTable(
        "Contrato",
        {{"Id", ColumnType::Long}, {"Nombre", ColumnType::Text, 40}, {"Nota", ColumnType::Memo}});
    Written out;
    const auto values = [](int id) {
        return std::vector<Value>{Value::integer(id), Value::text("Nombre " + std::to_string(id)),
                                  Value::text(note(std::abs(id)))};
    };
    t.addDeletedRow(values(0));  // the first row of the first page
    for (int id = 1; id <= 600; ++id) {
        if (id % 50 == 3) {
            t.addRelocatedRow(values(id));
        } else if (id % 50 == 28) {
            t.addRelocatedRow(values(id), RowPlacement::SamePage, 9);
        } else if (id % 7 == 0) {
            t.addDeletedRow(values(-id));
            continue;
        } else {
            t.addRow(values(id));
        }
        out.live.push_back({std::to_string(id), "Nombre " + std::to_string(id), note(id)});
    }
    auto& empty = w.addTable("Vacia", {{"Id", ColumnType::Long}});
    for (int id = 1; id <= 3; ++id) empty.addDeletedRow({Value::integer(id)});
    out.path = desktopWorkDir() / "filas_marcadas.mdb";
    w.write(out.path);
    return out;
}

TEST(RowFlags, DeletedRowsAreNeitherReadNorCounted) {
    const Written w = writeContratos();
    std::string bytes = readBytes(w.path);
    const auto deleted = flagged(slotsOf(bytes, kFirstTdef), 0x8000);
    ASSERT_EQ(deleted.size(), 82u + 24u);  // the deleted rows and the moved rows' data
    // A deleted row's bytes are never looked at: garbage there changes nothing. (The
    // moved rows' data, also flagged 0x8000, is left as it is.)
    for (const Slot& s : deleted) {
        if ((get16(bytes, s.begin) == 3) && (s.end - s.begin) > 4 &&
            static_cast<std::int32_t>(get32(bytes, s.begin + 2)) <= 0)
            std::fill(bytes.begin() + static_cast<long>(s.begin),
                      bytes.begin() + static_cast<long>(s.end), '\xFF');
    }
    writeBytes(w.path, bytes);

    const auto db = DesktopSource::open(w.path.string(), "");
    EXPECT_EQ(tableRows(db, "Contrato").recordCount(), w.live.size());
    const auto rows = readAll(db, "Contrato");
    ASSERT_EQ(rows.size(), w.live.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], w.live[i]) << "fila " << i;

    const auto empty = tableRows(db, "Vacia");
    EXPECT_EQ(empty.recordCount(), 0u);
    EXPECT_TRUE(empty.eof());
}

TEST(RowFlags, MovedRowsAreReadOnceWhereTheirPointerStands) {
    const Written w = writeContratos();
    const std::string bytes = readBytes(w.path);
    const auto slots = slotsOf(bytes, kFirstTdef);
    const auto pointers = flagged(slots, 0x4000);
    ASSERT_EQ(pointers.size(), 24u);
    int samePage = 0, otherPage = 0;
    for (const Slot& p : pointers)
        ++((get32(bytes, p.begin) >> 8) == p.page ? samePage : otherPage);
    EXPECT_EQ(samePage, 12);  // both kinds of move are there
    EXPECT_EQ(otherPage, 12);

    // Read in the scan's order, each moved row between its neighbours, its long memo
    // (on long-value pages) whole, and counted once.
    const auto db = DesktopSource::open(w.path.string(), "");
    EXPECT_EQ(tableRows(db, "Contrato").recordCount(), w.live.size());
    EXPECT_EQ(readAll(db, "Contrato"), w.live);
    // Reading again gives the same rows.
    EXPECT_EQ(readAll(db, "Contrato"), w.live);
}

// A table whose moved row's pointer is damaged in each way below: the file is refused as
// damaged, and the process survives.
TEST(RowFlags, RefusesBadPointersOfMovedRows) {
    MdbWriter w;
    auto& t = w.addTable("Contrato", {{"Id", ColumnType::Long}, {"Nombre", ColumnType::Text, 40}});
    for (int id = 1; id <= 40; ++id) {
        const std::vector<Value> v{Value::integer(id), Value::text("Nombre " + std::to_string(id))};
        if (id == 10 || id == 20) {
            t.addRelocatedRow(v);
        } else {
            t.addRow(v);
        }
    }
    w.addTable("Otra", {{"Id", ColumnType::Long}})
        .addRow({Value::integer(1)})
        .addDeletedRow({Value::integer(2)});
    const auto goodPath = desktopWorkDir() / "desplazadas.mdb";
    w.write(goodPath);
    const std::string good = readBytes(goodPath);
    ASSERT_EQ(readAll(DesktopSource::open(goodPath.string(), ""), "Contrato").size(), 40u);

    const auto slots = slotsOf(good, kFirstTdef);
    const auto pointers = flagged(slots, 0x4000);
    ASSERT_EQ(pointers.size(), 2u);
    const Slot first = pointers[0], second = pointers[1];
    const std::uint32_t target = get32(good, first.begin);
    const std::size_t pages = good.size() / kPage;
    const Slot otherTable = flagged(slotsOf(good, kFirstTdef + 1), 0x8000).at(0);
    const Slot liveRow = slots.at(0);
    ASSERT_EQ(liveRow.entry & 0xC000, 0u);

    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"fuera del fichero",
         [&](std::string& b) {
             put32(b, first.begin, static_cast<std::uint32_t>((pages + 3) << 8));
         }},
        {"a la página 0", [&](std::string& b) { put32(b, first.begin, 0); }},
        {"a una página de otra tabla",
         [&](std::string& b) { put32(b, first.begin, otherTable.pgRow()); }},
        {"a una página que no es de datos",
         [&](std::string& b) { put32(b, first.begin, kFirstTdef << 8); }},
        {"a una fila que no existe",
         [&](std::string& b) { put32(b, first.begin, (target & ~0xFFu) | 200); }},
        {"a otra fila desplazada", [&](std::string& b) { put32(b, first.begin, second.pgRow()); }},
        {"a sí misma", [&](std::string& b) { put32(b, first.begin, first.pgRow()); }},
        {"a una fila que la tabla ya lee",
         [&](std::string& b) { put32(b, first.begin, liveRow.pgRow()); }},
        {"dos a la misma fila", [&](std::string& b) { put32(b, second.begin, target); }},
        {"a una fila ilegible",
         [&](std::string& b) {
             for (const Slot& s : slots) {
                 if (s.pgRow() == target)
                     std::fill(b.begin() + static_cast<long>(s.begin),
                               b.begin() + static_cast<long>(s.end), '\xFF');
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        ASSERT_NE(bytes, good);
        const auto path = desktopWorkDir() / "puntero_danado.mdb";
        writeBytes(path, bytes);
        try {
            const auto db = DesktopSource::open(path.string(), "");
            readAll(db, "Contrato");
            ADD_FAILURE() << "el fichero se leyó entero";
        } catch (const DesktopError& e) {
            EXPECT_EQ(e.kind(), Kind::Damaged) << e.what();
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
}

// A dropped table keeps its definition and pages until the file is compacted, and its
// catalog row is only flagged deleted; libmdb 1.0 still lists it (mdb-tables shows
// Contrato, Contrato, Vieja, Ruta here, and mdb-export Contrato picks the dropped one).
TEST(RowFlags, ListsOnlyTablesWhoseCatalogRowIsLive) {
    MdbWriter w;
    auto& dropped = w.addTable("Contrato", {{"Id", ColumnType::Long}});
    dropped.addRow({Value::integer(-1)});
    w.dropTable(dropped);
    w.addTable("Contrato", {{"Id", ColumnType::Long}}).addRow({Value::integer(1)});
    auto& moved = w.addTable("Ruta", {{"Id", ColumnType::Long}});
    moved.addRow({Value::integer(2)});
    w.relocateCatalogRow(moved);
    auto& old = w.addTable("Vieja", {{"Id", ColumnType::Long}});
    old.addRow({Value::integer(3)});
    w.dropTable(old);
    const auto path = desktopWorkDir() / "catalogo_marcado.mdb";
    w.write(path);
    // The first dropped table's definition page reused for something else, and the second
    // one's row in the catalog naming the definition page that Ruta has now.
    std::string bytes = readBytes(path);
    std::fill(bytes.begin() + kFirstTdef * kPage, bytes.begin() + (kFirstTdef + 1) * kPage, '\x5A');
    const std::uint32_t rutaTdef = kFirstTdef + 2, viejaTdef = kFirstTdef + 3;
    int patched = 0;
    for (const Slot& s : flagged(slotsOf(bytes, 2), 0x8000)) {
        if (get32(bytes, s.begin + 2) == viejaTdef) {  // after the column count, the Id
            put32(bytes, s.begin + 2, rutaTdef);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 1);
    writeBytes(path, bytes);

    const auto db = DesktopSource::open(path.string(), "");
    EXPECT_EQ(db.tableNames(), (std::vector<std::string>{"Contrato", "Ruta"}));
    EXPECT_EQ(readAll(db, "Contrato"), (std::vector<Row>{{"1"}}));
    EXPECT_EQ(readAll(db, "Ruta"), (std::vector<Row>{{"2"}}));
    EXPECT_FALSE(db.hasTable("Vieja"));
    try {
        tableRows(db, "Vieja");
        ADD_FAILURE() << "se esperaba DesktopError";
    } catch (const DesktopError& e) {
        EXPECT_EQ(e.kind(), Kind::NoSuchTable);
    }
}

}  // namespace
}  // namespace crearbd::test
