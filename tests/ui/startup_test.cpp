// Before any window: the informational options and the choice of display platform.
#include <gtest/gtest.h>

#include "frontend/startup.h"

namespace kstx {
namespace {

TEST(StartupTest, OnAWaylandDesktopRunsThroughXWaylandUnlessTheUserChose) {
    const struct {
        const char* chosen;
        const char* wayland;
        const char* x11;
        const char* platform;
    } cases[] = {
        {"", "wayland-0", ":0", "xcb"},           // a Wayland session with XWayland
        {"", "wayland-0", "", ""},                // no XWayland: Qt's own choice, native
        {"wayland", "wayland-0", ":0", "wayland"},  // the user's choice stands
        {"offscreen", "", "", "offscreen"},
        {"", "", ":0", ""},                       // plain X11: nothing to change
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + "|" + c.wayland + "|" + c.x11);
        EXPECT_EQ(PlatformFor(c.chosen, c.wayland, c.x11), QByteArray(c.platform));
    }
}

TEST(StartupTest, OnlyTheInformationalOptionsAloneAreAnswered) {
    char program[] = "kstx";
    char help[] = "--help";
    char rom[] = "game.gb";
    char* helpLine[] = {program, help};
    char* romLine[] = {program, rom};
    char* helpAndMore[] = {program, help, rom};  // one path with spaces, as ever
    testing::internal::CaptureStdout();
    EXPECT_EQ(AnswerInfoOption(2, helpLine), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), HelpText().toStdString());
    EXPECT_EQ(AnswerInfoOption(2, romLine), std::nullopt);
    EXPECT_EQ(AnswerInfoOption(3, helpAndMore), std::nullopt);
    EXPECT_EQ(AnswerInfoOption(1, helpLine), std::nullopt);
}

}  // namespace
}  // namespace kstx
