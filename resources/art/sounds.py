# The "WAVE" sounds 1020-1027: short 16-bit mono PCM at 16000 Hz, each in a canonical 44-byte
# RIFF header (the player reads the format from bytes 20-35 and the samples from byte 44 on).
# Every sound starts and ends at silence, so none clicks, and 1025 loops seamlessly.

import math
import random
import struct

RATE = 16000
PEAK = 0.5  # of full scale; the forced-sound volume of the device raises it where needed


def _silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def _tone(freq, seconds, amp=1.0, attack=0.004, release=0.025, harmonic=0.18):
    n = int(round(seconds * RATE))
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack, (seconds - t) / release)
        s = math.sin(2 * math.pi * freq * t) + harmonic * math.sin(4 * math.pi * freq * t)
        out.append(amp * max(0.0, env) * s / (1.0 + harmonic))
    return out


def _click(seconds, decay, seed, amp=1.0, thump=0.0):
    """A filtered noise burst with an exponential decay: the sound of a shutter blade."""
    rng = random.Random(seed)
    n = int(round(seconds * RATE))
    out = []
    low = band = 0.0
    for i in range(n):
        t = i / RATE
        noise = rng.uniform(-1.0, 1.0)
        # Two one-pole filters: keep the body of the click, drop hiss and rumble.
        low += 0.35 * (noise - low)
        band += 0.08 * (low - band)
        env = math.exp(-t / decay) * min(1.0, t / 0.0008) * min(1.0, (seconds - t) / 0.004)
        body = thump * math.sin(2 * math.pi * 140 * t) * math.exp(-t / (decay * 2.5))
        out.append(amp * env * ((low - band) * 2.2 + body))
    return out


def _join(*parts):
    out = []
    for p in parts:
        out += p
    return out


def _normalise(samples, peak=PEAK):
    top = max(1e-9, max(abs(s) for s in samples))
    return [s * peak / top for s in samples]


def _fit(samples, seconds):
    """Pads with silence (or cuts) to exactly that length."""
    n = int(round(seconds * RATE))
    return (samples + [0.0] * n)[:n]


SOUNDS = {
    # recording starts: rising pair
    1020: lambda: _join(_tone(660, 0.09), _silence(0.03), _tone(990, 0.13)),
    # recording stops: falling pair
    1021: lambda: _join(_tone(990, 0.09), _silence(0.03), _tone(660, 0.13)),
    # shutter: blade open and close
    1022: lambda: _join(_click(0.06, 0.010, 1022, 1.0, thump=0.6), _silence(0.035),
                        _click(0.09, 0.014, 2022, 0.75, thump=0.4)),
    # burst or sports shot: one short click, quick enough for a series
    1023: lambda: _click(0.05, 0.007, 1023, 1.0, thump=0.5),
    # self-timer, once a second
    1024: lambda: _fit(_tone(1000, 0.11), 0.15),
    # self-timer, last seconds: looped four times a second, so exactly 250 ms
    1025: lambda: _fit(_tone(1600, 0.07, release=0.02), 0.25),
    # auto focus starts
    1026: lambda: _fit(_tone(1800, 0.04, release=0.015), 0.06),
    # focus locked: double blip
    1027: lambda: _fit(_join(_tone(2400, 0.045, release=0.015), _silence(0.035), _tone(2400, 0.045, release=0.015)),
                       0.14),
}


def wave_bytes(samples, rate=RATE):
    data = b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples)
    channels, bits = 1, 16
    block = channels * bits // 8
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * block, block, bits)
    header += b"data" + struct.pack("<I", len(data))
    assert len(header) == 44
    return header + data


def sound_wave(sound_id):
    return wave_bytes(_normalise(SOUNDS[sound_id]()))
