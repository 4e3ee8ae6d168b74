#include "host.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace kstx {

namespace {
using SteadyClock = std::chrono::steady_clock;

Host gHeadless;
Host* gHost = nullptr;
HostFactory gFactory = nullptr;
}  // namespace

uint32_t Host::CounterValue() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        SteadyClock::now().time_since_epoch());
    return static_cast<uint32_t>(ns.count() / 1000);  // microsecond counter
}

uint64_t Host::CounterFrequency() { return 1000000; }

uint32_t Host::TickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        SteadyClock::now().time_since_epoch());
    return static_cast<uint32_t>(ms.count());
}

int64_t Host::UnixTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Host::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void Host::MessageBox(MsgOwner, const std::string& caption, const std::string& text, MsgIcon) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

Host& CurrentHost() { return gHost ? *gHost : gHeadless; }
void SetHost(Host* host) { gHost = host; }
Host* InstalledHost() { return gHost; }
void SetHostFactory(HostFactory factory) { gFactory = factory; }
HostFactory CurrentHostFactory() { return gFactory; }

}  // namespace kstx
