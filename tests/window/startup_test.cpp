// Start-up of the window and the registration of the data source, each case on a private
// odbc.ini of its own (ODBCSYSINI is set before the first ODBC call of the process).

#include <gtest/gtest.h>

#include <odbcinst.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/frm_main.h"
#include "odbc/data_source_setup.h"
#include "platform/data_source_registry.h"
#include "support/scripted_dialogs.h"
#include "support/test_files.h"
#include "support/window_wait.h"

namespace fs = std::filesystem;
using crearbd::test::clickAndWait;
using crearbd::test::ScriptedDialogs;
using crearbd::test::showAndWait;

namespace {

// One scratch folder for the whole process holds odbc.ini, the fake driver folder and the scratch
// file that clears the cache.
const crearbd::test::ScratchFolder kIniFolder("odbcini");
// The lambda runs during static initialization, after kIniFolder because that is defined earlier
// in this file. The final argument 1 overrides any ODBCSYSINI already in the environment.
const fs::path kDir = [] {
    setenv("ODBCSYSINI", kIniFolder.path().c_str(), 1);
    return kIniFolder.path();
}();
const fs::path kIni = kDir / "odbc.ini";
const fs::path kDriverDir = kDir / "driver";

std::string readIni() { return crearbd::test::readFile(kIni); }

// odbcinst keeps what it read of an ini file in a cache of the process, which any write
// through odbcinst empties: a write to a scratch file makes it read the new content.
void forgetCachedIni() {
    // The section, key and value are throwaway; only the fact of writing matters.
    SQLWritePrivateProfileString("cache", "clear", "1", (kDir / "scratch.ini").c_str());
}

void writeIni(const std::string& content) {
    // remove_all also clears a folder that the unwritable-file tests leave where the file belongs.
    fs::remove_all(kIni);
    std::ofstream(kIni) << content;
    // Without this, odbcinst could still answer from the previous content.
    forgetCachedIni();
}

// A driver file that exists, under the exact name the dialog accepts.
std::string existingDriver() {
    fs::create_directories(kDriverDir);
    const fs::path p = kDriverDir / "psqlodbca.so";
    // An empty file is enough; only its existence and its name are looked at.
    std::ofstream(p) << "";
    return p.string();
}

crearbd::odbc::HostProfile profileWithDriver(const std::string& driver) {
    // Starts from the x64 profile and changes only the default driver path.
    auto p = crearbd::odbc::x64Profile();
    p.defaultDriver = driver;
    return p;
}

// A driver path that does not exist, so registration has to ask for the driver unless an entry is
// already present.
const std::string kMissingDriver = "/nonexistent/odbc/psqlodbca.so";

// The key=value lines of one section, in file order.
std::vector<std::string> sectionLines(const std::string& ini, const std::string& section) {
    std::vector<std::string> out;
    std::istringstream in(ini);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // Every header sets inside afresh, so a later section ends the one being collected.
        if (!line.empty() && line.front() == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        // Blank lines and lines of other sections are skipped.
        if (inside && !line.empty()) {
            // odbcinst writes "key = value"; compare as key=value.
            const auto eq = line.find('=');
            // On a line without '=', eq is npos, so key is the whole line and, because npos + 1
            // wraps to 0, so is value.
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            // For example, "Port = 5432" becomes Port=5432. Blanks before the key or after the
            // value are kept.
            out.push_back(key + "=" + value);
        }
    }
    return out;
}

std::vector<std::string> expectedValues(const std::string& driver) {
    // The forty-three lines of the pg-Postgres section in the order they are written; only the
    // Driver value varies.
    return {"Driver=" + driver,
            "CommLog=0",
            "Debug=0",
            "Fetch=100",
            "Optimizer=0",
            "Ksqo=1",
            "UniqueIndex=1",
            "UseDeclareFetch=0",
            "UnknownSizes=0",
            "TextAsLongVarchar=1",
            "UnknownsAsLongVarchar=0",
            "BoolsAsChar=1",
            "Parse=0",
            "CancelAsFreeStmt=0",
            "MaxVarcharSize=255",
            "MaxLongVarcharSize=8190",
            "ExtraSysTablePrefixes=dd_;",
            "Description=",
            "Database=",
            "Servername=localhost",
            "Port=5432",
            "Username=",
            "UID=",
            "Password=",
            "ReadOnly=0",
            "ShowOidColumn=0",
            "FakeOidIndex=0",
            "RowVersioning=0",
            "ShowSystemTables=0",
            "Protocol=7.4-1",
            "ConnSettings=",
            "DisallowPremature=0",
            "UpdatableCursors=1",
            "LFConversion=1",
            "TrueIsMinus1=0",
            "BI=0",
            "AB=0",
            "ByteaAsLongVarBinary=0",
            "UseServerSidePrepare=0",
            "LowerCaseIdentifier=0",
            "GssAuthUseGSS=0",
            "SSLmode=disable",
            "XaOpt=1"};
}

// Runs the real registration with a default-constructed registry and the scripted dialogs.
bool crearOdbc(const std::string& driver, ScriptedDialogs& dialogs) {
    return crearbd::odbc::crearOdbc(profileWithDriver(driver),
                                    crearbd::platform::DataSourceRegistry(), dialogs);
}

// The prompt shown before the file dialog, compared character for character.
const char* kAskDriver =
    "Debe seleccionar el fichero Dll requerido para configurar el ODBC para la conección con "
    "PosgreSQL";

TEST(CrearOdbc, AnExistingEntryCountsWhateverItsDataAndNothingIsWritten) {
    // The list entry names some other driver, and that still counts as registered.
    const std::string ini = "[ODBC Data Sources]\npg-Postgres=Otro driver\n";
    writeIni(ini);
    ScriptedDialogs dialogs;
    EXPECT_TRUE(crearOdbc(kMissingDriver, dialogs));
    // The file is byte for byte unchanged, so nothing was rewritten.
    EXPECT_EQ(readIni(), ini);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST(CrearOdbc, DefaultDriverRegistersTheFortyThreeValuesInOrderWithoutAsking) {
    writeIni("");
    ScriptedDialogs dialogs;
    const std::string driver = existingDriver();
    ASSERT_TRUE(crearOdbc(driver, dialogs));
    // The driver exists at the default path, so there is neither prompt nor file dialog.
    EXPECT_TRUE(dialogs.shown.empty());
    const std::string ini = readIni();
    EXPECT_EQ(sectionLines(ini, "ODBC Data Sources"),
              std::vector<std::string>{"pg-Postgres=PostgreSQL ANSI"});
    EXPECT_EQ(sectionLines(ini, "pg-Postgres"), expectedValues(driver));
    // Once registered, a second call finds it and writes nothing.
    EXPECT_TRUE(crearOdbc(kMissingDriver, dialogs));
    EXPECT_EQ(readIni(), ini);
}

TEST(CrearOdbc, MissingDriverIsRefusedWhenTheDialogIsCancelledOrTheNameIsWrong) {
    // nullopt is answered as a cancelled dialog. The other two differ from psqlodbca.so in letter
    // case or in one letter.
    const std::vector<std::optional<std::string>> choices = {
        std::nullopt, (kDriverDir / "PSQLODBCA.SO").string(),
        (kDriverDir / "psqlodbcw.so").string()};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.value_or("(cancelado)"));
        writeIni("");
        ScriptedDialogs dialogs;
        dialogs.files.push_back(choice);
        EXPECT_FALSE(crearOdbc(kMissingDriver, dialogs));
        EXPECT_EQ(dialogs.messages(), std::vector<std::string>{kAskDriver});
        ASSERT_EQ(dialogs.fileRequests.size(), 1u);
        // The dialog is filtered to the single accepted file name.
        EXPECT_EQ(dialogs.fileRequests[0].filterPatterns, "psqlodbca.so");
        EXPECT_EQ(readIni(), "");
    }
}

TEST(CrearOdbc, AChosenDriverFileIsWrittenWithItsFullPath) {
    writeIni("");
    ScriptedDialogs dialogs;
    const std::string chosen = existingDriver();
    // The default driver is missing, so the dialog's answer is used and written as the full path.
    dialogs.files.push_back(chosen);
    ASSERT_TRUE(crearOdbc(kMissingDriver, dialogs));
    EXPECT_EQ(sectionLines(readIni(), "pg-Postgres"), expectedValues(chosen));
}

TEST(CrearOdbc, RegisteringReplacesTheFileWholeAndKeepsEveryOtherLine) {
    // Another data source, comments, odd spacing, a stale section of ours, no final newline.
    writeIni(
        "; fuentes de este equipo\n"
        "[ODBC Data Sources]\n"
        "Otra = Otro driver\n"
        "\n"
        "[pg-Postgres]\n"
        "Driver=/viejo/psqlodbca.so\n"
        "Sobrante=1\n"
        "\n"
        "[Otra]\n"
        "Driver = /x/otro.so\n"
        "  Port=1234  \n"
        "# fin");
    const std::string registered = "pg-Postgres=PostgreSQL ANSI\n";
    const fs::path copy = kDir / "copia.ini";
    fs::remove(copy);
    // A second hard link to the same file keeps the old content reachable, to tell a replaced file
    // from one rewritten in place.
    fs::create_hard_link(kIni, copy);
    const std::string before = readIni();
    const std::string driver = existingDriver();
    std::string section = "[pg-Postgres]\n";
    for (const auto& line : expectedValues(driver)) section += line + "\n";

    ScriptedDialogs dialogs;
    // With umask 0, a file created with a default mode would come out wider. The check below
    // expects exactly 0644.
    const mode_t previous = ::umask(0);  // the file is 0644 whatever the umask
    const bool ok = crearOdbc(driver, dialogs);
    ::umask(previous);
    ASSERT_TRUE(ok);
    // The list entry is added at the end of the list section right after Otra. The stale
    // pg-Postgres section is replaced whole, dropping Sobrante. Comments, odd spacing, the blank
    // lines and the missing final newline all stay as they were.
    EXPECT_EQ(readIni(),
              "; fuentes de este equipo\n"
              "[ODBC Data Sources]\n"
              "Otra = Otro driver\n" +
                  registered + "\n" + section + "\n" +
                  "[Otra]\n"
                  "Driver = /x/otro.so\n"
                  "  Port=1234  \n"
                  "# fin");
    EXPECT_EQ(fs::status(kIni).permissions() & fs::perms::mask, fs::perms(0644));
    // A new file took the name: the old one, reached through another link, is untouched.
    EXPECT_EQ(fs::hard_link_count(kIni), 1u);
    EXPECT_EQ(crearbd::test::readFile(copy), before);
    fs::remove(copy);
    // No file whose name starts with odbc.ini. may be left in the folder after the replace.
    for (const auto& e : fs::directory_iterator(kDir)) {
        EXPECT_EQ(e.path().filename().string().rfind("odbc.ini.", 0), std::string::npos)
            << "fichero temporario sobrante: " << e.path();
    }
    // This process reads the new content at once, though odbcinst had read the old one.
    const crearbd::platform::DataSourceRegistry registry;
    EXPECT_EQ(registry.read("ODBC Data Sources", "pg-Postgres"), "PostgreSQL ANSI");
    EXPECT_EQ(registry.read("pg-Postgres", "Driver"), driver);
    EXPECT_EQ(registry.read("Otra", "Port"), "1234");
}

TEST(CrearOdbc, AFileWithoutTheListSectionGetsItAtTheEnd) {
    writeIni("[Otra]\nDriver=/x/otro.so\n");
    ScriptedDialogs dialogs;
    const std::string driver = existingDriver();
    ASSERT_TRUE(crearOdbc(driver, dialogs));
    const std::string ini = readIni();
    // rfind at position 0 is a prefix test. The file must start with the old section, one blank
    // line, the new list section and then the new data source section.
    EXPECT_EQ(ini.rfind("[Otra]\nDriver=/x/otro.so\n\n[ODBC Data Sources]\n"
                        "pg-Postgres=PostgreSQL ANSI\n\n[pg-Postgres]\nDriver=",
                        0),
              0u)
        << ini;
    EXPECT_EQ(sectionLines(ini, "pg-Postgres"), expectedValues(driver));
}

TEST(CrearOdbc, AnOdbcIniThatCannotBeWrittenGivesFalse) {
    fs::remove_all(kIni);
    fs::create_directories(kIni);  // a folder where the file should be
    forgetCachedIni();
    ScriptedDialogs dialogs;
    // The driver exists, so no prompt is involved; only the failed write makes the result false.
    EXPECT_FALSE(crearOdbc(existingDriver(), dialogs));
    // Removes the folder so later tests can write the file again.
    fs::remove_all(kIni);
}

// ------------------------------------------------------------------ the window

struct Window {
    ScriptedDialogs dialogs;
    crearbd::app::TfrmMain frm;
    explicit Window(const std::string& driver)
        : frm(profileWithDriver(driver), crearbd::platform::Credentials::fromValues({}), dialogs) {}
    template <class T>
    T* get(const char* name) {
        // Widget names are ASCII and read as Latin-1. A missing widget marks the test failed and
        // the null is still returned.
        T* w = frm.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool enabled(const char* name) { return get<QWidget>(name)->isEnabled(); }
};

// The start-up text and the Button6 text differ only in the spelling of conexión, and each is
// compared exactly.
const char* kInactiveAtStart =
    "No se ha configurado el ODBC para la conexcción con PostgreSQL. El programa quedará "
    "inactivo.";
const char* kInactiveOnButton =
    "No se ha configurado el ODBC para la conexión con PostgreSQL. El programa quedará "
    "inactivo.";

// The caption (and the glyph, if any) fits inside the button's contents, with room to spare.
bool captionFits(QPushButton* b) {
    QStyleOptionButton option;
    option.initFrom(b);
    option.rect = b->rect();
    // SE_PushButtonContents is the area left inside the frame and margins under the current style.
    const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    // Four pixels of slack for the text and four more beside an icon. For example, text 120 wide
    // with a 16-pixel icon needs 144.
    int needed = b->fontMetrics().horizontalAdvance(b->text()) + 4;
    if (!b->icon().isNull()) needed += b->iconSize().width() + 4;
    return needed <= contents.width();
}

TEST(Window, ComponentsAtCreation) {
    writeIni("[ODBC Data Sources]\npg-Postgres=PostgreSQL ANSI\n");
    Window w(kMissingDriver);
    EXPECT_EQ(w.frm.windowTitle(), "Crear Bases de Datos TARVO-PostgreSQL ");
    // Minimum and maximum sizes are equal, so the window cannot be resized.
    EXPECT_EQ(w.frm.size(), QSize(449, 416));
    EXPECT_EQ(w.frm.minimumSize(), w.frm.maximumSize());
    EXPECT_TRUE(w.enabled("Panel1"));
    EXPECT_TRUE(w.enabled("Button6"));
    EXPECT_FALSE(w.enabled("Migrar"));
    // The labels start as runs of 10 and 9 blanks, which the setStatus call further down restores.
    EXPECT_EQ(w.get<QLabel>("l1")->text(), QString(10, ' '));
    EXPECT_EQ(w.get<QLabel>("l2")->text(), QString(9, ' '));
    EXPECT_EQ(w.get<QLineEdit>("edClave")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.get<QProgressBar>("PB")->value(), 0);
    // The password shows one "*" per character.
    w.get<QLineEdit>("edClave")->setText(QStringLiteral("clavé"));
    // Five characters, the accented é included, give five asterisks: one per character, not per
    // byte.
    EXPECT_EQ(w.get<QLineEdit>("edClave")->displayText(), QStringLiteral("*****"));
    w.get<QLineEdit>("edClave")->clear();
    // The status labels: navy and maroon, 11 points, not bold; "Espere por favor:" fits l1.
    for (const char* name : {"l1", "l2"}) {
        const QFont f = w.get<QLabel>(name)->font();
        EXPECT_EQ(f.pointSize(), 11) << name;
        EXPECT_FALSE(f.bold()) << name;
    }
    EXPECT_LE(w.get<QLabel>("l1")->fontMetrics().horizontalAdvance("Espere por favor:"),
              w.get<QLabel>("l1")->width());
    // A screen reader hears what the status labels show, not a fixed name.
    w.frm.setStatus("Espere por favor:", "Creando base de datos Corsal");
    for (const auto& [name, text] :
         {std::pair{"l1", "Espere por favor:"}, std::pair{"l2", "Creando base de datos Corsal"}}) {
        // The accessible name is read from each label after setStatus, so it must follow the text
        // that was set.
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w.get<QLabel>(name));
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf8(text)) << name;
    }
    // Puts the starting blank texts back.
    w.frm.setStatus(std::string(10, ' '), std::string(9, ' '));

    const std::vector<std::pair<const char*, const char*>> captions = {
        {"Button6", "Crear conección ODBC con PosgreSQL"},
        {"Button2", "Crear Usuario Tarvo"},
        {"Button3", "Crear base de datos Corsal"},
        {"Button4", "Crear base de datos Exportar"},
        {"Button5", "Crear base de datos Empres"},
        {"Button7", "Crear base de datos Ex_brena"},
        {"Button8", "Crear base de datos Brena"},
        {"Button11", "Antes de Prefoliar"},
        {"Button9", "Modificar y crear tablas nuevas de Corsal"},
        {"Button10", "Ruta_Mes"},
        {"Button1", "Seleccionar base de datos de TARVO origen de datos"},
        {"Migrar", "Migrar hacia PostgreSQL"},
    };
    // Shown first, so captionFits and the visibility checks see the laid-out sizes.
    showAndWait(w.frm);
    for (const auto& [name, caption] : captions) {
        auto* b = w.get<QPushButton>(name);
        EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << name;
        EXPECT_TRUE(captionFits(b)) << name << " corta su texto";
    }
    // Button10 exists but is not shown.
    EXPECT_FALSE(w.get<QPushButton>("Button10")->isVisible());
    auto* label2 = w.get<QLabel>("Label2");
    EXPECT_EQ(label2->text(), "Escriba la clave del usuario Postgres");
    EXPECT_LE(label2->sizeHint().width(), label2->width());
    // Label2 ends to the left of the password box, so the two do not overlap.
    EXPECT_LE(label2->geometry().right(), w.get<QWidget>("edClave")->geometry().left());
    EXPECT_EQ(w.get<QGroupBox>("GroupBox1")->title(),
              QString::fromUtf8("Creación de las Bases de Datos"));
    EXPECT_EQ(w.get<QGroupBox>("GroupBox2")->title(),
              QString::fromUtf8("Migración de datos desde MSAccsess"));

    // Tab order: the password box, then the visible buttons group by group.
    const std::vector<QString> expectedOrder = {"edClave", "Button2", "Button3", "Button4",
                                                "Button5", "Button7", "Button8", "Button11",
                                                "Button9", "Button1"};
    std::vector<QString> order;
    QWidget* current = w.get<QWidget>("edClave");
    // Follows the focus chain from edClave for at most 40 steps. It keeps widgets that take Tab
    // focus and are visible and enabled. The parent check leaves out the top-level window, and
    // Button6 is always skipped.
    for (int i = 0; i < 40 && order.size() < expectedOrder.size(); ++i) {
        if ((current->focusPolicy() & Qt::TabFocus) && current->isVisible() &&
            current->isEnabled() && current->parentWidget() != nullptr &&
            current->objectName() != "Button6") {
            order.push_back(current->objectName());
        }
        current = current->nextInFocusChain();
    }
    EXPECT_EQ(order, expectedOrder);
}

// The enabled states through start-up and Button6, as a table of cases.
struct StartCase {
    const char* name;
    std::string ini;                                // odbc.ini before start
    bool driverAtDefault;                           // the profile's driver file exists
    std::vector<std::optional<std::string>> files;  // answers of the file dialog
    bool panel1, button6;                           // after FormShow
    std::vector<std::string> messages;
};

TEST(Window, EnabledStatesAtStart) {
    const std::string present = "[ODBC Data Sources]\npg-Postgres=PostgreSQL ANSI\n";
    // Only the cancelled dialog leaves Panel1 disabled and Button6 enabled. Each successful
    // registration disables Button6.
    const std::vector<StartCase> cases = {
        {"fuente presente", present, false, {}, true, false, {}},
        {"se registra sin preguntar", "", true, {}, true, false, {}},
        {"driver elegido", "", false, {existingDriver()}, true, false, {kAskDriver}},
        {"sin driver", "", false, {std::nullopt}, false, true, {kAskDriver, kInactiveAtStart}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(c.ini);
        // The profile's driver exists only in the case that registers without asking.
        Window w(c.driverAtDefault ? existingDriver() : kMissingDriver);
        // The queued answers for the file dialog in this case.
        w.dialogs.files.assign(c.files.begin(), c.files.end());
        showAndWait(w.frm);
        EXPECT_EQ(w.enabled("Panel1"), c.panel1);
        EXPECT_EQ(w.enabled("Button6"), c.button6);
        EXPECT_FALSE(w.enabled("Migrar"));
        EXPECT_EQ(w.dialogs.messages(), c.messages);
    }
}

TEST(Window, Button6RetriesTheRegistration) {
    writeIni("");
    Window w(kMissingDriver);
    showAndWait(w.frm);
    // With no driver and no queued file answer, start-up leaves Panel1 disabled.
    ASSERT_FALSE(w.enabled("Panel1"));

    // Failing again keeps the window inactive, with the button's own wording.
    w.dialogs.clear();
    clickAndWait(w.frm, w.get<QPushButton>("Button6"));
    EXPECT_FALSE(w.enabled("Panel1"));
    EXPECT_EQ(w.dialogs.messages(), (std::vector<std::string>{kAskDriver, kInactiveOnButton}));

    // Choosing the driver makes the rest usable; Button6 keeps its state.
    w.dialogs.clear();
    w.dialogs.files.push_back(existingDriver());
    clickAndWait(w.frm, w.get<QPushButton>("Button6"));
    EXPECT_TRUE(w.enabled("Panel1"));
    // After a successful retry Button6 stays enabled, unlike a successful start-up, which disables
    // it.
    EXPECT_TRUE(w.enabled("Button6"));
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kAskDriver});
}

TEST(Window, AnOdbcIniThatCannotBeWrittenLeavesTheWindowInactive) {
    fs::remove_all(kIni);
    fs::create_directories(kIni);
    forgetCachedIni();
    // The driver exists, so the failure can only come from writing odbc.ini.
    Window w(existingDriver());
    showAndWait(w.frm);
    EXPECT_FALSE(w.enabled("Panel1"));
    EXPECT_TRUE(w.enabled("Button6"));
    // Only the inactive message and no error dialog, with Button6 left enabled for a retry.
    EXPECT_EQ(w.dialogs.messages(), std::vector<std::string>{kInactiveAtStart});
    EXPECT_TRUE(w.dialogs.errors().empty());
    // Clears the folder so the file can be written by later tests.
    fs::remove_all(kIni);
}

}  // namespace
