/*
 * Collects an address range, a kind of access and an optional value test, and makes a data
 * breakpoint of them. Ask() runs the dialog; accept() checks the entries in turn and stores the
 * breakpoint for Result() only when they are all good. The positions in the two combo boxes are
 * turned directly into enum values, so the order of their entries matters.
 */
#include "databreakdlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "hexentry.h"

namespace kstx {

namespace {

// Indexed by the row chosen in `Kind`; a change of order here needs the same change in the list of
// texts.
constexpr AccessKind kKinds[] = {AccessKind::Read, AccessKind::Write, AccessKind::Access};

}  // namespace

TDataBreakDlg::TDataBreakDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("DataBreakDlg");
    setWindowTitle(tr("Set Data Breakpoint"));

    Label1 = new QLabel(tr("Address or range (hexadecimal or labels), e.g. FF40 or C000-C0FF:"), this);
    Label1->setObjectName("Label1");
    Address = new QLineEdit(this);
    Address->setObjectName("Address");
    Label2 = new QLabel(tr("Stop at:"), this);
    Label2->setObjectName("Label2");
    Kind = new QComboBox(this);
    Kind->setObjectName("Kind");
    Kind->addItems({tr("Read"), tr("Write"), tr("Read or write")});  // in kKinds order
    // Row 1 is "Write", the kind offered at first.
    Kind->setCurrentIndex(1);
    Label3 = new QLabel(tr("Only when the value is:"), this);
    Label3->setObjectName("Label3");
    Test = new QComboBox(this);
    Test->setObjectName("Test");
    Test->addItem(tr("any value"));
    // Entry 0 is "any value", so the others start at 1 and each one's position equals its
    // ValueTest number: entry 2 is read back as ValueTest 2.
    for (int t = 1; t <= static_cast<int>(ValueTest::GreaterEqual); ++t)
        Test->addItem(QString::fromLatin1(ValueTestSymbol(static_cast<ValueTest>(t))));
    Value = new QLineEdit(this);
    Value->setObjectName("Value");
    Value->setPlaceholderText(tr("hexadecimal"));
    Value->setEnabled(false);
    connect(Test, &QComboBox::currentIndexChanged, this, [this](int index) { Value->setEnabled(index > 0); });
    Error = new QLabel(this);
    Error->setObjectName("Error");
    Error->setStyleSheet("color: #a00000");
    Error->setWordWrap(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 3);
    grid->addWidget(Address, 1, 0, 1, 3);
    grid->addWidget(Label2, 2, 0);
    grid->addWidget(Kind, 2, 1, 1, 2);
    grid->addWidget(Label3, 3, 0);
    grid->addWidget(Test, 3, 1);
    grid->addWidget(Value, 3, 2);
    grid->addWidget(Error, 4, 0, 1, 3);
    grid->addLayout(MakeOkCancelRow(this, OKBtn, CancelBtn), 5, 0, 1, 3);
    setMinimumWidth(380);
}

// Only the address and the message are reset; kind, test and value stay as they were last left.
bool TDataBreakDlg::Ask(const QString& address) {
    Address->setText(address);
    Address->selectAll();
    Address->setFocus();
    Error->clear();
    return exec() == QDialog::Accepted;
}

void TDataBreakDlg::accept() {
    DataBreakpoint watch;
    std::string error;
    if (!ParseWatch(Address->text().trimmed().toStdString(), watch, error)) {
        Error->setText(QString::fromStdString(error));
        Address->setFocus();
        return;
    }
    watch.kind = kKinds[Kind->currentIndex()];
    // With "any value" the value field is not read, so leftover text in it cannot hold up the
    // dialog.
    if (Test->currentIndex() > 0) {
        int32_t value = 0;
        // The test compares one byte: FF (255) passes, 100 (256) is refused.
        if (!ReadHexEntry(Value->text(), value) || value < 0 || value > 0xFF) {
            Error->setText(tr("The value is a hexadecimal byte, 00 to FF."));
            Value->setFocus();
            return;
        }
        watch.test = static_cast<ValueTest>(Test->currentIndex());
        watch.value = static_cast<uint8_t>(value);
    }
    // Assigned last, so a refused entry or Cancel leaves the former result in place.
    result_ = watch;
    QDialog::accept();
}

}  // namespace kstx
