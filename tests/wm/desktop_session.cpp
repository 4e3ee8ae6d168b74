#include "desktop_session.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

namespace kstx::test {

namespace {

constexpr int kWaitMs = 30000;

int Spawn(const std::vector<std::string>& command, int keepFd = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) close(fd);
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

void End(int& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

DesktopSession::DesktopSession() {
    // Other programs may be starting X servers at the same moment: a start that loses
    // a race for a display is tried again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        error_.clear();
        if (Start()) return;
        Stop();
    }
}

bool DesktopSession::Start() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error_ = "cannot create a pipe";
        return false;
    }
    // Xvfb picks a free display and writes its number to the pipe once it accepts clients.
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                   "1024x768x24", "-nolisten", "tcp"},
                  pipeFds[1]);
    close(pipeFds[1]);
    std::string display;
    pollfd ready{pipeFds[0], POLLIN, 0};
    char c;
    while (poll(&ready, 1, kWaitMs) > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        display += c;
    close(pipeFds[0]);
    if (display.empty()) {
        error_ = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    // On a busy machine openbox now and then fails to open a display that Xvfb has just
    // reported and that takes clients a moment later: it is started again then.
    for (int attempt = 0; attempt < 3; ++attempt) {
        openbox_ = Spawn({"openbox", "--sm-disable"});
        // Up once it has announced itself on the root window; gone when it could not start.
        bool ended = false;
        WaitFor([&] {
            ended = waitpid(openbox_, nullptr, WNOHANG) == openbox_;
            return ended || CommandOutput("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"})
                                .contains("window id");
        });
        if (!ended) break;
        openbox_ = -1;
        QTest::qWait(100 * (attempt + 1));
    }
    if (openbox_ < 0 || !CommandOutput("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")) {
        error_ = "openbox did not start (are the openbox and x11-utils packages installed?)";
        return false;
    }
    return true;
}

DesktopSession::~DesktopSession() { Stop(); }

void DesktopSession::Stop() {
    End(openbox_);
    End(xvfb_);
}

QString CommandOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitCode() != 0) return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::vector<unsigned long> ClientStacking() {
    const QString text = CommandOutput("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
    std::vector<unsigned long> windows;
    static const QRegularExpression id("0x[0-9a-fA-F]+");
    for (auto match = id.globalMatch(text); match.hasNext();)
        windows.push_back(match.next().captured().toULong(nullptr, 16));
    return windows;
}

unsigned long XWindowOf(const QWidget& widget) {
    // QWidget::winId() can go stale when a native window is replaced; the QWindow's is live.
    return widget.windowHandle() ? widget.windowHandle()->winId() : 0;
}

bool WaitUntilAbove(const QWidget& upper, const QWidget& lower) {
    return WaitFor([&] {
        const auto stack = ClientStacking();
        const auto up = std::find(stack.begin(), stack.end(), XWindowOf(upper));
        const auto down = std::find(stack.begin(), stack.end(), XWindowOf(lower));
        return up != stack.end() && down != stack.end() && up > down;
    });
}

bool KeptAboveByTheWindowManager(const QWidget& widget) {
    return WaitFor([&] {
        return CommandOutput("xprop", {"-id", QString::number(XWindowOf(widget)), "_NET_WM_STATE"})
            .contains("_NET_WM_STATE_ABOVE");
    });
}

bool XdoTool(const QStringList& arguments) {
    QProcess process;
    process.start("xdotool", arguments);
    return process.waitForFinished(kWaitMs) && process.exitCode() == 0;
}

bool WaitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kWaitMs); }

}  // namespace kstx::test
