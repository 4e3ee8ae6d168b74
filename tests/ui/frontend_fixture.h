// Test fixture for the main window: a recorder in the core's place, settings in a
// temporary folder, the ROM file dialog and message boxes replaced by recorders.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/corelink.h"
#include "frontend/emuwnd.h"
#include "frontend/hooks.h"

namespace kstx::test {

// One call into the core as text, for instance "KeyDown(32)" or "LCDPos(64,54)".
inline std::string CoreCall(const std::string& name) { return name + "()"; }
inline std::string CoreCall(const std::string& name, long long a) {
    return name + "(" + std::to_string(a) + ")";
}
inline std::string CoreCall(const std::string& name, long long a, long long b) {
    return name + "(" + std::to_string(a) + "," + std::to_string(b) + ")";
}
inline std::string CoreCall(const std::string& name, const std::string& text) {
    return name + "(\"" + text + "\")";
}

// Stands in for the core library and writes down every call made to it.
class RecordingCore : public CoreLink {
public:
    std::vector<std::string> calls;
    int32_t initResult = 1;
    int32_t percent = 100;
    int32_t warningsResult = 0;
    int32_t loadResult = 1;   // what LoadROM answers: 1 loaded, 0 refused
    int32_t soundResult = 1;  // what EnableSound answers: 1 sound on, 0 no device
    // Runs inside DebugWarnDlg(), as the dialog's event loop would.
    std::function<void()> duringCall;
    // Runs inside Run(), as a message box the core shows would.
    std::function<void()> duringRun;

    // The calls other than the idle passes' Run and GetPercentSpeed and the repaints
    // the platform asks for.
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const std::string& call : calls)
            if (call != "Run()" && call != "GetPercentSpeed()" && call != "PaintLCD()")
                commands.push_back(call);
        return commands;
    }
    int Count(const std::string& call) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }

    int32_t Init(intptr_t window) override {
        calls.push_back(CoreCall("Init", window));
        return initResult;
    }
    void SetWindow(intptr_t window) override { calls.push_back(CoreCall("SetWindow", window)); }
    void Close() override {
        calls.push_back(CoreCall("Close"));
        if (onClose) onClose();
    }
    std::function<void()> onClose;
    int32_t LoadROM(const char* path) override {
        calls.push_back(CoreCall("LoadROM", path));
        return loadResult;
    }
    void CloseROM() override { calls.push_back(CoreCall("CloseROM")); }
    void Run() override {
        calls.push_back(CoreCall("Run"));
        if (duringRun) duringRun();
    }
    void PaintLCD() override { calls.push_back(CoreCall("PaintLCD")); }
    void Reset() override { calls.push_back(CoreCall("Reset")); }
    void SetLCDUpdateFreq(int32_t n) override { calls.push_back(CoreCall("SetLCDUpdateFreq", n)); }
    void SetSoundQuality(int32_t n) override { calls.push_back(CoreCall("SetSoundQuality", n)); }
    int32_t EnableSound() override {
        calls.push_back(CoreCall("EnableSound"));
        return soundResult;
    }
    void DisableSound() override { calls.push_back(CoreCall("DisableSound")); }
    void KeyDown(int32_t mask) override { calls.push_back(CoreCall("KeyDown", mask)); }
    void KeyUp(int32_t mask) override { calls.push_back(CoreCall("KeyUp", mask)); }
    void SetSpeedRestrict(int32_t n) override { calls.push_back(CoreCall("SetSpeedRestrict", n)); }
    int32_t GetPercentSpeed() override {
        calls.push_back(CoreCall("GetPercentSpeed"));
        return percent;
    }
    void EnterDebug() override { calls.push_back(CoreCall("EnterDebug")); }
    int32_t DebugWarnDlg() override {
        calls.push_back(CoreCall("DebugWarnDlg"));
        if (duringCall) duringCall();
        return warningsResult;
    }
    void LCDScaleFact(int32_t n) override { calls.push_back(CoreCall("LCDScaleFact", n)); }
    void LCDPos(int32_t x, int32_t y) override { calls.push_back(CoreCall("LCDPos", x, y)); }
    void SetMode(int32_t n) override { calls.push_back(CoreCall("SetMode", n)); }
    int32_t SaveState(const char* path) override {
        calls.push_back(CoreCall("SaveState", path));
        return 1;
    }
    int32_t LoadState(const char* path) override {
        calls.push_back(CoreCall("LoadState", path));
        return 1;
    }
    int32_t StateInfo(const char*, int64_t*, uint16_t*) override { return 0; }
    void EnableRewind(int32_t n) override { calls.push_back(CoreCall("EnableRewind", n)); }
    int32_t RewindStep() override {
        calls.push_back(CoreCall("RewindStep"));
        return 1;
    }
};

class FrontendTest : public ::testing::Test {
protected:
    QTemporaryDir settingsDir;
    RecordingCore core;
    FrontHooks savedHooks;
    QStringList romChoice;  // what the ROM file dialog answers; empty = cancelled
    int romDialogs = 0;
    std::unique_ptr<TEmuWnd> wnd;

    void SetUp() override {
        ASSERT_TRUE(settingsDir.isValid());
        savedHooks = Hooks();
        Hooks().settingsFolder = settingsDir.path();
        Hooks().chooseRomFiles = [this](QWidget*) {
            ++romDialogs;
            return romChoice;
        };
        Hooks().showError = [](QWidget*, const QString& caption, const QString& text) {
            ADD_FAILURE() << "unexpected error box " << caption.toStdString() << ": "
                          << text.toStdString();
        };
        SetCoreLink(&core);
    }

    void TearDown() override {
        wnd.reset();
        SetCoreLink(nullptr);
        Hooks() = savedHooks;
    }

    // Creates the main window as program start does, and shows it.
    TEmuWnd& Open(const CommandLine& commandLine = {}) {
        wnd = std::make_unique<TEmuWnd>(commandLine);
        wnd->show();
        return *wnd;
    }

    // Ends the program's window: the core is closed and the settings written.
    void CloseWindow() { wnd.reset(); }

    std::unique_ptr<QSettings> StoredSettings(const QString& application = "KSTX") {
        return std::make_unique<QSettings>(
            settingsDir.path() + "/Vantrel/" + application + ".conf", QSettings::IniFormat);
    }

    void Store(const QString& key, int value) {
        auto settings = StoredSettings();
        settings->setValue(key, value);
        settings->sync();
    }

    long long Handle() const { return static_cast<long long>(wnd->WindowHandle()); }
};

}  // namespace kstx::test
