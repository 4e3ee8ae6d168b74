#include "palview.h"

#include <QLabel>
#include <QPainter>

#include "machine.h"

namespace kstx {

namespace {

constexpr int kBgLeft = 24;
constexpr int kObjLeft = 184;
constexpr int kSwatchTop = 32;
constexpr int kColumnStep = 32;
constexpr int kRowStep = 24;
constexpr QSize kSwatchSize(25, 17);

int Red5(uint16_t v) { return (v >> 10) & 31; }
int Green5(uint16_t v) { return (v >> 5) & 31; }
int Blue5(uint16_t v) { return v & 31; }

void ShowColour(ColourSwatch* swatch, uint16_t value) {
    swatch->SetFill(DisplayColour(value));
    swatch->setToolTip(QString::asprintf("R=%d G=%d B=%d", Red5(value), Green5(value), Blue5(value)));
}

}  // namespace

QFont ViewerFont() {
    QFont font;
    font.setPointSize(8);
    return font;
}

QLabel* PlaceLabel(QWidget* parent, const QString& name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    return label;
}

QColor DisplayColour(uint16_t value) {
    return QColor(Red5(value) * 8, Green5(value) * 8, Blue5(value) * 8);
}

ColourSwatch::ColourSwatch(QWidget* parent, const QRect& geometry) : QWidget(parent) {
    setGeometry(geometry);
}

void ColourSwatch::SetFill(const QColor& colour) {
    if (colour == fill_) return;
    fill_ = colour;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(fill_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

TPalView::TPalView(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("PalView");
    setWindowTitle(tr("Palette Viewer"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(ViewerFont());
    setFixedSize(319, 227);

    PlaceLabel(this, "Label17", tr("Background palettes"), kBgLeft, 8);
    PlaceLabel(this, "Label18", tr("Object palettes"), kObjLeft, 8);
    for (int p = 0; p < kPalettes; ++p) {
        const int top = kSwatchTop + kRowStep * p;
        PlaceLabel(this, QString("Label%1").arg(p + 1), QString::number(p), 8, top + 2);
        PlaceLabel(this, QString("Label%1").arg(p + 9), QString::number(p), 168, top + 2);
        for (int c = 0; c < kColours; ++c) {
            Bg[p][c] = new ColourSwatch(this, QRect(QPoint(kBgLeft + kColumnStep * c, top), kSwatchSize));
            Bg[p][c]->setObjectName(QString("Bg%1%2").arg(p).arg(c));
            Obj[p][c] = new ColourSwatch(this, QRect(QPoint(kObjLeft + kColumnStep * c, top), kSwatchSize));
            Obj[p][c]->setObjectName(QString("Obj%1%2").arg(p).arg(c));
        }
    }
}

void TPalView::Refresh() {
    for (int p = 0; p < kPalettes; ++p)
        for (int c = 0; c < kColours; ++c) {
            ShowColour(Bg[p][c], Video.BgPalDisplay[p * kColours + c]);
            ShowColour(Obj[p][c], Video.ObjPalDisplay[p * kColours + c]);
        }
}

}  // namespace kstx
