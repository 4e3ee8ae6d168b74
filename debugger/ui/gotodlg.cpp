#include "gotodlg.h"

namespace kstx {

TGoToDlg::TGoToDlg(QWidget* parent)
    : THexEntryDlg(tr("Go to specific address"), tr("Go to address (hexadecimal):"), parent) {
    setObjectName("GoToDlg");
}

}  // namespace kstx
