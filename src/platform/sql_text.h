#pragma once

#include <string>
#include <string_view>

// Values and names written into SQL text. Every value that is not a bound parameter and
// every name that is not a fixed word of a statement goes through one of these.
namespace crearbd::platform {

// A string literal that the server reads back as exactly `value`, whatever
// standard_conforming_strings says: '...' with quotes doubled, or E'...' with
// backslashes doubled too when the value holds one.
std::string quoteLiteral(std::string_view value);

// A quoted identifier that the server reads back as exactly `name`, case included:
// "..." with double quotes doubled. Throws std::invalid_argument for an empty name or
// one holding a NUL, which no identifier can be.
std::string quoteIdent(std::string_view name);

// The quoted name of the object that `name` means when written unquoted: the server folds
// an unquoted name to lower case, so the plan's "Metro_Consumo" is the table metro_consumo
// that the schema scripts created. Only ASCII letters are folded (the names the tool
// carries are ASCII). Throws as quoteIdent does.
std::string quoteFoldedIdent(std::string_view name);

// `name` unchanged when it is a regular identifier the server reads without quotes (a
// letter or underscore, then letters, digits and underscores, ASCII): for statements whose
// text is fixed as the plain name. Throws std::invalid_argument for anything else.
std::string_view plainIdent(std::string_view name);

}  // namespace crearbd::platform
