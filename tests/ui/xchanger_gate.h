// Holding a transfer's thread at a chosen moment so that a test can look at the window,
// or press its buttons, while the transfer is under way.
#pragma once

#include "link/portio.h"

#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kstx::sim {

// Passes every cycle on to `inner`, except that it holds the calling thread the first time
// `holdWhen` is true, until the window's thread lets it go. The window's thread can only
// do that while its event loop runs, so a transfer that held up the event loop would be
// released by the time bound instead, and `TimedOut` tells.
class GatedPort final : public PortIo {
public:
    GatedPort(PortIo& inner, std::function<bool()> holdWhen,
              std::chrono::milliseconds bound = std::chrono::seconds(5))
        : inner_(inner), holdWhen_(std::move(holdWhen)), bound_(bound) {}

    PortOpenResult Open(uint16_t base) override {
        Check();
        return inner_.Open(base);
    }
    void Close() override { inner_.Close(); }
    void PortWrite(uint16_t port, uint8_t value) override {
        Check();
        inner_.PortWrite(port, value);
    }
    uint8_t PortRead(uint16_t port) override {
        Check();
        return inner_.PortRead(port);
    }

    // From the window's thread, before the transfer starts: polls from the event loop and,
    // while the transfer is held, calls `ready` until it returns true, then lets it go on.
    void ReleaseWhen(std::function<bool()> ready) {
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, ready] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (!held_) return;
            }
            if (!ready()) return;
            poll_.stop();
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
            wake_.notify_all();
        });
        poll_.start(1);
    }

    bool WasHeld() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_;
    }
    bool TimedOut() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timedOut_;
    }
    std::thread::id HeldThread() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return heldThread_;
    }

private:
    void Check() {
        if (passed_ || !holdWhen_()) return;
        passed_ = true;
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        heldThread_ = std::this_thread::get_id();
        timedOut_ = !wake_.wait_for(lock, bound_, [this] { return released_; });
    }

    PortIo& inner_;
    std::function<bool()> holdWhen_;
    std::chrono::milliseconds bound_;
    bool passed_ = false;  // touched by the transfer's thread only
    QTimer poll_;          // the window's thread's

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool held_ = false;
    bool released_ = false;
    bool timedOut_ = false;
    std::thread::id heldThread_;
};

// Lends a port that the test keeps, where a hook wants one to own.
class PortRef final : public PortIo {
public:
    explicit PortRef(PortIo& port) : port_(port) {}
    PortOpenResult Open(uint16_t base) override { return port_.Open(base); }
    void Close() override { port_.Close(); }
    void PortWrite(uint16_t port, uint8_t value) override { port_.PortWrite(port, value); }
    uint8_t PortRead(uint16_t port) override { return port_.PortRead(port); }

private:
    PortIo& port_;
};

}  // namespace kstx::sim
