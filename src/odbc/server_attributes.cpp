/*
 * Builds the ODBC connection attributes for the tool's logins, all through the pg-Postgres data
 * source. login serves ordinary and superuser logins and differs between them only in the session
 * settings. upgradeAttributes spells out every option of the data source and percent-encodes the
 * password.
 */
#include "odbc/server_attributes.h"

#include "odbc/data_source_setup.h"

namespace crearbd::odbc {

namespace {

// Keys not set here, such as the server and port, come from the registered data source. The
// settings string is run by psqlODBC at connect time.
platform::ConnectionAttributes login(const std::string& user, const std::string& password,
                                     const std::string& database, const char* settings) {
    platform::ConnectionAttributes a;
    a.add("DSN", kDataSourceName)
        .add("DATABASE", database)
        .add("UID", user)
        .add("PWD", password)
        .add("ConnSettings", settings)
        // The data source turns CR LF into LF in every bound value and back in every value
        // read; the tool's own connections keep values exactly as they are.
        .add("LFConversion", "0")
        // psqlODBC's logs, when the data source turns them on, are files that other accounts
        // may read, holding the login and every statement.
        .add("CommLog", "0")
        .add("Debug", "0");
    return a;
}

}  // namespace

platform::ConnectionAttributes loginAttributes(const std::string& user, const std::string& password,
                                               const std::string& database) {
    // This uses only the encoding settings, since a role that is not a superuser may not change
    // the log settings.
    return login(user, password, database, kEncodingSettings);
}

platform::ConnectionAttributes superuserAttributes(const std::string& password,
                                                   const std::string& database) {
    // The superuser may set the log settings that keep the session's statements out of the
    // server's records.
    return login("postgres", password, database, kSecretSessionSettings);
}

// This connection names the server and port itself, so it does not rely on those values in the
// data source.
platform::ConnectionAttributes upgradeAttributes(const std::string& claveRol,
                                                 const std::string& database) {
    platform::ConnectionAttributes a;
    // Unlike login, this keeps LFConversion on. The password goes in through addRaw, already
    // percent-encoded.
    a.add("DSN", kDataSourceName)
        .add("DATABASE", database)
        .add("SERVER", "localhost")
        .add("PORT", "5432")
        .add("UID", "Tarvo")
        .addRaw("PWD", platform::ConnectionAttributes::percentEncoded(claveRol))
        .add("SSLmode", "disable")
        .add("ReadOnly", "0")
        .add("Protocol", "7.4-1")
        .add("FakeOidIndex", "0")
        .add("ShowOidColumn", "0")
        .add("RowVersioning", "0")
        .add("ShowSystemTables", "0")
        .add("ConnSettings", kSecretSessionSettings)
        .add("Fetch", "100")
        .add("Socket", "4096")
        .add("UnknownSizes", "0")
        .add("MaxVarcharSize", "255")
        .add("MaxLongVarcharSize", "8190")
        .add("Debug", "0")
        .add("CommLog", "0")
        .add("Optimizer", "0")
        .add("Ksqo", "1")
        .add("UseDeclareFetch", "0")
        .add("TextAsLongVarchar", "1")
        .add("UnknownsAsLongVarchar", "0")
        .add("BoolsAsChar", "1")
        .add("Parse", "0")
        .add("CancelAsFreeStmt", "0")
        .add("ExtraSysTablePrefixes", "dd_")
        .add("LFConversion", "1")
        .add("UpdatableCursors", "1")
        .add("DisallowPremature", "0")
        .add("TrueIsMinus1", "0")
        .add("BI", "0")
        .add("ByteaAsLongVarBinary", "0")
        .add("UseServerSidePrepare", "0")
        .add("LowerCaseIdentifier", "0")
        .add("GssAuthUseGSS", "0")
        .add("XaOpt", "1");
    return a;
}

}  // namespace crearbd::odbc
