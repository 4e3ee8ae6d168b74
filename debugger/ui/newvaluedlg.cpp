#include "newvaluedlg.h"

namespace kstx {

TNewValueDlg::TNewValueDlg(QWidget* parent)
    : THexEntryDlg(tr("New Value"), tr("New value (hexadecimal):"), parent) {
    setObjectName("NewValueDlg");
}

}  // namespace kstx
