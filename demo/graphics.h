/* Tiles, palettes and the background maps. Everything here writes video memory directly, so
 * call it only while the LCD is off. */
#ifndef DEMO_GRAPHICS_H
#define DEMO_GRAPHICS_H

#include <stdint.h>

#include "hardware.h"

/* Tile numbers (tile n is stored at 0x8000 + 16 n) */
#define TILE_SKY 0x00
#define TILE_CLOUD_LEFT 0x01
#define TILE_CLOUD_MIDDLE 0x02
#define TILE_CLOUD_RIGHT 0x03
#define TILE_GRASS 0x04
#define TILE_SOIL 0x05
/* 0x20-0x5F: the font. A character's tile number is its ASCII code, so text goes into the
   maps as it is. */
#define TILE_BIRD_WINGS_DOWN 0x60 /* an 8x16 sprite shows an even tile and the one after it */
#define TILE_BIRD_WINGS_UP 0x62
#define TILE_STAR 0x64
#define TILE_TITLE 0x80 /* the big title letters, 4 tiles each */

/* Sprite palettes: bits 0-2 of a sprite's flags choose one on the colour console; bit 4 chooses
   OBP0 or OBP1 on the original one. */
#define SPRITE_BIRD 0x00
#define SPRITE_BIRD_DASHING (0x01 | OAM_FLAG_DMG_PALETTE_1)
#define SPRITE_STAR (0x02 | OAM_FLAG_DMG_PALETTE_1)

#define SCREEN_ROWS 18
#define SCREEN_COLUMNS 20

void load_graphics(uint8_t colour_console); /* tiles and palettes; remembers the console kind */
void draw_scenery(void);                    /* sky, clouds and ground over the whole map */
void draw_title_logo(uint8_t column, uint8_t row);
void draw_text(uint8_t column, uint8_t row, const char *text);

#endif
