// Server-free pieces of the data layer: Windows-1252, connection strings, script text.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/connection_attributes.h"
#include "platform/credentials.h"
#include "platform/desktop/jet_text.h"
#include "platform/sql_text.h"
#include "platform/win1252.h"
#include "provision/database_creator.h"
#include "scripts/script_catalog.h"

using namespace crearbd;

// Each case must hold in both directions: fromUtf8 of the text gives the bytes, and toUtf8 of the
// bytes gives the text back. A character that Windows-1252 lacks becomes one '?', whatever its
// UTF-8 length. Ω (two bytes), 中 (three) and 😀 (four) therefore give "? ? ?".
TEST(Win1252, ConvertsBothWaysAndMarksWhatItCannotHold) {
    struct Case {
        const char* utf8;
        const char* bytes;
    };
    // The cases cover accented letters, the characters Windows-1252 places in its upper range, and
    // ASCII. ASCII includes a backslash and control characters, which must pass through unchanged
    // both ways.
    const Case cases[] = {
        {"Peña",
         "Pe\xF1"
         "a"},
        {"áéíóúüÑ", "\xE1\xE9\xED\xF3\xFA\xFC\xD1"},
        {"€ ‚ ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž",
         "\x80 \x82 \x83 \x84 \x85 \x86 \x87 \x88 \x89 \x8A \x8B \x8C \x8E"},
        {"‘’“”•–—˜™š›œžŸ", "\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F"},
        {"plain \\ \t\r\n", "plain \\ \t\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::win1252::fromUtf8(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(platform::win1252::toUtf8(c.bytes), c.utf8) << c.utf8;
    }
    EXPECT_EQ(platform::win1252::fromUtf8("Ω 中 😀"), "? ? ?");
    // Every byte survives a round trip, the five undefined ones included.
    std::string all;
    // The string holds bytes 1 to 255, so byte zero is not in it. For the round trip, toUtf8 must
    // turn every byte, unassigned ones included, into text that fromUtf8 maps back to that same
    // byte.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(platform::win1252::fromUtf8(platform::win1252::toUtf8(all)), all);
}

// decodeUtf8(bytes, 0, cp) returns the length of the sequence that starts at offset 0, or 0 when
// those bytes are not UTF-8. It must refuse a lone Windows-1252 byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a cut sequence and a lone continuation byte.
TEST(Win1252, DecodesUtf8AndRefusesWhatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t length;  // 0: not UTF-8
        char32_t codePoint;
    };
    const Case cases[] = {
        {"ASCII", "a", 1, U'a'},
        {"dos bytes", "\xC3\xB1", 2, U'ñ'},
        {"tres bytes", "\xE2\x82\xAC", 3, U'€'},
        {"cuatro bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"Windows-1252 suelto",
         "\xF1"
         "a",
         0, 0},
        {"forma larga", "\xC0\xAF", 0, 0},
        {"suplente", "\xED\xA0\x80", 0, 0},
        {"más allá de U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"cortada", "\xE2\x82", 0, 0},
        {"continuación sola", "\x80", 0, 0},
    };
    for (const auto& c : cases) {
        // cp is compared only when the decode succeeds, so the test demands nothing of what a
        // refused decode leaves in it.
        char32_t cp = 0;
        EXPECT_EQ(platform::win1252::decodeUtf8(c.bytes, 0, cp), c.length) << c.name;
        if (c.length != 0) {
            EXPECT_EQ(cp, c.codePoint) << c.name;
        }
    }
    // The desktop reader's UTF-16 takes the same rule: a byte that is not UTF-8 is
    // Windows-1252.
    EXPECT_EQ(platform::jet::utf16FromUtf8("Pe\xF1"
                                           "a ñ € \x80 😀"),
              u"Peña ñ € € 😀");
}

// foldCase works on Windows-1252 bytes, so both sides of each pair go through fromUtf8 first.
// Letters of the upper range fold too, Š Œ Ž Ÿ included. ×, ÷, ß, ÿ and the non-letters stay as
// they are.
TEST(Win1252, CaseFoldingCoversEveryLetterOfWindows1252) {
    const std::pair<std::string, std::string> cases[] = {
        {"ABCXYZ abc 09_", "abcxyz abc 09_"},
        {"ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ", "àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ"},
        {"× ÷ ß ÿ", "× ÷ ß ÿ"},  // no case to fold
        {"Š Œ Ž Ÿ", "š œ ž ÿ"},
        {"€ ‚ „ ™", "€ ‚ „ ™"},
    };
    for (const auto& [upper, lower] : cases) {
        EXPECT_EQ(platform::win1252::foldCase(platform::win1252::fromUtf8(upper)),
                  platform::win1252::fromUtf8(lower))
            << upper;
        // Names of the desktop files fold the same way, from UTF-8.
        EXPECT_EQ(platform::jet::foldedName(upper), platform::win1252::fromUtf8(lower)) << upper;
    }
}

// toConnectionString braces a value that holds ';', '{', '}', '=', '+', '%', or a leading or
// trailing space, and doubles each '}' inside. For example, a}b becomes {a}}b}. Quotes alone and
// the empty value are written bare.
TEST(ConnectionAttributes, ValuesThatCouldEndAnAttributeAreBraced) {
    const std::pair<std::string, std::string> cases[] = {
        {"simple", "PWD=simple"},   {"a;b", "PWD={a;b}"}, {"a}b", "PWD={a}}b}"},
        {"{x", "PWD={{x}"},         {"a=b", "PWD={a=b}"}, {" lead", "PWD={ lead}"},
        {"trail ", "PWD={trail }"}, {"'\"", "PWD='\""},   {"%41", "PWD={%41}"},
        {"a+b", "PWD={a+b}"},       {"", "PWD="},
    };
    for (const auto& [value, expected] : cases) {
        platform::ConnectionAttributes a;
        a.add("PWD", value);
        EXPECT_EQ(a.toConnectionString(), expected) << value;
    }
    platform::ConnectionAttributes a;
    // addRaw writes its value as given, so the encoded a%3bb stays unbraced even though add would
    // brace a value with '%' (see "%41"). Attributes are joined with ';' in the order they were
    // added.
    a.add("DSN", "pg-Postgres").addRaw("PWD", "a%3bb").add("DATABASE", "Corsal");
    EXPECT_EQ(a.toConnectionString(), "DSN=pg-Postgres;PWD=a%3bb;DATABASE=Corsal");
}

// Every byte other than an ASCII letter or digit becomes '%' plus two lowercase hex digits. This
// covers space and bytes above 0x7F: ';' gives %3b and the last byte gives %f1.
TEST(ConnectionAttributes, PercentEncodingKeepsOnlyLettersAndDigits) {
    EXPECT_EQ(platform::ConnectionAttributes::percentEncoded("Ab9;' %+}\xF1"),
              "Ab9%3b%27%20%25%2b%7d%f1");
}

// quoteLiteral doubles each single quote. When the text holds a backslash, it also doubles the
// backslash and adds the E prefix, so the literal reads back the same under either setting of
// standard_conforming_strings. The empty string gives ''.
TEST(SqlText, LiteralsReadBackExactlyWhateverTheStringSetting) {
    EXPECT_EQ(platform::quoteLiteral("abc"), "'abc'");
    EXPECT_EQ(platform::quoteLiteral("o'k"), "'o''k'");
    EXPECT_EQ(platform::quoteLiteral("a\\b'"), "E'a\\\\b'''");
    EXPECT_EQ(platform::quoteLiteral(""), "''");
}

// Quotes doubled, case kept; folded only as the server folds an unquoted name.
TEST(SqlText, NamesAreQuotedWithTheirCaseAndFoldedOnlyWhenAsked) {
    struct Case {
        std::string name, quoted, folded;
    };
    // Both functions double every '"', so the injected "; drop table" case stays inside one quoted
    // name. quoteIdent keeps the case. quoteFoldedIdent lowercases ASCII letters and leaves the
    // non-ASCII byte of the last case as it is.
    const std::vector<Case> cases = {
        {"Corsal", "\"Corsal\"", "\"corsal\""},
        {"Metro_Consumo", "\"Metro_Consumo\"", "\"metro_consumo\""},
        {"a\"b", "\"a\"\"b\"", "\"a\"\"b\""},
        {"\"", "\"\"\"\"", "\"\"\"\""},
        {"X\"; drop table t; --", "\"X\"\"; drop table t; --\"", "\"x\"\"; drop table t; --\""},
        {"O'k \\ \xD1", "\"O'k \\ \xD1\"", "\"o'k \\ \xD1\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::quoteIdent(c.name), c.quoted) << c.name;
        EXPECT_EQ(platform::quoteFoldedIdent(c.name), c.folded) << c.name;
    }
    // The empty name and any name holding a NUL byte make both throw std::invalid_argument.
    // std::string("a\0b", 3) needs its length, or the literal would stop at the NUL.
    for (const std::string& bad : {std::string(), std::string("a\0b", 3), std::string(1, '\0')}) {
        EXPECT_THROW(platform::quoteIdent(bad), std::invalid_argument);
        EXPECT_THROW(platform::quoteFoldedIdent(bad), std::invalid_argument);
    }
}

// The accepted names start with a letter or '_' and hold only ASCII letters, digits and '_'. Each
// refused one breaks that shape: it is empty, starts with a digit, has a space, ';', '"', a
// non-ASCII byte or a NUL.
TEST(SqlText, PlainNamesPassUnchangedAndNothingElseDoes) {
    for (const char* plain : {"MesAno", "Metro_Consumo", "_x1", "t"})
        EXPECT_EQ(platform::plainIdent(plain), plain);
    for (const std::string& bad : {std::string(), std::string("1tabla"), std::string("a b"),
                                   std::string("Ruta; drop table ruta"), std::string("a\"b"),
                                   std::string("Pe\xF1"
                                               "a"),
                                   std::string("a\0", 2)})
        EXPECT_THROW(platform::plainIdent(bad), std::invalid_argument) << bad;
}

// Quoting leaves the statements of the five fixed names, and CreaDB1.txt / CreaDB2.txt, as
// they have always read.
TEST(SqlText, TheCreationStatementsOfAFixedNameReadAsEver) {
    // For a fixed name, the three statements must match these strings exactly, including the owner
    // "Tarvo", the locale in both LC_ settings and the closing semicolon.
    EXPECT_EQ(provision::existenceTestSql("Ex_brena"),
              "select datname from pg_database where datname = 'Ex_brena'");
    EXPECT_EQ(provision::dropDatabaseSql("Ex_brena"), "drop database \"Ex_brena\"");
    EXPECT_EQ(provision::createDatabaseSql("Ex_brena", "es_ES.ISO-8859-1"),
              "CREATE DATABASE \"Ex_brena\" WITH OWNER = \"Tarvo\" ENCODING = 'SQL_ASCII' "
              "TEMPLATE = template0 LC_COLLATE = 'es_ES.ISO-8859-1' "
              "LC_CTYPE = 'es_ES.ISO-8859-1' CONNECTION LIMIT = -1;");
    // Any other name stays one name.
    EXPECT_EQ(provision::existenceTestSql("a' or ''='"),
              "select datname from pg_database where datname = 'a'' or ''''='''");
    // Each '"' in the name is doubled, so the rest of the text stays part of the one database
    // name.
    EXPECT_EQ(provision::dropDatabaseSql("a\"; drop role x"),
              "drop database \"a\"\"; drop role x\"");
}

// Lookup prefixes a 'q' and matches exactly, so a different case or a trailing space gives
// nullopt. scriptLines of an unknown name throws std::out_of_range.
TEST(Scripts, SchemaScriptsAreLookedUpByExactName) {
    EXPECT_EQ(scripts::schemaComponentFor("Corsal"), "qCorsal");
    EXPECT_EQ(scripts::schemaComponentFor("Ex_brena"), "qEx_brena");
    EXPECT_EQ(scripts::schemaComponentFor("corsal"), std::nullopt);
    EXPECT_EQ(scripts::schemaComponentFor("Corsal "), std::nullopt);
    EXPECT_THROW(scripts::scriptLines("qNoExiste"), std::out_of_range);
}

// The lines are joined with "\r\n", and each line keeps its trailing space, with no separator
// after the last line. QRutaMes holds no setting, so the quote in ClaveRol never shows.
TEST(Scripts, LinesAreJoinedWithCrLfAndSettingsGoInAsLiterals) {
    const auto credentials = platform::Credentials::fromValues({{"ClaveRol", "x'y"}});
    const std::string text = scripts::renderScript("QRutaMes", credentials);
    EXPECT_EQ(text,
              "ALTER TABLE ruta_mes \r\nADD COLUMN contacures integer NOT NULL DEFAULT 0, \r\n"
              "ADD COLUMN npersacures integer NOT NULL DEFAULT 0;");
    // The maintenance script ends with an empty line.
    const auto lines = scripts::scriptLines("QAntesPrefoliar");
    // QAntesPrefoliar has six lines and the last one is empty, so its joined text ends with
    // "\r\n".
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), "");
    // What an error may show of a script hides every setting.
    const auto secret = platform::Credentials::fromValues({{"ClaveRol", "s3cr3t0"}});
    // The role password itself never goes into a script: its verifier does.
    const std::string rendered = scripts::renderScript("QNueva", secret);
    EXPECT_EQ(rendered.find("s3cr3t0"), std::string::npos);
    EXPECT_NE(rendered.find("'SCRAM-SHA-256$4096:"), std::string::npos);
    // maskedScript takes no credentials; it puts the quoted mask where each setting goes, so it
    // can show nothing of ClaveRol.
    const std::string masked = scripts::maskedScript("QNueva");
    EXPECT_EQ(masked.find("s3cr3t0"), std::string::npos);
    EXPECT_NE(masked.find("'********'"), std::string::npos);
    // A marked setting that is missing stops the rendering with a message naming it.
    try {
        // The path given to fromValues must reach the SettingsError text, along with the name of
        // the missing setting. The FAIL inside the try makes a render that does not throw fail the
        // test.
        scripts::renderScript("qCorsal", platform::Credentials::fromValues({}, "/x/cred.conf"));
        FAIL() << "sin excepción";
    } catch (const platform::SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("ClaveAdministradorInicial"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("/x/cred.conf"), std::string::npos);
    }
}

namespace {

// A credentials file as the tool wants it: readable by its owner only (unless `mode` says).
std::string writeTemp(const std::string& name, const std::string& content, mode_t mode = 0600) {
    // TempDir already ends with a separator, so the name is appended directly. The ofstream is a
    // temporary, so the file is closed before chmod sets its mode.
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << content;
    ::chmod(path.c_str(), mode);
    return path;
}

// Gives the SettingsError text from require, or "(sin error)" when require returns, so callers can
// check success and refusal alike by comparing strings.
std::string requireMessage(const platform::Credentials& c, const std::string& name) {
    try {
        c.require(name);
    } catch (const platform::SettingsError& e) {
        return e.what();
    }
    return "(sin error)";
}

}  // namespace

TEST(Credentials, ReadsQuotedAndPlainValuesExactly) {
    // Inside quotes, ';', ',' and outer spaces are kept, and \" reads as one '"'. An unquoted
    // value is taken whole. A missing setting is reported with its name and the file's path.
    const auto path = writeTemp(
        "cred-ok.conf",
        "[General]\nClaveRol=\"a;b, c\\\"d\"\nClaveRolMd5=md596e060daa029ca19aacf5ffa735a0074\n"
        "ClaveAdministradorInicial=\" 12'3 \"\n");
    const auto c = platform::Credentials::load(path);
    EXPECT_EQ(c.require("ClaveRol"), "a;b, c\"d");
    EXPECT_EQ(c.require("ClaveRolMd5"), "md596e060daa029ca19aacf5ffa735a0074");
    EXPECT_EQ(c.require("ClaveAdministradorInicial"), " 12'3 ");
    // A value the file lacks is named with the file, and its value never shown.
    const std::string missing = requireMessage(c, "ClaveCorsalMdb");
    EXPECT_NE(missing.find("ClaveCorsalMdb"), std::string::npos) << missing;
    EXPECT_NE(missing.find(path), std::string::npos) << missing;
}

TEST(Credentials, AProblemWithTheFileIsToldWhenAValueIsAskedFor) {
    const struct {
        const char* name;
        std::string path;
        const char* says;
    } cases[] = {
        {"no existe", ::testing::TempDir() + "no-existe.conf", "no existe"},
        {"es una carpeta", ::testing::TempDir(), "no se puede leer"},
        {"coma sin comillas", writeTemp("cred-coma.conf", "[General]\nClaveRol=a,b\n"), "comillas"},
    };
    // load holds back the problem with a missing file, a folder or an unquoted comma. Each require
    // then raises it, naming the cause and the setting asked for.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto credentials = platform::Credentials::load(c.path);  // never throws
        const std::string message = requireMessage(credentials, "ClaveRol");
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find("ClaveRol"), std::string::npos) << message;
    }
}

// Any group or other permission bit refuses the file, whatever the owner bits are. The message
// names the file, gives the chmod 600 command for it, and never quotes the value.
TEST(Credentials, AFileOthersMayReadIsRefusedWithHowToFixIt) {
    const struct {
        mode_t mode;
        bool used;
    } cases[] = {{0600, true},  {0400, true},  {0700, true}, {0640, false},
                 {0604, false}, {0644, false}, {0660, false}};
    for (const auto& c : cases) {
        // std::oct makes the trace show a mode such as 0640 as 640 rather than its decimal 416.
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        const auto path = writeTemp("cred-modo.conf", "[General]\nClaveRol=secreta\n", c.mode);
        const auto credentials = platform::Credentials::load(path);
        if (c.used) {
            EXPECT_EQ(credentials.require("ClaveRol"), "secreta");
            continue;
        }
        const std::string message = requireMessage(credentials, "ClaveRol");
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("chmod 600 " + path), std::string::npos) << message;
        EXPECT_NE(message.find("otros usuarios"), std::string::npos) << message;
        EXPECT_EQ(message.find("secreta"), std::string::npos) << message;
    }
}

// require of ClaveRolMd5 compares it with md5Form(ClaveRol): uppercase hex or a missing "md5"
// prefix is refused. With no ClaveRol present there is nothing to compare, and require accepts it.
TEST(Credentials, ClaveRolMd5MustBeTheMd5FormOfClaveRol) {
    // md5("secretaTarvo"), as PostgreSQL computes it.
    const std::string good =
        "md5"
        "6fa07de03a08e59e985c6f5242c414c4";
    EXPECT_EQ(platform::Credentials::md5Form("secreta"), good);
    const struct {
        const char* name;
        std::map<std::string, std::string> values;
        bool accepted;
    } cases[] = {
        {"coinciden", {{"ClaveRol", "secreta"}, {"ClaveRolMd5", good}}, true},
        {"otra clave", {{"ClaveRol", "otra"}, {"ClaveRolMd5", good}}, false},
        {"hexadecimal en mayúsculas",
         {{"ClaveRol", "secreta"}, {"ClaveRolMd5", "md0CB432D68C3219F3F308B07FFF04E9E91"}},
         false},
        {"sin el prefijo md5",
         {{"ClaveRol", "secreta"}, {"ClaveRolMd5", "6fa07de03a08e59e985c6f5242c414c4"}},
         false},
        {"sin ClaveRol con que compararla", {{"ClaveRolMd5", good}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto credentials = platform::Credentials::fromValues(c.values, "/x/cred.conf");
        const std::string message = requireMessage(credentials, "ClaveRolMd5");
        if (c.accepted) {
            EXPECT_EQ(message, "(sin error)");
            continue;
        }
        EXPECT_NE(message.find("ClaveRolMd5"), std::string::npos) << message;
        EXPECT_NE(message.find("/x/cred.conf"), std::string::npos) << message;
        // A refused ClaveRolMd5 value is never repeated in the message. Refusing it leaves
        // ClaveRol readable on its own.
        EXPECT_EQ(message.find(c.values.at("ClaveRolMd5")), std::string::npos) << message;
        // ClaveRol alone is still there for what needs only it.
        EXPECT_EQ(credentials.require("ClaveRol"), c.values.at("ClaveRol"));
    }
}
