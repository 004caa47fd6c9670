/*
 * Passes audio through two saturating tube stages with bass and treble filters, optional hiss and
 * a dry/wet mix. process reads the parameters and cuts the block into chunks; processChunk adds
 * hiss and tone at the base rate, applies the input gain, runs the stages at twice the rate and
 * blends in the dry signal. runStages holds the nonlinear chain and also serves calibrate, which
 * drives it with a sine through the exact curve instead of the table. Filter, bias and noise state
 * carries over from chunk to chunk, so chunks must run in time order. Until prepare has created
 * the oversampler, process leaves the buffer untouched.
 */
#include "effects/character/ValveEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The entries must stay in the same order as rows, because parameters are looked up by these
// values.
enum class P { input, output, bass, treble, mix, mic, noisy, enabled, count };

// The knobs are normalised; the texts show what the processing makes of them.
juce::String gainText (float v) { return decimals (unit01 (v) * 30.0f - 15.0f, 2) + " dB"; }
// Uses the same mapping as toneSetting, so the text agrees with the sound: 0.75 shows as 5.0.
// Change the two together, and likewise gainText and gainSetting.
juce::String toneText (float v) { return decimals (unit01 (v) * 20.0f - 10.0f, 1); }
juce::String mixText (float v) { return decimals (v * 100.0f, 1) + " %"; }

const Row rows[] = {
    //       id        label      start  end   step     default
    linear ("input",  "Input",   0.0f, 1.0f, 0.0001f, 0.5f, gainText),
    linear ("output", "Output",  0.0f, 1.0f, 0.0001f, 0.5f, gainText),
    linear ("bass",   "Bass",    0.0f, 1.0f, 0.0001f, 0.5f, toneText),
    linear ("treble", "Treble",  0.0f, 1.0f, 0.0001f, 0.5f, toneText),
    linear ("mix",    "Mix",     0.0f, 1.0f, 0.0001f, 1.0f, mixText),
    choice ("mic",    "Mic/Line", { "Line", "Mic" }, 0),
    toggle ("noisy",  "Noisy", false),
    toggle ("enabled", "On", true),
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert (std::size (rows) == (size_t) P::count);

constexpr double twoPi = juce::MathConstants<double>::twoPi;

struct ToneRow
{
    float setting, hz, gainDb, q;
};

// Shelf and bell settings per tone knob position, -10 .. +10 in 2.5 steps; the filter gain is not the knob's
// value. In between, frequency interpolates on a log scale and gain and Q linearly.
const ToneRow bassTable[] = {
    { -10.0f, 257.4f, -10.255f, 0.499f }, { -7.5f, 247.3f, -9.601f, 0.527f }, { -5.0f, 174.5f, -5.299f, 0.63f },
    { -2.5f, 147.8f, -2.017f, 0.635f },   { 0.0f, 129.7f, 0.0f, 0.62f },       { 2.5f, 113.9f, 2.68f, 0.606f },
    { 5.0f, 130.8f, 6.811f, 0.606f },     { 7.5f, 229.2f, 10.019f, 0.514f },   { 10.0f, 273.3f, 10.688f, 0.482f },
};
const ToneRow trebleTable[] = {
    { -10.0f, 18630.6f, -12.649f, 0.22f }, { -7.5f, 17540.4f, -10.449f, 0.197f }, { -5.0f, 12492.4f, -3.973f, 0.217f },
    { -2.5f, 10484.8f, -1.587f, 0.232f },  { 0.0f, 7907.0f, 0.0f, 0.2f },         { 2.5f, 5962.8f, 1.936f, 0.169f },
    { 5.0f, 5806.6f, 4.073f, 0.192f },     { 7.5f, 9866.6f, 7.268f, 0.179f },     { 10.0f, 10447.4f, 7.548f, 0.171f },
};

ToneRow lookUp (const ToneRow (&table)[9], float setting)
{
    // The clamp and the limit on k keep both neighbours inside the nine rows. For a bass setting
    // of 6.25, k stops at 7 and t is 0.5, giving about 173 Hz, 8.415 dB and a Q of 0.56.
    setting = juce::jlimit (-10.0f, 10.0f, setting);
    int k = 1;
    while (k < 8 && table[k].setting < setting)
        ++k;
    const auto& a = table[k - 1];
    const auto& b = table[k];
    const float t = (setting - a.setting) / (b.setting - a.setting);
    const float hz = std::exp2 (std::log2 (a.hz) + t * (std::log2 (b.hz) - std::log2 (a.hz)));
    return { setting, hz, a.gainDb + t * (b.gainDb - a.gainDb), a.q + t * (b.q - a.q) };
}

float gainSetting (float v) { return juce::Decibels::decibelsToGain (unit01 (v) * 30.0f - 15.0f); }
float toneSetting (float v) { return unit01 (v) * 20.0f - 10.0f; }

// Both stages' constants: input scaling of stage 1, the grid-bias knee, and the output trim.
constexpr float stageScale = 2.6599f;
constexpr float biasKnee = 0.18213f;
constexpr float outputTrim = 1.0299f;

/** One tube stage and its DC blocker at the doubled rate; returns the blocker's output. */
struct StageConstants
{
    // All three apply per processed sample, so they have to be derived from the rate at which
    // runStages is called. biasRate is negative in both callers, so a signal above the knee pulls
    // the bias down.
    double biasRate, biasDecay, dc;
};

// The stages run the curve four times per doubled-rate sample; its powers would cost most of the effect. So
// the working range is sampled once, finely enough that linear interpolation stays within 5e-7 of the curve
// (below -120 dB), and inputs outside it take the exact form.
class TubeTable
{
public:
    TubeTable()
    {
        for (int i = 0; i <= size; ++i)
            values[(size_t) i] = tubeCurve (lowest + (float) i / scale);
        // An input just below 2 can round to position 8192, and the interpolation then reads one
        // entry further. This copy keeps that read inside the array.
        values[(size_t) size + 1] = values[(size_t) size];
    }

    float operator() (float x) const noexcept
    {
        // Written as a negated range test so that NaN also takes the exact curve and is never
        // turned into an index.
        if (! (x > lowest && x < highest))
            return tubeCurve (x);
        // An input of 0.5 gives position 5120, and an input of 0 lands on entry 4096 with t at 0.
        const float position = (x - lowest) * scale;
        const int i = (int) position;
        const float t = position - (float) i;
        return values[(size_t) i] + t * (values[(size_t) i + 1] - values[(size_t) i]);
    }

private:
    // A power-of-two step puts 0 on a grid point, so silence stays exactly silent.
    static constexpr float lowest = -2.0f, highest = 2.0f;
    static constexpr int size = 8192;
    static constexpr float scale = 2048.0f;
    std::array<float, size + 2> values {};
};

// Filled once during static initialisation and only read afterwards, so all instances can share
// it. tubeCurve uses nothing but its own constants, so it can run that early.
const TubeTable tubeTable;

template <typename Curve>
inline float runStages (const Curve& curve, float x, float outGain, double& bias1, double& bias2, double& in1,
                        double& out1, double& in2, double& out2, const StageConstants& k) noexcept
{
    // The bias in use comes from earlier samples; it is updated only after the curve has been
    // applied. Above the knee it sinks in proportion to the excess, and it decays back towards
    // zero with a time constant of about 0.153 s.
    const float u1 = x / stageScale + (float) bias1;
    const float y1 = curve (u1) * stageScale;
    bias1 += k.biasRate * std::max (u1 - biasKnee, 0.0f) - k.biasDecay * bias1;
    // One-pole DC blocker: the difference from the previous input plus the decayed previous
    // output. It is needed because the uneven curve and the moving bias both shift the average
    // level.
    const double d1 = y1 - in1 + out1 * k.dc;
    in1 = y1;
    out1 = d1;

    // The output gain acts ahead of the second curve, so raising it adds saturation as well as
    // level.
    const float u2 = (float) d1 * outGain + (float) bias2;
    const float y2 = curve (u2);
    bias2 += k.biasRate * std::max (u2 - biasKnee, 0.0f) - k.biasDecay * bias2;
    const double d2 = y2 - in2 + out2 * k.dc;
    in2 = y2;
    out2 = d2;
    return (float) d2 * outputTrim;
}
} // namespace

void ValveEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Valve", rows);
}

// x / (1 + z^p)^q with z = |x| / knee. Above the knee the same value is formed from z^-p, so the power
// cannot overflow (which would return 0 for hot inputs); p q is 1, so the far ends settle at the knees.
float tubeCurve (float x) noexcept
{
    const bool positive = x >= 0.0f;
    // The two halves saturate at different levels, towards 0.665 above zero and -0.4553 below. At
    // the positive knee itself the result is 0.665 / 2^q, about 0.524.
    const float knee = positive ? 0.665f : 0.4553f;
    const float p = positive ? 2.9164f : 21.781f;
    const float q = positive ? 0.3428885f : 0.045911573f;
    // Far past the knee the curve is the knee to within float precision.
    const float z = std::min (std::abs (x) / knee, 1.0e30f);
    // The cap on z matters for the second form: an infinite z would make it infinity divided by
    // infinity, which is NaN.
    if (z <= 1.0f)
        return x / std::pow (1.0f + std::pow (z, p), q);
    return (positive ? knee : -knee) * (z / std::pow (z, p * q)) / std::pow (1.0f + std::pow (z, -p), q);
}

void ValveEffect::calibrate (float level, float inputGain, float outputGain, float out[calibrationPoints])
{
    // Runs directly at 48 kHz without oversampling, so the constants here are for that rate and
    // not for the doubled one used in processChunk.
    const double rate = 48000.0;
    const StageConstants k { -3.521e-4, 1.0 / (rate * 0.15295), std::exp (-twoPi * 10.0 / rate) };
    double bias1 = 0.0, bias2 = 0.0, in1 = 0.0, out1 = 0.0, in2 = 0.0, out2 = 0.0;
    float cycle[240] {};
    // 240 samples per cycle make a 200 Hz sine, and 9600 samples are 40 cycles. Each cycle
    // overwrites the one before, so only the last remains, after the bias has had 0.2 s to move.
    for (int e = 0; e < 9600; ++e)
    {
        const float s = (float) std::sin (twoPi * (e % 240) / 240.0);
        cycle[e % 240] = runStages (tubeCurve, s * level * inputGain, outputGain, bias1, bias2, in1, out1, in2, out2, k);
    }
    // Takes every fifth sample of the cycle, so calibrationPoints may be at most 48.
    for (int i = 0; i < calibrationPoints; ++i)
        out[i] = cycle[5 * i];
}

ValveEffect::ValveEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

ValveEffect::~ValveEffect() = default;

void ValveEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    // At least 1, because process advances by this amount and a step of zero would never finish.
    preparedBlock = juce::jmax (1, maxBlock);

    // Four channels, two wet and two dry, at twice the rate. Sending the dry pair through the same
    // filters gives it the same delay and phase shift as the wet pair, so the mix does not comb.
    if (oversampler == nullptr)
        oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            4, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    oversampler->initProcessing ((size_t) preparedBlock);
    latency = juce::roundToInt (oversampler->getLatencyInSamples());

    work.setSize (4, preparedBlock, false, false, true);
    outputGains.assign ((size_t) preparedBlock, 0.0f);

    // The DC blocker runs inside the oversampled stages and so uses the doubled rate, about
    // 0.99935 for 48 kHz. The hiss is made before oversampling and uses the base rate.
    dcCoefficient = std::exp (-twoPi * 10.0 / (2.0 * newSampleRate));
    hissCoefficient = (float) std::exp (-twoPi * 100.0 / newSampleRate);

    for (auto* ramp : { &inputGain, &outputGain, &mix })
        ramp->reset ((int) std::floor (0.02 * newSampleRate));

    // Lies outside the -10 to 10 range of the knobs, so the next process call designs the tone
    // filters for the new sample rate.
    lastBass = lastTreble = 1.0e9f;
    reset();
}

void ValveEffect::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (size_t c = 0; c < 2; ++c)
    {
        bass[c].clear();
        treble[c].clear();
        tubes[c] = {};
        // Fixed seeds make the hiss repeat exactly after each reset, and a different seed per
        // channel keeps left and right from carrying the same noise.
        hiss[c].random.setSeed (0x7A1E0001 + (juce::int64) c);
        hiss[c].b0 = hiss[c].b1 = hiss[c].b2 = hiss[c].lastPink = hiss[c].lastOut = 0.0f;
    }
    // Jumps straight to the current settings, so playback after a reset does not start with a fade
    // from old values.
    inputGain.setCurrentAndTargetValue (gainSetting (params.value (P::input)));
    outputGain.setCurrentAndTargetValue (gainSetting (params.value (P::output)));
    mix.setCurrentAndTargetValue (unit01 (params.value (P::mix)));
}

// Both arguments are knob positions from -10 to 10, which lookUp turns into filter settings, and
// not decibels.
void ValveEffect::designTone (float bassDb, float trebleDb)
{
    const double fs = sampleRate;
    // Keeps the frequency below Nyquist at low sample rates: at 32 kHz the treble table's 18630.6
    // Hz becomes 15680 Hz.
    const auto omega = [fs] (float hz) { return twoPi * juce::jlimit (10.0, 0.49 * fs, (double) hz) / fs; };

    {
        const auto r = lookUp (bassTable, bassDb);
        // A is the square root of the linear gain, hence the 40. At 0 dB it is 1, numerator and
        // denominator become equal, and the shelf passes the signal unchanged.
        const double A = std::pow (10.0, r.gainDb / 40.0), w = omega (r.hz), c = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * std::max ((double) r.q, 0.05));
        const double root = 2.0 * std::sqrt (A) * alpha;
        const double a0 = (A + 1) + (A - 1) * c + root;
        for (auto& section : bass)
            section.setCoefficients (A * ((A + 1) - (A - 1) * c + root) / a0, 2 * A * ((A - 1) - (A + 1) * c) / a0,
                                     A * ((A + 1) - (A - 1) * c - root) / a0, -2 * ((A - 1) + (A + 1) * c) / a0,
                                     ((A + 1) + (A - 1) * c - root) / a0);
    }
    {
        const auto r = lookUp (trebleTable, trebleDb);
        const double A = std::pow (10.0, r.gainDb / 40.0), w = omega (r.hz), c = std::cos (w);
        const double alpha = std::sin (w) / (2.0 * std::max ((double) r.q, 0.05));
        // Dividing by a0 scales the leading denominator coefficient to 1. Boost widens the
        // numerator and narrows the denominator by the same factor A, so at 0 dB the bell is flat
        // too.
        const double a0 = 1 + alpha / A;
        for (auto& section : treble)
            section.setCoefficients ((1 + alpha * A) / a0, -2 * c / a0, (1 - alpha * A) / a0, -2 * c / a0,
                                     (1 - alpha / A) / a0);
    }
    lastBass = bassDb;
    lastTreble = trebleDb;
}

void ValveEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (n == 0 || channels == 0 || oversampler == nullptr)
        return;

    const float bassDb = toneSetting (params.value (P::bass));
    const float trebleDb = toneSetting (params.value (P::treble));
    // The filters are designed again only when a knob has moved, since each design costs several
    // powers, logarithms and trigonometric calls.
    if (bassDb != lastBass || trebleDb != lastTreble)
        designTone (bassDb, trebleDb);

    const bool mic = params.value (P::mic) >= 0.5f;
    const bool noisy = params.value (P::noisy) >= 0.5f;
    const float trim = mic ? std::pow (10.0f, -0.013f) : 1.0f;
    // Zero also serves as the off switch for the noise generator in processChunk. The Mic setting
    // raises the hiss by 10 dB, a factor of about 3.16.
    const float hissLevel = noisy ? dbToGainOrSilence (mic ? -68.9f : -78.9f) / 0.343f : 0.0f;

    inputGain.setTargetValue (gainSetting (params.value (P::input)));
    outputGain.setTargetValue (gainSetting (params.value (P::output)));
    mix.setTargetValue (unit01 (params.value (P::mix)));

    // The oversampler and work buffer hold the prepared block; longer blocks run in pieces of it.
    for (int start = 0; start < n; start += preparedBlock)
        processChunk (buffer, start, juce::jmin (preparedBlock, n - start), channels, trim, hissLevel);
}

void ValveEffect::processChunk (juce::AudioBuffer<float>& buffer, int start, int n, int channels, float trim,
                                float hissLevel)
{
    // Both paths run even for a mono buffer, where the second reads channel 0 again and its result
    // is dropped. The stages below can then always work on a pair.
    for (int path = 0; path < 2; ++path)
    {
        const float* in = buffer.getReadPointer (juce::jmin (path, channels - 1), start);
        float* wet = work.getWritePointer (path);
        float* dry = work.getWritePointer (path + 2);
        auto& h = hiss[(size_t) path];
        auto& shelf = bass[(size_t) path];
        auto& bell = treble[(size_t) path];
        for (int i = 0; i < n; ++i)
        {
            // Stored before hiss and tone are added, so both are heard only in the wet part.
            dry[i] = in[i];
            float noise = 0.0f;
            if (hissLevel > 0.0f)
            {
                // Pink by the economy three-pole filter, then a 100 Hz high-pass.
                const float w = 2.0f * std::min (h.random.nextFloat(), 0.9999999f) - 1.0f;
                h.b0 = 0.99765f * h.b0 + 0.099046f * w;
                h.b1 = 0.963f * h.b1 + 0.2965164f * w;
                h.b2 = 0.57f * h.b2 + 1.0526913f * w;
                const float pink = (h.b0 + h.b1 + h.b2 + 0.1848f * w) * 0.25f;
                // The high-pass keeps the previous pink value and its own output, so the order of
                // these two updates matters: lastPink must still be the old one here.
                h.lastOut = (pink + h.lastOut - h.lastPink) * hissCoefficient;
                h.lastPink = pink;
                noise = h.lastOut * hissLevel;
            }
            wet[i] = (float) bell.process (shelf.process ((double) in[i] + noise));
        }
    }

    float* wetL = work.getWritePointer (0);
    float* wetR = work.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        // One step of the ramp serves both channels. Stepping it once per channel would finish the
        // ramp in half the time and give left and right different gains.
        const float g = inputGain.getNextValue() * trim;
        wetL[i] *= g;
        wetR[i] *= g;
    }

    // The block covers all four work channels, but only the first two go through the tube stages.
    juce::dsp::AudioBlock<float> block (work.getArrayOfWritePointers(), 4, (size_t) n);
    auto up = oversampler->processSamplesUp (block);
    const int upN = (int) up.getNumSamples();

    for (int i = 0; i < n; ++i)
        outputGains[(size_t) i] = outputGain.getNextValue();

    // Scaling by 48000 over the doubled rate keeps the bias movement per second the same at any
    // sample rate. At 48 kHz the step is half of 3.521e-4, taken twice as often.
    const StageConstants k { -(48000.0 / (2.0 * sampleRate)) * 3.521e-4, 1.0 / (2.0 * sampleRate * 0.15295),
                             dcCoefficient };
    // Both channels in one pass: their chains are independent and overlap.
    float* left = up.getChannelPointer (0);
    float* right = up.getChannelPointer (1);
    auto& l = tubes[0];
    auto& r = tubes[1];
    for (int i = 0; i < upN; ++i)
    {
        // The gain ramp has one value per base-rate sample, so oversampled samples 6 and 7 both
        // use entry 3.
        const float g = outputGains[(size_t) (i >> 1)];
        left[i] = runStages (tubeTable, left[i], g, l.bias1, l.bias2, l.in1, l.out1, l.in2, l.out2, k);
        right[i] = runStages (tubeTable, right[i], g, r.bias1, r.bias2, r.in1, r.out1, r.in2, r.out2, k);
    }

    oversampler->processSamplesDown (block);

    Ramp channelMix;
    for (int c = 0; c < channels; ++c)
    {
        // Each channel starts from the same copy of the ramp, so both get the same mix at each
        // sample. Storing the last copy afterwards moves mix on by n samples once, not once per
        // channel.
        channelMix = mix;
        float* out = buffer.getWritePointer (c, start);
        const float* wet = work.getReadPointer (c);
        const float* dry = work.getReadPointer (c + 2);
        for (int i = 0; i < n; ++i)
            out[i] = (wet[i] - dry[i]) * channelMix.getNextValue() + dry[i];
    }
    mix = channelMix;
}
} // namespace lumvar
