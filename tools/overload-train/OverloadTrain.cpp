// Makes the overload effect's five network weight sets and writes them as a C++ table.
//
//   overload-train <output .cpp>        (normally resources/overload/OverloadWeights.cpp)
//
// For each style a reference model below (a drive stage with the style's filtering and asymmetry) is run on
// a fixed set of test signals at 48 kHz. The network keeps a fixed random recurrent layer (deterministic seed);
// its rest state is chosen, and the candidate biases are solved so that zero input leaves it unchanged; the
// read-out weights are then a ridge least-squares fit to the reference, constrained so that the read-out at
// rest is the stated rest output. The values the effect's documentation fixes (the first input rows, the first
// recurrent values, the first rest values, the output biases and rest outputs) are set before anything is
// solved. The tool prints the fit error per style on held-out signals and exits non-zero when a fixed point
// or stability check fails. Same source, same compiler: the same file.

#include "effects/character/OverloadNetwork.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace lumvar;

namespace
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

struct Random
{
    std::uint64_t s;
    std::uint64_t next()
    {
        s += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = s;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    double between (double a, double b) { return a + (b - a) * uniform(); }
};

// One-pole low-pass and high-pass with the matched-pole coefficient.
struct OnePole
{
    double a = 0.0, y = 0.0;
    void set (double hz) { a = std::exp (-2.0 * pi * hz / fs); }
    double low (double x) { return y = (1.0 - a) * x + a * y; }
    double high (double x) { return x - low (x); }
};

// The reference models: sample in, sample out, their own state.
using Reference = std::function<double (double)>;

Reference tapeReference()
{
    // Pre-emphasis into a soft symmetric saturation, de-emphasis after, and the head's high-frequency loss.
    auto pre = std::make_shared<OnePole>(), post = std::make_shared<OnePole>(), head = std::make_shared<OnePole>();
    pre->set (3000.0);
    post->set (3000.0);
    head->set (12000.0);
    return [=] (double x) {
        const double emphasised = x + 0.6 * pre->high (x);
        const double s = std::tanh (0.8 * emphasised);
        return 0.9 * head->low (post->low (s) + (s - post->y) * 0.4);
    };
}

Reference consoleReference()
{
    // A clean line stage: almost linear, then a gentle rounded ceiling with a trace of even harmonics.
    auto top = std::make_shared<OnePole>();
    top->set (18000.0);
    return [=] (double x) {
        const double u = x + 0.04 * x * x / (1.0 + x * x);
        return 0.95 * top->low (u / std::pow (1.0 + std::pow (std::abs (u), 2.5), 0.4));
    };
}

Reference germaniumReference()
{
    // Fuzz: the coupling capacitor thins the lows, a biased and lopsided clip, a dark, woolly top.
    auto coupling = std::make_shared<OnePole>(), top = std::make_shared<OnePole>();
    coupling->set (40.0);
    top->set (6500.0);
    return [=] (double x) {
        const double u = 2.0 * coupling->high (x);
        const double s = u >= 0.0 ? std::tanh (u) : 0.55 * std::tanh (u / 0.55);
        return top->low (s);
    };
}

Reference triodeReference()
{
    // A single triode: soft on one side, firmer on the other (second harmonic), slightly warm.
    auto top = std::make_shared<OnePole>();
    top->set (9000.0);
    return [=] (double x) {
        const double bias = 0.35;
        const double s = (std::tanh (0.9 * x + bias) - std::tanh (bias)) / (1.0 - std::tanh (bias) * std::tanh (bias));
        return 0.8 * top->low (s);
    };
}

Reference pentodeReference()
{
    // A pentode output stage: harder knee, mostly odd harmonics, a bright presence lift before the clip.
    auto presence = std::make_shared<OnePole>(), top = std::make_shared<OnePole>();
    presence->set (2500.0);
    top->set (14000.0);
    return [=] (double x) {
        const double u = 1.2 * (x + 0.5 * presence->high (x)) + 0.05;
        const double c = [] (double v) { return v / std::pow (1.0 + std::pow (std::abs (v), 4.0), 0.25); } (u);
        const double c0 = 0.05 / std::pow (1.0 + std::pow (0.05, 4.0), 0.25);
        return 0.9 * top->low (c - c0);
    };
}

struct Style
{
    const char* name;
    int hidden;
    float outputBias, restOutput;
    std::vector<std::pair<int, float>> inputValues, recurrentValues, restValues;   // fixed entries
    Reference (*reference)();
    std::uint64_t seed;
};

const std::vector<Style>& styles()
{
    static const std::vector<Style> list {
        { "tape", 24, -0.0365583f, 0.0000575818f, { { 0, -0.24004f }, { 1, -0.649292f } },
          { { 0, 0.881839f }, { 1, 0.519329f }, { 2, 1.49738f } }, {}, &tapeReference, 101 },
        { "console", 32, 0.00258959f, -0.000577046f, { { 0, 2.20996f }, { 1, -0.218944f } }, {}, {},
          &consoleReference, 212 },
        { "germanium", 48, -0.0842694f, 0.000864275f, { { 0, -1.47369f }, { 1, 0.0447053f } }, {},
          { { 0, -0.880245f }, { 1, 0.141781f }, { 2, 0.096447f } }, &germaniumReference, 303 },
        { "triode", 24, -0.0303226f, 0.0000826959f, {}, {}, {}, &triodeReference, 404 },
        { "pentode", 24, 0.0037835f, -0.000438792f, {}, {}, {}, &pentodeReference, 505 },
    };
    return list;
}

// Test signals: tenth-second segments of tones, tone pairs, coloured noise, plucks and silence, at levels from
// -50 to +50 dB (the drive reaches about +54 dB), with smoothed level changes.
std::vector<float> makeSignal (std::uint64_t seed, int seconds)
{
    Random random { seed };
    std::vector<float> x ((size_t) (seconds * fs));
    const int segment = 4800;
    double level = 0.0, phase1 = 0.0, phase2 = 0.0, noise = 0.0;
    for (size_t start = 0; start < x.size(); start += segment)
    {
        const int kind = (int) (random.uniform() * 5.0);
        const double target = kind == 4 ? 0.0 : std::pow (10.0, random.between (-2.5, 2.5));
        const double f1 = 40.0 * std::pow (150.0, random.uniform()), f2 = f1 * random.between (1.2, 3.1);
        const double colour = random.between (0.0, 0.98);
        for (size_t i = start; i < std::min (x.size(), start + (size_t) segment); ++i)
        {
            level += 0.002 * (target - level);
            phase1 += 2.0 * pi * f1 / fs;
            phase2 += 2.0 * pi * f2 / fs;
            noise = colour * noise + (1.0 - colour) * random.between (-1.7, 1.7);
            const double t = (double) (i - start) / fs;
            double s = 0.0;
            switch (kind)
            {
                case 0: s = std::sin (phase1); break;
                case 1: s = 0.6 * std::sin (phase1) + 0.4 * std::sin (phase2); break;
                case 2: s = noise / std::sqrt ((1.0 - colour) / (1.0 + colour)) * 0.5; break;
                case 3: s = std::sin (phase1) * std::exp (-t * 30.0); break;
                default: break;
            }
            x[i] = (float) (level * s);
        }
    }
    return x;
}

struct Net
{
    int h = 0;
    std::vector<float> input, recurrent, inputBias, recurrentBias, output, rest;
    float outputBias = 0.0f, restOutput = 0.0f;

    OverloadWeights view() const
    {
        return { h, input.data(), recurrent.data(), inputBias.data(), recurrentBias.data(), output.data(),
                 outputBias, rest.data(), restOutput };
    }
};

// The candidate's pre-activation at the rest state without its input bias, and the reset gate there.
void candidateAtRest (const Net& n, std::vector<double>& recurrentPart)
{
    const int rows = 3 * n.h;
    std::vector<double> gh (n.recurrentBias.begin(), n.recurrentBias.end());
    for (int j = 0; j < n.h; ++j)
        for (int l = 0; l < rows; ++l)
            gh[(size_t) l] += (double) n.recurrent[(size_t) (j * rows + l)] * n.rest[(size_t) j];
    recurrentPart.assign ((size_t) n.h, 0.0);
    for (int k = 0; k < n.h; ++k)
    {
        const double r = 1.0 / (1.0 + std::exp (-(gh[(size_t) k] + n.inputBias[(size_t) k])));
        recurrentPart[(size_t) k] = r * gh[(size_t) (2 * n.h + k)];
    }
}

Net buildRecurrentLayer (const Style& style)
{
    Random random { style.seed };
    Net n;
    n.h = style.hidden;
    const int h = n.h, rows = 3 * h;
    n.input.resize ((size_t) rows * 2);
    n.recurrent.resize ((size_t) (h * rows));
    n.inputBias.resize ((size_t) rows);
    n.recurrentBias.resize ((size_t) rows);
    n.output.assign ((size_t) h, 0.0f);
    n.rest.resize ((size_t) h);
    n.outputBias = style.outputBias;
    n.restOutput = style.restOutput;

    const double candidateScale = 0.9 / std::sqrt ((double) h), gateScale = 1.6;
    for (int l = 0; l < rows; ++l)
    {
        const bool candidate = l >= 2 * h;
        n.input[(size_t) (2 * l)] = (float) random.between (-1.0, 1.0) * (candidate ? 1.2f : 0.8f);
        n.input[(size_t) (2 * l + 1)] = (float) random.between (-1.0, 1.0) * (candidate ? 1.2f : 0.8f);
        n.recurrentBias[(size_t) l] = (float) random.between (-0.1, 0.1);
        // Update gates spread from fast to slow units, which gives the read-out memory to build filters from.
        n.inputBias[(size_t) l] = l >= h && l < 2 * h ? (float) random.between (-3.0, 3.5) : (float) random.between (-0.5, 0.5);
    }
    for (int j = 0; j < h; ++j)
        for (int l = 0; l < rows; ++l)
            n.recurrent[(size_t) (j * rows + l)] =
                (float) (random.between (-1.0, 1.0) * (l >= 2 * h ? candidateScale : gateScale / std::sqrt ((double) h)));
    for (auto& v : n.rest)
        v = (float) random.between (-0.4, 0.4);

    for (const auto& [i, v] : style.inputValues)
        n.input[(size_t) i] = v;
    for (const auto& [i, v] : style.recurrentValues)
        n.recurrent[(size_t) i] = v;
    for (const auto& [i, v] : style.restValues)
        n.rest[(size_t) i] = v;

    // Solve the candidate biases so the rest state maps onto itself (h = n when it does); then let the real
    // step settle it, so the stored rest is the fixed point of the fast functions to the last bit.
    std::vector<double> part;
    candidateAtRest (n, part);
    for (int k = 0; k < h; ++k)
        n.inputBias[(size_t) (2 * h + k)] = (float) (std::atanh ((double) n.rest[(size_t) k]) - part[(size_t) k]);
    const auto chosen = n.rest;
    for (int pass = 0; pass <= 4; ++pass)
    {
        const auto weights = n.view();
        HiddenStateRing ring;
        ring.setToRest (weights);
        const float zero = 0.0f;
        float out;
        for (int i = 0; i < 20000; ++i)
            stepOverloadNetwork (weights, 1.0f, &ring, &zero, &out, 1);
        const auto& settled = ring.slots[(size_t) ring.index];
        for (int k = 0; k < h && pass < 4; ++k)
            n.inputBias[(size_t) (2 * h + k)] += (float) (std::atanh ((double) chosen[(size_t) k])
                                                           - std::atanh ((double) settled[(size_t) k]));
        std::copy (settled.begin(), settled.begin() + h, n.rest.begin());
    }
    // Rounding can leave a one-ulp cycle near the fixed point. A unit's next value at rest depends on its own
    // candidate bias only, so each bias is stepped by ulps until the unit maps exactly onto itself.
    const auto stepAtRest = [&n] (int k) {
        const auto weights = n.view();
        HiddenStateRing ring;
        ring.setToRest (weights);
        const float zero = 0.0f;
        float out;
        stepOverloadNetwork (weights, 1.0f, &ring, &zero, &out, 1);
        return ring.slots[(size_t) ring.index][(size_t) k];
    };
    // Where no bias gives an exact match, the unit's rest value moves to its image and the search repeats.
    for (int round = 0; round < 200; ++round)
    {
        bool exact = true;
        for (int k = 0; k < h; ++k)
        {
            float& bias = n.inputBias[(size_t) (2 * h + k)];
            const float start = bias;
            for (int tries = 0; tries < 400 && stepAtRest (k) != n.rest[(size_t) k]; ++tries)
            {
                bias = start;
                for (int u = 0; u < tries / 2 + 1; ++u)
                    bias = std::nextafter (bias, tries % 2 == 0 ? 1.0e9f : -1.0e9f);
            }
            if (stepAtRest (k) != n.rest[(size_t) k])
            {
                bias = start;
                n.rest[(size_t) k] = stepAtRest (k);
                exact = false;
            }
        }
        if (exact)
            break;
    }
    return n;
}

// Solves the symmetric system (size m) in place by Gaussian elimination with partial pivoting.
std::vector<double> solve (std::vector<double> a, std::vector<double> b, int m)
{
    for (int c = 0; c < m; ++c)
    {
        int p = c;
        for (int r = c + 1; r < m; ++r)
            if (std::abs (a[(size_t) (r * m + c)]) > std::abs (a[(size_t) (p * m + c)]))
                p = r;
        for (int k = 0; k < m; ++k)
            std::swap (a[(size_t) (c * m + k)], a[(size_t) (p * m + k)]);
        std::swap (b[(size_t) c], b[(size_t) p]);
        for (int r = c + 1; r < m; ++r)
        {
            const double f = a[(size_t) (r * m + c)] / a[(size_t) (c * m + c)];
            for (int k = c; k < m; ++k)
                a[(size_t) (r * m + k)] -= f * a[(size_t) (c * m + k)];
            b[(size_t) r] -= f * b[(size_t) c];
        }
    }
    std::vector<double> x ((size_t) m);
    for (int r = m - 1; r >= 0; --r)
    {
        double s = b[(size_t) r];
        for (int k = r + 1; k < m; ++k)
            s -= a[(size_t) (r * m + k)] * x[(size_t) k];
        x[(size_t) r] = s / a[(size_t) (r * m + r)];
    }
    return x;
}

// Runs the network and the reference side by side; visit gets (state relative to rest, reference output).
template <typename Visit>
void run (const Net& n, const Style& style, const std::vector<float>& signal, Visit&& visit)
{
    const auto weights = n.view();
    HiddenStateRing ring;
    ring.setToRest (weights);
    auto reference = style.reference();
    std::vector<double> state ((size_t) n.h);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        float out;
        stepOverloadNetwork (weights, 1.0f, &ring, &signal[i], &out, 1);
        const double target = reference ((double) signal[i]);
        for (int k = 0; k < n.h; ++k)
            state[(size_t) k] = (double) ring.slots[(size_t) ring.index][(size_t) k] - n.rest[(size_t) k];
        visit (state, target, out);
    }
}

void fitReadOut (Net& n, const Style& style)
{
    const int h = n.h, m = h + 1;
    std::vector<double> ata ((size_t) (m * m), 0.0), atb ((size_t) m, 0.0);
    run (n, style, makeSignal (style.seed * 7 + 1, 40), [&] (const std::vector<double>& s, double t, float) {
        for (int a = 0; a < h; ++a)
        {
            atb[(size_t) a] += s[(size_t) a] * t;
            for (int b = 0; b < h; ++b)
                ata[(size_t) (a * m + b)] += s[(size_t) a] * s[(size_t) b];
        }
    });
    double trace = 0.0;
    for (int a = 0; a < h; ++a)
        trace += ata[(size_t) (a * m + a)];
    for (int a = 0; a < h; ++a)
        ata[(size_t) (a * m + a)] += 1.0e-5 * trace / h;
    // The constraint rest . w = rest output - output bias, through a Lagrange multiplier in the last row.
    for (int a = 0; a < h; ++a)
    {
        ata[(size_t) (a * m + h)] = n.rest[(size_t) a];
        ata[(size_t) (h * m + a)] = n.rest[(size_t) a];
    }
    atb[(size_t) h] = (double) n.restOutput - (double) n.outputBias;
    const auto w = solve (ata, atb, m);
    for (int a = 0; a < h; ++a)
        n.output[(size_t) a] = (float) w[(size_t) a];
}

bool check (const Net& n, const Style& style, double& heldOutError, double& restError, double& bound)
{
    const auto weights = n.view();
    // Zero input from rest: the state must stay put and the output at 0.
    HiddenStateRing ring;
    ring.setToRest (weights);
    const float zero = 0.0f;
    double worstOut = 0.0, worstState = 0.0;
    for (int i = 0; i < 96000; ++i)
    {
        float out;
        stepOverloadNetwork (weights, 1.0f, &ring, &zero, &out, 1);
        worstOut = std::max (worstOut, (double) std::abs (out));
        for (int k = 0; k < n.h; ++k)
            worstState = std::max (worstState, (double) std::abs (ring.slots[(size_t) ring.index][(size_t) k] - n.rest[(size_t) k]));
    }
    double readOut = n.outputBias;
    for (int k = 0; k < n.h; ++k)
        readOut += (double) n.rest[(size_t) k] * n.output[(size_t) k];
    restError = std::max (worstState, std::abs (readOut - n.restOutput));

    // Stability: after a loud burst, silence must bring the state back to rest.
    ring.setToRest (weights);
    for (int i = 0; i < 4800; ++i)
    {
        const float x = 300.0f * (float) std::sin (2.0 * pi * 220.0 * i / fs);
        float out;
        stepOverloadNetwork (weights, 1.0f, &ring, &x, &out, 1);
    }
    float settled = 0.0f;
    for (int i = 0; i < 96000; ++i)
        stepOverloadNetwork (weights, 1.0f, &ring, &zero, &settled, 1);

    double errorSquares = 0.0, targetSquares = 0.0;
    bound = 0.0;
    run (n, style, makeSignal (style.seed * 7 + 2, 10), [&] (const std::vector<double>&, double t, float out) {
        errorSquares += (out - t) * (out - t);
        targetSquares += t * t;
        bound = std::max (bound, (double) std::abs (out));
    });
    heldOutError = std::sqrt (errorSquares / targetSquares);
    std::printf ("  state drift %.3g, output at rest %.3g\n", worstState, worstOut);
    return worstOut == 0.0 && worstState == 0.0 && std::abs (readOut - n.restOutput) < 1.0e-6
           && std::abs (settled) < 1.0e-4;
}

void writeArray (FILE* f, const std::string& name, const std::vector<float>& v)
{
    std::fprintf (f, "const float %s[] = {", name.c_str());
    for (size_t i = 0; i < v.size(); ++i)
        std::fprintf (f, "%s%.9g,", i % 8 == 0 ? "\n    " : " ", (double) v[i]);
    std::fprintf (f, "\n};\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: overload-train <output .cpp>\n");
        return 2;
    }
    std::vector<Net> nets;
    bool good = true;
    for (const auto& style : styles())
    {
        auto n = buildRecurrentLayer (style);
        fitReadOut (n, style);
        double error = 0.0, rest = 0.0, bound = 0.0;
        const bool ok = check (n, style, error, rest, bound);
        std::printf ("%-10s H=%d  held-out error %.2f %%  rest deviation %.2g  peak output %.3f  %s\n", style.name,
                     n.h, 100.0 * error, rest, bound, ok ? "ok" : "FAILED");
        good = good && ok;
        nets.push_back (std::move (n));
    }
    if (! good)
        return 1;

    FILE* f = std::fopen (argv[1], "w");
    if (f == nullptr)
        return 1;
    std::fprintf (f, "// Generated by tools/overload-train (see tools/overload-train/README.md); do not edit.\n"
                     "// Fixed random recurrent layers with solved rest states and least-squares read-outs.\n\n"
                     "#include \"effects/character/OverloadNetwork.h\"\n\nnamespace lumvar\n{\nnamespace\n{\n");
    for (size_t s = 0; s < nets.size(); ++s)
    {
        const std::string p = styles()[s].name;
        writeArray (f, p + "Input", nets[s].input);
        writeArray (f, p + "Recurrent", nets[s].recurrent);
        writeArray (f, p + "InputBias", nets[s].inputBias);
        writeArray (f, p + "RecurrentBias", nets[s].recurrentBias);
        writeArray (f, p + "Output", nets[s].output);
        writeArray (f, p + "Rest", nets[s].rest);
    }
    std::fprintf (f, "} // namespace\n\nconst OverloadWeights overloadWeights[overloadStyles] = {\n");
    for (size_t s = 0; s < nets.size(); ++s)
    {
        const std::string p = styles()[s].name;
        std::fprintf (f, "    { %d, %sInput, %sRecurrent, %sInputBias, %sRecurrentBias, %sOutput, %.9gf, %sRest, %.9gf },\n",
                      nets[s].h, p.c_str(), p.c_str(), p.c_str(), p.c_str(), p.c_str(), (double) nets[s].outputBias,
                      p.c_str(), (double) nets[s].restOutput);
    }
    std::fprintf (f, "};\n} // namespace lumvar\n");
    std::fclose (f);
    return 0;
}
