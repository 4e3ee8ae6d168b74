#include "tileview.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "machine.h"

namespace kstx {

namespace {

constexpr int kMapsSize = 2 * kMapSide * kMapSide;  // both maps, 9800-9FFF
constexpr int kNoPalette = -1;

// Grid cell: a 16 x 16 picture (every tile pixel 2 x 2) and a 4-pixel gap.
constexpr int kCellStep = 20;
constexpr int kTilePixelScale = 2;
// Zoom: every tile pixel a 15 x 15 square, one pixel apart.
constexpr int kZoomStep = 16;

struct Layout {
    int columns, rows;
    QSize grid, group;
    int left;  // zoom view, labels and check box
    QSize client;
};
constexpr Layout kMonochrome{24, 16, {480, 320}, {497, 343}, 520, {676, 362}};
constexpr Layout kColour{32, 24, {640, 480}, {657, 505}, 680, {836, 522}};
const Layout& LayoutFor(bool colour) { return colour ? kColour : kMonochrome; }

// Grey level of colour index u as BGP maps it: shade 0 white, shade 3 black.
int BgpShade(int u) { return (Io(kBGP) >> (2 * u)) & 3; }
int ShadeGrey(int shade) { return (3 - shade) * 255 / 3; }

// Tiles the tile viewer knows no palette for: a black-to-white ramp.
TileColours GreyRampColours() {
    static const int kLabel[4] = {0, 10, 21, 31};
    TileColours out;
    for (int k = 0; k < 4; ++k) {
        const int grey = k * 255 / 3;
        out.fill[k] = QColor(grey, grey, grey);
        out.red[k] = out.green[k] = out.blue[k] = kLabel[k];
    }
    return out;
}

}  // namespace

QString TileAddressText(int tile) {
    const int offset = TileOffset(tile);
    return QString::asprintf("Tile address = %d:$%4.4X", offset / kVramBankSize,
                             0x8000 + offset % kVramBankSize);
}

TileColours MonochromeColours() {
    TileColours out;
    for (int k = 0; k < 4; ++k) {
        const int shade = BgpShade(k);
        const int grey = ShadeGrey(shade);
        out.fill[k] = QColor(grey, grey, grey);
        out.red[k] = out.green[k] = out.blue[k] = (3 - shade) * 31 / 3;
    }
    return out;
}

TileColours PaletteColours(int palette) {
    TileColours out;
    for (int k = 0; k < 4; ++k) {
        const uint16_t v = Video.BgPalDisplay[palette * 4 + k];
        out.fill[k] = DisplayColour(v);
        out.red[k] = (v >> 10) & 31;
        out.green[k] = (v >> 5) & 31;
        out.blue[k] = v & 31;
    }
    return out;
}

// --- PixelBox ----------------------------------------------------------------------

PixelBox::PixelBox(QWidget* parent, const QRect& geometry) : QWidget(parent) {
    setGeometry(geometry);
    setMouseTracking(true);
    Resize(geometry.size());
}

void PixelBox::Resize(const QSize& size) {
    setFixedSize(size);
    image_ = QImage(size, QImage::Format_RGB32);
    Clear();
}

void PixelBox::Clear() { image_.fill(palette().color(QPalette::Window)); }

void PixelBox::paintEvent(QPaintEvent*) {
    if (beforePaint) beforePaint();
    QPainter(this).drawImage(0, 0, image_);
}

void PixelBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // A held button keeps reporting moves outside the box; those point at no tile.
    if (mouseMoved && rect().contains(p)) mouseMoved(p.x(), p.y());
}

// --- TileDetails -------------------------------------------------------------------

TileDetails::TileDetails(QWidget* window, int left) {
    ZoomView = new QGroupBox(QObject::tr("Zoom View"), window);
    ZoomView->setObjectName("ZoomView");
    ZoomView->resize(145, 153);
    PaintBox2 = new PixelBox(ZoomView, QRect(8, 16, 128, 128));
    PaintBox2->setObjectName("PaintBox2");
    for (int k = 0; k < 4; ++k) {
        Shape[k] = new ColourSwatch(window, QRect(0, 0, 33, 25));
        Shape[k]->setObjectName(QString("Shape%1").arg(k + 1));
        R[k] = PlaceLabel(window, QString("R%1").arg(k), "R=", 0, 0);
        G[k] = PlaceLabel(window, QString("G%1").arg(k), "G=", 0, 0);
        B[k] = PlaceLabel(window, QString("B%1").arg(k), "B=", 0, 0);
        for (QLabel* label : {R[k], G[k], B[k]}) label->setMinimumWidth(38);
    }
    MoveTo(left);
}

void TileDetails::MoveTo(int left) {
    ZoomView->move(left, 8);
    for (int k = 0; k < 4; ++k) {
        const int x = left + 40 * k;
        Shape[k]->move(x - 3, 168);
        R[k]->move(x, 200);
        G[k]->move(x, 216);
        B[k]->move(x, 232);
    }
}

void TileDetails::Show(const TilePixels& pixels, const TileColours& colours) {
    for (int k = 0; k < 4; ++k) {
        Shape[k]->SetFill(colours.fill[k]);
        R[k]->setText(QString::asprintf("R=%d", colours.red[k]));
        G[k]->setText(QString::asprintf("G=%d", colours.green[k]));
        B[k]->setText(QString::asprintf("B=%d", colours.blue[k]));
    }
    QPainter painter(&PaintBox2->Image());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            painter.fillRect(kZoomStep * x, kZoomStep * y, kZoomStep - 1, kZoomStep - 1,
                             colours.fill[pixels[y][x]]);
    painter.end();
    PaintBox2->update();
}

// --- TTileWnd ----------------------------------------------------------------------

TTileWnd::TTileWnd(QWidget* parent)
    : QWidget(parent, Qt::Tool), Details(this, kMonochrome.left) {
    setObjectName("TileWnd");
    setWindowTitle(tr("Tile Viewer"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(ViewerFont());

    Tiles = new QGroupBox(this);
    Tiles->setObjectName("Tiles");
    Tiles->move(8, 8);
    PaintBox1 = new PixelBox(Tiles, QRect(QPoint(8, 16), kMonochrome.grid));
    PaintBox1->setObjectName("PaintBox1");
    PaintBox1->beforePaint = [this] { DrawGrid(); };
    PaintBox1->mouseMoved = [this](int x, int y) { PaintBox1MouseMove(x, y); };

    Address = PlaceLabel(this, "Address", tr("Tile address = "), 0, 264);
    Address->setMinimumWidth(150);
    UsePalette = new QCheckBox(tr("View using palette if possible"), this);
    UsePalette->setObjectName("UsePalette");
    UsePalette->setChecked(true);
    connect(UsePalette, &QCheckBox::clicked, this, &TTileWnd::UsePaletteClick);

    ApplyLayout();
}

void TTileWnd::ApplyLayout() {
    colourLayout_ = Machine.ColorPalettesUsed != 0;
    const Layout& layout = LayoutFor(colourLayout_);
    if (PaintBox1->size() != layout.grid) PaintBox1->Resize(layout.grid);
    Tiles->resize(layout.group);
    Details.MoveTo(layout.left);
    Address->move(layout.left, 264);
    UsePalette->move(layout.left, 296);
    UsePalette->resize(UsePalette->sizeHint());
    // This platform's fonts may run the check box's text past the layout's right edge.
    setFixedSize(layout.client.expandedTo(QSize(UsePalette->geometry().right() + 9, 0)));
}

std::array<int, 768> TTileWnd::PaletteTable() const {
    std::array<int, 768> table;
    table.fill(kNoPalette);
    if (!colourLayout_ || !UsePalette->isChecked()) return table;
    const bool unsignedTiles = Io(kLCDC) & kLcdcUnsignedTiles;
    // Later map positions win: a tile keeps the palette of its last use.
    for (int i = 0; i < kMapsSize; ++i) {
        const MapEntry entry = ReadMapEntry(kMap0 + i, unsignedTiles, true);
        table[entry.tile] = entry.palette;
    }
    return table;
}

TileColours TTileWnd::ColoursOf(int tile, const std::array<int, 768>& palettes) const {
    if (!colourLayout_) return MonochromeColours();
    return palettes[tile] == kNoPalette ? GreyRampColours() : PaletteColours(palettes[tile]);
}

void TTileWnd::DrawGrid() {
    const Layout& layout = LayoutFor(colourLayout_);
    const std::array<int, 768> palettes = PaletteTable();
    PaintBox1->Clear();
    QImage& image = PaintBox1->Image();
    for (int j = 0; j < layout.columns; ++j)
        for (int i = 0; i < layout.rows; ++i) {
            const int tile = layout.rows * j + i;  // tiles run down the columns
            const TilePixels pixels = DecodeTile(TileOffset(tile), false, false);
            const TileColours colours = ColoursOf(tile, palettes);
            for (int y = 0; y < 8 * kTilePixelScale; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(kCellStep * i + y));
                for (int x = 0; x < 8 * kTilePixelScale; ++x)
                    line[kCellStep * j + x] =
                        colours.fill[pixels[y / kTilePixelScale][x / kTilePixelScale]].rgb();
            }
        }
}

void TTileWnd::Refresh() {
    ApplyLayout();
    PaintBox1->update();
}

void TTileWnd::UsePaletteClick() { Refresh(); }

void TTileWnd::PaintBox1MouseMove(int x, int y) {
    const Layout& layout = LayoutFor(colourLayout_);
    if (x < 0 || y < 0 || x / kCellStep >= layout.columns || y / kCellStep >= layout.rows) return;
    // A gap belongs to the tile above and left of it.
    const int tile = layout.rows * (x / kCellStep) + y / kCellStep;
    Address->setText(TileAddressText(tile));
    Details.Show(DecodeTile(TileOffset(tile), false, false), ColoursOf(tile, PaletteTable()));
}

}  // namespace kstx
