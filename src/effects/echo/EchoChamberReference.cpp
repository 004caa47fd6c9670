/*
 * Renders four echo layouts one sample at a time and replaces the buffer with the echoes alone;
 * the input is not mixed back in. For a block, process reads the mode, updateBlock turns the
 * parameters into one design, and the sample loop runs input line, feedback loops, output chain
 * and width stage. The input and loop lines share writeIndex, the output wobble line has its own
 * wobbleIndex, and both move on once per sample after the two channels are done. Call prepare
 * before process, since it sizes the lines and the diffusers.
 */
#include "effects/echo/EchoChamberReference.h"

#include "core/ParameterRows.h"
#include "dsp/DelayRing.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
using namespace echochamber;

namespace
{
constexpr double pi = 3.14159265358979323846;
using enum EchoChamberModel::Mode;
} // namespace

// Four allpass stages in series. With d at 0 a stage is a plain delay of its length; a larger d
// smears the sound while the level across frequencies stays flat, because d enters the feedback
// and the feedforward path with opposite signs. The buffers must already have been sized by
// prepare.
float EchoChamberReference::Diffuser::process (float x, const int* lengths, float d) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        auto& b = buffers[k];
        const int len = std::min (std::max (lengths[k], 1), (int) b.size());
        int& i = index[k];
        // A length can shrink between calls: an index of 90 under a new length of 80 restarts at 0
        // instead of reading past the part in use.
        if (i >= len)
            i = 0;
        const float y = b[(size_t) i];
        const float w = x + d * y;
        b[(size_t) i] = w;
        if (++i >= len)
            i = 0;
        x = y - d * w;
    }
    return x;
}

// Values are fetched by id, not by position, so this list need not follow the order of Control:
// "enabled" stands last here but mid-table there.
EchoChamberReference::EchoChamberReference (ModulationEngine& engine, const juce::String& prefix,
                                            const TempoProvider& tempoProvider)
    : tempo (tempoProvider),
      v (engine, prefix,
         { "mode", "sync", "time", "division", "time2", "division2", "feedback", "input", "output", "saturation",
           "lowCut", "highCut", "groove", "feel", "width", "offset", "accent", "accent2", "balance", "fbMix", "fbBal",
           "rhythmShape", "shapeAmount", "repeats", "rhythmLength", "lengthBeats", "panShape", "warp", "prime",
           "lowFreq", "lowGain", "lowDecay", "midFreq", "midRes", "midGain", "midDecay", "highFreq", "highGain",
           "highDecay", "diffAmount", "diffSize", "diffLoop", "wobDepth", "wobRate", "wobSync", "wobShape", "wobFB",
           "wobOut", "decaySat", "outSat", "satType", "hcFreq", "hcDepth", "lcFreq", "lcDepth", "bandLow",
           "bandLowOrder", "bandHigh", "bandHighOrder", "bandTrim", "mkShift", "mkRate", "mkMax", "bandLowQ",
           "bandHighQ", "bandLowLoopQ", "satClip", "style", "pattern", "step1", "step2", "step3", "step4", "step5",
           "step6", "step7", "step8", "step9", "step10", "step11", "step12", "step13", "step14", "step15", "step16",
           "primeShift", "enabled" })
{
}

// The block size is ignored because the work is done per sample. reset comes last, as it clears
// the buffers sized here.
void EchoChamberReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    timing = timingAt (sampleRate);
    lineLength = timing.lineLength;
    wobbleLength = timing.wobbleLength;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto* d : { &diffuserA[ch], &diffuserB[ch], &outputDiffuser[ch] })
            for (auto& buffer : d->buffers)
                buffer.assign ((size_t) timing.allpassLength, 0.0f);
    }
    lines.prepare (timing);
    smooth.prepare (timing.ramp);
    reset();
}

// The caller's array needs room for one float per row; reset and updateBlock size theirs by
// Control::count.
void EchoChamberReference::readValues (float* values) const noexcept
{
    const auto rows = EchoChamberModel::rows();
    for (size_t i = 0; i < rows.size(); ++i)
        values[i] = v (rows[i].id.toRawUTF8());
}

void EchoChamberReference::reset()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        bankA[ch].clear(), bankB[ch].clear(), filters[ch].clear();
        for (auto* d : { &diffuserA[ch], &diffuserB[ch], &outputDiffuser[ch] })
        {
            for (auto& buffer : d->buffers)
                std::fill (buffer.begin(), buffer.end(), 0.0f);
            std::fill (std::begin (d->index), std::end (d->index), 0);
        }
        satA[ch] = satB[ch] = satOut[ch] = {};
        outputBlockers[ch].reset();
    }
    lines.clear();
    wobble.clear();
    writeIndex = wobbleIndex = 0;
    delays.first = true;
    float values[(int) EchoChamberModel::Control::count];
    readValues (values);
    smooth.rest (restingValues (values));
}

// The design b is made first because the curve, the filters, the delay places and the smoothing
// targets are all derived from it. Both banks take the same design but are separate objects with
// their own state.
void EchoChamberReference::updateBlock (int newMode)
{
    float values[(int) EchoChamberModel::Control::count];
    readValues (values);
    b = designBlock (values, newMode, sampleRate, tempo.bpm.load (std::memory_order_relaxed));
    shape = SatShape::from (*b.curve, b.satClip);
    for (int ch = 0; ch < 2; ++ch)
        bankA[ch].design (b), bankB[ch].design (b), filters[ch].design (b);
    delays.place (b);
    smooth.target (b.targets);
}

// Reads position samples behind index with cubic interpolation: index 10 and position 2.25 give x
// = 7.75, so i = 7, t = 0.75 and samples 6 to 9 are used. A negative i is wrapped by one length
// only, so callers keep position below the line length.
float EchoChamberReference::read (const std::vector<float>& line, int index, double position) const noexcept
{
    const int length = (int) line.size();
    const double x = (double) index - position;
    int i = (int) std::floor (x);
    const auto t = (float) (x - (double) i);
    if (i < 0)
        i += length;
    const auto at = [&] (int k) { return line[(size_t) (k < 0 ? k + length : k >= length ? k - length : k)]; };
    return catmullRom (at (i - 1), at (i), at (i + 1), at (i + 2), t);
}

float EchoChamberReference::saturate (SatState& state, float x, float drive, float scale) const noexcept
{
    // The curve as the effect evaluates it, one value at a time: its powers by log2 and exp2 are held to the
    // closed form x / (1 + (|x| / ceiling)^knee)^(1 / knee) by their own test, so that here the loops can be
    // held to the floats.
    const auto curve = [this] (float value) { return shape.curveLanes (lanesOf<FloatLanes4> (value))[0]; };
    const float in = x * drive;
    float y;
    if (shape.envelope)
    {
        // The curve shapes a followed envelope, and the signal follows its gain.
        const float a = std::abs (in);
        state.envelope += (a - state.envelope) * (a > state.envelope ? timing.attack : timing.release);
        // Dividing by the envelope turns the curve into a gain: an envelope of 0.5 that curves to
        // 0.4 scales the signal by 0.8. Near zero the quotient is meaningless, so the signal
        // passes unshaped.
        y = state.envelope > 1e-9f ? in * curve (state.envelope) / state.envelope : in;
    }
    else
    {
        y = curve (in);
        if (shape.asymmetric)
        {
            // The squared term pushes both half-waves the same way: with an asymmetry of 0.2, 0.5
            // becomes 0.55 and -0.5 becomes -0.45. That leaves a DC offset, which is why a blocker
            // follows.
            y = shape.asymmetry * y * y + y;
            y = state.dc.process (y, timing.dc);
        }
    }
    return y * scale;
}

// One pass through a loop's saturation and filters. A null diffuser marks the reduced pass, which
// skips the low cut, the band filter and the diffusion; process asks for it on bank B when fbMixOn
// is off.
float EchoChamberReference::processLoop (Loop& bank, Diffuser* diffuser, SatState& sat, int ch, float x) noexcept
{
    float y = saturate (sat, x, now.loopDrive, now.loopScale);
    y = bank.decayLow.process (y);
    y = bank.decayPeak.process (y);
    y = bank.decayHigh.process (y);
    if (diffuser != nullptr)
    {
        y = bank.lowCut.process (y);
        y = bank.band.process (y);
    }
    y = bank.saturationLowPass.process (y);
    if (bank.highCutOn)
        y = bank.highCut.process (y);
    // Diffusion runs here or in outputChain, chosen by diffLoop, not in both. Inside the loop it
    // builds up with each repeat; at the output it is applied once.
    if (diffuser != nullptr && b.diffLoop)
        y = diffuser->process (y, b.diffuserLengths[ch], now.diffusion);
    return y;
}

float EchoChamberReference::outputChain (int ch, float x, float wobbleOffset) noexcept
{
    if (! b.diffLoop)
        x = outputDiffuser[ch].process (x, b.diffuserLengths[ch], now.diffusion);
    for (auto& s : filters[ch].tone)
        x = s.process (x);
    x = filters[ch].style.process (x);
    x = saturate (satOut[ch], x, now.outputDrive, now.outputScale);
    if (filters[ch].satLowPass.count == 1)
        x = filters[ch].satLowPass.process (x) * b.outputSatGain;
    if (b.wobOut)
    {
        auto& line = lines.wobbleLine[ch];
        line[(size_t) wobbleIndex] = x;
        // The sweep is centred half the depth beyond the minimum of 2: a depth of 40 with no
        // offset reads 22 samples back. process takes the same 22 off its input reads through
        // outputCompensation, so the echoes stay in time.
        const double position = juce::jlimit (2.0, (double) wobbleLength - 3.0, now.depth * 0.5 + 2.0 + wobbleOffset);
        x = read (line, wobbleIndex, position);
    }
    return finalLimit (x * now.outputGain * b.bandTrimGain);
}

// Handles the first two channels. A mono buffer feeds both sides and gets the left result back.
void EchoChamberReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || lineLength == 0)
        return;

    updateBlock (juce::jlimit (0, 3, (int) v ("mode")));
    const double sr = sampleRate;
    // The furthest read stops three samples short of the line length, so the interpolation's four
    // points do not run past the oldest sample into the newest.
    const double top = (double) lineLength - 3.0;
    float* io[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < numSamples; ++i)
    {
        now.step (smooth, b, i == 0);
        const float fb = now.loopGain, inG = now.inputGain;

        delays.glide (b, timing.delayCoefficient);

        float offsets[2];
        wobble.step (b, now.depth, offsets);

        float x[2];
        x[0] = io[0][i] * inG;
        x[1] = (io[1] != nullptr ? io[1][i] : io[0][i]) * inG;
        // Ping-pong starts from a mono sum on the left: 0.6 and 0.2 become 0.4 and 0.
        if (b.mode == pingPong)
            x[0] = (x[0] + x[1]) * 0.5f, x[1] = 0.0f;

        float wetOdd[2] {}, wetEven[2] {};
        const float outputCompensation = b.wobOut ? now.depth * 0.5f + 2.0f : 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const int other = 1 - ch;
            const double base = sr * delays.base[ch], second = sr * delays.second[ch];
            // Groove lengthens one half of the echo pair and shortens the other: with both delays
            // at 10000 samples and an amount of 0.2 it is 1000, giving reads of 11000 and 9000, so
            // the pair still spans 20000.
            const double groove = (b.mode == pingPong ? base : 0.5 * (base + second)) * b.grooveAmount * 0.5;
            const double wob = b.wobFB ? offsets[ch] : 0.0f;
            const double diffComp = now.diffusionFactor * b.diffuserSum[ch];
            // The loop lines' current slot is written after these reads for this channel, but may
            // already be filled for the other one. At the minimum of 2 that slot has zero weight,
            // so both channels see the same past.
            const double loopRead = juce::jlimit (2.0, top, (b.mode == rhythm ? 0.0 : groove) + base + wob - (b.diffLoop ? diffComp : 0.0));
            const double crossRead = juce::jlimit (2.0, top, second - groove + wob - (b.crossCompensated ? diffComp : 0.0));

            float in = x[ch];
            if (b.preFilterOn)
                in = filters[ch].preFilter.process (in);
            // Stored before the taps are read, which lets a channel's own input be read from as
            // little as one sample back.
            lines.inputLine[ch][(size_t) writeIndex] = in;

            if (b.mode == rhythm)
            {
                const double shift = b.feelShift + wob - diffComp - outputCompensation;
                // Panned taps mix both input lines, and while the left channel runs, the right
                // line's current sample is not yet stored. A minimum of 2 keeps it out of the
                // interpolation.
                const double low = b.taps.panned ? 2.0 : 1.0;
                float sum = 0.0f;
                for (int j = 0; j < b.taps.count; ++j)
                {
                    const double p = juce::jlimit (low, top, (double) b.tapPosition[ch][j] + shift);
                    const float tap = b.taps.panned ? 0.5f * (read (lines.inputLine[0], writeIndex, p) + read (lines.inputLine[1], writeIndex, p))
                                                  : read (lines.inputLine[ch], writeIndex, p);
                    sum += tap * (ch == 0 ? b.taps.leftGain[j] : b.taps.rightGain[j]);
                }
                if (b.rhythmHighCutOn)
                    sum = filters[ch].rhythmHighCut.process (sum);
                const float yA = processLoop (bankA[ch], &diffuserA[ch], satA[ch], ch, sum + fb * read (lines.loopA[ch], writeIndex, loopRead));
                lines.loopA[ch][(size_t) writeIndex] = softClipAboveOne (yA * b.loopTrim);
                wetOdd[ch] = yA;
                // Rhythm mode works with the A loops alone: the even output stays 0 and the B
                // lines are not written, while the write index below still advances.
                continue;
            }

            const double firstRead = juce::jlimit (1.0, top, sr * b.firstOffset[ch] + base + b.feelShift + groove + wob - diffComp - outputCompensation);
            const float tap = read (lines.inputLine[ch], writeIndex, firstRead);
            // The opposite signs make the channel mix a rotation: left receives cos times itself
            // plus sin times right, right receives cos times itself minus sin times left.
            const float sgn = ch == 0 ? b.sinTheta : -b.sinTheta;
            float yA, yB;
            if (b.crossFb)
            {
                // In this branch fb scales both half trips, so a full round from A through B and
                // back carries it twice: 0.5 becomes 0.25 before the other factors.
                const float inA = tap + (read (lines.loopB[ch], writeIndex, loopRead) * b.cosTheta + sgn * read (lines.loopB[other], writeIndex, loopRead)) * b.bal[ch] * fb;
                yA = processLoop (bankA[ch], &diffuserA[ch], satA[ch], ch, inA);
                const float inB = (read (lines.loopA[ch], writeIndex, crossRead) * b.cosTheta + sgn * read (lines.loopA[other], writeIndex, crossRead)) * fb;
                yB = processLoop (bankB[ch], b.fbMixOn ? &diffuserB[ch] : nullptr, satB[ch], ch, inB);
                wetEven[ch] = yB * b.bal[ch];
            }
            else
            {
                const float fA = b.mode == pingPong ? fb : fb * b.cosTheta;
                // Ping-pong applies fb once per round trip: at 0.5 the echoes run 1, 1, 0.5, 0.5,
                // so a left and right pair match in level.
                const float fB = b.mode == pingPong ? 1.0f : fb * b.cosTheta * b.bal[ch];
                float extra = 0.0f;
                if (b.sinTheta > 0.0f)
                    extra = read (lines.loopA[other], writeIndex, loopRead) * b.bal[other] + sgn * read (lines.loopB[other], writeIndex, loopRead);
                yA = processLoop (bankA[ch], &diffuserA[ch], satA[ch], ch, tap + fA * read (lines.loopB[ch], writeIndex, loopRead) + extra * fb);
                const float a = read (lines.loopA[ch], writeIndex, crossRead) * fB;
                // The ping-pong return is a plain copy of the A echo. Dividing by loopTrim undoes
                // the trim from the A line's write, since the B line's write applies it again.
                yB = b.mode == pingPong ? a / b.loopTrim : processLoop (bankB[ch], b.fbMixOn ? &diffuserB[ch] : nullptr, satB[ch], ch, a);
                wetEven[ch] = yB;
            }
            // The trim and the clip affect what recirculates; the wet outputs take yA and yB as
            // they are.
            lines.loopA[ch][(size_t) writeIndex] = softClipAboveOne (yA * b.loopTrim);
            lines.loopB[ch][(size_t) writeIndex] = softClipAboveOne (yB * b.loopTrim);
            wetOdd[ch] = yA;
        }
        if (++writeIndex >= lineLength)
            writeIndex = 0;

        // Ping-pong sends the left loop's odd echoes to the left output and its even ones to the
        // right.
        float o[2];
        if (b.mode == rhythm)
            o[0] = wetOdd[0], o[1] = wetOdd[1];
        else if (b.mode == pingPong)
            o[0] = (wetOdd[0] + wetOdd[1] + wetEven[1]) * b.gainLeft, o[1] = wetEven[0] * b.gainRight;
        else
            for (int ch = 0; ch < 2; ++ch)
                o[ch] = (wetOdd[ch] * b.gainOdd[ch] + wetEven[ch] * b.gainEven[ch]) * (ch == 0 ? b.gainLeft : b.gainRight);

        for (int ch = 0; ch < 2; ++ch)
            o[ch] = outputChain (ch, o[ch], offsets[ch]);
        if (++wobbleIndex >= wobbleLength)
            wobbleIndex = 0;

        // Width scales the difference of the channels. With unit gains, 0.8 and 0.2 give a middle
        // of 0.5 and a side of 0.3: width 1 restores the pair, width 0 puts 0.5 on both.
        const float m = (o[0] * now.kL + o[1] * now.kR) * 0.5f;
        const float side = (o[0] * now.kL - o[1] * now.kR) * 0.5f * now.width;
        float out[2] = { (m + side) * now.norm, (m - side) * now.norm };
        // The asymmetric curves' even products circulate below the loops' own blockers; their DC goes here.
        for (int ch = 0; ch < 2; ++ch)
            out[ch] = shape.asymmetric ? outputBlockers[ch].process (out[ch], timing.dc) : (outputBlockers[ch].reset(), out[ch]);
        io[0][i] = out[0];
        if (io[1] != nullptr)
            io[1][i] = out[1];
    }
}
} // namespace lumvar
