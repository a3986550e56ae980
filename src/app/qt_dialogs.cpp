/*
 * Implements the program's dialogs with Qt's widgets. Message and error boxes carry one Spanish
 * accept button, the question box offers Sí and No with No as default, and file opening uses Qt's
 * own dialog built from a filter request. Every box has the caption CrearBD and takes as parent
 * whatever widget setParent last gave, which is null until it is called. installSpanishTranslation
 * loads Qt's Spanish catalogue so that its built-in texts match.
 */
#include "app/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace crearbd::app {
namespace {

// The caption of every dialog.
QString title() { return QStringLiteral("CrearBD"); }

// The box is modal: exec returns only once the user closes it, so the calling thread waits for the
// answer.
void show(QWidget* parent, QMessageBox::Icon icon, const std::string& text) {
    QMessageBox box(icon, title(), QString::fromStdString(text), QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    box.exec();
}

}  // namespace

void QtDialogs::message(const std::string& text) { show(parent_, QMessageBox::Information, text); }

void QtDialogs::error(const std::string& text) { show(parent_, QMessageBox::Critical, text); }

bool QtDialogs::confirm(const std::string& text) {
    QMessageBox box(QMessageBox::Question, title(), QString::fromStdString(text),
                    QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("Sí"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    // Pressing Enter without choosing declines.
    box.setDefaultButton(no);
    box.exec();
    // Any way of closing other than clicking Sí returns false.
    return box.clickedButton() == yes;
}

std::optional<std::string> QtDialogs::openFile(const interaction::FileDialogRequest& request) {
    QString patterns = QString::fromStdString(request.filterPatterns);
    // The request lists patterns split by semicolons, while Qt's name filter wants spaces:
    // "*.a;*.b" becomes "*.a *.b".
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QFileDialog dialog(parent_, QStringLiteral("Abrir"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // For example, description "Datos" with those patterns gives "Datos (*.a *.b)".
    dialog.setNameFilter(QString::fromStdString(request.filterDescription) + " (" + patterns + ")");
    if (!request.defaultExtension.empty()) {
        QString ext = QString::fromStdString(request.defaultExtension);
        // setDefaultSuffix takes the bare suffix, so "*.a" becomes "a".
        ext.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
        dialog.setDefaultSuffix(ext);
    }
    // A cancelled dialog, or an accepted one with nothing selected, gives no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void installSpanishTranslation() {
    // Parented to qApp, so the translator lives as long as the application. If loading fails,
    // nothing is installed and Qt's texts stay in their default language.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    }
}

}  // namespace crearbd::app
