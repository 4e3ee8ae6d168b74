// The settings file in hostile places: something that is no regular file (directly
// or through a link) is neither read nor written, and the program runs on its
// defaults and says so once; a link to a regular file is written through.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>

#include "../core/pipe_release.h"
#include "frontend_fixture.h"

namespace kstx::test {
namespace {

namespace fs = std::filesystem;

void MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        saved_ = Hooks();
        Hooks().settingsFolder = dir_.path();
        Hooks().showError = [this](QWidget*, const QString& caption, const QString& text) {
            messages_.push_back(caption.toStdString() + ": " + text.toStdString());
        };
        fs::create_directory(Vantrel());
    }
    void TearDown() override { Hooks() = saved_; }

    fs::path Vantrel() const { return fs::path(Hooks().settingsFolder.toStdString()) / "Vantrel"; }
    std::string Conf() const { return (Vantrel() / "KSTX.conf").string(); }

    QTemporaryDir dir_;
    FrontHooks saved_;
    std::vector<std::string> messages_;
};

struct RefusedCase {
    const char* name;
    const char* reason;
    // Puts something that is no settings file at `conf`; `beside` is a free folder.
    std::function<void(const std::string& conf, const fs::path& beside)> make;
};

TEST_F(SettingsFileTest, WhatIsNoRegularFileIsNeitherReadNorWritten) {
    const RefusedCase cases[] = {
        {"a named pipe", "it is a named pipe",
         [](const std::string& conf, const fs::path&) { ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0); }},
        // A pipe stands in for a device node (a test never touches a real one).
        {"a link to a named pipe", "it is a named pipe",
         [](const std::string& conf, const fs::path& beside) {
             ASSERT_EQ(mkfifo((beside / "node").c_str(), 0600), 0);
             fs::create_symlink(beside / "node", conf);
         }},
        {"a folder", "it is a folder", [](const std::string& conf, const fs::path&) { fs::create_directory(conf); }},
        {"a link to a folder", "it is a folder",
         [](const std::string& conf, const fs::path& beside) { fs::create_symlink(beside, conf); }},
        {"a socket", "it is a socket", [](const std::string& conf, const fs::path&) { MakeSocket(conf); }},
        {"a loop of links", "Too many levels of symbolic links",
         [](const std::string& conf, const fs::path&) { fs::create_symlink(conf, conf); }},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        // A settings folder of its own: the program tells of each path once.
        const fs::path folder = fs::path(dir_.path().toStdString()) / c.name;
        Hooks().settingsFolder = QString::fromStdString(folder.string());
        fs::create_directories(Vantrel());
        const fs::path beside = folder / "beside";
        fs::create_directory(beside);
        c.make(Conf(), beside);
        const fs::file_type typeBefore = fs::symlink_status(Conf()).type();
        const std::string fifo = (fs::symlink_status(Conf()).type() == fs::file_type::fifo)
                                     ? Conf()
                                     : (beside / "node").string();
        {
            PipeRelease guard(fifo);
            for (int start = 0; start < 2; ++start) {  // read at start, written at the end
                const auto settings = OpenSettings("KSTX");
                EXPECT_TRUE(settings->allKeys().isEmpty());
                settings->setValue("StayOnTop", 1);
                EXPECT_EQ(settings->value("StayOnTop").toInt(), 1) << "the run itself keeps its values";
                settings->sync();
            }
            EXPECT_TRUE(guard.Finish()) << "the settings waited for a writer";
        }
        EXPECT_EQ(fs::symlink_status(Conf()).type(), typeBefore);
        const bool node = fs::is_fifo(beside / "node");
        EXPECT_EQ(std::distance(fs::directory_iterator(beside), {}), node ? 1 : 0) << "nothing written there";
        EXPECT_EQ(std::distance(fs::directory_iterator(Vantrel()), {}), 1) << "nothing written beside it";
        ASSERT_EQ(messages_.size(), 1u) << "told once";
        EXPECT_NE(messages_[0].find('"' + Conf() + '"'), std::string::npos) << messages_[0];
        EXPECT_NE(messages_[0].find(c.reason), std::string::npos) << messages_[0];
        EXPECT_NE(messages_[0].find("default settings"), std::string::npos) << messages_[0];
    }
}

TEST_F(SettingsFileTest, ALinkToAFileIsReadAndWrittenThrough) {
    const fs::path real = fs::path(dir_.path().toStdString()) / "dotfiles" / "KSTX.conf";
    fs::create_directory(real.parent_path());
    {
        QFile file(QString::fromStdString(real.string()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nStayOnTop=1\n");
    }
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("../dotfiles/KSTX.conf", Conf());
    {
        const auto settings = OpenSettings("KSTX");
        EXPECT_EQ(settings->value("StayOnTop").toInt(), 1);
        settings->setValue("FullScreen", 1);
    }
    EXPECT_EQ(fs::read_symlink(Conf()), "../dotfiles/KSTX.conf") << "the link stays";
    const QSettings stored(QString::fromStdString(real.string()), QSettings::IniFormat);
    EXPECT_EQ(stored.value("FullScreen").toInt(), 1);
    EXPECT_EQ(stored.value("StayOnTop").toInt(), 1);
    EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(messages_.empty());

    // A link to a file not yet there makes the file where the link points.
    fs::remove(real);
    OpenSettings("KSTX")->setValue("LCDOnly", 1);
    EXPECT_TRUE(fs::is_symlink(Conf()));
    EXPECT_TRUE(fs::is_regular_file(real));
    EXPECT_TRUE(messages_.empty());
}

// The whole program's life on a settings path that is a pipe: the window starts on
// its defaults, and the start and the end say so once between them.
using SettingsWindowTest = FrontendTest;

TEST_F(SettingsWindowTest, APipeInPlaceOfTheSettingsGivesDefaultsAndOneMessage) {
    const fs::path vantrel = fs::path(settingsDir.path().toStdString()) / "Vantrel";
    fs::create_directory(vantrel);
    const std::string conf = (vantrel / "KSTX.conf").string();
    ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
    std::vector<std::string> messages;
    Hooks().showError = [&messages](QWidget*, const QString&, const QString& text) {
        messages.push_back(text.toStdString());
    };
    {
        PipeRelease guard(conf);
        Open();
        EXPECT_FALSE(wnd->Stayontop1->isChecked());
        wnd->Stayontop1->setChecked(true);
        CloseWindow();
        EXPECT_TRUE(guard.Finish()) << "the settings waited for a writer";
    }
    EXPECT_TRUE(fs::is_fifo(conf));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(conf), std::string::npos) << messages[0];
}

}  // namespace
}  // namespace kstx::test
