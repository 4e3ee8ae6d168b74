// "Map View": one of the two 32 x 32 background maps as the picture it describes, with
// tabs that tell which map the LCD uses for the background and which for the window,
// and the tile under the pointer with its number, address, flips and colours. Reads
// video RAM, the palettes and the LCD registers straight from the records.
#pragma once

#include <QWidget>

#include <cstdint>

#include "tileview.h"

class QGroupBox;
class QLabel;
class QTabBar;

namespace kstx {

class TMapWnd : public QWidget {
    Q_OBJECT
public:
    explicit TMapWnd(QWidget* parent = nullptr);

    // Renames the tabs from LCDC and redraws the map.
    void Refresh();
    // The details of the map entry at (x, y) of the picture.
    void PaintBox1MouseMove(int x, int y);

    // Offset in video RAM of the map shown: 1800 (9800) or 1C00 (9C00).
    int MapBase() const { return mapBase_; }

    QTabBar* TabControl1;
    QGroupBox* Map;
    PixelBox* PaintBox1;
    TileDetails Details;
    QLabel* Number;
    QLabel* Address;
    QLabel* HFlip;
    QLabel* VFlip;

public slots:
    void TabControl1Change(int index);

private:
    void DrawMap();

    int mapBase_ = kMap0;
};

}  // namespace kstx
