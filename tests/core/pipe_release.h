// Guards a test against a fault that would open a pipe with no writer and wait for
// ever: if the guarded operation has not returned after a while, the guard plays the
// writer (open and close, so the reader sees the end) and records that it had to.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kstx::test {

class PipeRelease {
public:
    explicit PipeRelease(std::string fifo) : fifo_(std::move(fifo)), thread_([this] { Watch(); }) {}
    ~PipeRelease() {
        Finish();
        thread_.join();
    }
    // Says the operation under guard has returned; true when it did so by itself.
    bool Finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        return !released_;
    }

private:
    void Watch() {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
        released_ = true;
        while (!done_) {
            const int fd = open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) close(fd);
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; });
        }
    }

    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

}  // namespace kstx::test
