// A simulated Bung XChanger on a simulated parallel port, for tests of the cartridge link
// and transfer: the writer's four registers and modes behind SPP-strobed or EPP cycles, in
// front of a model of either flash chip, with switches for the faults a user can meet.
#pragma once

#include "link/portio.h"
#include "link/xchangerlink.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace kstx::sim {

enum class ChipModel {
    None,      // no cartridge, or one that does not answer
    Flash4M,   // 512 KiB, ID 0xDA/0x46, 256-byte page program, toggle bit
    Flash16M,  // 2 MiB in byte mode, ID 0xC2/0xF1, chip erase, 128-byte program, status byte
};

// One data write to cartridge register 3 as the cartridge saw it: a bus write (which the
// bank register catches) or a program write to the flash.
struct CartWriteEvent {
    bool program;
    uint16_t cartAddress;
    uint32_t flashAddress;  // program writes only
    uint8_t value;
};

// One operation the flash chip carried out.
struct ChipOp {
    enum Kind { Program, Erase } kind;
    uint32_t address;  // first byte programmed
    int length;        // bytes programmed
};

// Time that runs only when asked: each reading of the clock moves it on by `step`, and a
// delay moves it on by exactly its length.
class FakeClock final : public LinkClock {
public:
    TimePoint Now() override {
        now_ += step;
        return now_;
    }
    void Delay(std::chrono::nanoseconds duration) override { now_ += duration; }
    std::chrono::nanoseconds Elapsed() const { return now_ - TimePoint{}; }

    std::chrono::nanoseconds step = std::chrono::milliseconds(1);

private:
    TimePoint now_{};
};

class XChangerSim final : public PortIo {
public:
    explicit XChangerSim(ChipModel chip);

    // --- The machine around the writer.
    std::set<uint16_t> portBases{0x378, 0x278};  // bases that have a parallel port
    std::set<uint16_t> deniedBases;              // ports there that this user may not open
    std::optional<uint16_t> writerBase = 0x378;  // where the writer is plugged in, if anywhere
    bool eppCapable = true;                      // false: a standard port, no EPP cycles
    int faultAfterPortCycles = -1;               // >= 0: cycles before the platform refuses one

    // --- The flash chip.
    int busyReads = 2;               // reads a program or erase stays busy for
    bool neverFinishes = false;      // busy for ever
    uint8_t eraseStatusError = 0;    // 0x20 / 0x10 added to the status after an erase
    uint8_t programStatusError = 0;  // the same after a program
    // The byte at `flashAddress` stays unprogrammed by the next `times` programs covering it.
    void FailProgramAt(uint32_t flashAddress, int times) { failures_[flashAddress] = times; }

    std::vector<uint8_t> flash;  // starts with a previous game's bytes

    // --- What happened.
    std::vector<CartWriteEvent> cartWrites;
    std::vector<ChipOp> chipOps;
    std::vector<uint16_t> opened;  // bases, in the order they were opened

    bool Held() const { return held_; }
    uint16_t CartAddress() const { return address_; }
    uint8_t Bank() const { return bank_; }
    uint8_t Mode() const { return mode_; }
    uint8_t ControlLines() const { return control_; }

    // PortIo
    PortOpenResult Open(uint16_t base) override;
    void Close() override;
    void PortWrite(uint16_t port, uint8_t value) override;
    uint8_t PortRead(uint16_t port) override;

private:
    bool WriterAttached() const { return writerBase && *writerBase == base_; }
    uint16_t Offset(uint16_t port);
    void ControlChanged(uint8_t value);
    uint8_t StatusLines() const;

    // The writer.
    void AddressCycle(uint8_t value);
    void DataWriteCycle(uint8_t value);
    uint8_t DataReadCycle();
    void Advance();
    std::optional<uint32_t> FlashAddressOf(uint16_t cartAddress) const;

    // The chip.
    uint8_t ChipRead(uint32_t address);
    void ChipWrite(uint32_t address, uint8_t value);
    void ChipCommand(uint8_t command, bool afterEraseSetup);
    void CommitLoad();
    void StartBusy(uint8_t finalStatus);
    uint32_t CommandAddress(uint32_t address) const;
    uint32_t LoadSize() const { return chip_ == ChipModel::Flash4M ? 256 : 128; }

    ChipModel chip_;

    // Port.
    bool held_ = false;
    uint16_t base_ = 0;
    uint8_t data_ = 0;
    uint8_t control_ = 0x04;
    uint8_t readLatch_ = 0xFF;  // byte of the SPP read in progress

    // Writer registers.
    uint16_t address_ = 0;
    uint8_t mode_ = 0;
    uint8_t selected_ = 0;
    uint8_t bank_ = 0;

    // Chip state.
    enum class Array { Data, Id, Status } array_ = Array::Data;
    int unlockStep_ = 0;  // position in an unlock + command sequence
    bool loading_ = false;
    std::optional<uint32_t> loadBase_;
    std::map<uint32_t, uint8_t> loaded_;
    long busyLeft_ = 0;
    uint8_t toggle_ = 0;
    uint8_t status_ = 0x80;
    std::map<uint32_t, int> failures_;
};

}  // namespace kstx::sim
