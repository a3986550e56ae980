// Files that are missing, not databases, of another version, cut short, or damaged in
// the structures libmdb follows: each is refused with DesktopError, and the test process
// (like the tool) survives every one of them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <random>

#include "desktop_fixtures.h"
#include "mdb_writer.h"
#include "platform/desktop/desktop_source.h"

namespace crearbd::test {
namespace {

using mdb::ColumnType;
using mdb::MdbWriter;
using mdb::Value;
using platform::DesktopError;
using platform::DesktopSource;
using Kind = DesktopError::Kind;

constexpr std::size_t kPage = 4096;
// The writer's layout: page 2 MSysObjects, 3 MSysRelationships, 4 the first user table.
constexpr std::size_t kUserTdef = 4;

// A good file: one table with a long memo, over several data pages.
std::string goodFile() {
    MdbWriter w;
    auto& t = w.addTable(
        "Contrato",
        {{"Id", ColumnType::Long}, {"Nombre", ColumnType::Text, 40}, {"Nota", ColumnType::Memo}});
    for (int i = 0; i < 300; ++i) {
        t.addRow({Value::integer(i), Value::text("Nombre " + std::to_string(i)),
                  i == 7 ? Value::text(std::string(9000, 'm')) : Value::null()});
    }
    const auto path = desktopWorkDir() / "bueno.mdb";
    w.write(path);
    return readBytes(path);
}

// The reader as the tool runs it, and with MALLOC_PERTURB_, which fills what libmdb
// allocates and frees with a pattern, so that its reads of memory it never wrote see the
// same bytes every time.
std::vector<platform::ReaderSettings> readerVariants() {
    platform::ReaderSettings perturbed;
    perturbed.environment = {"MALLOC_PERTURB_=165"};
    return {platform::ReaderSettings{}, perturbed};
}

// Opens the file and, when that works, reads every row of every table.
void openAndReadAll(const std::filesystem::path& path,
                    const platform::ReaderSettings& settings = {}) {
    const auto db = DesktopSource::open(path.string(), "", settings);
    for (const auto& name : db.tableNames()) {
        for (auto t = tableRows(db, name); !t.eof(); t.next()) {
            for (std::size_t i = 0; i < t.fieldCount(); ++i) t.text(i);
        }
    }
}

Kind refusal(const std::filesystem::path& path, const platform::ReaderSettings& settings = {}) {
    try {
        openAndReadAll(path, settings);
    } catch (const DesktopError& e) {
        EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        return e.kind();
    }
    ADD_FAILURE() << "el fichero se leyó entero";
    return Kind::Missing;
}

TEST(DesktopDamage, RefusesFilesThatAreNotJetDatabases) {
    const auto dir = desktopWorkDir();
    EXPECT_EQ(refusal(dir / "no_existe.mdb"), Kind::Missing);

    writeBytes(dir / "texto.mdb", "Esto no es una base de datos.\r\n");
    EXPECT_EQ(refusal(dir / "texto.mdb"), Kind::NotADatabase);
    writeBytes(dir / "vacio.mdb", "");
    EXPECT_EQ(refusal(dir / "vacio.mdb"), Kind::NotADatabase);
    std::filesystem::create_directories(dir / "carpeta.mdb");
    EXPECT_EQ(refusal(dir / "carpeta.mdb"), Kind::NotADatabase);
    std::filesystem::remove(dir / "tuberia.mdb");
    ASSERT_EQ(::mkfifo((dir / "tuberia.mdb").c_str(), 0600), 0);
    EXPECT_EQ(refusal(dir / "tuberia.mdb"), Kind::NotADatabase);  // and does not hang

    std::string ace = goodFile();
    std::memcpy(ace.data() + 4, "Standard ACE DB", 16);
    put32(ace, 0x14, 3);
    writeBytes(dir / "ace.mdb", ace);
    EXPECT_EQ(refusal(dir / "ace.mdb"), Kind::Unsupported);
    std::string future = goodFile();
    put32(future, 0x14, 9);
    writeBytes(dir / "version.mdb", future);
    EXPECT_EQ(refusal(dir / "version.mdb"), Kind::Unsupported);

    if (::geteuid() != 0) {  // root reads any file
        writeBytes(dir / "sin_permiso.mdb", goodFile());
        ::chmod((dir / "sin_permiso.mdb").c_str(), 0);
        EXPECT_EQ(refusal(dir / "sin_permiso.mdb"), Kind::Unreadable);
    }
}

TEST(DesktopDamage, RefusesDamagedStructuresWithoutCrashing) {
    const std::string good = goodFile();
    const std::size_t pages = good.size() / kPage;
    ASSERT_GT(pages, 10u);
    const auto tdef = [](std::size_t offset) { return kUserTdef * kPage + offset; };
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"cortado a mitad de página", [&](std::string& b) { b.resize(b.size() - kPage / 2); }},
        {"sin sus últimas páginas", [&](std::string& b) { b.resize(b.size() - 3 * kPage); }},
        {"sólo la cabecera", [&](std::string& b) { b.resize(3 * kPage); }},
        {"mapa de uso hacia una fila que no existe",
         [&](std::string& b) { b[tdef(55)] = static_cast<char>(200); }},
        {"mapa de uso hacia una página fuera del fichero",
         [&](std::string& b) {
             put32(b, tdef(55), static_cast<std::uint32_t>((pages + 50) << 8));
         }},
        {"mapa de espacio libre hacia una fila que no existe",
         [&](std::string& b) { b[tdef(59)] = static_cast<char>(250); }},
        {"catálogo hacia una definición fuera del fichero",
         [&](std::string& b) {
             // MSysObjects rows: 17 columns, Id first; patch the user table's Id.
             for (std::size_t p = 5; p < pages; ++p) {
                 if (b[p * kPage] == 1 && get32(b, p * kPage + 4) == 2) {
                     for (std::size_t at = p * kPage + 14; at + 4 < (p + 1) * kPage; ++at) {
                         if (get32(b, at) == kUserTdef && b[at - 2] == 17) {
                             put32(b, at, static_cast<std::uint32_t>(pages + 9));
                             return;
                         }
                     }
                 }
             }
         }},
        {"basura en las páginas de datos",
         [&](std::string& b) {
             std::mt19937 rng(7);
             for (std::size_t at = 5 * kPage; at < b.size(); ++at) b[at] = static_cast<char>(rng());
         }},
        {"basura en la definición de MSysObjects",
         [&](std::string& b) {
             std::mt19937 rng(11);
             for (std::size_t at = 2 * kPage + 8; at < 3 * kPage; ++at)
                 b[at] = static_cast<char>(rng());
         }},
        {"filas con desplazamientos fuera de la página",
         [&](std::string& b) {
             for (std::size_t p = 5; p < pages; ++p) {
                 if (b[p * kPage] == 1 && get32(b, p * kPage + 4) == kUserTdef) {
                     b[p * kPage + 14 + 2 * 3] = static_cast<char>(0xF0);  // row 3 at 0x1FF0..
                     b[p * kPage + 14 + 2 * 3 + 1] = 0x1F;
                     return;
                 }
             }
         }},
        {"valor largo hacia una página fuera del fichero",
         [&](std::string& b) {
             // The memo's 12-byte header: its length (9 000 characters of UCS-2) with no
             // flags, then the pg_row of its first piece.
             for (std::size_t at = 5 * kPage; at + 8 < b.size(); ++at) {
                 if (get32(b, at) == 18000 && get32(b, at + 8) == 0) {
                     put32(b, at + 4, static_cast<std::uint32_t>((pages + 3) << 8));
                     return;
                 }
             }
             FAIL() << "no se encontró el valor largo";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.damage(bytes);
        const auto path = desktopWorkDir() / "danado.mdb";
        writeBytes(path, bytes);
        for (const auto& settings : readerVariants()) {
            SCOPED_TRACE(settings.environment.empty() ? "" : settings.environment[0]);
            const Kind kind = refusal(path, settings);
            EXPECT_TRUE(kind == Kind::Damaged || kind == Kind::NotADatabase)
                << static_cast<int>(kind);
        }
    }
}

// Single bytes changed at random over the structures of a small file: every outcome is
// either a clean read or DesktopError, never a crash or a hang of the test process.
TEST(DesktopDamage, SurvivesRandomCorruption) {
    const std::string good = goodFile();
    std::mt19937 rng(20240115);
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        std::string bytes = good;
        for (int k = 0; k < 4; ++k) {
            const std::size_t page = 2 + rng() % 8;  // catalog, definitions, maps, data
            const std::size_t at = page * kPage + rng() % 96 + (rng() % 2 ? 0 : kPage - 96);
            if (at < bytes.size()) bytes[at] = static_cast<char>(rng());
        }
        const auto path = desktopWorkDir() / "azar.mdb";
        writeBytes(path, bytes);
        for (const auto& settings : readerVariants()) {
            try {
                openAndReadAll(path, settings);
            } catch (const DesktopError& e) {
                EXPECT_TRUE(e.kind() == Kind::Damaged || e.kind() == Kind::NotADatabase ||
                            e.kind() == Kind::Unsupported)
                    << e.what();
                ++refused;
            }
        }
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace crearbd::test
