// The About dialog: the program's name and version line, and an OK button.
#pragma once

#include <QDialog>

namespace kstx {

class TAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAboutDlg(QWidget* parent = nullptr);
};

}  // namespace kstx
