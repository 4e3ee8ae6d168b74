// The cartridge writer's link layer against the simulated writer, and the ppdev port's
// discovery and refusals on a machine without a parallel port.
#include "link/portio.h"
#include "link/xchangerlink.h"
#include "xchanger_parport_tree.h"
#include "xchanger_sim.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace kstx {
namespace {

using sim::ChipModel;
using sim::FakeParportTree;
using sim::XChangerSim;
namespace fs = std::filesystem;

// Passes every cycle on to the simulator and keeps what the status port answered.
class StatusRecorder final : public PortIo {
public:
    // Keeps a reference only, so the wrapped port must outlive the recorder. Tests put it between
    // the link and the simulator to see raw port values that the link's return value hides.
    explicit StatusRecorder(PortIo& inner) : inner_(inner) {}
    PortOpenResult Open(uint16_t base) override {
        // The base is noted here because PortRead receives absolute port numbers and can tell the
        // status port only as base_ plus kPortStatus.
        base_ = base;
        return inner_.Open(base);
    }
    void Close() override { inner_.Close(); }
    void PortWrite(uint16_t port, uint8_t value) override { inner_.PortWrite(port, value); }
    uint8_t PortRead(uint16_t port) override {
        // The wrapped port is read exactly once and that value is both stored and returned, so
        // recording adds no bus cycles that the simulator would see.
        const uint8_t value = inner_.PortRead(port);
        if (port == base_ + kPortStatus) statusReads.push_back(value);
        return value;
    }
    // Public so that a test can clear it after setup and then compare exactly the reads of one
    // operation, in order.
    std::vector<uint8_t> statusReads;

private:
    PortIo& inner_;
    uint16_t base_ = 0;
};

// The order of the members matters: link binds to sim and clock, so both are declared before it,
// are built first and are destroyed last. The constructor body runs once all three exist. The link
// is configured but not opened, which leaves a test free to alter the simulator first.
struct LinkRig {
    explicit LinkRig(ChipModel chip, bool spp = false) : sim(chip) {
        link.SetPortBase(0x378);
        link.SetSppMode(spp);
    }
    XChangerSim sim;
    // The member sim does not get in the way of the namespace here, because a name before :: is
    // looked up among namespaces and types only.
    sim::FakeClock clock;
    XChangerLink link{sim, clock};
};

const char* ModeName(bool spp) { return spp ? "SPP" : "EPP"; }

// Each status read carries four data bits in bits 3 to 6, low nibble first. For 0xA5 the low
// nibble 5 gives 5 << 3 = 0x28 and the high nibble 0xA gives 0xA << 3 = 0x50. 0x5A swaps the two,
// so a link that joined the nibbles in the wrong order would fail.
TEST(XChangerLink, SppReadAssemblesByteFromStatusNibbles) {
    struct Case {
        uint8_t byte, lowStatus, highStatus;
    };
    for (Case c : {Case{0xA5, 0x28, 0x50}, Case{0x5A, 0x50, 0x28}, Case{0xFF, 0x78, 0x78},
                   Case{0x00, 0x00, 0x00}}) {
        XChangerSim sim(ChipModel::Flash4M);
        sim.flash[0x0123] = c.byte;
        StatusRecorder port(sim);
        sim::FakeClock clock;
        XChangerLink link(port, clock);
        link.SetPortBase(0x378);
        link.SetSppMode(true);
        link.LinkOpen();
        link.SetCartAddress(0x0123);
        // Drops whatever status reads opening the link and setting the address caused, so that
        // only the two reads of ReadCart are compared.
        port.statusReads.clear();
        EXPECT_EQ(link.ReadCart(), c.byte);
        EXPECT_EQ(port.statusReads, (std::vector<uint8_t>{c.lowStatus, c.highStatus}))
            << "byte " << int(c.byte);
    }
}

// A flash address is split into a bank of 16 KiB and an offset. The wide command doubles its
// address first: 0x5555 becomes 0xAAAA, which is bank 2 with offset 0x2AAA, written at 0x4000 +
// 0x2AAA = 0x6AAA. Bank 0 is addressed directly, so the narrow 0x2AAA stays as it is. The bank
// must be written before the program cycle, or the command would land in whichever bank was
// selected earlier.
TEST(XChangerLink, FlashCommandsSelectBankThenProgramInItsWindow) {
    struct Case {
        bool wide;
        uint16_t address;
        uint8_t bank;
        uint16_t cartAddress;
        uint32_t flashAddress;
    };
    const Case cases[] = {
        {true, 0x2AAA, 1, 0x5554, 0x5554},
        {true, 0x5555, 2, 0x6AAA, 0xAAAA},
        {false, 0x5555, 1, 0x5555, 0x5555},
        {false, 0x2AAA, 0, 0x2AAA, 0x2AAA},
    };
    for (bool spp : {false, true}) {
        for (const Case& c : cases) {
            LinkRig rig(ChipModel::Flash16M, spp);
            rig.link.LinkOpen();
            if (c.wide) rig.link.FlashCommandWide(c.address, 0x55);
            else rig.link.FlashCommand(c.address, 0x55);
            const auto& w = rig.sim.cartWrites;
            // An assertion rather than an expectation, since the lines below index both writes.
            ASSERT_EQ(w.size(), 2u) << ModeName(spp) << " " << std::hex << c.address;
            EXPECT_FALSE(w[0].program);
            EXPECT_EQ(w[0].cartAddress, 0x2000);
            EXPECT_EQ(w[0].value, c.bank);
            EXPECT_TRUE(w[1].program);
            EXPECT_EQ(w[1].cartAddress, c.cartAddress)
                << ModeName(spp) << " " << std::hex << c.address;
            // The simulator's own translation back to a flash address. It confirms that bank and
            // window together reach the intended cell, 2 * 0x4000 + 0x2AAA = 0xAAAA in the second
            // case.
            EXPECT_EQ(w[1].flashAddress, c.flashAddress);
            EXPECT_EQ(w[1].value, 0x55);
            EXPECT_EQ(rig.sim.Mode(), kModeEnabled) << "a program write leaves single accesses on";
        }
    }
}

// The two calls treat the same address differently: CartWrite turns 0xA000 into 0x2000, which is
// where the bank is selected, so the value 7 becomes the bank. SetCartAddress passes all 16 bits
// through.
TEST(XChangerLink, CartWriteClearsBit15AndSetCartAddressKeepsIt) {
    for (bool spp : {false, true}) {
        LinkRig rig(ChipModel::Flash4M, spp);
        rig.link.LinkOpen();
        rig.link.CartWrite(0xA000, 0x07);
        ASSERT_EQ(rig.sim.cartWrites.size(), 1u);
        EXPECT_EQ(rig.sim.cartWrites[0].cartAddress, 0x2000) << ModeName(spp);
        EXPECT_FALSE(rig.sim.cartWrites[0].program);
        EXPECT_EQ(rig.sim.Bank(), 0x07);

        rig.link.SetCartAddress(0xA000);
        EXPECT_EQ(rig.sim.CartAddress(), 0xA000) << ModeName(spp);
    }
}

TEST(XChangerLink, DetectionPrefersEppAndFallsBackToSpp) {
    struct Case {
        const char* name;
        bool portPresent, writerPresent, eppCapable;
        bool found, spp;
    };
    const Case cases[] = {
        {"EPP port with writer", true, true, true, true, false},
        {"standard port with writer", true, true, false, true, true},
        {"port without writer", true, false, true, false, false},
        {"no port at all", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        LinkRig rig(ChipModel::Flash4M);
        // These changes must come before DetectLinkMode, as they define the hardware it probes.
        // Without port bases there is no port to open; without a writer base the port opens but
        // nothing answers.
        if (!c.portPresent) rig.sim.portBases.clear();
        if (!c.writerPresent) rig.sim.writerBase.reset();
        rig.sim.eppCapable = c.eppCapable;
        EXPECT_EQ(rig.link.DetectLinkMode(), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(rig.link.SppMode(), c.spp) << c.name;
            // Holds in both found cases, so a writer that ends up in EPP mode has passed the SPP
            // probe too.
            EXPECT_TRUE(rig.link.SppProbeOk()) << c.name;
            // Found: closed again, writer idle, control lines at rest, port let go.
            EXPECT_FALSE(rig.sim.Held()) << c.name;
            EXPECT_EQ(rig.sim.Mode(), kModeIdle) << c.name;
            EXPECT_EQ(rig.sim.ControlLines(), 0x04) << c.name;
        }
        if (!c.portPresent) {
            EXPECT_TRUE(rig.sim.opened.empty()) << c.name;
        }
    }
}

TEST(XChangerLink, OpeningAMissingPortIsARefusedAccess) {
    LinkRig rig(ChipModel::Flash4M);
    rig.sim.portBases.clear();
    // The same condition that makes DetectLinkMode return false is an exception here, so callers
    // that open directly have to handle PortFault.
    EXPECT_THROW(rig.link.LinkOpen(), PortFault);
    EXPECT_NO_THROW(rig.link.LinkClose()) << "nothing to close";
}

// Starts a chip erase (16-Mbit) or a page program (4-Mbit) so that the chip is busy.
void StartChipWork(LinkRig& rig, ChipModel chip) {
    rig.link.LinkOpen();
    if (chip == ChipModel::Flash16M) {
        rig.link.SendSequence(FlashSequence::ChipErase16M);
        return;
    }
    // The 4-Mbit path needs data as well as a command: bank 0 and address 0x0100 are set, then 256
    // bytes go out in burst mode. Byte i has the value i, so 0x0142 ends up holding 0x42, which
    // the toggle test reads back.
    rig.link.SendSequence(FlashSequence::PageProgram4M);
    rig.link.CartWrite(0x2000, 0);
    rig.link.WriteRegister(kRegAddressHigh, 0x01);
    rig.link.WriteRegister(kRegAddressLow, 0x00);
    rig.link.WriteRegister(kRegMode, kModeWriteBurst);
    // The data register is selected once, after the mode write, and the 256 WriteData calls that
    // follow all go to it.
    rig.link.SelectRegister(kRegCartData);
    for (int i = 0; i < 256; ++i) rig.link.WriteData(static_cast<uint8_t>(i));
    rig.link.WriteRegister(kRegMode, kModeEnabled);
}

TEST(XChangerLink, WaitStatusReportsReadyErrorsAndGivesUpAtItsBound) {
    struct Case {
        const char* name;
        uint8_t error;
        bool never;
        bool ok;
    };
    const Case cases[] = {
        {"ready", 0, false, true},
        {"erase error bit 5", 0x20, false, false},
        {"program error bit 4", 0x10, false, false},
        {"never finishes", 0, true, false},
    };
    for (bool spp : {false, true}) {
        for (const Case& c : cases) {
            LinkRig rig(ChipModel::Flash16M, spp);
            // Set before the erase starts, so that the simulated chip already has its busy count
            // and its outcome when the command arrives.
            rig.sim.busyReads = 5;
            rig.sim.eraseStatusError = c.error;
            rig.sim.neverFinishes = c.never;
            StartChipWork(rig, ChipModel::Flash16M);
            // Taken after the command has been sent, so the bounds below cover the waiting alone.
            const auto start = rig.clock.Elapsed();
            EXPECT_EQ(rig.link.WaitStatus(), c.ok) << ModeName(spp) << " " << c.name;
            const auto waited = rig.clock.Elapsed() - start;
            if (c.never) {
                // Both sides are checked: giving up early would abandon a slow chip, and
                // overrunning by a second or more would mean that the bound is not kept.
                EXPECT_GE(waited, kStatusTimeout) << ModeName(spp);
                EXPECT_LT(waited, kStatusTimeout + std::chrono::seconds(1)) << ModeName(spp);
            } else {
                EXPECT_LT(waited, std::chrono::seconds(1)) << ModeName(spp) << " " << c.name;
            }
        }
    }
}

// Unlike WaitStatus, this runs on the 4-Mbit chip and in EPP mode only, the rig's default.
TEST(XChangerLink, WaitToggleSettlesOrGivesUpAtItsBound) {
    for (bool never : {false, true}) {
        LinkRig rig(ChipModel::Flash4M);
        rig.sim.busyReads = 6;
        rig.sim.neverFinishes = never;
        StartChipWork(rig, ChipModel::Flash4M);
        const auto start = rig.clock.Elapsed();
        EXPECT_EQ(rig.link.WaitToggle(), !never);
        const auto waited = rig.clock.Elapsed() - start;
        if (never) {
            EXPECT_GE(waited, kToggleTimeout);
            EXPECT_LT(waited, kToggleTimeout + std::chrono::seconds(1));
        } else {
            // Settled: the page reads back as programmed.
            rig.link.SetCartAddress(0x0100 + 0x42);
            EXPECT_EQ(rig.link.ReadCart(), 0x42);
        }
    }
}

// --- ppdev discovery, on a fake /proc and /dev ------------------------------------------

int OpenDescriptors() {
    // The iterator's own descriptor on the directory is counted too. It is there in every call, so
    // a comparison of two results still holds.
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// The lookup names a device from the proc tree by its base address and does not need the node to
// exist. An unlisted base and a missing proc directory both give no device, not an error.
TEST(PpdevPort, FindsTheDeviceWhoseBaseAddressMatches) {
    FakeParportTree tree;
    struct Case {
        uint16_t base;
        std::optional<std::string> device;
    };
    const Case cases[] = {
        {0x378, (tree.dev / "parport0").string()},
        {0x278, (tree.dev / "parport1").string()},
        {0x3BC, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindParportDevice(c.base, tree.proc.string(), tree.dev.string()), c.device)
            << std::hex << c.base;
    EXPECT_EQ(FindParportDevice(0x378, (tree.proc / "absent").string(), tree.dev.string()),
              std::nullopt);
}

TEST(PpdevPort, SaysWhyAPortCannotBeOpened) {
    FakeParportTree tree;
    // parport1 (0x278) exists as a plain file: it opens, but PPCLAIM is refused.
    std::ofstream(tree.dev / "parport1") << "";
    PpdevPort port(tree.proc.string(), tree.dev.string());
    // Counted after the port object is built, so that only descriptors left behind by Open can
    // change the number.
    const int before = OpenDescriptors();
    struct Case {
        const char* name;
        uint16_t base;
        PortAccess access;
        std::string device, reason;
    };
    const Case cases[] = {
        {"no device node", 0x378, PortAccess::Unusable, (tree.dev / "parport0").string(),
         "No such file or directory"},
        {"not a parallel port", 0x278, PortAccess::Unusable, (tree.dev / "parport1").string(),
         "cannot claim the port"},
        {"no such port", 0x3BC, PortAccess::NoPort, "", ""},
    };
    for (const Case& c : cases) {
        const PortOpenResult result = port.Open(c.base);
        EXPECT_EQ(result.access, c.access) << c.name;
        EXPECT_EQ(result.device, c.device) << c.name;
        EXPECT_NE(result.reason.find(c.reason), std::string::npos)
            << c.name << ": " << result.reason;
        EXPECT_TRUE(result.group.empty()) << c.name;
    }
    EXPECT_EQ(OpenDescriptors(), before) << "a refused device must not stay open";
    EXPECT_THROW(port.PortWrite(0x378, 0x00), PortFault);
    EXPECT_THROW(port.PortRead(0x379), PortFault);
}

// A root user opens any node whatever its permissions, so the refusal is put in by hand:
// this runs the same as root in CI as it does for a user.
TEST(PpdevPort, ARefusedDeviceNamesTheGroupThatOwnsIt) {
    FakeParportTree tree;
    const fs::path node = tree.dev / "parport0";
    std::ofstream(node) << "";
    const QString owner = QFileInfo(QString::fromStdString(node.string())).group();
    // With no group name to expect, the comparison below would prove nothing, so the test stops
    // here.
    ASSERT_FALSE(owner.isEmpty());
    for (int error : {EACCES, EPERM}) {
        int opens = 0;
        // Stands in for the system's open call: it sets errno and returns -1. EACCES and EPERM
        // must both come out as Denied, whereas a missing node is Unusable and names no group.
        PpdevPort port(tree.proc.string(), tree.dev.string(), [&](const char*, int) {
            ++opens;
            errno = error;
            return -1;
        });
        const PortOpenResult result = port.Open(0x378);
        // Shows that the replacement was really used and that a refusal is not retried.
        EXPECT_EQ(opens, 1) << error;
        EXPECT_EQ(result.access, PortAccess::Denied) << error;
        EXPECT_EQ(result.device, node.string()) << error;
        EXPECT_EQ(result.group, owner.toStdString()) << error;
        EXPECT_THROW(port.PortRead(0x379), PortFault) << error << ": nothing is held";
    }
}

TEST(PpdevPort, DetectionOnAMachineWithoutAParallelPortFindsNothing) {
    FakeParportTree tree;
    PpdevPort port(tree.proc.string(), tree.dev.string());
    sim::FakeClock clock;
    XChangerLink link(port, clock);
    for (uint16_t base : {0x378, 0x278}) {
        link.SetPortBase(base);
        // A port that cannot be opened has to come back as false without an exception, and without
        // access being held, so that the next base can be tried on the same link.
        EXPECT_FALSE(link.DetectLinkMode()) << std::hex << base;
        EXPECT_FALSE(link.AccessHeld());
    }
    EXPECT_NO_THROW(link.LinkClose());
}

}  // namespace
}  // namespace kstx
