// A machine's parallel ports as ppdev finds them, in a temporary folder: a /proc tree with
// parport0 at 0x378 and parport1 at 0x278, and an empty /dev where a test puts the nodes
// it wants.
#pragma once

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>

namespace kstx::sim {

struct FakeParportTree {
    FakeParportTree() {
        proc = std::filesystem::path(dir.path().toStdString()) / "parport";
        dev = std::filesystem::path(dir.path().toStdString()) / "dev";
        std::filesystem::create_directories(proc / "default");  // no base-addr, like the real one
        std::filesystem::create_directories(dev);
        AddPort("parport1", "632\t-1\n");
        AddPort("parport0", "888\t1912\n");
    }
    void AddPort(const std::string& name, const std::string& baseAddr) {
        std::filesystem::create_directories(proc / name);
        std::ofstream(proc / name / "base-addr") << baseAddr;
    }
    QTemporaryDir dir;
    std::filesystem::path proc, dev;
};

}  // namespace kstx::sim
