// "Go to specific address": the address the debugger's code list starts from.
#pragma once

#include "hexentry.h"

namespace kstx {

class TGoToDlg : public THexEntryDlg {
    Q_OBJECT
public:
    explicit TGoToDlg(QWidget* parent = nullptr);
};

}  // namespace kstx
