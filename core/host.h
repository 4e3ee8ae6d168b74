// What the core asks of the platform it runs on: time, message boxes, the drawing
// surface of the host window, the debugger's windows and the wave output.
// The core never includes a Qt or SDL header; the window program installs a host
// that implements these with Qt and SDL, and tests install recorders.
#pragma once

#include <cstdint>
#include <string>

namespace kstx {

enum class MsgIcon { Error, Warning, Information, None };
// Which window owns a message box: the debugger window, or (None) the host window the
// core was given. A message box opens above its owner.
enum class MsgOwner { None, DebuggerWindow };

class Host {
public:
    virtual ~Host() = default;

    // Time: a free-running high-resolution counter (low 32 bits), its frequency,
    // a millisecond tick count and a sleep.
    virtual uint32_t CounterValue();
    virtual uint64_t CounterFrequency();
    virtual uint32_t TickCount();
    virtual void SleepMs(int ms);
    // The wall clock, in seconds since 1970 (UTC): the time a clock cartridge keeps,
    // also while the emulator is closed.
    virtual int64_t UnixTime();

    // A modal message box; returns when the user has closed it.
    virtual void MessageBox(MsgOwner owner, const std::string& caption, const std::string& text,
                            MsgIcon icon);

    // Drawing surface bound to the host window.
    virtual void BindWindow(intptr_t /*window*/) {}
    virtual void ReleaseWindow() {}
    // Draws width x height pixels (rows stridePixels apart) at (x, y) of the host window.
    // Only rows `changedTop` to `changedBottom` (none when top > bottom) can differ from
    // the last bitmap painted; every row may when the core cannot tell.
    virtual void PaintBitmap(const uint16_t* /*pixels*/, int /*width*/, int /*height*/,
                             int /*stridePixels*/, int /*x*/, int /*y*/, int /*changedTop*/,
                             int /*changedBottom*/) {}

    // The debugger's windows, created hidden once at initialisation.
    virtual void CreateDebuggerWindows() {}
    virtual void ShowDebugger() {}
    virtual void HideDebugger() {}
    virtual void RefreshDebugger() {}
    virtual bool DebuggerVisible() { return false; }
    // The modal debug-warnings dialog: true when left with OK, `checks` then holds the ticks.
    virtual bool RunWarningDialog(int32_t* /*checks*/) { return false; }

    // The audio stream: signed 16-bit stereo frames, left then right, at the rate the
    // device gives. AudioOpen returns that rate (0 when there is no device to open) and
    // whether the stream plays in real time, so that its queue is worth holding at a
    // target (a recording takes everything at once). Frames that do not fit the queue
    // are dropped; nothing here ever waits.
    struct AudioFormat {
        int rate = 0;
        bool paced = false;
    };
    virtual int AudioDeviceCount() { return 0; }
    virtual AudioFormat AudioOpen() { return {}; }
    virtual int AudioQueuedFrames() { return 0; }  // pushed and not yet played
    virtual void AudioPush(const int16_t* /*frames*/, int /*count*/) {}
    virtual void AudioClose() {}
};

// The installed host; a headless one (real clock, messages on standard error) until
// SetHost installs another. The core does not take ownership.
Host& CurrentHost();
void SetHost(Host* host);
// The host installed with SetHost, or null while the headless default is in use.
Host* InstalledHost();

// The window program's library registers how to build its host for KSTX_Init.
using HostFactory = Host* (*)();
void SetHostFactory(HostFactory factory);
HostFactory CurrentHostFactory();

}  // namespace kstx
