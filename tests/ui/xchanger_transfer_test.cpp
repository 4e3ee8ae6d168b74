// Whole transfers of ROM images into the simulated writer's flash, compared byte for byte.
#include "link/xchangertransfer.h"
#include "xchanger_sim.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <set>

namespace kstx {
namespace {

using sim::ChipModel;
using sim::ChipOp;
using sim::XChangerSim;

// What the transfer showed, and a user who cancels once a number of blocks went out.
class ProgressRecorder final : public TransferProgress {
public:
    void SetProgressMaximum(int m) override { maximum = m; }
    void AdvanceProgress() override { ++value; }
    void SetProgressText(const std::string& text) override { label = text; }
    // The answer follows from the blocks counted so far: 0 cancels at the first query, 3 once the
    // third AdvanceProgress has come in. It stays true from then on, because value never goes
    // down.
    bool CancelRequested() const override {
        return cancelAfterBlocks >= 0 && value >= cancelAfterBlocks;
    }

    // Still -1 after a transfer means SetProgressMaximum was never called; tests use that to show
    // that the transfer ended before its block count was announced.
    int maximum = -1;
    int value = 0;
    std::string label;
    int cancelAfterBlocks = -1;  // -1: never
};

// The size is the seed, so an image of a given size has the same bytes on every run and in every
// test, and a failure can be repeated.
std::vector<uint8_t> MakeImage(size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::vector<uint8_t> image(size);
    for (auto& byte : image) byte = static_cast<uint8_t>(random());
    return image;
}

// The last label a transfer of this many blocks leaves behind. It is set for the last block with
// only the earlier ones counted as sent: for 2 blocks, 16 * 1 and 16 * 2 give "16k/32k", not
// "32k/32k".
std::string LabelAfter(int blocks) {
    char text[64];
    std::snprintf(text, sizeof text, "Sending to Bung XChanger (%dk/%dk)...", 16 * (blocks - 1),
                  16 * blocks);
    return text;
}

// One transfer set-up with the simulated writer in place of the port. The members are built in
// declaration order: link needs sim and clock, and transfer needs link and progress, so reordering
// them would hand out objects not yet constructed. Faults and limits are set on sim or progress
// before Send.
struct TransferRig {
    explicit TransferRig(ChipModel chip) : sim(chip) {}

    std::string WriteImage(const std::vector<uint8_t>& image) {
        const std::string path = dir.filePath("game.gb").toStdString();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the transfer opens it. A second call on the same rig overwrites the
        // first image.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
        return path;
    }
    TransferReport Send(const std::string& path) { return transfer.SendToXChanger(path); }
    TransferOutcome Outcome(const std::string& path) { return Send(path).outcome; }
    // Counts program commands, not pages: a retried page counts once per attempt, and so does a
    // program that ends in a status error, because the simulator logs the operation before it
    // applies the result.
    int Programs() const {
        return static_cast<int>(
            std::count_if(sim.chipOps.begin(), sim.chipOps.end(),
                          [](const ChipOp& op) { return op.kind == ChipOp::Program; }));
    }
    // Programs that covered `address`.
    int ProgramsAt(uint32_t address) const {
        return static_cast<int>(
            std::count_if(sim.chipOps.begin(), sim.chipOps.end(), [&](const ChipOp& op) {
                // The range is half open. A program of 256 bytes at 0x5200 covers 0x5234 and ends
                // at 0x52FF; 0x5300 belongs to the next one.
                return op.kind == ChipOp::Program && address >= op.address &&
                       address < op.address + static_cast<uint32_t>(op.length);
            }));
    }
    // The writer was left idle and the port let go.
    void ExpectClosed(const char* name) const {
        EXPECT_FALSE(sim.Held()) << name;
        EXPECT_EQ(sim.Mode(), kModeIdle) << name;
        // 0x04 is the value the simulator's control register starts with, so the transfer has to
        // put the lines back as it found them.
        EXPECT_EQ(sim.ControlLines(), 0x04) << name;
    }

    QTemporaryDir dir;
    XChangerSim sim;
    sim::FakeClock clock;
    XChangerLink link{sim, clock};
    ProgressRecorder progress;
    XChangerTransfer transfer{link, progress};
};

TEST(XChangerTransfer, WritesTheImageByteForByte) {
    struct Case {
        const char* name;
        ChipModel chip;
        size_t size;
        bool sppOnly;
    };
    const Case cases[] = {
        {"32 KiB, 4-Mbit, EPP", ChipModel::Flash4M, 0x8000, false},
        {"32 KiB, 4-Mbit, SPP", ChipModel::Flash4M, 0x8000, true},
        {"512 KiB, 4-Mbit, EPP", ChipModel::Flash4M, 0x80000, false},
        {"32 KiB, 16-Mbit, SPP", ChipModel::Flash16M, 0x8000, true},
        {"2 MiB, 16-Mbit, EPP", ChipModel::Flash16M, 0x200000, false},
    };
    for (const Case& c : cases) {
        TransferRig rig(c.chip);
        // Without EPP the simulated port ignores EPP writes and reads 0xFF, which the link has to
        // notice and fall back from; SppMode below confirms which way the bytes went.
        rig.sim.eppCapable = !c.sppOnly;
        // The chip starts with a pattern rather than 0xFF, so bytes left alone can be told from
        // bytes erased.
        const std::vector<uint8_t> before = rig.sim.flash;
        const std::vector<uint8_t> image = MakeImage(c.size);
        EXPECT_EQ(rig.Outcome(rig.WriteImage(image)), TransferOutcome::Written) << c.name;
        EXPECT_EQ(rig.link.SppMode(), c.sppOnly) << c.name;

        // For an image as large as the chip, end is flash.end() and the checks on the rest compare
        // empty ranges; only the 32 KiB cases exercise them.
        const auto end = rig.sim.flash.begin() + static_cast<long>(c.size);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.sim.flash.begin())) << c.name;
        if (c.chip == ChipModel::Flash4M) {
            EXPECT_TRUE(
                std::equal(end, rig.sim.flash.end(), before.begin() + static_cast<long>(c.size)))
                << c.name << ": the rest of the chip is left alone";
        } else {
            EXPECT_TRUE(std::all_of(end, rig.sim.flash.end(), [](uint8_t b) { return b == 0xFF; }))
                << c.name << ": the rest of the chip is erased";
        }

        // 32 KiB makes 2 blocks and 2 MiB makes 128.
        const int blocks = static_cast<int>(c.size / kBlockSize);
        EXPECT_EQ(rig.progress.maximum, blocks) << c.name;
        EXPECT_EQ(rig.progress.value, blocks) << c.name;
        EXPECT_EQ(rig.progress.label, LabelAfter(blocks)) << c.name;
        rig.ExpectClosed(c.name);
    }
}

TEST(XChangerTransfer, ThirtyTwoKilobytesGoOutAsTwoBlocks) {
    TransferRig rig(ChipModel::Flash4M);
    const TransferReport report = rig.Send(rig.WriteImage(MakeImage(0x8000)));
    ASSERT_EQ(report.outcome, TransferOutcome::Written);
    EXPECT_EQ(report.blocks, 2);
    EXPECT_EQ(report.blocksWritten, 2);
    EXPECT_EQ(rig.progress.maximum, 2);
    EXPECT_EQ(rig.progress.label, "Sending to Bung XChanger (16k/32k)...");
    EXPECT_EQ(rig.Programs(), 2 * 64) << "64 pages of 256 bytes per block";
    // Bank numbers written over the cartridge bus at 0x2000. Values from 2 up are dropped so that
    // other bank selections do not disturb the comparison, and the set folds repeated selections
    // of one bank into one.
    std::set<uint8_t> banks;
    for (const auto& w : rig.sim.cartWrites)
        if (!w.program && w.cartAddress == 0x2000 && w.value < 2) banks.insert(w.value);
    EXPECT_EQ(banks, (std::set<uint8_t>{0, 1}));
}

TEST(XChangerTransfer, ErasesTheWholeSixteenMegabitChipBeforeTheFirstBlock) {
    TransferRig rig(ChipModel::Flash16M);
    ASSERT_EQ(rig.Outcome(rig.WriteImage(MakeImage(0x8000))), TransferOutcome::Written);
    ASSERT_FALSE(rig.sim.chipOps.empty());
    EXPECT_EQ(rig.sim.chipOps.front().kind, ChipOp::Erase);
    // There are only two kinds of operation, so one more than the programs leaves room for the
    // erase at the front and no other. Two blocks of 16 KiB at 128 bytes each make 256 programs,
    // 257 operations in all.
    EXPECT_EQ(static_cast<int>(rig.sim.chipOps.size()), 1 + rig.Programs()) << "exactly one erase";
    EXPECT_EQ(rig.Programs(), 2 * 128) << "128 bytes per program command";
}

// The outcome depends on how far the transfer got: nothing touched, some blocks written, or all
// four written but not yet read back. In the last case the flash already holds the full image and
// only the verification is missing.
TEST(XChangerTransfer, ACancelStopsBetweenBlocksAndSaysWhatTheCartridgeHolds) {
    using O = TransferOutcome;
    struct Case {
        const char* name;
        ChipModel chip;
        int cancelAfter;  // blocks that went out before the user cancelled
        TransferOutcome outcome;
    };
    // A 64 KiB image: four blocks.
    const Case cases[] = {
        {"4-Mbit, at once", ChipModel::Flash4M, 0, O::CancelledUnchanged},
        {"16-Mbit, at once: before the erase", ChipModel::Flash16M, 0, O::CancelledUnchanged},
        {"4-Mbit, after one block", ChipModel::Flash4M, 1, O::CancelledIncomplete},
        {"16-Mbit, after three blocks", ChipModel::Flash16M, 3, O::CancelledIncomplete},
        {"4-Mbit, during the final reading", ChipModel::Flash4M, 4, O::CancelledUnverified},
    };
    for (const Case& c : cases) {
        TransferRig rig(c.chip);
        const std::vector<uint8_t> before = rig.sim.flash;
        const std::vector<uint8_t> image = MakeImage(0x10000);
        rig.progress.cancelAfterBlocks = c.cancelAfter;
        const TransferReport report = rig.Send(rig.WriteImage(image));
        EXPECT_EQ(report.outcome, c.outcome) << c.name;
        EXPECT_EQ(report.blocks, 4) << c.name;
        EXPECT_EQ(report.blocksWritten, c.cancelAfter) << c.name;
        EXPECT_EQ(rig.progress.value, c.cancelAfter) << c.name << ": no block after the cancel";

        // After three blocks this is 0xC000: the image must match below it, and the old or erased
        // bytes must remain above it.
        const auto written = static_cast<long>(c.cancelAfter * kBlockSize);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + written, rig.sim.flash.begin()))
            << c.name << ": the blocks before the cancel went out whole";
        const auto rest = rig.sim.flash.begin() + written;
        // With no block sent, even the 16-Mbit chip must still hold its old contents, so the
        // cancel has to be looked at before the chip erase and not just before each block.
        if (c.outcome == O::CancelledUnchanged) {
            EXPECT_TRUE(rig.sim.chipOps.empty()) << c.name;
            EXPECT_TRUE(rig.sim.flash == before) << c.name;
        } else if (c.chip == ChipModel::Flash4M) {
            EXPECT_TRUE(std::equal(rest, rig.sim.flash.end(), before.begin() + written)) << c.name;
        } else {
            // The 16-Mbit chip is erased as a whole before block 0, so the old game is gone past
            // the cancel point too, unlike on the 4-Mbit chip.
            EXPECT_TRUE(std::all_of(rest, rig.sim.flash.end(), [](uint8_t b) { return b == 0xFF; }))
                << c.name << ": erased beyond the blocks written";
        }
        rig.ExpectClosed(c.name);
    }
}

TEST(XChangerTransfer, RefusesImagesOfTheWrongSizeBeforeWritingAnything) {
    struct Case {
        const char* name;
        ChipModel chip;
        size_t size;
    };
    // 49152 bytes are three whole blocks and are refused all the same, so a multiple of 16 KiB is
    // not enough. The last two sizes are multiples of 32 KiB, which leaves the capacity of the
    // chip as the reason to refuse them.
    const Case cases[] = {
        {"49152 bytes, 4-Mbit", ChipModel::Flash4M, 49152},
        {"49152 bytes, 16-Mbit", ChipModel::Flash16M, 49152},
        {"16 KiB", ChipModel::Flash16M, 0x4000},
        {"2 MiB on the 4-Mbit chip", ChipModel::Flash4M, 0x200000},
        {"512 KiB + 32 KiB on the 4-Mbit chip", ChipModel::Flash4M, 0x88000},
        {"2 MiB + 32 KiB on the 16-Mbit chip", ChipModel::Flash16M, 0x208000},
    };
    for (const Case& c : cases) {
        TransferRig rig(c.chip);
        const std::vector<uint8_t> before = rig.sim.flash;
        EXPECT_EQ(rig.Outcome(rig.WriteImage(MakeImage(c.size))), TransferOutcome::Failed)
            << c.name;
        EXPECT_TRUE(rig.sim.chipOps.empty()) << c.name << ": nothing erased or programmed";
        EXPECT_TRUE(rig.sim.flash == before) << c.name;
        EXPECT_EQ(rig.progress.maximum, -1) << c.name;
        rig.ExpectClosed(c.name);
    }
}

TEST(XChangerTransfer, AnEmptyPathIsReportedOnlyAfterTheChipWasIdentified) {
    for (ChipModel chip : {ChipModel::Flash4M, ChipModel::Flash16M}) {
        TransferRig rig(chip);
        EXPECT_EQ(rig.Outcome(""), TransferOutcome::Failed);
        // FlashType is filled in although the transfer failed, which shows that identification
        // comes before the path is looked at.
        EXPECT_EQ(rig.transfer.State().FlashType,
                  chip == ChipModel::Flash4M ? kFlash4M : kFlash16M);
        EXPECT_TRUE(rig.sim.chipOps.empty());
    }
}

// The writer is never at 0x378 in these cases, so both ports are searched each time. One denied
// port turns "no writer" into "no permission", since the writer might be on it, but a writer found
// on the other port still gets the image.
TEST(XChangerTransfer, TheSearchForTheWriterNotesWhatEachPortHeld) {
    using A = PortAccess;
    struct Case {
        const char* name;
        std::set<uint16_t> ports, denied;
        std::optional<uint16_t> writer;
        TransferOutcome outcome;
        std::vector<PortAccess> accesses;  // at 0x378, then 0x278 where it was reached
    };
    const Case cases[] = {
        {"ports without a writer", {0x378, 0x278}, {}, {}, TransferOutcome::NoWriter,
         {A::Granted, A::Granted}},
        {"no parallel port", {}, {}, {}, TransferOutcome::NoWriter, {A::NoPort, A::NoPort}},
        {"one port, not ours", {0x378}, {0x378}, {}, TransferOutcome::NoPermission,
         {A::Denied, A::NoPort}},
        {"not ours, and no writer on the other", {0x378, 0x278}, {0x378}, {},
         TransferOutcome::NoPermission, {A::Denied, A::Granted}},
        {"not ours, but the writer on the other", {0x378, 0x278}, {0x378}, 0x278,
         TransferOutcome::Written, {A::Denied, A::Granted}},
    };
    for (const Case& c : cases) {
        TransferRig rig(ChipModel::Flash4M);
        rig.sim.portBases = c.ports;
        rig.sim.deniedBases = c.denied;
        rig.sim.writerBase = c.writer;
        const TransferReport report = rig.Send(rig.WriteImage(MakeImage(0x8000)));
        EXPECT_EQ(report.outcome, c.outcome) << c.name;
        std::vector<uint16_t> bases;
        std::vector<PortAccess> accesses;
        for (const PortSearch& search : report.searched) {
            bases.push_back(search.base);
            accesses.push_back(search.open.access);
            if (search.open.access == A::Denied) {
                EXPECT_EQ(search.open.group, "lp") << c.name << ": the group comes along";
            }
        }
        EXPECT_EQ(bases, (std::vector<uint16_t>{0x378, 0x278})) << c.name;
        EXPECT_EQ(accesses, c.accesses) << c.name;
        // Without a writer the search is all that may happen: no chip operation and no progress
        // announced.
        if (!c.writer) {
            EXPECT_TRUE(rig.sim.chipOps.empty()) << c.name;
            EXPECT_EQ(rig.progress.maximum, -1) << c.name;
        }
        EXPECT_FALSE(rig.sim.Held()) << c.name;
    }
}

TEST(XChangerTransfer, FindsTheWriterOnTheSecondPort) {
    TransferRig rig(ChipModel::Flash4M);
    rig.sim.writerBase = 0x278;
    const std::vector<uint8_t> image = MakeImage(0x8000);
    const TransferReport report = rig.Send(rig.WriteImage(image));
    EXPECT_EQ(report.outcome, TransferOutcome::Written);
    ASSERT_EQ(report.searched.size(), 2u);
    EXPECT_EQ(report.searched[0].base, 0x378);
    EXPECT_EQ(report.searched[0].open.access, PortAccess::Granted) << "a port, but no writer";
    EXPECT_EQ(report.searched[1].base, 0x278);
    EXPECT_EQ(rig.link.PortBase(), 0x278);
    // The simulator lists only the opens it granted, so this shows that 0x378 was really opened
    // and probed before the search moved on.
    EXPECT_EQ(rig.sim.opened.front(), 0x378) << "0x378 is tried first";
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.sim.flash.begin()));
    rig.ExpectClosed("0x278");
}

// The limits lie between the cases: the 4-Mbit chip gets 16 attempts at a page, the 16-Mbit chip
// 10. Each attempt uses up one failure, so 15 failures succeed on the 16th program, while 16
// failures use up all the attempts.
TEST(XChangerTransfer, RewritesAPageThatReadsBackWrong) {
    struct Case {
        ChipModel chip;
        int failures;
        bool ok;
    };
    const Case cases[] = {
        {ChipModel::Flash4M, 1, true},
        {ChipModel::Flash4M, 15, true},
        {ChipModel::Flash4M, 16, false},
        {ChipModel::Flash16M, 1, true},
        {ChipModel::Flash16M, 9, true},
        {ChipModel::Flash16M, 10, false},
    };
    const uint32_t weak = 0x4000 + 0x1234;  // in block 1, page 0x12, upper half
    for (const Case& c : cases) {
        const std::string name = (c.chip == ChipModel::Flash4M ? "4-Mbit, " : "16-Mbit, ") +
                                 std::to_string(c.failures) + " failures";
        TransferRig rig(c.chip);
        std::vector<uint8_t> image = MakeImage(0x10000);
        // A failed program leaves the old byte on the 4-Mbit chip and 0xFF on the erased 16-Mbit
        // chip, and the wanted byte must differ from both to be noticed. The old byte here is
        // 0x1B; inverted and with bit 7 cleared it becomes 0x64.
        image[weak] =
            static_cast<uint8_t>(~rig.sim.flash[weak] & 0x7F);  // differs from old and erased
        rig.sim.FailProgramAt(weak, c.failures);
        EXPECT_EQ(rig.Outcome(rig.WriteImage(image)),
                  c.ok ? TransferOutcome::Written : TransferOutcome::Failed)
            << name;
        if (c.ok) {
            EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.sim.flash.begin())) << name;
            // One program for each failure and a last one that takes. When the transfer gives up,
            // that last one is missing and the count equals the failures.
            EXPECT_EQ(rig.ProgramsAt(weak), c.failures + 1) << name;
        } else {
            EXPECT_EQ(rig.ProgramsAt(weak), c.failures) << name;
            EXPECT_EQ(rig.progress.value, 1) << name << ": block 0 went out, block 1 failed";
        }
        rig.ExpectClosed(name.c_str());
    }
}

// Only the 16-Mbit model returns a status byte; the 4-Mbit one shows its progress by a toggling
// bit. The error bits are added to the ready bit, so 0x20 reads back as 0xA0: finished, but
// failed.
TEST(XChangerTransfer, AStatusErrorFailsAtOnce) {
    struct Case {
        const char* name;
        uint8_t eraseError, programError;
        int programs;
    };
    const Case cases[] = {
        {"erase reports bit 5", 0x20, 0, 0},
        {"erase reports bit 4", 0x10, 0, 0},
        {"program reports bit 4", 0, 0x10, 1},
        {"program reports bit 5", 0, 0x20, 1},
    };
    for (const Case& c : cases) {
        TransferRig rig(ChipModel::Flash16M);
        rig.sim.eraseStatusError = c.eraseError;
        rig.sim.programStatusError = c.programError;
        EXPECT_EQ(rig.Outcome(rig.WriteImage(MakeImage(0x8000))), TransferOutcome::Failed)
            << c.name;
        // An erase error leaves no program at all, and a program error exactly one, although a
        // page that merely reads back wrong would be tried again.
        EXPECT_EQ(rig.Programs(), c.programs) << c.name << ": no retry after a status error";
        rig.ExpectClosed(c.name);
    }
}

// The fake clock moves 1 ms per reading and by the length of each delay, so the timeouts pass
// without real waiting. The lower bound shows that the full wait was made, the upper one that it
// was not repeated more often than expected.
TEST(XChangerTransfer, AChipThatNeverFinishesEndsWithinTheTimeBound) {
    using std::chrono::seconds;
    struct Case {
        const char* name;
        ChipModel chip;
        std::chrono::nanoseconds least, most;
    };
    const Case cases[] = {
        // Erase status never comes back: one status wait.
        {"16-Mbit", ChipModel::Flash16M, kStatusTimeout, kStatusTimeout + seconds(1)},
        // Toggle bit never settles: every attempt at the first page waits out its bound.
        {"4-Mbit", ChipModel::Flash4M, 16 * kToggleTimeout, 16 * (kToggleTimeout + seconds(1))},
    };
    for (const Case& c : cases) {
        TransferRig rig(c.chip);
        // Affects only programs and erases, so the chip is still identified normally. Once busy,
        // the simulated chip also ignores further writes, and later attempts at the page wait on
        // the same unfinished program.
        rig.sim.neverFinishes = true;
        EXPECT_EQ(rig.Outcome(rig.WriteImage(MakeImage(0x8000))), TransferOutcome::Failed)
            << c.name;
        EXPECT_GE(rig.clock.Elapsed(), c.least) << c.name;
        EXPECT_LT(rig.clock.Elapsed(), c.most) << c.name;
        rig.ExpectClosed(c.name);
    }
}

TEST(XChangerTransfer, AnUnidentifiedChipFailsAtTheFirstBlock) {
    TransferRig rig(ChipModel::None);
    EXPECT_EQ(rig.Outcome(rig.WriteImage(MakeImage(0x8000))), TransferOutcome::Failed);
    EXPECT_EQ(rig.transfer.State().FlashType, kFlashNone);
    // The writer itself answers here and only the chip is silent, so the transfer gets past the
    // search and the size check and announces 2 blocks before it fails. A refused size would have
    // left -1.
    EXPECT_EQ(rig.progress.maximum, 2) << "the image was accepted up to its first block";
    EXPECT_EQ(rig.progress.value, 0);
}

TEST(XChangerTransfer, APortFaultEndsTheTransferAndLetsThePortGo) {
    // Cycles before the fault: at the first, during detection, during identification and
    // while programming (a 32 KiB image takes about 160000 cycles in all).
    for (int cycles : {0, 20, 400, 100000}) {
        TransferRig rig(ChipModel::Flash4M);
        // The count stops at 0, so every cycle after the fault is refused as well, including any
        // that would put the writer back to idle. That is why only Held is checked afterwards, not
        // the mode or the control lines.
        rig.sim.faultAfterPortCycles = cycles;
        EXPECT_EQ(rig.Outcome(rig.WriteImage(MakeImage(0x8000))), TransferOutcome::PortFault)
            << cycles;
        EXPECT_FALSE(rig.sim.Held()) << cycles;

        // The next transfer starts afresh on a working port.
        rig.sim.faultAfterPortCycles = -1;
        // The same rig is used again, so this transfer has to cope with whatever registers, strobe
        // lines or half-sent chip command the fault left behind.
        const std::vector<uint8_t> image = MakeImage(0x8000);
        EXPECT_EQ(rig.Outcome(rig.WriteImage(image)), TransferOutcome::Written) << cycles;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), rig.sim.flash.begin())) << cycles;
    }
}

TEST(XChangerTransfer, AFolderOrAMissingFileIsReported) {
    TransferRig rig(ChipModel::Flash4M);
    const std::string folder = rig.dir.path().toStdString();
    EXPECT_EQ(rig.Outcome(folder), TransferOutcome::Failed) << "a folder";
    EXPECT_EQ(rig.Outcome(folder + "/absent.gb"), TransferOutcome::Failed) << "a missing file";
    // Covers both attempts, since they share one rig and its log of operations.
    EXPECT_TRUE(rig.sim.chipOps.empty());
}

}  // namespace
}  // namespace kstx
