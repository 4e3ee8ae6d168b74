/*
 * Carries an image file to the cartridge and turns the way the transfer ends into one
 * TransferOutcome. SendToXChanger finds the writer, identifies the chip, hands over to SendRom and
 * closes the link; a std::exception on the way ends in PortFault. SendRom reads one block at a
 * time into state_.BlockBuffer, which the write and verify methods take as their source, so
 * ReadBlock has to come before them. state_.Page and state_.Offset tell the programming methods
 * where they are in that block.
 */
#include "xchangertransfer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kstx {

namespace {
constexpr uint16_t kBankRegister = 0x2000;
constexpr int kPagesPerBlock = 64;
constexpr int kPageSize = 256;
constexpr int kHalfPageSize = 128;
constexpr int kPageAttempts4M = 16;
constexpr int kHalfPageAttempts16M = 10;
constexpr uint8_t kControlIdle = 0x00;

// High address byte of page `page` in block `block`: block 0 sits at 0x0000-0x3FFF,
// every other block in the upper window behind the bank register.
uint8_t PageHigh(int block, int page) {
    // Page 5 gives 0x05 in block 0 and 0x45 in the others; pages end at 0x3F, so bit 6 is free to
    // choose the window.
    return static_cast<uint8_t>(block == 0 ? page : (page | 0x40));
}
}  // namespace

XChangerTransfer::XChangerTransfer(XChangerLink& link, TransferProgress& progress)
    : link_(link), progress_(progress) {}

TransferReport XChangerTransfer::SendToXChanger(const std::string& path) {
    report_ = {};
    try {
        state_.XferFile = path;
        state_.FlashType = kFlashNone;
        state_.SizeLimit = kSizeLimit16M;
        if (!FindWriter()) {
            link_.LinkClose();
            const auto isDenied = [](const PortSearch& search) {
                return search.open.access == PortAccess::Denied;
            };
            // One refused base is enough: if 0x378 is denied and 0x278 has no port, the result is
            // NoPermission.
            const bool denied =
                std::any_of(report_.searched.begin(), report_.searched.end(), isDenied);
            report_.outcome = denied ? TransferOutcome::NoPermission : TransferOutcome::NoWriter;
            return report_;
        }
        // A successful probe closes the link behind it, so it is opened again here in the mode
        // that was found.
        link_.LinkOpen();
        IdentifyFlash();
        if (state_.FlashType == kFlash4M) state_.SizeLimit = kSizeLimit4M;
        if (state_.FlashType == kFlash16M) state_.SizeLimit = kSizeLimit16M;
        IdentifyFlash();
        report_.outcome = SendRom();
        link_.LinkClose();
    } catch (const std::exception&) {
        // The port failed under us: no further cycle, just let go of it.
        file_.close();
        link_.ReleaseAccess();
        report_.outcome = TransferOutcome::PortFault;
    }
    return report_;
}

bool XChangerTransfer::FindWriter() {
    for (uint16_t base : kWriterPortBases) {
        link_.SetPortBase(base);
        const bool found = link_.DetectLinkMode();
        report_.searched.push_back({base, link_.LastOpen()});
        if (found) return true;
    }
    return false;
}

// Both codes have to match before FlashType is set; on failure it keeps its earlier value. Each
// path after the 16M entry ends in Reset16M, so the chip goes back to plain reads.
bool XChangerTransfer::IdentifyFlash() {
    link_.SendSequence(FlashSequence::IdEntry4M);
    link_.Wait10ms();
    link_.SetCartAddress(0);
    if (link_.ReadCart() == 0xDA) {
        link_.SetCartAddress(1);
        if (link_.ReadCart() == 0x46) {
            link_.SendSequence(FlashSequence::IdExit4M);
            state_.FlashType = kFlash4M;
            return true;
        }
    }
    link_.SendSequence(FlashSequence::IdEntry16M);
    link_.SetCartAddress(0);
    if (link_.ReadCart() != 0xC2) {
        link_.SendSequence(FlashSequence::Reset16M);
        return false;
    }
    // Byte mode doubles the chip's addresses, so its second code is read at 2 and not at 1.
    link_.SetCartAddress(2);
    if (link_.ReadCart() != 0xF1) {
        link_.SendSequence(FlashSequence::Reset16M);
        return false;
    }
    link_.SendSequence(FlashSequence::Reset16M);
    state_.FlashType = kFlash16M;
    return true;
}

TransferOutcome XChangerTransfer::SendRom() {
    std::error_code error;
    // With the error_code form a missing file gives Failed; an exception would be reported as
    // PortFault.
    const std::uintmax_t size = std::filesystem::file_size(state_.XferFile, error);
    if (error) return TransferOutcome::Failed;
    // Checked before anything is erased. 48 KiB fails because half an image unit is left over; 32
    // KiB passes and makes 2 blocks.
    if (size < kImageUnit || size % kImageUnit != 0 || size > state_.SizeLimit)
        return TransferOutcome::Failed;
    const int blocks = static_cast<int>(size / kBlockSize);

    file_.open(state_.XferFile, std::ios::binary);
    if (!file_) return TransferOutcome::Failed;
    report_.blocks = blocks;
    const bool erasing = state_.FlashType == kFlash16M;
    if (erasing) {
        if (progress_.CancelRequested()) return EndSend(TransferOutcome::CancelledUnchanged);
        if (!EraseFlash()) return EndSend(TransferOutcome::Failed);
    }
    progress_.SetProgressMaximum(blocks);
    for (int block = 0; block < blocks; ++block) {
        if (progress_.CancelRequested()) {
            // Erasing has already changed a 16M chip, so a cancel at block 0 counts as unchanged
            // only without it.
            const bool untouched = block == 0 && !erasing;
            return EndSend(untouched ? TransferOutcome::CancelledUnchanged
                                     : TransferOutcome::CancelledIncomplete);
        }
        if (!ReadBlock()) return TransferOutcome::Failed;
        // Stays false for an unidentified chip, so the transfer fails here with nothing
        // programmed.
        bool written = false;
        if (state_.FlashType == kFlash4M) written = WriteBlock4M(block);
        else if (state_.FlashType == kFlash16M) written = WriteBlock16M(block);
        if (!written) return EndSend(TransferOutcome::Failed);
        report_.blocksWritten = block + 1;
        progress_.AdvanceProgress();
        char text[64];
        std::snprintf(text, sizeof text, "Sending to Bung XChanger (%dk/%dk)...", 16 * block,
                      16 * blocks);
        progress_.SetProgressText(text);
    }
    // The stream has to be closed before it can be opened again, which also restarts the reading
    // at block 0.
    file_.close();

    // Read the whole image back once more, now that no further programming can disturb it.
    file_.open(state_.XferFile, std::ios::binary);
    if (!file_) return TransferOutcome::Failed;
    for (int block = 0; block < blocks; ++block) {
        if (progress_.CancelRequested()) return EndSend(TransferOutcome::CancelledUnverified);
        if (!ReadBlock()) return TransferOutcome::Failed;
        if (!VerifyBlock(block)) return EndSend(TransferOutcome::Failed);
    }
    return EndSend(TransferOutcome::Written);
}

TransferOutcome XChangerTransfer::EndSend(TransferOutcome outcome) {
    file_.close();
    return outcome;
}

bool XChangerTransfer::ReadBlock() {
    file_.read(reinterpret_cast<char*>(state_.BlockBuffer.data()), kBlockSize);
    // A short read can come from a file that shrank after the size check. The file is closed here,
    // so SendRom returns without EndSend.
    if (file_.gcount() != static_cast<std::streamsize>(kBlockSize)) {
        file_.close();
        return false;
    }
    return true;
}

bool XChangerTransfer::EraseFlash() {
    link_.SendSequence(FlashSequence::ChipErase16M);
    link_.Wait100ms();
    const bool ok = link_.WaitStatus();
    // Sent after a failure too, so the chip stops giving its status and answers with data again.
    link_.SendSequence(FlashSequence::Reset16M);
    return ok;
}

void XChangerTransfer::AddressPage(int block, uint8_t low) {
    // CartWrite leaves 0x2000 in the address registers, so the page address has to follow the
    // bank.
    link_.CartWrite(kBankRegister, static_cast<uint8_t>(block));
    link_.WriteRegister(kRegAddressHigh, PageHigh(block, state_.Page));
    link_.WriteRegister(kRegAddressLow, low);
}

void XChangerTransfer::BurstWrite(const uint8_t* bytes, int count) {
    link_.WriteRegister(kRegMode, kModeWriteBurst);
    link_.SelectRegister(kRegCartData);
    for (int i = 0; i < count; ++i) link_.WriteData(bytes[i]);
}

bool XChangerTransfer::BurstMatches(const uint8_t* expected, int count) {
    link_.WriteRegister(kRegMode, kModeReadBurst);
    link_.SelectRegister(kRegCartData);
    link_.WriteControl(kControlIdle);
    for (int i = 0; i < count; ++i) {
        // A mismatch leaves the address in the middle of the run, so callers set it again before
        // another burst.
        if (link_.ReadData() != expected[i]) return false;
    }
    return true;
}

bool XChangerTransfer::WriteBlock4M(int block) {
    state_.Offset = 0;
    for (state_.Page = 0; state_.Page < kPagesPerBlock; ++state_.Page, state_.Offset += kPageSize) {
        const uint8_t* page = state_.BlockBuffer.data() + state_.Offset;
        for (int attempts = kPageAttempts4M;;) {
            link_.SendSequence(FlashSequence::PageProgram4M);
            // The command sequence itself moves the bank and address, so the page is addressed
            // only after it.
            AddressPage(block, 0x00);
            BurstWrite(page, kPageSize);
            // Ends the burst, so that the polling reads stay at one address.
            link_.WriteRegister(kRegMode, kModeEnabled);
            link_.WriteRegister(kRegAddressLow, 0xFF);  // the page's last byte
            link_.WaitToggle();  // a page still busy shows up in the read-back below
            link_.WriteRegister(kRegAddressLow, 0x00);
            if (BurstMatches(page, kPageSize)) break;
            if (--attempts == 0) return false;
        }
    }
    return VerifyBlock(block);
}

bool XChangerTransfer::WriteBlock16M(int block) {
    state_.Offset = 0;
    // ProgramHalfPage moves Offset on by 128, so page 3 starts at 768 and its upper half at 896.
    for (state_.Page = 0; state_.Page < kPagesPerBlock; ++state_.Page) {
        if (!ProgramHalfPage(block, 0x00) || !ProgramHalfPage(block, 0x80)) return false;
    }
    link_.SendSequence(FlashSequence::Reset16M);
    return VerifyBlock(block);
}

bool XChangerTransfer::ProgramHalfPage(int block, uint8_t low) {
    const uint8_t* half = state_.BlockBuffer.data() + state_.Offset;
    for (int attempts = kHalfPageAttempts16M;;) {
        link_.SendSequence(FlashSequence::Program16M);
        AddressPage(block, low);
        BurstWrite(half, kHalfPageSize);
        link_.WriteRegister(kRegMode, kModeEnabled);
        link_.Wait10ms();
        if (!link_.WaitStatus()) return false;  // the chip reported an error: no retry
        // Back to plain data before comparing, or the chip would go on giving its status. The
        // sequence moves the bank and address, hence the second AddressPage.
        link_.SendSequence(FlashSequence::Reset16M);
        AddressPage(block, low);
        if (BurstMatches(half, kHalfPageSize)) break;
        if (--attempts == 0) return false;
    }
    // Advanced only on success, so each retry sends the same 128 bytes.
    state_.Offset += kHalfPageSize;
    return true;
}

// Leaves Page and Offset alone and compares the whole block, so a page disturbed by a later one is
// found too.
bool XChangerTransfer::VerifyBlock(int block) {
    link_.CartWrite(kBankRegister, static_cast<uint8_t>(block));
    for (int page = 0; page < kPagesPerBlock; ++page) {
        link_.WriteRegister(kRegAddressHigh, PageHigh(block, page));
        link_.WriteRegister(kRegAddressLow, 0x00);
        if (!BurstMatches(state_.BlockBuffer.data() + page * kPageSize, kPageSize)) return false;
    }
    return true;
}

}  // namespace kstx
