/*
 * Supplies the console's shape and pictures, and two widgets that hand their events to
 * std::function members. The owner sets the picture and the handlers; Qt's events then trigger
 * them. A handler may stay unset, as each is checked before its call.
 */
#include "skin.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include <array>

namespace kstx {

namespace {

constexpr std::array<QPoint, 23> kSkinOutline = {{
    {3, 9},     {8, 5},     {278, 5},   {283, 8},   {283, 466}, {279, 476},
    {273, 482}, {268, 485}, {243, 492}, {222, 495}, {192, 499}, {169, 501},
    {119, 501}, {94, 499},  {72, 496},  {49, 492},  {33, 489},  {22, 486},
    {17, 485},  {13, 483},  {10, 480},  {5, 473},   {3, 468},
}};

}  // namespace

// At scale 2 the corner (283, 466) becomes (566, 932). The last point does not repeat the first:
// filling or clipping closes the shape.
QPolygon SkinOutline(int scale) {
    QPolygon outline;
    for (const QPoint& point : kSkinOutline) outline << point * scale;
    return outline;
}

// For "skin", scale 2 gives :/skin/skin2x.png and any other scale :/skin/skin.png.
QPixmap SkinPicture(const QString& name, int scale) {
    return QPixmap(QString(":/skin/%1%2.png").arg(name, scale == 2 ? "2x" : ""));
}

TImage::TImage(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
}

void TImage::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(rect(), picture_);
}

// Qt delivers a mouse event already accepted, so ignore() is what sends it on to the parent; with
// a handler set it stops here unless the handler ignores it.
void TImage::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) OnMouseDown(event);
    else event->ignore();
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp) OnMouseUp(event);
    else event->ignore();
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) OnMouseMove(event);
    else event->ignore();
}

void TImage::contextMenuEvent(QContextMenuEvent* event) {
    if (OnContextMenu) OnContextMenu(event);
    else event->ignore();
}

TPaintBox::TPaintBox(const QString& name, QWidget* parent) : QWidget(parent) {
    setObjectName(name);
}

void TPaintBox::paintEvent(QPaintEvent*) {
    if (OnPaint) OnPaint();
}

}  // namespace kstx
