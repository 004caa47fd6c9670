/*
 * Runs a stereo plate reverb one sample at a time. Input passes through the low cut, electronics
 * and pre-delay into one recirculating tank per channel, then through echo, colour, high cut, EQ,
 * level, pan, width and gate. The prepare method sizes the delay lines and must run before any
 * audio, and it ends in reset, which selects the plate and snaps the smoothers. Each block then
 * refreshes plate, decay and filters in that order, because decay design needs the plate's
 * geometry and the output level needs the compensation that decay design stores.
 */
#include "effects/character/PlateReference.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using Model = PlateModel;

/** A cut of order 1, 2 (one section) or 4 (two). */
float cut (int order, FirstOrder<float>& first, Biquad<float> (&sections)[2], float x) noexcept
{
    // Each call advances only the filters its order uses: order 1 leaves both biquads untouched,
    // and order 2 leaves the second one untouched.
    if (order == 1)
        return first.process (x);
    x = sections[0].process (x);
    return order == 4 ? sections[1].process (x) : x;
}
} // namespace

// Empties the signal memory only. Geometry, loop gains, drift and the random generator stay, so a
// plate change silences the tank without restarting its modulation.
void PlateReference::Tank::clear()
{
    for (auto& line : diffusers)
        line.clear();
    for (int h = 0; h < 2; ++h)
    {
        for (auto* line : { &a1[h], &d1[h], &a2[h], &d2[h] })
            line->clear();
        // The feedback between the halves lives here rather than in a delay line, so old sound
        // would re-enter the loop if this were left out.
        cross[h] = 0.0f;
        for (auto& s : shelves[h])
            s.clear();
    }
}

const PlateLine& PlateReference::Tank::line (const PlateModel::Tap& tap) const noexcept
{
    // Anything other than lineD1 or lineA2 falls through to d2. The tap's half indexes the arrays
    // directly, so it must be 0 or 1.
    return tap.line == Model::lineD1 ? d1[tap.half] : tap.line == Model::lineA2 ? a2[tap.half] : d2[tap.half];
}

// Every id that this class later reads through v appears in this list.
PlateReference::PlateReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix,
         { "plate", "electronics", "decay", "preDelay", "modulation", "drive", "level", "lowCut", "highCut", "lowSlope",
           "highSlope", "eq", "eq1Gain", "eq1Freq", "eq1Q", "eq2Gain", "eq2Freq", "eq2Q", "width", "pan", "gate",
           "gateDepth" })
{
}

void PlateReference::prepare (double sampleRate, int)
{
    fs = sampleRate;
    // Capacities are set here once; setPlate changes the lengths without resizing, so these sizes
    // have to cover every plate.
    const auto echo = Model::echoSizes (fs, 0);
    for (int c = 0; c < 2; ++c)
    {
        auto& t = tanks[c];
        const auto sizes = Model::tankSizes (c, fs, 0);
        for (int k = 0; k < 4; ++k)
            t.diffusers[k].size (sizes.diffusers[k]);
        for (int h = 0; h < 2; ++h)
        {
            t.a1[h].size (sizes.a1[h]);
            t.d1[h].size (sizes.d1[h]);
            t.a2[h].size (sizes.a2[h]);
            t.d2[h].size (sizes.d2[h]);
        }
        preDelayLines[c].size (echo.preDelay);
        echoLines[c].size (echo.echo);
        for (int k = 0; k < 4; ++k)
            echoAllpasses[c][k].size (echo.allpass[k]);
    }
    // The echo allpass lengths depend on the sample rate alone, unlike echoLength, which setPlate
    // derives for each plate.
    for (int k = 0; k < 4; ++k)
        echoAllpassLength[k] = echo.allpassLength[k];

    design = Model::electronics (fs);
    for (int c = 0; c < 2; ++c)
    {
        tubePre[c].setCoefficients (design.tubePre);
        tubeDe[c].setCoefficients (design.tubeDe);
        solidDetector[c].setCoefficients (design.solidDetector);
    }
    for (auto* s : { &preGain, &postGain, &level, &width, &pan })
        s->reset (fs, Model::rampSeconds (fs));
    preDelay.reset (fs, Model::preDelayRampSeconds (fs));
    // No clamped plate index equals -1, so the reset below must go through setPlate. Otherwise,
    // preparing again at a new sample rate with the same plate would keep geometry computed for
    // the old rate.
    currentPlate = -1;
    reset();
}

void PlateReference::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        tanks[c].clear();
        for (auto& d : tanks[c].drift)
            d = {};
        // The seed depends only on the channel, so every reset restarts the same random sequence.
        tanks[c].random.setSeed (Model::seed (c));
        echoLines[c].clear();
        for (auto& a : echoAllpasses[c])
            a.clear();
        preDelayLines[c].clear();
        inputBlockers[c].reset();
        outputBlockers[c].reset();
        solidEnv[c] = 0.0f;
        for (auto* s : { &tubePre[c], &tubeDe[c], &solidDetector[c], &lowCut1[c], &highCut1[c] })
            s->clear();
        for (auto& b : colour[c])
            b.clear();
        for (auto* set : { &lowCut[c], &highCut[c], &bands[c] })
            for (auto& b : *set)
                b.clear();
    }
    gate.clear();

    // Current and target values are set together, so the first block after a reset starts at the
    // parameters' values instead of ramping to them.
    const auto t = Model::targets (v ("electronics"), v ("drive"), v ("preDelay"), v ("width"), v ("pan"), fs);
    preGain.setCurrentAndTargetValue (t.pre);
    postGain.setCurrentAndTargetValue (t.post);
    preDelay.setCurrentAndTargetValue (t.preDelay);
    width.setCurrentAndTargetValue (t.width);
    pan.setCurrentAndTargetValue (t.pan);

    const int p = juce::jlimit (0, Model::numPlates - 1, (int) v ("plate"));
    // With the plate unchanged its geometry still holds, and only the decay needs a forced
    // redesign.
    if (p == currentPlate)
        updateDecay (true);
    else
        setPlate (p);
    updateFilters();
    // This has to follow the plate and decay update, which sets levelCompensation.
    level.setCurrentAndTargetValue (dbToGainOrSilence (v ("level")) * levelCompensation);
}

void PlateReference::setPlate (int p)
{
    // Stored first because updateDecay, called at the end, designs for currentPlate.
    currentPlate = p;
    const auto delays = Model::shortDelays (p, fs);
    // Converts seconds to whole samples, with a minimum of one: 0.01 s at 48 kHz gives 480, and a
    // zero delay gives 1.
    echoLength = std::max (1, (int) std::lround (delays[1] * fs));
    extraPreDelay = (float) delays[0];
    for (int c = 0; c < 2; ++c)
    {
        echoLines[c].clear();
        for (auto& a : echoAllpasses[c])
            a.clear();
        // The new geometry must be in place before updateDecay reads its loop times. Clearing the
        // tank keeps the new read lengths from picking up the old plate's sound.
        tanks[c].geometry = Model::tankGeometry (c, fs, p);
        tanks[c].clear();
        for (int k = 0; k < Model::colourCount; ++k)
        {
            colour[c][k].setCoefficients (Model::colourSection (p, k, fs));
            colour[c][k].clear();
        }
    }
    updateDecay (true);
}

void PlateReference::updateDecay (bool force)
{
    // The loop is redesigned once the decay has moved by a ten-thousandth.
    const float d = juce::jlimit (0.0f, 1.0f, v ("decay"));
    // The comparison is with the last designed value, not the last block's, so slow movement adds
    // up. Two steps of 0.00006 skip the first time and redesign the second, at 0.00012.
    if (! force && std::abs (d - lastDecay) < 0.0001f)
        return;
    lastDecay = d;
    const auto voicing = Model::decayVoicing (currentPlate, v ("decay"));
    levelCompensation = voicing.levelCompensation;
    earlyGain = voicing.earlyGain;
    echoAmount = voicing.echoAmount;
    const auto rates = Model::loopRates (currentPlate, v ("decay"));
    for (auto& t : tanks)
        for (int h = 0; h < 2; ++h)
        {
            // Loss is designed per half because each has its own loop time: the same decay rates
            // need a different loss per pass when a pass takes longer.
            const auto loss = Model::loopLoss (rates, Model::shelfCorners (currentPlate), t.geometry.loopTime[h], fs);
            t.loopGain[h] = loss.gain;
            for (int k = 0; k < 5; ++k)
                t.shelves[h][k].setCoefficients (loss.shelves[k]);
        }
}

// Runs every block and replaces coefficients only. Both the first-order and biquad cuts are set
// whatever the slope, so cut can follow a change of order at once.
void PlateReference::updateFilters()
{
    const auto d = Model::filters ({ v ("lowCut"), v ("highCut"), v ("lowSlope"), v ("highSlope"), v ("eq1Gain"), v ("eq1Freq"),
                                     v ("eq1Q"), v ("eq2Gain"), v ("eq2Freq"), v ("eq2Q") },
                                   fs);
    lowOrder = d.lowOrder;
    highOrder = d.highOrder;
    for (int c = 0; c < 2; ++c)
    {
        lowCut1[c].setCoefficients (d.lowFirst);
        highCut1[c].setCoefficients (d.highFirst);
        for (int k = 0; k < 2; ++k)
        {
            lowCut[c][k].setCoefficients (d.lowCut);
            highCut[c][k].setCoefficients (d.highCut);
            bands[c][k].setCoefficients (d.bands[k]);
        }
    }
}

float PlateReference::tankSample (Tank& t, float x, float modulationScale) noexcept
{
    const auto& g = t.geometry;

    // Four input diffusers.
    float e[4];
    for (int k = 0; k < 4; ++k)
    {
        const float coefficient = Model::diffuserCoefficients[k];
        const float d = t.diffusers[k].read (g.diffuserLength[k]);
        // An allpass section: with a coefficient of 0.5 and an empty line, an input of 1 gives 0.5
        // at once, then 0.75 when the stored 1 returns. Each stage's output is kept in e for the
        // early taps.
        const float u = x - coefficient * d;
        t.diffusers[k].write (u);
        x = e[k] = coefficient * u + d;
    }

    // Two halves, each hearing the other's output of the sample before.
    float out[2];
    for (int h = 0; h < 2; ++h)
    {
        auto& m = t.drift[h];
        // The drift advances even when modulation is zero. Both halves draw from one generator, so
        // their order decides which numbers each receives.
        m.step (t.random, (float) fs, 1.0f / (0.15f * (float) fs), 0.06f / (float) fs);
        const float sine = std::sin (juce::MathConstants<float>::twoPi * m.phase);
        const float delay = Model::allpassDelay (sine, m.smoothed, modulationScale, g.a1Base[h]);

        out[h] = t.d2[h].read (g.d2Length[h]);
        const float a = t.a1[h].readFractional (delay);
        // The first allpass adds its feedback and subtracts its feedforward, the opposite signs to
        // the second allpass below.
        const float u = e[3] + t.cross[1 - h] + Model::firstAllpass * a;
        t.a1[h].write (u);
        float z = t.d1[h].read (g.d1Length[h]);
        t.d1[h].write (a - Model::firstAllpass * u);

        // The frequency-dependent loss: five first-order shelves and the broadband gain.
        for (auto& s : t.shelves[h])
            z = s.process (z);

        const float d = t.a2[h].read (g.a2Length[h]);
        const float w = z * t.loopGain[h] - Model::secondAllpass * d;
        t.a2[h].write (w);
        t.d2[h].write (Model::secondAllpass * w + d);
    }
    // Written only after both halves have run. Updating it inside the loop would let the second
    // half hear the first half's current sample and shorten that path by one.
    t.cross[0] = out[0], t.cross[1] = out[1];

    const auto tap = [&t] (const PlateModel::Tap& p) { return p.weight * t.line (p).read (p.position); };
    const auto& k = g.taps;
    // Only the extra tap, taps 0, 1 and 4 and the diffuser outputs are scaled by earlyGain; taps
    // 2, 3, 5 and 6 are added at full weight.
    const float early = tap (g.extra) + tap (k[0]) + tap (k[1]) + tap (k[4]) + g.diffuserWeight[0] * e[0]
                      + g.diffuserWeight[1] * e[1] + g.diffuserWeight[2] * e[2] + g.diffuserWeight[3] * e[3];
    return earlyGain * early + tap (k[2]) + tap (k[3]) + tap (k[5]) + tap (k[6]);
}

float PlateReference::echoSample (int c, float y) noexcept
{
    // The line is fed the tank's output and never its own, so this makes a single repeat, smeared
    // by four allpasses, rather than a feedback echo.
    float d = echoLines[c].read (echoLength);
    echoLines[c].write (y);
    for (int k = 0; k < 4; ++k)
    {
        auto& line = echoAllpasses[c][k];
        const float a = line.read (echoAllpassLength[k]);
        const float u = d - Model::echoAllpass * a;
        line.write (u);
        d = Model::echoAllpass * u + a;
    }
    return y + echoAmount * d;
}

void PlateReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // Channels beyond the second are left as they arrived.
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (n == 0 || channels == 0)
        return;

    const int p = juce::jlimit (0, Model::numPlates - 1, (int) v ("plate"));
    if (p != currentPlate)
        setPlate (p);
    updateDecay (false);
    updateFilters();

    const auto t = Model::targets (v ("electronics"), v ("drive"), v ("preDelay"), v ("width"), v ("pan"), fs);
    const int electronics = t.electronics;
    preGain.setTargetValue (t.pre);
    postGain.setTargetValue (t.post);
    // Reads levelCompensation, so it must stay after updateDecay; a decay change then reaches the
    // level through its ramp.
    level.setTargetValue (dbToGainOrSilence (v ("level")) * levelCompensation);
    preDelay.setTargetValue (t.preDelay);
    width.setTargetValue (t.width);
    pan.setTargetValue (t.pan);
    // The depth scales with the sample rate to keep the same swing in time: modulation 0.5 at 96
    // kHz gives 2 x 0.5 = 1.
    const float modulationScale = (float) fs / 48000.0f * juce::jlimit (0.0f, 1.0f, v ("modulation"));
    const bool eqOn = v.on ("eq");
    const auto gateSettings = Model::gateSettings (v ("gate"), v ("gateDepth"), fs);

    auto* outL = buffer.getWritePointer (0);
    auto* outR = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        // The dry pair is copied before the buffer is overwritten because the gate needs it at the
        // end. A mono buffer supplies both entries.
        const float in[2] = { outL[i], outR != nullptr ? outR[i] : outL[i] };

        // Input: low cut, the electronics, their DC blocker and the pre-delay.
        float x[2];
        // Smoothers advance once per sample, outside the channel loops, so both channels get the
        // same gain and ramps keep their length.
        const float pre = preGain.getNextValue();
        for (int c = 0; c < 2; ++c)
        {
            x[c] = cut (lowOrder, lowCut1[c], lowCut[c], in[c] * pre);
            // Mode 0 shapes between a filter pair, mode 1 uses the detector and its envelope, and
            // any other mode passes the signal through.
            if (electronics == 0)
                x[c] = tubeDe[c].process (Model::shape (true, tubePre[c].process (x[c])));
            else if (electronics == 1)
                x[c] = Model::solidSample (solidDetector[c], solidEnv[c], design, x[c]);
        }
        const float post = postGain.getNextValue();
        const float delay = preDelay.getNextValue() + extraPreDelay;
        for (int c = 0; c < 2; ++c)
        {
            preDelayLines[c].write (inputBlockers[c].process (x[c] * post, design.dcPole));
            x[c] = preDelayLines[c].readBack (delay);
        }

        // A network per channel (a mono buffer runs the left one), with its echo while the decay is short.
        float y[2];
        for (int c = 0; c < channels; ++c)
        {
            y[c] = tankSample (tanks[c], x[c], modulationScale);
            if (echoAmount > 0.0f)
                y[c] = echoSample (c, y[c]);
        }
        // Fills the right side so the stereo stages below also work for mono.
        if (channels == 1)
            y[1] = y[0];

        for (int c = 0; c < 2; ++c)
        {
            for (auto& s : colour[c])
                y[c] = s.process (y[c]);
            y[c] = cut (highOrder, highCut1[c], highCut[c], y[c]);
            if (eqOn)
                y[c] = bands[c][1].process (bands[c][0].process (y[c]));
        }

        // Level, then pan (a constant-power lean), then width (a rotation towards mono).
        const float gainOut = level.getNextValue();
        const float pv = pan.getNextValue();
        // At full pan the angle is a quarter of pi, so the side being left keeps 0.707 of its
        // signal and 0.707 of it is added to the other.
        const float panAngle = std::abs (pv) * juce::MathConstants<float>::pi * 0.25f;
        float l = y[0] * gainOut, r = y[1] * gainOut;
        if (pv > 0.0f)
        {
            // The receiving side is updated first because it needs the other side's value before
            // that is scaled down.
            r = r + std::sin (panAngle) * l;
            l = std::cos (panAngle) * l;
        }
        else if (pv < 0.0f)
        {
            l = l + std::sin (panAngle) * r;
            r = std::cos (panAngle) * r;
        }
        // Width 1 gives an angle of zero and leaves the pair alone; width 0 gives a quarter of pi,
        // making both sides 0.707 x (l + r).
        const float phi = (1.0f - width.getNextValue()) * juce::MathConstants<float>::pi * 0.25f;
        const float mixedL = std::cos (phi) * l + std::sin (phi) * r;
        const float mixedR = std::cos (phi) * r + std::sin (phi) * l;

        // The gate follows the dry input's power.
        const float gateGain = gateSettings.on ? gate.gain (gateSettings, in[0], in[1]) : 1.0f;

        // The tube and solid curves are asymmetric; their DC is taken out at the output.
        float o[2] = { mixedL * gateGain, mixedR * gateGain };
        // With electronics 2 or above the blocker is bypassed and held reset, so it starts from a
        // cleared state when another mode returns.
        for (int c = 0; c < channels; ++c)
            o[c] = electronics < 2 ? outputBlockers[c].process (o[c], design.dcPole) : (outputBlockers[c].reset(), o[c]);
        outL[i] = o[0];
        if (outR != nullptr)
            outR[i] = o[1];
    }
}
} // namespace lumvar
