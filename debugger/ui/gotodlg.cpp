/*
 * Tries the typed text as a symbol of the game first and only then as hexadecimal, so a label
 * named ADD wins over the number 0ADD.
 */
#include "gotodlg.h"

#include <QLineEdit>

#include "symbols.h"

namespace kstx {

TGoToDlg::TGoToDlg(QWidget* parent)
    : THexEntryDlg(tr("Go to specific address"), tr("Go to address (hexadecimal):"), parent) {
    setObjectName("GoToDlg");
    Address->setPlaceholderText(tr("an address, or a label"));
}

bool TGoToDlg::AddressValue(int32_t& value) const {
    if (const Symbol* symbol = GameSymbols().Find(Address->text().trimmed().toStdString())) {
        value = symbol->address;
        return true;
    }
    return Value(value);
}

}  // namespace kstx
