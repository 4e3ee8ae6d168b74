// Files replaced whole and crash-safe: the new contents go to a temporary file beside
// the target, which is flushed to disk and renamed over it. A crash, a full disk or a
// failed write leaves the old file as it was, never a torn or missing one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace kstx {

// The path a symbolic link finally names (the path itself when it is no link); the
// target need not exist. False, with the reason in `error`, for a loop of links.
bool FollowLinks(const std::string& path, std::string& target, std::string& error);

// What a file that is not a regular one is, for messages: "a folder", "a device"...
const char* FileKindName(unsigned mode);

class FileReplacement {
public:
    // Opens the temporary file beside the file `path` names (links followed, so a
    // link stays a link). A target that is not a regular file is never replaced:
    // Stream() is then null and Error() says why.
    explicit FileReplacement(const std::string& path);
    // Removes the temporary file unless Commit succeeded.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    std::FILE* Stream() const { return stream_; }
    bool Write(const void* data, size_t bytes);
    // Flushes the temporary file to disk and renames it over the target, which keeps
    // its file mode and, where the user may set it, its owner.
    bool Commit();
    // Why opening, a write or the commit failed (empty while nothing failed).
    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& reason);

    std::string target_;
    std::string temporary_;
    std::FILE* stream_ = nullptr;
    std::string error_;
};

}  // namespace kstx
