#include "hexentry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kstx {

namespace {
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}
}  // namespace

bool ReadHexEntry(const QString& text, int32_t& value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // "0x" is a prefix only when a digit follows; "0xg" reads as the number 0.
    if (i + 2 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        HexDigit(text[i + 2]) >= 0)
        i += 2;
    uint32_t number = 0;
    bool any = false;
    for (int d; i < n && (d = HexDigit(text[i])) >= 0; ++i) {
        number = number * 16 + static_cast<uint32_t>(d);
        any = true;
    }
    if (!any) return false;
    value = static_cast<int32_t>(negative ? 0u - number : number);
    return true;
}

THexEntryDlg::THexEntryDlg(const QString& caption, const QString& prompt, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    Label1 = new QLabel(prompt, this);
    Label1->setObjectName("Label1");
    Address = new QLineEdit(this);
    Address->setObjectName("Address");
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("Cancel"), this);  // Escape rejects a QDialog
    CancelBtn->setObjectName("CancelBtn");
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Address);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(260, 0)));
}

bool THexEntryDlg::Ask(const QString& text) {
    Address->setText(text);
    Address->selectAll();
    Address->setFocus();
    return exec() == QDialog::Accepted;
}

bool THexEntryDlg::Value(int32_t& value) const { return ReadHexEntry(Address->text(), value); }

}  // namespace kstx
