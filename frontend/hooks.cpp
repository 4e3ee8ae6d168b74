#include "hooks.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

// Why the settings at `path` must be left alone, or empty when they may be read and
// written; `target` is then the file the path names once links are followed. A file
// not there yet is fine: the first write makes it. Anything else than a regular file
// is refused before it is opened: a pipe would hold the start up for ever, and a
// device or folder must never be replaced by a settings file.
QString SettingsFileRefusal(const QString& path, QString& target) {
    target = path;
    for (int hop = 0; QFileInfo(target).isSymLink(); ++hop) {
        if (hop == kMaxLinkHops) return QString::fromLocal8Bit(std::strerror(ELOOP));
        target = QFileInfo(target).symLinkTarget();
    }
    const QByteArray file = QFile::encodeName(target);
    struct stat status {};
    if (stat(file.constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (S_ISDIR(status.st_mode)) return "it is a folder";
    if (S_ISFIFO(status.st_mode)) return "it is a named pipe";
    if (S_ISSOCK(status.st_mode)) return "it is a socket";
    if (!S_ISREG(status.st_mode)) return "it is a device";
    // One that cannot be read would be replaced, and lost, on the first write.
    const int fd = open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    close(fd);
    return {};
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
    const QString path = folder + "/Vantrel/" + application + ".conf";
    QString target;
    const QString refusal = SettingsFileRefusal(path, target);
    if (refusal.isEmpty())
        // The file a link names: QSettings writes by renaming a new file into place,
        // which would otherwise replace the link itself.
        return std::make_unique<QSettings>(target, QSettings::IniFormat);
    static QSet<QString> told;
    if (!told.contains(path)) {
        told.insert(path);
        Hooks().showError(nullptr, "Kestrix",
                          QString("The settings file \"%1\" cannot be used (%2): Kestrix runs on its "
                                  "default settings and leaves the file as it is.")
                              .arg(path, refusal));
    }
    // No file name: values live in memory only, and nothing is read or written.
    return std::make_unique<QSettings>(QString(), QSettings::IniFormat);
}

}  // namespace kstx
