/*
 * Makes sure the system data source pg-Postgres is registered for psqlODBC. crearOdbc returns
 * early when the registry cannot be written or the entry already exists. When the profile's driver
 * file is missing, it asks the user to pick the file. It then writes dataSourceValues under the
 * profile's list section.
 */
#include "odbc/data_source_setup.h"

#include <filesystem>

#include "interaction/dialogs.h"
#include "platform/data_source_registry.h"

namespace crearbd::odbc {

// Only Driver varies. Database, Username, UID and Password are written empty; each login supplies
// its own DATABASE, UID and PWD as connection attributes.
std::vector<std::pair<std::string, std::string>> dataSourceValues(const std::string& driverPath) {
    return {
        {"Driver", driverPath},
        {"CommLog", "0"},
        {"Debug", "0"},
        {"Fetch", "100"},
        {"Optimizer", "0"},
        {"Ksqo", "1"},
        {"UniqueIndex", "1"},
        {"UseDeclareFetch", "0"},
        {"UnknownSizes", "0"},
        {"TextAsLongVarchar", "1"},
        {"UnknownsAsLongVarchar", "0"},
        {"BoolsAsChar", "1"},
        {"Parse", "0"},
        {"CancelAsFreeStmt", "0"},
        {"MaxVarcharSize", "255"},
        {"MaxLongVarcharSize", "8190"},
        {"ExtraSysTablePrefixes", "dd_;"},
        {"Description", ""},
        {"Database", ""},
        {"Servername", "localhost"},
        {"Port", "5432"},
        {"Username", ""},
        {"UID", ""},
        {"Password", ""},
        {"ReadOnly", "0"},
        {"ShowOidColumn", "0"},
        {"FakeOidIndex", "0"},
        {"RowVersioning", "0"},
        {"ShowSystemTables", "0"},
        {"Protocol", "7.4-1"},
        {"ConnSettings", ""},
        {"DisallowPremature", "0"},
        {"UpdatableCursors", "1"},
        {"LFConversion", "1"},
        {"TrueIsMinus1", "0"},
        {"BI", "0"},
        {"AB", "0"},
        {"ByteaAsLongVarBinary", "0"},
        {"UseServerSidePrepare", "0"},
        {"LowerCaseIdentifier", "0"},
        {"GssAuthUseGSS", "0"},
        {"SSLmode", "disable"},
        {"XaOpt", "1"},
    };
}

bool crearOdbc(const HostProfile& profile, const platform::DataSourceRegistry& registry,
               interaction::Dialogs& dialogs) {
    // If the registry cannot be written, it returns false before asking the user anything.
    if (!registry.ensureWritable()) return false;
    // Any non-empty entry counts as already configured and is never overwritten.
    if (!registry.read(profile.listSection, kDataSourceName).empty()) return true;

    std::string driver = profile.defaultDriver;
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path yield false instead of throwing.
    if (!std::filesystem::is_regular_file(driver, ec)) {
        dialogs.message(
            "Debe seleccionar el fichero Dll requerido para configurar el ODBC para la "
            "conección con PosgreSQL");
        const auto chosen =
            dialogs.openFile({"Dll del psqlODBC(psqlodbca.so) ", kDriverFileName, ""});
        // A cancelled dialog, or a file with any other name, registers nothing.
        if (!chosen || std::filesystem::path(*chosen).filename() != kDriverFileName) {
            return false;
        }
        driver = *chosen;
    }

    registry.registerDataSource(profile.listSection, kDataSourceName, kDriverDescription,
                                dataSourceValues(driver));
    return true;
}

}  // namespace crearbd::odbc
