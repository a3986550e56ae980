// A copy that cannot be made stops the action before anything changed: no room, a folder that
// cannot be written or that another account controls, pg_dump missing or failing.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "copies_support.h"
#include "product/databases.h"

using namespace crearbd;
using namespace crearbd::test;
using actions::ActionId;
using actions::Outcome;
namespace fs = std::filesystem;

namespace {

// A tmpfs of its own at `folder`, unmounted when the object goes.
class SmallMount {
  public:
    // Mounts a tmpfs over the folder that only its owner may enter: writable, it holds 64 KB, too
    // little for a database copy; read-only, it holds 64 MB. Mounting needs privilege, so on
    // failure mounted_ stays false and why_ keeps the system's reason, and the case reports it
    // instead of running on the bare folder.
    SmallMount(const fs::path& folder, bool readOnly) : folder_(folder) {
        // Read-only, it has room enough: what stops the copy is that it cannot be written.
        const std::string options = readOnly ? "size=64m,mode=0700" : "size=64k,mode=0700";
        // mount() needs an existing mount point; a folder that already exists is left as it is.
        fs::create_directories(folder);
        unsigned long flags = MS_NOSUID | MS_NODEV;
        if (readOnly) flags |= MS_RDONLY;
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
        if (!mounted_) why_ = std::strerror(errno);
    }
    ~SmallMount() {
        // MNT_DETACH unmounts even while the mount is still busy; a mount that failed is left
        // alone.
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

  private:
    fs::path folder_;
    bool mounted_ = false;
    std::string why_;
};

// One way the copy can fail: a name for the trace, the step that breaks things, and the fragments
// the single error must contain.
struct Failure {
    std::string name;
    // Prepares the folder of copies (or the catalogue); false when the case cannot be set up
    // on this machine.
    std::function<std::optional<std::string>(const fs::path& folder, actions::Catalogue&)> setUp;
    std::vector<std::string> said;  // parts of the error shown
};

}  // namespace

// Each case starts from a fresh Brena database, breaks the copies folder or the client programs,
// and runs a create over it. It must fail with one error giving the cause and the database, leave
// the server and the folder as they were, and journal a failed end.
TEST_F(CatalogueRun, ACopyThatCannotBeMadeStopsTheActionWithNothingChanged) {
    // Shared by the two tmpfs cases: emplace unmounts any previous mount first, and the reset at
    // the end of each pass unmounts before the next case.
    std::optional<SmallMount> mount;
    const std::vector<Failure> cases = {
        {"sin sitio",
         [&](const fs::path& folder, actions::Catalogue&) -> std::optional<std::string> {
             mount.emplace(folder, false);
             if (!mount->mounted()) return "no se pudo montar un tmpfs: " + mount->why();
             return std::nullopt;
         },
         {"no hay sitio", "La base de datos ocupa ", " MB (", "y en la carpeta quedan ", " KB (",
          "No se ha cambiado nada."}},
        {"carpeta de solo lectura",
         [&](const fs::path& folder, actions::Catalogue&) -> std::optional<std::string> {
             mount.emplace(folder, true);
             if (!mount->mounted()) return "no se pudo montar un tmpfs: " + mount->why();
             return std::nullopt;
         },
         {"no se puede escribir en ella", "No se ha cambiado nada."}},
        {"carpeta de otro usuario",
         [](const fs::path& folder, actions::Catalogue&) -> std::optional<std::string> {
             fs::create_directories(folder);
             // Handing the folder to another uid needs privilege as well; without it the case is
             // reported.
             if (::chown(folder.c_str(), 65534, 65534) != 0) return "sin chown";
             return std::nullopt;
         },
         {"La carpeta de copias", "pertenece a otro usuario"}},
        {"carpeta que otros pueden leer",
         [](const fs::path& folder, actions::Catalogue&) -> std::optional<std::string> {
             fs::create_directories(folder);
             // Mode 0755 lets group and others read and list the folder, which the error asks to
             // narrow with chmod 700.
             fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
             return std::nullopt;
         },
         {"puede ser leída por otros usuarios", "chmod 700"}},
        {"sin pg_dump",
         [](const fs::path&, actions::Catalogue& catalogue) -> std::optional<std::string> {
             catalogue.setClientPrograms(
                 {"/usr/lib/crearbd-no-existe/pg_dump", "/usr/bin/pg_restore"});
             return std::nullopt;
         },
         {"no está instalado", "postgresql-client"}},
        {"pg_dump que falla",
         [](const fs::path&, actions::Catalogue& catalogue) -> std::optional<std::string> {
             // /bin/false exits with status 1, so pg_dump is found but fails.
             catalogue.setClientPrograms({"/bin/false", "/usr/bin/pg_restore"});
             return std::nullopt;
         },
         {"pg_dump terminó con error", "No se ha cambiado nada."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recreateDatabase("Brena");
        // A marker value, so the snapshot catches any restore or re-creation of the database.
        connectSuperuser("Brena")->execute("update config set nombreemp = 'antes'");
        const ServerSnapshot before = serverSnapshot("Brena");
        // The case's index gives each case its own folder, e.g. the third case uses copias-2, so a
        // mount or owner left by one case cannot meet the next.
        const fs::path folder = scratch() / ("copias-" + std::to_string(&c - cases.data()));
        actions::Catalogue catalogue;
        // A case that cannot be prepared counts as failed and is skipped, never passed.
        if (const auto skip = c.setUp(folder, catalogue)) {
            ADD_FAILURE() << "no se pudo preparar el caso: " << *skip;
            continue;
        }
        const auto settings = credentials("CarpetaCopias=" + folder.string());
        EXPECT_EQ(run(catalogue, {ActionId::CreateDatabase, &product::kBrena}, settings, {true}),
                  Outcome::Failed);
        const auto errors = view.scripted.errors();
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(view.scripted.shown.size());
        for (const auto& part : c.said)
            EXPECT_TRUE(contains(errors.front(), part)) << errors.front();
        EXPECT_TRUE(contains(errors.front(), "Brena")) << errors.front();
        EXPECT_EQ(serverSnapshot("Brena"), before);
        std::error_code ec;
        // The folder may be missing, as in the pg_dump cases, but if it exists it must hold no
        // file, not even a partial copy; ec keeps exists() from throwing.
        EXPECT_TRUE(!fs::exists(folder, ec) || filesIn(folder).empty())
            << ::testing::PrintToString(filesIn(folder));
        EXPECT_TRUE(contains(journalLines().back(), "fin resultado=fallido"));
        mount.reset();
    }
}

// The journal file sits in a folder owned by another uid, so the start cannot be written. The
// action must fail before any question, create no log file and leave the server as it was.
TEST_F(CatalogueRun, AnActionWhoseStartCannotBeJournaledDoesNotRun) {
    recreateDatabase("Brena");
    const ServerSnapshot before = serverSnapshot("Brena");
    const fs::path foreign = scratch() / "ajena";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    actions::Catalogue catalogue;
    EXPECT_EQ(run(catalogue, {ActionId::CreateDatabase, &product::kBrena},
                  credentials("FicheroRegistro=" + (foreign / "acciones.log").string()), {true}),
              Outcome::Failed);
    EXPECT_TRUE(view.scripted.questions().empty());
    ASSERT_EQ(view.scripted.errors().size(), 1u);
    EXPECT_TRUE(
        contains(view.scripted.errors().front(), "No se puede escribir el registro de acciones"))
        << view.scripted.errors().front();
    EXPECT_FALSE(fs::exists(foreign / "acciones.log"));
    EXPECT_EQ(serverSnapshot("Brena"), before);
}
