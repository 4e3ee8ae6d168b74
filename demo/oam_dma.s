; OAM DMA: copies 160 bytes from a 256-byte-aligned page of work RAM into the sprite table
; (OAM) in 160 microseconds.
;
; While the transfer runs, the processor can reach only high RAM (FF80-FFFE): ROM and work RAM
; are busy. So the routine that starts the transfer and waits for its end must itself run from
; high RAM. main() copies `oam_dma_routine` there at start-up (it only uses relative jumps, so
; it runs anywhere) and then calls it as `hram_oam_dma`.
;
; Call it with the interrupts disabled (for example from the VBlank handler): an interrupt
; during the transfer would push its return address into busy work RAM.

        .module oam_dma

        .globl  _oam_dma_routine
        .globl  _oam_dma_routine_end

; Where the copy lives, so C can call it: void hram_oam_dma(uint8_t page) takes the page
; (source address / 256) in register A under sdcc's calling convention.
_hram_oam_dma == 0xFF80

        .area   _CODE
_oam_dma_routine:
        ldh     (#0xFF46), a    ; start the transfer from page A
        ld      a, #40          ; wait 40 x 4 = 160 machine cycles, the length of the transfer
1$:     dec     a
        jr      nz, 1$
        ret
_oam_dma_routine_end:
