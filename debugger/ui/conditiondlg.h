// "Breakpoint Condition": the condition under which the breakpoint at one address
// stops, as an expression (see condition.h); empty for none. A text the parser refuses
// leaves the dialog open with its message.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kstx {

class TConditionDlg : public QDialog {
    Q_OBJECT
public:
    explicit TConditionDlg(QWidget* parent = nullptr);

    // Shows the dialog for the breakpoint at `address` (added if there is none) with its
    // condition; true when left with OK, the condition then set.
    bool Ask(uint16_t address);

    QLabel* Label1;
    QLineEdit* Condition;
    QLabel* Help;
    QLabel* Error;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

public slots:
    void accept() override;

private:
    uint16_t address_ = 0;
};

}  // namespace kstx
