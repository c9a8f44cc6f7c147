#!/usr/bin/env python3
"""Writes the demo title's sound files: the background tune midi/theme.mid and the chime
sounds/chime.wav. Standard library only; run it from anywhere:

    python3 examples/demo-title/tools/make_media.py

The tune is a 16-bar melody in the C major pentatonic scale for flute over a harp
accompaniment, 84 beats per minute, about 46 seconds; it is written so that it loops smoothly
(lumo plays the background music 999 times).
"""
import math
import os
import struct
import wave

TITLE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

TPQ = 96  # ticks per quarter note
TEMPO_US = 60_000_000 // 84

# Note names to MIDI numbers (octave 4 = middle C octave).
_STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def note(name):
    return 12 * (int(name[-1]) + 1) + _STEPS[name[0]] + (1 if "#" in name else 0)


# The melody: one bar a line, notes as (name, quarters).
MELODY = [
    [("E4", 1), ("G4", 1), ("A4", 1), ("G4", 1)],
    [("E4", 1), ("D4", 1), ("C4", 2)],
    [("D4", 1), ("E4", 1), ("G4", 1), ("E4", 1)],
    [("D4", 3), ("G3", 1)],
    [("E4", 1), ("G4", 1), ("A4", 1), ("C5", 1)],
    [("A4", 1), ("G4", 1), ("E4", 2)],
    [("G4", 1.5), ("E4", 0.5), ("D4", 1), ("E4", 1)],
    [("C4", 4)],
    [("A4", 1), ("C5", 1), ("D5", 1), ("C5", 1)],
    [("A4", 1), ("G4", 1), ("A4", 2)],
    [("G4", 1), ("A4", 1), ("C5", 1), ("A4", 1)],
    [("G4", 3), ("E4", 1)],
    [("E4", 1), ("G4", 1), ("A4", 1), ("G4", 1)],
    [("E4", 1), ("D4", 1), ("C4", 1), ("D4", 1)],
    [("E4", 1.5), ("G4", 0.5), ("D4", 1), ("E4", 1)],
    [("C4", 4)],
]

# The harmony: one chord a bar (root, fifth, octave, tenth), played as an eighth-note arpeggio.
CHORDS = ["C3", "A2", "G2", "G2", "C3", "A2", "G2", "C3",
          "F2", "A2", "C3", "G2", "C3", "A2", "G2", "C3"]
MINOR = {"A2"}


def tune_bytes():
    events = []  # (tick, order, bytes): note-offs sort before note-ons at the same tick

    def add(tick, data, order):
        events.append((int(round(tick)), order, bytes(data)))

    tick = 0.0
    for bar in MELODY:
        for name, quarters in bar:
            length = quarters * TPQ
            add(tick, (0x90, note(name), 84), 1)
            add(tick + length * 0.92, (0x80, note(name), 64), 0)
            tick += length
    tick = 0.0
    for root_name in CHORDS:
        root = note(root_name)
        third = 3 if root_name in MINOR else 4
        pattern = [root, root + 7, root + 12, root + 12 + third, root + 12 + 7, root + 12 + third, root + 12, root + 7]
        for pitch in pattern:
            add(tick, (0x91, pitch, 52), 1)
            add(tick + TPQ / 2 * 1.8, (0x81, pitch, 64), 0)
            tick += TPQ / 2
    end = len(MELODY) * 4 * TPQ
    events = [e for e in events if e[0] <= end]
    events.sort(key=lambda e: (e[0], e[1]))

    track = bytearray()
    track += b"\x00\xff\x51\x03" + TEMPO_US.to_bytes(3, "big")
    track += b"\x00\xff\x03" + _varlen(len(b"Demo theme")) + b"Demo theme"
    track += bytes([0x00, 0xC0, 73])  # channel 1: flute
    track += bytes([0x00, 0xC1, 46])  # channel 2: harp
    track += bytes([0x00, 0xB0, 91, 40, 0x00, 0xB1, 91, 50])  # a little reverb
    last = 0
    for t, _, data in events:
        track += _varlen(t - last) + data
        last = t
    track += _varlen(end - last) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TPQ)
    return header + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def _varlen(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def chime_frames(rate=44100, seconds=1.2):
    """A soft two-partial bell: E6 and B6 with their own decays."""
    frames = bytearray()
    n = int(rate * seconds)
    for i in range(n):
        t = i / rate
        attack = min(1.0, t / 0.004)
        v = 0.45 * math.exp(-t * 3.2) * math.sin(2 * math.pi * 1318.5 * t)
        v += 0.25 * math.exp(-t * 5.0) * math.sin(2 * math.pi * 1975.5 * t)
        v += 0.12 * math.exp(-t * 9.0) * math.sin(2 * math.pi * 2637.0 * t)
        tail = min(1.0, (n - 1 - i) / (rate * 0.05))
        frames += struct.pack("<h", int(32767 * 0.8 * attack * tail * v))
    return bytes(frames)


def main():
    midi = os.path.join(TITLE, "midi", "theme.mid")
    os.makedirs(os.path.dirname(midi), exist_ok=True)
    with open(midi, "wb") as f:
        f.write(tune_bytes())
    chime = os.path.join(TITLE, "sounds", "chime.wav")
    os.makedirs(os.path.dirname(chime), exist_ok=True)
    with wave.open(chime, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(chime_frames())
    print("wrote", midi, "and", chime)


if __name__ == "__main__":
    main()
