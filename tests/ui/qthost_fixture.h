// Test fixture: the Qt host with its real debugger windows installed as the core's host,
// every message box recorded instead of shown, and tiny cartridge images to load.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

#include "../core/tiny_rom.h"
#include "breakpointfile.h"
#include "symbols.h"
#include "debugger/ui/debugwnd.h"
#include "kstx/kstxcore.h"
#include "machine.h"
#include "platform/qthost.h"

namespace kstx::test {

class QtHostTest : public ::testing::Test {
protected:
    QtHost host;
    std::vector<RecordedMessage> messages;
    TDebugWnd* wnd = nullptr;

    void SetUp() override {
        host.SetMessageHook([this](MsgOwner owner, const std::string& caption,
                                   const std::string& text, MsgIcon icon) {
            messages.push_back({owner, caption, text, icon});
        });
        SetHost(&host);
        if (!HostRec.Initialised) KSTX_Init(0);
        KSTX_SetSpeedRestrict(0);
        KSTX_DisableSound();
        host.CreateDebuggerWindows();
        wnd = host.DebugWindow();
        ASSERT_NE(wnd, nullptr);
        // Tests that keep breakpoints per game say so: no test may write beside a ROM it
        // does not own.
        KeepBreakpointsPerGame(false);
        kstx::test::ResetDebugState();
        kstx::Run.CodeViewMoved = 0;
        kstx::Run.CodeListStale = 1;
        messages.clear();
    }

    void TearDown() override {
        KSTX_CloseROM();
        SetHost(nullptr);
    }

    // With `symbols`, they are the game's NAME.sym beside it.
    void Load(const TinyRom& rom, const std::string& symbols = {}) {
        file_ = std::make_unique<TempRomFile>(rom.Image());
        if (!symbols.empty())
            WriteFileBytes(SymbolPathFor(file_->Path()), std::vector<uint8_t>(symbols.begin(), symbols.end()));
        KSTX_LoadROM(file_->Path().c_str());
        ASSERT_TRUE(Machine.RomLoaded) << "the tiny ROM image was refused";
    }

private:
    std::unique_ptr<TempRomFile> file_;
};

}  // namespace kstx::test
