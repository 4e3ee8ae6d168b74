// Program entry: the command line, the start-up steps and the message loop.
#pragma once

#include <QString>
#include <QStringList>

class QApplication;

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

// Creates the windows, runs the message loop until the main window closes, returns 0.
int RunKestrix(QApplication& app);

}  // namespace kstx
