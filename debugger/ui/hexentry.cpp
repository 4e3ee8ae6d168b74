/*
 * Turns typed hexadecimal text into a number and builds the one-line dialog that asks for it. Ask
 * fills the edit and runs the dialog, then Value reads what the edit holds. OK accepts whatever
 * was typed, so a caller must check both results: Ask for the button, Value for readable text.
 */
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
    // The 32 bits are kept and read as signed, so FFFFFFFF gives -1.
    value = static_cast<int32_t>(*number);
    return true;
}

// Creates both buttons and hands them back through `ok` and `cancel`, whatever these held before.
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    ok = new QPushButton(QDialog::tr("OK"), dialog);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    cancel = new QPushButton(QDialog::tr("Cancel"), dialog);  // Escape rejects a QDialog
    cancel->setObjectName("CancelBtn");
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

THexEntryDlg::THexEntryDlg(const QString& caption, const QString& prompt, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(caption);
    Label1 = new QLabel(prompt, this);
    Label1->setObjectName("Label1");
    Address = new QLineEdit(this);
    Address->setObjectName("Address");
    QHBoxLayout* buttons = MakeOkCancelRow(this, OKBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Address);
    layout->addLayout(buttons);
    // At least 260 pixels wide; the 0 leaves the height to the layout.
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
