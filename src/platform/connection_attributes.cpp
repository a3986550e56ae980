/*
 * Builds an ODBC connection string from an ordered list of key/value pairs, bracing each value
 * whose characters the string syntax would otherwise read, unless it was added raw. add and addRaw
 * append in call order, and toConnectionString joins that list with ";". percentEncoded prepares a
 * value for addRaw.
 */
#include "platform/connection_attributes.h"

namespace crearbd::platform {
namespace {

bool needsBraces(const std::string& value) {
    // An empty value is written bare, as "KEY=".
    if (value.empty()) return false;
    if (value.front() == ' ' || value.back() == ' ') return true;
    // psqlODBC decodes %XX and + in an unbraced value: those need the braces too.
    return value.find_first_of(";{}=%+") != std::string::npos;
}

// Wraps the value in braces and doubles each "}"; for example, a}b becomes {a}}b}.
std::string braced(const std::string& value) {
    std::string out = "{";
    for (const char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += '}';
    return out;
}

}  // namespace

ConnectionAttributes& ConnectionAttributes::add(std::string key, std::string value) {
    attributes_.push_back({std::move(key), std::move(value), false});
    return *this;
}

ConnectionAttributes& ConnectionAttributes::addRaw(std::string key, std::string value) {
    attributes_.push_back({std::move(key), std::move(value), true});
    return *this;
}

std::string ConnectionAttributes::toConnectionString() const {
    std::string out;
    for (const auto& a : attributes_) {
        if (!out.empty()) out += ';';
        out += a.key;
        out += '=';
        out += (a.raw || !needsBraces(a.value)) ? a.value : braced(a.value);
    }
    return out;
}

std::string ConnectionAttributes::percentEncoded(const std::string& value) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : value) {
        // The cast keeps bytes above 127 from going negative, so b >> 4 stays in 0..15; for
        // example, UTF-8 "é" (0xC3 0xA9) becomes "%c3%a9" and a blank becomes "%20".
        const auto b = static_cast<unsigned char>(c);
        if ((b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        }
    }
    return out;
}

}  // namespace crearbd::platform
