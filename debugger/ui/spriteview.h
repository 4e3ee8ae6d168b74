// "Sprite Viewer": the 40 objects of OAM, each with its picture in its own palette, its
// position, tile and attributes, and whether it is on the line the LCD is at now. It
// reads OAM, video RAM and the palettes straight from the records and is refreshed with
// the debugger window while it is shown, like the palette and tile viewers.
#pragma once

#include <QImage>
#include <QWidget>

#include "objects.h"

class QLabel;
class QTableWidget;

namespace kstx {

class TSpriteWnd : public QWidget {
    Q_OBJECT
public:
    explicit TSpriteWnd(QWidget* parent = nullptr);

    void Refresh();

    // An object's picture, every pixel `scale` x `scale`; colour 0 is transparent and
    // shows the window's background.
    QImage ObjectPicture(const ObjectInfo& object, int scale) const;

    enum Column { kNumber, kPicture, kY, kX, kTile, kAttributes, kPalette, kFlags, kLine, kColumns };
    static constexpr int kScale = 2;

    QLabel* LineInfo;
    QTableWidget* Objects;
};

}  // namespace kstx
