// "Go to specific address": the address the debugger's code list or memory panel
// starts from, typed in hexadecimal or as a label of the game's symbols.
#pragma once

#include "hexentry.h"

namespace kstx {

class TGoToDlg : public THexEntryDlg {
    Q_OBJECT
public:
    explicit TGoToDlg(QWidget* parent = nullptr);

    // The address typed: a label's, else the number read as Value() reads it; false,
    // `value` untouched, when the text is neither.
    bool AddressValue(int32_t& value) const;
};

}  // namespace kstx
