/*
 * Answers the informational options and picks Qt's display platform through the environment. Both
 * work from plain arguments and variables, so neither needs a QApplication. The platform rule
 * depends on its three values alone; ChoosePlatform reads and writes the environment around it.
 */
#include "startup.h"

#include <cstdio>
#include <cstring>

namespace kstx {

QString HelpText() {
    return QString(
               "Usage: kstx [ROM]\n"
               "Kestrix %1: a Game Boy and Game Boy Color emulator with a built-in debugger.\n"
               "\n"
               "  ROM         a cartridge image (*.gb, *.gbc) to load at start; the whole\n"
               "              command line after the program's name is taken as one path\n"
               "  --help      show this help and exit\n"
               "  --version   show the version number and exit\n"
               "\n"
               "Keys: arrows for the direction pad, Z for B, X for A, Enter for Start, S for\n"
               "Select, Tab held for fast-forward (Options > Controls... changes them; a gamepad\n"
               "works too); F10 loads a ROM, F11 opens the debugger, F12 the debug warnings,\n"
               "Escape leaves full screen; the Menu key, Shift+F10 or a right click opens the\n"
               "menu. A .gb or .gbc file dropped on the console is loaded.\n"
               "\n"
               "On a Wayland desktop kstx runs through XWayland, which keeps the console's shape,\n"
               "its place and \"Stay on top\"; QT_QPA_PLATFORM=wayland runs it natively.\n")
        .arg(KSTX_VERSION);
}

// An empty result means the start goes on, while 0 is an exit status, so the two must be kept
// apart. Only a single, exactly spelled argument counts: "--help x" makes argc 3 and gets no
// answer here.
std::optional<int> AnswerInfoOption(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("kstx %s\n", KSTX_VERSION);
        return 0;
    }
    return std::nullopt;
}

// With nothing chosen, "wayland-0" and ":0" give "xcb"; without an X display the result stays
// empty. A chosen "wayland" comes back unchanged.
QByteArray PlatformFor(const QByteArray& chosenPlatform, const QByteArray& waylandDisplay,
                       const QByteArray& x11Display) {
    // A native Wayland window can neither place itself, nor stay on top, nor keep its
    // shape without compositing tricks; XWayland gives all three.
    if (chosenPlatform.isEmpty() && !waylandDisplay.isEmpty() && !x11Display.isEmpty())
        return "xcb";
    return chosenPlatform;
}

// Must run before the QApplication is constructed, which reads the variable. Unset and empty
// variables both read as empty here, and an empty answer writes nothing.
void ChoosePlatform() {
    const QByteArray platform = PlatformFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"),
                                            qgetenv("DISPLAY"));
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}

}  // namespace kstx
