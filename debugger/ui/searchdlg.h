// "Memory Search": what the memory panel looks for. Created once and reused, so it
// keeps its last search type and text.
#pragma once

#include <QDialog>
#include <QString>

#include "memsearch.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kstx {

class TSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSearchDlg(QWidget* parent = nullptr);

    // Shows the dialog modally with the focus in `Value`; true when left with OK.
    bool Ask();
    SearchKind Kind() const;

    QLabel* Label1;
    QComboBox* Size;
    QLabel* Label2;
    QLineEdit* Value;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
};

}  // namespace kstx
