/* Sound effects and the background bass line; each of the four channels has one job. */
#ifndef DEMO_SOUND_H
#define DEMO_SOUND_H

void sound_init(void);

void sound_flap(void);      /* channel 1: a rising chirp (square wave with frequency sweep) */
void sound_star(void);      /* channel 2: a two-note chime (plain square wave) */
void sound_dash(void);      /* channel 4: a burst of noise */
void sound_game_over(void); /* channel 2: a low note */
void sound_frame(void);     /* once per frame: plays the second note of the chime */

/* Channel 3 (wave) plays a bass line, stepped by the timer interrupt. */
void music_start(void);
void music_stop(void);
void music_tick(void); /* called from the timer interrupt, 16 times a second */

#endif
