// "Debug Warnings": which of the eleven debug warnings stop the machine.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;

namespace kstx {

// Created once and reused; its ticks are never reloaded from the core, so each opening
// shows what the list showed when it was last closed, whether with OK or Cancel.
class TDebugWarnDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDebugWarnDlg(QWidget* parent = nullptr);

    // The tick of every list item, in warning order (kWarningCount entries).
    void GetChecks(int32_t* checks) const;

    QLabel* Label1;
    QListWidget* List;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

public slots:
    void Button1Click();  // Enable All
    void Button2Click();  // Disable All

private:
    void SetAllChecks(bool ticked);
};

}  // namespace kstx
