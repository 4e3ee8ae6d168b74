// "New Value": the value typed for a register, bank, interrupt enable or LCD line.
#pragma once

#include "hexentry.h"

namespace kstx {

class TNewValueDlg : public THexEntryDlg {
    Q_OBJECT
public:
    explicit TNewValueDlg(QWidget* parent = nullptr);
};

}  // namespace kstx
