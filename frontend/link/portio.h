// Raw access to a PC parallel port, addressed as the five I/O ports of a port set:
// data (base), status (base + 1), control (base + 2), EPP address (base + 3) and
// EPP data (base + 4). The cartridge link talks to the port only through PortIo, so
// tests can put a simulated writer behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace kstx {

// The platform refused a port cycle (device gone, access withdrawn). Ends a transfer.
class PortFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum PortOffset : uint16_t {
    kPortData = 0,
    kPortStatus = 1,
    kPortControl = 2,
    kPortEppAddress = 3,
    kPortEppData = 4,
};

// How an attempt to acquire a port went, in words a user can act on.
enum class PortAccess {
    Granted,
    NoPort,    // no parallel port has this base
    Denied,    // the port exists, but this user may not open its device
    Unusable,  // the port exists, but its device could not be opened or claimed
};

struct PortOpenResult {
    PortAccess access = PortAccess::NoPort;
    std::string device;  // the device tried; empty when no port has the base
    std::string group;   // Denied: the group that owns the device and so grants access
    std::string reason;  // Unusable: what the system said

    explicit operator bool() const { return access == PortAccess::Granted; }
};

class PortIo {
public:
    virtual ~PortIo() = default;

    // Acquires the port whose base address is `base`. Unless access is granted, nothing
    // is held afterwards.
    virtual PortOpenResult Open(uint16_t base) = 0;
    // Releases the port; does nothing when none is held.
    virtual void Close() = 0;

    // One output or input on an I/O port of the open port set. Throw PortFault when the
    // platform refuses the cycle.
    virtual void PortWrite(uint16_t port, uint8_t value) = 0;
    virtual uint8_t PortRead(uint16_t port) = 0;
};

// Where the kernel describes its parallel ports, and where their ppdev nodes live.
inline constexpr const char* kParportProcRoot = "/proc/sys/dev/parport";
inline constexpr const char* kDeviceRoot = "/dev";

// The ppdev node (devRoot/parportN) of the port whose I/O base is `base`, found through
// procRoot/parportN/base-addr; nothing when no port has that base.
std::optional<std::string> FindParportDevice(uint16_t base, const std::string& procRoot,
                                             const std::string& devRoot);

// Opens a device as open(2) does, returning the descriptor or -1 with errno set. Tests put
// in a refusal, since a root user opens any node whatever its permissions.
using DeviceOpener = std::function<int(const char* path, int flags)>;
int OpenDevice(const char* path, int flags);

// The name of the group that owns `path`, its number when the group has no name, or
// nothing when the file cannot be examined.
std::string GroupOwning(const std::string& path);

// The parallel port through Linux ppdev: no root, no ioperm. SPP cycles use the data,
// control and status ioctls; EPP cycles are reads and writes in EPP mode (address cycles
// with IEEE1284_ADDR).
class PpdevPort final : public PortIo {
public:
    explicit PpdevPort(std::string procRoot = kParportProcRoot, std::string devRoot = kDeviceRoot,
                       DeviceOpener open = OpenDevice);
    ~PpdevPort() override;
    PpdevPort(const PpdevPort&) = delete;
    PpdevPort& operator=(const PpdevPort&) = delete;

    PortOpenResult Open(uint16_t base) override;
    void Close() override;
    void PortWrite(uint16_t port, uint8_t value) override;
    uint8_t PortRead(uint16_t port) override;

private:
    uint16_t OffsetOf(uint16_t port) const;
    void Control(unsigned long request, void* arg, const char* what);
    void SetEppMode(bool addressCycle);
    void EppWrite(bool addressCycle, uint8_t value);
    uint8_t EppRead(bool addressCycle);

    std::string procRoot_;
    std::string devRoot_;
    DeviceOpener open_;
    int fd_ = -1;
    uint16_t base_ = 0;
    int mode_ = -1;  // the ppdev transfer mode last set, to skip redundant PPSETMODE calls
};

}  // namespace kstx
