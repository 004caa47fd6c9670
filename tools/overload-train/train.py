#!/usr/bin/python3
"""Trains the overload effect's five recurrent networks on their reference models and writes the weight table.

    /usr/bin/python3 tools/overload-train/train.py resources/overload/OverloadWeights.cpp

See README.md beside this file. A development tool: neither the product nor its tests need Python or PyTorch.
"""

import argparse
import json
import math
import multiprocessing as mp
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import references  # noqa: E402

# Per style: hidden size, output bias and rest output (stated), fixed entries of the first input row (gate row 0:
# feature 0, feature 1), of the recurrent weights (index j * 3H + l) and of the rest state, the seed, and the
# training phases (gradient steps of each warm restart) that made the shipped table.
STYLES = [
    dict(name="tape", hidden=24, output_bias=-0.0365583, rest_output=0.0000575818,
         input_fixed={(0, 0): -0.24004, (0, 1): -0.649292},
         recurrent_fixed={0: 0.881839, 1: 0.519329, 2: 1.49738}, rest_fixed={}, seed=101, phases=[400, 500, 600]),
    dict(name="console", hidden=32, output_bias=0.00258959, rest_output=-0.000577046,
         input_fixed={(0, 0): 2.20996, (0, 1): -0.218944}, recurrent_fixed={}, rest_fixed={}, seed=212,
         phases=[400, 500]),
    dict(name="germanium", hidden=48, output_bias=-0.0842694, rest_output=0.000864275,
         input_fixed={(0, 0): -1.47369, (0, 1): 0.0447053}, recurrent_fixed={},
         rest_fixed={0: -0.880245, 1: 0.141781, 2: 0.096447}, seed=303, phases=[500, 1000, 500]),
    dict(name="triode", hidden=24, output_bias=-0.0303226, rest_output=0.0000826959,
         input_fixed={}, recurrent_fixed={}, rest_fixed={}, seed=404, phases=[400, 500]),
    dict(name="pentode", hidden=24, output_bias=0.0037835, rest_output=-0.000438792,
         input_fixed={}, recurrent_fixed={}, rest_fixed={}, seed=505, phases=[400, 500, 600]),
]

FS = references.FS


# ----------------------------------------------------------------------------------------------------------------
# Test material


def make_material(rng, count, length):
    """count sequences of length samples: tones, tone pairs, white and coloured noise, plucked-string-like bursts,
    level ramps and silences, in two or three segments each, at network-input peaks from about 0.003 to 500
    (every drive setting on quiet to full-scale playing), some ending in silence so the return to rest is seen."""
    x = np.zeros((count, length))
    t = np.arange(length) / FS
    for i in range(count):
        cuts = np.sort(rng.integers(length // 6, length - length // 6, size=rng.integers(1, 3)))
        bounds = [0, *cuts.tolist(), length]
        base = rng.uniform(-2.5, 2.7)
        for a, b in zip(bounds[:-1], bounds[1:]):
            n = b - a
            kind = rng.choice(["sine", "pair", "noise", "pluck", "ramp", "silence"],
                              p=[0.26, 0.16, 0.17, 0.2, 0.11, 0.1])
            level = 10.0 ** (base + rng.uniform(-0.6, 0.6))
            tt = t[:n]
            f = 30.0 * (300.0 ** rng.uniform())
            if kind == "sine":
                s = np.sin(2 * np.pi * f * tt + rng.uniform(0, 2 * np.pi))
            elif kind == "pair":
                f2 = f * rng.uniform(1.1, 3.3)
                s = 0.6 * np.sin(2 * np.pi * f * tt) + 0.4 * np.sin(2 * np.pi * f2 * tt + rng.uniform(0, 6))
            elif kind == "noise":
                w = rng.standard_normal(n)
                colour = rng.uniform(0.0, 0.97)
                s = np.empty(n)
                acc = 0.0
                for k in range(n):
                    acc = colour * acc + (1.0 - colour) * w[k]
                    s[k] = acc
                s /= np.sqrt(np.mean(s * s)) * 2.0 + 1e-12
            elif kind == "pluck":
                f0 = 40.0 * (20.0 ** rng.uniform())
                decay = rng.uniform(3.0, 25.0)
                s = np.zeros(n)
                for h in range(1, 12):
                    if f0 * h > 16000.0:
                        break
                    s += np.sin(2 * np.pi * f0 * h * tt + rng.uniform(0, 6)) * np.exp(-decay * h ** 0.7 * tt) / h
                s *= 1.0 - np.exp(-tt * 3000.0)
            elif kind == "ramp":
                s = np.sin(2 * np.pi * f * tt) * (10.0 ** (rng.uniform(-1.5, 0.0) * (1.0 - tt / tt[-1])))
            else:
                s = np.zeros(n)
            # 1 ms fades between segments.
            fade = np.minimum(1.0, np.minimum(np.arange(n), np.arange(n)[::-1]) / 48.0)
            x[i, a:b] = level * s * fade
    return x


def held_out_material(rng):
    """The test's kind of signals on other settings: steady sines at several levels and frequencies, noise and
    plucks, then a burst into silence; one batch of 0.25 s each."""
    n = 12000
    t = np.arange(n) / FS
    rows = []
    for f in (80.0, 440.0, 2500.0, 7000.0):
        for level in (0.02, 0.25, 2.0, 25.0, 250.0):
            rows.append(level * np.sin(2 * np.pi * f * t))
    for level in (0.05, 0.7, 8.0, 90.0):
        rows.append(level * 0.5 * rng.standard_normal(n))
    for level in (0.3, 4.0, 60.0):
        f0 = rng.uniform(70, 400)
        s = sum(np.sin(2 * np.pi * f0 * h * t) * np.exp(-8.0 * h ** 0.7 * t) / h for h in range(1, 10))
        rows.append(level * s * (1.0 - np.exp(-t * 3000.0)))
    return np.array(rows)


# ----------------------------------------------------------------------------------------------------------------
# The network


def features(torch, x):
    return torch.stack([torch.asinh(x), 0.5 * torch.asinh(16.0 * x)], dim=-1)


class Network:
    """A GRU laid out as the effect runs it, with the stated values held and the rest invariant built in: the
    rest state is a free parameter (squashed into (-1, 1)) and the candidate's input biases are solved from it, so
    the rest state is the zero-input fixed point by construction; the read-out is projected so that its value at
    rest is the stated rest output."""

    def __init__(self, torch, style, rng):
        self.torch = torch
        self.style = style
        h = style["hidden"]
        self.h = h
        k = 1.0 / math.sqrt(h)
        g = torch.Generator().manual_seed(style["seed"])

        def uniform(*shape, scale=k):
            return (torch.rand(*shape, generator=g, dtype=torch.float64) * 2.0 - 1.0) * scale

        self.w_ih = uniform(3 * h, 2, scale=0.8)
        self.w_hh = uniform(3 * h, h)
        self.b_ih = uniform(3 * h)
        self.b_hh = uniform(3 * h)
        # Update gates spread from fast to slow units, so the network starts with memories of several lengths.
        self.b_ih[h:2 * h] = torch.linspace(-1.0, 4.0, h, dtype=torch.float64)
        self.rest_param = uniform(h, scale=0.3)
        self.v = uniform(h, scale=0.3)

        self.input_mask = torch.ones(3 * h, 2, dtype=torch.float64)
        self.input_value = torch.zeros(3 * h, 2, dtype=torch.float64)
        for (row, col), value in style["input_fixed"].items():
            self.input_mask[row, col] = 0.0
            self.input_value[row, col] = value
        self.recurrent_mask = torch.ones(3 * h, h, dtype=torch.float64)
        self.recurrent_value = torch.zeros(3 * h, h, dtype=torch.float64)
        for index, value in style["recurrent_fixed"].items():
            j, l = divmod(index, 3 * h)
            self.recurrent_mask[l, j] = 0.0
            self.recurrent_value[l, j] = value
        self.rest_mask = torch.ones(h, dtype=torch.float64)
        self.rest_value = torch.zeros(h, dtype=torch.float64)
        for index, value in style["rest_fixed"].items():
            self.rest_mask[index] = 0.0
            self.rest_value[index] = value

        self.params = [self.w_ih, self.w_hh, self.b_ih, self.b_hh, self.rest_param, self.v]
        for p in self.params:
            p.requires_grad_(True)

    def weights(self):
        """The effective weights (float64): input, recurrent (gate rows x units), input bias with the solved
        candidate part, recurrent bias, read-out, rest state."""
        torch, h = self.torch, self.h
        w_ih = self.w_ih * self.input_mask + self.input_value
        w_hh = self.w_hh * self.recurrent_mask + self.recurrent_value
        rest = torch.tanh(self.rest_param) * 0.97 * self.rest_mask + self.rest_value
        gh = w_hh @ rest + self.b_hh
        r = torch.sigmoid(gh[:h] + self.b_ih[:h])
        candidate = torch.atanh(rest) - r * gh[2 * h:]
        b_ih = torch.cat([self.b_ih[:2 * h], candidate])
        target = self.style["rest_output"] - self.style["output_bias"]
        w = self.v + (target - rest @ self.v) / (rest @ rest) * rest
        return w_ih, w_hh, b_ih, self.b_hh, w, rest

    def run(self, x):
        """The network's output relative to rest for a batch of inputs (batch, time), float32."""
        torch = self.torch
        w_ih, w_hh, b_ih, b_hh, w, rest = self.weights()
        f = features(torch, x)
        h0 = rest.float().expand(1, x.shape[0], self.h).contiguous()
        states, _ = torch._VF.gru(f, h0, [w_ih.float(), w_hh.float(), b_ih.float(), b_hh.float()],
                                  True, 1, 0.0, False, False, True)
        return (states - rest.float()) @ w.float()


def coupling_kernel(torch, length):
    """The impulse response of references.Coupling, for applying it to whole sequences by FFT."""
    r = references.coupling_pole()
    g = 0.5 * (1.0 + r)
    k = np.arange(length)
    h = g * (r ** k) - g * np.concatenate([[0.0], r ** k[:-1]])
    return torch.tensor(h, dtype=torch.float32)


def couple(torch, y, kernel_fft, length):
    n = 2 * length
    return torch.fft.irfft(torch.fft.rfft(y, n=n) * kernel_fft, n=n)[..., :length]


def error_energy(torch, out, ref):
    """Per sequence, the error's energy over the reference's (the square of the error-to-signal ratio); a silent
    sequence weighs in by its absolute error."""
    return ((out - ref) ** 2).sum(-1) / ((ref ** 2).sum(-1) + 1e-6)


# ----------------------------------------------------------------------------------------------------------------
# Training one style (in its own process, one thread)


def train_style(args):
    style, phases, work, pool, length, batch = args
    import torch
    torch.set_num_threads(1)
    rng = np.random.default_rng(style["seed"])
    model = references.MODELS[style["name"]]
    started = time.time()

    x_np = make_material(rng, pool, length)
    ref_np = model(x_np)
    held_np = held_out_material(np.random.default_rng(style["seed"] + 1))
    held_ref_np = model(held_np)
    x = torch.tensor(x_np, dtype=torch.float32)
    ref = torch.tensor(ref_np, dtype=torch.float32)
    held = torch.tensor(held_np, dtype=torch.float32)
    held_ref = torch.tensor(held_ref_np, dtype=torch.float32)
    kernel = torch.fft.rfft(coupling_kernel(torch, length), n=2 * length)
    held_kernel = torch.fft.rfft(coupling_kernel(torch, held.shape[1]), n=2 * held.shape[1])

    net = Network(torch, style, rng)

    def held_out():
        with torch.no_grad():
            out = couple(torch, net.run(held), held_kernel, held.shape[1])
            return float(torch.sqrt(error_energy(torch, out, held_ref).mean()))

    def save(path, extra):
        w_ih, w_hh, b_ih, b_hh, w, rest = [t.detach().numpy() for t in net.weights()]
        np.savez(path + ".npz", w_ih=w_ih, w_hh=w_hh, b_ih=b_ih, b_hh=b_hh, w=w, rest=rest)
        with open(path + ".json", "w") as f:
            json.dump(extra, f)

    def load(path):
        weights = np.load(path + ".npz")
        with torch.no_grad():
            net.w_ih.copy_(torch.tensor(weights["w_ih"]))
            net.w_hh.copy_(torch.tensor(weights["w_hh"]))
            net.b_ih.copy_(torch.tensor(weights["b_ih"]))
            net.b_hh.copy_(torch.tensor(weights["b_hh"]))
            net.v.copy_(torch.tensor(weights["w"]))
            rest = torch.tensor(weights["rest"]) / 0.97
            net.rest_param.copy_(torch.atanh(rest.clamp(-0.999999, 0.999999)) * net.rest_mask)
        with open(path + ".json") as f:
            return json.load(f)["curve"]

    before = held_out()
    curve = []
    # Phases: each a one-cycle schedule of its own from where the last one ended (a warm restart, at a lower
    # peak rate after the first). A phase whose result is in the work folder is read back instead of rerun.
    for k, iterations in enumerate(phases):
        path = os.path.join(work, style["name"] + "-" + "-".join(str(p) for p in phases[:k + 1]))
        if os.path.exists(path + ".npz"):
            curve += load(path)
            print(f"{style['name']:10s} phase {k + 1} read from {path}.npz", flush=True)
            continue
        torch.manual_seed(style["seed"] + 1000 * k)
        optimiser = torch.optim.Adam(net.params, lr=3e-3)
        schedule = torch.optim.lr_scheduler.OneCycleLR(optimiser, max_lr=6e-3 if k == 0 else 2e-3,
                                                       total_steps=iterations, pct_start=0.1, final_div_factor=30.0)
        phase_curve = []
        for step in range(iterations):
            pick = torch.randint(0, pool, (batch,))
            raw = net.run(x[pick])
            out = couple(torch, raw, kernel, length)
            target = ref[pick]
            fit = error_energy(torch, out, target).mean()
            # What DC the network would leave to the coupling, relative to the signal: kept small, not zero.
            dc = ((raw.mean(-1) ** 2) / ((target ** 2).mean(-1) + 1e-9)).mean()
            loss = fit + 0.05 * dc
            optimiser.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.params, 1.0)
            optimiser.step()
            schedule.step()
            phase_curve.append((float(fit), float(dc)))
            if step % 50 == 0 or step == iterations - 1:
                recent = phase_curve[-50:]
                print(f"{style['name']:10s} {k + 1}:{step:5d}  fit {math.sqrt(np.mean([c[0] for c in recent])):.4f}"
                      f"  dc {np.mean([c[1] for c in recent]):.2e}  {time.time() - started:.0f} s", flush=True)
        save(path, dict(curve=phase_curve))
        curve += phase_curve
    after = held_out()

    tail = curve[-100:]
    summary = dict(phases=phases, seconds=time.time() - started, held_out_before=before, held_out_after=after,
                   final_fit=math.sqrt(np.mean([c[0] for c in tail])), final_dc=float(np.mean([c[1] for c in tail])),
                   curve=curve[::10])
    save(os.path.join(work, style["name"]), summary)
    return style["name"]


# ----------------------------------------------------------------------------------------------------------------
# The exact rest state, in the effect's own float arithmetic (the plain step of OverloadNetwork.cpp)

f32 = np.float32


def fast_exp(x):
    x = np.minimum(np.maximum(x, f32(-87.0)), f32(87.0)).astype(f32)
    a = (x * f32(1.442695)).astype(f32)
    n = a.astype(np.int32)
    n = n - (a < n.astype(f32)).astype(np.int32)
    f = (a - n.astype(f32)).astype(f32)
    p = f32(0.0001540353) * f + f32(0.0013333558)
    for c in (0.009618129, 0.05550411, 0.2402265, 0.6931472, 1.0):
        p = (p * f).astype(f32) + f32(c)
    return (p.astype(f32).view(np.int32) + n * np.int32(1 << 23)).view(f32)


def fast_sigmoid(x):
    return (f32(1.0) / (f32(1.0) + fast_exp(-x))).astype(f32)


def fast_tanh(x):
    e = fast_exp(f32(-2.0) * np.abs(x))
    return np.copysign((f32(1.0) - e) / (f32(1.0) + e), x).astype(f32)


def step_at_rest(net, hp):
    """One plain step with input 0 from state hp, float for float as the effect computes it."""
    h = net["h"]
    zero = f32(0.0)
    w_in = net["input"].reshape(-1, 2)
    gi = ((zero * w_in[:, 0] + net["input_bias"]).astype(f32) + zero * w_in[:, 1]).astype(f32)
    gh = net["recurrent_bias"].copy()
    rec = net["recurrent"].reshape(h, 3 * h)
    for j in range(h):
        gh = (gh + rec[j] * hp[j]).astype(f32)
    gate = fast_sigmoid((gh[:2 * h] + gi[:2 * h]).astype(f32))
    cand = fast_tanh((gate[:h] * gh[2 * h:] + gi[2 * h:]).astype(f32))
    z = gate[h:]
    return ((cand * (f32(1.0) - z)).astype(f32) + (z * hp).astype(f32)).astype(f32)


def settle_rest(net):
    """Nudges each candidate bias by float steps until its unit maps exactly onto itself at rest; where no bias
    does, the unit's rest value moves to its image and the search repeats."""
    h = net["h"]
    bias = net["input_bias"]
    for _ in range(200):
        exact = True
        for k in range(h):
            start = bias[2 * h + k]
            tries = 0
            while step_at_rest(net, net["rest"])[k] != net["rest"][k] and tries < 400:
                value = start
                for _ in range(tries // 2 + 1):
                    value = np.nextafter(value, f32(1e9) if tries % 2 == 0 else f32(-1e9), dtype=f32)
                bias[2 * h + k] = value
                tries += 1
            image = step_at_rest(net, net["rest"])[k]
            if image != net["rest"][k]:
                bias[2 * h + k] = start
                net["rest"][k] = step_at_rest(net, net["rest"])[k]
                exact = False
        if exact:
            return True
    return False


def to_export(style, weights):
    h = style["hidden"]
    net = dict(h=h,
               input=weights["w_ih"].astype(f32).reshape(-1),
               recurrent=weights["w_hh"].T.astype(f32).reshape(-1),
               input_bias=weights["b_ih"].astype(f32),
               recurrent_bias=weights["b_hh"].astype(f32),
               rest=weights["rest"].astype(f32))
    for (row, col), value in style["input_fixed"].items():
        net["input"][2 * row + col] = f32(value)
    for index, value in style["recurrent_fixed"].items():
        net["recurrent"][index] = f32(value)
    for index, value in style["rest_fixed"].items():
        net["rest"][index] = f32(value)
    return net


def fit_read_out(style, net, w):
    """The read-out projected onto rest . w = rest output - output bias in 64-bit, then the rounding left over taken
    up by the unit with the largest rest value."""
    rest = net["rest"].astype(np.float64)
    target = style["rest_output"] - style["output_bias"]
    w = w + (target - rest @ w) / (rest @ rest) * rest
    out = w.astype(f32)
    k = int(np.argmax(np.abs(rest)))
    residual = target - rest @ out.astype(np.float64)
    out[k] = f32(out[k] + residual / rest[k])
    net["output"] = out


def check_rest(net):
    """Silence from rest stays exactly at rest for a second, as the effect's plain step computes it."""
    hp = net["rest"].copy()
    for _ in range(48000 // 100):
        hp = step_at_rest(net, hp)
    return bool(np.array_equal(hp, net["rest"]))


def write_table(path, nets):
    def array(f, name, values):
        f.write(f"const float {name}[] = {{")
        for i, v in enumerate(values):
            f.write(("\n    " if i % 8 == 0 else " ") + f"{float(v):.9g},")
        f.write("\n};\n")

    with open(path, "w") as f:
        f.write("// Generated by tools/overload-train/train.py (see tools/overload-train/README.md); do not edit.\n"
                "// Gated recurrent units trained through time on their styles' reference models.\n\n"
                "#include \"effects/character/OverloadNetwork.h\"\n\nnamespace lumvar\n{\nnamespace\n{\n")
        for style, net in nets:
            p = style["name"]
            array(f, p + "Input", net["input"])
            array(f, p + "Recurrent", net["recurrent"])
            array(f, p + "InputBias", net["input_bias"])
            array(f, p + "RecurrentBias", net["recurrent_bias"])
            array(f, p + "Output", net["output"])
            array(f, p + "Rest", net["rest"])
        f.write("} // namespace\n\nconst OverloadWeights overloadWeights[overloadStyles] = {\n")
        for style, net in nets:
            p = style["name"]
            f.write(f"    {{ {net['h']}, {p}Input, {p}Recurrent, {p}InputBias, {p}RecurrentBias, {p}Output, "
                    f"{float(f32(style['output_bias'])):.9g}f, {p}Rest, {float(f32(style['rest_output'])):.9g}f }},\n")
        f.write("};\n} // namespace lumvar\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("output", help="the weight table to write (resources/overload/OverloadWeights.cpp)")
    parser.add_argument("--iterations", default=None,
                        help="gradient steps in phases (comma-separated), each phase a warm restart; the same for "
                        "every style chosen (default: each style's own phases in STYLES)")
    parser.add_argument("--jobs", type=int, default=4, help="styles trained at once, one thread each")
    parser.add_argument("--styles", default="all", help="comma-separated styles to train; the others are taken "
                        "from the work folder's earlier results")
    parser.add_argument("--work", default="build/overload-train", help="folder for each style's trained weights")
    parser.add_argument("--pool", type=int, default=384, help="training sequences per style")
    parser.add_argument("--length", type=int, default=3000, help="samples per training sequence")
    parser.add_argument("--batch", type=int, default=32, help="sequences per gradient step")
    args = parser.parse_args()

    os.makedirs(args.work, exist_ok=True)
    chosen = [s for s in STYLES if args.styles == "all" or s["name"] in args.styles.split(",")]
    # The largest network first, so it is not the one left running alone at the end.
    chosen.sort(key=lambda s: -s["hidden"])
    override = [int(p) for p in args.iterations.split(",")] if args.iterations else None
    jobs = [(s, override or s["phases"], args.work, args.pool, args.length, args.batch) for s in chosen]
    if jobs:
        with mp.get_context("spawn").Pool(min(args.jobs, len(jobs), 4)) as pool:
            for name in pool.imap_unordered(train_style, jobs):
                print("trained", name, flush=True)

    nets = []
    good = True
    for style in STYLES:
        weights = dict(np.load(os.path.join(args.work, style["name"] + ".npz")))
        with open(os.path.join(args.work, style["name"] + ".json")) as f:
            summary = json.load(f)
        net = to_export(style, weights)
        exact = settle_rest(net)
        fit_read_out(style, net, weights["w"])
        steady = check_rest(net)
        drift = float(np.max(np.abs(net["rest"] - weights["rest"].astype(f32))))
        print(f"{style['name']:10s} H={net['h']}  held-out error {100 * summary.get('held_out_before', math.nan):.2f} %"
              f" at start, {100 * summary.get('held_out_after', math.nan):.2f} % trained; last training loss "
              f"{100 * summary.get('final_fit', math.nan):.2f} % (error-to-signal), raw DC "
              f"{summary.get('final_dc', math.nan):.2e}; rest moved {drift:.1e}, "
              f"{'exact' if exact and steady else 'FAILED'}")
        good = good and exact and steady
        nets.append((style, net))
    if not good:
        print("a rest state is not an exact fixed point; nothing written", file=sys.stderr)
        return 1
    write_table(args.output, nets)
    return 0


if __name__ == "__main__":
    sys.exit(main())
