// A marker that names no setting is a fault of the script: it stops the rendering as
// such, not as a missing credential, also when the settings are all there.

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
