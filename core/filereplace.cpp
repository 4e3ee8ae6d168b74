#include "filereplace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kstx {

namespace {

constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

// Makes the rename itself survive a power cut, not only the data it names.
void SyncFolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool FollowLinks(const std::string& path, std::string& target, std::string& error) {
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        std::error_code e;
        if (!fs::is_symlink(fs::symlink_status(current, e))) {
            target = current.string();
            return true;
        }
        const fs::path next = fs::read_symlink(current, e);
        if (e) {
            error = e.message();
            return false;
        }
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    error = std::strerror(ELOOP);
    return false;
}

const char* FileKindName(unsigned mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR: return "a folder";
        case S_IFIFO: return "a named pipe";
        case S_IFSOCK: return "a socket";
        case S_IFCHR:
        case S_IFBLK: return "a device";
        default: return "not a regular file";
    }
}

FileReplacement::FileReplacement(const std::string& path) {
    if (!FollowLinks(path, target_, error_)) return;
    struct stat old {};
    const bool replacing = stat(target_.c_str(), &old) == 0;
    if (!replacing && errno != ENOENT) {
        Fail(std::strerror(errno));
        return;
    }
    if (replacing && !S_ISREG(old.st_mode)) {
        Fail(std::string("it is ") + FileKindName(old.st_mode));
        return;
    }
    temporary_ = target_ + ".tmp";
    // Created afresh: a file or link left there by a crash is never written through.
    unlink(temporary_.c_str());
    const int fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        replacing ? old.st_mode & 0777 : 0666);
    if (fd < 0) {
        temporary_.clear();
        Fail(std::strerror(errno));
        return;
    }
    if (replacing) {
        // Only root may give a file away; anyone else stays its owner, which is no error.
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
            fchown(fd, old.st_uid, old.st_gid) != 0)
            errno = 0;
        // After the owner: a change of owner clears the set-id bits.
        fchmod(fd, old.st_mode & 07777);
    }
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        close(fd);
        Fail(std::strerror(errno));
    }
}

FileReplacement::~FileReplacement() {
    if (stream_) std::fclose(stream_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

bool FileReplacement::Fail(const std::string& reason) {
    if (error_.empty()) error_ = reason;
    return false;
}

bool FileReplacement::Write(const void* data, size_t bytes) {
    if (!stream_) return false;
    if (bytes == 0) return true;  // `data` may then be null, as an empty vector's is
    if (std::fwrite(data, 1, bytes, stream_) != bytes) return Fail(std::strerror(errno));
    return true;
}

bool FileReplacement::Commit() {
    if (!stream_ || !error_.empty()) return false;
    bool written = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
    if (!written) Fail(std::strerror(errno));
    if (std::fclose(stream_) != 0) written = Fail(std::strerror(errno));
    stream_ = nullptr;
    if (!written) return false;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return Fail(std::strerror(errno));
    temporary_.clear();
    SyncFolderOf(target_);
    return true;
}

}  // namespace kstx
