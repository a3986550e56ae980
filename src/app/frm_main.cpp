#include "app/frm_main.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <clocale>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "app/bulk_folder.h"
#include "migration/bulk_load_file.h"
#include "migration/migration_engine.h"
#include "migration/source_preparation.h"
#include "odbc/data_source_setup.h"
#include "platform/data_source_registry.h"
#include "provision/database_creator.h"
#include "provision/role_creator.h"
#include "provision/upgrade_actions.h"

namespace crearbd::app {
namespace {

constexpr int kClientWidth = 449;
constexpr int kClientHeight = 416;

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, int x, int y, int w,
                        int h) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, h);
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

int clampToInt(long long v) {
    return static_cast<int>(std::clamp<long long>(v, 0, std::numeric_limits<int>::max()));
}

}  // namespace

TfrmMain::TfrmMain(odbc::HostProfile profile, platform::Credentials credentials,
                   interaction::Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      profile_(std::move(profile)),
      credentials_(std::move(credentials)),
      dialogs_(dialogs),
      session_(
          dialogs, [this] { return edClave->text().toStdString(); },
          [this] {
              edClave->selectAll();
              edClave->setFocus();
          }) {
    setObjectName("frmMain");
    // A narrow face keeps every caption whole at the window's fixed pixel sizes.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setPointSizeF(7.5);
    setFont(face);
    setWindowTitle(QStringLiteral("Crear Bases de Datos TARVO-PostgreSQL "));
    buildComponents();
    setFixedSize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildComponents() {
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setGeometry(0, 0, kClientWidth, 46);
    Button6 = makeButton(Panel2, "Button6", "Crear conección ODBC con PosgreSQL", 122, 10, 209, 25);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setGeometry(0, 46, kClientWidth, 370);

    Label2 = makeLabel(Panel1, "Label2", QStringLiteral("Escriba la clave del usuario Postgres"));
    Label2->setGeometry(64, 16, 186, 16);
    edClave = new QLineEdit(Panel1);
    edClave->setObjectName("edClave");
    edClave->setEchoMode(QLineEdit::Password);
    // One "*" for each character typed, as the window has always shown it.
    edClave->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    edClave->setGeometry(253, 13, 121, 21);
    edClave->setAccessibleName(QStringLiteral("Clave del usuario postgres"));

    GroupBox1 = new QGroupBox(QStringLiteral("Creación de las Bases de Datos"), Panel1);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(8, 40, 433, 161);
    Button2 = makeButton(GroupBox1, "Button2", "Crear Usuario Tarvo", 13, 27, 168, 25);
    Button3 = makeButton(GroupBox1, "Button3", "Crear base de datos Corsal", 250, 27, 168, 25);
    Button4 = makeButton(GroupBox1, "Button4", "Crear base de datos Exportar", 13, 59, 168, 25);
    Button5 = makeButton(GroupBox1, "Button5", "Crear base de datos Empres", 250, 59, 168, 25);
    Button7 = makeButton(GroupBox1, "Button7", "Crear base de datos Ex_brena", 13, 91, 168, 27);
    Button8 = makeButton(GroupBox1, "Button8", "Crear base de datos Brena", 250, 91, 168, 27);
    Button11 = makeButton(GroupBox1, "Button11", "Antes de Prefoliar", 16, 128, 105, 25);
    Button9 = makeButton(GroupBox1, "Button9", "Modificar y crear tablas nuevas de Corsal", 128,
                         128, 209, 25);
    Button10 = makeButton(GroupBox1, "Button10", "Ruta_Mes", 344, 128, 75, 25);
    Button10->hide();

    GroupBox2 = new QGroupBox(QStringLiteral("Migración de datos desde MSAccsess"), Panel1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(9, 219, 433, 143);
    Button1 = makeButton(GroupBox2, "Button1", "Seleccionar base de datos de TARVO origen de datos",
                         9, 27, 272, 25);
    Migrar = makeButton(GroupBox2, "Migrar", "Migrar hacia PostgreSQL", 289, 27, 137, 25);
    Migrar->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    Migrar->setEnabled(false);
    PB = new QProgressBar(GroupBox2);
    PB->setObjectName("PB");
    PB->setGeometry(9, 72, 414, 17);
    PB->setRange(0, 100);
    PB->setValue(0);
    PB->setTextVisible(false);
    PB->setAccessibleName(QStringLiteral("Progreso"));

    QFont statusFont = font();
    statusFont.setPointSize(11);
    l1 = makeLabel(GroupBox2, "l1", QString(10, QLatin1Char(' ')));
    l1->setFont(statusFont);
    l1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l1->setStyleSheet(QStringLiteral("color: navy;"));
    l1->setGeometry(4, 100, 129, 24);
    l2 = makeLabel(GroupBox2, "l2", QString(9, QLatin1Char(' ')));
    l2->setFont(statusFont);
    l2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l2->setStyleSheet(QStringLiteral("color: maroon;"));
    l2->setGeometry(137, 100, 290, 24);

    // Tab order: the password box first, then the buttons of each group in order.
    QWidget* order[] = {edClave, Button2,  Button3, Button4,  Button5, Button7,
                        Button8, Button11, Button9, Button10, Button1, Migrar};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
    edClave->setFocus();

    connect(Button6, &QPushButton::clicked, this, [this] { guarded([this] { Button6Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { crearBaseClick("Corsal"); });
    connect(Button4, &QPushButton::clicked, this, [this] { crearBaseClick("Exportar"); });
    connect(Button5, &QPushButton::clicked, this, [this] { crearBaseClick("Empres"); });
    connect(Button7, &QPushButton::clicked, this, [this] { crearBaseClick("Ex_brena"); });
    connect(Button8, &QPushButton::clicked, this, [this] { crearBaseClick("Brena"); });
    connect(Button9, &QPushButton::clicked, this, [this] { guarded([this] { Button9Click(); }); });
    connect(Button10, &QPushButton::clicked, this,
            [this] { guarded([this] { Button10Click(); }); });
    connect(Button11, &QPushButton::clicked, this,
            [this] { guarded([this] { Button11Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Migrar, &QPushButton::clicked, this, [this] { guarded([this] { MigrarClick(); }); });
}

void TfrmMain::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        dialogs_.error(e.what());
    } catch (...) {
        dialogs_.error("Error desconocido.");
    }
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    guarded([this] { FormShow(); });
}

void TfrmMain::FormShow() {
    // Numbers are written with "." whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    // Bulk files of customers' data left behind by a migration that was killed. A wrong
    // folder setting is shown and the start goes on: only a migration needs the folder.
    guarded([this] {
        migration::removeLeftoverBulkFiles(
            bulkLoadFolder(credentials_, QCoreApplication::applicationDirPath().toStdString()));
    });
    if (odbc::crearOdbc(profile_, platform::DataSourceRegistry(), dialogs_)) {
        Button6->setEnabled(false);
    } else {
        dialogs_.message(
            "No se ha configurado el ODBC para la conexcción con PostgreSQL. El programa "
            "quedará inactivo.");
        Panel1->setEnabled(false);
    }
}

void TfrmMain::Button6Click() {
    if (odbc::crearOdbc(profile_, platform::DataSourceRegistry(), dialogs_)) {
        Panel1->setEnabled(true);
    } else {
        dialogs_.message(
            "No se ha configurado el ODBC para la conexión con PostgreSQL. El programa quedará "
            "inactivo.");
        Panel1->setEnabled(false);
    }
}

void TfrmMain::Button2Click() { provision::crearUsuarioTarvo(session_, dialogs_, credentials_); }

void TfrmMain::crearBaseClick(const std::string& name) {
    guarded([this, &name] { provision::crearBase(session_, *this, dialogs_, credentials_, name); });
}

void TfrmMain::Button9Click() {
    provision::runScripts(provision::modificarCorsalScripts(), credentials_, dialogs_);
}

void TfrmMain::Button10Click() {
    provision::runScripts(provision::rutaMesScripts(), credentials_, dialogs_);
}

void TfrmMain::Button11Click() {
    provision::runScripts(provision::antesDePrefoliarScripts(), credentials_, dialogs_);
}

void TfrmMain::Button1Click() {
    const auto chosen = dialogs_.openFile(
        {"Ficheros de Tarvo (Corsal.mdb o Empres.mdb)", "Corsal.mdb;Empres.mdb", "*.mdb"});
    if (!chosen) return;
    const migration::SourceKind* kind =
        migration::sourceKindOf(std::filesystem::path(*chosen).filename().string());
    // Read before anything closes: a missing setting leaves the earlier source as it was.
    const std::string password =
        kind ? credentials_.require(std::string(kind->credential)) : std::string();
    conecAcc_.reset();
    if (kind) {
        ficheroOrigenClave_ = password;
        origen_ = kind;
        ficheroOrigenPath_ = *chosen;
    }
    // Another name only closed the source: the earlier one, if any, opens again.
    if (!origen_) return;
    try {
        platform::ReaderSettings settings;
        // The file is read by a helper process: the window keeps painting meanwhile.
        settings.whileWaiting = [] {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        conecAcc_ = platform::DesktopSource::open(ficheroOrigenPath_, ficheroOrigenClave_,
                                                  std::move(settings));
        Migrar->setEnabled(true);
    } catch (const platform::DesktopError&) {
        dialogs_.message("Seleccione correctamente el fichero Corsal.mdb o Empres.mdb");
    }
    // The orphan Foliar rows of an Empres.mdb are left out as they are read (the file is
    // never written); here the file is checked to have what that rule reads.
    if (kind && conecAcc_) migration::checkOrphanRule(*conecAcc_, kind->database);
}

void TfrmMain::MigrarClick() {
    // A source chosen earlier may have failed to open again: nothing to ask about then.
    if (!conecAcc_) {
        throw std::runtime_error(
            "No hay ningún fichero de origen abierto. Seleccione el fichero Corsal.mdb o "
            "Empres.mdb.");
    }
    if (!dialogs_.confirm("Con esta operación perderá toda la información que contiene "
                          "actualmente la base de datos.\n ¿Desea continuar de todas formas?")) {
        return;
    }
    bool migrated = false;
    try {
        // A wrong password stops before anything changed: the button stays for another try.
        const auto folder =
            bulkLoadFolder(credentials_, QCoreApplication::applicationDirPath().toStdString());
        migrated = migration::migrarBase(session_, *this, dialogs_, *conecAcc_,
                                         std::string(origen_->database), folder);
    } catch (...) {
        // A file that changed or could not be read any more must be chosen again.
        if (!conecAcc_->usable()) conecAcc_.reset();
        throw;
    }
    if (migrated) Migrar->setEnabled(false);
}

void TfrmMain::setStatus(const std::string& phase, const std::string& object) {
    setStatusPhase(phase);
    setStatusObject(object);
}

void TfrmMain::setStatusPhase(const std::string& phase) {
    l1->setText(QString::fromStdString(phase));
}

void TfrmMain::setStatusObject(const std::string& object) {
    l2->setText(QString::fromStdString(object));
}

void TfrmMain::paintStatus() {
    l1->repaint();
    l2->repaint();
    PB->repaint();
}

void TfrmMain::paintWindow() { repaint(); }

void TfrmMain::setProgressMaximum(long long maximum) {
    // A range of 0..0 would draw a busy bar: an empty table shows an empty one.
    maximum_ = std::max<long long>(1, maximum);
    PB->setMaximum(clampToInt(maximum_));
    setProgress(position_);
}

void TfrmMain::setProgress(long long position) {
    position_ = std::clamp<long long>(position, 0, maximum_);
    PB->setValue(clampToInt(position_));
}

void TfrmMain::stepProgress(long long amount) {
    const long long before = position_;
    position_ = std::clamp<long long>(position_ + amount, 0, maximum_);
    // The bar is moved (and told to the accessibility bus) only when the length it draws
    // changes, or at its end; the steps in between change nothing the user can see.
    const long long width = std::max(1, PB->width());
    if (position_ == maximum_ || position_ * width / maximum_ != before * width / maximum_) {
        PB->setValue(clampToInt(position_));
    }
}

}  // namespace crearbd::app
