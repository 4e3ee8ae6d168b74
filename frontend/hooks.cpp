#include "hooks.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace kstx {

namespace {

void ShowErrorBox(QWidget* owner, const QString& caption, const QString& text) {
    QMessageBox::critical(owner, caption, text);
}

QStringList ChooseRomFilesWithDialog(QWidget* owner) {
    QFileDialog dialog(owner, QString(), QDir::currentPath(), "Gameboy ROMs (*.gb *.gbc)");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDefaultSuffix("gb");
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

}  // namespace

FrontHooks& Hooks() {
    static FrontHooks hooks{ShowErrorBox, ChooseRomFilesWithDialog, QString()};
    return hooks;
}

std::unique_ptr<QSettings> OpenSettings(const QString& application) {
    QString folder = Hooks().settingsFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + "/Vantrel/" + application + ".conf",
                                       QSettings::IniFormat);
}

}  // namespace kstx
