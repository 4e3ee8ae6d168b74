// "Palette Viewer": the 8 background and 8 object colour palettes as swatches, in the
// colours the LCD shows (after colour correction), each with its components as a hint.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <cstdint>

class QLabel;

namespace kstx {

// A display colour (red bits 10-14, green 5-9, blue 0-4), each 5-bit component times 8.
QColor DisplayColour(uint16_t value);

// The viewers' font: the system's face at 8 points, the size their layouts are drawn for.
QFont ViewerFont();

// A label named `name` at (x, y): the viewers place their components by hand.
QLabel* PlaceLabel(QWidget* parent, const QString& name, const QString& text, int x, int y);

// A filled rectangle with a thin black outline; the debugger's colour shapes.
class ColourSwatch : public QWidget {
    Q_OBJECT
public:
    ColourSwatch(QWidget* parent, const QRect& geometry);
    void SetFill(const QColor& colour);
    QColor Fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_ = Qt::white;
};

class TPalView : public QWidget {
    Q_OBJECT
public:
    explicit TPalView(QWidget* parent = nullptr);

    // Reads BgPalDisplay and ObjPalDisplay into the swatches and their hints. Called by
    // the debugger's "&Palettes" command and by its refresh while this window is shown.
    void Refresh();

    static constexpr int kPalettes = 8;
    static constexpr int kColours = 4;
    ColourSwatch* Bg[kPalettes][kColours];
    ColourSwatch* Obj[kPalettes][kColours];
};

}  // namespace kstx
