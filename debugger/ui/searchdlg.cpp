#include "searchdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "hexentry.h"

namespace kstx {

TSearchDlg::TSearchDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("SearchDlg");
    setWindowTitle(tr("Memory Search"));

    Label1 = new QLabel(tr("Search type:"), this);
    Label1->setObjectName("Label1");
    Size = new QComboBox(this);
    Size->setObjectName("Size");
    // In SearchKind order.
    Size->addItems({tr("Single Byte"), tr("Single Word"), tr("Single Long"), tr("Character String")});
    Size->setCurrentIndex(0);
    Label2 = new QLabel(tr("Search value:"), this);
    Label2->setObjectName("Label2");
    Value = new QLineEdit(this);
    Value->setObjectName("Value");

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(Size, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Value, 1, 1);
    grid->addLayout(MakeOkCancelRow(this, OKBtn, CancelBtn), 2, 0, 1, 2);
    setFixedSize(sizeHint().expandedTo(QSize(280, 0)));
}

bool TSearchDlg::Ask() {
    Value->setFocus();
    return exec() == QDialog::Accepted;
}

SearchKind TSearchDlg::Kind() const { return static_cast<SearchKind>(Size->currentIndex()); }

}  // namespace kstx
