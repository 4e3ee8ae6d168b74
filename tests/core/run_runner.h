// Runs the headless runner kstx-run as a shell would, for the tests of its options.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace kstx::test {

struct RunnerResult {
    int status;
    std::string out;
};

// `text` as one shell word, whatever characters it holds.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs kstx-run with `arguments` (already shell words), standard error folded into the output.
inline RunnerResult RunRunner(const std::string& arguments) {
    const std::string command = Quoted(KSTX_RUN_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    RunnerResult result{-1, ""};
    if (!pipe) return result;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.out.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace kstx::test
