/*
 * Lets the user edit the condition of one code breakpoint in a modal dialog. Ask() remembers the
 * address and fills in the present condition, and accept() hands the edited text to
 * SetBreakpointCondition() for that address. The dialog closes with OK only once the text has been
 * taken, so a true result from Ask() means the condition is already stored.
 */
#include "conditiondlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "breakpoints.h"
#include "hexentry.h"

namespace kstx {

TConditionDlg::TConditionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("ConditionDlg");
    setWindowTitle(tr("Breakpoint Condition"));
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Condition = new QLineEdit(this);
    Condition->setObjectName("Condition");
    Help = new QLabel(tr("Registers A-L, AF BC DE HL SP PC, flags Z N ZF NF HF CF, IME, [address] for a "
                         "byte of memory, labels, hexadecimal numbers; == != < <= > >= && || ! & | ^ + -. "
                         "For example: A == 3, [FF44] >= 90, HL != 0 && Z. Empty: stop every time."),
                      this);
    Help->setObjectName("Help");
    Help->setWordWrap(true);
    Error = new QLabel(this);
    Error->setObjectName("Error");
    Error->setStyleSheet("color: #a00000");
    Error->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Condition);
    layout->addWidget(Help);
    layout->addWidget(Error);
    layout->addLayout(MakeOkCancelRow(this, OKBtn, CancelBtn));
    setMinimumWidth(420);
}

bool TConditionDlg::Ask(uint16_t address) {
    address_ = address;
    Label1->setText(tr("Stop at %1 only when:").arg(QString::asprintf("%04X", address)));
    // Stays empty when no breakpoint has this address.
    QString current;
    for (const CodeBreakpoint& b : CodeBreakpoints())
        if (b.address == address) current = QString::fromStdString(b.condition);
    Condition->setText(current);
    Condition->selectAll();
    Condition->setFocus();
    // The dialog object can be shown repeatedly, so a message from the last time has to go.
    Error->clear();
    return exec() == QDialog::Accepted;
}

void TConditionDlg::accept() {
    std::string error;
    if (!SetBreakpointCondition(address_, Condition->text().toStdString(), error)) {
        Error->setText(QString::fromStdString(error));
        // Returning without QDialog::accept() keeps exec() running, with the text still there to
        // correct.
        return;
    }
    QDialog::accept();
}

}  // namespace kstx
