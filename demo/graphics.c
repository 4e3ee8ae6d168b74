/* Tiles, palettes and the background maps.
 *
 * The tiles are built in work RAM first (the "staging" buffer) from compact descriptions:
 * pixel art strings, a one-bit font, and the title letters drawn at double size from that
 * font. One transfer then moves them into video memory: the colour console's VRAM DMA, or a
 * plain copy loop on the original console, which has no such DMA.
 *
 * A tile is 8 x 8 pixels of 2 bits each, stored as 8 rows of two bytes: the first byte holds
 * the low bit of each pixel's colour number, the second byte the high bit, leftmost pixel in
 * bit 7. */
#include "graphics.h"
#include "hardware.h"

#define STAGED_TILES 0xA0
#define TILE_BYTES 16
#define VRAM_DMA_MAX_BYTES 2048

/* The VRAM DMA needs a source on a 16-byte boundary; sdcc cannot align a normal variable, so
   the buffer is placed by address, in work RAM above the C globals and below the stack. */
static uint8_t __at(0xD000) staging[STAGED_TILES * TILE_BYTES];

static uint8_t colour;

/* ---- pixel art: one character per pixel, '.' is colour 0, '1'-'3' are colours 1-3 ---- */

static const char cloud_left[] =
    "........"
    "........"
    "......11"
    "....1111"
    "..111111"
    ".1111111"
    "11111111"
    ".1111111";
static const char cloud_middle[] =
    "..1111.."
    ".111111."
    "11111111"
    "11111111"
    "11111111"
    "11111111"
    "11111111"
    "11111111";
static const char cloud_right[] =
    "........"
    "........"
    "11......"
    "1111...."
    "111111.."
    "1111111."
    "11111111"
    "1111111.";
static const char grass[] =
    "........"
    "..2...2."
    ".22.2.22"
    "22222222"
    "22222222"
    "23222232"
    "33233323"
    "33333333";
static const char soil[] =
    "33333333"
    "33313333"
    "33333333"
    "33333313"
    "31333333"
    "33333333"
    "33331333"
    "33333333";

/* The player, a small kestrel: colour 1 body, 2 breast, 3 outline. */
static const char bird_wings_down[] =
    "...333.."
    "..31113."
    ".3113133"
    ".311112."
    ".31111.."
    ".3111133"
    "31122213"
    "33312213"
    "31132213"
    "31113213"
    "33111123"
    ".3311113"
    "..33333."
    "...3.3.."
    "..33.33."
    "........";
static const char bird_wings_up[] =
    "3......."
    "33......"
    "313333.."
    "3131113."
    "3113133."
    ".311112."
    ".3111133"
    "..122213"
    "..122213"
    "..122213"
    "..112213"
    "..311123"
    "..311113"
    "...3333."
    "...3.3.."
    "..33.33.";
static const char star[] =
    "........"
    "........"
    "........"
    "...3...."
    "...1...."
    "..121..."
    "1112111."
    ".12221.."
    "..121..."
    ".11.11.."
    "1.....1."
    "........"
    "........"
    "........"
    "........"
    "........";

/* ---- the font: 8 bytes per character, one bit per pixel, bit 7 leftmost ---- */

#define FONT_FIRST ' '
#define FONT_CHARACTERS 64
static const uint8_t font[FONT_CHARACTERS][8] = {
    ['!' - FONT_FIRST] = {0x30, 0x30, 0x30, 0x30, 0x30, 0x00, 0x30, 0x00},
    [':' - FONT_FIRST] = {0x00, 0x30, 0x30, 0x00, 0x30, 0x30, 0x00, 0x00},
    ['-' - FONT_FIRST] = {0x00, 0x00, 0x00, 0x7C, 0x00, 0x00, 0x00, 0x00},
    ['0' - FONT_FIRST] = {0x7C, 0xC6, 0xCE, 0xD6, 0xE6, 0xC6, 0x7C, 0x00},
    ['1' - FONT_FIRST] = {0x18, 0x38, 0x78, 0x18, 0x18, 0x18, 0x7E, 0x00},
    ['2' - FONT_FIRST] = {0x7C, 0xC6, 0x06, 0x3C, 0x60, 0xC0, 0xFE, 0x00},
    ['3' - FONT_FIRST] = {0x7C, 0xC6, 0x06, 0x3C, 0x06, 0xC6, 0x7C, 0x00},
    ['4' - FONT_FIRST] = {0x1C, 0x3C, 0x6C, 0xCC, 0xFE, 0x0C, 0x0C, 0x00},
    ['5' - FONT_FIRST] = {0xFE, 0xC0, 0xFC, 0x06, 0x06, 0xC6, 0x7C, 0x00},
    ['6' - FONT_FIRST] = {0x3C, 0x60, 0xC0, 0xFC, 0xC6, 0xC6, 0x7C, 0x00},
    ['7' - FONT_FIRST] = {0xFE, 0x06, 0x0C, 0x18, 0x30, 0x30, 0x30, 0x00},
    ['8' - FONT_FIRST] = {0x7C, 0xC6, 0xC6, 0x7C, 0xC6, 0xC6, 0x7C, 0x00},
    ['9' - FONT_FIRST] = {0x7C, 0xC6, 0xC6, 0x7E, 0x06, 0x0C, 0x78, 0x00},
    ['@' - FONT_FIRST] = {0x7C, 0x92, 0x92, 0x9A, 0x82, 0x82, 0x7C, 0x00},
    ['A' - FONT_FIRST] = {0x7C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00},
    ['B' - FONT_FIRST] = {0xFC, 0xC6, 0xC6, 0xFC, 0xC6, 0xC6, 0xFC, 0x00},
    ['C' - FONT_FIRST] = {0x7C, 0xC6, 0xC0, 0xC0, 0xC0, 0xC6, 0x7C, 0x00},
    ['D' - FONT_FIRST] = {0xF8, 0xCC, 0xC6, 0xC6, 0xC6, 0xCC, 0xF8, 0x00},
    ['E' - FONT_FIRST] = {0xFE, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xFE, 0x00},
    ['F' - FONT_FIRST] = {0xFE, 0xC0, 0xC0, 0xFC, 0xC0, 0xC0, 0xC0, 0x00},
    ['G' - FONT_FIRST] = {0x7C, 0xC6, 0xC0, 0xDE, 0xC6, 0xC6, 0x7E, 0x00},
    ['H' - FONT_FIRST] = {0xC6, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0x00},
    ['I' - FONT_FIRST] = {0xFC, 0x30, 0x30, 0x30, 0x30, 0x30, 0xFC, 0x00},
    ['J' - FONT_FIRST] = {0x0E, 0x06, 0x06, 0x06, 0xC6, 0xC6, 0x7C, 0x00},
    ['K' - FONT_FIRST] = {0xC6, 0xCC, 0xD8, 0xF0, 0xD8, 0xCC, 0xC6, 0x00},
    ['L' - FONT_FIRST] = {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFE, 0x00},
    ['M' - FONT_FIRST] = {0xC6, 0xEE, 0xFE, 0xD6, 0xC6, 0xC6, 0xC6, 0x00},
    ['N' - FONT_FIRST] = {0xC6, 0xE6, 0xF6, 0xDE, 0xCE, 0xC6, 0xC6, 0x00},
    ['O' - FONT_FIRST] = {0x7C, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00},
    ['P' - FONT_FIRST] = {0xFC, 0xC6, 0xC6, 0xFC, 0xC0, 0xC0, 0xC0, 0x00},
    ['Q' - FONT_FIRST] = {0x7C, 0xC6, 0xC6, 0xC6, 0xD6, 0xCC, 0x7A, 0x00},
    ['R' - FONT_FIRST] = {0xFC, 0xC6, 0xC6, 0xFC, 0xD8, 0xCC, 0xC6, 0x00},
    ['S' - FONT_FIRST] = {0x7C, 0xC6, 0xC0, 0x7C, 0x06, 0xC6, 0x7C, 0x00},
    ['T' - FONT_FIRST] = {0xFC, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x00},
    ['U' - FONT_FIRST] = {0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0xC6, 0x7C, 0x00},
    ['V' - FONT_FIRST] = {0xC6, 0xC6, 0xC6, 0xC6, 0x6C, 0x38, 0x10, 0x00},
    ['W' - FONT_FIRST] = {0xC6, 0xC6, 0xC6, 0xD6, 0xFE, 0xEE, 0xC6, 0x00},
    ['X' - FONT_FIRST] = {0xC6, 0x6C, 0x38, 0x38, 0x38, 0x6C, 0xC6, 0x00},
    ['Y' - FONT_FIRST] = {0xCC, 0xCC, 0x78, 0x30, 0x30, 0x30, 0x30, 0x00},
    ['Z' - FONT_FIRST] = {0xFE, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xFE, 0x00},
};

static const char title[] = "KESTRIX";
#define TITLE_LETTERS (sizeof title - 1)
/* A background palette per title letter (palettes 1-6 are the rainbow). */
static const uint8_t title_palettes[TITLE_LETTERS] = {1, 2, 3, 4, 5, 6, 1};

/* ---- colour palettes: 15-bit colours, 5 bits each of red, green and blue ---- */

#define RGB(r, g, b) ((uint16_t)((r) | ((g) << 5) | ((b) << 10)))
#define SKY RGB(17, 25, 31)
#define SHADOW RGB(4, 4, 12)
#define NAVY RGB(3, 4, 14)

/* Colour 0 is the sky everywhere, so the title letters sit on the same background as the
   scenery; letters use colour 3 on top and colour 2 at the bottom, with a colour 1 shadow. */
static const uint16_t bg_palettes[8][4] = {
    {SKY, RGB(31, 31, 31), RGB(6, 22, 6), RGB(10, 6, 3)}, /* scenery and text */
    {SKY, SHADOW, RGB(20, 2, 2), RGB(31, 6, 6)},          /* red */
    {SKY, SHADOW, RGB(22, 10, 0), RGB(31, 18, 2)},        /* orange */
    {SKY, SHADOW, RGB(24, 20, 0), RGB(31, 29, 4)},        /* yellow */
    {SKY, SHADOW, RGB(2, 18, 4), RGB(8, 28, 8)},          /* green */
    {SKY, SHADOW, RGB(0, 14, 24), RGB(4, 24, 31)},        /* blue */
    {SKY, SHADOW, RGB(14, 2, 22), RGB(24, 8, 31)},        /* purple */
    {NAVY, NAVY, NAVY, RGB(31, 31, 20)},                  /* status bar */
};
#define BG_PALETTE_SCENERY 0
#define BG_PALETTE_STATUS 7

/* Colour 0 of a sprite palette is transparent. */
static const uint16_t obj_palettes[3][4] = {
    {0, RGB(26, 11, 4), RGB(30, 25, 16), RGB(6, 3, 2)}, /* the bird */
    {0, RGB(31, 18, 0), RGB(31, 31, 10), RGB(18, 0, 0)}, /* the bird while dashing: aflame */
    {0, RGB(31, 27, 0), RGB(31, 10, 0), RGB(31, 31, 31)}, /* the star */
};

/* Original console: four shades, two bits per colour number, colour 0 in bits 0-1.
   Shades: 0 white, 1 light grey, 2 dark grey, 3 black. */
#define DMG_BG_SHADES 0xE4   /* 3 2 1 0: colour n is shade n */
#define DMG_BIRD_SHADES 0xD8 /* body dark grey, breast light grey, outline black */
#define DMG_BRIGHT_SHADES 0x78 /* star and dashing bird: 1 dark, 2 black, 3 light */

/* ---- building the tiles ---- */

static uint8_t *staged_tile(uint8_t tile)
{
    return staging + (uint16_t)tile * TILE_BYTES;
}

static void encode_pixel_art(const char *pixels, uint8_t rows, uint8_t tile)
{
    uint8_t *out = staged_tile(tile);
    uint8_t x, low, high, colour_number;
    for (; rows != 0; rows--) {
        low = high = 0;
        for (x = 0; x < 8; x++) {
            colour_number = *pixels == '.' ? 0 : *pixels - '0';
            pixels++;
            low = (low << 1) | (colour_number & 1);
            high = (high << 1) | (colour_number >> 1);
        }
        *out++ = low;
        *out++ = high;
    }
}
#define ENCODE(art, tile) encode_pixel_art(art, (sizeof art - 1) / 8, tile)

static void encode_font(void)
{
    uint8_t c, row;
    uint8_t *out = staged_tile(FONT_FIRST);
    for (c = 0; c < FONT_CHARACTERS; c++)
        for (row = 0; row < 8; row++) {
            /* Both bit planes set: the letters are drawn in colour 3. */
            *out++ = font[c][row];
            *out++ = font[c][row];
        }
}

static uint8_t glyph_pixel(const uint8_t *glyph, uint8_t x, uint8_t y)
{
    return (glyph[y] << x) & 0x80;
}

/* Sets pixel x, y (0-15) of a 16 x 16 picture made of 4 tiles: top left, top right,
   bottom left, bottom right. */
static void put_big_pixel(uint8_t *tiles, uint8_t x, uint8_t y, uint8_t colour_number)
{
    uint8_t *row = tiles + ((y >> 3) * 2 + (x >> 3)) * TILE_BYTES + (y & 7) * 2;
    uint8_t bit = 0x80 >> (x & 7);
    if (colour_number & 1)
        row[0] |= bit;
    if (colour_number & 2)
        row[1] |= bit;
}

/* Each title letter is its font glyph at double size: colour 3 in the top half, colour 2 in
   the bottom half, and a one-pixel shadow in colour 1 to the lower right. */
static void encode_title_letters(void)
{
    uint8_t i, x, y, colour_number;
    const uint8_t *glyph;
    uint8_t *tiles;
    for (i = 0; i < TITLE_LETTERS; i++) {
        glyph = font[title[i] - FONT_FIRST];
        tiles = staged_tile(TILE_TITLE + 4 * i);
        for (y = 0; y < 16; y++)
            for (x = 0; x < 16; x++) {
                if (glyph_pixel(glyph, x >> 1, y >> 1))
                    colour_number = y < 8 ? 3 : 2;
                else if (x > 0 && y > 0 && glyph_pixel(glyph, (x - 1) >> 1, (y - 1) >> 1))
                    colour_number = 1;
                else
                    continue;
                put_big_pixel(tiles, x, y, colour_number);
            }
    }
}

/* ---- moving the tiles into video memory ---- */

/* The colour console's general-purpose VRAM DMA copies 16 to 2048 bytes while the processor
   waits; source and destination must be 16-byte aligned. */
static void vram_dma(const uint8_t *source, uint16_t destination, uint16_t length)
{
    uint16_t chunk;
    while (length != 0) {
        chunk = length > VRAM_DMA_MAX_BYTES ? VRAM_DMA_MAX_BYTES : length;
        HDMA1 = (uint16_t)source >> 8;
        HDMA2 = (uint8_t)(uint16_t)source;
        HDMA3 = destination >> 8;
        HDMA4 = (uint8_t)destination;
        HDMA5 = (uint8_t)(chunk / 16 - 1); /* bit 7 clear: general purpose, done when this returns */
        source += chunk;
        destination += chunk;
        length -= chunk;
    }
}

static void copy_to_vram(const uint8_t *source, volatile uint8_t *destination, uint16_t length)
{
    for (; length != 0; length--)
        *destination++ = *source++;
}

static void load_palettes(void)
{
    uint8_t i;
    const uint16_t *c;
    if (!colour) {
        BGP = DMG_BG_SHADES;
        OBP0 = DMG_BIRD_SHADES;
        OBP1 = DMG_BRIGHT_SHADES;
        return;
    }
    /* The palette memory is reached through an index register and a data register; with the
       index's bit 7 set, every data write moves on to the next byte. */
    BCPS = PALETTE_INDEX_AUTO_INCREMENT;
    for (i = 0, c = &bg_palettes[0][0]; i < sizeof bg_palettes / 2; i++, c++) {
        BCPD = (uint8_t)*c;
        BCPD = (uint8_t)(*c >> 8);
    }
    OCPS = PALETTE_INDEX_AUTO_INCREMENT;
    for (i = 0, c = &obj_palettes[0][0]; i < sizeof obj_palettes / 2; i++, c++) {
        OCPD = (uint8_t)*c;
        OCPD = (uint8_t)(*c >> 8);
    }
}

void load_graphics(uint8_t colour_console)
{
    uint16_t i;
    colour = colour_console;
    for (i = 0; i < sizeof staging; i++)
        staging[i] = 0;
    ENCODE(cloud_left, TILE_CLOUD_LEFT);
    ENCODE(cloud_middle, TILE_CLOUD_MIDDLE);
    ENCODE(cloud_right, TILE_CLOUD_RIGHT);
    ENCODE(grass, TILE_GRASS);
    ENCODE(soil, TILE_SOIL);
    ENCODE(bird_wings_down, TILE_BIRD_WINGS_DOWN);
    ENCODE(bird_wings_up, TILE_BIRD_WINGS_UP);
    ENCODE(star, TILE_STAR);
    encode_font();
    encode_title_letters();

    if (colour)
        vram_dma(staging, (uint16_t)VRAM_TILES, sizeof staging);
    else
        copy_to_vram(staging, VRAM_TILES, sizeof staging);
    load_palettes();
}

/* ---- the maps ---- */

/* The colour console keeps a second map in VRAM bank 1, at the same addresses: one attribute
   byte per tile, whose bits 0-2 choose the tile's palette. */
static void set_attributes(volatile uint8_t *map_entry, uint8_t count, uint8_t palette)
{
    if (!colour)
        return; /* the original console has no bank 1: these writes would land in the map */
    VBK = 1;
    for (; count != 0; count--)
        *map_entry++ = palette;
    VBK = 0;
}

static volatile uint8_t *bg_map_entry(uint8_t column, uint8_t row)
{
    return BG_MAP + (uint16_t)row * MAP_WIDTH + column;
}

struct cloud { uint8_t column, row; };
static const struct cloud clouds[] = {
    {1, 1}, {13, 1}, {24, 2}, {5, 6}, {20, 6}, {28, 7}, {9, 12}, {26, 12},
};
#define GROUND_ROW 13

void draw_scenery(void)
{
    uint8_t row, column, i;
    volatile uint8_t *entry = BG_MAP;
    for (row = 0; row < MAP_WIDTH; row++) {
        uint8_t tile = row < GROUND_ROW ? TILE_SKY : row == GROUND_ROW ? TILE_GRASS : TILE_SOIL;
        for (column = 0; column < MAP_WIDTH; column++)
            *entry++ = tile;
        set_attributes(bg_map_entry(0, row), MAP_WIDTH, BG_PALETTE_SCENERY);
    }
    for (i = 0; i < sizeof clouds / sizeof clouds[0]; i++) {
        entry = bg_map_entry(clouds[i].column, clouds[i].row);
        entry[0] = TILE_CLOUD_LEFT;
        entry[1] = TILE_CLOUD_MIDDLE;
        entry[2] = TILE_CLOUD_RIGHT;
    }
    /* The window shows one row of text: the status bar. */
    set_attributes(WINDOW_MAP, MAP_WIDTH, BG_PALETTE_STATUS);
}

void draw_title_logo(uint8_t column, uint8_t row)
{
    uint8_t i, half, tile = TILE_TITLE;
    volatile uint8_t *entry;
    for (i = 0; i < TITLE_LETTERS; i++, column += 2)
        for (half = 0; half < 2; half++) { /* top, then bottom: 2 tiles each */
            entry = bg_map_entry(column, row + half);
            entry[0] = tile++;
            entry[1] = tile++;
            set_attributes(entry, 2, title_palettes[i]);
        }
}

void draw_text(uint8_t column, uint8_t row, const char *text)
{
    volatile uint8_t *entry = bg_map_entry(column, row);
    while (*text)
        *entry++ = *text++;
}
