// "Tile Viewer": every 8 x 8 tile of both video RAM banks as enlarged pictures, in the
// game's colours where the background maps tell them, and the tile under the pointer
// zoomed with its address and colours. Reads video RAM, the palettes and the LCD
// registers straight from the records: no debug warning, whatever bank is selected.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "palview.h"
#include "tiles.h"

class QCheckBox;
class QGroupBox;
class QLabel;

namespace kstx {

// How the details name the place of tile `tile` (numbered as TileOffset takes it):
// "Tile address = b:$%4.4X".
QString TileAddressText(int tile);

// The four colours a tile is drawn in, with the components its labels show.
struct TileColours {
    QColor fill[4];
    int red[4], green[4], blue[4];
};
// BGP's shades as greys, shade 0 white; labels 31, 20, 10, 0 for shades 0 to 3.
TileColours MonochromeColours();
// Background colour palette `palette` from BgPalDisplay.
TileColours PaletteColours(int palette);

// A fixed-size picture kept in an image. `beforePaint` runs before every paint, so a
// repaint shows the machine as it is now; `mouseMoved` gets pointer positions inside it.
class PixelBox : public QWidget {
    Q_OBJECT
public:
    PixelBox(QWidget* parent, const QRect& geometry);
    void Resize(const QSize& size);
    QImage& Image() { return image_; }
    // Fills the picture with the window's background, as the gaps between tiles show.
    void Clear();

    std::function<void()> beforePaint;
    std::function<void(int x, int y)> mouseMoved;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

// The details of the pointed tile, shared with the map viewer: the group `ZoomView`
// with `PaintBox2` (every pixel a 15 x 15 square), `Shape1` to `Shape4` and the labels
// `R0`, `G0`, `B0` to `R3`, `G3`, `B3`, all placed from one left edge.
class TileDetails {
public:
    TileDetails(QWidget* window, int left);
    void MoveTo(int left);
    void Show(const TilePixels& pixels, const TileColours& colours);

    QGroupBox* ZoomView;
    PixelBox* PaintBox2;
    ColourSwatch* Shape[4];
    QLabel* R[4];
    QLabel* G[4];
    QLabel* B[4];
};

class TTileWnd : public QWidget {
    Q_OBJECT
public:
    explicit TTileWnd(QWidget* parent = nullptr);

    // Applies the layout of the current mode (ColorPalettesUsed) and redraws the grid.
    void Refresh();
    // The details of the tile at (x, y) of the grid.
    void PaintBox1MouseMove(int x, int y);

    // The palette of every tile (-1: none), as the grid and the details use it.
    std::array<int, 768> PaletteTable() const;

    QGroupBox* Tiles;
    PixelBox* PaintBox1;
    TileDetails Details;
    QLabel* Address;
    QCheckBox* UsePalette;

public slots:
    void UsePaletteClick();

private:
    void ApplyLayout();
    void DrawGrid();
    TileColours ColoursOf(int tile, const std::array<int, 768>& palettes) const;

    // The layout last applied; painting and the pointer follow it until the next refresh.
    bool colourLayout_ = false;
};

}  // namespace kstx
