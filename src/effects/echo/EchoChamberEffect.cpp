#include "effects/echo/EchoChamberEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DelayRing.h"
#include "dsp/DspMath.h"
#include "dsp/FeedbackTail.h"
#include "dsp/Kernels.h"

#include <cmath>
#include <cstring>

namespace lumvar
{
namespace
{
using P = EchoChamberModel::Control;
using namespace echochamber;
} // namespace

void EchoChamberEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "EchoChamber", rows());
}

// ---------------------------------------------------------------------------------------------------------------
// The effect

/** What one block's sample loop reads, set by updateBlock. */
struct EchoChamberEffect::Block : echochamber::BlockDesign
{
    /** What the design was worked out from. */
    struct Inputs
    {
        float values[((size_t) P::count + 1) / 2 * 2];   // an even count and the members below leave no padding,
        double bpm;                                       // so that the comparison sees only values
        int mode, unused;
        bool operator== (const Inputs& o) const noexcept { return std::memcmp (this, &o, sizeof (o)) == 0; }
    };
    static_assert (sizeof (Inputs) == sizeof (Inputs::values) + sizeof (double) + 2 * sizeof (int));
    Inputs inputs {};
    SatShape shape;
};

/** Per-sample values of one chunk, worked out before the audio passes over it. */
struct EchoChamberEffect::Scratch
{
    static constexpr int size = 256;
    float fb[size], inG[size], outG[size], width[size], norm[size], kL[size], kR[size], diffusion[size];
    float loopDrive[size], loopScale[size], outDrive[size], outScale[size], depth[size], wobble[2][size];
    double loopRead[2][size], crossRead[2][size], firstRead[2][size], shift[2][size], nearest[size];
    float x[2][size], wetOdd[2][size], wetEven[2][size];
    float lane[4][size];   // the loop lanes one signal to an array: A left, A right, B left, B right
    alignas (16) FloatLanes4 loop[size], out[size];   // loop: A left, A right, B left, B right
    LaneChain chain;
    SatScratch sat;

    /** The first sample's control values of a settled chunk, which its other samples repeat. */
    struct SettledRow
    {
        float f[16];   // the last unused, so that no padding enters the comparison
        double d[9];
        bool operator== (const SettledRow& o) const noexcept { return std::memcmp (this, &o, sizeof (o)) == 0; }
    };
    // The settled row the arrays hold up to settledLength (0: none), so that a chunk with the same row need not
    // fill them again.
    SettledRow settled {};
    int settledLength = 0;
};

EchoChamberEffect::EchoChamberEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempoProvider)
    : tempo (tempoProvider), params (engine, prefix, rows()), block (std::make_unique<Block>()),
      scratch (std::make_unique<Scratch>())
{
}

EchoChamberEffect::~EchoChamberEffect() = default;

void EchoChamberEffect::readValues (float* values) const noexcept
{
    for (int i = 0; i < (int) P::count; ++i)
        values[i] = params.value (i);
}

double EchoChamberEffect::delaySeconds (float timeMs, float division) const noexcept
{
    return echochamber::delaySeconds (timeMs, division, params.on (P::sync), tempo.bpm.load (std::memory_order_relaxed));
}

RhythmTaps EchoChamberEffect::currentRhythm (double bpm, float echoSeconds, float offsetSeconds) const noexcept
{
    float values[(int) P::count];
    readValues (values);
    return computeRhythm (rhythmSettings (values), bpm, echoSeconds, offsetSeconds);
}

void EchoChamberEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    timing = timingAt (sampleRate);
    lineLength = timing.lineLength;
    wobbleLength = timing.wobbleLength;
    lines.prepare (timing);
    for (auto* d : { &diffuserA, &diffuserB, &outputDiffuser })
        d->prepare (timing.allpassLength);
    smooth.prepare (timing.ramp);
    reset();
}

void EchoChamberEffect::reset()
{
    lines.clear();
    writeIndex = wobbleIndex = 0;
    delays.first = true;

    bankA.clear(), bankB.clear(), filters.clear();
    diffuserA.clear(), diffuserB.clear(), outputDiffuser.clear();
    satA.clear(), satB.clear(), satOut.clear();
    outputBlockers[0].reset(), outputBlockers[1].reset();

    wobble.clear();

    float values[(int) P::count];
    readValues (values);
    smooth.rest (restingValues (values));
}

double EchoChamberEffect::getTailSeconds() const
{
    double d = std::max (delaySeconds (params.value (P::time2), params.value (P::division2)),
                         delaySeconds (params.value (P::time), params.value (P::division)));
    if ((int) params.value (P::mode) == rhythm)
        d = params.on (P::sync) ? std::max (d, 4.0) : std::max (d, params.value (P::rhythmLength) * 0.001);
    const double pass = feedbackGain (params.value (P::feedback));
    // The diffuser's allpasses ring on after the loops have died, each until its own passes have fallen by 60 dB;
    // in series the longest ring sets the decay and the other stages only delay it. Inside the loop they ring
    // within every pass, so there the ring lengthens the pass.
    const double g = diffusionCoefficient (params.value (P::diffAmount));
    double ring = 0.0, through = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        const double length = params.value (P::diffSize) * std::max (diffuserLengthsMs[0][k], diffuserLengthsMs[1][k]) * 0.001;
        ring = std::max (ring, feedbackTailSeconds (length, g));
        through += length;
    }
    ring += through;
    if (params.on (P::diffLoop))
        return feedbackTailSeconds (params.value (P::offset) * 0.001 + 0.25 + d + ring, pass) + 0.1;
    return feedbackTailSeconds (params.value (P::offset) * 0.001 + 0.25 + d, pass) + ring + 0.1;
}

void EchoChamberEffect::updateBlock (int mode)
{
    auto& b = *block;
    // The design follows from the parameters, the tempo and the mode alone: with none of those changed it stands
    // as it is, and only the second delays move onto the smoothed base.
    Block::Inputs inputs {};
    readValues (inputs.values);
    inputs.bpm = tempo.bpm.load (std::memory_order_relaxed);
    inputs.mode = mode;
    if (! delays.first && inputs == b.inputs)
    {
        delays.place (b);
        return;
    }
    b.inputs = inputs;
    static_cast<BlockDesign&> (b) = designBlock (inputs.values, mode, sampleRate, inputs.bpm);
    b.shape = SatShape::from (*b.curve, b.satClip);
    bankA.design (b), bankB.design (b), filters.design (b);
    delays.place (b);
    smooth.target (b.targets);
}

forcedinline float EchoChamberEffect::read (const std::vector<float>& line, int index, double position) const noexcept
{
    const int length = (int) line.size();
    const double x = (double) index - position;
    int i = (int) std::floor (x);
    const auto t = (float) (x - (double) i);
    if (i < 0)
        i += length;
    if (i >= 1 && i + 2 < length)
    {
        const float* p = line.data() + i;
        if (t == 0.0f)   // whole-sample delays, common once the times settle: the cubic gives p[0] itself
            return p[0];
        return catmullRom (p[-1], p[0], p[1], p[2], t);
    }
    const auto at = [&] (int k) { return line[(size_t) (k < 0 ? k + length : k >= length ? k - length : k)]; };
    return catmullRom (at (i - 1), line[(size_t) i], at (i + 1), at (i + 2), t);
}

/** Where sample k of a read lands: the point before its cubic's span and the fraction past it. */
struct EchoChamberEffect::ReadPlaces
{
    int index[Scratch::size];
    float t[Scratch::size];
    bool still = false;        // consecutive samples read consecutive points, clear of the wrap
    bool fractional = false;   // some sample falls between points
};

forcedinline void EchoChamberEffect::locate (int start, const double* position, int count,
                                             ReadPlaces& places) const noexcept
{
    const int length = lineLength;
    int* __restrict index = places.index;
    float* __restrict t = places.t;
    const auto place = [&] (int w, double p, int& i, float& fraction)
    {
        const double x = (double) w - p;
        const double whole = std::floor (x);
        fraction = (float) (x - whole);
        i = (int) whole;
        i = i < 0 ? i + length : i;
        return x;
    };

    // A still position and no wrap of the write index: w - p is an integer minus p's fixed fraction, and rounding
    // that to the spacing of one binade takes the same amount off whatever the integer, so while every sample's
    // difference keeps the first's sign and binade (spacing below 1), the fraction repeats and the points follow on.
    int same = 0;
    for (int k = 0; k < count; ++k)
        same |= position[k] != position[0];
    if (same == 0 && count > 0 && start + count <= lineLength)
    {
        int i0 = 0, iLast = 0;
        float t0 = 0.0f, tLast = 0.0f;
        const double x0 = place (start, position[0], i0, t0);
        const double xLast = place (start + count - 1, position[0], iLast, tLast);
        const auto signAndExponent = [] (double x)
        {
            std::uint64_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            return (int) (bits >> 52);
        };
        const int e = signAndExponent (x0), magnitude = e & 0x7ff;
        if (e == signAndExponent (xLast) && magnitude >= 1023 && magnitude < 1023 + 52)
        {
            for (int k = 0; k < count; ++k)
                index[k] = i0 + k, t[k] = t0;
            places.still = i0 >= 1 && i0 + count + 1 < length;
            places.fractional = t0 != 0.0f;
            return;
        }
    }

    // read's index arithmetic for every sample, in a loop that vectorises.
    for (int k = 0; k < count; ++k)
    {
        int w = start + k;
        w = w >= lineLength ? w - lineLength : w;
        const double x = (double) w - position[k];
        const double whole = std::floor (x);
        t[k] = (float) (x - whole);
        const int i = (int) whole;
        index[k] = i < 0 ? i + length : i;
    }
    int apart = 0, fractional = 0;
    for (int k = 0; k < count; ++k)
        apart |= (index[k] - k) ^ index[0], fractional |= t[k] != 0.0f;
    places.still = apart == 0 && index[0] >= 1 && index[0] + count + 1 < length;
    places.fractional = fractional != 0;
}

forcedinline void EchoChamberEffect::gather (const std::vector<float>& line, const ReadPlaces& places, int count,
                                             float* out) const noexcept
{
    const int length = lineLength;
    const int* index = places.index;
    const float* t = places.t;
    if (places.still)   // a still tap away from the wrap: the points of consecutive samples follow each other
    {
        const float* p = line.data() + index[0];
        if (! places.fractional)   // a whole-sample delay: the cubic gives the points themselves
        {
            std::copy (p, p + count, out);
            return;
        }
        for (int k = 0; k < count; ++k)
        {
            const float cubic = catmullRom (p[k - 1], p[k], p[k + 1], p[k + 2], t[k]);
            out[k] = t[k] == 0.0f ? p[k] : cubic;
        }
        return;
    }
    const auto at = [&] (int k) { return line[(size_t) (k < 0 ? k + length : k >= length ? k - length : k)]; };
    for (int k = 0; k < count; ++k)
    {
        const int i = index[k];
        if (i >= 1 && i + 2 < length)
        {
            const float* p = line.data() + i;
            out[k] = t[k] == 0.0f ? p[0] : catmullRom (p[-1], p[0], p[1], p[2], t[k]);
        }
        else
            out[k] = catmullRom (at (i - 1), line[(size_t) i], at (i + 1), at (i + 2), t[k]);
    }
}

forcedinline void EchoChamberEffect::readBlock (const std::vector<float>& line, int start, const double* position,
                                                int count, float* out) const noexcept
{
    ReadPlaces places;
    locate (start, position, count, places);
    gather (line, places, count, out);
}

forcedinline void EchoChamberEffect::writeLine (std::vector<float>& line, int start, float* x, int count) noexcept
{
    // softClipAboveOne, whose tanh only loud samples need.
    int loud = 0;
    for (int k = 0; k < count; ++k)
        loud |= std::abs (x[k]) > 1.0f;
    if (loud != 0)
        for (int k = 0; k < count; ++k)
            x[k] = softClipAboveOne (x[k]);
    const int first = std::min (count, lineLength - start);
    std::copy (x, x + first, line.data() + start);
    std::copy (x + first, x + count, line.data());
}

forcedinline void EchoChamberEffect::wobbleSkip (int n, float offsets[2]) noexcept
{
    // wobbleStep's state changes at depth 0 with a shape other than S/H, whose values all come out as 0.
    const auto& b = *block;
    const auto advance = [this, n] (int ch, double step)
    {
        // Runs of steps that cannot wrap at once, the steps near a binade's top one at a time.
        bool wrapped = false;
        for (int i = 0; i < n;)
        {
            i += advancePhase (wobble.phase[ch], step, n - i);
            if (i < n)
                wrapped = wobble.advance (ch, step) || wrapped, ++i;
        }
        return wrapped;
    };
    const bool wrapped = advance (0, b.wobStep);
    float right = 0.0f;
    if (b.locked)
    {
        if (wrapped)
            wobble.previous[1] = wobble.previous[0], wobble.current[1] = wobble.current[0];
        wobble.phase[1] = wobble.phase[0] + b.lockOffset;
        wobble.phase[1] -= std::floor (wobble.phase[1]);
        if (b.wobShape <= 1)
            right = 0.0f * b.lockCos;
    }
    else
        advance (1, b.driftStep);
    offsets[0] = 0.0f * (now.depth * 0.5f);
    offsets[1] = right * (now.depth * 0.5f);
}

void EchoChamberEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || lineLength == 0)
        return;

    const int mode = juce::jlimit (0, 3, (int) params.value (P::mode));
    updateBlock (mode);
    float* io[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    for (int done = 0; done < numSamples;)
    {
        const int n = std::min (numSamples - done, Scratch::size);
        float* part[2] = { io[0] + done, io[1] != nullptr ? io[1] + done : nullptr };
        processChunk (mode, part, n, done == 0);
        done += n;
    }
}

forcedinline void EchoChamberEffect::smoothStep (int i, bool start) noexcept
{
    auto& s = *scratch;
    now.step (smooth, *block, start);
    s.fb[i] = now.loopGain, s.inG[i] = now.inputGain, s.outG[i] = now.outputGain;
    s.width[i] = now.width, s.norm[i] = now.norm, s.kL[i] = now.kL, s.kR[i] = now.kR;
    s.diffusion[i] = now.diffusion;
    s.loopDrive[i] = now.loopDrive, s.loopScale[i] = now.loopScale;
    s.outDrive[i] = now.outputDrive, s.outScale[i] = now.outputScale;
    s.depth[i] = now.depth;
}

forcedinline void EchoChamberEffect::controlPass (int mode, int n, bool blockStart) noexcept
{
    const auto& b = *block;
    auto& s = *scratch;
    const double sr = sampleRate;
    const double top = (double) lineLength - 3.0;
    float lastKey[8] {};
    // With every ramp finished the smoothed values hold still: the first sample's serve the whole chunk.
    bool steady = smooth.steady();

    const auto positions = [&] (int i, const float offsets[2], float outputCompensation)
    {
        double nearest = top;
        for (int ch = 0; ch < 2; ++ch)
        {
            const double base = sr * delays.base[ch], second = sr * delays.second[ch];
            const double groove = (mode == pingPong ? base : 0.5 * (base + second)) * b.grooveAmount * 0.5;
            const double wob = b.wobFB ? offsets[ch] : 0.0f;
            const double diffComp = now.diffusionFactor * b.diffuserSum[ch];
            s.loopRead[ch][i] = juce::jlimit (2.0, top, (mode == rhythm ? 0.0 : groove) + base + wob - (b.diffLoop ? diffComp : 0.0));
            s.crossRead[ch][i] = juce::jlimit (2.0, top, second - groove + wob - (b.crossCompensated ? diffComp : 0.0));
            s.shift[ch][i] = b.feelShift + wob - diffComp - outputCompensation;
            s.firstRead[ch][i] = juce::jlimit (1.0, top, sr * b.firstOffset[ch] + base + b.feelShift + groove + wob - diffComp - outputCompensation);
            nearest = std::min (nearest, s.loopRead[ch][i]);
            if (mode != rhythm)
                nearest = std::min (nearest, s.crossRead[ch][i]);
        }
        s.nearest[i] = nearest;
    };

    if (steady && n > 0)
    {
        smoothStep (0, blockStart);
        // Settled delays (one more smoothing step leaves them where they are) and no wobble depth: the read
        // positions hold still, and only the wobble's phases and random values move on.
        const bool settled = now.depth == 0.0f && b.wobShape != 1 && delays.settled (b, timing.delayCoefficient);
        if (settled)
        {
            float offsets[2];
            wobbleSkip (n, offsets);
            s.wobble[0][0] = offsets[0], s.wobble[1][0] = offsets[1];
            positions (0, offsets, b.wobOut ? now.depth * 0.5f + 2.0f : 0.0f);
            float* const floats[15] = { s.fb, s.inG, s.outG, s.width, s.norm, s.kL, s.kR, s.diffusion, s.loopDrive,
                                        s.loopScale, s.outDrive, s.outScale, s.depth, s.wobble[0], s.wobble[1] };
            double* const doubles[9] = { s.loopRead[0], s.crossRead[0], s.shift[0], s.firstRead[0], s.loopRead[1],
                                         s.crossRead[1], s.shift[1], s.firstRead[1], s.nearest };
            Scratch::SettledRow row {};
            for (int k = 0; k < 15; ++k)
                row.f[k] = floats[k][0];
            for (int k = 0; k < 9; ++k)
                row.d[k] = doubles[k][0];
            // A chunk like the last settled one finds its values in the arrays already.
            if (n <= s.settledLength && row == s.settled)
                return;
            const auto fill = [n] (auto* a) { std::fill (a + 1, a + n, a[0]); };
            for (auto* a : floats)
                fill (a);
            for (auto* a : doubles)
                fill (a);
            s.settled = row, s.settledLength = n;
            return;
        }
    }
    s.settledLength = 0;

    for (int i = 0; i < n; ++i)
    {
        const bool start = blockStart && i == 0;
        if (steady && i == 0)
            ;   // stepped above
        else if (steady)
        {
            s.fb[i] = s.fb[0], s.inG[i] = s.inG[0], s.outG[i] = s.outG[0];
            s.width[i] = s.width[0], s.norm[i] = s.norm[0], s.kL[i] = s.kL[0], s.kR[i] = s.kR[0];
            s.diffusion[i] = s.diffusion[0];
            s.loopDrive[i] = s.loopDrive[0], s.loopScale[i] = s.loopScale[0];
            s.outDrive[i] = s.outDrive[0], s.outScale[i] = s.outScale[0];
            s.depth[i] = s.depth[0];
        }
        else
            smoothStep (i, start);

        delays.glide (b, timing.delayCoefficient);

        float offsets[2];
        wobble.step (b, now.depth, offsets);
        s.wobble[0][i] = offsets[0], s.wobble[1][i] = offsets[1];

        const float outputCompensation = b.wobOut ? now.depth * 0.5f + 2.0f : 0.0f;
        // Once the delays have settled and nothing moves them, the read positions repeat the last sample's.
        const float key[] = { delays.base[0], delays.base[1], delays.second[0], delays.second[1],
                              b.wobFB ? offsets[0] : 0.0f, b.wobFB ? offsets[1] : 0.0f, now.diffusionFactor, outputCompensation };
        if (i > 0 && std::equal (std::begin (key), std::end (key), std::begin (lastKey)))
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                s.loopRead[ch][i] = s.loopRead[ch][i - 1], s.crossRead[ch][i] = s.crossRead[ch][i - 1];
                s.shift[ch][i] = s.shift[ch][i - 1], s.firstRead[ch][i] = s.firstRead[ch][i - 1];
            }
            s.nearest[i] = s.nearest[i - 1];
            continue;
        }
        std::copy (std::begin (key), std::end (key), std::begin (lastKey));
        positions (i, offsets, outputCompensation);
    }
}

// A kernel: every instruction-set build computes the same floats, as the file is built without contraction.
void EchoChamberEffect::processChunk (int mode, float* const* io, int n, bool blockStart) noexcept
{
    runKernel ([&, mode, io, n, blockStart] () {
            const auto& b = *block;
        auto& s = *scratch;
        controlPass (mode, n, blockStart);

        {
            const float* in0 = io[0];
            const float* in1 = io[1] != nullptr ? io[1] : io[0];
            float* __restrict x0 = s.x[0];
            float* __restrict x1 = s.x[1];
            if (mode == pingPong)
                for (int i = 0; i < n; ++i)
                    x0[i] = (in0[i] * s.inG[i] + in1[i] * s.inG[i]) * 0.5f, x1[i] = 0.0f;
            else
                for (int i = 0; i < n; ++i)
                    x0[i] = in0[i] * s.inG[i], x1[i] = in1[i] * s.inG[i];
        }

        // The loops' shortest read reaches back at least one segment, so within a segment every loop input comes from
        // samples written before it and each stage can run over the whole segment.
        for (int from = 0; from < n;)
        {
            int to = from + 1;
            // Eight samples at a time while all of them pass, in a test without a branch per sample.
            for (int pass = 1; pass != 0 && to + 8 <= n;)
            {
                for (int k = 0; k < 8; ++k)
                    pass &= s.nearest[to + k] >= (double) (to + k - from + 3);
                to += pass * 8;
            }
            while (to < n && s.nearest[to] >= (double) (to - from + 3))
                ++to;
            loopSegment (mode, from, to);
            from = to;
        }

        // Output mix.
        // The wet signals are spent: their arrays take the mix (rhythm's is the odd ones as they are).
        {
            float* __restrict o0 = s.wetOdd[0];
            float* __restrict o1 = s.wetOdd[1];
            const float* __restrict e0 = s.wetEven[0];
            const float* __restrict e1 = s.wetEven[1];
            if (mode == pingPong)
                for (int i = 0; i < n; ++i)
                    o0[i] = (o0[i] + o1[i] + e1[i]) * b.gainLeft, o1[i] = e0[i] * b.gainRight;
            else if (mode != rhythm)
                for (int i = 0; i < n; ++i)
                    o0[i] = (o0[i] * b.gainOdd[0] + e0[i] * b.gainEven[0]) * b.gainLeft,
                    o1[i] = (o1[i] * b.gainOdd[1] + e1[i] * b.gainEven[1]) * b.gainRight;
        }

        // Output chain.
        if (! b.diffLoop)
            for (int ch = 0; ch < 2; ++ch)
                outputDiffuser.processBlock (s.wetOdd[ch], n, ch, b.diffuserLengths[ch], s.diffusion);
        for (int i = 0; i < n; ++i)
            s.out[i] = FloatLanes4 { s.wetOdd[0][i], s.wetOdd[1][i], 0.0f, 0.0f };
        auto& chain = s.chain;
        chain.begin();
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto& t : filters.tone)
                chain.add (ch, t, ch);
            chain.add (ch, filters.style, ch);
        }
        chain.run (s.out, n);
        SatLanes sat;
        for (int ch = 0; ch < 2; ++ch)
            sat.load (ch, satOut, ch);
        saturateBlock<2> (sat, b.shape, timing, reinterpret_cast<float*> (s.out), n, s.outDrive, s.outScale, s.sat);
        for (int ch = 0; ch < 2; ++ch)
            sat.store (ch, satOut, ch);
        if (filters.satLowPass.count == 1)
        {
            chain.begin();
            for (int ch = 0; ch < 2; ++ch)
                chain.add (ch, filters.satLowPass, ch);
            chain.run (s.out, n);
            for (int i = 0; i < n; ++i)
                s.out[i] *= b.outputSatGain;
        }
        if (b.wobOut)
        {
            int index = wobbleIndex;
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& line = lines.wobbleLine[ch];
                index = wobbleIndex;
                for (int i = 0; i < n; ++i)
                {
                    line[(size_t) index] = s.out[i][ch];
                    const double position = juce::jlimit (2.0, (double) wobbleLength - 3.0, s.depth[i] * 0.5 + 2.0 + s.wobble[ch][i]);
                    s.out[i][ch] = read (line, index, position);
                    if (++index >= wobbleLength)
                        index = 0;
                }
            }
            wobbleIndex = index;
        }
        else
            wobbleIndex = (wobbleIndex + n) % wobbleLength;

        IntLanes4 over {};
        for (int i = 0; i < n; ++i)
        {
            const FloatLanes4 o = s.out[i] * s.outG[i] * b.bandTrimGain;
            s.out[i] = o;
            over |= (FloatLanes4) ((IntLanes4) o & 0x7fffffff) > 1.0f;
        }
        if ((over[0] | over[1]) != 0)   // the limit's tanh only for loud samples
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    s.out[i][ch] = finalLimit (s.out[i][ch]);
        for (int i = 0; i < n; ++i)
        {
            const float o[2] = { s.out[i][0], s.out[i][1] };
            const float m = (o[0] * s.kL[i] + o[1] * s.kR[i]) * 0.5f;
            const float side = (o[0] * s.kL[i] - o[1] * s.kR[i]) * 0.5f * s.width[i];
            io[0][i] = (m + side) * s.norm[i];
            if (io[1] != nullptr)
                io[1][i] = (m - side) * s.norm[i];
        }
        // Only the asymmetric curves make DC; the symmetric ones keep their output as it was.
        if (b.shape.asymmetric)
            for (int ch = 0; ch < (io[1] != nullptr ? 2 : 1); ++ch)
                for (int i = 0; i < n; ++i)
                    io[ch][i] = outputBlockers[ch].process (io[ch][i], timing.dc);
        else
            outputBlockers[0].reset(), outputBlockers[1].reset();
    });
}

forcedinline void EchoChamberEffect::prefetch (const std::vector<float>& line, int from, int length) const noexcept
{
    constexpr int perCacheLine = 16;
    while (from >= lineLength)   // callers stay within a line's length either side
        from -= lineLength;
    while (from < 0)
        from += lineLength;
    for (int k = 0; k < length + perCacheLine; k += perCacheLine)
    {
        int i = from + std::min (k, length);
        if (i >= lineLength)
            i -= lineLength;
        __builtin_prefetch (line.data() + i);
    }
}

forcedinline void EchoChamberEffect::loopSegment (int mode, int from, int to) noexcept
{
    const auto& b = *block;
    auto& s = *scratch;
    const int count = to - from;
    const int start = writeIndex;
    const auto at = [this, start] (int k) { const int w = start + k; return w >= lineLength ? w - lineLength : w; };

    // The lines are far larger than the caches: ask for the stretches the next segment of this length will read
    // and write (this one's were asked for by the segment before), so that they arrive while this one runs.
    const int next = start + count;
    const auto fetch = [this, next, count] (const std::vector<float>& line, const double* first, const double* last)
    {
        const int back = (int) std::max (*first, *last) + 3, ahead = (int) std::min (*first, *last) - 3;
        if (back - ahead <= Scratch::size)   // a delay gliding far within the segment reads too widely to be worth it
            prefetch (line, next - back, count + back - ahead);
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        prefetch (lines.inputLine[ch], next, count);
        prefetch (lines.loopA[ch], next, count);
        if (mode == rhythm)
        {
            fetch (lines.loopA[ch], s.loopRead[ch] + from, s.loopRead[ch] + to - 1);
            continue;
        }
        prefetch (lines.loopB[ch], next, count);
        fetch (lines.inputLine[ch], s.firstRead[ch] + from, s.firstRead[ch] + to - 1);
        fetch (lines.loopB[ch], s.loopRead[ch] + from, s.loopRead[ch] + to - 1);
        fetch (lines.loopA[ch], s.crossRead[ch] + from, s.crossRead[ch] + to - 1);
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = s.x[ch] + from;
        if (b.preFilterOn)
            for (int k = 0; k < count; ++k)
                x[k] = filters.preFilter.process (x[k], ch);
        const int first = std::min (count, lineLength - start);
        std::copy (x, x + first, lines.inputLine[ch].data() + start);
        std::copy (x + first, x + count, lines.inputLine[ch].data());
    }

    FloatLanes4* v = s.loop + from;
    const bool runB = mode == single || mode == dual;
    float r[4][Scratch::size];
    float* const lane[4] = { s.lane[0] + from, s.lane[1] + from, s.lane[2] + from, s.lane[3] + from };
    if (mode == rhythm)
    {
        const double low = b.taps.panned ? 2.0 : 1.0;
        const double top = (double) lineLength - 3.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            float* sums = r[0];
            std::fill (sums, sums + count, 0.0f);
            const double* shift = s.shift[ch] + from;
            for (int j = 0; j < b.taps.count; ++j)
            {
                double p[Scratch::size];
                for (int k = 0; k < count; ++k)
                    p[k] = juce::jlimit (low, top, (double) b.tapPosition[ch][j] + shift[k]);
                const float gain = ch == 0 ? b.taps.leftGain[j] : b.taps.rightGain[j];
                if (b.taps.panned)
                {
                    ReadPlaces places;
                    locate (start, p, count, places);
                    gather (lines.inputLine[0], places, count, r[1]);
                    gather (lines.inputLine[1], places, count, r[2]);
                    for (int k = 0; k < count; ++k)
                        sums[k] += 0.5f * (r[1][k] + r[2][k]) * gain;
                }
                else
                {
                    readBlock (lines.inputLine[ch], start, p, count, r[1]);
                    for (int k = 0; k < count; ++k)
                        sums[k] += r[1][k] * gain;
                }
            }
            if (b.rhythmHighCutOn)
                for (int k = 0; k < count; ++k)
                    sums[k] = filters.rhythmHighCut.process (sums[k], ch);
            readBlock (lines.loopA[ch], start, s.loopRead[ch] + from, count, r[1]);
            for (int k = 0; k < count; ++k)
                lane[ch][k] = sums[k] + s.fb[from + k] * r[1][k], lane[2 + ch][k] = 0.0f;
        }
    }
    else
    {
        const float* fb = s.fb + from;
        for (int ch = 0; ch < 2; ++ch)
        {
            const int other = 1 - ch;
            const double* loopRead = s.loopRead[ch] + from;
            const double* crossRead = s.crossRead[ch] + from;
            const float sgn = ch == 0 ? b.sinTheta : -b.sinTheta;
            float* tap = r[0];
            // All lines have one length, so reads at the same positions share their places.
            ReadPlaces loopPlaces, crossPlaces;
            readBlock (lines.inputLine[ch], start, s.firstRead[ch] + from, count, tap);
            locate (start, loopRead, count, loopPlaces);
            gather (lines.loopB[ch], loopPlaces, count, r[1]);
            locate (start, crossRead, count, crossPlaces);
            gather (lines.loopA[ch], crossPlaces, count, r[2]);
            if (b.crossFb)
            {
                gather (lines.loopB[other], loopPlaces, count, r[3]);
                for (int k = 0; k < count; ++k)
                    lane[ch][k] = tap[k] + (r[1][k] * b.cosTheta + sgn * r[3][k]) * b.bal[ch] * fb[k];
                gather (lines.loopA[other], crossPlaces, count, r[3]);
                for (int k = 0; k < count; ++k)
                    lane[2 + ch][k] = (r[2][k] * b.cosTheta + sgn * r[3][k]) * fb[k];
                continue;
            }
            if (b.sinTheta > 0.0f)
            {
                // extra, kept in tap's place once tap has been used
                float* extra = r[3];
                gather (lines.loopA[other], loopPlaces, count, extra);
                for (int k = 0; k < count; ++k)
                    extra[k] = extra[k] * b.bal[other];
                float o[Scratch::size];
                gather (lines.loopB[other], loopPlaces, count, o);
                for (int k = 0; k < count; ++k)
                    extra[k] = extra[k] + sgn * o[k];
            }
            else
                std::fill (r[3], r[3] + count, 0.0f);
            for (int k = 0; k < count; ++k)
            {
                const float fA = mode == pingPong ? fb[k] : fb[k] * b.cosTheta;
                const float fB = mode == pingPong ? 1.0f : fb[k] * b.cosTheta * b.bal[ch];
                lane[ch][k] = tap[k] + fA * r[1][k] + r[3][k] * fb[k];
                lane[2 + ch][k] = r[2][k] * fB;
            }
        }
    }

    joinLanes (lane, v, count);

    // The loop passes: saturation, then the banks' sections, then the loop diffusion.
    const int lanes = runB ? 4 : 2;
    SatLanes sat;
    for (int l = 0; l < lanes; ++l)
        sat.load (l, l < 2 ? satA : satB, l & 1);
    auto* values = reinterpret_cast<float*> (v);
    if (runB)
        saturateBlock<4> (sat, b.shape, timing, values, count, s.loopDrive + from, s.loopScale + from, s.sat);
    else   // ping-pong's loop B input passes unsaturated
        saturateBlock<2> (sat, b.shape, timing, values, count, s.loopDrive + from, s.loopScale + from, s.sat);
    for (int l = 0; l < lanes; ++l)
        sat.store (l, l < 2 ? satA : satB, l & 1);
    auto& chain = s.chain;
    chain.begin();
    for (int l = 0; l < lanes; ++l)
    {
        auto& bank = l < 2 ? bankA : bankB;
        const int ch = l & 1;
        const bool diffused = l < 2 || b.fbMixOn;
        chain.add (l, bank.decayLow, ch);
        chain.add (l, bank.decayPeak, ch);
        chain.add (l, bank.decayHigh, ch);
        if (diffused)
        {
            chain.add (l, bank.lowCut, ch);
            chain.add (l, bank.band, ch);
        }
        chain.add (l, bank.saturationLowPass, ch);
        if (bank.highCutOn)
            chain.add (l, bank.highCut, ch);
    }
    chain.run (v, count);
    splitLanes (v, lane, count);
    if (b.diffLoop)
        for (int l = 0; l < lanes; ++l)
            if (l < 2 || b.fbMixOn)
                (l < 2 ? diffuserA : diffuserB).processBlock (lane[l], count, l & 1, b.diffuserLengths[l & 1], s.diffusion + from);

    const float trim = b.loopTrim;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* wetOdd = s.wetOdd[ch] + from;
        float* wetEven = s.wetEven[ch] + from;
        float* line = r[0];
        for (int k = 0; k < count; ++k)
            wetOdd[k] = lane[ch][k], line[k] = lane[ch][k] * trim;
        writeLine (lines.loopA[ch], start, line, count);
        if (mode == rhythm)
        {
            std::fill (wetEven, wetEven + count, 0.0f);
            continue;
        }
        const float* yB = lane[2 + ch];
        if (mode == pingPong)
        {
            for (int k = 0; k < count; ++k)
                wetEven[k] = yB[k] / trim;
            yB = wetEven;
        }
        else if (b.crossFb)
            for (int k = 0; k < count; ++k)
                wetEven[k] = yB[k] * b.bal[ch];
        else
            std::copy (yB, yB + count, wetEven);
        for (int k = 0; k < count; ++k)
            line[k] = yB[k] * trim;
        writeLine (lines.loopB[ch], start, line, count);
    }
    writeIndex = at (count);
}
} // namespace lumvar
