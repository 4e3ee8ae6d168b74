// A real X desktop for tests: Xvfb with the openbox window manager, started by the test
// program itself, and what the window manager shows of its windows (stacking, state).
#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kstx::test {

class DesktopSession {
public:
    // Starts Xvfb on a free display and openbox on it, and sets DISPLAY for this process.
    // On failure, Error() says what went wrong and nothing is left running.
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    bool Running() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

private:
    bool Start();
    void Stop();

    int xvfb_ = -1;
    int openbox_ = -1;
    std::string error_;
};

// The output of a command, or empty when it failed to run.
QString CommandOutput(const QString& program, const QStringList& arguments);

// The managed client windows from bottom to top, as the window manager stacks them.
std::vector<unsigned long> ClientStacking();

// The X window of a shown top-level widget.
unsigned long XWindowOf(const QWidget& widget);

// Whether the window manager stacks `upper` above `lower`; waits for it, because the
// window manager works in its own time.
bool WaitUntilAbove(const QWidget& upper, const QWidget& lower);

// Whether the window manager holds `widget` in the stay-on-top layer.
bool KeptAboveByTheWindowManager(const QWidget& widget);

// Runs xdotool with `arguments`; true when it succeeded.
bool XdoTool(const QStringList& arguments);

// Polls `condition` with events processed in between, for a generous while: a busy
// machine is slow, so nothing here depends on how long things take.
bool WaitFor(const std::function<bool()>& condition);

}  // namespace kstx::test
