/*
 * Quotes values and names for SQL text by doubling the characters that would end the quotes, and
 * checks names that are meant to go in unquoted. quoteFoldedIdent lower-cases ASCII and then hands
 * off to quoteIdent, so both share its refusals.
 */
#include "platform/sql_text.h"

#include <stdexcept>

namespace crearbd::platform {
namespace {

bool asciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string quoteLiteral(std::string_view value) {
    const bool backslash = value.find('\\') != std::string_view::npos;
    std::string out = backslash ? "E'" : "'";
    for (const char c : value) {
        // Example: a\b'c becomes E'a\\b''c'. Without a backslash, O'Brien becomes 'O''Brien' and
        // the E prefix is left off.
        if (c == '\'' || (backslash && c == '\\')) out += c;
        out += c;
    }
    out += '\'';
    return out;
}

std::string quoteIdent(std::string_view name) {
    if (name.empty()) throw std::invalid_argument("Un nombre SQL no puede estar vacío.");
    if (name.find('\0') != std::string_view::npos)
        throw std::invalid_argument("Un nombre SQL no puede contener el carácter nulo.");
    std::string out = "\"";
    for (const char c : name) {
        if (c == '"') out += c;
        out += c;
    }
    out += '"';
    return out;
}

std::string quoteFoldedIdent(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return quoteIdent(folded);
}

std::string_view plainIdent(std::string_view name) {
    // An empty name starts false and stays false, so it is refused. "_x1" passes; "1x" and "a-b"
    // do not.
    bool plain = !name.empty() && (asciiLetter(name.front()) || name.front() == '_');
    for (const char c : name) {
        plain = plain && (asciiLetter(c) || (c >= '0' && c <= '9') || c == '_');
    }
    if (!plain) {
        throw std::invalid_argument("El nombre SQL \"" + std::string(name) +
                                    "\" no es un nombre simple.");
    }
    return name;
}

}  // namespace crearbd::platform
