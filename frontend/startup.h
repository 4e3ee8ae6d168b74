// What the program settles before it opens a window: the informational options and
// which display platform it runs on.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kstx {

// The text `kstx --help` prints.
QString HelpText();

// Answers `--help` or `--version`, given alone, on standard output and returns the exit
// status; nothing for any other command line (which names a ROM image).
std::optional<int> AnswerInfoOption(int argc, char** argv);

// The Qt platform to run on, given the environment: empty keeps Qt's own choice. On a
// Wayland desktop with XWayland at hand the answer is "xcb", unless the user chose.
QByteArray PlatformFor(const QByteArray& chosenPlatform, const QByteArray& waylandDisplay,
                       const QByteArray& x11Display);

// Sets QT_QPA_PLATFORM from PlatformFor and this process's environment.
void ChoosePlatform();

}  // namespace kstx
