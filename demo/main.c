/* Kestrix demo cartridge: catch as many stars as you can in 30 seconds.
 *
 * A small but complete Game Boy program, written as an example:
 *   - a title screen with the name in colour (and in grey on the original console),
 *   - a scrolling background, with the window layer as a status bar,
 *   - an 8x16 sprite steered with the direction pad; A flaps, B dashes,
 *   - sound on all four channels, a bass line driven by the timer interrupt,
 *   - the high score in battery-backed cartridge RAM.
 *
 * The one rule that shapes it: video memory and the sprite table may only be touched while the
 * LCD is not reading them. So the main loop never writes them; it prepares a copy of the
 * sprite table (the "shadow OAM") and the status text in work RAM, and the VBlank interrupt
 * handler moves them to the screen at the start of each vertical blank. Whole screens are
 * built with the LCD switched off.
 *
 * Work RAM:
 *   C000-C09F  shadow OAM (the OAM DMA copies from a 256-byte boundary)
 *   C100-      the C globals
 *   D000-D9FF  tile staging buffer (graphics.c)
 *   up to DFFF the stack, growing down from E000 */
#include "graphics.h"
#include "hardware.h"
#include "save.h"
#include "sound.h"

uint8_t boot_a; /* register A at start-up; crt0.s stores it */

#define SHADOW_OAM_PAGE 0xC0
static uint8_t __at(0xC000) shadow_oam[OAM_ENTRIES * 4];

/* oam_dma.s: the routine, and its copy in high RAM */
extern const uint8_t oam_dma_routine[], oam_dma_routine_end[];
void hram_oam_dma(uint8_t page) __sdcccall(1);
#define HRAM ((volatile uint8_t *)0xFF80)

/* ---- what the interrupt handlers share with the main loop ---- */

static volatile uint8_t frame_count;   /* counts VBlanks */
static volatile uint8_t timer_ticks;   /* counts timer interrupts, 16 a second */
static volatile uint8_t scroll_x;
static char status_line[SCREEN_COLUMNS];
static volatile uint8_t status_changed;

/* Everything that goes to the screen, done in one place. It must be over before the LCD
   starts drawing line 0, even when the timer handler delayed it: VBlank lasts about 1100
   machine cycles, the sprite DMA takes 160 of them and the status text about 200. */
static void update_video(void)
{
    uint8_t i;
    const char *from = status_line;
    volatile uint8_t *to = WINDOW_MAP;
    hram_oam_dma(SHADOW_OAM_PAGE);
    SCX = scroll_x;
    if (status_changed) {
        for (i = SCREEN_COLUMNS; i != 0; i--)
            *to++ = *from++;
        status_changed = 0;
    }
}

void vblank_handler(void)
{
    update_video();
    frame_count++;
}

void timer_handler(void)
{
    timer_ticks++;
    music_tick();
}

static void wait_frame(void)
{
    uint8_t seen = frame_count;
    while (frame_count == seen)
        wait_for_interrupt(); /* sleeps until the next interrupt: saves the batteries */
}

/* ---- LCD and screens ---- */

static void lcd_off(void)
{
    if (!(LCDC & LCDC_ON))
        return;
    /* Switching the LCD off outside VBlank can damage the original console's screen. */
    while (LY != LY_VBLANK_START) {
    }
    LCDC = 0;
}

static void lcd_on(void)
{
    LCDC = LCDC_ON | LCDC_WINDOW_MAP_9C00 | LCDC_WINDOW_ON | LCDC_TILES_8000 | LCDC_OBJ_8X16 |
           LCDC_OBJ_ON | LCDC_BG_ON;
}

/* Building a screen takes far longer than one VBlank, so it happens with the LCD off and the
   interrupts held. */
static void begin_screen_change(void)
{
    disable_interrupts();
    lcd_off();
    /* The VBlank request raised just before the LCD went off must not run the handler right
       after the LCD comes back on, in the middle of a frame. */
    IF &= ~INT_VBLANK;
}

static void end_screen_change(void)
{
    update_video();
    lcd_on();
    enable_interrupts();
}

/* Only a changed line is copied at the next VBlank. */
static void set_status(const char *text)
{
    uint8_t i;
    for (i = 0; i < SCREEN_COLUMNS; i++)
        if (status_line[i] != text[i]) {
            status_line[i] = text[i];
            status_changed = 1;
        }
}

/* Writes the last `digits` decimal digits of value, with leading zeros. */
static void put_number(char *out, uint16_t value, uint8_t digits)
{
    while (digits != 0) {
        digits--;
        out[digits] = '0' + value % 10;
        value /= 10;
    }
}

/* ---- sprites ---- */

#define BIRD_SPRITE 0
#define STAR_SPRITE 1

static void place_sprite(uint8_t sprite, uint8_t x, uint8_t y, uint8_t tile, uint8_t flags)
{
    uint8_t *entry = shadow_oam + sprite * 4;
    entry[0] = y + OAM_Y_OFFSET;
    entry[1] = x + OAM_X_OFFSET;
    entry[2] = tile;
    entry[3] = flags;
}

static void hide_sprites(void)
{
    uint8_t i;
    for (i = 0; i < sizeof shadow_oam; i++)
        shadow_oam[i] = 0; /* y = 0 is above the screen */
}

/* ---- joypad ---- */

#define PAD_RIGHT 0x01
#define PAD_LEFT 0x02
#define PAD_UP 0x04
#define PAD_DOWN 0x08
#define PAD_A 0x10
#define PAD_B 0x20
#define PAD_START 0x80

static uint8_t pad_held;    /* keys down now */
static uint8_t pad_pressed; /* keys that went down since the last frame */

static uint8_t read_key_group(uint8_t select)
{
    P1 = select;
    P1; /* the first read only gives the lines time to settle after the selection */
    return P1 & 0x0F;
}

static void read_pad(void)
{
    /* The keys are read as two groups of four; a pressed key reads 0. */
    uint8_t keys = read_key_group(P1_SELECT_DIRECTIONS) | (read_key_group(P1_SELECT_BUTTONS) << 4);
    P1 = P1_SELECT_NONE;
    keys = ~keys;
    pad_pressed = keys & ~pad_held;
    pad_held = keys;
}

/* ---- a small random number generator (xorshift) ---- */

static uint16_t random_state = 1;

static uint8_t random_byte(void)
{
    random_state ^= random_state << 7;
    random_state ^= random_state >> 9;
    random_state ^= random_state << 8;
    return (uint8_t)random_state;
}

/* ---- the title screen ---- */

static uint16_t high_score;

static const char press_start[] = "    PRESS START     ";
static const char blank_line[] = "                    ";
#define BLINK_FRAMES 32

static void show_title(void)
{
    char high_score_text[] = "HI SCORE 000";
    uint8_t frames = 0;

    begin_screen_change();
    draw_scenery();
    draw_title_logo(3, 3);
    draw_text(2, 7, "CATCH THE STARS!");
    put_number(high_score_text + 9, high_score, 3);
    draw_text(4, 9, high_score_text);
    hide_sprites();
    scroll_x = 0;
    set_status(press_start);
    end_screen_change();

    do {
        wait_frame();
        read_pad();
        frames++;
        if (frames % BLINK_FRAMES == 0)
            set_status(frames & BLINK_FRAMES ? blank_line : press_start);
    } while (!(pad_pressed & PAD_START));
    /* How long the player looked at the title is as random as this machine gets. */
    random_state ^= frames;
    if (random_state == 0)
        random_state = 1;
}

/* ---- the game ---- */

#define GAME_SECONDS 30
#define TICKS_PER_SECOND 16
#define FLAP_FRAMES 8
#define GAME_OVER_FRAMES 120
/* The play field, in screen pixels, for a sprite's top-left corner */
#define FIELD_RIGHT 152
#define FIELD_BOTTOM 120 /* the status bar starts at line 136 */
#define STAR_OFF_SCREEN 160
#define STAR_LOWEST 96

static char game_status[] = "SCORE 000 HI 000 @30"; /* '@' is drawn as a clock */
#define STATUS_SCORE 6
#define STATUS_HIGH 13
#define STATUS_TIME 18

static uint16_t score;
static uint8_t seconds_left;
static uint8_t bird_x, bird_y, flap_frames;
static uint8_t star_x, star_y;

static void show_game_status(void)
{
    put_number(game_status + STATUS_SCORE, score, 3);
    put_number(game_status + STATUS_HIGH, high_score, 3);
    put_number(game_status + STATUS_TIME, seconds_left, 2);
    set_status(game_status);
}

static uint8_t distance(uint8_t a, uint8_t b)
{
    return a > b ? a - b : b - a;
}

static void move_bird(void)
{
    uint8_t speed = pad_held & PAD_B ? 2 : 1;
    if (pad_pressed & PAD_A) {
        flap_frames = FLAP_FRAMES;
        sound_flap();
    }
    if (pad_pressed & PAD_B)
        sound_dash();
    if (pad_held & PAD_LEFT)
        bird_x = bird_x > speed ? bird_x - speed : 0;
    if (pad_held & PAD_RIGHT)
        bird_x = bird_x + speed < FIELD_RIGHT ? bird_x + speed : FIELD_RIGHT;
    if (pad_held & PAD_UP)
        bird_y = bird_y > speed ? bird_y - speed : 0;
    if (pad_held & PAD_DOWN)
        bird_y = bird_y + speed < FIELD_BOTTOM ? bird_y + speed : FIELD_BOTTOM;
    if (flap_frames != 0)
        flap_frames--;
    place_sprite(BIRD_SPRITE, bird_x, bird_y,
                 flap_frames ? TILE_BIRD_WINGS_UP : TILE_BIRD_WINGS_DOWN,
                 pad_held & PAD_B ? SPRITE_BIRD_DASHING : SPRITE_BIRD);
}

/* The star drifts with the background; a new one appears at the right edge. */
static void move_star(void)
{
    if (star_x == 0) {
        star_x = STAR_OFF_SCREEN;
        star_y = random_byte() % STAR_LOWEST;
    }
    star_x--;
    /* The star's picture is in rows 3-10 of its sprite. */
    if (distance(bird_x, star_x) < 7 && distance(bird_y + 8, star_y + 7) < 11) {
        star_x = 0;
        score++;
        sound_star();
        if (score > high_score) {
            high_score = score;
            save_high_score(high_score);
        }
    }
    place_sprite(STAR_SPRITE, star_x, star_y, TILE_STAR, SPRITE_STAR);
}

static void play_game(void)
{
    uint8_t second_start, i;
    char game_over[] = "GAME OVER  SCORE 000";

    begin_screen_change();
    draw_scenery();
    score = 0;
    seconds_left = GAME_SECONDS;
    bird_x = 24;
    bird_y = 64;
    flap_frames = 0;
    star_x = 120; /* the first star waits straight ahead */
    star_y = 62;
    move_bird();
    move_star();
    show_game_status();
    end_screen_change();

    music_start();
    second_start = timer_ticks;
    while (seconds_left != 0) {
        wait_frame();
        read_pad();
        scroll_x++; /* the sky moves left: the bird flies right */
        move_bird();
        move_star();
        sound_frame();
        if ((uint8_t)(timer_ticks - second_start) >= TICKS_PER_SECOND) {
            second_start += TICKS_PER_SECOND;
            seconds_left--;
        }
        show_game_status();
    }

    music_stop();
    sound_game_over();
    put_number(game_over + 17, score, 3);
    set_status(game_over);
    for (i = 0; i < GAME_OVER_FRAMES; i++) {
        wait_frame();
        sound_frame();
    }
}

/* ---- start-up ---- */

static void install_oam_dma_routine(void)
{
    const uint8_t *from = oam_dma_routine;
    volatile uint8_t *to = HRAM;
    while (from != oam_dma_routine_end)
        *to++ = *from++;
}

void main(void)
{
    /* crt0 left the interrupts disabled; the LCD is on, as the boot program left it. */
    lcd_off();
    install_oam_dma_routine();
    load_graphics(boot_a == BOOT_A_COLOUR);
    SCY = 0;
    WX = 7;   /* the window starts at the left edge ... */
    WY = 136; /* ... and covers the bottom text row */
    sound_init();
    high_score = load_high_score();

    /* The timer counts at 4096 Hz from TMA up to 256: an interrupt 16 times a second. */
    TMA = 0;
    TAC = TAC_START_4096HZ;
    IE = INT_VBLANK | INT_TIMER;

    for (;;) {
        show_title();
        play_game();
    }
}
