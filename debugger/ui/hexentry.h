// The small dialogs that ask for one hexadecimal number (go to address, new value),
// and how their text is read.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kstx {

// Reads `text` as C's %x conversion does: leading blanks, an optional sign, an optional
// "0x" prefix, then hexadecimal digits, kept modulo 2^32. Returns false when the text
// holds no number, so the caller leaves its value alone.
bool ReadHexEntry(const QString& text, int32_t& value);

// A prompt, the edit `Address` and OK / Cancel. Created once and reused, so the edit
// keeps its last text; without a parent it opens centred on the screen.
// Makes a dialog's OK (default) and Cancel buttons, wired to accept and reject,
// and returns them in a right-aligned row.
QHBoxLayout* MakeOkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

class THexEntryDlg : public QDialog {
    Q_OBJECT
public:
    THexEntryDlg(const QString& caption, const QString& prompt, QWidget* parent = nullptr);

    // Shows the dialog modally with `text` in the edit, all of it selected; true on OK.
    bool Ask(const QString& text);
    // The number in the edit (see ReadHexEntry); false, `value` untouched, when it holds none.
    bool Value(int32_t& value) const;

    QLabel* Label1;
    QLineEdit* Address;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace kstx
