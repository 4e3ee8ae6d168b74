// Skin geometry, the view commands and the window's shape.
#include "frontend_fixture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "frontend/skin.h"

namespace kstx::test {
namespace {

using LayoutTest = FrontendTest;

// What one view command must produce. The two outline points both lie inside the client rectangle,
// so they test the window's mask and not its size: (570, 20) is within 576 by 1014 but beyond the
// cut corner.
struct ViewCase {
    const char* name;
    // A pointer to member, because the table exists before any window does; the test applies it to
    // the open window with ->*.
    QAction* TEmuWnd::*item;
    int scale;
    QSize client;
    QRect lcd;
    QRect light;
    QPoint insideOutline;
    QPoint outsideOutline;
};

// Client size, screen and light in the large view are twice the normal ones: the screen at (64,
// 54) sized 160 by 144 becomes (128, 108) sized 320 by 288.
const ViewCase kViews[] = {
    {"large", &TEmuWnd::Large2xview1, 2, {576, 1014}, {128, 108, 320, 288}, {48, 176, 24, 26},
     {560, 20}, {570, 20}},
    {"normal", &TEmuWnd::Normal1xview1, 1, {288, 507}, {64, 54, 160, 144}, {24, 88, 12, 13},
     {280, 10}, {286, 10}},
};

TEST_F(LayoutTest, ViewCommandsScaleTheSkinScreenLightAndShape) {
    Open();
    wnd->batt->show();
    // Large first, then back to normal: both directions of the switch.
    for (const ViewCase& view : kViews) {
        SCOPED_TRACE(view.name);
        // Leaves just the calls of this switch for the ordered comparison below.
        core.calls.clear();
        (wnd.get()->*view.item)->trigger();
        EXPECT_EQ(wnd->Scale(), view.scale);
        EXPECT_EQ(wnd->size(), view.client);
        EXPECT_EQ(wnd->gb->geometry(), QRect(QPoint(0, 0), view.client));
        EXPECT_EQ(wnd->LCD->geometry(), view.lcd);
        EXPECT_EQ(wnd->batt->geometry(), view.light);
        EXPECT_TRUE(wnd->Normal1xview1->isChecked() == (view.scale == 1));
        EXPECT_TRUE(wnd->Large2xview1->isChecked() == (view.scale == 2));
        // The order is part of the check: scale, then position, then the window. Handle() is read
        // after the trigger, so the core must have been given the handle that is valid now.
        const std::vector<std::string> expected = {
            CoreCall("LCDScaleFact", view.scale),
            CoreCall("LCDPos", view.lcd.x(), view.lcd.y()),
            CoreCall("SetWindow", Handle()),
        };
        EXPECT_EQ(core.Commands(), expected);
        EXPECT_EQ(wnd->mask(), QRegion(SkinOutline(view.scale), Qt::WindingFill));
        EXPECT_TRUE(wnd->mask().contains(view.insideOutline));
        EXPECT_FALSE(wnd->mask().contains(view.outsideOutline));
        EXPECT_FALSE(wnd->mask().contains(QPoint(0, 0))) << "top corners are cut";
    }
}

TEST_F(LayoutTest, EveryViewIsMovedBackWithinTheScreensAvailableArea) {
    Open();
    const QRect area = wnd->screen()->availableGeometry();
    // Dragged partly off the bottom right, then each view in turn.
    for (QAction* view : {wnd->Large2xview1, wnd->Normal1xview1, wnd->Large2xview1}) {
        SCOPED_TRACE(view->objectName().toStdString());
        // Puts the top left corner 100 pixels from the area's right and bottom edges, so both
        // views stick out and have to be moved.
        wnd->move(area.right() - 100, area.bottom() - 100);
        view->trigger();
        const QRect frame = wnd->frameGeometry();
        // The result depends on the screen the test runs on. With 800 pixels available, the normal
        // view of 507 fits and the large one of 1014 does not, so a single run can take both
        // branches.
        if (frame.height() <= area.height()) {
            EXPECT_TRUE(area.contains(frame)) << "fits, so it lies wholly inside";
        } else {
            // Taller than the area: the top edge, where the screen and the menu are, shows.
            EXPECT_EQ(frame.top(), area.top());
            EXPECT_GE(frame.left(), area.left());
            EXPECT_LE(frame.right(), area.right());
        }
    }
}

TEST_F(LayoutTest, SwitchingViewsRepaintsTheScreenAtOnce) {
    Open();
    for (QAction* view : {wnd->Large2xview1, wnd->Normal1xview1}) {
        core.calls.clear();
        view->trigger();
        // No events are processed after the trigger, so a repaint that was merely scheduled would
        // not be counted. More than one paint is allowed.
        EXPECT_GE(core.Count("PaintLCD()"), 1) << view->objectName().toStdString();
    }
}

TEST(SkinOutlineTest, PointsScaleWithTheView) {
    const QPolygon normal = SkinOutline(1);
    // Has to hold before the loop below, which indexes both polygons by this length.
    ASSERT_EQ(normal.size(), 23);
    EXPECT_EQ(normal.first(), QPoint(3, 9));
    EXPECT_EQ(normal.last(), QPoint(3, 468));
    const QPolygon large = SkinOutline(2);
    ASSERT_EQ(large.size(), 23);
    for (int i = 0; i < normal.size(); ++i) EXPECT_EQ(large[i], normal[i] * 2);
    // Fixed points beside the loop: comparing the two scales with each other would miss an error
    // they share. Halved, they are (278, 5), (283, 8) and (119, 501) in the normal view.
    EXPECT_EQ(large[2], QPoint(556, 10));
    EXPECT_EQ(large[3], QPoint(566, 16));
    EXPECT_EQ(large[12], QPoint(238, 1002));
}

TEST_F(LayoutTest, SpeedLabelKeepsItsRightEdgeWhateverItsText) {
    Open();
    wnd->Showpercentageofactualspeed1->trigger();
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        (scale == 1 ? wnd->Normal1xview1 : wnd->Large2xview1)->trigger();
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height,
        // hence the + 1.
        EXPECT_EQ(wnd->Speed->geometry().bottom() + 1, 45 * scale);
        // Texts of two, four and six characters: as the label grows, its left edge has to move so
        // that x plus width stays at 221, or 442 in the large view.
        for (const int percent : {7, 100, 12345}) {
            core.percent = percent;
            // The label takes up the new percentage while events run, so reading it straight away
            // could find the old text.
            QCoreApplication::processEvents();
            ASSERT_EQ(wnd->Speed->text(), QString::number(percent) + "%");
            EXPECT_EQ(wnd->Speed->x() + wnd->Speed->width(), 221 * scale);
        }
    }
}

TEST_F(LayoutTest, StayOnTopKeepsTheShapeAndHandsTheWindowToTheCoreAgain) {
    Open();
    for (const bool onTop : {true, false}) {
        core.calls.clear();
        wnd->Stayontop1->trigger();
        EXPECT_EQ(wnd->Stayontop1->isChecked(), onTop);
        EXPECT_EQ(wnd->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::FramelessWindowHint));
        // Changing the flags of a top-level widget hides it in Qt, so the command has to show it
        // again.
        EXPECT_TRUE(wnd->isVisible()) << "the re-created window is shown again";
        EXPECT_EQ(wnd->mask(), QRegion(SkinOutline(1), Qt::WindingFill));
        // The re-created window can have another native handle, which the core must receive before
        // it draws again. Scale and position are unchanged, so no other command is expected.
        EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("SetWindow", Handle())});
    }
}

TEST_F(LayoutTest, PaintingTheScreenAreaAsksTheCoreToRepaint) {
    Open();
    QCoreApplication::processEvents();  // the first expose
    core.calls.clear();
    // repaint() paints before it returns, while the update() further down only schedules, which is
    // why just that one needs events processed. Updating the parent reaches the screen widget as
    // its child.
    wnd->LCD->repaint();
    EXPECT_EQ(core.Count("PaintLCD()"), 1);
    // Uncovering the window repaints the screen area as well.
    core.calls.clear();
    wnd->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(core.Count("PaintLCD()"), 1);
}

TEST_F(LayoutTest, WithoutTheSkinTheScreenIsAloneInAnOrdinaryResizableWindow) {
    Open();
    // The answer the load dialog will give. Loading this game turns the light on, so hiding it
    // with the skin and bringing it back later can both be observed.
    romChoice = {"/roms/game.gb"};
    wnd->LoadROM1->trigger();
    ASSERT_TRUE(wnd->batt->isVisibleTo(wnd.get()));
    wnd->Showskin1->trigger();
    EXPECT_FALSE(wnd->Showskin1->isChecked());
    EXPECT_FALSE(wnd->windowFlags().testFlag(Qt::FramelessWindowHint)) << "it has a frame";
    EXPECT_TRUE(wnd->mask().isEmpty());
    EXPECT_FALSE(wnd->gb->isVisibleTo(wnd.get()));
    EXPECT_FALSE(wnd->batt->isVisibleTo(wnd.get()));
    // The smallest window still holds the picture at scale 1, so the whole-number scale cannot
    // fall to 0.
    EXPECT_EQ(wnd->minimumSize(), QSize(160, 144));
    EXPECT_GT(wnd->maximumWidth(), 4000) << "resizable";
    EXPECT_EQ(wnd->size(), QSize(160, 144));
    EXPECT_EQ(wnd->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(wnd->autoFillBackground());

    // Resized by the player: the largest whole scale that fits, at most 8x, centred. Even
    // scales come from the core's 2x bitmap, odd ones from its 1x bitmap; the drawing
    // surface enlarges the rest of the way.
    const struct {
        QSize window;
        int scale;
        QPoint lcd;
    } cases[] = {
        {{500, 300}, 2, {90, 6}},    {{799, 790}, 4, {79, 107}},  {{170, 150}, 1, {5, 3}},
        {{490, 440}, 3, {5, 4}},     {{1000, 1000}, 6, {20, 68}}, {{1400, 1300}, 8, {60, 74}},
        {{2000, 1500}, 8, {360, 174}},
    };
    // Mirrors the scale the core was last given, starting from the normal view.
    int coreScale = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        core.calls.clear();
        wnd->resize(c.window);
        ASSERT_EQ(wnd->size(), c.window);
        // For 799 by 790, 799 / 160 gives 4 and 790 / 144 gives 5, so the scale is 4 and the
        // picture starts at ((799 - 640) / 2, (790 - 576) / 2) = (79, 107). For 2000 by 1500 the
        // quotients are 12 and 10, and the limit makes it 8.
        EXPECT_EQ(wnd->LcdScale(), c.scale);
        EXPECT_EQ(wnd->LCD->geometry(), QRect(c.lcd, QSize(160, 144) * c.scale));
        const int wantedCoreScale = c.scale % 2 == 0 ? 2 : 1;
        std::vector<std::string> expected;
        // The scale command is due only on a change. The cases need core scales 2, 2, 1, 1, 2, 2,
        // 2, so it is expected in the first, third and fifth.
        if (wantedCoreScale != coreScale) expected.push_back(CoreCall("LCDScaleFact", wantedCoreScale));
        expected.push_back(CoreCall("LCDPos", c.lcd.x(), c.lcd.y()));
        // PaintLCD() is absent from this list though the next check finds it, so Commands() leaves
        // paints out and they have to be counted separately.
        EXPECT_EQ(core.Commands(), expected);
        EXPECT_GE(core.Count("PaintLCD()"), 1);
        // The zoom is what remains after the core's own scale: 6 is 2 times 3 and 3 is 1 times 3,
        // so both have zoom 3.
        EXPECT_EQ(wnd->property("kstxLcdZoom").toInt(), c.scale / wantedCoreScale);
        EXPECT_TRUE(wnd->Normal1xview1->isChecked() == (c.scale == 1));
        EXPECT_TRUE(wnd->Large2xview1->isChecked() == (c.scale == 2));
        coreScale = wantedCoreScale;
    }

    // The view items give the window the size of their scale.
    wnd->Large2xview1->trigger();
    EXPECT_EQ(wnd->size(), QSize(320, 288));
    EXPECT_EQ(wnd->LCD->geometry(), QRect(0, 0, 320, 288));
    wnd->Normal1xview1->trigger();
    EXPECT_EQ(wnd->size(), QSize(160, 144));

    // And back to the console.
    wnd->Showskin1->trigger();
    EXPECT_TRUE(wnd->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(wnd->size(), QSize(288, 507));
    EXPECT_EQ(wnd->mask(), QRegion(SkinOutline(1), Qt::WindingFill));
    EXPECT_TRUE(wnd->gb->isVisibleTo(wnd.get()));
    // The light comes back without another load, so hiding the skin must not lose the fact that it
    // was on.
    EXPECT_TRUE(wnd->batt->isVisibleTo(wnd.get()));
    EXPECT_EQ(wnd->LCD->geometry(), QRect(64, 54, 160, 144));
    EXPECT_EQ(wnd->property("kstxLcdZoom").toInt(), 1);
}

TEST_F(LayoutTest, FullScreenCommandEntersAndLeavesTheWholeScreen) {
    Open();
    // A place away from the origin, so that the return from full screen can be told from a window
    // left at (0, 0).
    wnd->move(40, 30);
    wnd->Fullscreenview1->trigger();
    ASSERT_TRUE(wnd->Fullscreenview1->isChecked());
    const QSize screen = wnd->screen()->size();
    EXPECT_EQ(wnd->geometry(), QRect(QPoint(0, 0), screen));
    // The limit of 8 for resized windows does not apply here: a screen of 3840 by 2160 gives
    // min(24, 15) = 15.
    const int scale = std::min(screen.width() / 160, screen.height() / 144);
    EXPECT_EQ(wnd->LcdScale(), scale);
    EXPECT_EQ(wnd->LCD->geometry().center(), wnd->rect().center());
    EXPECT_FALSE(wnd->gb->isVisibleTo(wnd.get()));
    // F11 follows this item's enabling, so the debugger key is off in full screen too.
    EXPECT_FALSE(wnd->Enterdebugger1->isEnabled());
    // Escape leaves it, back to where the console was, at its scale.
    core.calls.clear();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(wnd.get(), &escape);
    EXPECT_FALSE(wnd->Fullscreenview1->isChecked());
    EXPECT_TRUE(wnd->Enterdebugger1->isEnabled());
    EXPECT_EQ(wnd->pos(), QPoint(40, 30));
    EXPECT_EQ(wnd->size(), QSize(288, 507));
    EXPECT_EQ(wnd->LCD->geometry(), QRect(64, 54, 160, 144));
    // Exactly one, so leaving must not send the final position twice on its way through the
    // changes of flags and size.
    EXPECT_EQ(core.Count(CoreCall("LCDPos", 64, 54)), 1);
}

}  // namespace
}  // namespace kstx::test
