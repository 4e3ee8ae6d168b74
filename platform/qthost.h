// The core's host on Qt: message boxes, the LCD's drawing surface on the host window,
// the debugger's windows and, through SDL, the wave output. Time comes from the base.
#pragma once

#include "host.h"

#include <QPointer>
#include <QString>

class QWidget;

#include <functional>
#include <string>

namespace kstx {

class LcdCanvas;
class TDebugWarnDlg;
class TDebugWnd;

class QtHost : public Host {
public:
    // Every message box of the core goes through this one hook; tests install a recorder.
    using MessageHook =
        std::function<void(MsgOwner owner, const std::string& caption, const std::string& text,
                           MsgIcon icon)>;

    QtHost();
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // The installed host when it is a QtHost, else null.
    static QtHost* Installed();

    // An empty hook restores the default: a modal QMessageBox kept above its owner,
    // the debugger window or the host window.
    void SetMessageHook(MessageHook hook);
    // The INI file that remembers a missing audio device was reported; tests point it at a
    // temporary folder.
    void SetSettingsFile(const QString& path);
    void MessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                    MsgIcon icon) override;

    // `window` is a QWidget* as an integer; 0 releases the surface.
    void BindWindow(intptr_t window) override;
    void ReleaseWindow() override;
    void PaintBitmap(const uint16_t* pixels, int width, int height, int stridePixels, int x, int y,
                     int changedTop, int changedBottom) override;

    // Does nothing without a QApplication (a headless process) or when already done.
    void CreateDebuggerWindows() override;
    void ShowDebugger() override;
    void HideDebugger() override;
    void RefreshDebugger() override;
    bool DebuggerVisible() override;
    bool RunWarningDialog(int32_t* checks) override;

    int AudioDeviceCount() override;
    AudioFormat AudioOpen() override;
    int AudioQueuedFrames() override;
    void AudioPush(const int16_t* frames, int count) override;
    void AudioClose() override;

    TDebugWnd* DebugWindow() const;
    TDebugWarnDlg* WarningDialog() const;
    LcdCanvas* Canvas() const;
    // The window the core was given: it owns the core's dialogs and the debugger window.
    QWidget* HostWindow() const;

private:
    void ShowMessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                        MsgIcon icon);
    QWidget* OwnerWindow(MsgOwner owner) const;
    // Whether the message about to be shown is the first report of a missing audio device
    // in this or an earlier run; such a report is shown only once.
    bool SuppressAudioReport();
    void ForgetAudioReport();

    MessageHook messageHook_;
    QString settingsFile_;
    bool audioFailed_ = false;    // the last audio call failed; its report comes next
    bool audioReported_ = false;  // a missing device was reported in this run
    QPointer<QWidget> hostWindow_;
    QPointer<LcdCanvas> canvas_;
    QPointer<TDebugWnd> debugWnd_;
    QPointer<TDebugWarnDlg> warnDlg_;
};

}  // namespace kstx
