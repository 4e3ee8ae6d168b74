// The link to a Bung XChanger cartridge writer on a parallel port: the writer's address,
// data and read cycles (hardware EPP, or the same cycles strobed by software on a standard
// port with nibble reads), its four registers, cartridge reads and writes through them,
// the command writes of the two supported flash chips, and the waits for the chips.
// Not thread-safe: a link and its port are used by one thread at a time.
#pragma once

#include "portio.h"

#include <chrono>
#include <cstdint>

namespace kstx {

// Time as the link sees it; tests put in a clock that runs without really waiting.
class LinkClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~LinkClock() = default;
    virtual TimePoint Now() = 0;
    // Returns no sooner than `duration` after the call.
    virtual void Delay(std::chrono::nanoseconds duration) = 0;
};

class SteadyLinkClock final : public LinkClock {
public:
    TimePoint Now() override;
    void Delay(std::chrono::nanoseconds duration) override;
};

// Settle time between the software strobe edges of an SPP cycle.
inline constexpr std::chrono::nanoseconds kPauseTime = std::chrono::microseconds(2);
// Polls of the toggle bit before a program is given up as still busy; and a time bound,
// since on a fast port that count alone would hold the program for many minutes.
inline constexpr uint32_t kToggleLimit = 0x7FFFFFF;
inline constexpr std::chrono::nanoseconds kToggleTimeout = std::chrono::seconds(2);
// A chip whose status never comes back ready fails here; a full chip erase of the 16-Mbit
// chip takes well under a minute.
inline constexpr std::chrono::nanoseconds kStatusTimeout = std::chrono::seconds(120);

// Writer registers and modes.
enum WriterRegister : uint8_t {
    kRegAddressLow = 0,
    kRegAddressHigh = 1,
    kRegMode = 2,
    kRegCartData = 3,
};
enum WriterMode : uint8_t {
    kModeIdle = 0x00,
    kModeEnabled = 0x80,      // single accesses
    kModeReadBurst = 0x81,    // each data read advances the address
    kModeProgram = 0x82,      // one program write
    kModeWriteBurst = 0x83,   // each data write programs and advances the address
};

// The JEDEC command sequences of the two chips; each command byte follows an unlock pair.
enum class FlashSequence {
    IdEntry4M,
    IdExit4M,
    PageProgram4M,
    IdEntry16M,
    Reset16M,
    Program16M,
    ChipErase16M,
};

class XChangerLink {
public:
    XChangerLink(PortIo& port, LinkClock& clock);

    // Chooses the port set at `base` (0x378, 0x278); access held on another is released.
    void SetPortBase(uint16_t base);
    uint16_t PortBase() const { return base_; }
    bool SppMode() const { return sppMode_; }
    void SetSppMode(bool spp) { sppMode_ = spp; }
    bool SppProbeOk() const { return sppProbeOk_; }
    bool AccessHeld() const { return accessHeld_; }
    // How the last attempt to acquire the port set went; nothing tried since choosing it
    // reads as no port.
    const PortOpenResult& LastOpen() const { return lastOpen_; }
    // Gives up port access without another cycle, for when the port has failed.
    void ReleaseAccess();

    void Pause();
    void WriteAddress(uint8_t value);
    void WriteData(uint8_t value);
    uint8_t ReadData();

    // One output to the control port, as the transfer's burst reads need it.
    void WriteControl(uint8_t value);
    void SelectRegister(uint8_t reg);
    void WriteRegister(uint8_t reg, uint8_t value);

    // Throws PortFault when the port cannot be acquired.
    void LinkOpen();
    void LinkClose();

    void SetCartAddress(uint16_t address);
    void CartWrite(uint16_t address, uint8_t value);
    void ProgramByte(uint8_t value);
    uint8_t ReadCart();

    void FlashCommand(uint32_t flashAddress, uint8_t value);
    void FlashCommandWide(uint16_t commandAddress, uint8_t value);
    void SendSequence(FlashSequence sequence);

    void Wait10ms();
    void Wait100ms();
    // True when the toggle bit has settled (ready), false while still busy at the bound.
    bool WaitToggle();
    // True when the chip reports ready without error; false on an error bit or at the bound.
    bool WaitStatus();

    bool ProbeLink();
    // Finds the writer on the current port set, preferring EPP cycles to SPP ones.
    bool DetectLinkMode();

private:
    bool AcquireAccess();
    void Out(PortOffset offset, uint8_t value);
    uint8_t In(PortOffset offset);
    void BankedProgram(uint8_t bank, uint32_t flashAddress, uint8_t value);

    PortIo& port_;
    LinkClock& clock_;
    uint16_t base_ = 0;  // 0 until a port set is chosen
    bool sppMode_ = false;
    bool sppProbeOk_ = false;
    bool accessHeld_ = false;
    PortOpenResult lastOpen_;
};

}  // namespace kstx
