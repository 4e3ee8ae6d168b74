; Start-up code of the Kestrix demo cartridge (sdasgb syntax).
;
; The console's boot program hands over at 0x0100 with the register A telling which console
; this is (0x11 on the Game Boy Color, 0x01 on the original Game Boy). From there this file
; prepares what C expects: a stack, zeroed globals, copied initialised globals, and the
; interrupt vectors that lead into C handlers. Then it calls main().
;
; The cartridge header at 0x0104-0x014F (logo, title, cartridge type, checksums) is left
; empty here; makebin fills it in.

        .module crt0

        .globl  _main
        .globl  _boot_a
        .globl  _vblank_handler
        .globl  _timer_handler

STACK_TOP = 0xE000      ; the first push stores at 0xDFFF, the top of work RAM

        ; The relocatable areas in the order the linker lays them out: code and constant data
        ; in ROM (from --code-loc), then the variables in work RAM (from --data-loc).
        .area   _CODE
        .area   _HOME
        .area   _INITIALIZER    ; the initial values of the initialised globals, in ROM
        .area   _GSINIT
        .area   _GSFINAL
        .area   _DATA           ; globals without an initial value: zeroed below
        .area   _INITIALIZED    ; globals with an initial value: copied from _INITIALIZER

; Save the registers a C function may change, call the handler, and return with the
; interrupts enabled again (reti).
        .macro  INTERRUPT_ENTRY handler
        push    af
        push    bc
        push    de
        push    hl
        call    handler
        pop     hl
        pop     de
        pop     bc
        pop     af
        reti
        .endm

        .area   _HEADER (ABS)

        ; Interrupt vectors, 8 bytes apart. Unused ones return at once; they are never
        ; enabled, but a stray request must not run into the next vector.
        .org    0x0040          ; VBlank
        jp      vblank_entry
        .org    0x0048          ; LCD status
        reti
        .org    0x0050          ; timer
        jp      timer_entry
        .org    0x0058          ; serial
        reti
        .org    0x0060          ; joypad
        reti

        ; Entry point. Four bytes only, so the header can follow at 0x0104.
        .org    0x0100
        nop
        jp      start

        .org    0x0150
start:
        di                      ; nothing may interrupt us before the vectors' C handlers are ready
        ld      sp, #STACK_TOP
        push    af              ; keep A (the console signature) until the globals are ready

        ; Zero the uninitialised globals.
        ld      hl, #s__DATA
        ld      bc, #l__DATA
1$:     ld      a, b
        or      c
        jr      z, 2$
        xor     a
        ld      (hl+), a
        dec     bc
        jr      1$
2$:
        ; Copy the initial values of the initialised globals from ROM to RAM.
        ld      de, #s__INITIALIZED
        ld      hl, #s__INITIALIZER
        ld      bc, #l__INITIALIZER
3$:     ld      a, b
        or      c
        jr      z, 4$
        ld      a, (hl+)
        ld      (de), a
        inc     de
        dec     bc
        jr      3$
4$:
        ; Any start-up code the compiler generated for static objects.
        call    gsinit

        pop     af
        ld      (#_boot_a), a
        call    _main
        ; main() never returns; if it did, stay here rather than run into whatever follows.
5$:     jr      5$

        .area   _CODE
vblank_entry:
        INTERRUPT_ENTRY _vblank_handler
timer_entry:
        INTERRUPT_ENTRY _timer_handler

        ; The compiler's start-up fragments from every module land between these two labels.
        .area   _GSINIT
gsinit:
        .area   _GSFINAL
        ret
