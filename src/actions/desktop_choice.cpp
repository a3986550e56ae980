#include "actions/desktop_choice.h"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>

#include "actions/bulk_folder.h"
#include "actions/messages.h"
#include "actions/report_folder.h"
#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "migration/migration_engine.h"
#include "migration/report_files.h"
#include "migration/source_preparation.h"
#include "platform/credentials.h"
#include "platform/db_error.h"
#include "platform/desktop/desktop_error.h"
#include "product/databases.h"

namespace crearbd::actions {
namespace {

// Dialogs that show nothing and answer no question.
class QuietDialogs : public interaction::Dialogs {
  public:
    void message(const std::string&) override {}
    void error(const std::string&) override {}
    bool confirm(const std::string&) override { return false; }
    std::optional<std::string> openFile(const interaction::FileDialogRequest&) override {
        return std::nullopt;
    }
};

// The problems a report can name: a table that does not match, a value, a key or a
// reference that the target refuses.
bool onTheData(const std::exception& e) {
    if (dynamic_cast<const migration::SourceMismatch*>(&e)) return true;
    const auto* db = dynamic_cast<const platform::DbError*>(&e);
    if (!db) return false;
    const std::string& state = db->sqlState();
    return state.rfind("22", 0) == 0 || state.rfind("23", 0) == 0;
}

// "N filas" (the rows named, each once) or, with table-wide problems too, "N problemas".
std::string rowsToFix(const migration::Findings& findings) {
    std::set<std::pair<std::string, std::string>> rows;
    bool tableWide = false;
    for (const auto& p : findings.problems) {
        if (p.row.empty())
            tableWide = true;
        else
            rows.emplace(p.table, p.row);
    }
    if (tableWide) {
        const std::size_t n = findings.problems.size();
        return std::to_string(n) + (n == 1 ? " problema" : " problemas");
    }
    return std::to_string(rows.size()) + (rows.size() == 1 ? " fila" : " filas");
}

// Writes the report of `findings` and shows how many rows to fix (`head`'s text), the first
// ten problems and the report's path on a line of its own.
void tellProblems(interaction::Dialogs& dialogs, const std::filesystem::path& reports,
                  const std::string& file, const std::string& database,
                  const migration::Findings& findings,
                  std::string (*head)(const std::string&, const std::string&, const std::string&)) {
    const auto files = migration::writeReportFiles(reports, file, database, findings, true);
    dialogs.message(head(rowsToFix(findings), file, database) + "\n" + messages::kFirstProblems +
                    "\n" + migration::firstProblems(findings, 10) + messages::kReportPath + "\n" +
                    files.problems.string());
}

}  // namespace

std::string DesktopChoice::fileName() const {
    return origin_ ? std::string(origin_->fileName) : std::string();
}

DesktopChoice::Result DesktopChoice::choose(const std::string& path, ActionContext& context) {
    const product::DesktopKind* kind =
        product::desktopKindOf(std::filesystem::path(path).filename().string());
    // Read before anything closes: a missing setting leaves the earlier source as it was.
    const std::string password =
        kind ? context.credentials.require(std::string(kind->credential)) : std::string();
    conecAcc_.reset();
    chosen_ = kind;
    if (kind) {
        password_ = password;
        origin_ = kind;
        path_ = path;
    }
    // Another name only closed the source: the earlier one, if any, opens again.
    if (!origin_) return Result::NotASource;
    Result result = Result::Opened;
    try {
        conecAcc_ = platform::DesktopSource::open(path_, password_);
    } catch (const platform::DesktopError&) {
        context.dialogs.message(messages::kChooseCorrectly);
        result = Result::NotOpened;
    }
    return result;
}

void DesktopChoice::checkChosenFile() const {
    // The orphan Foliar rows of an Empres.mdb are left out as they are read (the file is
    // never written); here the file is checked to have what that rule reads.
    if (chosen_ && conecAcc_) migration::checkOrphanRule(*conecAcc_, chosen_->database->name);
}

bool DesktopChoice::run(ActionContext& context, migration::RunMode mode,
                        migration::Findings& findings) {
    try {
        // A wrong password stops before anything changed: the source stays for another try.
        const auto folder = bulkLoadFolder(context.credentials, context.executableFolder);
        return migration::migrarBase(context.session, context.progress, context.dialogs, *conecAcc_,
                                     std::string(origin_->database->name), folder, mode, findings,
                                     migration::IntegrityChecks::AfterLoads,
                                     copyBefore(context, Login::Superuser));
    } catch (...) {
        // A file that changed or could not be read any more must be chosen again.
        if (!conecAcc_->usable()) conecAcc_.reset();
        throw;
    }
}

Outcome DesktopChoice::migrate(ActionContext& context) {
    // A source chosen earlier may have failed to open again: nothing to ask about then.
    if (!conecAcc_) throw std::runtime_error(messages::kNoSourceOpen);
    if (!context.dialogs.confirm(messages::kMigrationQuestion)) return Outcome::Declined;
    const std::filesystem::path reports = reportFolder(context.credentials);
    migration::Findings findings;
    try {
        if (!run(context, migration::RunMode::Migrate, findings)) return Outcome::Failed;
    } catch (const std::exception& e) {
        if (!conecAcc_ || !onTheData(e)) throw;
        // The server's text as the failure always showed it; then every row to fix.
        context.dialogs.error(e.what());
        explainFailure(context, reports);
        return Outcome::Failed;
    }
    const auto files =
        migration::writeReportFiles(reports, fileName(), origin_->database->name, findings, false);
    context.progress.printText(migration::summaryTable(findings) + messages::kSummaryPath + "\n" +
                               files.summary.string() + "\n");
    return Outcome::Done;
}

Outcome DesktopChoice::check(ActionContext& context) {
    if (!conecAcc_) throw std::runtime_error(messages::kNoSourceOpen);
    const std::filesystem::path reports = reportFolder(context.credentials);
    migration::Findings findings;
    const std::string database(origin_->database->name);
    try {
        if (!run(context, migration::RunMode::Check, findings)) return Outcome::Failed;
    } catch (const std::exception& e) {
        // A failure the check could not go past (a load stopped by a key a table's trigger
        // keeps in place, ...): its text, then what was found before it.
        if (findings.problems.empty()) throw;
        context.dialogs.error(e.what());
        tellProblems(context.dialogs, reports, fileName(), database, findings,
                     messages::checkProblems);
        return Outcome::Failed;
    }
    context.progress.printText(migration::summaryTable(findings));
    if (findings.problems.empty()) {
        const auto files =
            migration::writeReportFiles(reports, fileName(), database, findings, true);
        context.dialogs.message(messages::checkClean(fileName(), database) + "\n" +
                                messages::kSummaryPath + "\n" + files.summary.string());
        return Outcome::Done;
    }
    tellProblems(context.dialogs, reports, fileName(), database, findings, messages::checkProblems);
    return Outcome::Failed;
}

void DesktopChoice::explainFailure(ActionContext& context, const std::filesystem::path& reports) {
    // The check repeats the work with its own messages silenced: the failure has been told.
    QuietDialogs quiet;
    ActionContext checking{
        quiet,           context.progress,         context.session, context.credentials,
        context.profile, context.executableFolder, context.stop};
    migration::Findings findings;
    try {
        if (!run(checking, migration::RunMode::Check, findings)) return;
    } catch (const std::exception&) {
        // What stopped the check stopped the migration, and has been told; what the check
        // found before it (a table that does not match is found first) is still reported.
    }
    if (findings.problems.empty()) return;
    tellProblems(context.dialogs, reports, fileName(), std::string(origin_->database->name),
                 findings, messages::migrationProblems);
}

}  // namespace crearbd::actions
