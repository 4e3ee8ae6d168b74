/*
 * Lays out a fixed-size box by hand: two centred text lines and a default button that accepts the
 * dialog.
 */
#include "about.h"

#include <QLabel>
#include <QPushButton>

namespace kstx {

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDlg");
    setWindowTitle("About Palorn");
    // The size is fixed first because the geometry below reads width().
    setFixedSize(213, 108);

    auto* name = new QLabel("Kestrix", this);
    name->setObjectName("ProgramName");
    QFont bold = font();
    bold.setFamilies({"MS Sans Serif", "DejaVu Sans", "Sans Serif"});
    bold.setPixelSize(15);
    bold.setBold(true);
    name->setFont(bold);
    name->setAlignment(Qt::AlignCenter);
    name->setGeometry(0, 12, width(), 22);

    auto* version = new QLabel(QString("Linux version %1").arg(KSTX_VERSION), this);
    version->setObjectName("VersionLine");
    version->setAlignment(Qt::AlignCenter);
    version->setGeometry(0, 38, width(), 18);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    // (213 - 75) / 2 = 69, which leaves 69 pixels on either side of the button.
    ok->setGeometry((width() - 75) / 2, 72, 75, 25);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kstx
