#include "effects/echo/EchoChamberReference.h"

#include "dsp/DelayRing.h"
#include "dsp/DspMath.h"
#include "effects/echo/EchoStyles.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float sqrt2 = 1.41421356237f;
enum Mode : int { single = 0, dual, pingPong, rhythm };

constexpr float diffuserLengthsMs[2][4] = { { 19.21f, 23.25f, 31.21f, 40.17f }, { 28.15f, 30.73f, 32.40f, 42.94f } };
constexpr float highCutKnobs[3] = { 0.25f, 0.5f, 1.0f };
constexpr float lowCutKnobs[3] = { 0.3f, 0.6f, 1.0f };

float lowBandHz (float knob) { return std::exp ((knob - 0.9f) * 6.72f) * 1000.0f; }
float midBandHz (float knob) { return std::pow (10.0f, knob * 2.38f) * 19.8f; }
float highBandHz (float knob) { return std::exp ((knob - 0.5f) * 2.946f) * 2300.0f; }
float midBandQ (float knob) { return std::pow (10.0f, (knob - 0.5f) * (knob < 0.5f ? 1.2f : 2.4f)) * 1.03f; }

std::uint32_t nextSeed (std::uint32_t seed) noexcept { return seed * 1664525u + 1013904223u; }
float seedValue (std::uint32_t seed) noexcept { return (float) (seed >> 8) * (1.0f / 8388608.0f) - 1.0f; }

float softClipAboveOne (float x) noexcept
{
    const float a = std::abs (x);
    return a <= 1.0f ? x : std::copysign (1.0f + std::tanh (a - 1.0f), x);
}

float finalLimit (float x) noexcept
{
    const float a = std::abs (x);
    return a <= 1.0f ? x : std::copysign (1.0f + 0.6f * std::tanh ((a - 1.0f) / 0.6f), x);
}

struct Cut
{
    float hz, depthDb;
};

Cut cutCurve (float knob, float start, const float (&knobs)[3], const float (&hz)[3], const float (&db)[3]) noexcept
{
    if (knob <= start)
        return { hz[0], 0.0f };
    if (knob <= knobs[0])
        return { hz[0], (knob - start) * db[0] / (knobs[0] - start) };
    const int lo = knob <= knobs[1] ? 0 : 1;
    const float u = juce::jlimit (0.0f, 1.0f, (knob - knobs[lo]) / (knobs[lo + 1] - knobs[lo]));
    return { hz[lo] * std::pow (hz[lo + 1] / hz[lo], u), db[lo] + (db[lo + 1] - db[lo]) * u };
}

float makeupGain (float drive, float threshold, float rate, float maximum) noexcept
{
    const float over = 20.0f * std::log10 (std::max (drive, 0.000001f)) - threshold;
    return over <= 0.0f ? 1.0f : dbToGain (std::min (maximum, over * rate));
}

Biquad<float> sectionOf (const echochamber::Coefficients& c) noexcept
{
    Biquad<float> s;
    s.setCoefficients ((float) c.b0, (float) c.b1, (float) c.b2, (float) c.a1, (float) c.a2);
    return s;
}

void design (Biquad<float>& s, const echochamber::Coefficients& c) noexcept { s.copyCoefficients (sectionOf (c)); }
} // namespace

template <int capacity>
void EchoChamberReference::Chain<capacity>::add (Section d) noexcept
{
    if (count < capacity)
        sections[count++].copyCoefficients (d);
}

template <int capacity>
float EchoChamberReference::Chain<capacity>::process (float x) noexcept
{
    for (int k = 0; k < count; ++k)
        x = sections[k].process (x);
    return x;
}

template <int capacity>
void EchoChamberReference::Chain<capacity>::clear() noexcept
{
    for (auto& s : sections)
        s.clear();
}

float EchoChamberReference::Diffuser::process (float x, const int* lengths, float d) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        auto& b = buffers[k];
        const int len = std::min (std::max (lengths[k], 1), (int) b.size());
        int& i = index[k];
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
           "primeShift" })
{
}

double EchoChamberReference::delaySeconds (float timeMs, float division) const noexcept
{
    double seconds = timeMs * 0.001;
    if (v.on ("sync"))
    {
        const double bpm = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0);
        const int i = std::isfinite (division) ? (int) juce::jlimit (-1.0f, 100.0f, division) : 0;
        seconds = EchoChamberEffect::divisionRow (i).beats * 60.0 / bpm;
    }
    return juce::jlimit (0.0, 5.0, seconds);
}

void EchoChamberReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lineLength = (int) std::floor (6.8 * sampleRate) + 8;
    wobbleLength = (int) std::floor (0.26 * sampleRate) + 8;
    const int allpass = (int) std::floor (0.045 * sampleRate) + 2;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto* line : { &inputLine[ch], &loopA[ch], &loopB[ch] })
            line->assign ((size_t) lineLength, 0.0f);
        wobbleLine[ch].assign ((size_t) wobbleLength, 0.0f);
        for (auto* d : { &diffuserA[ch], &diffuserB[ch], &outputDiffuser[ch] })
            for (auto& b : d->buffers)
                b.assign ((size_t) allpass, 0.0f);
    }
    delayCoefficient = (float) (1.0 - std::exp (-10.0 / sampleRate));
    attack = (float) (1.0 - std::exp (-1.0 / (0.0002 * sampleRate)));
    release = (float) (1.0 - std::exp (-1.0 / (0.06 * sampleRate)));
    dcPole = (float) std::exp (-31.41592653589793 / sampleRate);
    const int ramp = (int) std::floor (0.05 * sampleRate);
    for (auto* s : { &loopGain, &inputGain, &outputGain, &widthKnob, &diffusionKnob, &loopDrive, &outputDrive, &wobbleDepth })
        s->reset (ramp);
    reset();
}

void EchoChamberReference::reset()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto* line : { &inputLine[ch], &loopA[ch], &loopB[ch], &wobbleLine[ch] })
            std::fill (line->begin(), line->end(), 0.0f);
        for (auto* bank : { &bankA[ch], &bankB[ch] })
        {
            for (auto* s : { &bank->decayLow, &bank->decayPeak, &bank->decayHigh, &bank->highCut })
                s->clear();
            bank->band.clear(), bank->saturationLowPass.clear(), bank->lowCut.clear();
        }
        for (auto& s : outputTone[ch])
            s.clear();
        rhythmHighCut[ch].clear(), preFilter[ch].clear();
        styleFilters[ch].clear(), outputSatLowPass[ch].clear();
        for (auto* d : { &diffuserA[ch], &diffuserB[ch], &outputDiffuser[ch] })
        {
            for (auto& b : d->buffers)
                std::fill (b.begin(), b.end(), 0.0f);
            std::fill (std::begin (d->index), std::end (d->index), 0);
        }
        satA[ch] = satB[ch] = satOut[ch] = {};
        outputBlockers[ch].reset();
        wobblePhase[ch] = 0.0, wobbleHeld[ch] = wobblePrevious[ch] = wobbleCurrent[ch] = 0.0f;
    }
    writeIndex = wobbleIndex = 0;
    firstBlock = true;
    wobbleSeed[0] = 74565u, wobbleSeed[1] = 424090u;

    loopGain.setCurrentAndTargetValue (EchoChamberEffect::feedbackGain (v ("feedback")));
    inputGain.setCurrentAndTargetValue (dbToGainOrSilence (v ("input")));
    outputGain.setCurrentAndTargetValue (dbToGainOrSilence (v ("output")));
    widthKnob.setCurrentAndTargetValue (v ("width"));
    diffusionKnob.setCurrentAndTargetValue (v ("diffAmount"));
    wobbleDepth.setCurrentAndTargetValue (0.0f);
    loopDrive.setCurrentAndTargetValue (1.0f);
    outputDrive.setCurrentAndTargetValue (1.0f);
}

void EchoChamberReference::updateBlock (int newMode)
{
    using namespace echochamber;
    const double sr = sampleRate;
    mode = newMode;

    // Loop tone.
    const float lowHz = lowBandHz (v ("lowFreq")), midHz = midBandHz (v ("midFreq")), highHz = highBandHz (v ("highFreq"));
    const float midQ = midBandQ (v ("midRes"));
    const float decayDb[3] = { EchoChamberEffect::bandGainDb (v ("lowDecay")), EchoChamberEffect::plainGainDb (v ("midDecay")),
                               EchoChamberEffect::plainGainDb (v ("highDecay")) };
    for (int ch = 0; ch < 2; ++ch)
        for (auto* bank : { &bankA[ch], &bankB[ch] })
        {
            design (bank->decayLow, makeLowShelf (lowHz, decayDb[0], sr));
            design (bank->decayPeak, makePeak (midHz, midQ, decayDb[1], sr));
            design (bank->decayHigh, makeHighShelf (highHz, decayDb[2], sr));
        }

    // The style's own voicing, or the saturation type's filters when the type is not the style's.
    const int styleIndex = juce::jlimit (0, numEchoStyles - 1, (int) v ("style"));
    const int type = juce::jlimit (0, numSatTypes - 1, (int) v ("satType"));
    const auto& style = echoStyles[styleIndex];
    const auto& typeCurve = satCurves[type];
    outputSatGain = 1.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        styleFilters[ch].count = outputSatLowPass[ch].count = 0;
        bankA[ch].saturationLowPass.count = bankB[ch].saturationLowPass.count = 0;
        if (type == style.ownSatType())
            for (int k = 0; k < std::min (style.filterCount, 4); ++k)
            {
                const auto& f = style.filters[k];
                styleFilters[ch].add (sectionOf (f.kind == 0   ? makeLowPass (f.frequency, f.q, sr)
                                                 : f.kind == 1 ? makeHighPass (f.frequency, f.q, sr)
                                                               : makePeak (f.frequency, f.q, f.gainDb, sr)));
            }
        else
        {
            if (typeCurve.outputLowPass > 0.0f)
                outputSatLowPass[ch].add (sectionOf (makeLowPass (typeCurve.outputLowPass, typeCurve.outputQ, sr)));
            outputSatGain = dbToGainOrSilence (typeCurve.outputGainDb);
            for (auto* bank : { &bankA[ch], &bankB[ch] })
                for (float hz : { typeCurve.loopLowPass1, typeCurve.loopLowPass2 })
                    if (hz > 0.0f)
                        bank->saturationLowPass.add (sectionOf (makeOnePoleLowPass (hz, sr)));
        }
    }

    // Band limits: Butterworth edges whose first pair may take its own Q; a steeper input edge than the loop's
    // comes from a pre-filter on the input.
    const int lowOrder = juce::jlimit (0, 6, juce::roundToInt (v ("bandLowOrder")));
    const int highOrder = juce::jlimit (0, 6, juce::roundToInt (v ("bandHighOrder")));
    const float lowQ = v ("bandLowQ"), loopQ = v ("bandLowLoopQ"), highQ = v ("bandHighQ");
    preFilterOn = lowOrder >= 2 && lowQ > 0.0f && loopQ > 0.0f && lowQ > loopQ;
    if (preFilterOn)
        for (auto& s : preFilter)
            design (s, makeQReshape (v ("bandLow"), loopQ, lowQ, sr));
    const float firstLowQ = preFilterOn ? loopQ : lowQ;
    const float hi = v ("bandHigh"), lo = v ("bandLow");
    for (int ch = 0; ch < 2; ++ch)
        for (auto* bank : { &bankA[ch], &bankB[ch] })
        {
            auto& band = bank->band;
            band.count = 0;
            const auto butterworth = [&] (int order, float firstQ, auto pair, auto onePole)
            {
                for (int a = 0; a < order / 2 && band.count < 6; ++a)
                {
                    double q = 1.0 / (2.0 * std::sin ((2 * a + 1) * pi / (2.0 * order)));
                    if (a == 0 && firstQ > 0.0f)
                        q = firstQ;
                    band.add (sectionOf (pair (q)));
                }
                if (order % 2 == 1)
                    band.add (sectionOf (onePole()));
            };
            butterworth (highOrder, highQ, [&] (double q) { return makeLowPass (hi, q, sr); }, [&] { return makeOnePoleLowPass (hi, sr); });
            butterworth (lowOrder, firstLowQ, [&] (double q) { return makeHighPass (lo, q, sr); }, [&] { return makeOnePoleHighPass (lo, sr); });
        }
    bandTrimGain = dbToGainOrSilence (v ("bandTrim"));

    // Output tone.
    for (auto& tone : outputTone)
    {
        design (tone[0], makeLowShelf (lowHz, EchoChamberEffect::bandGainDb (v ("lowGain")), sr));
        design (tone[1], makePeak (midHz, midQ, EchoChamberEffect::plainGainDb (v ("midGain")), sr));
        design (tone[2], makeHighShelf (highHz, EchoChamberEffect::plainGainDb (v ("highGain")), sr));
    }
    loopTrim = dbToGain (-std::max ({ 0.0f, decayDb[0], decayDb[1], decayDb[2] }));

    // High and low cut along the style's curves, scaled by the depth and frequency controls.
    auto hc = cutCurve (v ("highCut"), 0.0f, highCutKnobs, style.highCutHz, style.highCutDb);
    hc.depthDb *= v ("hcDepth") / std::min (style.highCutDb[2], -0.1f);
    hc.hz *= v ("hcFreq") / style.highCutHz[2];
    auto lc = cutCurve (v ("lowCut"), 0.12f, lowCutKnobs, style.lowCutHz, style.lowCutDb);
    lc.depthDb *= v ("lcDepth") / std::min (style.lowCutDb[2], -0.1f);
    lc.hz *= v ("lcFreq") / style.lowCutHz[2];
    const bool highCutActive = hc.depthDb < -0.01f;
    const auto highCut = toShelf (makeOnePoleLowPass (hc.hz, sr), dbToGain (hc.depthDb));
    rhythmHighCutOn = mode == rhythm && highCutActive;
    highCutOn = mode != rhythm && highCutActive;
    for (int ch = 0; ch < 2; ++ch)
    {
        if (rhythmHighCutOn)
            design (rhythmHighCut[ch], highCut);
        for (auto* bank : { &bankA[ch], &bankB[ch] })
        {
            if (highCutOn)
                design (bank->highCut, highCut);
            bank->lowCut.count = 0;
            if (lc.depthDb < -0.01f)
                for (int k = 0; k < std::min (style.lowCutStages, 2); ++k)
                    bank->lowCut.add (sectionOf (toShelf (makeOnePoleHighPass (lc.hz, sr), dbToGain (lc.depthDb))));
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        int sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += diffuserLengths[c][k] = std::max ((int) std::round (v ("diffSize") * diffuserLengthsMs[c][k] * 0.001 * sr), 1);
        diffuserSum[c] = (float) sum;
    }

    // Delay targets, seconds.
    const double bpm = tempo.bpm.load (std::memory_order_relaxed);
    const float d1 = (float) delaySeconds (v ("time"), v ("division"));
    const float d2 = (float) delaySeconds (v ("time2"), v ("division2"));
    float off = v ("offset") * 0.001f;
    const bool primeOn = v.on ("prime") && mode <= dual;
    const float primeShift = v ("primeShift");
    const float fbMix = v ("fbMix");
    if (mode == single && primeOn)
        off *= 0.757f;
    const auto pos = [] (float x) { return std::max (x, 0.0f); };
    float* base = baseTarget;
    float* second = secondTarget;
    float* first = firstOffset;
    if (mode == dual && fbMix > 0.02f)
    {
        const float p = ! primeOn ? 0.0f
                        : primeShift >= 0.0f ? primeShift * 0.001f * 0.5f
                                             : 0.5f * std::min (0.00975f, 0.2f * pos (std::min (d2 + off / 2, d1 - off / 2)));
        base[0] = second[0] = pos (d1 - off / 2 - p);
        base[1] = second[1] = pos (d2 + off / 2 - p);
        first[0] = first[1] = -p;
    }
    else if (mode <= dual)
    {
        const float f = mode == single ? d1 : d2, k = 1.25f * off;
        base[0] = pos (d1 - k), base[1] = f + k, second[0] = d1 + k, second[1] = pos (f - k);
        first[0] = pos (d1 - 0.5f * off) - base[0];
        first[1] = (f + 0.5f * off) - base[1];
        if (primeOn)
        {
            float p = primeShift >= 0.0f ? primeShift * 0.001f
                                         : std::min (0.00975f, 0.2f * std::min ({ second[1], base[1], second[0], base[0] }));
            p = std::max (p, 0.0f);
            second[0] = pos (second[0] - p), second[1] = pos (second[1] - p);
            first[0] = pos (base[0] + first[0] - p) - base[0];
            first[1] = pos (base[1] + first[1] - p) - base[1];
        }
    }
    else if (mode == pingPong)
    {
        base[0] = base[1] = d1, second[0] = off + d2, second[1] = d1;
        first[0] = first[1] = 0.0f;
    }
    else
    {
        RhythmSettings s;
        s.sync = v.on ("sync");
        s.lengthBeatsIndex = (int) v ("lengthBeats");
        s.lengthMs = v ("rhythmLength");
        s.repeats = (int) std::nearbyint (v ("repeats"));
        s.warp = v ("warp");
        s.shape = (int) v ("rhythmShape");
        s.shapeAmount = v ("shapeAmount");
        s.panShape = (int) v ("panShape");
        s.accent = v ("accent");
        s.prime = v.on ("prime");
        s.primeShiftSeconds = primeShift >= 0.0f ? primeShift * 0.001f : -1.0f;
        s.patternOn = v.on ("pattern");
        static const char* const steps[16] = { "step1", "step2",  "step3",  "step4",  "step5",  "step6",  "step7",  "step8",
                                               "step9", "step10", "step11", "step12", "step13", "step14", "step15", "step16" };
        for (int i = 0; i < 16; ++i)
            s.steps[i] = v (steps[i]);
        taps = EchoChamberEffect::computeRhythm (s, bpm, d1, off);
        for (int ch = 0; ch < 2; ++ch)
            base[ch] = second[ch] = taps.loopLength, first[ch] = 0.0f;
    }
    grooveAmount = v ("groove") - 0.5f;
    if (mode == rhythm)
    {
        const float swing = (float) sr * taps.leftDelay[0] * grooveAmount * 0.5f;
        for (int j = 0; j < taps.count; ++j)
        {
            const float extra = j % 2 == 0 ? swing : 0.0f;
            tapPosition[0][j] = (float) sr * taps.leftDelay[j] + extra;
            tapPosition[1][j] = (float) sr * taps.rightDelay[j] + extra;
        }
    }
    if (firstBlock)
    {
        smoothedBase[0] = base[0], smoothedBase[1] = base[1];
        firstBlock = false;
    }
    // The second delays keep their distance from the gliding base.
    for (int ch = 0; ch < 2; ++ch)
        smoothedSecond[ch] = second[ch] - base[ch] + smoothedBase[ch];

    // Accents, cross-feed and balance.
    for (int i = 0; i < 2; ++i)
    {
        const float a = mode == dual && i == 1 ? v ("accent2") : v ("accent");
        gainOdd[i] = mode == pingPong ? 1.0f : dbToGain (-40.0f * std::max (a - 0.5f, 0.0f));
        gainEven[i] = mode == pingPong ? 1.0f : dbToGain (-40.0f * std::max (0.5f - a, 0.0f));
    }
    const float theta = mode == dual ? fbMix * (float) pi / 2.0f : 0.0f;
    sinTheta = std::sin (theta), cosTheta = std::cos (theta);
    fbMixOn = mode == dual && fbMix > 0.02f;
    crossFb = sinTheta > 0.0f && v ("feedback") > 0.02f;
    const float fbBal = mode == dual ? v ("fbBal") : 0.5f;
    bal[0] = std::min (2.0f * (1.0f - fbBal), 1.0f), bal[1] = std::min (2.0f * fbBal, 1.0f);
    const float phi = (mode == single ? 0.5f : v ("balance")) * (float) pi / 2.0f;
    gainLeft = sqrt2 * std::cos (phi), gainRight = sqrt2 * std::sin (phi);
    feelShift = (float) (sr * EchoChamberEffect::feelSeconds (v ("feel"), bpm));

    // Saturation.
    const auto& curve = type == customSatType ? styleSatCurves[styleIndex] : typeCurve;
    shape = SatShape::from (curve, v ("satClip"));
    makeupThreshold = curve.makeupThresholdDb + v ("mkShift");
    makeupRate = v ("mkRate");
    makeupMax = std::max (curve.makeupMaxDb + v ("mkMax"), 0.0f);
    trimSquared = dbToGain (curve.trimDb) * dbToGain (curve.trimDb);
    diffLoop = v.on ("diffLoop"), wobFB = v.on ("wobFB"), wobOut = v.on ("wobOut");
    crossCompensated = diffLoop && fbMixOn;
    wobShape = juce::jlimit (0, 3, (int) v ("wobShape"));

    // Wobble.
    wobRate = std::pow (5000.0, (double) v ("wobRate")) * 0.01;
    const float depthKnob = v ("wobDepth");
    const double cents = depthKnob < 0.01f ? 0.0 : 1200.0 * std::exp ((depthKnob - 1.0) * 9.2);
    const double depthSeconds = std::min ((std::pow (2.0, cents / 1200.0) - 1.0) / (2.0 * pi * wobRate), 0.25);
    const float sync = v ("wobSync");
    locked = sync >= 0.5f;
    lockOffset = sync - 0.5;
    lockCos = (float) std::cos (2.0 * pi * lockOffset);
    driftRate = wobRate * (1.0 + (0.5 - sync) * 0.2);

    // Short echoes and the dual loops fade out below 5 % feedback instead of resting at its gain.
    const float feedback = v ("feedback");
    float g = EchoChamberEffect::feedbackGain (feedback);
    const float shortest = mode == rhythm ? taps.loopLength : mode == dual ? std::min (d1, d2) : d1;
    if ((shortest < 0.02f || mode == dual) && feedback < 0.05f)
        g = EchoChamberEffect::feedbackGain (0.05f) * feedback / 0.05f;
    loopGain.setTargetValue (g);
    inputGain.setTargetValue (dbToGainOrSilence (v ("input")));
    outputGain.setTargetValue (dbToGainOrSilence (v ("output")));
    widthKnob.setTargetValue (v ("width"));
    diffusionKnob.setTargetValue (v ("diffAmount"));
    wobbleDepth.setTargetValue ((float) (sr * depthSeconds));
    loopDrive.setTargetValue (dbToGain ((v ("decaySat") - 0.5f) * 48.0f));
    outputDrive.setTargetValue (dbToGain ((v ("outSat") - 0.5f) * 48.0f + v ("saturation") * 30.0f));
}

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
    const auto curve = [this] (float value) { return shape.curveLanes (echochamber::splat (value))[0]; };
    const float in = x * drive;
    float y;
    if (shape.envelope)
    {
        // The curve shapes a followed envelope, and the signal follows its gain.
        const float a = std::abs (in);
        state.envelope += (a - state.envelope) * (a > state.envelope ? attack : release);
        y = state.envelope > 1e-9f ? in * curve (state.envelope) / state.envelope : in;
    }
    else
    {
        y = curve (in);
        if (shape.asymmetric)
        {
            y = shape.asymmetry * y * y + y;
            const float out = y - state.dcIn + dcPole * state.dcOut;
            state.dcIn = y;
            y = state.dcOut = out;
        }
    }
    return y * scale;
}

float EchoChamberReference::processLoop (LoopBank& bank, Diffuser* diffuser, SatState& sat, int ch, float x) noexcept
{
    float y = saturate (sat, x, loopDriveNow, loopScaleNow);
    y = bank.decayLow.process (y);
    y = bank.decayPeak.process (y);
    y = bank.decayHigh.process (y);
    if (diffuser != nullptr)
    {
        y = bank.lowCut.process (y);
        y = bank.band.process (y);
    }
    y = bank.saturationLowPass.process (y);
    if (highCutOn)
        y = bank.highCut.process (y);
    if (diffuser != nullptr && diffLoop)
        y = diffuser->process (y, diffuserLengths[ch], diffusionNow);
    return y;
}

float EchoChamberReference::outputChain (int ch, float x, float wobbleOffset) noexcept
{
    if (! diffLoop)
        x = outputDiffuser[ch].process (x, diffuserLengths[ch], diffusionNow);
    for (auto& s : outputTone[ch])
        x = s.process (x);
    x = styleFilters[ch].process (x);
    x = saturate (satOut[ch], x, outputDriveNow, outputScaleNow);
    if (outputSatLowPass[ch].count == 1)
        x = outputSatLowPass[ch].process (x) * outputSatGain;
    if (wobOut)
    {
        auto& line = wobbleLine[ch];
        line[(size_t) wobbleIndex] = x;
        const double position = juce::jlimit (2.0, (double) wobbleLength - 3.0, depthNow * 0.5 + 2.0 + wobbleOffset);
        x = read (line, wobbleIndex, position);
    }
    return finalLimit (x * outputGainNow * bandTrimGain);
}

void EchoChamberReference::wobbleStep (float offsets[2]) noexcept
{
    const double sr = sampleRate;
    const bool sampleHold = wobShape == 1;
    const bool needShape = depthNow != 0.0f;
    const auto advance = [&] (int ch, double rate)
    {
        double& phase = wobblePhase[ch];
        phase += rate / sr;
        if (! (phase >= 1.0))
            return false;
        phase -= std::floor (phase);
        wobblePrevious[ch] = wobbleCurrent[ch];
        wobbleSeed[ch] = nextSeed (wobbleSeed[ch]);
        wobbleCurrent[ch] = seedValue (wobbleSeed[ch]);
        return true;
    };
    const auto shapeAt = [&] (int ch, double phase)
    {
        switch (wobShape)
        {
            case 0: return wobblePrevious[ch] + (wobbleCurrent[ch] - wobblePrevious[ch]) * (float) (0.5 - 0.5 * std::cos (pi * phase));
            case 1: return wobbleCurrent[ch];
            case 2: return (float) std::sin (2.0 * pi * phase);
            default: return std::tanh (4.0f * (float) std::sin (2.0 * pi * phase));
        }
    };

    if (advance (0, wobRate) && locked)
        wobblePrevious[1] = wobblePrevious[0], wobbleCurrent[1] = wobbleCurrent[0];
    float value[2] {};
    value[0] = sampleHold || needShape ? shapeAt (0, wobblePhase[0]) : 0.0f;
    if (locked)
    {
        wobblePhase[1] = wobblePhase[0] + lockOffset;
        wobblePhase[1] -= std::floor (wobblePhase[1]);
        if (wobShape <= 1)
            value[1] = value[0] * lockCos;
        else if (needShape)
            value[1] = shapeAt (1, wobblePhase[1]);
    }
    else
    {
        advance (1, driftRate);
        value[1] = sampleHold || needShape ? shapeAt (1, wobblePhase[1]) : 0.0f;
    }
    const float follow = (float) std::min (40.0 * wobRate / sr, 1.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        if (sampleHold)
            value[ch] = wobbleHeld[ch] += (value[ch] - wobbleHeld[ch]) * follow;
        offsets[ch] = value[ch] * (depthNow * 0.5f);
    }
}

void EchoChamberReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || lineLength == 0)
        return;

    updateBlock (juce::jlimit (0, 3, (int) v ("mode")));
    const double sr = sampleRate;
    const double top = (double) lineLength - 3.0;
    float* io[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    float width = 1.0f, norm = 1.0f, kL = 1.0f, kR = 1.0f, diffusionFactor = 1.0f;
    const auto stepSmoothed = [] (Smoothed& s, float& now) { const bool moving = s.isSmoothing(); now = s.getNextValue(); return moving; };

    for (int i = 0; i < numSamples; ++i)
    {
        const bool start = i == 0;
        float fb, inG, widthNow, diffKnobNow;
        stepSmoothed (loopGain, fb);
        stepSmoothed (inputGain, inG);
        stepSmoothed (outputGain, outputGainNow);
        if (stepSmoothed (widthKnob, widthNow) || start)
        {
            const float knob = juce::jlimit (0.0f, 1.0f, widthNow);
            width = EchoChamberEffect::widthAmount (knob);
            norm = std::sqrt (2.0f / (1.0f + width * width));
            kL = kR = 1.0f;
            if (mode == single && knob < 0.5f)
            {
                const float s = std::min (2.1f * std::sin (knob * (float) pi / 3.0f), 1.0f);
                kL = std::sqrt (2.0f - s * s), kR = s;
            }
        }
        if (stepSmoothed (diffusionKnob, diffKnobNow) || start)
        {
            diffusionNow = EchoChamberEffect::diffusionCoefficient (diffKnobNow);
            diffusionFactor = 1.0f - (1.0f - 0.1f * diffusionNow) * diffusionNow * diffusionNow;
        }
        const bool drivesMoving = stepSmoothed (loopDrive, loopDriveNow) | stepSmoothed (outputDrive, outputDriveNow);
        if (drivesMoving || start)
        {
            loopScaleNow = 1.0f / loopDriveNow;
            outputScaleNow = trimSquared * makeupGain (loopDriveNow, makeupThreshold, makeupRate, makeupMax)
                             * makeupGain (outputDriveNow, makeupThreshold, makeupRate, makeupMax) / outputDriveNow;
        }
        stepSmoothed (wobbleDepth, depthNow);

        for (int ch = 0; ch < 2; ++ch)
        {
            smoothedBase[ch] += (baseTarget[ch] - smoothedBase[ch]) * delayCoefficient;
            smoothedSecond[ch] += (secondTarget[ch] - smoothedSecond[ch]) * delayCoefficient;
        }

        float wobble[2];
        wobbleStep (wobble);

        float x[2];
        x[0] = io[0][i] * inG;
        x[1] = (io[1] != nullptr ? io[1][i] : io[0][i]) * inG;
        if (mode == pingPong)
            x[0] = (x[0] + x[1]) * 0.5f, x[1] = 0.0f;

        float wetOdd[2] {}, wetEven[2] {};
        const float outputCompensation = wobOut ? depthNow * 0.5f + 2.0f : 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const int other = 1 - ch;
            const double base = sr * smoothedBase[ch], second = sr * smoothedSecond[ch];
            const double groove = (mode == pingPong ? base : 0.5 * (base + second)) * grooveAmount * 0.5;
            const double wob = wobFB ? wobble[ch] : 0.0f;
            const double diffComp = diffusionFactor * diffuserSum[ch];
            const double loopRead = juce::jlimit (2.0, top, (mode == rhythm ? 0.0 : groove) + base + wob - (diffLoop ? diffComp : 0.0));
            const double crossRead = juce::jlimit (2.0, top, second - groove + wob - (crossCompensated ? diffComp : 0.0));

            float in = x[ch];
            if (preFilterOn)
                in = preFilter[ch].process (in);
            inputLine[ch][(size_t) writeIndex] = in;

            if (mode == rhythm)
            {
                const double shift = feelShift + wob - diffComp - outputCompensation;
                const double low = taps.panned ? 2.0 : 1.0;
                float sum = 0.0f;
                for (int j = 0; j < taps.count; ++j)
                {
                    const double p = juce::jlimit (low, top, (double) tapPosition[ch][j] + shift);
                    const float tap = taps.panned ? 0.5f * (read (inputLine[0], writeIndex, p) + read (inputLine[1], writeIndex, p))
                                                  : read (inputLine[ch], writeIndex, p);
                    sum += tap * (ch == 0 ? taps.leftGain[j] : taps.rightGain[j]);
                }
                if (rhythmHighCutOn)
                    sum = rhythmHighCut[ch].process (sum);
                const float yA = processLoop (bankA[ch], &diffuserA[ch], satA[ch], ch, sum + fb * read (loopA[ch], writeIndex, loopRead));
                loopA[ch][(size_t) writeIndex] = softClipAboveOne (yA * loopTrim);
                wetOdd[ch] = yA;
                continue;
            }

            const double firstRead = juce::jlimit (1.0, top, sr * firstOffset[ch] + base + feelShift + groove + wob - diffComp - outputCompensation);
            const float tap = read (inputLine[ch], writeIndex, firstRead);
            const float sgn = ch == 0 ? sinTheta : -sinTheta;
            float yA, yB;
            if (crossFb)
            {
                const float inA = tap + (read (loopB[ch], writeIndex, loopRead) * cosTheta + sgn * read (loopB[other], writeIndex, loopRead)) * bal[ch] * fb;
                yA = processLoop (bankA[ch], &diffuserA[ch], satA[ch], ch, inA);
                const float inB = (read (loopA[ch], writeIndex, crossRead) * cosTheta + sgn * read (loopA[other], writeIndex, crossRead)) * fb;
                yB = processLoop (bankB[ch], fbMixOn ? &diffuserB[ch] : nullptr, satB[ch], ch, inB);
                wetEven[ch] = yB * bal[ch];
            }
            else
            {
                const float fA = mode == pingPong ? fb : fb * cosTheta;
                const float fB = mode == pingPong ? 1.0f : fb * cosTheta * bal[ch];
                float extra = 0.0f;
                if (sinTheta > 0.0f)
                    extra = read (loopA[other], writeIndex, loopRead) * bal[other] + sgn * read (loopB[other], writeIndex, loopRead);
                yA = processLoop (bankA[ch], &diffuserA[ch], satA[ch], ch, tap + fA * read (loopB[ch], writeIndex, loopRead) + extra * fb);
                const float a = read (loopA[ch], writeIndex, crossRead) * fB;
                yB = mode == pingPong ? a / loopTrim : processLoop (bankB[ch], fbMixOn ? &diffuserB[ch] : nullptr, satB[ch], ch, a);
                wetEven[ch] = yB;
            }
            loopA[ch][(size_t) writeIndex] = softClipAboveOne (yA * loopTrim);
            loopB[ch][(size_t) writeIndex] = softClipAboveOne (yB * loopTrim);
            wetOdd[ch] = yA;
        }
        if (++writeIndex >= lineLength)
            writeIndex = 0;

        float o[2];
        if (mode == rhythm)
            o[0] = wetOdd[0], o[1] = wetOdd[1];
        else if (mode == pingPong)
            o[0] = (wetOdd[0] + wetOdd[1] + wetEven[1]) * gainLeft, o[1] = wetEven[0] * gainRight;
        else
            for (int ch = 0; ch < 2; ++ch)
                o[ch] = (wetOdd[ch] * gainOdd[ch] + wetEven[ch] * gainEven[ch]) * (ch == 0 ? gainLeft : gainRight);

        for (int ch = 0; ch < 2; ++ch)
            o[ch] = outputChain (ch, o[ch], wobble[ch]);
        if (++wobbleIndex >= wobbleLength)
            wobbleIndex = 0;

        const float m = (o[0] * kL + o[1] * kR) * 0.5f;
        const float side = (o[0] * kL - o[1] * kR) * 0.5f * width;
        float out[2] = { (m + side) * norm, (m - side) * norm };
        // The asymmetric curves' even products circulate below the loops' own blockers; their DC goes here.
        for (int ch = 0; ch < 2; ++ch)
            out[ch] = shape.asymmetric ? outputBlockers[ch].process (out[ch], dcPole) : (outputBlockers[ch].reset(), out[ch]);
        io[0][i] = out[0];
        if (io[1] != nullptr)
            io[1][i] = out[1];
    }
}
} // namespace lumvar
