// Skin geometry, the view commands and the window's shape.
#include "frontend_fixture.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScreen>

#include "frontend/skin.h"

namespace kstx::test {
namespace {

using LayoutTest = FrontendTest;

struct ViewCase {
    const char* name;
    QAction* TEmuWnd::*item;
    int scale;
    QSize client;
    QRect lcd;
    QRect light;
    QPoint insideOutline;
    QPoint outsideOutline;
};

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
        core.calls.clear();
        (wnd.get()->*view.item)->trigger();
        EXPECT_EQ(wnd->Scale(), view.scale);
        EXPECT_EQ(wnd->size(), view.client);
        EXPECT_EQ(wnd->gb->geometry(), QRect(QPoint(0, 0), view.client));
        EXPECT_EQ(wnd->LCD->geometry(), view.lcd);
        EXPECT_EQ(wnd->batt->geometry(), view.light);
        EXPECT_TRUE(wnd->Normal1xview1->isChecked() == (view.scale == 1));
        EXPECT_TRUE(wnd->Large2xview1->isChecked() == (view.scale == 2));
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
        wnd->move(area.right() - 100, area.bottom() - 100);
        view->trigger();
        const QRect frame = wnd->frameGeometry();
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
        EXPECT_GE(core.Count("PaintLCD()"), 1) << view->objectName().toStdString();
    }
}

TEST(SkinOutlineTest, PointsScaleWithTheView) {
    const QPolygon normal = SkinOutline(1);
    ASSERT_EQ(normal.size(), 23);
    EXPECT_EQ(normal.first(), QPoint(3, 9));
    EXPECT_EQ(normal.last(), QPoint(3, 468));
    const QPolygon large = SkinOutline(2);
    ASSERT_EQ(large.size(), 23);
    for (int i = 0; i < normal.size(); ++i) EXPECT_EQ(large[i], normal[i] * 2);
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
        EXPECT_EQ(wnd->Speed->geometry().bottom() + 1, 45 * scale);
        for (const int percent : {7, 100, 12345}) {
            core.percent = percent;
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
        EXPECT_TRUE(wnd->isVisible()) << "the re-created window is shown again";
        EXPECT_EQ(wnd->mask(), QRegion(SkinOutline(1), Qt::WindingFill));
        EXPECT_EQ(core.Commands(), std::vector<std::string>{CoreCall("SetWindow", Handle())});
    }
}

TEST_F(LayoutTest, PaintingTheScreenAreaAsksTheCoreToRepaint) {
    Open();
    QCoreApplication::processEvents();  // the first expose
    core.calls.clear();
    wnd->LCD->repaint();
    EXPECT_EQ(core.Count("PaintLCD()"), 1);
    // Uncovering the window repaints the screen area as well.
    core.calls.clear();
    wnd->update();
    QCoreApplication::processEvents();
    EXPECT_EQ(core.Count("PaintLCD()"), 1);
}

TEST_F(LayoutTest, SkinlessLayoutIsJustTheScreen) {
    Open();
    wnd->batt->show();
    EXPECT_TRUE(wnd->Showskin1->isChecked());
    EXPECT_FALSE(wnd->Showskin1->isEnabled()) << "the menu offers no way into it";
    // The command itself still works.
    wnd->Showskin1->setEnabled(true);
    core.calls.clear();
    wnd->Showskin1->trigger();
    EXPECT_EQ(wnd->size(), QSize(160, 144));
    EXPECT_EQ(wnd->LCD->pos(), QPoint(0, 0));
    EXPECT_EQ(wnd->batt->x(), 350);
    const std::vector<std::string> expected = {CoreCall("LCDPos", 0, 0),
                                               CoreCall("SetWindow", Handle())};
    EXPECT_EQ(core.Commands(), expected);
}

}  // namespace
}  // namespace kstx::test
