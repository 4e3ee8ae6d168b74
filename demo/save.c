/* The high score in battery-backed cartridge RAM (A000-BFFF).
 *
 * The cartridge RAM is switched off at power-on. Switching it on only while it is used
 * protects the saved data: when the console is switched off in the middle of a program, the
 * RAM is already locked and cannot catch a stray write.
 *
 * A fresh cartridge's RAM holds random bytes, so the record starts with a signature and ends
 * with a check byte; anything else reads as "no high score yet". */
#include "save.h"
#include "hardware.h"

static const uint8_t signature[4] = {'K', 'S', 'T', 'X'};

#define SAVE_SCORE_LOW 4
#define SAVE_SCORE_HIGH 5
#define SAVE_CHECK 6

static uint8_t check_byte(uint8_t low, uint8_t high)
{
    return low ^ high ^ 0xA5;
}

uint16_t load_high_score(void)
{
    uint8_t i, low, high, valid = 1;
    MBC_RAM_ENABLE = MBC_RAM_ON;
    for (i = 0; i < sizeof signature; i++)
        if (CART_RAM[i] != signature[i])
            valid = 0;
    low = CART_RAM[SAVE_SCORE_LOW];
    high = CART_RAM[SAVE_SCORE_HIGH];
    if (CART_RAM[SAVE_CHECK] != check_byte(low, high))
        valid = 0;
    MBC_RAM_ENABLE = MBC_RAM_OFF;
    return valid ? ((uint16_t)high << 8) | low : 0;
}

void save_high_score(uint16_t score)
{
    uint8_t i;
    uint8_t low = (uint8_t)score, high = (uint8_t)(score >> 8);
    MBC_RAM_ENABLE = MBC_RAM_ON;
    for (i = 0; i < sizeof signature; i++)
        CART_RAM[i] = signature[i];
    CART_RAM[SAVE_SCORE_LOW] = low;
    CART_RAM[SAVE_SCORE_HIGH] = high;
    CART_RAM[SAVE_CHECK] = check_byte(low, high);
    MBC_RAM_ENABLE = MBC_RAM_OFF;
}
