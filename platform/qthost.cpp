#include "qthost.h"

#include "debugger/ui/debugwarndlg.h"
#include "debugger/ui/debugwnd.h"
#include "lcdcanvas.h"
#include "sdlaudio.h"

#include <QApplication>
#include <QMessageBox>

namespace kstx {

namespace {
bool HaveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }
}  // namespace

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

QtHost* QtHost::Installed() { return dynamic_cast<QtHost*>(&CurrentHost()); }

void QtHost::SetMessageHook(MessageHook hook) { messageHook_ = std::move(hook); }

void QtHost::MessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                        MsgIcon icon) {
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
    QWidget* parent = owner == MsgOwner::DebuggerWindow ? debugWnd_.data() : nullptr;
    QMessageBox box(qtIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Ok, parent);
    box.exec();
}

void QtHost::BindWindow(intptr_t window) {
    auto* widget = reinterpret_cast<QWidget*>(window);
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
                         int y) {
    if (canvas_) canvas_->Present(pixels, width, height, stridePixels, x, y);
}

void QtHost::CreateDebuggerWindows() {
    if (!HaveWidgets() || debugWnd_) return;
    debugWnd_ = new TDebugWnd;
    warnDlg_ = new TDebugWarnDlg;
}

void QtHost::ShowDebugger() {
    if (!debugWnd_) return;
    debugWnd_->show();
    debugWnd_->raise();
}

void QtHost::HideDebugger() {
    if (debugWnd_) debugWnd_->hide();
}

void QtHost::RefreshDebugger() {
    if (debugWnd_) debugWnd_->Update();
}

bool QtHost::DebuggerVisible() { return debugWnd_ && debugWnd_->isVisible(); }

bool QtHost::RunWarningDialog(int32_t* checks) {
    if (!warnDlg_ || warnDlg_->exec() != QDialog::Accepted) return false;
    warnDlg_->GetChecks(checks);
    return true;
}

int QtHost::AudioDeviceCount() { return SdlAudioDeviceCount(); }
bool QtHost::AudioOpen() { return SdlAudioOpen(); }
int QtHost::AudioQueuedBlocks() { return SdlAudioQueuedBlocks(); }
void QtHost::AudioSubmit(const uint8_t* data, int bytes) { SdlAudioSubmit(data, bytes); }
void QtHost::AudioClose() { SdlAudioClose(); }

}  // namespace kstx
