/*
 * Runs the window program from its command line to its exit, and lets termination signals and the
 * end of a session stop it through the Qt event loop. The signal handler only writes a byte to a
 * pipe; a notifier on the loop reads it and calls Quit. RunKestrix sets this up before building
 * the window, so a request made meanwhile is not lost.
 */
#include "program.h"

#include "emuwnd.h"
#include "hooks.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <exception>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

namespace kstx {

QString CommandLineTail(const QStringList& arguments) { return arguments.mid(1).join(' '); }

CommandLine ParseCommandLine(const QString& tail) {
    CommandLine commandLine;
    if (tail.isEmpty()) return commandLine;
    commandLine.given = true;
    commandLine.path = tail;
    // The surrounding quotes go: "/roms/a b.gb" becomes /roms/a b.gb.
    if (tail.startsWith('"')) commandLine.path = tail.mid(1).chopped(1);
    return commandLine;
}

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gQuitPipe[2] = {-1, -1};
struct sigaction gPreviousActions[std::size(kQuitSignals)];

void OnQuitSignal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int savedErrno = errno;
    const char byte = 1;
    // Nothing else is safe in a handler; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = write(gQuitPipe[1], &byte, 1);
    errno = savedErrno;
}

}  // namespace

QuitOnSessionEnd::QuitOnSessionEnd(QGuiApplication& app) {
    // On failure notifier_ stays null, no handler is installed and the destructor has nothing to
    // undo. O_NONBLOCK lets the draining loop end and keeps the handler from blocking.
    if (pipe2(gQuitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(gQuitPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (read(gQuitPipe[0], bytes, sizeof bytes) > 0) {
        }
        Quit();
    });
    // Installed before SDL starts its audio: SDL leaves handlers it finds in place.
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &action, &gPreviousActions[i]);
    // The end of a desktop session: Qt 6 no longer closes the windows by itself.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, notifier_.get(), [this] { Quit(); });
}

QuitOnSessionEnd::~QuitOnSessionEnd() {
    if (!notifier_) return;
    // Handlers go back before the pipe closes, or a late signal would write to a closed
    // descriptor.
    for (size_t i = 0; i < std::size(kQuitSignals); ++i) sigaction(kQuitSignals[i], &gPreviousActions[i], nullptr);
    notifier_.reset();
    close(gQuitPipe[0]);
    close(gQuitPipe[1]);
    gQuitPipe[0] = gQuitPipe[1] = -1;
}

void QuitOnSessionEnd::Quit() {
    // quit() does nothing before the event loop runs, so the flag keeps an early request for
    // RunKestrix to test.
    requested_ = true;
    QCoreApplication::quit();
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
        QuitOnSessionEnd sessionEnd(app);
        TEmuWnd EmuWnd(commandLine);
        StoreLastEmuVersion();
        EmuWnd.show();
        if (!sessionEnd.Requested()) app.exec();
    } catch (const std::exception& error) {
        Hooks().showError(nullptr, "Kestrix", QString::fromLocal8Bit(error.what()));
    }
    return 0;
}

}  // namespace kstx
