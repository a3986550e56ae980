#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "interaction/dialogs.h"
#include "interaction/progress.h"
#include "migration/source_rules.h"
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

namespace crearbd::app {

// The tool's one window. It owns every component the actions use (buttons, password box,
// status labels, progress bar, the connections ConecPos and ConecAcc) and forwards each
// click to the library that does the work, handing it the dialogs, the superuser session
// and itself as the place that shows progress. Each component carries its name as its
// object name. Whatever a click handler lets through is shown in an error box and the
// window stays usable.
class TfrmMain : public QWidget, public interaction::Progress {
    Q_OBJECT

  public:
    TfrmMain(odbc::HostProfile profile, platform::Credentials credentials,
             interaction::Dialogs& dialogs, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The bare name of the last accepted desktop source, empty until one is accepted.
    std::string ficheroOrigen() const {
        return origen_ ? std::string(origen_->fileName) : std::string();
    }
    // The file ConecAcc has open, empty when it is closed.
    std::string conecAccPath() const { return conecAcc_ ? conecAcc_->path() : std::string(); }

    // ConecPos and ConectarPos, with the password typed into edClave.
    odbc::SuperuserSession& session() { return session_; }

    // Progress: the status pair l1/l2 and the bar PB.
    void setStatus(const std::string& phase, const std::string& object) override;
    void setStatusPhase(const std::string& phase) override;
    void setStatusObject(const std::string& object) override;
    void setProgressMaximum(long long maximum) override;
    void setProgress(long long position) override;
    void stepProgress(long long amount = 1) override;
    long long progress() const override { return position_; }
    void paintStatus() override;
    void paintWindow() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildComponents();
    // The default handler: runs a click handler, showing what it lets through.
    void guarded(const std::function<void()>& handler);

    void FormShow();
    void Button6Click();
    void Button2Click();
    void crearBaseClick(const std::string& name);
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button1Click();
    void MigrarClick();

    odbc::HostProfile profile_;
    platform::Credentials credentials_;
    interaction::Dialogs& dialogs_;
    odbc::SuperuserSession session_;
    // The bar's position as the actions count it; PB is moved only when what it draws
    // changes, so that a step of a long table costs nothing the user cannot see.
    long long position_ = 0;
    long long maximum_ = 1;
    // ConecAcc: the desktop source, open from its choice until the next one.
    std::optional<platform::DesktopSource> conecAcc_;
    const migration::SourceKind* origen_ = nullptr;  // FicheroOrigen
    std::string ficheroOrigenPath_;                  // with the kind, the attributes of ConecAcc
    std::string ficheroOrigenClave_;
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
