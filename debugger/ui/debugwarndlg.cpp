/*
 * Offers the debug warnings as a list of ticks, with buttons that set or clear them together. Row
 * i stands for warning i, and GetChecks() relies on that order when it copies the ticks out. The
 * dialog itself applies nothing: OK and Cancel just end it, and the caller reads the ticks.
 */
#include "debugwarndlg.h"

#include "machine.h"
#include "warnings.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

namespace kstx {

TDebugWarnDlg::TDebugWarnDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("DebugWarnDlg");
    setWindowTitle(tr("Debug Warnings"));
    Label1 = new QLabel(tr("Select debug warnings to enable:"), this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(10, 6, 321, 16);

    List = new QListWidget(this);
    List->setObjectName("List");
    List->setGeometry(10, 24, 321, 151);
    for (int i = 0; i < kWarningCount; ++i) {
        auto* item = new QListWidgetItem(QString::fromLatin1(WarningListText(i)), List);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Qt draws a check box only for an item that has a check state, so it is set even though
        // it is unticked.
        item->setCheckState(Qt::Unchecked);
    }
    // The desktop's font can be wider than the one the layout was drawn for: the list,
    // and the dialog with it, grow until every warning reads in full.
    const int needed = List->sizeHintForColumn(0) + 2 * List->frameWidth() +
                       List->verticalScrollBar()->sizeHint().width();
    // Must come after the rows are added, since their width is measured. If 400 pixels are needed,
    // `extra` is 400 - 321 = 79: the dialog becomes 421 wide, OK moves to 254 and Cancel to 335.
    // If 300 are needed, it is 0 and the layout stays as drawn.
    const int extra = std::max(0, needed - List->width());
    setFixedSize(342 + extra, 221);
    Label1->resize(Label1->width() + extra, Label1->height());
    List->resize(List->width() + extra, List->height());

    Button1 = new QPushButton(tr("Enable All"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(10, 186, 75, 25);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // the focused one; this keeps Enter for OK.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(tr("Disable All"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(91, 186, 75, 25);
    Button2->setAutoDefault(false);
    OKBtn = new QPushButton(tr("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(175 + extra, 186, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("Cancel"), this);  // Escape and the close box reject too
    CancelBtn->setObjectName("CancelBtn");
    CancelBtn->setGeometry(256 + extra, 186, 75, 25);
    CancelBtn->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, &TDebugWarnDlg::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TDebugWarnDlg::Button2Click);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// `checks` must have room for kWarningCount entries; each is overwritten with 1 or 0.
void TDebugWarnDlg::GetChecks(int32_t* checks) const {
    for (int i = 0; i < kWarningCount; ++i)
        checks[i] = List->item(i)->checkState() == Qt::Checked ? 1 : 0;
}

void TDebugWarnDlg::Button1Click() { SetAllChecks(true); }
void TDebugWarnDlg::Button2Click() { SetAllChecks(false); }

// Changes the ticks in the list and nothing else, so Cancel still ends the dialog as rejected
// afterwards.
void TDebugWarnDlg::SetAllChecks(bool ticked) {
    for (int i = 0; i < List->count(); ++i)
        List->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace kstx
