// The debug warnings table.
#pragma once

namespace kstx {

// The text of warning `index` in the debug-warnings list.
const char* WarningListText(int index);
// The message shown when warning `index` stops the machine.
const char* WarningMessageText(int index);

}  // namespace kstx
