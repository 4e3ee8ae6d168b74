#include "program.h"

#include "emuwnd.h"
#include "hooks.h"

#include <QApplication>

#include <exception>

namespace kstx {

QString CommandLineTail(const QStringList& arguments) { return arguments.mid(1).join(' '); }

CommandLine ParseCommandLine(const QString& tail) {
    CommandLine commandLine;
    if (tail.isEmpty()) return commandLine;
    commandLine.given = true;
    commandLine.path = tail;
    if (tail.startsWith('"')) commandLine.path = tail.mid(1).chopped(1);
    return commandLine;
}

void StoreLastEmuVersion() {
    const auto settings = OpenSettings("Palorn");
    settings->setValue("LastEmuVersion", KSTX_VERSION);
    settings->sync();
}

int RunKestrix(QApplication& app) {
    try {
        QApplication::setApplicationDisplayName("Kestrix");
        const CommandLine commandLine = ParseCommandLine(CommandLineTail(app.arguments()));
        TEmuWnd EmuWnd(commandLine);
        StoreLastEmuVersion();
        EmuWnd.show();
        app.exec();
    } catch (const std::exception& error) {
        Hooks().showError(nullptr, "Kestrix", QString::fromLocal8Bit(error.what()));
    }
    return 0;
}

}  // namespace kstx
