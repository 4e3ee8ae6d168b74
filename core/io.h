// The register page FF00-FFFF: registers whose reads or writes do more than store a byte.
#pragma once

#include "machine.h"

namespace kstx {

// White, light grey, dark grey, black as display colours.
extern const uint16_t DmgShades[4];

uint8_t RegisterRead(uint16_t a);
void RegisterWrite(uint16_t a, uint8_t v);

}  // namespace kstx
