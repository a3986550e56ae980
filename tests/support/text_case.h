#pragma once

// Names compared or looked up whatever their case: the ASCII letters of table and column
// names folded to lower case, as the server folds unquoted identifiers.

#include <string>
#include <string_view>

namespace crearbd::test {

inline std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& ch : out) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
}

}  // namespace crearbd::test
