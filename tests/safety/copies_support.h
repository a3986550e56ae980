#pragma once

// What the tests of the copies share: a catalogue run with its own folder of copies and
// journal, whole databases read back through psql, and what a copy folder holds.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "actions/catalogue.h"
#include "migration/migration_support.h"
#include "platform/credentials.h"
#include "support/test_files.h"

namespace crearbd::test {

// Every row of every public table of `database`, each row as its text on the server (read
// through psql, never through the ODBC driver), sorted.
using ServerSnapshot = std::map<std::string, std::vector<std::string>>;
ServerSnapshot serverSnapshot(const std::string& database);

// Runs pg_restore (the real one) of `copy` into a fresh database `scratch`, then drops it
// after reading it: its snapshot.
ServerSnapshot restoredIntoScratch(const std::filesystem::path& copy, const std::string& scratch);

// The names of the files in `folder` (none when it does not exist), sorted.
std::vector<std::string> filesIn(const std::filesystem::path& folder);
// The permission bits of a file or folder.
unsigned modeOf(const std::filesystem::path& path);

// The credentials of the test run with copies on, into `folder`/copias, and the journal in
// `folder`/registro/acciones.log, each unless `extra` (lines of settings) says otherwise.
platform::Credentials credentialsWithCopies(const std::filesystem::path& folder,
                                            const std::string& extra = "");

// A catalogue run as the window and the text mode run it, with the test run's credentials
// plus a folder of copies and a journal of its own.
class CatalogueRun : public ::testing::Test {
  protected:
    std::filesystem::path copyFolder() const { return scratch_.path() / "copias"; }
    std::filesystem::path journalFile() const {
        return scratch_.path() / "registro" / "acciones.log";
    }
    std::filesystem::path scratch() const { return scratch_.path(); }

    // The credentials of the test run, the folders above and `extra` lines.
    platform::Credentials credentials(const std::string& extra = "") const;

    // Runs `request` on `catalogue` with the dialogs answering `answers`.
    actions::Outcome run(actions::Catalogue& catalogue, const actions::Request& request,
                         const platform::Credentials& settings, std::deque<bool> answers = {});
    actions::Outcome run(const actions::Request& request, std::deque<bool> answers = {}) {
        actions::Catalogue catalogue;
        return run(catalogue, request, credentials(), std::move(answers));
    }

    // The copies in the folder of copies, with their full paths.
    std::vector<std::filesystem::path> copies() const;
    // The lines of the journal.
    std::vector<std::string> journalLines() const;

    RecordingView view;  // its dialogs and superuser session are the run's

  private:
    ScratchFolder scratch_{"copias"};
};

bool contains(const std::string& text, const std::string& part);

}  // namespace crearbd::test
