/* Game Boy / Game Boy Color hardware: register addresses and the bits this demo uses.
 *
 * Every register is a byte in the FF00-FFFF page; REG() turns an address into an lvalue.
 * `volatile` matters: the hardware changes these bytes behind the program's back (LY, P1),
 * and writes have side effects, so the compiler must not cache or drop any access.
 * sdcc turns REG(0xFFxx) into the short `ldh` instructions. */
#ifndef DEMO_HARDWARE_H
#define DEMO_HARDWARE_H

#include <stdint.h>

#define REG(addr) (*(volatile uint8_t *)(addr))

/* Joypad */
#define P1 REG(0xFF00)
#define P1_SELECT_DIRECTIONS 0x20 /* bit 4 low: read Right, Left, Up, Down */
#define P1_SELECT_BUTTONS 0x10    /* bit 5 low: read A, B, Select, Start */
#define P1_SELECT_NONE 0x30

/* Timer */
#define TIMA REG(0xFF05)
#define TMA REG(0xFF06)
#define TAC REG(0xFF07)
#define TAC_START_4096HZ 0x04 /* running, input clock 4096 Hz */

/* Interrupts: request flags and enable mask share the bit layout */
#define IF REG(0xFF0F)
#define IE REG(0xFFFF)
#define INT_VBLANK 0x01
#define INT_TIMER 0x04

/* Sound: channel 1 (square with sweep), 2 (square), 3 (wave), 4 (noise), master */
#define NR10 REG(0xFF10)
#define NR11 REG(0xFF11)
#define NR12 REG(0xFF12)
#define NR13 REG(0xFF13)
#define NR14 REG(0xFF14)
#define NR21 REG(0xFF16)
#define NR22 REG(0xFF17)
#define NR23 REG(0xFF18)
#define NR24 REG(0xFF19)
#define NR30 REG(0xFF1A)
#define NR31 REG(0xFF1B)
#define NR32 REG(0xFF1C)
#define NR33 REG(0xFF1D)
#define NR34 REG(0xFF1E)
#define NR41 REG(0xFF20)
#define NR42 REG(0xFF21)
#define NR43 REG(0xFF22)
#define NR44 REG(0xFF23)
#define NR50 REG(0xFF24)
#define NR51 REG(0xFF25)
#define NR52 REG(0xFF26)
#define WAVE_RAM ((volatile uint8_t *)0xFF30) /* 16 bytes, 32 four-bit samples */
#define NRX4_TRIGGER 0x80
#define NRX4_LENGTH_ENABLE 0x40

/* LCD */
#define LCDC REG(0xFF40)
#define LCDC_ON 0x80
#define LCDC_WINDOW_MAP_9C00 0x40
#define LCDC_WINDOW_ON 0x20
#define LCDC_TILES_8000 0x10
#define LCDC_OBJ_8X16 0x04
#define LCDC_OBJ_ON 0x02
#define LCDC_BG_ON 0x01
#define SCY REG(0xFF42)
#define SCX REG(0xFF43)
#define LY REG(0xFF44)
#define LY_VBLANK_START 144
#define BGP REG(0xFF47)
#define OBP0 REG(0xFF48)
#define OBP1 REG(0xFF49)
#define WY REG(0xFF4A)
#define WX REG(0xFF4B) /* the window's left edge is at WX - 7 */

/* Colour console only */
#define VBK REG(0xFF4F) /* VRAM bank: 0 tiles and maps, 1 the map attributes */
#define HDMA1 REG(0xFF51) /* VRAM DMA source, high byte */
#define HDMA2 REG(0xFF52) /* source, low byte (low 4 bits ignored) */
#define HDMA3 REG(0xFF53) /* destination in VRAM, high byte */
#define HDMA4 REG(0xFF54) /* destination, low byte (low 4 bits ignored) */
#define HDMA5 REG(0xFF55) /* start: bit 7 clear = general purpose; bits 0-6 = 16-byte blocks - 1 */
#define BCPS REG(0xFF68)  /* background palette index; bit 7 = advance after each write */
#define BCPD REG(0xFF69)
#define OCPS REG(0xFF6A)  /* sprite palette index */
#define OCPD REG(0xFF6B)
#define PALETTE_INDEX_AUTO_INCREMENT 0x80

/* The value of register A when the cartridge starts: it tells the consoles apart. */
#define BOOT_A_COLOUR 0x11

/* Video memory */
#define VRAM_TILES ((volatile uint8_t *)0x8000) /* tile n at 0x8000 + 16 n */
#define BG_MAP ((volatile uint8_t *)0x9800)     /* 32 x 32 tile numbers */
#define WINDOW_MAP ((volatile uint8_t *)0x9C00)
#define MAP_WIDTH 32

/* Sprite attributes (one OAM entry is y, x, tile, flags) */
#define OAM_ENTRIES 40
#define OAM_Y_OFFSET 16 /* a sprite at OAM y = 16, x = 8 has its top-left corner on pixel 0,0 */
#define OAM_X_OFFSET 8
#define OAM_FLAG_X_FLIP 0x20
#define OAM_FLAG_DMG_PALETTE_1 0x10 /* use OBP1 instead of OBP0 on the original console */

/* Cartridge (MBC5): RAM is switched on by writing 0x0A into 0000-1FFF, off by 0x00. */
#define MBC_RAM_ENABLE REG(0x0000)
#define MBC_RAM_ON 0x0A
#define MBC_RAM_OFF 0x00
#define CART_RAM ((volatile uint8_t *)0xA000)

/* sdcc has no intrinsics for these instructions */
#define disable_interrupts() __asm__("di")
#define enable_interrupts() __asm__("ei")
#define wait_for_interrupt() __asm__("halt")

#endif
