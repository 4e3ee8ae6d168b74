// Writing a ROM image into the flash cartridge held by a Bung XChanger: finding the writer,
// identifying the flash chip, erasing it where needed, programming 16 KiB blocks page by
// page with a read-back check and retries, and reading the whole image back at the end.
// Plain C++, meant to run on a thread of its own: progress goes out through
// TransferProgress, and the outcome comes back as a report for the caller to tell.
#pragma once

#include "xchangerlink.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kstx {

inline constexpr const char* kErrorSendingRom = "Error sending ROM";

// What the transfer shows while it runs, and the user's wish to stop it. Called on the
// transfer's thread.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void SetProgressMaximum(int maximum) = 0;
    // One block further.
    virtual void AdvanceProgress() = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    // Asked between blocks: true ends the transfer there.
    virtual bool CancelRequested() const = 0;
};

enum class TransferOutcome {
    Written,              // written and read back whole
    NoWriter,             // no writer answered on any port
    NoPermission,         // no writer answered, and a port was there that is not ours to open
    Failed,               // a writer was found but the image did not go in
    PortFault,            // the port failed under the transfer
    CancelledUnchanged,   // cancelled before anything was erased or programmed
    CancelledIncomplete,  // cancelled while writing: the cartridge holds part of the image
    CancelledUnverified,  // cancelled during the final reading: written whole, not checked
};

// One port base searched for the writer, and how acquiring it went last.
struct PortSearch {
    uint16_t base;
    PortOpenResult open;
};

struct TransferReport {
    TransferOutcome outcome = TransferOutcome::Failed;
    std::vector<PortSearch> searched;  // every base tried, in order
    int blocks = 0;                    // blocks of the image, once it was accepted
    int blocksWritten = 0;
};

// Port bases searched for the writer, in order.
inline constexpr uint16_t kWriterPortBases[] = {0x378, 0x278};

inline constexpr uint32_t kBlockSize = 16384;
inline constexpr uint32_t kImageUnit = 32768;  // images are whole multiples of 32 KiB
inline constexpr uint32_t kSizeLimit4M = 0x80000;
inline constexpr uint32_t kSizeLimit16M = 0x200000;

enum FlashKind : uint8_t {
    kFlashNone = 0,
    kFlash4M = 4,    // 512 KiB, 256-byte page program, no erase
    kFlash16M = 16,  // 2 MiB, 128 bytes per program command, chip erased first
};

// What one transfer works with.
struct TransferState {
    std::string XferFile;              // the file being sent
    uint8_t FlashType = kFlashNone;    // the chip identified
    uint32_t SizeLimit = kSizeLimit16M;  // largest image accepted
    std::array<uint8_t, kBlockSize> BlockBuffer{};  // one block of the file
    int Page = 0;         // page within the block being written, 0 to 63
    uint32_t Offset = 0;  // byte offset into BlockBuffer
};

class XChangerTransfer {
public:
    XChangerTransfer(XChangerLink& link, TransferProgress& progress);

    // The whole transfer of the image at `path`.
    TransferReport SendToXChanger(const std::string& path);

    bool IdentifyFlash();
    // From the size check to the second reading: Written, Failed or one of the cancels.
    TransferOutcome SendRom();
    bool EraseFlash();
    bool WriteBlock4M(int block);
    bool WriteBlock16M(int block);
    bool ProgramHalfPage(int block, uint8_t low);
    bool VerifyBlock(int block);
    bool ReadBlock();

    const TransferState& State() const { return state_; }

private:
    // Tries each base in turn, noting in the report how each went.
    bool FindWriter();
    // Closes the image file and hands `outcome` on.
    TransferOutcome EndSend(TransferOutcome outcome);
    // Points the writer at `low` in the current page of `block`, with the bank selected.
    void AddressPage(int block, uint8_t low);
    void BurstWrite(const uint8_t* bytes, int count);
    // Reads `count` bytes back from the current address; stops at the first difference.
    bool BurstMatches(const uint8_t* expected, int count);

    XChangerLink& link_;
    TransferProgress& progress_;

    TransferState state_;
    TransferReport report_;
    std::ifstream file_;
};

}  // namespace kstx
