// Server-free pieces of the data layer: Windows-1252, connection strings, script text.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/connection_attributes.h"
#include "platform/credentials.h"
#include "platform/win1252.h"
#include "scripts/script_catalog.h"

using namespace crearbd;

TEST(Win1252, ConvertsBothWaysAndMarksWhatItCannotHold) {
    struct Case {
        const char* utf8;
        const char* bytes;
    };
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
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(platform::win1252::fromUtf8(platform::win1252::toUtf8(all)), all);
}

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
    a.add("DSN", "pg-Postgres").addRaw("PWD", "a%3bb").add("DATABASE", "Corsal");
    EXPECT_EQ(a.toConnectionString(), "DSN=pg-Postgres;PWD=a%3bb;DATABASE=Corsal");
}

TEST(ConnectionAttributes, PercentEncodingKeepsOnlyLettersAndDigits) {
    EXPECT_EQ(platform::ConnectionAttributes::percentEncoded("Ab9;' %+}\xF1"),
              "Ab9%3b%27%20%25%2b%7d%f1");
}

TEST(Scripts, LiteralsReadBackExactlyWhateverTheStringSetting) {
    EXPECT_EQ(scripts::quoteLiteral("abc"), "'abc'");
    EXPECT_EQ(scripts::quoteLiteral("o'k"), "'o''k'");
    EXPECT_EQ(scripts::quoteLiteral("a\\b'"), "E'a\\\\b'''");
    EXPECT_EQ(scripts::quoteLiteral(""), "''");
}

TEST(Scripts, SchemaScriptsAreLookedUpByExactName) {
    EXPECT_EQ(scripts::schemaComponentFor("Corsal"), "qCorsal");
    EXPECT_EQ(scripts::schemaComponentFor("Ex_brena"), "qEx_brena");
    EXPECT_EQ(scripts::schemaComponentFor("corsal"), std::nullopt);
    EXPECT_EQ(scripts::schemaComponentFor("Corsal "), std::nullopt);
    EXPECT_THROW(scripts::scriptLines("qNoExiste"), std::out_of_range);
}

TEST(Scripts, LinesAreJoinedWithCrLfAndSettingsGoInAsLiterals) {
    const auto credentials = platform::Credentials::fromValues({{"ClaveRol", "x'y"}});
    const std::string text = scripts::renderScript("QRutaMes", credentials);
    EXPECT_EQ(text,
              "ALTER TABLE ruta_mes \r\nADD COLUMN contacures integer NOT NULL DEFAULT 0, \r\n"
              "ADD COLUMN npersacures integer NOT NULL DEFAULT 0;");
    // The maintenance script ends with an empty line.
    const auto lines = scripts::scriptLines("QAntesPrefoliar");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines.back(), "");
    // What an error may show of a script hides every setting.
    const auto secret = platform::Credentials::fromValues({{"ClaveRol", "s3cr3t0"}});
    EXPECT_NE(scripts::renderScript("QNueva", secret).find("'s3cr3t0'"), std::string::npos);
    const std::string masked = scripts::maskedScript("QNueva");
    EXPECT_EQ(masked.find("s3cr3t0"), std::string::npos);
    EXPECT_NE(masked.find("'********'"), std::string::npos);
    // A marked setting that is missing stops the rendering with a message naming it.
    try {
        scripts::renderScript("qCorsal", platform::Credentials::fromValues({}, "/x/cred.conf"));
        FAIL() << "sin excepción";
    } catch (const platform::SettingsError& e) {
        EXPECT_NE(std::string(e.what()).find("ClaveAdministradorInicial"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("/x/cred.conf"), std::string::npos);
    }
}

namespace {

std::string writeTemp(const std::string& name, const std::string& content) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << content;
    return path;
}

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
    const auto path = writeTemp("cred-ok.conf",
                                "[General]\nClaveRol=\"a;b, c\\\"d\"\nClaveRolMd5=md5abc\n"
                                "ClaveAdministradorInicial=\" 12'3 \"\n");
    const auto c = platform::Credentials::load(path);
    EXPECT_EQ(c.require("ClaveRol"), "a;b, c\"d");
    EXPECT_EQ(c.require("ClaveRolMd5"), "md5abc");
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto credentials = platform::Credentials::load(c.path);  // never throws
        const std::string message = requireMessage(credentials, "ClaveRol");
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        EXPECT_NE(message.find("ClaveRol"), std::string::npos) << message;
    }
}
