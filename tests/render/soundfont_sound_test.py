#!/usr/bin/python3
"""Renders General MIDI with a SoundFont bank through vornu-render and listens to the result.

    soundfont_sound_test.py VORNU_RENDER TUNED_BANK_WRITER BANK.sf2

With BANK (TimGM6mb):
- every program 0-127 (note 60) and every drum note 35-81, each in a song of its own,
  sounds, and --info says each plays the bank's preset;
- A4 (note 69) of programs 0, 24, 40 and 56 has its fundamental within 8 cents of 440 Hz,
  measured on the rendered samples. (TimGM6mb's own flute, program 73, sounds A4 at
  443.3 Hz, 13 cents sharp: its sample's loop holds 84 periods in 4149 points at 22500 Hz,
  455.5 Hz, and its header corrects that by -47 cents only. The player plays what the bank
  says, so program 73 is checked on the tuned bank and by hand on FluidR3_GM.)
- a looping note's sound grows with the note's length in the song, in proportion.
With the bank TUNED_BANK_WRITER writes (tests/render/tuned_bank.cpp), whose programs 0,
24, 40, 56 and 73 each reach 440 Hz by another road through the format's tuning: A4 of
each within 2 cents of 440 Hz.
Exits 77 (skipped) when BANK or numpy is missing.
"""
import os
import struct
import subprocess
import sys
import tempfile
import wave

try:
    import numpy as np
except ImportError:
    print("SKIP: numpy is not installed")
    sys.exit(77)

RATE = 44100
TICKS = 480            # per quarter note; at the default tempo a quarter lasts 0.5 s
PITCH_PROGRAMS = (0, 24, 40, 56, 73)
IN_TUNE_IN_BANK = (0, 24, 40, 56)
DRUMS = range(35, 82)


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def song(events):
    """A one-track Standard MIDI File; events are (delta ticks, status and data bytes)."""
    track = b"".join(vlq(delta) + bytes(data) for delta, data in events) + b"\x00\xff\x2f\x00"
    return (b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS) + b"MTrk" + struct.pack(">I", len(track)) + track)


def note_song(program, note, seconds, channel=0):
    ticks = int(seconds * 2 * TICKS)
    events = [(0, (0xC0 | channel, program))] if channel != 9 else []
    events += [(0, (0x90 | channel, note, 100)), (ticks, (0x80 | channel, note, 0)),
               # a rest after the note, so that the song runs past its sound
               (4 * TICKS, (0xB0 | channel, 7, 100))]
    return song(events)


def samples(path):
    with wave.open(path, "rb") as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2, path
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)


def fundamental_cents(x, nominal=440.0):
    """The strongest frequency within half a semitone of nominal, in cents from it."""
    n = 1 << 20
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    freqs = np.fft.rfftfreq(n, 1.0 / RATE)
    band = np.where((freqs > nominal * 2 ** (-0.5 / 12)) & (freqs < nominal * 2 ** (0.5 / 12)))[0]
    k = band[np.argmax(spectrum[band])]
    # The peak between bins, from the parabola through the three around it (log magnitudes).
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-12)
    offset = 0.5 * (a - c) / (a - 2 * b + c)
    peak = (k + offset) * RATE / n
    strength = spectrum[k] / spectrum.max()
    return 1200 * np.log2(peak / nominal), strength


def sounding_seconds(x, floor=30.0):
    """From the start to the last 10 ms block whose peak reaches the floor."""
    block = RATE // 100
    loud = [i for i in range(0, len(x) - block, block) if np.abs(x[i:i + block]).max() >= floor]
    return (loud[-1] + block) / RATE if loud else 0.0


def main():
    render, writer, bank = (os.path.abspath(a) for a in sys.argv[1:4])
    if not os.path.isfile(bank):
        print("SKIP: %s is not installed" % bank)
        return 77
    failures = []

    def check(what, ok, detail=""):
        print("%s %s%s" % ("ok  " if ok else "FAIL", what, (": " + detail) if detail else ""))
        if not ok:
            failures.append(what)

    with tempfile.TemporaryDirectory() as work:
        songs = {}
        for p in range(128):
            songs["program%03d" % p] = note_song(p, 60, 1.0)
        for d in DRUMS:
            songs["drum%02d" % d] = note_song(0, d, 0.5, channel=9)
        for p in PITCH_PROGRAMS:
            songs["a4_%03d" % p] = note_song(p, 69, 2.0)
        for seconds in (0.25, 1.0, 2.0):
            songs["length%04d" % int(seconds * 1000)] = note_song(73, 69, seconds)
        # Every program and drum note in one song, for --info.
        everything = []
        for p in range(128):
            everything += [(0, (0xC0, p)), (0, (0x90, 60, 100)), (TICKS // 4, (0x80, 60, 0))]
        for d in DRUMS:
            everything += [(0, (0x99, d, 100)), (TICKS // 4, (0x89, d, 0))]
        paths = []
        for name, data in songs.items():
            path = os.path.join(work, name + ".mid")
            with open(path, "wb") as f:
                f.write(data)
            paths.append(path)
        with open(os.path.join(work, "everything.mid"), "wb") as f:
            f.write(song(everything))

        out = os.path.join(work, "out") + "/"
        os.mkdir(out)
        run = subprocess.run([render, "-q", "--soundfont", bank, "-j", "2", "-o", out] + paths,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=work)
        check("every song renders", run.returncode == 0, run.stderr.strip())
        if run.returncode != 0:
            return 1

        info = subprocess.run([render, "--soundfont", bank, "--info", "everything.mid"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, cwd=work).stdout
        lines = [l for l in info.splitlines() if l.startswith("  ") and " notes  " in l]
        from_bank = [l for l in lines if 'soundfont preset "' in l]
        check("--info lists 128 programs and 47 drum notes", len(lines) == 128 + len(DRUMS), "%d lines" % len(lines))
        check("each plays the bank's preset", len(from_bank) == len(lines),
              "; ".join(l.strip() for l in lines if l not in from_bank)[:400])

        silent = []
        for name in sorted(songs):
            if not (name.startswith("program") or name.startswith("drum")):
                continue
            x = samples(out + name + ".wav")
            if np.abs(x).max() < 300:
                silent.append("%s (peak %d)" % (name, np.abs(x).max()))
        check("every program and drum note 35-81 sounds", not silent, ", ".join(silent))

        def a4(path, program, bound):
            x = samples(path)
            start = int(0.05 * RATE)
            cents, strength = fundamental_cents(x[start:start + int(1.5 * RATE)])
            check("%s program %d A4 within %g cents of 440 Hz" % (os.path.basename(bank), program, bound),
                  abs(cents) <= bound and strength > 0.01,
                  "%+.2f cents (fundamental at %.3f of the strongest peak)" % (cents, strength))

        for p in IN_TUNE_IN_BANK:
            a4(out + "a4_%03d.wav" % p, p, 8.0)

        tuned = os.path.join(work, "tuned.sf2")
        made = subprocess.run([writer, tuned])
        check("the tuned bank is written", made.returncode == 0)
        tuned_out = os.path.join(work, "tuned") + "/"
        os.mkdir(tuned_out)
        run = subprocess.run([render, "-q", "--soundfont", tuned, "-j", "2", "-o", tuned_out] +
                             [os.path.join(work, "a4_%03d.mid" % p) for p in PITCH_PROGRAMS],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=work)
        check("the A4 songs render with the tuned bank", run.returncode == 0, run.stderr.strip())
        if run.returncode == 0:
            bank = tuned
            for p in PITCH_PROGRAMS:
                a4(tuned_out + "a4_%03d.wav" % p, p, 2.0)

        lengths = [sounding_seconds(samples(out + "length%04d.wav" % ms)) for ms in (250, 1000, 2000)]
        grow_a, grow_b = lengths[1] - lengths[0], lengths[2] - lengths[1]
        # Notes of 0.25, 1 and 2 seconds: the second growth is 4/3 of the first.
        check("a looping note's sound grows with its length in the song", grow_a > 0.1 and grow_b > 0.1 and
              abs(grow_b / grow_a - 4.0 / 3.0) < 0.15, "sounding %s s" % ", ".join("%.3f" % l for l in lengths))

    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
