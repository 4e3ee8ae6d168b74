#include "xchanger_sim.h"

#include <stdexcept>

namespace kstx::sim {

namespace {
// Control lines as the writer reads them.
constexpr uint8_t kWriteLine = 0x01;
constexpr uint8_t kDataStrobe = 0x02;
constexpr uint8_t kHighNibble = 0x04;
constexpr uint8_t kAddressStrobe = 0x08;

// Mode bits: enabled, advance the address after each data cycle, writes program the flash.
constexpr uint8_t kModeOn = 0x80;
constexpr uint8_t kModeAdvance = 0x01;
constexpr uint8_t kModeProgramWrites = 0x02;

constexpr uint8_t kStatusReady = 0x80;
constexpr uint8_t kStatusBusy = 0x00;
constexpr uint8_t kFloatingBus = 0xFF;
constexpr uint32_t kNoCommand = 0xFFFFFFFF;

uint32_t ChipSize(ChipModel chip) {
    switch (chip) {
    case ChipModel::Flash4M: return 0x80000;
    case ChipModel::Flash16M: return 0x200000;
    case ChipModel::None: break;
    }
    return 0x200000;
}
}  // namespace

XChangerSim::XChangerSim(ChipModel chip) : flash(ChipSize(chip)), chip_(chip) {
    for (uint32_t i = 0; i < flash.size(); ++i)
        flash[i] = static_cast<uint8_t>(i * 7 + (i >> 8)) ^ 0xA5;
}

// --- Port --------------------------------------------------------------------------------

PortOpenResult XChangerSim::Open(uint16_t base) {
    if (held_) throw std::logic_error("port opened twice");
    if (!portBases.count(base)) return {};
    const std::string device = "sim-parport@" + std::to_string(base);
    if (deniedBases.count(base)) return {PortAccess::Denied, device, "lp", {}};
    held_ = true;
    base_ = base;
    opened.push_back(base);
    return {PortAccess::Granted, device, {}, {}};
}

void XChangerSim::Close() { held_ = false; }

uint16_t XChangerSim::Offset(uint16_t port) {
    if (!held_) throw std::logic_error("port cycle without access");
    if (port < base_ || port > base_ + kPortEppData) throw std::logic_error("port outside the set");
    if (faultAfterPortCycles == 0) throw PortFault("port access refused");
    if (faultAfterPortCycles > 0) --faultAfterPortCycles;
    return static_cast<uint16_t>(port - base_);
}

void XChangerSim::PortWrite(uint16_t port, uint8_t value) {
    switch (Offset(port)) {
    case kPortData: data_ = value; break;
    case kPortStatus: break;  // clears the EPP timeout latch of a real port
    case kPortControl: ControlChanged(value); break;
    case kPortEppAddress:
        if (eppCapable && WriterAttached()) AddressCycle(value);
        break;
    case kPortEppData:
        if (eppCapable && WriterAttached()) DataWriteCycle(value);
        break;
    }
}

uint8_t XChangerSim::PortRead(uint16_t port) {
    switch (Offset(port)) {
    case kPortData: return data_;
    case kPortStatus: return StatusLines();
    case kPortControl: return control_;
    case kPortEppData:
        return eppCapable && WriterAttached() ? DataReadCycle() : kFloatingBus;
    }
    return kFloatingBus;
}

// Software-driven cycles: the writer acts on the rising edge of a strobe line.
void XChangerSim::ControlChanged(uint8_t value) {
    const uint8_t rising = value & ~control_;
    control_ = value;
    if (!WriterAttached()) return;
    if ((rising & kAddressStrobe) && (value & kWriteLine)) AddressCycle(data_);
    if (rising & kDataStrobe) {
        if (value & kWriteLine) DataWriteCycle(data_);
        else readLatch_ = DataReadCycle();
    }
}

// During a software read the writer puts one nibble of the byte on status bits 3 to 6.
uint8_t XChangerSim::StatusLines() const {
    if (!WriterAttached()) return kFloatingBus;
    if (!(control_ & kDataStrobe) || (control_ & kWriteLine)) return 0x00;
    const uint8_t nibble = (control_ & kHighNibble) ? readLatch_ >> 4 : readLatch_ & 0x0F;
    return static_cast<uint8_t>(nibble << 3);
}

// --- Writer ------------------------------------------------------------------------------

void XChangerSim::AddressCycle(uint8_t value) { selected_ = value; }

void XChangerSim::DataWriteCycle(uint8_t value) {
    switch (selected_) {
    case kRegAddressLow: address_ = static_cast<uint16_t>((address_ & 0xFF00) | value); return;
    case kRegAddressHigh:
        address_ = static_cast<uint16_t>((address_ & 0x00FF) | (value << 8));
        return;
    case kRegMode: mode_ = value; return;
    case kRegCartData: break;
    default: return;
    }
    if (!(mode_ & kModeOn)) return;
    if (mode_ & kModeProgramWrites) {
        const std::optional<uint32_t> flashAddress = FlashAddressOf(address_);
        cartWrites.push_back({true, address_, flashAddress.value_or(0), value});
        if (flashAddress) ChipWrite(*flashAddress, value);
    } else {
        cartWrites.push_back({false, address_, 0, value});
        if (address_ >= 0x2000 && address_ < 0x4000) bank_ = value;
    }
    if (mode_ & kModeAdvance) Advance();
}

// The writer counts in the low address register alone, so a burst never leaves its
// 256-byte page: after a page the host only rewrites the low byte to go over it again.
void XChangerSim::Advance() {
    address_ = static_cast<uint16_t>((address_ & 0xFF00) | ((address_ + 1) & 0xFF));
}

uint8_t XChangerSim::DataReadCycle() {
    switch (selected_) {
    case kRegAddressLow: return address_ & 0xFF;
    case kRegAddressHigh: return address_ >> 8;
    case kRegMode: return mode_;
    case kRegCartData: break;
    default: return kFloatingBus;
    }
    if (!(mode_ & kModeOn)) return kFloatingBus;
    const std::optional<uint32_t> flashAddress = FlashAddressOf(address_);
    const uint8_t value = flashAddress ? ChipRead(*flashAddress) : kFloatingBus;
    if (mode_ & kModeAdvance) Advance();
    return value;
}

std::optional<uint32_t> XChangerSim::FlashAddressOf(uint16_t cartAddress) const {
    if (cartAddress < 0x4000) return cartAddress;
    if (cartAddress < 0x8000) return static_cast<uint32_t>(bank_) * 0x4000 + (cartAddress - 0x4000);
    return std::nullopt;
}

// --- Flash chip --------------------------------------------------------------------------

// The address a command cycle lands on, as the chip decodes it: A14-A0 for the 4-Mbit chip;
// the 16-Mbit chip in byte mode sees command address A at byte address 2A.
uint32_t XChangerSim::CommandAddress(uint32_t address) const {
    if (chip_ == ChipModel::Flash16M) return (address & 1) ? kNoCommand : (address >> 1) & 0x7FFF;
    return address & 0x7FFF;
}

void XChangerSim::ChipWrite(uint32_t address, uint8_t value) {
    if (chip_ == ChipModel::None || busyLeft_ != 0) return;
    address &= static_cast<uint32_t>(flash.size() - 1);
    if (loading_) {
        const uint32_t page = address & ~(LoadSize() - 1);
        if (!loadBase_) loadBase_ = page;
        if (page == *loadBase_) loaded_[address] = value;
        return;
    }
    // unlockStep_: 0 idle, 1 after 0xAA, 2 after the unlock pair, 3 after the erase set-up
    // command 0x80, then 4 and 5 for its second unlock pair.
    const uint32_t at = CommandAddress(address);
    switch (unlockStep_) {
    case 0:
    case 3:
        if (at == 0x5555 && value == 0xAA) {
            unlockStep_ = unlockStep_ == 0 ? 1 : 4;
            return;
        }
        break;
    case 1:
    case 4:
        if (at == 0x2AAA && value == 0x55) {
            ++unlockStep_;
            return;
        }
        break;
    case 2:
        if (at == 0x5555) {
            if (value == 0x80) {
                unlockStep_ = 3;
                return;
            }
            ChipCommand(value, false);
        }
        break;
    case 5:
        if (at == 0x5555) ChipCommand(value, true);
        break;
    }
    unlockStep_ = 0;
}

void XChangerSim::ChipCommand(uint8_t command, bool afterEraseSetup) {
    const bool is4M = chip_ == ChipModel::Flash4M;
    if (afterEraseSetup) {
        if (is4M && command == 0x60) array_ = Array::Id;
        if (!is4M && command == 0x10) {
            chipOps.push_back({ChipOp::Erase, 0, static_cast<int>(flash.size())});
            if (!eraseStatusError) std::fill(flash.begin(), flash.end(), 0xFF);
            StartBusy(static_cast<uint8_t>(kStatusReady | eraseStatusError));
        }
        return;
    }
    switch (command) {
    case 0xF0: array_ = Array::Data; break;
    case 0x90:
        if (!is4M) array_ = Array::Id;
        break;
    case 0xA0:
        loading_ = true;
        loadBase_.reset();
        loaded_.clear();
        break;
    }
}

void XChangerSim::StartBusy(uint8_t finalStatus) {
    busyLeft_ = neverFinishes ? -1 : busyReads;
    status_ = finalStatus;
    if (chip_ == ChipModel::Flash16M) array_ = Array::Status;
}

// Programming starts once the host stops loading bytes, seen here as its first read.
void XChangerSim::CommitLoad() {
    loading_ = false;
    if (!loadBase_) return;
    const uint32_t base = *loadBase_;
    chipOps.push_back({ChipOp::Program, base, static_cast<int>(loaded_.size())});
    if (!programStatusError) {
        // The 4-Mbit chip rewrites its whole page, bytes not loaded read 0xFF; the 16-Mbit
        // chip can only clear bits of the loaded bytes.
        if (chip_ == ChipModel::Flash4M) {
            for (uint32_t a = base; a < base + LoadSize(); ++a) {
                auto failure = failures_.find(a);
                if (failure != failures_.end() && failure->second > 0) {
                    --failure->second;
                    continue;
                }
                auto byte = loaded_.find(a);
                flash[a] = byte == loaded_.end() ? 0xFF : byte->second;
            }
        } else {
            for (const auto& [a, value] : loaded_) {
                auto failure = failures_.find(a);
                if (failure != failures_.end() && failure->second > 0) {
                    --failure->second;
                    continue;
                }
                flash[a] &= value;
            }
        }
    }
    StartBusy(static_cast<uint8_t>(kStatusReady | programStatusError));
}

uint8_t XChangerSim::ChipRead(uint32_t address) {
    if (chip_ == ChipModel::None) return kFloatingBus;
    if (loading_) CommitLoad();
    if (busyLeft_ != 0) {
        if (busyLeft_ > 0) --busyLeft_;
        if (chip_ == ChipModel::Flash16M) return kStatusBusy;
        toggle_ ^= 0x40;  // the 4-Mbit chip toggles bit 6 on every read while busy
        return toggle_;
    }
    address &= static_cast<uint32_t>(flash.size() - 1);
    switch (array_) {
    case Array::Status: return status_;
    case Array::Id:
        if (chip_ == ChipModel::Flash4M) {
            if (address == 0) return 0xDA;
            if (address == 1) return 0x46;
        } else {
            if (address == 0) return 0xC2;
            if (address == 2) return 0xF1;
        }
        return 0x00;
    case Array::Data: break;
    }
    return flash[address];
}

}  // namespace kstx::sim
