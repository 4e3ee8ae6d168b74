// Program entry: the command line, the start-up steps and the message loop.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QApplication;
class QGuiApplication;
class QSocketNotifier;

namespace kstx {

// The ROM image named on the command line.
struct CommandLine {
    bool given = false;  // the command line was not empty
    QString path;
};

// The command-line tail: the arguments after the program's own name, as one line.
QString CommandLineTail(const QStringList& arguments);

// One path, taken whole. A tail that starts with a double quote loses it and its last
// character (the closing quote); nothing else is parsed, so spaces stay in the path.
CommandLine ParseCommandLine(const QString& tail);

// Records the program version in the "Palorn" settings, on every start.
void StoreLastEmuVersion();

// Ends the program through its normal close path (battery save and settings written)
// when it is asked to end from outside: SIGTERM (logout, shutdown, kill), SIGINT,
// SIGHUP, and the desktop session's request to save its data. A signal handler only
// writes a byte to a pipe; the event loop reads it on the GUI thread and quits. One
// at a time; the signals' previous actions come back with its end.
class QuitOnSessionEnd {
public:
    explicit QuitOnSessionEnd(QGuiApplication& app);
    ~QuitOnSessionEnd();
    QuitOnSessionEnd(const QuitOnSessionEnd&) = delete;
    QuitOnSessionEnd& operator=(const QuitOnSessionEnd&) = delete;

    // True once an end was asked for. A request met during start-up (in a message
    // box's own loop, before the main loop runs) cannot quit a loop: the caller must
    // then not start the main one.
    bool Requested() const { return requested_; }

private:
    void Quit();

    std::unique_ptr<QSocketNotifier> notifier_;
    bool requested_ = false;
};

// Creates the windows, runs the message loop until the main window closes or the
// session ends, returns 0.
int RunKestrix(QApplication& app);

}  // namespace kstx
