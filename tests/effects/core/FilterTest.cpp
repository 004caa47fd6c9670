/*
 * Measures five filter models from the outside, as effects in slot 0 of a real processor.
 * FilterRig sets parameters and makes a prepared filter; gainDb() resets it, plays a steady sine
 * and compares output with input at that frequency, and the response tests build on that number.
 * Other tests render noise, impulses or silence and compare whole buffers, often for exact
 * equality, or check levels, the displayed cutoff and allocations. Models are given by an index
 * from 0 to 4, and one filter can serve many measurements because each gainDb() call starts with a
 * reset.
 */
#include "effects/EffectFactory.h"
#include "effects/core/Filter.h"
#include "support/AllocationCounter.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <vector>

namespace lumvar::test
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
// The numbers are the indexes of the mode parameter's choices and of responseNames, so the three
// must keep one order.
enum Response { lowPass = 0, highPass = 1, bandPass = 2 };
constexpr const char* responseNames[] = { "low-pass", "high-pass", "band-pass" };

// Turns a model number into its effect type. The table must keep the order of FilterModel, since
// FilterRig casts the same number to it, and the number must be 0 to 4, as nothing checks it.
EffectType typeOfModel (int model)
{
    constexpr EffectType types[] = { pid::filterclean, pid::filterladder, pid::filterdiode, pid::filtersk,
                                     pid::filter101 };
    return types[model];
}

/** A processor whose slot 0 holds the filter model under test. */
struct FilterRig : EffectRig
{
    explicit FilterRig (int filterModel, double rateHz = 48000.0, int blockLength = 512)
        : EffectRig (typeOfModel (filterModel), 0, rateHz, blockLength), model (filterModel)
    {
    }

    /** A prepared filter whose channel cutoffs already carry the slot's stereo spread. */
    std::unique_ptr<Filter> make()
    {
        // The settings are published after the filter is built and before it is prepared, so it
        // starts at the rig's present values. A cutoff changed after make() is glided to instead.
        auto filter = EffectRig::make<Filter> ((FilterModel) model);
        publish();
        filter->prepare (sampleRate(), blockSize());
        return filter;
    }

    void setSlotStereo (float percent)
    {
        auto* param = findParameter (processor, slotStereoId (slot));
        param->setValueNotifyingHost (param->convertTo0to1 (percent));
        publish();
    }

    // The cutoff's modulation target, from which tests read its range and the cutoff on display.
    // The lookup result is dereferenced at once, so the rig's prefix must name a type that has a
    // cutoff.
    ModulationEngine::Target& cutoffTarget() { return *engine().findTarget (prefix + "cutoff"); }

    /** Filter settings of the clean measurements: no resonance and no envelope unless a test asks. */
    void settings (int response, int slopeIndex, float cutoffHz, float resonanceValue)
    {
        // Drive and the envelope are left as they are, so a test that changed them keeps its
        // values across calls. The slope index runs from 0 for 12 dB/oct to 3 for 48 dB/oct.
        set ("mode", (float) response);
        set ("slope", (float) slopeIndex);
        set ("cutoff", cutoffHz);
        set ("resonance", resonanceValue);
    }

    const int model;
};

/** Amplitude of the component at the frequency, Hann-windowed over the given range of the channel. */
double toneAmplitude (const juce::AudioBuffer<float>& buffer, int channel, double frequency, double rate, int start,
                      int length)
{
    const float* data = buffer.getReadPointer (channel);
    double re = 0.0, im = 0.0, weights = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // The Hann window fades both ends, so a frequency that does not fit a whole number of
        // cycles, or a constant offset, leaks little into the result.
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * i / length);
        const double phase = 2.0 * pi * frequency * (start + i) / rate;
        re += w * data[start + i] * std::cos (phase);
        im += w * data[start + i] * std::sin (phase);
        weights += w;
    }
    // A sine of amplitude A correlates to A / 2 per unit of weight, whatever its phase, so the
    // factor 2 restores A: for 0.25 the root is 0.125 x weights and the result 0.25.
    return 2.0 * std::sqrt (re * re + im * im) / weights;
}

// A probe sine for gainDb(). The settling time must outlast the filter's ringing and the
// follower's attack, and the measuring time sets how near to 0 Hz the sine may lie when an offset
// is added: 0.25 s gives bins 4 Hz wide.
struct Tone
{
    double frequency;
    float amplitude = 0.25f;
    float dc = 0.0f;          // drives the envelope follower without reaching the measured bin
    double settleSeconds = 0.25;
    double measureSeconds = 0.25;
};

/** Gain of each channel in dB for a steady sine, measured after the filter has settled. */
std::array<double, 2> gainDb (FilterRig& rig, Filter& filter, const Tone& tone)
{
    // Clears what the previous measurement left and takes up settings changed since, without a
    // glide, which is why one filter can be measured again and again.
    filter.reset();
    const double rate = rig.sampleRate();
    const int settle = (int) (tone.settleSeconds * rate);
    const int measure = (int) (tone.measureSeconds * rate);
    auto input = makeSignal (Signal::sine, settle + measure, rate, tone.frequency, tone.amplitude);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, input.getSample (ch, i) + tone.dc);
    const auto output = rig.render (filter, input);

    std::array<double, 2> result {};
    for (int ch = 0; ch < 2; ++ch)
        result[(size_t) ch] = 20.0 * std::log10 (toneAmplitude (output, ch, tone.frequency, rate, settle, measure)
                                                 / toneAmplitude (input, ch, tone.frequency, rate, settle, measure));
    return result;
}

double gainDbAt (FilterRig& rig, Filter& filter, double frequency, float amplitude = 0.25f)
{
    return gainDb (rig, filter, { frequency, amplitude })[0];
}

/** The largest gain between two frequencies, found by a golden-section search over log frequency. */
double peakGainDb (FilterRig& rig, Filter& filter, double low, double high)
{
    // The inverse golden ratio, 0.618. Each step keeps that share of the interval and needs just
    // one new measurement, so 28 steps narrow it to about 1.4 millionths with 30 measurements in
    // all. The search assumes a single peak between the limits; where the gain only rises or
    // falls, it closes in on an edge.
    const double ratio = 0.5 * (std::sqrt (5.0) - 1.0);
    double a = std::log (low), b = std::log (high);
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double gc = gainDbAt (rig, filter, std::exp (c)), gd = gainDbAt (rig, filter, std::exp (d));
    for (int i = 0; i < 28; ++i)
    {
        if (gc > gd)
        {
            // The peak lies below d, so d becomes the upper end. The old c falls exactly where the
            // new d belongs, and its gain is reused.
            b = d;
            d = c;
            gd = gc;
            c = b - ratio * (b - a);
            gc = gainDbAt (rig, filter, std::exp (c));
        }
        else
        {
            a = c;
            c = d;
            gc = gd;
            d = a + ratio * (b - a);
            gd = gainDbAt (rig, filter, std::exp (d));
        }
    }
    return std::max (gc, gd);
}

juce::AudioBuffer<float> concatenate (const juce::AudioBuffer<float>& first, const juce::AudioBuffer<float>& second)
{
    juce::AudioBuffer<float> result (2, first.getNumSamples() + second.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        result.copyFrom (ch, 0, first, ch, 0, first.getNumSamples());
        result.copyFrom (ch, first.getNumSamples(), second, ch, 0, second.getNumSamples());
    }
    return result;
}

float peakOf (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    float worst = 0.0f;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        worst = std::max (worst, buffer.getMagnitude (ch, start, length));
    return worst;
}
} // namespace

//==============================================================================
TEST (Filter, CleanModelIsButterworthAtCutoffWithTwelveDbPerOctavePerStage)
{
    FilterRig rig (0);
    auto filter = rig.make();
    const double fc = 500.0;

    for (int response : { lowPass, highPass })
        for (int slopeIndex = 0; slopeIndex < 4; ++slopeIndex)
        {
            SCOPED_TRACE (juce::String (responseNames[response]) + ", " + juce::String (12 * (slopeIndex + 1)) + " dB/oct");
            rig.settings (response, slopeIndex, (float) fc, 0.0f);
            const double stages = slopeIndex + 1;

            // Each stage is a full Butterworth section with the same cutoff, so the half-power
            // loss of 3.01 dB adds up: 6.02 dB at 24 dB/oct and 12.04 dB at 48 dB/oct.
            EXPECT_NEAR (gainDbAt (rig, *filter, fc), -3.0103 * stages, 0.1);

            // One to two octaves into the stop band.
            const double near = response == lowPass ? 2.0 * fc : 0.5 * fc;
            const double far = response == lowPass ? 4.0 * fc : 0.25 * fc;
            // So close to the cutoff the fall is not yet the full 12 dB: an analogue stage loses
            // 12.3 dB at twice the cutoff and 24.1 dB at four times, a step of 11.8 dB. Over four
            // stages that comes to 0.8 dB too little, hence the tolerance of 1 dB.
            EXPECT_NEAR (gainDbAt (rig, *filter, near) - gainDbAt (rig, *filter, far), 12.0 * stages, 1.0);

            const double pass = response == lowPass ? 0.05 * fc : 20.0 * fc;
            EXPECT_NEAR (gainDbAt (rig, *filter, pass), 0.0, 0.05);
        }
}

TEST (Filter, CleanModelBandPassPairsFollowTheirQTable)
{
    FilterRig rig (0);
    auto filter = rig.make();
    const double fc = 500.0;

    // A low-pass/high-pass pair at Q gives Q^2 at the cutoff; slopes above 24 dB/oct keep two pairs.
    struct Case
    {
        int slopeIndex;
        float resonance;
        double q;
        int pairs;
    };
    // A product with a square root is the geometric mean of two table values, for a resonance
    // halfway between their entries: 1.66 x sqrt(2.24 / 1.66) is 1.928. The last two rows use the
    // steepest slope but still count two pairs.
    const Case cases[] = {
        { 0, 0.0f, 0.707, 1 },
        { 0, 0.5f, 1.66 * std::sqrt (2.24 / 1.66), 1 },
        { 0, 1.0f, 3.96, 1 },
        { 1, 0.0f, 0.708, 2 },
        { 1, 0.3f, 0.991 * std::sqrt (1.199 / 0.991), 2 },
        { 3, 0.0f, 0.708, 2 },
        { 3, 1.0f, 1.928, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("slope " + juce::String (c.slopeIndex) + ", resonance " + juce::String (c.resonance));
        rig.settings (bandPass, c.slopeIndex, (float) fc, c.resonance);
        // Q^2 for each pair is 40 log10(Q) dB: a Q of 3.96 gives 23.9 dB, and 0.707 a loss of 6.02
        // dB.
        EXPECT_NEAR (gainDbAt (rig, *filter, fc), 40.0 * c.pairs * std::log10 (c.q), 0.1);
        if (c.resonance == 0.0f)
        {
            // Without resonance each pair falls by 12 dB/oct on either side, two octaves out.
            EXPECT_NEAR (gainDbAt (rig, *filter, 4.0 * fc) - gainDbAt (rig, *filter, 8.0 * fc), 12.0 * c.pairs, 1.0);
            EXPECT_NEAR (gainDbAt (rig, *filter, fc / 4.0) - gainDbAt (rig, *filter, fc / 8.0), 12.0 * c.pairs, 1.0);
        }
    }
}

TEST (Filter, CleanModelResonancePeakIsSharedAmongStages)
{
    FilterRig rig (0);
    auto filter = rig.make();
    const double fc = 500.0;

    // The whole cascade peaks by resonance x 23.9 dB whatever the slope.
    for (int response : { lowPass, highPass })
        for (int slopeIndex : { 0, 1, 3 })
            for (float resonance : { 0.0f, 0.5f, 1.0f })
            {
                SCOPED_TRACE (juce::String (responseNames[response]) + ", slope " + juce::String (slopeIndex)
                              + ", resonance " + juce::String (resonance));
                rig.settings (response, slopeIndex, (float) fc, resonance);
                // A low-pass peak lies below the cutoff and a high-pass peak above it, and further
                // away the lower the Q of a stage, so the search covers that side with a small
                // margin past the cutoff. At resonance 0 there is no peak, and the search must not
                // find a gain of 0.01 dB or more.
                const double low = response == lowPass ? 0.3 * fc : 0.98 * fc;
                const double high = response == lowPass ? 1.02 * fc : 3.3 * fc;
                const double peak = peakGainDb (rig, *filter, low, high);
                if (resonance == 0.0f)
                    EXPECT_LT (peak, 0.01);
                else
                    EXPECT_NEAR (peak, 23.9 * resonance, 0.15);
            }
}

TEST (Filter, DiodeDampingAndSallenKeyTablesSetTheSmallSignalResonance)
{
    const double fc = 500.0;
    const float quiet = 1.0e-4f;   // below the saturators and the output limiter

    {
        // Model 2: damping k = max(2 - 2 res, 0.05), so a low-pass stage gives 1/k at its cutoff.
        FilterRig rig (2);
        auto filter = rig.make();
        for (float resonance : { 0.0f, 0.5f, 0.8f, 1.0f })
        {
            SCOPED_TRACE ("diode, resonance " + juce::String (resonance));
            rig.settings (lowPass, 0, (float) fc, resonance);
            // A resonance of 0.8 leaves k at 0.4, a gain of 7.96 dB; at 1.0 the floor of 0.05
            // takes over and limits the peak to 26.02 dB.
            const double k = std::max (2.0 - 2.0 * resonance, 0.05);
            EXPECT_NEAR (gainDb (rig, *filter, { fc, quiet })[0], -20.0 * std::log10 (k), 0.1);
        }

        // Loud input saturates the band-pass integrator: far below the small-signal peak, and bounded.
        rig.settings (lowPass, 0, (float) fc, 1.0f);
        EXPECT_LT (gainDb (rig, *filter, { fc, 0.5f })[0], 6.0);
    }
    {
        // Model 3: low-pass stages sit at 0.97 x cutoff with the table's Q; the high-pass stage at ratio x cutoff.
        FilterRig rig (3);
        auto filter = rig.make();
        struct Case
        {
            int response;
            float resonance;
            double frequencyRatio, q;
        };
        // For resonance 0.35 both the ratio and the Q are geometric means of two table values,
        // 0.932 and 2.217. A second-order stage has gain Q at its own frequency, which is why the
        // probe sits at ratio x cutoff, here 466 Hz, and not at 500 Hz.
        const Case cases[] = {
            { lowPass, 0.0f, 0.97, 0.514 },
            { lowPass, 0.5f, 0.97, 1.8 },
            { lowPass, 1.0f, 0.97, 80.0 },
            { highPass, 0.0f, 0.52, 0.906 },
            { highPass, 0.35f, 0.86 * std::sqrt (1.01 / 0.86), 1.769 * std::sqrt (2.779 / 1.769) },
            { highPass, 1.0f, 1.19, 50.0 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String ("Sallen-Key ") + responseNames[c.response] + ", resonance "
                          + juce::String (c.resonance));
            rig.settings (c.response, 0, (float) fc, c.resonance);
            // High Q rings long: with Q 80 at 485 Hz the decay time is Q / (pi x f), about 0.053
            // s, so 0.8 s of settling spans some 15 of them.
            const Tone tone { c.frequencyRatio * fc, quiet, 0.0f, 0.8, 0.4 };
            EXPECT_NEAR (gainDb (rig, *filter, tone)[0], 20.0 * std::log10 (c.q), 0.1);
        }
    }
}

TEST (Filter, SteepSlopesAddButterworthStagesAfterTheCore)
{
    const double fc = 800.0;
    const double rate = 48000.0;
    // The gain of one second-order Butterworth stage in dB. The tangents account for the bilinear
    // transform's frequency warping, and the ratio is turned over for a high-pass, so x > 1 is the
    // stop band in both cases; at f = fc it gives -3.01 dB.
    auto butterworthDb = [&] (int response, double f)
    {
        const double ratio = std::tan (pi * f / rate) / std::tan (pi * fc / rate);
        const double x = response == lowPass ? ratio : 1.0 / ratio;
        return -10.0 * std::log10 (1.0 + std::pow (x, 4.0));
    };

    // The ladder and the 101 model run their 24 dB/oct core, then one or two 12 dB/oct stages.
    for (int model : { 1, 4 })
    {
        FilterRig rig (model, rate);
        auto filter = rig.make();
        for (int response : { lowPass, highPass })
            for (double f : { fc / 2.0, fc, 2.0 * fc })
            {
                rig.settings (response, 1, (float) fc, 0.3f);
                // Slope 1 is the bare core. Subtracting its gain from that of slopes 2 and 3
                // leaves the added stages alone, whatever the core's own curve; the sine is kept
                // quiet so that the core's saturation hardly enters.
                const double core = gainDb (rig, *filter, { f, 0.01f })[0];
                for (int extra : { 1, 2 })
                {
                    SCOPED_TRACE ("model " + juce::String (model) + ", " + responseNames[response] + ", "
                                  + juce::String (f) + " Hz, " + juce::String (extra) + " extra");
                    rig.set ("slope", (float) (1 + extra));
                    EXPECT_NEAR (gainDb (rig, *filter, { f, 0.01f })[0] - core, extra * butterworthDb (response, f), 0.1);
                }
            }
    }

    // The Sallen-Key model stops at three low-pass stages: 48 dB/oct sounds as 36 dB/oct.
    FilterRig rig (3);
    const auto input = makeSignal (Signal::noise, 8192, 48000.0, 0.0, 0.5f);
    rig.settings (lowPass, 2, 700.0f, 0.6f);
    auto filter = rig.make();
    const auto at36 = rig.render (*filter, input);
    rig.set ("slope", 3.0f);
    filter->reset();
    const auto at48 = rig.render (*filter, input);
    EXPECT_EQ (maxAbsDifference (at36, at48), 0.0f);
    // Below that limit the slope does matter: 24 dB/oct must differ, which shows that the exact
    // match above does not come from a setting being ignored.
    rig.set ("slope", 1.0f);
    filter->reset();
    EXPECT_GT (maxAbsDifference (at36, rig.render (*filter, input)), 1.0e-3f);
}

TEST (Filter, EveryModelPassesItsBandAndStopsTheOthers)
{
    const double fc = 1000.0;
    for (int model = 0; model < 5; ++model)
    {
        FilterRig rig (model);
        auto filter = rig.make();
        for (int response : { lowPass, highPass, bandPass })
        {
            SCOPED_TRACE ("model " + juce::String (model) + ", " + responseNames[response]);
            rig.settings (response, 1, (float) fc, 0.2f);
            const double below = gainDbAt (rig, *filter, fc / 16.0, 0.1f);
            const double at = gainDbAt (rig, *filter, fc, 0.1f);
            const double above = gainDbAt (rig, *filter, fc * 16.0, 0.1f);
            // The probes lie four octaves either side of the cutoff, at 62.5 Hz and 16 kHz. A
            // band-pass has two stop bands, and the louder one counts. The limits are loose enough
            // for models that differ in passband level and curve.
            const double passed = response == lowPass ? below : (response == highPass ? above : at);
            const double stopped = response == lowPass ? above : (response == highPass ? below : std::max (below, above));
            EXPECT_GT (passed, -12.0);
            EXPECT_LT (stopped, passed - 30.0);
        }
    }
}

//==============================================================================
TEST (Filter, EnvelopeMovesTheCutoffFiveOctavesPerUnitOfFollowerLevel)
{
    FilterRig rig (0);
    rig.settings (lowPass, 0, 500.0f, 0.0f);
    rig.set ("envAttack", 200.0f);
    rig.set ("envRelease", 200.0f);
    auto filter = rig.make();

    // A steady offset of 0.2 holds the follower at 0.2: the cutoff moves by amount x 1 octave.
    for (float amount : { -1.0f, -0.5f, 0.0f, 1.0f })
    {
        SCOPED_TRACE ("amount " + juce::String (amount));
        rig.set ("envAmount", amount);
        // Five octaves x amount x level: -0.5 gives half an octave down, 353.6 Hz, and 1.0 a whole
        // octave up, 1000 Hz. The probe sits on the moved cutoff, where a single Butterworth stage
        // loses 3.01 dB.
        const double moved = 500.0 * std::exp2 (5.0 * amount * 0.2);
        const Tone probe { moved, 0.01f, 0.2f, 2.5, 0.5 };
        EXPECT_NEAR (gainDb (rig, *filter, probe)[0], -3.0103, 0.1);
        EXPECT_NEAR (rig.cutoffTarget().display.load(), moved, 0.01 * moved);
    }
}

TEST (Filter, EnvelopeNeverDrivesTheCutoffOutsideTheAudioRange)
{
    struct Case
    {
        double rate;
        int response;
        float cutoffHz, amount, offset;
        double clampedHz;
    };
    // The last columns hold amount, offset and the limit the cutoff must stop at. In the second
    // row the envelope asks for 20 x 2^-5 = 0.625 Hz, in the last for 640 kHz.
    const Case cases[] = {
        { 48000.0, highPass, 40.0f, -1.0f, 0.4f, 20.0 },      // would fall to 10 Hz
        { 44100.0, highPass, 20.0f, -1.0f, 1.0f, 20.0 },
        { 48000.0, lowPass, 15000.0f, 1.0f, 0.4f, 20000.0 },  // would rise to 60 kHz
        { 96000.0, lowPass, 15000.0f, 1.0f, 0.4f, 20000.0 },  // below Nyquist, yet held at 20 kHz
        { 44100.0, lowPass, 20000.0f, 1.0f, 1.0f, 20000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + responseNames[c.response] + ", cutoff " + juce::String (c.cutoffHz));
        FilterRig rig (0, c.rate);
        rig.settings (c.response, 0, c.cutoffHz, 0.0f);
        rig.set ("envAttack", 200.0f);
        rig.set ("envRelease", 200.0f);
        rig.set ("envAmount", c.amount);
        auto filter = rig.make();
        // The probe at 20 Hz can be a hundred times weaker than the offset beside it; measuring
        // for 2 s covers 40 cycles and keeps the two apart.
        const Tone probe { c.clampedHz, 0.01f, c.offset, 2.5, 2.0 };
        EXPECT_NEAR (gainDb (rig, *filter, probe)[0], -3.0103, 0.1);
        EXPECT_FLOAT_EQ (rig.cutoffTarget().display.load(), (float) c.clampedHz);
    }
}

TEST (Filter, DisplayShowsTheEnvelopeMovedCutoffForFourPasses)
{
    FilterRig rig (0);
    rig.settings (lowPass, 0, 500.0f, 0.0f);
    // A 0.5 ms attack lets the follower reach the 0.2 offset well within the 0.1 s rendered, and
    // the full amount then moves the cutoff from 500 to 1000 Hz.
    rig.set ("envAttack", 0.5f);
    rig.set ("envAmount", 1.0f);
    auto filter = rig.make();
    auto& target = rig.cutoffTarget();

    juce::AudioBuffer<float> offset (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (offset.getWritePointer (ch), 0.2f, offset.getNumSamples());
    rig.render (*filter, offset);

    // Processing leaves the moved cutoff on display and sets the hold to 4; four publishing passes
    // keep that value, and the fifth shows the parameter's own 500 Hz again.
    EXPECT_EQ (target.displayHold.load(), 4);
    EXPECT_NEAR (target.display.load(), 1000.0f, 1.0f);
    for (int pass = 0; pass < 4; ++pass)
    {
        rig.publish();
        EXPECT_NEAR (target.display.load(), 1000.0f, 1.0f) << "pass " << pass;
    }
    rig.publish();
    EXPECT_FLOAT_EQ (target.display.load(), 500.0f);
}

TEST (Filter, CutoffRampsOverTwoMilliseconds)
{
    FilterRig rig (0, 48000.0, 16);
    rig.settings (lowPass, 0, 1000.0f, 0.0f);
    auto filter = rig.make();
    rig.set ("cutoff", 4000.0f);

    // 96 samples at 48 kHz; each block advances the ramp by its length.
    juce::AudioBuffer<float> block (2, 16);
    for (int j = 1; j <= 8; ++j)
    {
        block.clear();
        filter->process (block);
        // The ramp is linear in hertz: 1500 Hz after the first block, 4000 Hz after the sixth.
        // Blocks seven and eight check that it stops there.
        const float expected = 1000.0f + 3000.0f * (float) std::min (16 * j, 96) / 96.0f;
        EXPECT_NEAR (rig.cutoffTarget().display.load(), expected, 0.5f) << "block " << j;
    }
}

TEST (Filter, StereoSpreadGivesEachChannelItsOwnCutoff)
{
    FilterRig rig (0);
    rig.settings (lowPass, 0, 1000.0f, 0.0f);
    const auto& range = rig.cutoffTarget().range;

    for (float stereo : { 100.0f, -60.0f })
    {
        SCOPED_TRACE ("stereo " + juce::String (stereo));
        rig.setSlotStereo (stereo);
        auto filter = rig.make();

        // The slot's stereo setting spreads the cutoff by a quarter of its normalised range at 100 %.
        const float spread = 0.25f * stereo * 0.01f;
        // At -60 the spread is -0.15, so the first channel gets the lower cutoff; at 100 it is
        // 0.25 and the first gets the higher one.
        const float centre = range.convertTo0to1 (1000.0f);
        const double cutoffs[2] = { range.convertFrom0to1 (centre + spread), range.convertFrom0to1 (centre - spread) };
        EXPECT_GT (std::abs (cutoffs[0] - cutoffs[1]), 500.0);

        for (int k = 0; k < 2; ++k)
        {
            const auto gains = gainDb (rig, *filter, { cutoffs[k] });
            EXPECT_NEAR (gains[(size_t) k], -3.0103, 0.1) << "channel " << k;
            // The other channel hears the same tone with its own cutoff: if that is higher, the
            // tone is still in its passband; if lower, the tone is already on the slope.
            const double other = gains[(size_t) (1 - k)];
            if (cutoffs[1 - k] > cutoffs[k])
                EXPECT_GT (other, -2.0) << "channel " << 1 - k;
            else
                EXPECT_LT (other, -4.5) << "channel " << 1 - k;
        }
    }
}

//==============================================================================
TEST (Filter, EveryModelStaysFiniteAndBoundedAtExtremes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int model = 0; model < 5; ++model)
        {
            FilterRig rig (model, rate);
            const int length = (int) (0.4 * rate);
            const int window = length / 4;
            const auto noise = makeSignal (Signal::noise, length, rate, 0.0, 1.0f);
            const auto input = concatenate (noise, makeSignal (Signal::silence, 3 * length, rate));
            const float inputRms = rms (noise, 0, length / 2, length / 2);
            rig.set ("resonance", 1.0f);

            for (int response : { lowPass, highPass, bandPass })
                for (int slopeIndex : { 0, 1, 3 })
                    for (float cutoffHz : { 20.0f, 20000.0f })
                        for (float driveDb : { 0.0f, 24.0f })
                        {
                            SCOPED_TRACE ("rate " + juce::String (rate) + ", model " + juce::String (model) + ", "
                                          + responseNames[response] + ", slope " + juce::String (slopeIndex)
                                          + ", cutoff " + juce::String (cutoffHz) + ", drive " + juce::String (driveDb));
                            rig.set ("mode", (float) response);
                            rig.set ("slope", (float) slopeIndex);
                            rig.set ("cutoff", cutoffHz);
                            rig.set ("drive", driveDb);
                            // The envelope pushes towards the limit the cutoff already sits at, so
                            // the noise drives it against 20 Hz or 20 kHz.
                            rig.set ("envAmount", cutoffHz > 1000.0f ? 1.0f : -1.0f);
                            auto filter = rig.make();
                            const auto output = rig.render (*filter, input);
                            // Checked first and by itself, since std::max in peakOf() can drop a
                            // NaN: a comparison with NaN is false, so the earlier value stays. The
                            // peak bound of 16 is 24.1 dB, just above the 23.9 dB peak.
                            ASSERT_EQ (countNonFinite (output), 0);

                            // No model rises more than the clean cascade's 23.9 dB peak above full scale.
                            EXPECT_LT (peakOf (output, 0, output.getNumSamples()), 16.0f);
                            // Once their followers have caught up, the limited models stay near the input level.
                            if (model >= 3)
                            {
                                // 0.283 is the RMS of a sine with a 0.4 peak, 0.4 / sqrt(2), so
                                // quiet output is allowed up to the limiter's ceiling; the 1.1 is
                                // slack.
                                EXPECT_LT (rms (output, 0, length / 2, length / 2), 1.1f * std::max (inputRms, 0.283f));
                            }

                            // After the input stops the output decays, or rings on no louder (the ladders
                            // self-oscillate at full resonance, the 101 model held to its 0.4 ceiling).
                            const float early = peakOf (output, length, window);
                            const float late = peakOf (output, output.getNumSamples() - window, window);
                            EXPECT_LE (late, std::max (1.05f * early, 0.45f));
                        }
        }
}

TEST (Filter, OneOhOneSelfOscillatesAtTheTopOfItsResonance)
{
    FilterRig rig (4);
    const double rate = rig.sampleRate();
    // A 10 ms burst of noise starts the ringing, since the filter turns pure silence into silence;
    // the following second of silence shows whether it lasts.
    const int burst = 480;
    auto input = concatenate (makeSignal (Signal::noise, burst, rate, 0.0, 0.5f),
                              makeSignal (Signal::silence, (int) rate, rate));

    struct Case
    {
        float resonance;
        bool oscillates;
    };
    for (const Case c : { Case { 1.0f, true }, Case { 0.8f, false } })
    {
        SCOPED_TRACE ("resonance " + juce::String (c.resonance));
        rig.settings (lowPass, 1, 1000.0f, c.resonance);
        auto filter = rig.make();
        const auto output = rig.render (*filter, input);
        const int lastTenth = (int) (0.1 * rate);
        const float level = rms (output, 0, output.getNumSamples() - lastTenth, lastTenth);
        if (c.oscillates)
        {
            EXPECT_GT (level, 0.1f);
            // The output limiter holds a silent input's ringing to the 0.4 ceiling.
            EXPECT_LT (peakOf (output, output.getNumSamples() - lastTenth, lastTenth), 0.45f);

            // A cycle crosses zero twice, so the count is halved and divided by the 0.1 s it
            // covers: 200 crossings read as 1000 Hz, the cutoff.
            int crossings = 0;
            const float* data = output.getReadPointer (0);
            for (int i = output.getNumSamples() - lastTenth + 1; i < output.getNumSamples(); ++i)
                crossings += (data[i - 1] < 0.0f) != (data[i] < 0.0f) ? 1 : 0;
            EXPECT_NEAR (crossings / 2.0 / 0.1, 1000.0, 150.0);
        }
        else
        {
            EXPECT_LT (level, 1.0e-5f);
        }
    }
}

TEST (Filter, LimiterHoldsDrivenResonantModelsNearTheInputLevel)
{
    for (int model : { 3, 4 })
    {
        FilterRig rig (model);
        auto filter = rig.make();
        for (int response : { lowPass, highPass, bandPass })
        {
            rig.settings (response, 1, 1000.0f, 1.0f);
            rig.set ("drive", 24.0f);
            const double rate = rig.sampleRate();
            const int length = (int) (0.5 * rate);
            const int tail = length / 2;

            for (float amplitude : { 0.5f, 0.01f })
            {
                SCOPED_TRACE ("model " + juce::String (model) + ", " + responseNames[response] + ", amplitude "
                              + juce::String (amplitude));
                filter->reset();
                const auto input = makeSignal (Signal::sine, length, rate, 1000.0, amplitude);
                const auto output = rig.render (*filter, input);
                const float inRms = rms (input, 0, tail, tail);
                // The input level sets the bound until it drops under the 0.4 ceiling. A low-pass
                // may peak at 1.1 x 0.5 = 0.55 for the louder sine but at 1.1 x 0.4 = 0.44 for the
                // 0.01 one; the other responses are held by RMS, at 0.389 and 0.311.
                const float inPeak = amplitude;
                if (response == lowPass)
                    EXPECT_LT (peakOf (output, tail, tail), 1.1f * std::max (inPeak, 0.4f));
                else
                    EXPECT_LT (rms (output, 0, tail, tail), 1.1f * std::max (inRms, 0.283f));
            }
        }
    }
}

//==============================================================================
TEST (Filter, ChangedTargetsReachTheNextCall)
{
    FilterRig rig (0);
    rig.settings (lowPass, 0, 500.0f, 0.0f);
    auto filter = rig.make();
    const int chunk = 2048;
    const auto input = makeSignal (Signal::sine, 4 * chunk, 48000.0, 4000.0, 0.5f);

    // Level of the second half of each call's output, the calls running on through one sine.
    int position = 0;
    // Renders the next 2048 samples without a reset, so the filter's state carries over from call
    // to call. Skipping the first 1024 samples leaves time for a changed setting to take hold. The
    // input holds four such chunks, so a fifth call would read past its end.
    auto nextCall = [&]
    {
        juce::AudioBuffer<float> block (2, chunk);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, position, chunk);
        position += chunk;
        filter->process (block);
        return rms (block, 0, chunk / 2, chunk / 2);
    };

    // The 4 kHz sine is three octaves above the 500 Hz cutoff and comes out at about 0.005 RMS; in
    // a passband it stays near its own 0.354.
    EXPECT_LT (nextCall(), 0.01f);
    // modulate() changes the target alone and leaves the parameter at low-pass, so the publish()
    // further down brings the low-pass back.
    rig.modulate ("mode", (float) highPass);
    EXPECT_GT (nextCall(), 0.3f);
    rig.publish();
    EXPECT_LT (nextCall(), 0.01f);
    rig.set ("cutoff", 8000.0f);
    EXPECT_GT (nextCall(), 0.3f);
}

TEST (Filter, ResetLeavesNoTraceOfWhatWasPlayed)
{
    const auto silence = makeSignal (Signal::silence, 512, 48000.0);
    const auto noise = makeSignal (Signal::noise, 4096, 48000.0, 0.0, 0.8f);
    const auto impulse = makeSignal (Signal::impulse, 4096, 48000.0, 0.0, 0.5f);
    for (int model = 0; model < 5; ++model)
        for (int response : { lowPass, highPass, bandPass })
        {
            SCOPED_TRACE ("model " + juce::String (model) + ", " + responseNames[response]);
            FilterRig rig (model);
            rig.settings (response, 3, 900.0f, 0.7f);
            // The envelope makes the follower's level audible through the cutoff, so a level
            // surviving the reset would show up in the impulse response.
            rig.set ("envAmount", 0.5f);

            // Two filters with different histories answer an impulse alike once reset.
            auto quiet = rig.make();
            rig.render (*quiet, silence);
            quiet->reset();
            const auto expected = rig.render (*quiet, impulse);

            auto used = rig.make();
            rig.render (*used, noise);
            used->reset();
            EXPECT_EQ (maxAbsDifference (rig.render (*used, impulse), expected), 0.0f);
        }
}

TEST (Filter, ResetOrPrepareAfterUseRendersAsAFreshInstance)
{
    struct Case { const char* name; bool reset, prepare; };
    const Case cases[] = { { "reset", true, false }, { "prepare", false, true }, { "reset and prepare", true, true } };
    const auto loud = makeSignal (Signal::noise, 12000, 48000.0, 0.0, 1.0f);
    const auto input = makeSignal (Signal::noise, 12000, 48000.0, 0.0, 0.6f);
    for (int model = 0; model < 5; ++model)
        for (int response : { lowPass, highPass, bandPass })
            for (const auto& c : cases)
            {
                SCOPED_TRACE ("model " + juce::String (model) + ", " + responseNames[response] + ", " + c.name);
                FilterRig rig (model);
                auto settle = [&]
                {
                    rig.settings (response, 1, 900.0f, 0.6f);
                    rig.set ("drive", 6.0f);
                    rig.set ("envAmount", 0.5f);
                };
                settle();
                auto used = rig.make();
                // An attack a little off its setting, by less than the step that recomputes it; then, in short
                // calls, glides stopped midway, their settings put back before the effect is brought back.
                rig.set ("slope", 3.0f);
                rig.modulate ("envAttack", 8.004f);
                rig.render (*used, loud);
                rig.set ("cutoff", 4000.0f);
                rig.set ("resonance", 0.1f);
                // At 48 kHz a cutoff glide takes 96 samples, so a call of 40 leaves it under way.
                juce::AudioBuffer<float> shortCall (2, 40);
                shortCall.copyFrom (0, 0, loud, 0, 0, 40);
                shortCall.copyFrom (1, 0, loud, 1, 0, 40);
                used->process (shortCall);
                settle();

                if (c.reset)
                    used->reset();
                if (c.prepare)
                    used->prepare (rig.sampleRate(), rig.blockSize());
                // The fresh filter comes from the same rig after the settings were restored, so
                // the used filter's past is what could set the two apart.
                auto fresh = rig.make();
                EXPECT_EQ (maxAbsDifference (rig.render (*used, input), rig.render (*fresh, input)), 0.0f);
            }
}

TEST (Filter, SilenceStaysSilentAndDecaysWithoutDenormals)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE ("model " + juce::String (model));
        FilterRig rig (model);
        rig.settings (lowPass, 1, 300.0f, 0.5f);
        auto filter = rig.make();

        const auto silent = rig.render (*filter, makeSignal (Signal::silence, 4096, 48000.0));
        EXPECT_EQ (peakOf (silent, 0, silent.getNumSamples()), 0.0f);

        auto input = concatenate (makeSignal (Signal::noise, 4800, 48000.0, 0.0, 0.5f),
                                  makeSignal (Signal::silence, 4 * 48000, 48000.0));
        const auto output = rig.render (*filter, input);
        // Subnormal floats, below about 1.2e-38, slow many processors down. A decaying filter
        // passes through them unless its tiny states are set to 0, so none may reach the output
        // and the last 0.1 s must be exactly 0.
        int subnormal = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                subnormal += std::fpclassify (output.getSample (ch, i)) == FP_SUBNORMAL ? 1 : 0;
        EXPECT_EQ (subnormal, 0);
        EXPECT_EQ (peakOf (output, output.getNumSamples() - 4800, 4800), 0.0f);
    }
}

TEST (Filter, MonoBuffersAndEmptyBlocksAreHandled)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE ("model " + juce::String (model));
        FilterRig rig (model);
        rig.settings (highPass, 2, 2000.0f, 0.4f);
        auto filter = rig.make();

        // First two channels without samples, then 64 samples without channels: both calls must
        // leave the filter fit for the mono render that follows.
        juce::AudioBuffer<float> empty (2, 0);
        filter->process (empty);
        juce::AudioBuffer<float> none (0, 64);
        filter->process (none);

        // A one-channel buffer. The sine at 100 Hz lies over four octaves below the 2 kHz
        // high-pass with 36 dB/oct, so next to nothing may come through.
        auto mono = makeSignal (Signal::sine, 9600, 48000.0, 100.0, 0.5f, 1);
        const auto output = rig.render (*filter, mono);
        EXPECT_EQ (countNonFinite (output), 0);
        EXPECT_LT (rms (output, 0, 4800, 4800), 0.01f);
    }
}

TEST (Filter, LadderChannelsRunAsTheyDoAlone)
{
    // With no envelope nothing links the channels: a stereo block, whose two channels run side by side in the
    // ladder's cores and in the clean model's and the ladder's sections, gives each channel exactly what a
    // one-channel buffer of it gives, in every response and slope.
    juce::Random random (21);
    // The seed is fixed, so each run plays the same noise, and the channels differ in content and
    // level so that a mix-up or a leak between them would show.
    juce::AudioBuffer<float> input (2, 4800);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, (ch == 0 ? 0.9f : 0.3f) * (2.0f * random.nextFloat() - 1.0f));

    for (int model : { 1, 0 })
        for (int response = 0; response < 3; ++response)
            for (int slope = 0; slope < 4; ++slope)
            {
                SCOPED_TRACE ("model " + juce::String (model) + ", " + juce::String (responseNames[response])
                              + ", slope " + juce::String (slope));
                FilterRig rig (model);
                rig.settings (response, slope, 900.0f, 0.9f);
                auto stereo = rig.make();
                const auto both = rig.render (*stereo, input, 100);
                for (int ch = 0; ch < 2; ++ch)
                {
                    juce::AudioBuffer<float> alone (1, input.getNumSamples());
                    alone.copyFrom (0, 0, input, ch, 0, input.getNumSamples());
                    auto single = rig.make();
                    const auto out = rig.render (*single, alone, 100);
                    for (int i = 0; i < input.getNumSamples(); ++i)
                        ASSERT_EQ (both.getSample (ch, i), out.getSample (0, i)) << "channel " << ch << ", sample " << i;
                }
            }
}

TEST (Filter, CleanModelGivesTheLibrarysStateVariableSectionsExactly)
{
    // At resonance 0 each of the clean model's low- or high-pass stages is a Butterworth section, Q the square root
    // of a half: its own sections must give the library's floats, stage after stage, whatever the block length.
    using Svf = juce::dsp::StateVariableTPTFilter<float>;
    juce::Random random (5);
    juce::AudioBuffer<float> input (2, 3000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, 0.7f * (2.0f * random.nextFloat() - 1.0f));

    for (int response : { lowPass, highPass })
        for (int slope : { 0, 1, 3 })
            for (int chunk : { 512, 37, 1 })
            {
                SCOPED_TRACE (juce::String (responseNames[response]) + ", slope " + juce::String (slope) + ", blocks of "
                              + juce::String (chunk));
                FilterRig rig (0);
                rig.settings (response, slope, 1200.0f, 0.0f);
                auto filter = rig.make();
                const auto out = rig.render (*filter, input, chunk);

                for (int ch = 0; ch < 2; ++ch)
                {
                    // The sections snap their tiny states to 0 after every block, as the filter does.
                    std::vector<float> expected (input.getReadPointer (ch), input.getReadPointer (ch) + input.getNumSamples());
                    // One section for each possible stage; slope 0 uses the first and slope 3 all
                    // four. They are built anew for each channel, so each is prepared for a single
                    // one.
                    Svf svf[4];
                    for (int stage = 0; stage <= slope; ++stage)
                    {
                        svf[stage].prepare ({ rig.sampleRate(), 512, 1 });
                        svf[stage].setType (response == lowPass ? juce::dsp::StateVariableTPTFilterType::lowpass
                                                                : juce::dsp::StateVariableTPTFilterType::highpass);
                        svf[stage].setResonance (std::sqrt (0.5f));
                        svf[stage].setCutoffFrequency (1200.0f);
                    }
                    // The blocks must end where the filter's do, since states are snapped to 0 at
                    // each end and a different split could change later samples.
                    for (int start = 0; start < input.getNumSamples(); start += chunk)
                    {
                        const int end = std::min (start + chunk, input.getNumSamples());
                        // Stages may run one after another over a whole block because each depends
                        // on nothing but its own state and the output of the stage before.
                        for (int stage = 0; stage <= slope; ++stage)
                        {
                            for (int i = start; i < end; ++i)
                                expected[(size_t) i] = svf[stage].processSample (0, expected[(size_t) i]);
                        }
                        for (int stage = 0; stage <= slope; ++stage)
                            svf[stage].snapToZero();
                    }
                    for (int i = 0; i < input.getNumSamples(); ++i)
                        ASSERT_EQ (out.getSample (ch, i), expected[(size_t) i]) << "channel " << ch << ", sample " << i;
                }
            }
}

TEST (Filter, ProcessAllocatesNothing)
{
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE ("model " + juce::String (model));
        FilterRig rig (model);
        rig.set ("envAmount", 0.7f);
        rig.setSlotStereo (50.0f);
        auto filter = rig.make();
        auto buffer = makeSignal (Signal::noise, 512, 48000.0, 0.0, 0.7f);

        for (int response : { lowPass, highPass, bandPass })
            for (int slopeIndex = 0; slopeIndex < 4; ++slopeIndex)
            {
                // Response, slope and attack are changed through the targets before counting
                // starts, so the counted calls have new settings to take up.
                rig.modulate ("mode", (float) response);
                rig.modulate ("slope", (float) slopeIndex);
                rig.modulate ("envAttack", 1.0f + (float) slopeIndex);
                std::size_t count = 0;
                {
                    // The counter lives in its own scope and its count is copied out, so that the
                    // expectation, which may allocate, stays outside.
                    ScopedAllocationCounter allocations;
                    filter->process (buffer);
                    filter->reset();
                    filter->process (buffer);
                    count = allocations.count();
                }
                EXPECT_EQ (count, 0u);
            }
    }
}

TEST (Filter, FactoryBuildsEachModelFromItsType)
{
    const auto input = makeSignal (Signal::noise, 2048, 48000.0, 0.0, 0.5f);
    for (int model = 0; model < 5; ++model)
    {
        SCOPED_TRACE ("model " + juce::String (model));
        FilterRig rig (model);
        // High resonance and 12 dB of drive bring out what sets the models apart, so a type built
        // as the wrong model would fail the exact comparison.
        rig.settings (lowPass, 1, 700.0f, 0.9f);
        rig.set ("drive", 12.0f);
        auto built = createEffect (typeOfModel (model), rig.prefix, rig.engine(), rig.processor.tempo, nullptr);
        ASSERT_NE (dynamic_cast<Filter*> (built.get()), nullptr);
        EXPECT_EQ (built->getLatencySamples(), 0);
        EXPECT_EQ (built->getTailSeconds(), 0.0);
        built->prepare (rig.sampleRate(), rig.blockSize());

        auto direct = rig.make();
        EXPECT_EQ (maxAbsDifference (rig.render (*built, input), rig.render (*direct, input)), 0.0f);
    }
}
} // namespace lumvar::test
