"""The overload styles' reference models: plain circuit sketches that the networks are trained to follow.

Each model maps the network's input (the signal after the drive gain and the filters in front of the network,
so anywhere from about 0.001 to a few hundred) to the stage's output, sample by sample at 48 kHz, with unit gain
for small signals and a ceiling near 1. Every model starts from rest (all states 0), gives exactly 0 for silence
there, and ends in its output coupling capacitor, so it passes no DC. The test suite carries a C++ copy of these
models (tests/effects/character/OverloadReferences.h); keep the two alike.

The models run on whole batches at once: x is an array (batch, time) of float64, the result has its shape.
"""

import numpy as np

FS = 48000.0

# The output coupling: a first-order high-pass at 5 Hz, normalised to unit gain at Nyquist. The effect removes what
# DC its networks leave with this same filter (OverloadDcBlocker), so training compares through it.
COUPLING_HZ = 5.0


def coupling_pole(fs=FS):
    return float(np.exp(-2.0 * np.pi * COUPLING_HZ / fs))


def low_pass_pole(hz):
    return float(np.exp(-2.0 * np.pi * hz / FS))


class Coupling:
    """y = (1 + R) / 2 (x - x[-1]) + R y[-1]: a series capacitor into the next stage's load."""

    def __init__(self, shape):
        self.r = coupling_pole()
        self.g = 0.5 * (1.0 + self.r)
        self.x1 = np.zeros(shape)
        self.y1 = np.zeros(shape)

    def __call__(self, x):
        y = self.g * (x - self.x1) + self.r * self.y1
        self.x1, self.y1 = x, y
        return y


class OnePole:
    def __init__(self, shape, hz):
        self.a = low_pass_pole(hz)
        self.y = np.zeros(shape)

    def low(self, x):
        self.y = (1.0 - self.a) * x + self.a * self.y
        return self.y

    def high(self, x):
        return x - self.low(x)


def tape(x):
    """Tape: the magnetisation follows the field through a soft saturation with a lag and a pull from its own past,
    so a tone traces a loop (a memory of where it came from); the nearer the tape is to saturation the slower it
    follows, so the highs are lost more the hotter the level; the playback head's gap takes off the top."""
    b = x.shape[0]
    gap, out = OnePole(b, 12000.0), Coupling(b)
    m = np.zeros(b)
    y = np.empty_like(x)
    for t in range(x.shape[1]):
        m = m + 0.8 * (1.0 - 0.5 * m * m) * (np.tanh(0.7 * x[:, t] + 0.3 * m) - m)
        y[:, t] = out(gap.low(m))
    return y


def console(x):
    """Console: a line amplifier with plenty of headroom; nearly straight, then a gentle rounded ceiling (odd
    harmonics) with a trace of even order, and a transformer's top end."""
    b = x.shape[0]
    top, out = OnePole(b, 20000.0), Coupling(b)
    y = np.empty_like(x)
    for t in range(x.shape[1]):
        v = x[:, t]
        u = v + 0.03 * v * v / (1.0 + v * v)
        s = u / np.power(1.0 + np.power(np.abs(u), 2.5), 0.4)
        y[:, t] = out(top.low(s))
    return y


def germanium(x):
    """Germanium fuzz: the input transistor's junction rounds off big swings and the input capacitor thins the
    lows; the level charges the coupling caps and shifts the transistors' bias; a starved transistor passes small
    swings weakly (the gate, heard as sputter as notes die); the two sides clip at different heights; a dark,
    woolly top."""
    b = x.shape[0]
    cap, top, out = OnePole(b, 30.0), OnePole(b, 5000.0), Coupling(b)
    env = np.zeros(b)
    y = np.empty_like(x)
    for t in range(x.shape[1]):
        v = cap.high(1.5 * np.tanh(x[:, t] / 1.5))
        a = np.abs(v)
        env = env + np.where(a > env, 0.01, 0.0006) * (a - env)
        u = 2.5 * v - 0.15 * np.tanh(3.0 * env)
        g = u - 0.03 * np.tanh(u / 0.05)
        s = np.where(g >= 0.0, np.tanh(g), 0.6 * np.tanh(g / 0.6))
        y[:, t] = out(top.low(s))
    return y


TRIODE_BIAS = 0.5


def triode(x):
    """Triode: a biased valve whose curve is soft on one side and firm on the other (even harmonics); when the
    grid swings positive it draws current and charges the input capacitor, which pulls the bias down (sag) until
    the charge leaks off; a warm top."""
    b = x.shape[0]
    top, out = OnePole(b, 9000.0), Coupling(b)
    c = np.zeros(b)
    k = 1.2
    t0 = np.tanh(TRIODE_BIAS)
    norm = 1.0 / (k * (1.0 - t0 * t0))
    y = np.empty_like(x)
    for t in range(x.shape[1]):
        v = x[:, t] + c
        d = np.maximum(v - 0.2, 0.0)
        grid = np.tanh(d * d)
        c = c + 0.004 * grid * (-1.0 - c) - 0.0008 * c
        s = (np.tanh(k * v + TRIODE_BIAS) - t0) * norm
        y[:, t] = out(top.low(s))
    return y


PENTODE_OFFSET = 0.05


def _pentode_curve(w):
    return w / np.power(1.0 + np.power(np.abs(w), 4.0), 0.25)


def pentode(x):
    """Pentode: a harder knee, nearly symmetric (mostly odd harmonics, a little even from the bias); the supply
    sags under sustained power and lowers the ceiling, recovering when the level drops; a bright top."""
    b = x.shape[0]
    top, out = OnePole(b, 12000.0), Coupling(b)
    power = np.zeros(b)
    y = np.empty_like(x)
    for t in range(x.shape[1]):
        ceiling = 1.0 - 0.3 * power
        s = (ceiling * _pentode_curve((x[:, t] + PENTODE_OFFSET) / ceiling)
             - ceiling * _pentode_curve(PENTODE_OFFSET / ceiling))
        power = power + 0.002 * (np.minimum(s * s, 1.0) - power)
        y[:, t] = out(top.low(s))
    return y


MODELS = {"tape": tape, "console": console, "germanium": germanium, "triode": triode, "pentode": pentode}
