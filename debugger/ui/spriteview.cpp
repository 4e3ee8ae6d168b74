#include "spriteview.h"

#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "machine.h"
#include "palview.h"

namespace kstx {

namespace {

const QColor kOnLineRow(0xFF, 0xF4, 0xC0);

QString TileText(const ObjectInfo& o) {
    if (o.height == 16) return QString::asprintf("%02X/%02X", o.tile & 0xFE, o.tile | 1);
    return QString::asprintf("%02X", o.tile);
}

QString PaletteText(const ObjectInfo& o) {
    if (!Machine.ColorPalettesUsed) return QString::asprintf("OBP%d", o.palette);
    return QString::asprintf("OBJ %d%s", o.palette, o.bank1 ? ", bank 1" : "");
}

QString FlagsText(const ObjectInfo& o) {
    QStringList flags;
    if (o.flipX) flags << QObject::tr("X flip");
    if (o.flipY) flags << QObject::tr("Y flip");
    if (o.behindBackground) flags << QObject::tr("behind");
    return flags.join(", ");
}

QString LineText(const ObjectInfo& o) {
    if (!o.onLine) return QString();
    return o.selectedOnLine ? QObject::tr("on line") : QObject::tr("on line, past the 10th");
}

}  // namespace

TSpriteWnd::TSpriteWnd(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("SpriteWnd");
    setWindowTitle(tr("Sprite Viewer"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(ViewerFont());

    LineInfo = new QLabel(this);
    LineInfo->setObjectName("LineInfo");
    Objects = new QTableWidget(kObjectCount, kColumns, this);
    Objects->setObjectName("Objects");
    Objects->setHorizontalHeaderLabels(
        {tr("#"), tr("Picture"), tr("Y"), tr("X"), tr("Tile"), tr("Attr"), tr("Palette"), tr("Flags"), tr("Line")});
    Objects->verticalHeader()->hide();
    Objects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Objects->setSelectionBehavior(QAbstractItemView::SelectRows);
    Objects->setIconSize(QSize(8 * kScale, 16 * kScale));
    Objects->verticalHeader()->setDefaultSectionSize(16 * kScale + 4);
    Objects->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Objects->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < kObjectCount; ++row)
        for (int column = 0; column < kColumns; ++column) Objects->setItem(row, column, new QTableWidgetItem);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LineInfo);
    layout->addWidget(Objects);
    resize(560, 520);
}

QImage TSpriteWnd::ObjectPicture(const ObjectInfo& object, int scale) const {
    QImage image(8 * scale, 16 * scale, QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Base));
    const ObjectPixels pixels = DecodeObject(object);
    const std::array<uint16_t, 4> colours = ObjectColours(object);
    for (int y = 0; y < object.height; ++y)
        for (int x = 0; x < 8; ++x) {
            const int colour = pixels[y][x];
            if (colour == 0) continue;
            const QRgb rgb = DisplayColour(colours[colour]).rgb();
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) image.setPixel(x * scale + dx, y * scale + dy, rgb);
        }
    return image;
}

void TSpriteWnd::Refresh() {
    const std::array<ObjectInfo, kObjectCount> objects = ReadObjects();
    int onLine = 0;
    for (const ObjectInfo& o : objects) {
        const int row = o.index;
        auto set = [&](Column column, const QString& text) { Objects->item(row, column)->setText(text); };
        set(kNumber, QString::number(o.index));
        Objects->item(row, kPicture)->setIcon(QPixmap::fromImage(ObjectPicture(o, kScale)));
        set(kY, QString::asprintf("%02X", o.y));
        set(kX, QString::asprintf("%02X", o.x));
        set(kTile, TileText(o));
        set(kAttributes, QString::asprintf("%02X", o.attributes));
        set(kPalette, PaletteText(o));
        set(kFlags, FlagsText(o));
        set(kLine, LineText(o));
        const QBrush background = o.onLine ? QBrush(kOnLineRow) : QBrush();
        for (int column = 0; column < kColumns; ++column) Objects->item(row, column)->setBackground(background);
        if (o.onLine) ++onLine;
    }
    LineInfo->setText(tr("Line %1 (LY): %2 of the objects on it, %3 at most drawn; %4 objects")
                          .arg(Machine.LY)
                          .arg(onLine)
                          .arg(kObjectsPerLine)
                          .arg(objects[0].height == 16 ? "8 x 16" : "8 x 8"));
}

}  // namespace kstx
