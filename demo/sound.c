/* Sound: four channels, one job each.
 *
 * A channel plays once its "trigger" bit (bit 7 of NRx4) is written. NRx4 also carries the top
 * three bits of the 11-bit frequency value x; the tone is 131072 / (2048 - x) Hz on the square
 * channels and 65536 / (2048 - x) Hz on the wave channel. NRx2 sets the start volume (high
 * nibble) and how fast it fades (low bits), so the effects below end by themselves. */
#include "sound.h"
#include "hardware.h"

/* Square-channel frequency values */
#define NOTE_C4 1547
#define NOTE_E6 1949
#define NOTE_B6 1982
#define CHIRP_START 1300

/* Wave-channel frequency values (an octave lower than the same x on a square channel) */
#define BASS_G2 1379
#define BASS_A2 1452
#define BASS_C3 1547
#define BASS_D3 1602
#define BASS_E3 1650

#define CHIME_GAP_FRAMES 4
#define TICKS_PER_BASS_STEP 4 /* a quarter of a second */
#define BASS_NOTE_LENGTH 205  /* plays (256 - 205) / 256 s, a little less than one step */

static const uint16_t bass_line[] = {
    BASS_A2, BASS_A2, BASS_C3, BASS_A2, BASS_D3, BASS_D3, BASS_C3, BASS_G2,
    BASS_A2, BASS_A2, BASS_C3, BASS_A2, BASS_E3, BASS_D3, BASS_C3, BASS_G2,
};
#define BASS_LINE_STEPS (sizeof bass_line / sizeof bass_line[0])

/* One cycle of the wave channel: 32 four-bit samples rising and falling (a triangle). */
static const uint8_t triangle_wave[16] = {
    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
    0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
};

static uint8_t chime_countdown;    /* frames until the chime's second note, 0 = none due */
static volatile uint8_t music_on;  /* shared with the timer interrupt */
static uint8_t music_step;
static uint8_t music_ticks;

void sound_init(void)
{
    uint8_t i;
    /* Powering the sound circuit off and on silences whatever the boot program left playing
       and clears every sound register. While it is off the other registers ignore writes. */
    NR52 = 0x00;
    NR52 = 0x80;
    NR50 = 0x77; /* full master volume, left and right */
    NR51 = 0xFF; /* every channel to both speakers */

    /* Wave RAM may only be written while channel 3 is switched off. */
    NR30 = 0x00;
    for (i = 0; i < sizeof triangle_wave; i++)
        WAVE_RAM[i] = triangle_wave[i];
    NR32 = 0x40; /* play the wave at half volume: it is background music */
}

static void square2_note(uint16_t x, uint8_t envelope)
{
    NR21 = 0x80; /* 50% duty cycle */
    NR22 = envelope;
    NR23 = (uint8_t)x;
    NR24 = NRX4_TRIGGER | (uint8_t)(x >> 8);
}

void sound_flap(void)
{
    NR10 = 0x24; /* every 2/128 s raise the frequency by x / 16: a quick upward chirp */
    NR11 = 0x80;
    NR12 = 0xF1; /* loud, fading quickly */
    NR13 = (uint8_t)CHIRP_START;
    NR14 = NRX4_TRIGGER | (uint8_t)(CHIRP_START >> 8);
}

void sound_star(void)
{
    square2_note(NOTE_E6, 0xA2);
    chime_countdown = CHIME_GAP_FRAMES;
}

void sound_game_over(void)
{
    chime_countdown = 0;
    square2_note(NOTE_C4, 0xF7); /* slow fade: a long low note */
}

void sound_frame(void)
{
    if (chime_countdown != 0 && --chime_countdown == 0)
        square2_note(NOTE_B6, 0xA3);
}

void sound_dash(void)
{
    NR41 = 0x00;
    NR42 = 0xC2; /* fairly loud, fading over a quarter of a second */
    NR43 = 0x45; /* the noise generator's clock: a mid-pitched hiss */
    NR44 = NRX4_TRIGGER;
}

void music_start(void)
{
    music_step = 0;
    music_ticks = 0;
    music_on = 1;
}

void music_stop(void)
{
    music_on = 0;
    NR30 = 0x00; /* cut the note that is playing */
}

void music_tick(void)
{
    uint16_t x;
    if (!music_on)
        return;
    if (music_ticks == 0) {
        x = bass_line[music_step];
        if (++music_step == BASS_LINE_STEPS) /* no division: this runs in an interrupt handler */
            music_step = 0;
        /* Switching the wave channel off and on before each note keeps the original console
           from garbling wave RAM when a note is restarted. */
        NR30 = 0x00;
        NR30 = 0x80;
        NR31 = BASS_NOTE_LENGTH;
        NR33 = (uint8_t)x;
        NR34 = NRX4_TRIGGER | NRX4_LENGTH_ENABLE | (uint8_t)(x >> 8);
    }
    if (++music_ticks == TICKS_PER_BASS_STEP)
        music_ticks = 0;
}
