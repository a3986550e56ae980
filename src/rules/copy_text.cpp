/*
 * Writes fields and records in COPY's text format. appendCopyText escapes one field.
 * appendCopyLine joins the fields of the current desktop record, writing \N for a null and
 * escaping only the values that need it.
 */
#include "rules/copy_text.h"

namespace crearbd::rules {
namespace {

// A single scan that lets most values skip the copy-and-escape path in appendCopyLine.
bool needsEscape(std::string_view text) {
    for (const char c : text) {
        if (c == '\\' || c == '\t' || c == '\n' || c == '\r' || c == '\0') return true;
    }
    return false;
}

}  // namespace

void appendCopyText(std::string_view text, std::string& out) {
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escape = nullptr;
        switch (c) {
            case '\\':
                escape = "\\\\";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\0':
                // An empty replacement drops the NUL byte.
                escape = "";
                break;
            default:
                continue;
        }
        // Copies the unescaped bytes before this one. For example, "a\tb" appends "a", then "\\t",
        // then run becomes 2, and the tail "b" is appended after the loop.
        out.append(text.data() + run, i - run);
        out += escape;
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

void appendCopyLine(const platform::DesktopRecords& source, std::string& out) {
    std::string field;
    const std::size_t fields = source.fieldCount();
    for (std::size_t i = 0; i < fields; ++i) {
        if (i != 0) out += '\t';
        // The text goes straight into the line; the rare value that needs an escape is
        // taken back out and escaped.
        const std::size_t mark = out.size();
        // A false return means the field is null, written as \N; an empty text appends nothing and
        // stays distinct from it.
        if (!source.appendField(i, out)) {
            out += "\\N";
        } else if (needsEscape(std::string_view(out).substr(mark))) {
            // The raw bytes from mark to the end are copied out, cut from the line, then written
            // back escaped.
            field.assign(out, mark);
            out.resize(mark);
            appendCopyText(field, out);
        }
    }
    out += "\r\n";
}

}  // namespace crearbd::rules
