/* The high score, kept in the cartridge's battery-backed RAM. */
#ifndef DEMO_SAVE_H
#define DEMO_SAVE_H

#include <stdint.h>

uint16_t load_high_score(void); /* 0 when the RAM holds no valid record yet */
void save_high_score(uint16_t score);

#endif
