/*
 * Builds writer accesses in layers: Out and In add an offset to the port base, WriteAddress,
 * WriteData and ReadData make one cycle in the current mode, and the register, cartridge and flash
 * methods chain those cycles. sppMode_ selects the kind of cycle, so it has to be settled before
 * LinkOpen. The writer keeps the selected register, mode and address between calls, which is why
 * the order of register writes matters. LinkOpen or a probe takes port access; LinkClose or
 * ReleaseAccess gives it back.
 */
#include "xchangerlink.h"

#include <thread>

namespace kstx {

using namespace std::chrono_literals;

LinkClock::TimePoint SteadyLinkClock::Now() { return std::chrono::steady_clock::now(); }

void SteadyLinkClock::Delay(std::chrono::nanoseconds duration) {
    const TimePoint end = Now() + duration;
    // Strobe pauses are far below the scheduler's resolution: spin for those.
    if (duration >= 1ms) std::this_thread::sleep_for(duration);
    while (Now() < end) {
    }
}

namespace {
// Control port values: bit 0 marks a write, bit 3 strobes an address and bit 1 data;
// bit 2 picks the high nibble of a software read and is the idle level after closing.
constexpr uint8_t kCtlIdleRead = 0x00;
constexpr uint8_t kCtlWrite = 0x01;
constexpr uint8_t kCtlDataRead = 0x02;
constexpr uint8_t kCtlDataWrite = 0x03;
constexpr uint8_t kCtlClosed = 0x04;
constexpr uint8_t kCtlHighNibble = 0x06;
constexpr uint8_t kCtlAddressWrite = 0x09;

constexpr uint16_t kBankRegister = 0x2000;
constexpr uint16_t kUpperWindow = 0x4000;

constexpr uint8_t kProbeHigh = 0x12;
constexpr uint8_t kProbeLow = 0x34;

constexpr uint8_t kStatusReady = 0x80;
constexpr uint8_t kStatusEraseError = 0x20;
constexpr uint8_t kStatusProgramError = 0x10;
constexpr uint8_t kToggleBit = 0x40;
}  // namespace

XChangerLink::XChangerLink(PortIo& port, LinkClock& clock) : port_(port), clock_(clock) {}

void XChangerLink::SetPortBase(uint16_t base) {
    // Access has to go before base_ changes, and clearing lastOpen_ keeps the previous base's
    // result from being reported for this one.
    ReleaseAccess();
    base_ = base;
    lastOpen_ = {};
}

void XChangerLink::ReleaseAccess() {
    if (accessHeld_) port_.Close();
    accessHeld_ = false;
}

bool XChangerLink::AcquireAccess() {
    if (!accessHeld_ && base_ != 0) {
        lastOpen_ = port_.Open(base_);
        accessHeld_ = static_cast<bool>(lastOpen_);
    }
    return accessHeld_;
}

void XChangerLink::Out(PortOffset offset, uint8_t value) {
    port_.PortWrite(static_cast<uint16_t>(base_ + offset), value);
}

uint8_t XChangerLink::In(PortOffset offset) {
    return port_.PortRead(static_cast<uint16_t>(base_ + offset));
}

void XChangerLink::Pause() { clock_.Delay(kPauseTime); }

void XChangerLink::WriteAddress(uint8_t value) {
    if (sppMode_) {
        Out(kPortControl, kCtlWrite);
        // The byte is on the data port before the strobe: control goes 0x01, 0x09, 0x01, so bit 3
        // rises and falls while the data stays put.
        Out(kPortData, value);
        Out(kPortControl, kCtlAddressWrite);
        Pause();
        Out(kPortControl, kCtlWrite);
        Pause();
    } else {
        Out(kPortControl, kCtlWrite);
        Out(kPortEppAddress, value);
    }
}

void XChangerLink::WriteData(uint8_t value) {
    // Relies on the control port already being at the write level; WriteAddress leaves it there.
    if (sppMode_) {
        Out(kPortData, value);
        Out(kPortControl, kCtlDataWrite);
        Pause();
        Out(kPortControl, kCtlWrite);
        Pause();
    } else {
        Out(kPortEppData, value);
    }
}

uint8_t XChangerLink::ReadData() {
    if (!sppMode_) return In(kPortEppData);
    // The writer shows the byte a nibble at a time on status bits 3 to 6.
    Out(kPortControl, kCtlIdleRead);
    Out(kPortControl, kCtlDataRead);
    Pause();
    const uint8_t low = In(kPortStatus);
    Pause();
    // Only bit 2 changes here; the data strobe stays up, so both nibbles belong to the same read
    // cycle.
    Out(kPortControl, kCtlHighNibble);
    Pause();
    const uint8_t high = In(kPortStatus);
    Pause();
    Out(kPortControl, kCtlIdleRead);
    Pause();
    // Status bits 3 to 6 move to bits 4 to 7 for the high nibble and 0 to 3 for the low one. For
    // 0xA5 the nibbles arrive as 0x50 and 0x28, giving 0xA0 | 0x05.
    return static_cast<uint8_t>(((high << 1) & 0xF0) | ((low >> 3) & 0x0F));
}

void XChangerLink::WriteControl(uint8_t value) { Out(kPortControl, value); }

void XChangerLink::SelectRegister(uint8_t reg) {
    Out(kPortControl, kCtlWrite);
    WriteAddress(reg);
}

void XChangerLink::WriteRegister(uint8_t reg, uint8_t value) {
    WriteAddress(reg);
    if (!sppMode_) Out(kPortControl, kCtlWrite);
    WriteData(value);
}

void XChangerLink::LinkOpen() {
    if (!AcquireAccess()) throw PortFault("parallel port access refused");
    Out(kPortStatus, 0x01);
    WriteRegister(kRegMode, kModeIdle);
    WriteRegister(kRegMode, kModeEnabled);
}

void XChangerLink::LinkClose() {
    // Without access there is no port to leave idle.
    if (!accessHeld_) return;
    WriteRegister(kRegMode, kModeIdle);
    Out(kPortControl, kCtlClosed);
    ReleaseAccess();
}

void XChangerLink::SetCartAddress(uint16_t address) {
    WriteRegister(kRegAddressLow, address & 0xFF);
    WriteRegister(kRegAddressHigh, (address >> 8) & 0xFF);
    // Leaves the data register selected and the port ready to read; a caller that writes next must
    // set the write level itself, as BankedProgram does.
    SelectRegister(kRegCartData);
    Out(kPortControl, kCtlIdleRead);
}

void XChangerLink::CartWrite(uint16_t address, uint8_t value) {
    WriteRegister(kRegMode, kModeEnabled);
    WriteRegister(kRegAddressLow, address & 0xFF);
    // The mask drops bit 15, keeping the address within 0x0000-0x7FFF.
    WriteRegister(kRegAddressHigh, (address >> 8) & 0x7F);
    WriteRegister(kRegCartData, value);
    Out(kPortControl, kCtlIdleRead);
}

// Programs at the address already in the address registers; the mode then goes back to enabled, so
// later data writes are ordinary ones.
void XChangerLink::ProgramByte(uint8_t value) {
    WriteRegister(kRegMode, kModeProgram);
    SelectRegister(kRegCartData);
    Out(kPortControl, kCtlWrite);
    WriteData(value);
    WriteRegister(kRegMode, kModeEnabled);
    SelectRegister(kRegCartData);
}

uint8_t XChangerLink::ReadCart() {
    SelectRegister(kRegCartData);
    Out(kPortControl, kCtlIdleRead);
    return ReadData();
}

// Selects `bank` and programs one byte at the cartridge location of the flash address:
// bank 0 sits at 0x0000-0x3FFF, any other bank in the upper window 0x4000-0x7FFF.
void XChangerLink::BankedProgram(uint8_t bank, uint32_t flashAddress, uint8_t value) {
    // Flash address 0x5555 in bank 1 gives 0x15, then 0x55 with the window bit, so the byte lands
    // at cartridge address 0x5555; 0x2AAA in bank 0 stays 0x2A.
    uint8_t high = (flashAddress >> 8) & 0x3F;
    if (bank != 0) high |= kUpperWindow >> 8;
    SetCartAddress(kBankRegister);
    Out(kPortControl, kCtlWrite);
    WriteData(bank);
    // The bank write used the address registers for 0x2000, so the real target is set only now.
    WriteRegister(kRegAddressHigh, high);
    WriteRegister(kRegAddressLow, flashAddress & 0xFF);
    ProgramByte(value);
}

void XChangerLink::FlashCommand(uint32_t flashAddress, uint8_t value) {
    BankedProgram((flashAddress >> 14) & 0x1F, flashAddress, value);
}

// The 16-Mbit chip runs in byte mode: it sees command address A at flash address 2A.
void XChangerLink::FlashCommandWide(uint16_t commandAddress, uint8_t value) {
    WriteRegister(kRegMode, kModeEnabled);
    const uint32_t flashAddress = 2u * commandAddress;
    // Command address 0x5555 becomes 0xAAAA, which is bank 2 at cartridge address 0x6AAA.
    BankedProgram(static_cast<uint8_t>(flashAddress >> 14), flashAddress, value);
}

void XChangerLink::SendSequence(FlashSequence sequence) {
    struct Definition {
        bool wide;
        uint8_t count;
        uint8_t commands[2];
    };
    auto definition = [](FlashSequence s) -> Definition {
        switch (s) {
        case FlashSequence::IdEntry4M: return {false, 2, {0x80, 0x60}};
        case FlashSequence::IdExit4M: return {false, 1, {0xF0}};
        case FlashSequence::PageProgram4M: return {false, 1, {0xA0}};
        case FlashSequence::IdEntry16M: return {true, 1, {0x90}};
        case FlashSequence::Reset16M: return {true, 1, {0xF0}};
        case FlashSequence::Program16M: return {true, 1, {0xA0}};
        case FlashSequence::ChipErase16M: return {true, 2, {0x80, 0x10}};
        }
        return {false, 0, {}};
    };
    const Definition d = definition(sequence);
    auto command = [&](uint16_t address, uint8_t value) {
        if (d.wide) FlashCommandWide(address, value);
        else FlashCommand(address, value);
    };
    // IdEntry4M, for example, sends 0xAA, 0x55, 0x80, 0xAA, 0x55, 0x60: six writes for a count of
    // 2.
    for (int i = 0; i < d.count; ++i) {
        command(0x5555, 0xAA);
        command(0x2AAA, 0x55);
        command(0x5555, d.commands[i]);
    }
}

void XChangerLink::Wait10ms() { clock_.Delay(10ms); }
void XChangerLink::Wait100ms() { clock_.Delay(100ms); }

bool XChangerLink::WaitToggle() {
    Wait10ms();
    const LinkClock::TimePoint deadline = clock_.Now() + kToggleTimeout;
    uint8_t previous = ReadCart() & kToggleBit;
    for (uint32_t i = 0; i < kToggleLimit; ++i) {
        const uint8_t current = ReadCart() & kToggleBit;
        // A busy chip flips this bit on each read, so two equal reads in a row mean the program
        // has ended.
        if (current == previous) return true;
        previous = current;
        if (clock_.Now() > deadline) break;
    }
    return false;
}

bool XChangerLink::WaitStatus() {
    const LinkClock::TimePoint deadline = clock_.Now() + kStatusTimeout;
    uint8_t status = ReadCart();
    // The two lowest bits are ignored: 0x83 counts as ready, while 0xA0 carries the erase error
    // and fails.
    while ((status & 0xFC) != kStatusReady) {
        if (status & (kStatusEraseError | kStatusProgramError)) return false;
        if (clock_.Now() > deadline) return false;
        status = ReadData();
    }
    return true;
}

bool XChangerLink::ProbeLink() {
    if (!AcquireAccess()) return false;  // no port at this base, or not ours to use
    LinkOpen();
    // Address registers read back what was written to them.
    WriteRegister(kRegAddressHigh, kProbeHigh);
    WriteRegister(kRegAddressLow, kProbeLow);
    SelectRegister(kRegAddressHigh);
    Out(kPortControl, kCtlIdleRead);
    // A failed read-back returns with access still held; the next probe reuses it, and LinkClose
    // or SetPortBase gives it up.
    if (ReadData() != kProbeHigh) return false;
    SelectRegister(kRegAddressLow);
    Out(kPortControl, kCtlIdleRead);
    if (ReadData() != kProbeLow) return false;
    LinkClose();
    return true;
}

// Tries SPP first only to remember whether it works; EPP wins when both answer. On failure
// sppMode_ is left false.
bool XChangerLink::DetectLinkMode() {
    sppProbeOk_ = false;
    sppMode_ = true;
    if (ProbeLink()) sppProbeOk_ = true;
    sppMode_ = false;
    if (ProbeLink()) return true;
    if (sppProbeOk_) {
        // The failed EPP probe may still hold the port, so SPP mode comes back first and LinkClose
        // reaches the writer with cycles that work.
        sppMode_ = true;
        LinkClose();
        return true;
    }
    return false;
}

}  // namespace kstx
