#include "qthost.h"

#include "breakpointfile.h"
#include "debugger/ui/debugwarndlg.h"
#include "debugger/ui/debugwnd.h"
#include "lcdcanvas.h"
#include "sdlaudio.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QWindow>

#include <memory>

namespace kstx {

namespace {

bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// A window opened for `owner` is kept above it by the window manager, in the owner's
// stacking layer, so "Stay on top" on the owner cannot hide it.
void KeepAboveOwner(QWidget& window, QWidget* owner) {
    if (!owner) return;
    window.winId();  // the native window must exist to carry its parent
    owner->window()->winId();
    window.windowHandle()->setTransientParent(owner->window()->windowHandle());
}

// Puts `window` in or out of the stay-on-top layer in place; re-creating its native
// window would hide it and orphan the dialogs kept above it.
void SetStaysOnTop(QWidget& window, bool onTop) {
    if (window.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    window.overrideWindowFlags(flags);
    if (QWindow* native = window.windowHandle()) native->setFlags(flags);
}

constexpr char kAudioReportedKey[] = "AudioMissingReported";

// The settings are read only from a regular file (or none yet): anything else in its
// place, a pipe for instance, could block the program.
std::unique_ptr<QSettings> OpenSettingsFile(const QString& path) {
    const QFileInfo file(path);
    if (file.exists() && !file.isFile()) return nullptr;
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

QtHost::QtHost()
    : settingsFile_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                    "/Vantrel/Palorn.conf") {}

QtHost::~QtHost() {
    // The process-wide host dies after main() has destroyed the QApplication; widgets
    // cannot be deleted then, and the process is ending anyway.
    if (!HaveWidgets()) return;
    delete canvas_.data();
    delete debugWnd_.data();
    delete warnDlg_.data();
}

TDebugWnd* QtHost::DebugWindow() const { return debugWnd_; }
TDebugWarnDlg* QtHost::WarningDialog() const { return warnDlg_; }
LcdCanvas* QtHost::Canvas() const { return canvas_; }

QWidget* QtHost::HostWindow() const { return hostWindow_; }

QtHost* QtHost::Installed() { return dynamic_cast<QtHost*>(&CurrentHost()); }

void QtHost::SetMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }

void QtHost::SetSettingsFile(const QString& path) { settingsFile_ = path; }

bool QtHost::SuppressAudioReport() {
    if (!audioFailed_) return false;
    audioFailed_ = false;
    if (audioReported_) return true;
    audioReported_ = true;
    const auto settings = OpenSettingsFile(settingsFile_);
    if (!settings) return false;
    const bool reportedBefore = settings->value(kAudioReportedKey).toString() == "1";
    if (!reportedBefore) {
        settings->setValue(kAudioReportedKey, 1);
        settings->sync();
    }
    return reportedBefore;
}

void QtHost::MessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                        MsgIcon icon) {
    if (SuppressAudioReport()) return;
    if (messageHook_)
        messageHook_(owner, caption, text, icon);
    else
        ShowMessageBox(owner, caption, text, icon);
}

void QtHost::ShowMessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                            MsgIcon icon) {
    if (!HaveWidgets()) {
        Host::MessageBox(owner, caption, text, icon);
        return;
    }
    QMessageBox::Icon qtIcon = QMessageBox::Information;
    if (icon == MsgIcon::Error) qtIcon = QMessageBox::Critical;
    if (icon == MsgIcon::Warning) qtIcon = QMessageBox::Warning;
    if (icon == MsgIcon::None) qtIcon = QMessageBox::NoIcon;
    QMessageBox box(qtIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, OwnerWindow(owner));
    box.exec();
}

QWidget* QtHost::OwnerWindow(MsgOwner owner) const {
    if (owner == MsgOwner::DebuggerWindow && debugWnd_) return debugWnd_;
    return hostWindow_;
}

void QtHost::BindWindow(intptr_t window) {
    auto* widget = reinterpret_cast<QWidget*>(window);
    hostWindow_ = widget;
    if (!widget) {
        ReleaseWindow();
        return;
    }
    if (!canvas_)
        canvas_ = new LcdCanvas(widget);
    else if (canvas_->parentWidget() != widget)
        canvas_->setParent(widget);  // the window was recreated: follow it
    canvas_->raise();
    canvas_->show();
}

void QtHost::ReleaseWindow() { delete canvas_.data(); }

void QtHost::PaintBitmap(const uint16_t* pixels, int width, int height, int stridePixels, int x,
                         int y, int changedTop, int changedBottom) {
    if (canvas_) canvas_->Present(pixels, width, height, stridePixels, x, y, changedTop, changedBottom);
}

void QtHost::CreateDebuggerWindows() {
    if (!HaveWidgets() || debugWnd_) return;
    debugWnd_ = new TDebugWnd;
    warnDlg_ = new TDebugWarnDlg;
    // The window program keeps each game's breakpoints beside it between sessions.
    KeepBreakpointsPerGame(true);
}

void QtHost::ShowDebugger() {
    if (!debugWnd_) return;
    // It works beside the console, in the console's stacking layer, so that "Stay on top"
    // hides neither it nor its dialogs; and it takes the keyboard at once, so that its
    // keys (F5, F7, F8) reach it rather than the console.
    SetStaysOnTop(*debugWnd_,
                  hostWindow_ && hostWindow_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    debugWnd_->show();
    debugWnd_->raise();
    debugWnd_->activateWindow();
}

void QtHost::HideDebugger() {
    if (debugWnd_) debugWnd_->hide();
}

void QtHost::RefreshDebugger() {
    if (debugWnd_) debugWnd_->Update();
}

bool QtHost::DebuggerVisible() { return debugWnd_ && debugWnd_->isVisible(); }

bool QtHost::RunWarningDialog(int32_t* checks) {
    if (!warnDlg_) return false;
    KeepAboveOwner(*warnDlg_, hostWindow_);
    if (warnDlg_->exec() != QDialog::Accepted) return false;
    warnDlg_->GetChecks(checks);
    return true;
}

int QtHost::AudioDeviceCount() {
    const int count = SdlAudioDeviceCount();
    audioFailed_ = count <= 0;
    return count;
}

Host::AudioFormat QtHost::AudioOpen() {
    const int rate = SdlAudioOpen();
    audioFailed_ = rate == 0;
    if (rate != 0) ForgetAudioReport();
    return {rate, true};
}

void QtHost::ForgetAudioReport() {
    // A device works again: the next time none does, that is news worth a message.
    audioReported_ = false;
    const auto settings = OpenSettingsFile(settingsFile_);
    if (!settings || !settings->contains(kAudioReportedKey)) return;
    settings->remove(kAudioReportedKey);
    settings->sync();
}

int QtHost::AudioQueuedFrames() { return SdlAudioQueuedFrames(); }
void QtHost::AudioPush(const int16_t* frames, int count) { SdlAudioPush(frames, count); }
void QtHost::AudioClose() { SdlAudioClose(); }

}  // namespace kstx
