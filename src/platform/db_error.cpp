/*
 * Builds DbError's what() text from the server text, SQLSTATE and statement, while keeping each
 * part separately for callers.
 */
#include "platform/db_error.h"

namespace crearbd::platform {
namespace {

constexpr std::size_t kShownStatementLength = 2000;

std::string describe(const std::string& text, const std::string& state, const std::string& sql) {
    std::string out = text;
    // Trailing line ends and blanks are removed so that the SQLSTATE line follows the text
    // directly.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
        out.pop_back();
    }
    if (!state.empty()) out += "\nSQLSTATE: " + state;
    if (!sql.empty()) {
        out += "\nSentencia: ";
        // A 5000-character statement shows its first 2000 characters and " [...]"; statement()
        // still returns it whole.
        if (sql.size() > kShownStatementLength) {
            out += sql.substr(0, kShownStatementLength) + " [...]";
        } else {
            out += sql;
        }
    }
    return out;
}

}  // namespace

// The base class is built first, so describe reads serverText before it is moved into serverText_.
DbError::DbError(std::string serverText, std::string sqlState, std::string statement)
    : std::runtime_error(describe(serverText, sqlState, statement)),
      serverText_(std::move(serverText)),
      sqlState_(std::move(sqlState)),
      statement_(std::move(statement)) {}

}  // namespace crearbd::platform
