#include "app/frm_main.h"

#include <QApplication>
#include <QCloseEvent>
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
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <limits>

#include "actions/messages.h"
#include "product/databases.h"

namespace crearbd::app {
namespace {

constexpr int kClientWidth = 449;
constexpr int kClientHeight = 416;

QPushButton* makeButton(QWidget* parent, const char* name, const std::string& caption,
                        QRect geometry) {
    auto* b = new QPushButton(QString::fromStdString(caption), parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    return b;
}

// What an action's user does that the window must not take while the action runs.
bool isInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
    }
}

// How often the bar follows a long table while an action runs.
constexpr int kProgressIntervalMs = 40;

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
      progressRelay_(*this, *this),
      dialogsRelay_(*this, dialogs, progressRelay_, [this] { return stop_.load(); }),
      session_(
          dialogsRelay_,
          // On the worker, the password typed when the action started: it reads no widget.
          [this] { return onWindowThread() ? edClave->text().toStdString() : typedPassword_; },
          [this] {
              // After a wrong password, the password box gets the focus, on the window's
              // thread.
              QMetaObject::invokeMethod(
                  this,
                  [this] {
                      edClave->selectAll();
                      edClave->setFocus();
                  },
                  onWindowThread() ? Qt::DirectConnection : Qt::QueuedConnection);
          }) {
    setObjectName("frmMain");
    // A narrow face keeps every caption whole at the window's fixed pixel sizes.
    QFont face(QStringLiteral("DejaVu Sans Condensed"));
    face.setPointSizeF(7.5);
    setFont(face);
    setWindowTitle(QStringLiteral("Crear Bases de Datos TARVO-PostgreSQL "));
    buildComponents();
    worker_ = new QThread(this);
    worker_->setObjectName(QStringLiteral("acciones"));
    workerContext_ = new QObject;
    workerContext_->moveToThread(worker_);
    connect(worker_, &QThread::finished, workerContext_, &QObject::deleteLater);
    worker_->start();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(kProgressIntervalMs);
    connect(progressTimer_, &QTimer::timeout, this, [this] { progressRelay_.drawLatest(); });
    setFixedSize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

TfrmMain::~TfrmMain() {
    // An action still running is ended first; it shows nothing more.
    stop_ = true;
    if (busy_) {
        QEventLoop loop;
        connect(this, &TfrmMain::actionFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    qApp->removeEventFilter(this);
    // The catalogue, with the desktop source it holds open, is used on the worker alone: it
    // goes there too, before the worker ends.
    QMetaObject::invokeMethod(
        workerContext_, [this] { catalogue_.reset(); }, Qt::BlockingQueuedConnection);
    worker_->quit();
    worker_->wait();
}

void TfrmMain::buildComponents() {
    namespace msg = actions::messages;
    using actions::ActionId;
    using actions::Outcome;
    Panel2 = new QFrame(this);
    Panel2->setObjectName("Panel2");
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setGeometry(0, 0, kClientWidth, 46);
    Button6 = actionButton(Panel2, "Button6", msg::kCaptionDataSource, {122, 10, 209, 25},
                           {ActionId::RegisterDataSource},
                           [this](Outcome o) { Panel1->setEnabled(o == Outcome::Done); });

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
    Button2 = actionButton(GroupBox1, "Button2", msg::kCaptionCreateRole, {13, 27, 168, 25},
                           {ActionId::CreateRole});
    // The five databases' buttons, in the order of their table: two columns, three rows.
    QPushButton** databaseButtons[] = {&Button3, &Button4, &Button5, &Button7, &Button8};
    const char* databaseNames[] = {"Button3", "Button4", "Button5", "Button7", "Button8"};
    const QRect databaseGeometry[] = {{250, 27, 168, 25},
                                      {13, 59, 168, 25},
                                      {250, 59, 168, 25},
                                      {13, 91, 168, 27},
                                      {250, 91, 168, 27}};
    for (std::size_t i = 0; i < product::kDatabases.size(); ++i) {
        const product::Database* database = product::kDatabases[i];
        *databaseButtons[i] = actionButton(
            GroupBox1, databaseNames[i], msg::kCreateDatabasePrefix + std::string(database->name),
            databaseGeometry[i], {ActionId::CreateDatabase, database});
    }
    Button11 = actionButton(GroupBox1, "Button11", msg::kCaptionBeforePrefoliar, {16, 128, 105, 25},
                            {ActionId::BeforePrefoliar});
    Button9 = actionButton(GroupBox1, "Button9", msg::kCaptionUpgradeCorsal, {128, 128, 209, 25},
                           {ActionId::UpgradeCorsal});
    Button10 = actionButton(GroupBox1, "Button10", msg::kCaptionRouteMonth, {344, 128, 75, 25},
                            {ActionId::RouteMonth});
    Button10->hide();

    GroupBox2 = new QGroupBox(QStringLiteral("Migración de datos desde MSAccsess"), Panel1);
    GroupBox2->setObjectName("GroupBox2");
    GroupBox2->setGeometry(9, 219, 433, 143);
    // A source accepted and opened enables Migrar; a migration done disables it; anything
    // else leaves it as it was.
    Button1 = actionButton(GroupBox2, "Button1", msg::kCaptionChooseSource, {9, 27, 272, 25},
                           {ActionId::ChooseDesktopFile}, [this](Outcome o) {
                               if (o == Outcome::Done) Migrar->setEnabled(true);
                           });
    Migrar = actionButton(GroupBox2, "Migrar", msg::kCaptionMigrate, {289, 27, 137, 25},
                          {ActionId::Migrate}, [this](Outcome o) {
                              if (o == Outcome::Done) Migrar->setEnabled(false);
                          });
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
}

QPushButton* TfrmMain::actionButton(QWidget* parent, const char* name, const std::string& caption,
                                    QRect geometry, actions::Request request, After after) {
    QPushButton* button = makeButton(parent, name, caption, geometry);
    connect(button, &QPushButton::clicked, this, [this, request, after] {
        start([this, request](
                  actions::ActionContext& context) { return catalogue_->run(request, context); },
              after);
    });
    return button;
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // FormShow: numbers are written with "." whatever the user's locale says; then what both
    // front ends do at start. With the data source in place its button is not needed; without
    // it, only that button stays usable.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    start(
        [this](actions::ActionContext& context) {
            return catalogue_->startUp(context) ? actions::Outcome::Done : actions::Outcome::Failed;
        },
        [this](actions::Outcome o) {
            if (o == actions::Outcome::Done) {
                Button6->setEnabled(false);
            } else {
                Panel1->setEnabled(false);
            }
        });
}

bool TfrmMain::onWindowThread() const { return QThread::currentThread() == thread(); }

void TfrmMain::start(Work work, After after) {
    if (busy_) return;  // one action at a time, as the window takes no input meanwhile
    busy_ = true;
    typedPassword_ = edClave->text().toStdString();
    qApp->installEventFilter(this);
    progressTimer_->start();
    const auto run = [this, work = std::move(work), after = std::move(after),
                      folder = QCoreApplication::applicationDirPath().toStdString()] {
        actions::ActionContext context{dialogsRelay_, progressRelay_, session_, credentials_,
                                       profile_,      folder,         &stop_};
        const actions::Outcome outcome = work(context);
        QMetaObject::invokeMethod(
            this, [this, outcome, after] { finish(outcome, after); }, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(workerContext_, run, Qt::QueuedConnection);
}

void TfrmMain::finish(actions::Outcome outcome, const After& after) {
    busy_ = false;
    progressTimer_->stop();
    progressRelay_.drawNow();
    qApp->removeEventFilter(this);
    if (after && !stop_) after(outcome);
    emit actionFinished();
    if (closeWhenDone_) close();
}

void TfrmMain::interruptAndClose() {
    stop_ = true;
    closeWhenDone_ = true;
    if (busy_) {
        // A dialog the action is waiting on is answered No (its box closes).
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
        return;  // finish() closes the window
    }
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // The window closes once the action has ended, never in the middle of it.
    if (busy_) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (busy_ && isInput(event) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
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

// The window's thread is free while an action runs: what changed is painted with the next
// turn of its event loop.
void TfrmMain::paintStatus() {
    l1->update();
    l2->update();
    PB->update();
}

void TfrmMain::paintWindow() { update(); }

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
