// Writing a ROM image into the flash cartridge held by a Bung XChanger: finding the writer,
// identifying the flash chip, erasing it where needed, programming 16 KiB blocks page by
// page with a read-back check and retries, and reading the whole image back at the end.
// Plain C++; the progress window and the error box are behind TransferProgress.
#pragma once

#include "xchangerlink.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <string>

namespace kstx {

inline constexpr const char* kErrorSendingRom = "Error sending ROM";

// What the transfer shows while it runs.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    // Position 0, shown and painted at once.
    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    // One step further, painted at once.
    virtual void AdvanceProgress() = 0;
    virtual void SetProgressText(const std::string& text) = 0;
    // A modal error box; returns when the user has closed it.
    virtual void ShowError(const std::string& text) = 0;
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

    // The whole transfer of the image at `path`. 0 when no writer was found or a port
    // fault ended it; 1 when a writer was found and the transfer ran, even if it failed
    // (that failure has been reported).
    int SendToXChanger(const std::string& path);

    bool IdentifyFlash();
    bool SendRom();
    bool EraseFlash();
    bool WriteBlock4M(int block);
    bool WriteBlock16M(int block);
    bool ProgramHalfPage(int block, uint8_t low);
    bool VerifyBlock(int block);
    bool ReadBlock();

    const TransferState& State() const { return state_; }

private:
    bool FindWriter();
    // Points the writer at `low` in the current page of `block`, with the bank selected.
    void AddressPage(int block, uint8_t low);
    void BurstWrite(const uint8_t* bytes, int count);
    // Reads `count` bytes back from the current address; stops at the first difference.
    bool BurstMatches(const uint8_t* expected, int count);

    XChangerLink& link_;
    TransferProgress& progress_;

    TransferState state_;
    std::ifstream file_;
};

}  // namespace kstx
