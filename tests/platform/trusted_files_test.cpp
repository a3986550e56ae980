// Files and folders that another account controls are refused, each with a message naming
// the file and what is wrong; a password file never makes the tool wait or read without end.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/credentials.h"
#include "platform/trusted_files.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace crearbd;

namespace {

// Checks the folder, password-file and credentials-file guards by building real files and folders,
// handing some to kOther with lchown, and reading the text of the SettingsError each guard throws.
// The chown and folder helpers set ownership and mode. refusal turns a thrown error into its
// message, and an empty string stands for acceptance, so table-driven cases compare plain text.
// Case tables are checked in order, and later entries reuse paths that earlier ones create.
// Handing files to another uid needs root.
constexpr uid_t kOther = 65534;  // nobody

// lchown changes the owner of a symbolic link itself rather than its target, which the link case
// relies on, and -1 as the group leaves the group as it is. ASSERT_ inside a void helper only
// returns from the helper, so the calling test goes on after a failure here.
void chown(const fs::path& p, uid_t uid) {
    ASSERT_EQ(::lchown(p.c_str(), uid, static_cast<gid_t>(-1)), 0) << p;
}

// create_directories also makes missing parents, but only the last component gets `mode` and
// `uid`; parents made on the way keep the process's defaults.
void folder(const fs::path& p, mode_t mode, uid_t uid = 0) {
    fs::create_directories(p);
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    chown(p, uid);
}

// The message of the refusal, or "" when the check passed.
std::string refusal(const std::function<void()>& check) {
    // Any exception other than SettingsError propagates and fails the test rather than being taken
    // as a refusal.
    try {
        check();
        return "";
    } catch (const platform::SettingsError& e) {
        return e.what();
    }
}

TEST(TrustedFolder, OnlyFoldersOfRootOrTheCallerThatNoOneElseWrites) {
    // Every table entry hands folders to kOther through lchown, which needs root. Without root
    // each chown would fail on its own, so the test stops here with a single reason.
    ASSERT_EQ(::geteuid(), 0u) << "las pruebas crean ficheros de otro usuario";
    test::ScratchFolder scratch("confianza");
    const fs::path base = scratch.path();
    ::chmod(base.c_str(), 0755);
    // Each `make` builds its folder only when the loop calls it, so cases run in table order and
    // can depend on folders made by earlier ones.
    const struct {
        const char* name;
        std::function<fs::path()> make;
        const char* expected;  // in the refusal, or nullptr when the folder is accepted
    } cases[] = {
        {"propia",
         [&] {
             // The test runs as root, so the default uid 0 makes this folder the caller's own.
             folder(base / "a", 0755);
             return base / "a";
         },
         nullptr},
        {"de otro usuario",
         [&] {
             folder(base / "b", 0755, kOther);
             return base / "b";
         },
         "pertenece a otro usuario"},
        {"que todos escriben",
         [&] {
             folder(base / "c", 0777);
             return base / "c";
         },
         "puede ser modificada por otros usuarios"},
        {"que el grupo escribe",
         [&] {
             folder(base / "c2", 0775);
             return base / "c2";
         },
         "puede ser modificada por otros usuarios"},
        {"pegajosa ella misma",
         [&] {
             // 01777 adds the sticky bit to world write. On the checked folder itself that is
             // still refused as writable by others, unlike the sticky parent further down.
             folder(base / "d", 01777);
             return base / "d";
         },
         "puede ser modificada por otros usuarios"},
        {"dentro de una de otro usuario",
         [&] {
             folder(base / "e", 0755, kOther);
             // The child belongs to root with 0755, so only the parent can cause the refusal. The
             // loop also requires the message to contain the child's full path.
             folder(base / "e/carga", 0755);
             return base / "e/carga";
         },
         "La carpeta "},
        {"dentro de una que todos escriben",
         [&] {
             folder(base / "f", 0777);
             folder(base / "f/carga", 0755);
             return base / "f/carga";
         },
         "que contiene la carpeta de carga"},
        {"dentro de una pegajosa de root, como /tmp",
         [&] {
             // The only world-writable ancestor these cases accept: it is sticky and owned by
             // root.
             folder(base / "g", 01777);
             folder(base / "g/carga", 0755);
             return base / "g/carga";
         },
         nullptr},
        {"dentro de una pegajosa de otro usuario",
         [&] {
             // Same 01777 mode as the accepted case above, but owned by kOther, so the owner alone
             // decides the refusal.
             folder(base / "h", 01777, kOther);
             folder(base / "h/carga", 0755);
             return base / "h/carga";
         },
         "pertenece a otro usuario"},
        {"enlace a una de otro usuario",
         [&] {
             folder(base / "i", 0755, kOther);
             // The link itself is root's, and its target belongs to kOther. The refusal expected
             // here can only come from the target's owner.
             fs::create_directory_symlink(base / "i", base / "enlace");
             return base / "enlace";
         },
         "pertenece a otro usuario"},
        {"enlace de otro usuario a una propia",
         [&] {
             // Relies on base/a from the first case. The target is acceptable, and only the link's
             // own owner, changed by lchown, belongs to another account.
             fs::create_directory_symlink(base / "a", base / "enlace2");
             chown(base / "enlace2", kOther);
             return base / "enlace2";
         },
         "pertenece a otro usuario"},
        {"que no existe", [&] { return base / "no_existe"; }, "no se puede usar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `make` runs inside the scoped trace, so a failure while building a folder is reported
        // under its case name.
        const fs::path path = c.make();
        const std::string text = refusal([&] { platform::trustedFolder(path); });
        if (!c.expected) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
            // The message has to name the path that was passed in, not just the ancestor or link
            // target at fault.
            EXPECT_NE(text.find(path.string()), std::string::npos) << text;
        }
    }
}

TEST(TrustedFolder, TheInstalledProgramKeepsItsFilesInItsOwnFolder) {
    // A program run from /usr/sbin gets the fixed folder under /var/lib. The second call shows a
    // folder outside it being returned as it was given.
    EXPECT_EQ(platform::defaultBulkFolder("/usr/sbin"), fs::path("/var/lib/crearbd/carga"));
    EXPECT_EQ(platform::defaultBulkFolder("/var/tmp/x/tests"), fs::path("/var/tmp/x/tests"));
}

TEST(PasswordFile, OnlyASmallPrivateRegularFileOfTheCaller) {
    test::ScratchFolder scratch("clave");
    const fs::path dir = scratch.path();
    // Binary mode keeps \r\n bytes and exact sizes as written. The stream is a temporary, so it is
    // flushed and closed before chmod and chown run.
    auto file = [&](const char* name, const std::string& content, mode_t mode, uid_t uid = 0) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << content;
        ::chmod(p.c_str(), mode);
        chown(p, uid);
        return p;
    };
    // Only the first line comes back, without its newline; the rest of the file is ignored.
    EXPECT_EQ(platform::readPasswordFile(file("bien", "s3cr3t0\nresto\n", 0600)), "s3cr3t0");
    // The \r before the \n is dropped along with it, while the inner space stays.
    EXPECT_EQ(platform::readPasswordFile(file("crlf", "a b\r\n", 0400)), "a b");
    // 4096 bytes are accepted and 4097 are refused below, so the limit sits at exactly 4096.
    EXPECT_EQ(platform::readPasswordFile(file("justa", std::string(4096, 'x'), 0600)),
              std::string(4096, 'x'));

    // A FIFO with no writer makes a plain blocking open for reading wait. Expecting the
    // not-a-regular-file refusal, like /dev/zero's, shows the type is checked before any read.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        fs::path path;
        const char* expected;
    } cases[] = {
        {"legible por otros", file("0644", "clave\n", 0644), "chmod 600"},
        {"legible por el grupo", file("0640", "clave\n", 0640), "chmod 600"},
        {"de otro usuario", file("otro", "clave\n", 0600, kOther), "pertenece a otro usuario"},
        {"vacío", file("vacio", "", 0600), "no contiene ninguna clave"},
        {"primera línea vacía", file("linea", "\nclave\n", 0600), "no contiene ninguna clave"},
        {"demasiado grande", file("grande", std::string(4097, 'x'), 0600), "demasiado grande"},
        {"un FIFO sin escritor", dir / "fifo", "no es un fichero normal"},
        {"/dev/zero", "/dev/zero", "no es un fichero normal"},
        {"una carpeta", dir, "no es un fichero normal"},
        {"que no existe", dir / "no_existe", "No se puede leer el fichero de la clave"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is passed as a string, as the tool gets it from its settings.
        const std::string text = refusal([&] { platform::readPasswordFile(c.path.string()); });
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_NE(text.find(c.path.string()), std::string::npos) << text;
        // No refusal may quote the content written into the files.
        EXPECT_EQ(text.find("clave\n"), std::string::npos);
    }
}

TEST(CredentialsFile, AFileOfAnotherAccountIsNotUsed) {
    test::ScratchFolder scratch("credenciales");
    const fs::path p = scratch.path() / "credenciales.conf";
    // The setting is valid, so the owner is the only thing wrong with the file.
    std::ofstream(p) << "[General]\nClaveRol=x\n";
    ::chmod(p.c_str(), 0600);
    chown(p, kOther);
    // load does not throw for the foreign file, since it runs outside refusal. The error comes
    // from require, which is where the test catches it.
    const auto credentials = platform::Credentials::load(p.string());
    const std::string text = refusal([&] { credentials.require("ClaveRol"); });
    EXPECT_NE(text.find("pertenece a otro usuario"), std::string::npos) << text;
    EXPECT_NE(text.find(p.string()), std::string::npos) << text;
    // Giving the same file back to root makes the same value readable, which pins the refusal on
    // ownership alone.
    chown(p, 0);
    EXPECT_EQ(platform::Credentials::load(p.string()).require("ClaveRol"), "x");
}

}  // namespace
