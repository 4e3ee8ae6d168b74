#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/.

The seeds are small hand-assembled programs and memory images, one per area of the
machine, so that the fuzzer starts from inputs that already reach bank controllers,
DMA, sound, timers, interrupts and the LCD instead of having to discover a valid
header first. Run it again after changing a seed; the outputs are committed.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def rom(cart_type, rom_code, ram_code, code, extra=None):
    """A cartridge image cut short after its code: the loader reads the rest as 0xFF."""
    image = bytearray(0x150 + len(code))
    for vector in range(0x00, 0x40, 8):
        image[vector] = 0xC9  # RST: RET
    for vector in range(0x40, 0x68, 8):
        image[vector] = 0xD9  # interrupts: RETI
    image[0x100:0x104] = bytes([0x00, 0xC3, 0x50, 0x01])  # NOP; JP 0150
    image[0x147] = cart_type
    image[0x148] = rom_code
    image[0x149] = ram_code
    image[0x150:] = bytes(code)
    for offset, data in (extra or {}).items():
        if len(image) < offset + len(data):
            image.extend(b"\xff" * (offset + len(data) - len(image)))
        image[offset:offset + len(data)] = data
    return bytes(image)


def ldh(register, value):
    """LD A,value; LDH (register),A"""
    return [0x3E, value, 0xE0, register & 0xFF]


def ld_mem(address, value):
    """LD A,value; LD (address),A"""
    return [0x3E, value, 0xEA, address & 0xFF, address >> 8]


ROM_SEEDS = {
    # LCD on, then one store after another from 8000 up through every region,
    # registers and high RAM included.
    "sweep.gb": rom(0x00, 0x00, 0x00,
                    ldh(0x40, 0x91) + [0x21, 0x00, 0x80,      # LD HL,8000
                                       0x3C, 0x22, 0x18, 0xFC]),  # INC A; LD (HL+),A; JR -4
    # MBC1 with battery: RAM on, banking mode 1, ROM and RAM bank numbers counting up.
    "mbc1.gb": rom(0x03, 0x01, 0x03,
                   ld_mem(0x0000, 0x0A) + ld_mem(0x6000, 0x01) + [0x21, 0x00, 0xA0, 0x06, 0x00,
                   0x78, 0xEA, 0x00, 0x20, 0xEA, 0x00, 0x40, 0xFA, 0x00, 0x40, 0x22,
                   0x04, 0x18, 0xF2]),  # LD A,B; LD (2000),A; LD (4000),A; LD A,(4000); LD (HL+),A; INC B; JR
    # MBC5 with rumble and battery: the ninth ROM bank bit and 16 RAM banks.
    "mbc5.gbc": rom(0x1E, 0x02, 0x04,
                    ld_mem(0x0000, 0x0A) + ld_mem(0x3000, 0x01) + ld_mem(0x2000, 0x05) +
                    [0x06, 0x00, 0x78, 0xEA, 0x00, 0x40, 0xEA, 0x00, 0xA0, 0xFA, 0xFF, 0xBF,
                     0x04, 0x18, 0xF3],
                    {0x143: b"\x80"}),
    # MBC2: 512 half-bytes of RAM, register selection by address bit 8.
    "mbc2.gb": rom(0x06, 0x01, 0x00,
                   ld_mem(0x0000, 0x0A) + ld_mem(0x2100, 0x03) + [0x21, 0x00, 0xA0,
                   0x3C, 0x22, 0x7C, 0xFE, 0xC0, 0x20, 0xF9, 0x18, 0xFE]),
    # MBC3 with battery: clock registers selected (and latched) though not emulated.
    "mbc3.gb": rom(0x10, 0x02, 0x03,
                   ld_mem(0x0000, 0x0A) + ld_mem(0x4000, 0x08) + ld_mem(0x6000, 0x00) +
                   ld_mem(0x6000, 0x01) + ld_mem(0xA000, 0x3B) + ld_mem(0x4000, 0x0C) +
                   ld_mem(0x4000, 0x02) + ld_mem(0xBFFF, 0x55) + [0x18, 0xFE]),
    # OAM DMA started from ROM, then from a routine copied into high RAM, and
    # colour video RAM DMA both at once (general) and per line (HBlank).
    "dma.gbc": rom(0x00, 0x00, 0x00,
                   ldh(0x46, 0xC0) +
                   [0x21, 0x80, 0xFF, 0x3E, 0xE0, 0x22, 0x3E, 0x46, 0x22, 0x3E, 0xC9, 0x22,
                    0x3E, 0xC1, 0xCD, 0x80, 0xFF] +  # LDH (46),A; RET at FF80, called with A=C1
                   ldh(0x51, 0xC0) + ldh(0x52, 0x00) + ldh(0x53, 0x80) + ldh(0x54, 0x00) +
                   ldh(0x55, 0x7F) + ldh(0x55, 0x83) + [0x18, 0xFE],
                   {0x143: b"\xc0"}),
    # Every sound channel triggered, wave RAM filled, then all sound registers rewritten.
    "sound.gb": rom(0x00, 0x00, 0x00,
                    ldh(0x26, 0x80) + ldh(0x25, 0xFF) + ldh(0x24, 0x77) +
                    ldh(0x10, 0x15) + ldh(0x11, 0x80) + ldh(0x12, 0xF3) + ldh(0x13, 0x00) +
                    ldh(0x14, 0x87) + ldh(0x16, 0x40) + ldh(0x17, 0x71) + ldh(0x19, 0xC6) +
                    ldh(0x30, 0x01) + ldh(0x38, 0xEF) + ldh(0x1A, 0x80) + ldh(0x1C, 0x20) +
                    ldh(0x1E, 0x87) + ldh(0x21, 0xF1) + ldh(0x22, 0x55) + ldh(0x23, 0xC0) +
                    [0x21, 0x10, 0xFF, 0x3C, 0x22, 0x7D, 0xFE, 0x40, 0x20, 0xF9, 0x18, 0xF4]),
    # Timer, serial and LCD interrupts; HALT with and without interrupts enabled, a
    # HALT not followed by NOP, STOP without and with the speed switch armed.
    "interrupts.gbc": rom(0x00, 0x00, 0x00,
                          ldh(0x07, 0x05) + ldh(0x06, 0xF0) + ldh(0x41, 0x78) + ldh(0x45, 0x40) +
                          ldh(0xFF, 0x1F) + [0xFB, 0x76, 0x00, 0xF3, 0x76, 0x3C] +
                          [0x10, 0x00] + ldh(0x4D, 0x01) + [0x10, 0x00] +
                          ldh(0x02, 0x81) + [0xFB, 0x18, 0xFE],
                          {0x143: b"\x80"}),
    # Rule breakers: stack in ROM, disabled cartridge RAM, unusable memory, video RAM
    # during drawing, a bank beyond the cartridge, the OAM bug pattern.
    "rules.gb": rom(0x01, 0x00, 0x00,
                    [0x31, 0x00, 0x40, 0xC5, 0xC1, 0x31, 0xFE, 0xFF,  # LD SP,4000; PUSH; POP; LD SP,FFFE
                     0xFA, 0x00, 0xA0, 0xEA, 0x00, 0xA0,              # LD A,(A000); LD (A000),A
                     0xFA, 0xA0, 0xFE, 0xEA, 0xA0, 0xFE] +            # LD A,(FEA0); LD (FEA0),A
                    ld_mem(0x2000, 0x1F) + [0x21, 0x00, 0xFE, 0x23, 0x2B,  # INC HL / DEC HL in OAM
                     0x21, 0x00, 0x80, 0x77, 0x7E, 0x18, 0xFC]),
    # Colour palettes through the auto-incrementing index, window and 8x16 objects.
    "video.gbc": rom(0x00, 0x00, 0x00,
                     ldh(0x68, 0x80) + [0x06, 0x40, 0x78, 0xE0, 0x69, 0x05, 0x20, 0xFA] +
                     ldh(0x6A, 0x80) + [0x06, 0x40, 0x78, 0xE0, 0x6B, 0x05, 0x20, 0xFA] +
                     ldh(0x4A, 0x20) + ldh(0x4B, 0x30) + ldh(0x42, 0x05) + ldh(0x43, 0x03) +
                     ldh(0x4F, 0x01) + ldh(0x70, 0x05) + ldh(0x40, 0xFF) +
                     [0x21, 0x00, 0xFE, 0x3C, 0x22, 0x7D, 0xFE, 0xA0, 0x20, 0xF9, 0x18, 0xF4],
                     {0x143: b"\x80"}),
}


def disasm_seeds():
    every = bytes(range(256))
    prefixed = b"".join(bytes([0xCB, b]) for b in range(256))
    # Three-byte instructions cut by the end of the input: the rest reads as 0x00.
    tail = bytes([0x00] * 0x20) + bytes([0xC3, 0x00, 0xFA, 0x34, 0xCB])
    return {"every_opcode.bin": every + prefixed, "cut_short.bin": tail}


def search_seed(kind, cursor, text, memory):
    """Text first (ended by a backslash and one more byte), memory next; the kind,
    cursor and cursor move are taken from the end of the input."""
    escaped = text.replace(b"\\", b"\\\\") + b"\\;"
    return escaped + memory + struct.pack("<i", 0) + struct.pack("<i", cursor) + bytes([kind])


def memsearch_seeds():
    memory = bytearray(0x200)
    memory[0x40:0x48] = b"KESTRIX!"
    memory[0x90:0x94] = bytes([0x78, 0x56, 0x34, 0x12])
    memory[0x101] = 0x3C
    memory = bytes(memory)
    return {
        "byte.bin": search_seed(0, 0, b"3c", memory),
        "word.bin": search_seed(1, 0x11, b" 0x5678", memory),
        "long.bin": search_seed(2, -4, b"12345678", memory),
        "string.bin": search_seed(3, 0x3E, b"KESTRIX", memory),
        "negative.bin": search_seed(0, 0x7FFFFFFF, b"-c4", memory),
        "too_long.bin": search_seed(3, 0, b"a" * 260, memory),
    }


def sym_seeds():
    return {
        "rgbds.sym": b"; File generated by rgblink\n00:0150 Start\n01:4000 Bank1.loop\n"
                     b"00:c000 wShadowOAM\n00:ff80 hDMA\n03:d000 wBank3\n",
        "mixed.sym": b"00:0150 main ; entry\r\n\n0:c010 score\nbad line\n00:0150\n"
                     b"12345:0100 x\n00:0100 two names\n1ff:7fff Last\n",
    }


def condition_seed(text):
    """The text first; the registers (A, F, N, BC, DE, HL, SP, PC) are taken from the end."""
    return text + bytes([0x03, 0x80, 0x00]) + bytes(range(10))


def condition_seeds():
    return {
        "register.bin": condition_seed(b"A == 3"),
        "memory.bin": condition_seed(b"[FF44] >= 90 && [score] != 0"),
        "flags.bin": condition_seed(b"HL != 0 && Z || !CF"),
        "nested.bin": condition_seed(b"((~B & $0F) + [HL + 1] - -2) ^ 0x10 <= main"),
        "error.bin": condition_seed(b"A = 3 && (B"),
    }


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    write("rom_load", ROM_SEEDS)
    write("disasm", disasm_seeds())
    write("memsearch", memsearch_seeds())
    write("sym", sym_seeds())
    write("condition", condition_seeds())
