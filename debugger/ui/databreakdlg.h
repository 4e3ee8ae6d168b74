// "Set Data Breakpoint": an address or range (hexadecimal or labels), the accesses that
// stop (read, write or either) and an optional test of the byte read or written. A
// text that is no address leaves the dialog open with the reason under it.
#pragma once

#include <QDialog>
#include <QString>

#include "databreak.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kstx {

class TDataBreakDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDataBreakDlg(QWidget* parent = nullptr);

    // Shows the dialog modally with `address` in the edit; true when left with OK, the
    // breakpoint asked for then in Result().
    bool Ask(const QString& address);
    const DataBreakpoint& Result() const { return result_; }

    QLabel* Label1;
    QLineEdit* Address;
    QLabel* Label2;
    QComboBox* Kind;   // Read, Write, Read or write
    QLabel* Label3;
    QComboBox* Test;   // any value, ==, !=, <, <=, >, >=
    QLineEdit* Value;
    QLabel* Error;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

public slots:
    void accept() override;

private:
    DataBreakpoint result_;
};

}  // namespace kstx
