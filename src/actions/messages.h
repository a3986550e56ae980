#pragma once

// The texts the actions of the catalogue show themselves, each written once. The texts of
// the work they call (creation, upgrades, the migration engine) live with that work.

#include <string>

#include "platform/odbc_connection.h"

namespace crearbd::actions::messages {

// At start, and when the data-source button fails: the two differ in one word, and each is
// shown as written.
inline constexpr const char* kInactiveAtStart =
    "No se ha configurado el ODBC para la conexcción con PostgreSQL. El programa quedará "
    "inactivo.";
inline constexpr const char* kInactiveOnButton =
    "No se ha configurado el ODBC para la conexión con PostgreSQL. El programa quedará "
    "inactivo.";

inline constexpr const char* kChooseCorrectly =
    "Seleccione correctamente el fichero Corsal.mdb o Empres.mdb";
inline constexpr const char* kNoSourceOpen =
    "No hay ningún fichero de origen abierto. Seleccione el fichero Corsal.mdb o Empres.mdb.";
inline constexpr const char* kMigrationQuestion =
    "Con esta operación perderá toda la información que contiene actualmente la base de "
    "datos.\n ¿Desea continuar de todas formas?";

// The file dialog of a desktop source: its one filter entry and default extension.
inline constexpr const char* kSourceFilterDescription =
    "Ficheros de Tarvo (Corsal.mdb o Empres.mdb)";
inline constexpr const char* kSourceFilterPatterns = "Corsal.mdb;Empres.mdb";
inline constexpr const char* kSourceDefaultExtension = "*.mdb";

// The captions of the window's action buttons, its face of each action. A database's
// button reads kCreateDatabasePrefix and the database's name.
inline constexpr const char* kCaptionDataSource = "Crear conección ODBC con PosgreSQL";
inline constexpr const char* kCaptionCreateRole = "Crear Usuario Tarvo";
inline constexpr const char* kCreateDatabasePrefix = "Crear base de datos ";
inline constexpr const char* kCaptionUpgradeCorsal = "Modificar y crear tablas nuevas de Corsal";
inline constexpr const char* kCaptionBeforePrefoliar = "Antes de Prefoliar";
inline constexpr const char* kCaptionRouteMonth = "Ruta_Mes";
inline constexpr const char* kCaptionChooseSource =
    "Seleccionar base de datos de TARVO origen de datos";
inline constexpr const char* kCaptionMigrate = "Migrar hacia PostgreSQL";

// Where a running action stops when the program is asked to end (SIGTERM, SIGINT, SIGHUP).
inline constexpr const char* kStopped = platform::OdbcConnection::kStoppedText;

// What an action lets through that is not an exception of the standard library.
inline constexpr const char* kUnknownError = "Error desconocido.";

// The check of a desktop file and the reports of checks and migrations. Each names the
// file and the database; a report's path goes on a line of its own.
inline std::string checkClean(const std::string& file, const std::string& database) {
    return "Comprobación terminada: el fichero " + file +
           " se puede migrar sin problemas a la base de datos " + database + ".";
}
inline std::string checkProblems(const std::string& rows, const std::string& file,
                                 const std::string& database) {
    return "Comprobación terminada: hay que corregir " + rows + " en el fichero " + file +
           " antes de migrarlo a la base de datos " + database + ".";
}
inline std::string migrationProblems(const std::string& rows, const std::string& file,
                                     const std::string& database) {
    return "Hay que corregir " + rows + " en el fichero " + file +
           " antes de migrarlo. La base de datos " + database + " quedó como estaba.";
}
inline constexpr const char* kFirstProblems = "Los primeros:";
inline constexpr const char* kReportPath = "El informe con todos está en:";
inline constexpr const char* kSummaryPath = "El resumen por tablas está en:";

// The labels while a copy is made before an action changes a database.
inline std::string copyingStatus(const std::string& database) {
    return "Haciendo copia de seguridad de la base de datos " + database + ".";
}

}  // namespace crearbd::actions::messages
