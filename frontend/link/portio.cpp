/*
 * Drives a PC parallel port through Linux's ppdev driver. Open looks up the device node for an I/O
 * base, opens and claims it, and only then stores the descriptor and base that later cycles use.
 * PortWrite and PortRead turn a port address into an offset from that base, then into an ioctl for
 * the data, status and control ports or a one-byte write or read for the EPP ports. A failed Open
 * is reported in its result, while a refused ioctl during a cycle is thrown as PortFault.
 */
#include "portio.h"

#include <linux/parport.h>
#include <linux/ppdev.h>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace kstx {

namespace fs = std::filesystem;

std::optional<std::string> FindParportDevice(uint16_t base, const std::string& procRoot,
                                             const std::string& devRoot) {
    std::error_code ec;
    std::vector<std::string> names;
    // With the error code, a folder that is missing or cannot be read ends the loop instead of
    // throwing, and the search goes on with the names gathered so far.
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("parport", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());  // parport0 first, whatever order the folder lists
    for (const std::string& name : names) {
        // "base-addr" holds the base and the ECP high base, in decimal.
        std::ifstream in(fs::path(procRoot) / name / "base-addr");
        // Only the first number counts: "888 1912" matches base 0x378, which is 888. An entry
        // whose file is missing or does not start with a number fails the extraction and is
        // skipped.
        unsigned long portBase = 0;
        if (in >> portBase && portBase == base) return (fs::path(devRoot) / name).string();
    }
    return std::nullopt;
}

int OpenDevice(const char* path, int flags) { return ::open(path, flags); }

std::string GroupOwning(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    // A group without an entry returns 0 but leaves found null; that and a failed lookup both fall
    // through to the number. The name lies in buffer, so it is returned as a copy.
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->gr_name;
    return std::to_string(info.st_gid);
}

PpdevPort::PpdevPort(std::string procRoot, std::string devRoot, DeviceOpener open)
    : procRoot_(std::move(procRoot)), devRoot_(std::move(devRoot)), open_(std::move(open)) {}

PpdevPort::~PpdevPort() { Close(); }

PortOpenResult PpdevPort::Open(uint16_t base) {
    // An earlier port is let go first, even if the new one then cannot be opened.
    Close();
    PortOpenResult result;
    std::optional<std::string> device = FindParportDevice(base, procRoot_, devRoot_);
    if (!device) return result;
    result.device = *device;
    const int fd = open_(device->c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        // Kept at once, since the calls below may change errno.
        const int error = errno;
        if (error == EACCES || error == EPERM) {
            result.access = PortAccess::Denied;
            result.group = GroupOwning(*device);
        } else {
            result.access = PortAccess::Unusable;
            result.reason = std::generic_category().message(error);
        }
        return result;
    }
    // The descriptor is not yet in fd_, so Close would not find it: a failed claim has to close it
    // here.
    if (::ioctl(fd, PPCLAIM) != 0) {
        result.access = PortAccess::Unusable;
        result.reason = "cannot claim the port: " + std::generic_category().message(errno);
        ::close(fd);
        return result;
    }
    fd_ = fd;
    base_ = base;
    // Matches no real mode, so the first EPP cycle on a new descriptor always sets one.
    mode_ = -1;
    result.access = PortAccess::Granted;
    return result;
}

void PpdevPort::Close() {
    if (fd_ < 0) return;
    ::ioctl(fd_, PPRELEASE);
    ::close(fd_);
    fd_ = -1;
}

uint16_t PpdevPort::OffsetOf(uint16_t port) const {
    if (fd_ < 0) throw PortFault("parallel port not open");
    // With base 0x378, ports 0x378 to 0x37C pass and 0x37B gives offset 3. The sum is computed as
    // int, so a base near 0xFFFF does not wrap.
    if (port < base_ || port > base_ + kPortEppData) throw PortFault("port outside the port set");
    return static_cast<uint16_t>(port - base_);
}

void PpdevPort::Control(unsigned long request, void* arg, const char* what) {
    // A call interrupted by a signal is repeated; any other error ends the cycle with PortFault.
    while (::ioctl(fd_, request, arg) != 0) {
        if (errno != EINTR) throw PortFault(std::string("parallel port ") + what + " refused");
    }
}

void PpdevPort::SetEppMode(bool addressCycle) {
    int mode = IEEE1284_MODE_EPP | (addressCycle ? IEEE1284_ADDR : 0);
    if (mode == mode_) return;
    Control(PPSETMODE, &mode, "mode change");
    // Reached only when the change succeeded; after a throw the old value stays and the next cycle
    // tries again.
    mode_ = mode;
}

// An EPP cycle that the port cannot complete (no EPP hardware, nobody answering) is no
// fault of the platform: like a silent bus it just carries nothing, and reads as 0xFF.
void PpdevPort::EppWrite(bool addressCycle, uint8_t value) {
    SetEppMode(addressCycle);
    while (::write(fd_, &value, 1) < 0 && errno == EINTR) {
    }
}

uint8_t PpdevPort::EppRead(bool addressCycle) {
    SetEppMode(addressCycle);
    uint8_t value = 0xFF;
    ssize_t got;
    while ((got = ::read(fd_, &value, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? value : 0xFF;
}

void PpdevPort::PortWrite(uint16_t port, uint8_t value) {
    // OffsetOf throws before anything is sent if the port is closed or out of range, so the cases
    // cover every offset that gets here.
    switch (OffsetOf(port)) {
    case kPortData: Control(PPWDATA, &value, "data write"); break;
    // The one status write clears the EPP timeout latch; ppdev offers no status write
    // and the kernel clears that latch itself around its EPP cycles.
    case kPortStatus: break;
    case kPortControl: Control(PPWCONTROL, &value, "control write"); break;
    case kPortEppAddress: EppWrite(true, value); break;
    case kPortEppData: EppWrite(false, value); break;
    }
}

uint8_t PpdevPort::PortRead(uint16_t port) {
    uint8_t value = 0;
    switch (OffsetOf(port)) {
    case kPortData: Control(PPRDATA, &value, "data read"); break;
    case kPortStatus: Control(PPRSTATUS, &value, "status read"); break;
    case kPortControl: Control(PPRCONTROL, &value, "control read"); break;
    case kPortEppAddress: value = EppRead(true); break;
    case kPortEppData: value = EppRead(false); break;
    }
    return value;
}

}  // namespace kstx
