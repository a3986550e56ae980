#pragma once

#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "actions/catalogue.h"
#include "app/thread_relays.h"
#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "odbc/host_profile.h"
#include "odbc/superuser_session.h"
#include "platform/credentials.h"
#include "platform/desktop/desktop_source.h"

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace crearbd::app {

// The tool's one window. It owns every component the actions use (buttons, password box,
// status labels, progress bar, the superuser session ConecPos and, through the catalogue,
// ConecAcc) and maps each button onto an action of the catalogue, which runs on a worker
// thread: meanwhile the window paints, can be moved and answers, but its controls take no
// input, as nothing could be clicked during an action. Each component carries its name as
// its object name. Whatever an action lets through is shown in an error box and the window
// stays usable.
class TfrmMain : public QWidget, public interaction::Progress {
    Q_OBJECT

  public:
    TfrmMain(odbc::HostProfile profile, platform::Credentials credentials,
             interaction::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The bare name of the last accepted desktop source, empty until one is accepted.
    std::string ficheroOrigen() const { return catalogue_->desktopChoice().fileName(); }
    // The file ConecAcc has open, empty when it is closed.
    std::string conecAccPath() const { return catalogue_->desktopChoice().openPath(); }

    // ConecPos and ConectarPos, with the password typed into edClave.
    odbc::SuperuserSession& session() { return session_; }

    // Whether an action is running (started by a button or by the window's first show).
    bool busy() const { return busy_; }
    // Ends the running action as soon as it can (rolled back where it changes the server;
    // no further dialog is shown), then closes the window.
    void interruptAndClose();

    // Progress, drawn on the window's thread: the status pair l1/l2 and the bar PB.
    void setStatus(const std::string& phase, const std::string& object) override;
    void setStatusPhase(const std::string& phase) override;
    void setStatusObject(const std::string& object) override;
    void setProgressMaximum(long long maximum) override;
    void setProgress(long long position) override;
    void stepProgress(long long amount = 1) override;
    long long progress() const override { return position_; }
    void paintStatus() override;
    void paintWindow() override;

  signals:
    // An action has ended and the window has taken its outcome.
    void actionFinished();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using Work = std::function<actions::Outcome(actions::ActionContext&)>;
    using After = std::function<void(actions::Outcome)>;

    void buildComponents();
    QPushButton* actionButton(QWidget* parent, const char* name, const std::string& caption,
                              QRect geometry, actions::Request request, After after = nullptr);
    // Runs `work` on the worker thread, then `after` with its outcome on the window's.
    void start(Work work, After after);
    void finish(actions::Outcome outcome, const After& after);
    bool onWindowThread() const;

    odbc::HostProfile profile_;
    platform::Credentials credentials_;
    interaction::Dialogs& dialogs_;
    // What a running action sees of the window.
    ProgressRelay progressRelay_;
    DialogsRelay dialogsRelay_;
    odbc::SuperuserSession session_;
    // Used on the worker thread only, and gone with it.
    std::unique_ptr<actions::Catalogue> catalogue_ = std::make_unique<actions::Catalogue>();
    QTimer* progressTimer_ = nullptr;
    // The one worker thread, for the window's whole life: the desktop reader a choice
    // starts lives as long as the thread that started it.
    QThread* worker_ = nullptr;
    QObject* workerContext_ = nullptr;  // lives on worker_, where the actions run
    bool busy_ = false;
    // The password typed when the running action started: the worker reads no widget.
    std::string typedPassword_;
    // Set when the window is going away: the running action ends at its next statement or
    // step, and shows nothing more.
    std::atomic<bool> stop_{false};
    bool closeWhenDone_ = false;
    // The bar's position as the actions count it; PB is moved only when what it draws
    // changes, so that a step of a long table costs nothing the user cannot see.
    long long position_ = 0;
    long long maximum_ = 1;
    bool shown_ = false;

    QFrame* Panel2 = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* Button6 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edClave = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Migrar = nullptr;
    QProgressBar* PB = nullptr;
    QLabel* l1 = nullptr;
    QLabel* l2 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button11 = nullptr;
};

}  // namespace crearbd::app
