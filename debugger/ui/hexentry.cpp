#include "hexentry.h"

#include "memsearch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kstx {

bool ReadHexEntry(const QString& text, int32_t& value) {
    const std::optional<uint32_t> number = ParseHexNumber(text.toStdString());
    if (!number) return false;
    value = static_cast<int32_t>(*number);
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
