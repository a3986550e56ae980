/*
 * Implements the helpers shared by the copy tests. They read a database back as sorted row text,
 * restore a dump with pg_restore into a throwaway database, list a folder and read permission
 * bits, and write a credentials file that turns copies on. CatalogueRun ties them together:
 * credentials point the copies and the journal into the fixture's scratch folder, and run hands
 * the catalogue a context built from the fixture's scripted view. copies and journalLines then
 * read back what the run left in that folder.
 */
#include "copies_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "odbc/host_profile.h"
#include "platform/sql_text.h"
#include "safety/client_program.h"

namespace crearbd::test {

namespace fs = std::filesystem;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Lists the public tables and then reads each table's rows as t::text, so every column type
// compares as text. Sorting the rows makes the snapshot independent of the order they are stored
// in, so two databases with the same rows compare equal.
ServerSnapshot serverSnapshot(const std::string& database) {
    ServerSnapshot out;
    const auto tables =
        serverRows(database, "select " + serverBytesOf("tablename") +
                                 " from pg_tables where schemaname = 'public' order by tablename");
    for (const auto& table : tables) {
        const std::string name = table.at(0).value_or("");
        std::vector<std::string> rows;
        for (const auto& row :
             serverRows(database, "select " + serverBytesOf("t::text") + " from public." +
                                      platform::quoteIdent(name) + " t")) {
            rows.push_back(row.at(0).value_or("NULL"));
        }
        std::sort(rows.begin(), rows.end());
        out[name] = std::move(rows);
    }
    return out;
}

ServerSnapshot restoredIntoScratch(const fs::path& copy, const std::string& scratch) {
    // Any leftover scratch database from an earlier failed run is dropped first, so the create
    // below does not fail.
    dropDatabase(scratch);
    // template0 keeps anything added to template1 out of the scratch database, so the snapshot
    // shows only what the copy restores.
    connectSuperuser("postgres")
        ->execute("create database " + platform::quoteIdent(scratch) +
                  " owner \"Tarvo\" encoding 'SQL_ASCII' template template0");
    // Falls back to 5432 when CREARBD_TEST_PORT is unset.
    const char* port = std::getenv("CREARBD_TEST_PORT");
    const safety::ServerLogin login{"localhost", port ? port : "5432", kSuperuser,
                                    superuserPassword()};
    // With --exit-on-error and --single-transaction, pg_restore stops at the first error and
    // commits nothing. A status of 0 therefore means the whole copy went in.
    std::vector<std::string> arguments{"--exit-on-error", "--single-transaction"};
    for (auto& a : safety::loginArguments(login)) arguments.push_back(a);
    arguments.push_back("--dbname=" + scratch);
    arguments.push_back(copy.string());
    const auto restored = safety::runClientProgram("/usr/bin/pg_restore", arguments, login);
    // EXPECT rather than ASSERT because this function returns a value. On a failed restore the
    // snapshot is still taken and the scratch database still dropped.
    EXPECT_EQ(restored.status, 0) << restored.errors;
    ServerSnapshot snapshot = serverSnapshot(scratch);
    dropDatabase(scratch);
    return snapshot;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // exists with an error_code returns false instead of throwing when the folder is missing,
    // giving an empty list. The iterator below can still throw.
    if (!fs::exists(folder, ec)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so tests can compare lists and pick front and back by name.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned modeOf(const fs::path& path) {
    struct stat st {};
    // 0xFFFF is outside the 07777 range, so a missing file cannot equal any expected mode such as
    // 0600.
    if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return st.st_mode & 07777;
}

// Builds a map of defaults and lets `extra` override or add keys. It then copies the run's
// credentials file, dropping each line whose key is in the map, and appends the map, so each key
// appears once. For example, extra "CopiasAConservar=2" adds that key, and a base line with that
// key would be dropped.
platform::Credentials credentialsWithCopies(const fs::path& folder, const std::string& extra) {
    std::map<std::string, std::string> settings = {
        {platform::Credentials::kCopiasDeSeguridad, "1"},
        {platform::Credentials::kCarpetaCopias, (folder / "copias").string()},
        {platform::Credentials::kFicheroRegistro, (folder / "registro" / "acciones.log").string()},
    };
    std::istringstream extraLines(extra);
    for (std::string line; std::getline(extraLines, line);) {
        const auto equals = line.find('=');
        // Lines without '=' are ignored. Everything after the first '=' is kept, so a value may
        // itself contain '='.
        if (equals != std::string::npos) settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    // The run's own lines, less those given here.
    std::istringstream base(readFile(testCredentials().path()));
    std::string text;
    for (std::string line; std::getline(base, line);) {
        const auto equals = line.find('=');
        // Lines without '=' are kept as they stand.
        if (equals == std::string::npos || !settings.count(line.substr(0, equals)))
            text += line + "\n";
    }
    for (const auto& [name, value] : settings) text += name + "=" + value + "\n";
    const fs::path file = folder / "credenciales.conf";
    // O_EXCL refuses an existing file, so without this removal a second call in the same test
    // could not open it.
    fs::remove(file);
    // Created as 0600 at once, so no other account can read the credentials at any moment.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    return platform::Credentials::load(file.string());
}

platform::Credentials CatalogueRun::credentials(const std::string& extra) const {
    // Each call writes the same file in the fixture's scratch folder, overwriting the previous
    // one.
    return credentialsWithCopies(scratch(), extra);
}

actions::Outcome CatalogueRun::run(actions::Catalogue& catalogue, const actions::Request& request,
                                   const platform::Credentials& settings,
                                   std::deque<bool> answers) {
    // Dialogs from earlier runs are cleared, so messages, questions and errors read afterwards
    // belong to this run only.
    view.scripted.clear();
    view.scripted.answers = std::move(answers);
    const odbc::HostProfile profile = odbc::x64Profile();
    actions::ActionContext context{view.scripted, view,         view.session, settings,
                                   profile,       bulkFolder(), nullptr};
    return catalogue.run(request, context);
}

std::vector<fs::path> CatalogueRun::copies() const {
    std::vector<fs::path> out;
    // copyFolder() is joined to each name, so callers get full paths in sorted name order.
    for (const auto& name : filesIn(copyFolder())) out.push_back(copyFolder() / name);
    return out;
}

std::vector<std::string> CatalogueRun::journalLines() const {
    std::vector<std::string> lines;
    std::error_code ec;
    // No journal yet gives an empty list instead of a read error.
    if (!fs::exists(journalFile(), ec)) return lines;
    std::istringstream in(readFile(journalFile()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace crearbd::test
