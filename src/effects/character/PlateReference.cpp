#include "effects/character/PlateReference.h"

#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr float diffuserCoefficients[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr double echoAllpassSeconds[4] = { 0.0047, 0.0073, 0.0111, 0.0173 };

int pow2AtLeast (int n) { return (int) juce::nextPowerOfTwo (std::max (n, 1)); }

void design (Biquad<float>& s, const std::array<double, 5>& c)
{
    s.setCoefficients ((float) c[0], (float) c[1], (float) c[2], (float) c[3], (float) c[4]);
}

/** A cut of order 1, 2 (one section) or 4 (two). */
float cut (int order, FirstOrder<float>& first, Biquad<float> (&sections)[2], float x) noexcept
{
    if (order == 1)
        return first.process (x);
    x = sections[0].process (x);
    return order == 4 ? sections[1].process (x) : x;
}
} // namespace

PlateReference::PlateReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix,
         { "plate", "electronics", "decay", "preDelay", "modulation", "drive", "level", "lowCut", "highCut", "lowSlope",
           "highSlope", "eq", "eq1Gain", "eq1Freq", "eq1Q", "eq2Gain", "eq2Freq", "eq2Q", "width", "pan", "gate",
           "gateDepth" })
{
    for (int c = 0; c < 2; ++c)
    {
        tanks[c].shelves = &shelves;
        tanks[c].lane = 2 * c;
    }
}

void PlateReference::prepare (double sampleRate, int)
{
    fs = sampleRate;
    for (int c = 0; c < 2; ++c)
    {
        tanks[c].prepare (c, fs);
        preDelayLines[c].size (pow2AtLeast ((int) std::ceil (0.26 * fs) + 8));
        echoes[c].echo.size (pow2AtLeast ((int) std::ceil (0.2 * fs) + 8));
        for (int k = 0; k < 4; ++k)
            echoes[c].allpass[k].size (pow2AtLeast ((int) std::ceil (echoAllpassSeconds[k] * fs) + 8));
    }
    for (int k = 0; k < 4; ++k)
        echoAllpassLength[k] = std::max (1, (int) std::lround (fs * echoAllpassSeconds[k]));

    dcR = (float) (1.0 - 31.415928 / fs);
    for (int c = 0; c < 2; ++c)
    {
        const auto set = [] (FirstOrder<float>& s, const std::array<float, 3>& k) { s.setCoefficients (k); s.clear(); };
        set (tubePre[c], PlateEffect::shelfSection (700.0, 8.0, false, fs));
        set (tubeDe[c], PlateEffect::shelfSection (700.0, -8.0, false, fs));
        set (solidDetector[c], PlateEffect::shelfSection (400.0, 14.0, false, fs));
    }
    solidAttack = (float) (1.0 - std::exp (-1.0 / (0.0005 * fs)));
    solidRelease = (float) (1.0 - std::exp (-1.0 / (0.08 * fs)));

    const double ramp = std::floor (0.02 * fs) / fs;
    for (auto* s : { &preGain, &postGain, &level, &width, &pan })
        s->reset (fs, ramp);
    preDelay.reset (fs, std::floor (0.1 * fs) / fs);
    currentPlate = -1;
    reset();
}

void PlateReference::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        tanks[c].clear();
        for (auto& m : modulation[c])
            m = {};
        random[c].setSeed (24301 + 77 * c);
        echoes[c].clear();
        preDelayLines[c].clear();
        dcIn[c] = dcOut[c] = solidEnv[c] = 0.0f;
        outputBlockers[c].reset();
        for (auto* s : { &tubePre[c], &tubeDe[c], &solidDetector[c], &lowCut1[c], &highCut1[c] })
            s->clear();
        for (auto& b : colour[c])
            b.clear();
        for (auto* set : { &lowCut[c], &highCut[c], &bands[c] })
            for (auto& b : *set)
                b.clear();
    }
    gateA = gateB = gateAmount = gateDb = 0.0f;

    const int electronics = juce::jlimit (0, 2, (int) v ("electronics"));
    const auto gains = PlateEffect::driveGains (electronics, v ("drive"));
    preGain.setCurrentAndTargetValue (gains[0]);
    postGain.setCurrentAndTargetValue (gains[1]);
    preDelay.setCurrentAndTargetValue ((float) (juce::jlimit (0.0f, 1.0f, v ("preDelay")) * 250.0 * 0.001 * fs));
    width.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, v ("width")));
    pan.setCurrentAndTargetValue (juce::jlimit (-1.0f, 1.0f, v ("pan")));

    const int p = juce::jlimit (0, 4, (int) v ("plate"));
    if (p == currentPlate)
        updateDecay (true);
    else
        setPlate (p);
    updateFilters();
    level.setCurrentAndTargetValue (dbToGainOrSilence (v ("level")) * levelCompensation);
}

void PlateReference::setPlate (int p)
{
    currentPlate = p;
    const auto delays = PlateEffect::shortDelays (p, fs);
    echoLength = std::max (1, (int) std::lround (delays[1] * fs));
    extraPreDelay = (float) delays[0];
    for (int c = 0; c < 2; ++c)
    {
        echoes[c].clear();
        tanks[c].setGeometry (c, fs, p);
        for (int k = 0; k < 8; ++k)
        {
            design (colour[c][k], PlateEffect::colourSection (p, k, fs));
            colour[c][k].clear();
        }
    }
    updateDecay (true);
}

void PlateReference::updateDecay (bool force)
{
    // The loop is redesigned once the decay has moved by a ten-thousandth.
    const float d = juce::jlimit (0.0f, 1.0f, v ("decay"));
    if (! force && std::abs (d - lastDecay) < 0.0001f)
        return;
    lastDecay = d;
    const auto voicing = PlateEffect::decayVoicing (currentPlate, v ("decay"));
    levelCompensation = voicing.levelCompensation;
    earlyGain = voicing.earlyGain;
    echoAmount = voicing.echoAmount;
    const auto rates = PlateEffect::loopRates (currentPlate, v ("decay"));
    for (auto& tank : tanks)
        tank.setLoss (rates, PlateEffect::shelfCorners (currentPlate), fs);
}

void PlateReference::updateFilters()
{
    lowOrder = 1 << juce::jlimit (0, 2, (int) v ("lowSlope"));
    highOrder = 1 << juce::jlimit (0, 2, (int) v ("highSlope"));
    const double fl = 20.0 * std::pow (50.0, juce::jlimit (0.0f, 1.0f, v ("lowCut")));
    const double fh = 1000.0 * std::pow (20.0, juce::jlimit (0.0f, 1.0f, v ("highCut")));
    const double kl = std::tan (pi * fl / fs);
    const double kh = std::tan (pi * std::min (0.45 * fs, fh) / fs);
    const char* const eqIds[2][3] = { { "eq1Gain", "eq1Freq", "eq1Q" }, { "eq2Gain", "eq2Freq", "eq2Q" } };
    for (int c = 0; c < 2; ++c)
    {
        const auto b0 = (float) (1.0 / (kl + 1.0));
        lowCut1[c].b0 = b0;
        lowCut1[c].b1 = -b0;
        lowCut1[c].a1 = (float) ((kl - 1.0) / (kl + 1.0));
        highCut1[c].b0 = highCut1[c].b1 = (float) (kh / (kh + 1.0));
        highCut1[c].a1 = (float) ((kh - 1.0) / (kh + 1.0));
        for (auto& s : lowCut[c])
            design (s, PlateEffect::cutSection (true, fl, 0.7071, fs));
        for (auto& s : highCut[c])
            design (s, PlateEffect::cutSection (false, fh, 0.7071, fs));
        for (int n = 0; n < 2; ++n)
        {
            const float gain = v (eqIds[n][0]);
            const double f = 20.0 * std::pow (1000.0, juce::jlimit (0.0f, 1.0f, v (eqIds[n][1])));
            // The band narrows as it rises towards the top of the range.
            const double q = std::pow (10.0, std::abs (gain) / 40.0) * 0.1 * std::pow (100.0, juce::jlimit (0.0f, 1.0f, v (eqIds[n][2])))
                           / ((f / 18000.0) * (f / 18000.0) + 1.0);
            design (bands[c][n], PlateEffect::eqSection (0, f, gain, q, fs));
        }
    }
}

float PlateReference::tankSample (int c, float x, float modulationScale) noexcept
{
    auto& t = tanks[c];

    // Four input diffusers.
    float e[4];
    for (int k = 0; k < 4; ++k)
    {
        const float coefficient = diffuserCoefficients[k];
        const float d = t.diffusers[k].read (t.diffuserLength[k]);
        const float u = x - coefficient * d;
        t.diffusers[k].write (u);
        x = e[k] = coefficient * u + d;
    }

    // Two halves, each hearing the other's output of the sample before.
    float out[2];
    for (int h = 0; h < 2; ++h)
    {
        auto& m = modulation[c][h];
        m.countdown -= 1.0f;
        if (m.countdown <= 0.0f)
        {
            const float u1 = random[c].nextFloat();
            const float u2 = random[c].nextFloat();
            m.countdown = ((float) fs / 1.1f) * (0.7f + 0.6f * u1);
            m.target = 2.0f * u2 - 1.0f;
        }
        m.smoothed += (m.target - m.smoothed) * (1.0f / (0.15f * (float) fs));
        m.phase += 0.06f / (float) fs;
        if (m.phase >= 1.0f)
            m.phase -= 1.0f;
        const float sine = std::sin (juce::MathConstants<float>::twoPi * m.phase);
        const float delay = ((sine * 0.5f + 0.5f) * 60.0f + (m.smoothed * 0.5f + 0.5f) * 30.0f) * modulationScale + t.a1Base[h];

        out[h] = t.d2[h].read (t.d2Length[h]);
        const float a = t.a1[h].readFractional (delay);
        const float u = e[3] + t.cross[1 - h] + 0.7f * a;
        t.a1[h].write (u);
        float z = t.d1[h].read (t.d1Length[h]);
        t.d1[h].write (a - 0.7f * u);

        // The frequency-dependent loss: five first-order shelves.
        const int lane = t.lane + h;
        for (int k = 0; k < PlateShelfLanes::stages; ++k)
        {
            auto& stage = shelves.stage[k];
            const float y = stage.b0[lane] * z + stage.s[lane];
            stage.s[lane] = stage.b1[lane] * z - stage.a1[lane] * y;
            z = y;
        }

        const float d = t.a2[h].read (t.a2Length[h]);
        const float w = z * t.loopGain[h] - 0.5f * d;
        t.a2[h].write (w);
        t.d2[h].write (0.5f * w + d);
    }
    t.cross[0] = out[0], t.cross[1] = out[1];

    const auto tap = [] (const PlateTank::Tap& p) { return p.source->read (p.position); };
    const auto& k = t.taps;
    const float early = t.extra.weight * tap (t.extra) + k[0].weight * tap (k[0]) + k[1].weight * tap (k[1]) + k[4].weight * tap (k[4])
                      + t.diffuserWeight[0] * e[0] + t.diffuserWeight[1] * e[1] + t.diffuserWeight[2] * e[2]
                      + t.diffuserWeight[3] * e[3];
    return earlyGain * early + k[2].weight * tap (k[2]) + k[3].weight * tap (k[3]) + k[5].weight * tap (k[5])
         + k[6].weight * tap (k[6]);
}

float PlateReference::echoSample (int c, float y) noexcept
{
    auto& e = echoes[c];
    float d = e.echo.read (echoLength);
    e.echo.write (y);
    for (int k = 0; k < 4; ++k)
    {
        const float a = e.allpass[k].read (echoAllpassLength[k]);
        const float u = d - 0.6f * a;
        e.allpass[k].write (u);
        d = 0.6f * u + a;
    }
    return y + echoAmount * d;
}

void PlateReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = std::min (buffer.getNumChannels(), 2);
    if (n == 0 || channels == 0)
        return;

    const int p = juce::jlimit (0, 4, (int) v ("plate"));
    if (p != currentPlate)
        setPlate (p);
    updateDecay (false);
    updateFilters();

    const int electronics = juce::jlimit (0, 2, (int) v ("electronics"));
    const auto gains = PlateEffect::driveGains (electronics, v ("drive"));
    preGain.setTargetValue (gains[0]);
    postGain.setTargetValue (gains[1]);
    level.setTargetValue (dbToGainOrSilence (v ("level")) * levelCompensation);
    preDelay.setTargetValue ((float) (juce::jlimit (0.0f, 1.0f, v ("preDelay")) * 0.25 * fs));
    width.setTargetValue (juce::jlimit (0.0f, 1.0f, v ("width")));
    pan.setTargetValue (juce::jlimit (-1.0f, 1.0f, v ("pan")));
    const float modulationScale = (float) fs / 48000.0f * juce::jlimit (0.0f, 1.0f, v ("modulation"));
    const bool eqOn = v.on ("eq");

    // The gate's constants for the block.
    const float g = v ("gate");
    const bool gateOn = g < 0.999f;
    const float thresholdDb = 40.0f * (g < 0.0f ? 0.0f : std::min (g, 1.0f)) - 40.0f;
    const float thresholdPower = dbToGain (thresholdDb) * dbToGain (thresholdDb);
    const float releaseDb = thresholdDb - 7.9f;
    const float q = juce::jlimit (0.0f, 1.0f, v ("gateDepth"));
    const float spread = 499.0f * q * q + 1.0f;
    const float maxAttenuation = 2.4f + spread * 0.0148f;
    const double openTime = 0.662 * std::pow (125.0 / spread, 0.494);
    const auto coefficient = [this] (double t) { return (float) (1.0 - std::exp (-1.0 / (t * fs))); };
    const float kA = coefficient (0.145), kB = coefficient (0.066), kOpen = coefficient (openTime),
                kFall = coefficient (1.48), kDown = coefficient (0.505), kUp = coefficient (0.01);
    const float depthAboveFloor = std::max (maxAttenuation, 2.31f) - 2.31f;

    auto* outL = buffer.getWritePointer (0);
    auto* outR = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        const float in[2] = { outL[i], outR != nullptr ? outR[i] : outL[i] };

        // Input: low cut, the electronics, their DC blocker and the pre-delay.
        float x[2];
        const float pre = preGain.getNextValue();
        for (int c = 0; c < 2; ++c)
        {
            x[c] = cut (lowOrder, lowCut1[c], lowCut[c], in[c] * pre);
            if (electronics == 0)
                x[c] = tubeDe[c].process (PlateEffect::shape (true, tubePre[c].process (x[c])));
            else if (electronics == 1)
            {
                const float u = std::abs (solidDetector[c].process (x[c]));
                solidEnv[c] += (u - solidEnv[c]) * (u > solidEnv[c] ? solidAttack : solidRelease);
                const float l = solidEnv[c] > 0.0f ? std::max (20.0f * std::log10 (solidEnv[c]), -120.0f) : -120.0f;
                const float e = l + 12.848f;
                const float reduction = 2.0f * e < -1.847f ? 0.0f
                                      : 2.0f * e > 1.847f  ? e / 3.028f - e
                                                           : -0.669749f * (e + 0.9235f) * (e + 0.9235f) / 3.694f;
                x[c] = PlateEffect::shape (false, x[c] * dbToGain (reduction));
            }
        }
        const float post = postGain.getNextValue();
        const float delay = preDelay.getNextValue() + extraPreDelay;
        const int whole = (int) delay;
        const float fraction = delay - (float) whole;
        for (int c = 0; c < 2; ++c)
        {
            const float u = x[c] * post;
            const float y = u - dcIn[c] + dcR * dcOut[c];
            dcIn[c] = u;
            dcOut[c] = y;
            auto& line = preDelayLines[c];
            line.write (y);
            if (delay < 1.0f)
                x[c] = y;
            else
            {
                const float a = line.read (whole + 1);
                x[c] = a + (line.read (whole + 2) - a) * fraction;
            }
        }

        // A network per channel (a mono buffer runs the left one), with its echo while the decay is short.
        float y[2];
        for (int c = 0; c < channels; ++c)
        {
            y[c] = tankSample (c, x[c], modulationScale);
            if (echoAmount > 0.0f)
                y[c] = echoSample (c, y[c]);
        }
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
        const float panAngle = std::abs (pv) * juce::MathConstants<float>::pi * 0.25f;
        float l = y[0] * gainOut, r = y[1] * gainOut;
        if (pv > 0.0f)
        {
            r = r + std::sin (panAngle) * l;
            l = std::cos (panAngle) * l;
        }
        else if (pv < 0.0f)
        {
            l = l + std::sin (panAngle) * r;
            r = std::cos (panAngle) * r;
        }
        const float phi = (1.0f - width.getNextValue()) * juce::MathConstants<float>::pi * 0.25f;
        const float mixedL = std::cos (phi) * l + std::sin (phi) * r;
        const float mixedR = std::cos (phi) * r + std::sin (phi) * l;

        // The gate follows the input's power.
        float gateGain = 1.0f;
        if (gateOn)
        {
            const float power = (in[0] * in[0] + in[1] * in[1]) * 0.5f;
            gateA += (power - gateA) * kA;
            gateB += (power - gateB) * kB;
            if (gateA > thresholdPower)
                gateAmount += (1.0f - gateAmount) * kOpen;
            const float la = 10.0f * std::log10 (gateA + 1.0e-12f);
            const float lb = 10.0f * std::log10 (gateB + 1.0e-12f);
            const float u = juce::jlimit (0.0f, 1.0f, (lb + 44.5f) / 6.8f);
            const float w = juce::jlimit (0.0f, 1.0f, (releaseDb - la) / 3.0f);
            gateAmount -= gateAmount * kFall * u * w;
            const float k = juce::jlimit (0.0f, 1.0f, la - lb);
            const float target = -gateAmount * ((1.0f - (1.0f - k) * u) * depthAboveFloor + 2.31f);
            gateDb += (target - gateDb) * (gateDb < target ? kUp : kDown);
            gateGain = dbToGainOrSilence (gateDb);
        }

        // The tube and solid curves are asymmetric; their DC is taken out at the output.
        float o[2] = { mixedL * gateGain, mixedR * gateGain };
        for (int c = 0; c < channels; ++c)
            o[c] = electronics < 2 ? outputBlockers[c].process (o[c], dcR) : (outputBlockers[c].reset(), o[c]);
        outL[i] = o[0];
        if (outR != nullptr)
            outR[i] = o[1];
    }
}
} // namespace lumvar
