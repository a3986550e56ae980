/*
 * Builds the SCRAM-SHA-256 verifier that PostgreSQL stores for a password. The no-salt of() draws
 * 16 random bytes and passes them to the three-argument of(). That overload runs prepared() on the
 * password, derives the salted password with one block of PBKDF2-HMAC-SHA-256, and computes
 * StoredKey and ServerKey from it. prepared() sends only non-ASCII text through saslPrep, which
 * returns nothing whenever SASLprep cannot apply, and the raw bytes are then used. All hashing
 * goes through the Qt cryptographic classes.
 */
#include "platform/scram_verifier.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace crearbd::platform {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Linear scan of inclusive ranges; a code point equal to either bound counts as inside.
template <std::size_t N>
bool inTable(char32_t c, const std::array<Range, N>& table) {
    for (const auto& [first, last] : table) {
        if (c >= first && c <= last) return true;
    }
    return false;
}

// Stringprep (RFC 3454) tables that SASLprep (RFC 4013) uses.
constexpr std::array<Range, 6> kNonAsciiSpace{{{0x00A0, 0x00A0},
                                               {0x1680, 0x1680},
                                               {0x2000, 0x200B},
                                               {0x202F, 0x202F},
                                               {0x205F, 0x205F},
                                               {0x3000, 0x3000}}};
constexpr std::array<Range, 8> kMappedToNothing{{{0x00AD, 0x00AD},
                                                 {0x034F, 0x034F},
                                                 {0x1806, 0x1806},
                                                 {0x180B, 0x180D},
                                                 {0x200B, 0x200D},
                                                 {0x2060, 0x2060},
                                                 {0xFE00, 0xFE0F},
                                                 {0xFEFF, 0xFEFF}}};
constexpr std::array<Range, 21> kProhibited{{
    {0x0000, 0x001F},     {0x007F, 0x009F},   {0x0340, 0x0341},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},     {0x180E, 0x180E},   {0x200C, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2063},     {0x206A, 0x206F},   {0x2FF0, 0x2FFB},   {0xD800, 0xDFFF},
    {0xE000, 0xF8FF},     {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFF},
    {0x1D173, 0x1D17A},   {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0xFFFFD},
    {0x100000, 0x10FFFD},
}};

// Matches the last two code points of every plane, those whose low 16 bits are FFFE or FFFF.
bool isNonCharacter(char32_t c) { return (c & 0xFFFE) == 0xFFFE; }

bool isRandAL(char32_t c) {
    const auto d = QChar::direction(c);
    return d == QChar::DirR || d == QChar::DirAL;
}

// SASLprep of UTF-8 text, or nothing when it does not apply (not UTF-8, or a prohibited or
// unassigned character after the mapping): the server then uses the bytes as they are.
std::optional<std::string> saslPrep(std::string_view password) {
    // A round trip through QString changes any byte sequence that is not valid UTF-8, so a
    // mismatch means the input is not UTF-8.
    const QByteArray bytes(password.data(), static_cast<qsizetype>(password.size()));
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) return std::nullopt;
    std::u32string mapped;
    for (const char32_t c : text.toUcs4()) {
        if (inTable(c, kNonAsciiSpace)) {
            mapped += U' ';
        } else if (!inTable(c, kMappedToNothing)) {
            mapped += c;
        }
    }
    // A password made only of characters mapped to nothing would prepare to an empty string, so
    // the raw bytes are used instead.
    if (mapped.empty()) return std::nullopt;
    // Normalization uses Unicode 3.2 data, the version the stringprep tables are defined against.
    const QString normalized =
        QString::fromUcs4(mapped.data(), static_cast<qsizetype>(mapped.size()))
            .normalized(QString::NormalizationForm_KC, QChar::Unicode_3_2);
    const QList<uint> out = normalized.toUcs4();
    bool anyRandAL = false;
    bool anyL = false;
    for (const uint c : out) {
        if (inTable(char32_t(c), kProhibited) || isNonCharacter(c)) return std::nullopt;
        const auto version = QChar::unicodeVersion(c);
        // Characters assigned after Unicode 3.2 count as unassigned for stringprep, so they also
        // leave the password unprepared.
        if (version == QChar::Unicode_Unassigned || version > QChar::Unicode_3_2) {
            return std::nullopt;
        }
        anyRandAL = anyRandAL || isRandAL(c);
        anyL = anyL || QChar::direction(c) == QChar::DirL;
    }
    // Bidirectional rule: text with any right-to-left character must hold no left-to-right one and
    // must begin and end with a right-to-left character. front() and back() are reached only when
    // anyRandAL is set, so out is never empty there.
    if (anyRandAL && (anyL || !isRandAL(out.front()) || !isRandAL(out.back()))) {
        return std::nullopt;
    }
    return normalized.toUtf8().toStdString();
}

QByteArray hmac(const QByteArray& key, const QByteArray& message) {
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

// PBKDF2-HMAC-SHA-256 (RFC 8018) of one block: the salted password of SCRAM.
QByteArray saltedPassword(const QByteArray& password, const QByteArray& salt, int iterations) {
    // PBKDF2 appends the block number as a four-byte big-endian integer; one 32-byte block is the
    // whole key here.
    QByteArray u = hmac(password, salt + QByteArray("\0\0\0\1", 4));
    QByteArray result = u;
    // Each further iteration hashes the previous U and XORs it into the result; with iterations of
    // 1 or less the result is U1 alone.
    for (int i = 1; i < iterations; ++i) {
        u = hmac(password, u);
        for (qsizetype b = 0; b < result.size(); ++b) result[b] = char(result[b] ^ u[b]);
    }
    return result;
}

}  // namespace

std::string ScramVerifier::prepared(std::string_view password) {
    for (const char c : password) {
        // Any byte of 0x80 or above sends the text to saslPrep; when saslPrep declines, the bytes
        // pass unchanged.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return saslPrep(password).value_or(std::string(password));
        }
    }
    return std::string(password);  // ASCII needs no preparation
}

std::string ScramVerifier::of(std::string_view password) {
    std::array<quint32, 4> salt{};
    // Four 32-bit words from the system generator make the 16-byte salt, which is reinterpreted as
    // raw bytes below.
    QRandomGenerator::system()->fillRange(salt.data(), salt.size());
    return of(password, std::string_view(reinterpret_cast<const char*>(salt.data()), sizeof salt),
              kIterations);
}

std::string ScramVerifier::of(std::string_view password, std::string_view salt, int iterations) {
    const std::string prepared = ScramVerifier::prepared(password);
    const QByteArray salted =
        saltedPassword(QByteArray(prepared.data(), static_cast<qsizetype>(prepared.size())),
                       QByteArray(salt.data(), static_cast<qsizetype>(salt.size())), iterations);
    // StoredKey is SHA-256 of HMAC(salted, "Client Key"), and ServerKey is HMAC(salted, "Server
    // Key"); the client key itself is not kept.
    const QByteArray storedKey =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    const QByteArray saltBytes(salt.data(), static_cast<qsizetype>(salt.size()));
    // Shape for 4096 iterations and a 16-byte salt: "SCRAM-SHA-256$4096:", a 24-character base64
    // salt, "$", then two 44-character base64 keys joined by ":".
    return "SCRAM-SHA-256$" + std::to_string(iterations) + ":" +
           saltBytes.toBase64().toStdString() + "$" + storedKey.toBase64().toStdString() + ":" +
           serverKey.toBase64().toStdString();
}

}  // namespace crearbd::platform
