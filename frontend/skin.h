// The console skin: its geometry in skin pixels and the two simple components the main
// window is built from, an image (the skin, the power light) and a paint box (the
// place where the core draws the emulated screen). The main window places them in
// emuwnd_layout.cpp.
#pragma once

#include <QPixmap>
#include <QPolygon>
#include <QRect>
#include <QWidget>

#include <functional>

class QContextMenuEvent;
class QMouseEvent;

namespace kstx {

// The skin picture and where things sit on it, in pixels of the 1x picture.
constexpr int kSkinWidth = 288;
constexpr int kSkinHeight = 507;
constexpr QRect kScreenArea(64, 54, 160, 144);
constexpr QRect kPowerLightArea(24, 88, 12, 13);
// Right and bottom edges of the speed percentage, whatever its text.
constexpr int kSpeedRight = 221;
constexpr int kSpeedBottom = 45;
// The emulated screen without the skin.
constexpr int kLcdWidth = 160;
constexpr int kLcdHeight = 144;

// The window's shape: the console outline, scaled by `scale`.
QPolygon SkinOutline(int scale);

// One of the pictures ("skin", "batt") for the skin view at `scale`: the 2x pictures are
// drawn at that size, not doubled.
QPixmap SkinPicture(const QString& name, int scale);

// An image component: shows its picture stretched to its bounds. Mouse events go to
// the handlers set on it; without handlers they travel on to the parent window.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(const QString& name, QWidget* parent);

    void SetPicture(const QPixmap& picture);

    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseUp;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QContextMenuEvent*)> OnContextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPixmap picture_;
};

// A paint box: paints nothing of its own and calls OnPaint whenever its area must be
// painted. It takes no mouse input, so presses on it neither press buttons nor drag.
class TPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TPaintBox(const QString& name, QWidget* parent);

    std::function<void()> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kstx
