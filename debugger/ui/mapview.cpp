/*
 * Draws a 32 x 32 tile map from video RAM as a grid of pictures and describes the entry under the
 * pointer. Refresh renames the tabs and requests a repaint; the drawing itself is DrawMap, given
 * to the picture box as its hook before painting. Drawing and pointer details get their entries
 * and colours through the same two helpers, so they agree. The tab chosen sets mapBase_, which
 * both use.
 */
#include "mapview.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>

#include <algorithm>

#include "machine.h"

namespace kstx {

namespace {

constexpr int kCellStep = 9;  // an 8 x 8 picture and one pixel of silver grid
const QColor kGridColour(0xC0, 0xC0, 0xC0);

// LCDC is read anew for each entry, so a tile number is resolved under the addressing mode set at
// that moment.
MapEntry EntryAt(int map, int row, int column) {
    return ReadMapEntry(MapEntryOffset(map, row, column), Io(kLCDC) & kLcdcUnsignedTiles,
                        Machine.ColorPalettesUsed);
}

TileColours EntryColours(const MapEntry& e) {
    return Machine.ColorPalettesUsed ? PaletteColours(e.palette) : MonochromeColours();
}

}  // namespace

TMapWnd::TMapWnd(QWidget* parent) : QWidget(parent, Qt::Tool), Details(this, 344) {
    setObjectName("MapWnd");
    setWindowTitle(tr("Map View"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(ViewerFont());

    // The tab control is a row of tabs over one page that both tabs share; the page is
    // as tall as the map group needs, whatever the height of this platform's tabs.
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName("TabControl1");
    TabControl1->addTab("$9800");
    TabControl1->addTab("$9C00");
    TabControl1->setExpanding(false);
    TabControl1->setUsesScrollButtons(false);
    const int tabHeight = TabControl1->sizeHint().height();
    TabControl1->setGeometry(8, 8, 321, tabHeight);
    auto* page = new QFrame(this);
    page->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    page->setGeometry(8, 8 + tabHeight - 1, 321, 313 + 8);
    // The page overlaps the tab row by one pixel and goes beneath it, so the tabs stay in front.
    page->lower();
    Map = new QGroupBox(tr("Map"), page);
    Map->setObjectName("Map");
    Map->setGeometry(8, 4, 305, 313);
    // Grows past 360 for tall tabs: with tabs 30 pixels high the page spans 37 to 357 and the
    // window becomes 365 high.
    setFixedSize(501, std::max(360, page->geometry().bottom() + 8));
    PaintBox1 = new PixelBox(Map, QRect(8, 16, kMapSide * kCellStep, kMapSide * kCellStep));
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->beforePaint = [this] { DrawMap(); };
    PaintBox1->mouseMoved = [this](int x, int y) { PaintBox1MouseMove(x, y); };
    // Connected only now because adding the first tab already emits currentChanged, and the slot
    // needs PaintBox1 to exist.
    connect(TabControl1, &QTabBar::currentChanged, this, &TMapWnd::TabControl1Change);

    Number = PlaceLabel(this, "Number", tr("Tile number ="), 344, 264);
    Address = PlaceLabel(this, "Address", tr("Tile address = "), 344, 280);
    HFlip = PlaceLabel(this, "HFlip", "HFlip=No", 344, 296);
    VFlip = PlaceLabel(this, "VFlip", "VFlip=No", 408, 296);
    for (QLabel* label : {Number, Address}) label->setMinimumWidth(150);
    for (QLabel* label : {HFlip, VFlip}) label->setMinimumWidth(60);
}

void TMapWnd::TabControl1Change(int index) {
    mapBase_ = index == 0 ? kMap0 : kMap1;
    Refresh();
}

void TMapWnd::Refresh() {
    static const char* const kCaptions[4][2] = {
        {"$9800 (BG/Wnd)", "$9C00"},  // window 9800, background 9800
        {"$9800 (Wnd)", "$9C00 (BG)"},
        {"$9800 (BG)", "$9C00 (Wnd)"},
        {"$9800", "$9C00 (BG/Wnd)"},
    };
    const uint8_t lcdc = Io(kLCDC);
    // The window bit counts 2 and the background bit 1. With only the window bit set the row is 2:
    // background at $9800, window at $9C00.
    const int row = ((lcdc & kLcdcWindowMap1) ? 2 : 0) + ((lcdc & kLcdcBgMap1) ? 1 : 0);
    TabControl1->setTabText(0, kCaptions[row][0]);
    TabControl1->setTabText(1, kCaptions[row][1]);
    PaintBox1->update();
}

void TMapWnd::DrawMap() {
    QImage& image = PaintBox1->Image();
    // Tiles cover 8 of every 9 pixels each way, so this fill remains visible as the grid.
    image.fill(kGridColour);
    for (int r = 0; r < kMapSide; ++r)
        for (int c = 0; c < kMapSide; ++c) {
            const MapEntry e = EntryAt(mapBase_, r, c);
            const TilePixels pixels = DecodeTile(TileOffset(e.tile), e.flipX, e.flipY);
            const TileColours colours = EntryColours(e);
            for (int y = 0; y < 8; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(kCellStep * r + y));
                for (int x = 0; x < 8; ++x) line[kCellStep * c + x] = colours.fill[pixels[y][x]].rgb();
            }
        }
}

void TMapWnd::PaintBox1MouseMove(int x, int y) {
    const int r = y / kCellStep, c = x / kCellStep;
    // Division rounds toward zero, so x = -5 would give column 0; the signs are therefore tested
    // on x and y. At the other end x = 288 gives column 32 and is rejected. A grid pixel counts to
    // the cell before it: x = 8 is still column 0.
    if (x < 0 || y < 0 || r >= kMapSide || c >= kMapSide) return;
    const MapEntry e = EntryAt(mapBase_, r, c);
    Number->setText(QString::asprintf("Tile number = $%2.2X", e.number));
    Address->setText(TileAddressText(e.tile));
    HFlip->setText(QString("HFlip=%1").arg(e.flipX ? "Yes" : "No"));
    VFlip->setText(QString("VFlip=%1").arg(e.flipY ? "Yes" : "No"));
    Details.Show(DecodeTile(TileOffset(e.tile), e.flipX, e.flipY), EntryColours(e));
}

}  // namespace kstx
