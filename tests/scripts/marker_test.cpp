// The markers of a script: one that names no setting is a fault of the script, and stops
// the rendering as such, not as a missing credential, also when the settings are all there;
// a template's own markers are filled by its caller.

#include <gtest/gtest.h>

#include "platform/credentials.h"
#include "scripts/script_catalog.h"

using namespace crearbd;

TEST(ScriptMarkers, AMistypedMarkerIsAProgrammingError) {
    const auto all = platform::Credentials::fromValues({{"ClaveRol", "a"},
                                                        {"ClaveRolMd5", "md5x"},
                                                        {"ClaveCorsalMdb", "c"},
                                                        {"ClaveEmpresMdb", "e"},
                                                        {"ClaveAdministradorInicial", "1"}});
    for (const auto& credentials : {all, platform::Credentials::fromValues({})}) {
        try {
            scripts::renderScript("qMarcaMala", credentials);
            FAIL() << "sin excepción";
        } catch (const platform::SettingsError& e) {
            FAIL() << "se tomó por una credencial que falta: " << e.what();
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find("{{ClaveAdministradorIncial}}"), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("qMarcaMala"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(scripts::maskedScript("qMarcaMala"), std::logic_error);
}

TEST(ScriptMarkers, ATemplateIsFilledByItsCallerWithOrWithoutItsCommentLines) {
    const scripts::MarkerValue list = [](const std::string& name) -> std::optional<std::string> {
        if (name == "lista") return "1, 2";
        return std::nullopt;
    };
    EXPECT_EQ(scripts::fillScript("qPlantilla", list, scripts::CommentLines::Drop),
              "SELECT 1, 2\r\nFROM t WHERE a IN (1, 2) -- al final se queda");
    EXPECT_EQ(scripts::fillScript("qPlantilla", list),
              "-- Una plantilla: el comentario no cuenta, aunque diga it's.\r\nSELECT 1, 2\r\n"
              "  -- sangrado\r\nFROM t WHERE a IN (1, 2) -- al final se queda");
    EXPECT_THROW(scripts::fillScript("qPlantilla", [](const std::string&) { return std::nullopt; }),
                 std::logic_error);
}
