// What the program asks of the desktop besides its own windows: message boxes, the
// choice of ROM files and the settings store. Tests replace the first two with
// recorders and point the settings at a temporary folder, so nothing blocks or
// touches the user's own settings.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace kstx {

struct FrontHooks {
    // A modal error box (error icon, OK button).
    std::function<void(QWidget* owner, const QString& caption, const QString& text)> showError;
    // The open-file dialog for ROM images; the chosen files, or none when cancelled.
    std::function<QStringList(QWidget* owner)> chooseRomFiles;
    // Folder that holds the settings files; empty means the user's configuration folder.
    QString settingsFolder;
};

// The hooks in use; they start as the real dialogs and the user's configuration folder.
FrontHooks& Hooks();

// The settings of one application of the program's organisation ("KSTX" or "Palorn"),
// an INI file in the user's scope: <settings folder>/Vantrel/<application>.conf. A
// link is followed to the file it names. A path that is neither a regular file nor
// missing (a folder, pipe, socket or device, also through a link), or a file that
// cannot be read, is neither read nor written: the settings then live in memory only,
// the program runs on its defaults, and says so once (through Hooks().showError).
std::unique_ptr<QSettings> OpenSettings(const QString& application);

}  // namespace kstx
