#!/usr/bin/env python3
"""Writes every sound of the game into content/sounds, and the list of them
(content/sounds/sounds.json) with how loud each plays, how much its pitch
varies from one play to the next and how many may sound at once.

Every effect is made here from noise, tones, envelopes, filters and pitch
sweeps; nothing comes from outside. The parameters of each effect are in
EFFECTS below; change one and run

    python3 tools/make_sounds.py

to remake them all (the same bytes each time: every effect has its own
seed). Standard library only.
"""
import json
import math
import os
import random
import struct
import wave

RATE = 48000
AMBIENCE_RATE = 24000  # wind and birds need no more, and the loops stay small
PEAK = 0.89  # each file is scaled to this peak; the mix sets the loudness

# Mix settings per sound: volume 0..1, pitch jitter (+- fraction), voices at once.
# The explosion is the loudest and lowest of all; the ambience sits far under.
MIX = {
    "bow_draw": dict(volume=0.22, jitter=0.08, limit=3),
    "bow_release": dict(volume=0.42, jitter=0.10, limit=4),
    "arrow_whoosh": dict(volume=0.24, jitter=0.12, limit=3),
    "arrow_body": dict(volume=0.50, jitter=0.10, limit=3),
    "arrow_ground": dict(volume=0.30, jitter=0.12, limit=3),
    "arrow_bomb": dict(volume=0.50, jitter=0.05, limit=2),
    "sword_strike": dict(volume=0.46, jitter=0.08, limit=3),
    "hoof_strike": dict(volume=0.55, jitter=0.06, limit=2),
    "bear_strike": dict(volume=0.60, jitter=0.06, limit=2),
    "archer_fall": dict(volume=0.48, jitter=0.08, limit=3),
    "soldier_fall": dict(volume=0.46, jitter=0.10, limit=3),
    "animal_fall": dict(volume=0.50, jitter=0.06, limit=2),
    "rider_thrown": dict(volume=0.50, jitter=0.06, limit=2),
    "rider_get_up": dict(volume=0.38, jitter=0.08, limit=2),
    "explosion": dict(volume=1.00, jitter=0.03, limit=2),
    "button": dict(volume=0.45, jitter=0.0, limit=2),
    "switch": dict(volume=0.45, jitter=0.0, limit=2),
    "start": dict(volume=0.45, jitter=0.0, limit=1),
    "level_complete": dict(volume=0.60, jitter=0.0, limit=1),
    "level_failed": dict(volume=0.60, jitter=0.0, limit=1),
    "cheer": dict(volume=0.26, jitter=0.14, limit=4),
    "ambience_meadow": dict(volume=0.16, loop=True),
    "ambience_forest": dict(volume=0.16, loop=True),
    "ambience_snow": dict(volume=0.16, loop=True),
}

# The effects, each a list of layers summed. Layer kinds:
#   noise: filtered noise; band (lo, hi) Hz swept from start to end values
#   tone: a sine (or "saw") whose pitch sweeps from f0 to f1 Hz
#   partials: a struck metal or bell: (frequency, level, decay s) each
#   voice: a sawtooth through vowel formants, pitch from f0 to f1
# Every layer has an envelope: at (start s), attack (s), decay (s, the time
# to fall to 1/e) and length (s); gain is its level in the sum.
EFFECTS = {
    # a creak while the string comes back: a narrow band, rising, ratcheting
    "bow_draw": dict(length=0.42, seed=1, layers=[
        dict(kind="noise", band=(700, 1100), band_end=(1300, 1900), attack=0.25, decay=0.15, length=0.42,
             gain=1.0, flutter=38),
        dict(kind="tone", f0=210, f1=260, attack=0.3, decay=0.08, length=0.42, gain=0.25, shape="saw"),
    ]),
    # the string let go: a low twang and the snap of the limbs
    "bow_release": dict(length=0.5, seed=2, layers=[
        dict(kind="tone", f0=150, f1=118, attack=0.002, decay=0.16, length=0.5, gain=0.9, shape="saw", lowpass=1800),
        dict(kind="tone", f0=300, f1=236, attack=0.002, decay=0.08, length=0.3, gain=0.35),
        dict(kind="noise", band=(300, 3000), attack=0.001, decay=0.02, length=0.08, gain=0.9),
    ]),
    # an arrow passing: air, falling in pitch as it goes
    "arrow_whoosh": dict(length=0.55, seed=3, layers=[
        dict(kind="noise", band=(1800, 3600), band_end=(500, 1200), attack=0.12, decay=0.18, length=0.55, gain=1.0),
    ]),
    # into a body: a dull, short thud
    "arrow_body": dict(length=0.22, seed=4, layers=[
        dict(kind="tone", f0=160, f1=70, attack=0.002, decay=0.06, length=0.22, gain=1.0),
        dict(kind="noise", band=(150, 1400), attack=0.001, decay=0.03, length=0.12, gain=0.8),
    ]),
    # into earth: softer and darker
    "arrow_ground": dict(length=0.2, seed=5, layers=[
        dict(kind="noise", band=(80, 700), attack=0.001, decay=0.04, length=0.2, gain=1.0),
        dict(kind="tone", f0=110, f1=80, attack=0.002, decay=0.04, length=0.15, gain=0.5),
    ]),
    # into the powder keg's wood: a hollow knock
    "arrow_bomb": dict(length=0.3, seed=6, layers=[
        dict(kind="partials", partials=[(330, 1.0, 0.09), (510, 0.6, 0.06), (920, 0.3, 0.04)], attack=0.001,
             length=0.3, gain=1.0),
        dict(kind="noise", band=(400, 2500), attack=0.001, decay=0.015, length=0.06, gain=0.6),
    ]),
    # a blade striking: a bright clang over a cut
    "sword_strike": dict(length=0.7, seed=7, layers=[
        dict(kind="partials", partials=[(1180, 1.0, 0.22), (1915, 0.7, 0.16), (2840, 0.45, 0.1), (4010, 0.25, 0.06)],
             attack=0.001, length=0.7, gain=0.8),
        dict(kind="noise", band=(1500, 7000), attack=0.001, decay=0.025, length=0.1, gain=0.7),
        dict(kind="tone", f0=140, f1=80, attack=0.002, decay=0.05, length=0.2, gain=0.5),
    ]),
    # a horse's hooves coming down: two heavy thumps
    "hoof_strike": dict(length=0.4, seed=8, layers=[
        dict(kind="tone", f0=95, f1=55, attack=0.002, decay=0.06, length=0.2, gain=1.0),
        dict(kind="noise", band=(100, 900), attack=0.001, decay=0.03, length=0.12, gain=0.7),
        dict(kind="tone", f0=90, f1=50, at=0.1, attack=0.002, decay=0.07, length=0.25, gain=0.9),
        dict(kind="noise", band=(100, 900), at=0.1, attack=0.001, decay=0.03, length=0.12, gain=0.6),
    ]),
    # a bear's swipe: a growl and a blow
    "bear_strike": dict(length=0.6, seed=9, layers=[
        dict(kind="voice", f0=95, f1=70, vowel="o", attack=0.04, decay=0.25, length=0.5, gain=0.8, rough=0.5),
        dict(kind="tone", f0=80, f1=45, at=0.12, attack=0.002, decay=0.08, length=0.3, gain=1.0),
        dict(kind="noise", band=(150, 1200), at=0.12, attack=0.001, decay=0.04, length=0.15, gain=0.7),
    ]),
    # an archer falls: a short cry and the body on the ground
    "archer_fall": dict(length=0.65, seed=10, layers=[
        dict(kind="voice", f0=330, f1=200, vowel="a", attack=0.02, decay=0.14, length=0.32, gain=0.6, rough=0.15),
        dict(kind="tone", f0=90, f1=55, at=0.3, attack=0.003, decay=0.08, length=0.3, gain=1.0),
        dict(kind="noise", band=(100, 800), at=0.3, attack=0.002, decay=0.05, length=0.2, gain=0.6),
    ]),
    # a soldier falls: a lower grunt, armour rattling, the ground
    "soldier_fall": dict(length=0.7, seed=11, layers=[
        dict(kind="voice", f0=190, f1=120, vowel="o", attack=0.015, decay=0.12, length=0.28, gain=0.6, rough=0.3),
        dict(kind="partials", partials=[(1650, 0.5, 0.05), (2480, 0.4, 0.04), (3320, 0.3, 0.03)], at=0.28,
             attack=0.001, length=0.2, gain=0.35, repeat=(3, 0.045)),
        dict(kind="tone", f0=85, f1=50, at=0.28, attack=0.003, decay=0.09, length=0.35, gain=1.0),
        dict(kind="noise", band=(100, 900), at=0.28, attack=0.002, decay=0.06, length=0.25, gain=0.6),
    ]),
    # a horse or bear goes down: a snort and a heavy fall
    "animal_fall": dict(length=1.0, seed=12, layers=[
        dict(kind="noise", band=(300, 900), attack=0.03, decay=0.12, length=0.3, gain=0.6, flutter=22),
        dict(kind="tone", f0=60, f1=32, at=0.25, attack=0.005, decay=0.2, length=0.7, gain=1.0),
        dict(kind="noise", band=(60, 600), at=0.25, attack=0.003, decay=0.12, length=0.5, gain=0.8),
    ]),
    # a rider thrown: a rush of air, then the landing
    "rider_thrown": dict(length=0.9, seed=13, layers=[
        dict(kind="noise", band=(900, 2400), band_end=(300, 900), attack=0.1, decay=0.15, length=0.45, gain=0.6),
        dict(kind="voice", f0=260, f1=300, vowel="e", attack=0.03, decay=0.15, length=0.3, gain=0.4, rough=0.2),
        dict(kind="tone", f0=90, f1=50, at=0.5, attack=0.003, decay=0.1, length=0.4, gain=1.0),
        dict(kind="noise", band=(80, 800), at=0.5, attack=0.002, decay=0.06, length=0.3, gain=0.7),
    ]),
    # a rider getting up: cloth and a clink of armour
    "rider_get_up": dict(length=0.6, seed=14, layers=[
        dict(kind="noise", band=(1200, 4200), attack=0.08, decay=0.15, length=0.5, gain=0.5, flutter=14),
        dict(kind="partials", partials=[(2100, 0.6, 0.05), (3150, 0.4, 0.04)], at=0.25, attack=0.001, length=0.2,
             gain=0.5, repeat=(2, 0.08)),
    ]),
    # the powder keg: a crack, a long low roar and the ground shaking
    "explosion": dict(length=2.2, seed=15, layers=[
        dict(kind="noise", band=(400, 9000), attack=0.001, decay=0.03, length=0.12, gain=0.9),
        dict(kind="noise", band=(40, 2600), band_end=(30, 240), attack=0.004, decay=0.5, length=2.2, gain=1.0),
        dict(kind="tone", f0=70, f1=28, attack=0.004, decay=0.45, length=2.0, gain=1.0),
    ]),
    # interface: a soft, round press
    "button": dict(length=0.09, seed=16, layers=[
        dict(kind="tone", f0=900, f1=620, attack=0.001, decay=0.025, length=0.09, gain=1.0),
        dict(kind="noise", band=(2000, 6000), attack=0.0005, decay=0.004, length=0.02, gain=0.3),
    ]),
    # the settings switches: a two-step click
    "switch": dict(length=0.14, seed=17, layers=[
        dict(kind="tone", f0=700, f1=700, attack=0.001, decay=0.018, length=0.06, gain=1.0),
        dict(kind="tone", f0=1050, f1=1050, at=0.05, attack=0.001, decay=0.025, length=0.08, gain=0.9),
    ]),
    # play begins: three quick rising bell notes
    "start": dict(length=0.9, seed=18, layers=[
        dict(kind="partials", partials=[(523.3, 1.0, 0.25), (1046.5, 0.3, 0.12)], attack=0.003, length=0.5, gain=0.9),
        dict(kind="partials", partials=[(659.3, 1.0, 0.25), (1318.5, 0.3, 0.12)], at=0.09, attack=0.003,
             length=0.5, gain=0.9),
        dict(kind="partials", partials=[(784.0, 1.0, 0.35), (1568.0, 0.3, 0.15)], at=0.18, attack=0.003,
             length=0.7, gain=1.0),
    ]),
    # the level won: a brassy major arpeggio with a held top
    "level_complete": dict(length=1.9, seed=19, layers=[
        dict(kind="tone", f0=392.0, f1=392.0, attack=0.01, decay=0.3, length=0.3, gain=0.7, shape="saw", lowpass=2600),
        dict(kind="tone", f0=523.3, f1=523.3, at=0.16, attack=0.01, decay=0.3, length=0.3, gain=0.7, shape="saw",
             lowpass=2600),
        dict(kind="tone", f0=659.3, f1=659.3, at=0.32, attack=0.01, decay=0.3, length=0.3, gain=0.7, shape="saw",
             lowpass=2600),
        dict(kind="tone", f0=784.0, f1=784.0, at=0.48, attack=0.015, decay=0.9, length=1.4, gain=0.8, shape="saw",
             lowpass=3000, vibrato=5.5),
        dict(kind="tone", f0=1046.5, f1=1046.5, at=0.48, attack=0.02, decay=0.8, length=1.4, gain=0.45,
             vibrato=5.5),
    ]),
    # the level lost: a slow fall in a minor key
    "level_failed": dict(length=2.0, seed=20, layers=[
        dict(kind="tone", f0=392.0, f1=392.0, attack=0.02, decay=0.35, length=0.42, gain=0.7, shape="saw", lowpass=1400),
        dict(kind="tone", f0=311.1, f1=311.1, at=0.36, attack=0.02, decay=0.35, length=0.42, gain=0.7, shape="saw",
             lowpass=1300),
        dict(kind="tone", f0=261.6, f1=246.9, at=0.72, attack=0.02, decay=0.8, length=1.25, gain=0.8, shape="saw",
             lowpass=1100, vibrato=4.0),
    ]),
    # one voice of a crowd's shout; many, each at its own pitch, make the cheer
    "cheer": dict(length=0.6, seed=21, layers=[
        dict(kind="voice", f0=240, f1=330, vowel="a", attack=0.04, decay=0.3, length=0.55, gain=1.0, rough=0.25),
    ]),
}

# The field under everything, one per group of levels: wind always, and
# birds (chirps: quick sine sweeps) in their own place in each.
AMBIENCES = {
    "ambience_meadow": dict(length=8.0, seed=31, wind=(250, 900), wind_level=0.5, gust=0.35,
                            birds=14, bird_band=(2600, 4200), bird_level=0.35),
    "ambience_forest": dict(length=8.0, seed=32, wind=(180, 650), wind_level=0.45, gust=0.3,
                            birds=22, bird_band=(1800, 3400), bird_level=0.4),
    "ambience_snow": dict(length=8.0, seed=33, wind=(350, 1600), wind_level=0.75, gust=0.55,
                          birds=4, bird_band=(3000, 4600), bird_level=0.2),
}

VOWELS = {  # formant centres (Hz) and levels
    "a": [(800, 1.0), (1150, 0.5), (2900, 0.15)],
    "e": [(400, 1.0), (2000, 0.35), (2700, 0.2)],
    "o": [(450, 1.0), (800, 0.45), (2830, 0.1)],
}


class Bandpass:
    """Chamberlin state-variable filter; the band's centre and width can move."""

    def __init__(self, rate):
        self.rate = rate
        self.low = 0.0
        self.band = 0.0

    def step(self, x, centre, q):
        f = 2.0 * math.sin(math.pi * min(centre, self.rate / 6.0) / self.rate)
        self.low += f * self.band
        high = x - self.low - q * self.band
        self.band += f * high
        return self.band


def one_pole(rate, cutoff):
    return 1.0 - math.exp(-2.0 * math.pi * cutoff / rate)


def envelope(t, attack, decay, length):
    if t < 0 or t >= length:
        return 0.0
    e = t / attack if t < attack else math.exp(-(t - attack) / decay) if decay else 1.0
    tail = min(1.0, (length - t) / 0.01)  # no click at the layer's end
    return e * tail


def sweep(f0, f1, u):
    return f0 * (f1 / f0) ** u


def layer_samples(layer, total, rate, rng):
    out = [0.0] * total
    at = layer.get("at", 0.0)
    length = layer["length"]
    attack = layer.get("attack", 0.005)
    decay = layer.get("decay", 0.0)
    gain = layer.get("gain", 1.0)
    kind = layer["kind"]
    start = int(at * rate)
    count = min(total - start, int(length * rate))
    if kind == "noise":
        lo0, hi0 = layer["band"]
        lo1, hi1 = layer.get("band_end", layer["band"])
        flutter = layer.get("flutter", 0)
        low1 = 0.0
        low_state = 0.0
        high_state = 0.0
        for i in range(count):
            t = i / rate
            u = t / length
            lo = sweep(lo0, lo1, u)
            hi = sweep(hi0, hi1, u)
            x = rng.uniform(-1.0, 1.0)
            # Two poles above the band, so white noise does not hiss far over it.
            a = one_pole(rate, hi)
            low1 += a * (x - low1)
            low_state += a * (low1 - low_state)
            hp = one_pole(rate, lo)
            high_state += hp * (low_state - high_state)
            y = low_state - high_state
            if flutter:
                y *= 0.55 + 0.45 * math.sin(2 * math.pi * flutter * t) ** 2
            out[start + i] = y * envelope(t, attack, decay, length) * gain * 2.5
    elif kind == "tone":
        f0, f1 = layer["f0"], layer["f1"]
        shape = layer.get("shape", "sine")
        lowpass = layer.get("lowpass")
        vibrato = layer.get("vibrato", 0)
        a = one_pole(rate, lowpass) if lowpass else 1.0
        state = 0.0
        phase = 0.0
        for i in range(count):
            t = i / rate
            f = sweep(f0, f1, t / length)
            if vibrato:
                f *= 1.0 + 0.006 * math.sin(2 * math.pi * vibrato * t) * min(1.0, t / 0.3)
            phase += f / rate
            phase -= math.floor(phase)
            x = math.sin(2 * math.pi * phase) if shape == "sine" else 2.0 * phase - 1.0
            state += a * (x - state)
            out[start + i] = state * envelope(t, attack, decay, length) * gain
    elif kind == "partials":
        repeats, gap = layer.get("repeat", (1, 0.0))
        for r in range(repeats):
            begin = start + int(r * gap * rate)
            level_r = 1.0 / (1 + r)
            for freq, level, pdecay in layer["partials"]:
                detune = 1.0 + rng.uniform(-0.004, 0.004)
                for i in range(min(total - begin, int(length * rate))):
                    t = i / rate
                    env = envelope(t, attack, pdecay, length)
                    out[begin + i] += math.sin(2 * math.pi * freq * detune * t) * env * level * gain * level_r
    elif kind == "voice":
        f0, f1 = layer["f0"], layer["f1"]
        rough = layer.get("rough", 0.0)
        filters = [(Bandpass(rate), c, lvl) for c, lvl in VOWELS[layer["vowel"]]]
        phase = 0.0
        for i in range(count):
            t = i / rate
            f = sweep(f0, f1, t / length) * (1.0 + rough * 0.02 * rng.uniform(-1, 1))
            phase += f / rate
            phase -= math.floor(phase)
            x = 2.0 * phase - 1.0 + rough * rng.uniform(-0.3, 0.3)
            y = sum(bp.step(x, c, 0.12) * lvl for bp, c, lvl in filters)
            out[start + i] = y * envelope(t, attack, decay, length) * gain
    else:
        raise ValueError("unknown layer kind " + kind)
    return out


def effect(params, rate):
    rng = random.Random(params["seed"])
    total = int(params["length"] * rate)
    mix = [0.0] * total
    for layer in params["layers"]:
        for i, s in enumerate(layer_samples(layer, total, rate, rng)):
            mix[i] += s
    # A gentle high-pass keeps the mix free of offset and rumble below hearing.
    a = one_pole(rate, 25)
    low = 0.0
    for i in range(total):
        low += a * (mix[i] - low)
        mix[i] -= low
    return mix


def ambience(params, rate):
    rng = random.Random(params["seed"])
    fade = int(1.0 * rate)
    total = int(params["length"] * rate)
    n = total + fade
    out = [0.0] * n
    lo, hi = params["wind"]
    # Gusts: a slow random walk of the wind's level and brightness.
    gust = 0.0
    gust_target = 0.0
    low = 0.0
    high = 0.0
    for i in range(n):
        if i % (rate // 4) == 0:
            gust_target = rng.uniform(-1.0, 1.0)
        gust += (gust_target - gust) * (1.5 / rate)
        g = 1.0 + params["gust"] * gust
        x = rng.uniform(-1.0, 1.0)
        low += one_pole(rate, hi * g) * (x - low)
        high += one_pole(rate, lo) * (low - high)
        out[i] = (low - high) * params["wind_level"] * g * 3.0
    b0, b1 = params["bird_band"]
    for _ in range(params["birds"]):
        at = rng.uniform(0.2, params["length"] - 0.6)
        notes = rng.randint(2, 5)
        base = rng.uniform(b0, b1)
        for k in range(notes):
            start = int((at + k * rng.uniform(0.07, 0.12)) * rate)
            dur = rng.uniform(0.04, 0.08)
            up = rng.choice((1.25, 0.8, 1.15))
            phase = 0.0
            for i in range(int(dur * rate)):
                t = i / rate
                f = sweep(base, base * up, t / dur)
                phase += f / rate
                env = math.sin(math.pi * t / dur) ** 2
                out[start + i] += math.sin(2 * math.pi * phase) * env * params["bird_level"]
    # Loop without a seam: the extra second fades into the start.
    for i in range(fade):
        w = i / fade
        out[i] = out[i] * w + out[total + i] * (1.0 - w)
    return out[:total]


def normalise(samples, peak):
    top = max(abs(s) for s in samples) or 1.0
    return [s * peak / top for s in samples]


def write_wav(path, samples, rate):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "sounds")
    os.makedirs(root, exist_ok=True)
    made = {}
    for name, params in EFFECTS.items():
        made[name] = (normalise(effect(params, RATE), PEAK), RATE)
    for name, params in AMBIENCES.items():
        made[name] = (normalise(ambience(params, AMBIENCE_RATE), PEAK), AMBIENCE_RATE)
    if set(made) != set(MIX):
        raise SystemExit("EFFECTS/AMBIENCES and MIX list different sounds: " + str(set(made) ^ set(MIX)))
    listing = []
    for name in MIX:
        samples, rate = made[name]
        write_wav(os.path.join(root, name + ".wav"), samples, rate)
        entry = {"name": name}
        entry.update(MIX[name])
        listing.append(entry)
    with open(os.path.join(root, "sounds.json"), "w") as f:
        f.write("{\n  \"sounds\": [\n")
        f.write(",\n".join("    " + json.dumps(e) for e in listing))
        f.write("\n  ]\n}\n")
    print("wrote %d sounds to %s" % (len(listing), os.path.normpath(root)))


if __name__ == "__main__":
    main()
