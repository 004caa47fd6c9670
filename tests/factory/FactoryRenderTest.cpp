/*
 * Renders presets offline and judges the sound by numbers. makeMaterial builds the dry signals,
 * renderPreset loads one preset and runs each signal through the processor block by block, and the
 * helpers turn output and dry signal into peak, level, residual and spectrum figures. The test
 * compares these with the limits and gathers them into a summary and a table on disk. One
 * processor serves all presets of a category at a given rate, so loading, the graph rebuild and
 * the reset have to happen in that order before each measurement.
 */
#include "factory/FactoryArchive.h"
#include "factory/FactoryKinds.h"

#include "processor/LumvarAudioProcessor.h"
#include "support/ProcessorRig.h"

#include <juce_dsp/juce_dsp.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Every factory preset through the whole processor, one test per category so the categories run side by side.
// Each preset renders a drum-like burst pattern, a chord and pink noise, 4 s each, at 44.1 kHz; every eighth preset
// of a category (a fixed choice, the first of each eight in list order) also at 96 kHz.
namespace lumvar::test::factory
{
namespace
{
constexpr double seconds = 4.0;
// At 44.1 kHz the 176400 samples of one material make 344 full blocks and a last one of 272
// samples, so a shorter block is exercised as well.
constexpr int blockSize = 512;
constexpr int secondRateEvery = 8;
// Audible difference: the part of the output that is not the dry signal is at least this far below the dry
// level, or the long-term spectrum differs by at least this much on average over the bands.
constexpr double residualThresholdDb = -20.0;
constexpr double spectrumThresholdDb = 1.0;

enum class Material { drums, chord, pink };
constexpr Material materials[] = { Material::drums, Material::chord, Material::pink };
const char* materialName (Material m) { return m == Material::drums ? "drums" : m == Material::chord ? "chord" : "pink noise"; }

// Repeatable: the random generator starts from a fixed seed, so each call with the same material
// and rate gives the same samples and the figures can be compared between runs.
juce::AudioBuffer<float> makeMaterial (Material m, double rate)
{
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, n);
    b.clear();
    juce::Random random (m == Material::pink ? 77 : 99);
    const double twoPi = juce::MathConstants<double>::twoPi;
    if (m == Material::drums)
    {
        // 120 BPM: kick on the beats, snare on two and four, hats on the off-eighths.
        const int eighth = (int) (0.25 * rate);
        for (int start = 0, step = 0; start < n; start += eighth, ++step)
            for (int i = 0; i < eighth && start + i < n; ++i)
            {
                const double t = i / rate;
                double l = 0.0, r = 0.0;
                if (step % 2 == 0)
                {
                    // The integral of a falling frequency, 50 + 70 * exp(-30 t) Hz: the kick
                    // starts at 120 Hz and settles at 50 Hz. Putting that frequency straight into
                    // the sine times t would give a different sweep.
                    const double phase = twoPi * (50.0 * t + 70.0 * (1.0 - std::exp (-t * 30.0)) / 30.0);
                    const double kick = 0.6 * std::exp (-t * 9.0) * std::sin (phase);
                    l += kick, r += kick;
                }
                if (step % 4 == 2)
                {
                    const double snare = std::exp (-t * 18.0) * (0.25 * (random.nextDouble() * 2.0 - 1.0)
                                                                  + 0.2 * std::sin (twoPi * 190.0 * t));
                    l += snare, r += snare * 0.9;
                }
                if (step % 2 == 1)
                {
                    const double hat = 0.12 * std::exp (-t * 60.0) * (random.nextDouble() * 2.0 - 1.0);
                    l += hat * 0.7, r += hat;
                }
                b.setSample (0, start + i, (float) l);
                b.setSample (1, start + i, (float) r);
            }
    }
    else if (m == Material::chord)
    {
        const double notes[] = { 220.0, 261.63, 329.63, 392.0 };
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            // The right channel's partials start at sin(0.3), not at zero, so without this 10 ms
            // ramp the chord would open with a click.
            const double fade = std::min (1.0, t / 0.01);
            double l = 0.0, r = 0.0;
            for (const double f : notes)
                for (int h = 1; h <= 3; ++h)
                {
                    // Partials fall off as 1/h. With four notes the sum cannot exceed 4 * 0.07 *
                    // (1 + 1/2 + 1/3), about 0.51, which leaves headroom for the effects.
                    const double a = 0.07 / h;
                    l += a * std::sin (twoPi * f * h * t);
                    // A slight detune, 220 Hz against 220.44 Hz, and a phase offset make the
                    // channels differ, so stereo effects have something to work on.
                    r += a * std::sin (twoPi * f * 1.002 * h * t + 0.3);
                }
            b.setSample (0, i, (float) (fade * l));
            b.setSample (1, i, (float) (fade * r));
        }
    }
    else
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // A pink filter over white noise, each channel its own.
            double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
            for (int i = 0; i < n; ++i)
            {
                const double w = random.nextDouble() * 2.0 - 1.0;
                b0 = 0.99886 * b0 + w * 0.0555179; b1 = 0.99332 * b1 + w * 0.0750759;
                b2 = 0.96900 * b2 + w * 0.1538520; b3 = 0.86650 * b3 + w * 0.3104856;
                b4 = 0.55000 * b4 + w * 0.5329522; b5 = -0.7616 * b5 - w * 0.0168980;
                // b6 is added before it is updated, so it contributes the white sample of the step
                // before.
                const double pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
                b6 = w * 0.115926;
                b.setSample (ch, i, (float) (pink * 0.05));
            }
        }
    }
    return b;
}

// A sum over all channels and not a mean, so a ratio of two results is meaningful only for buffers
// of the same size, as in renderPreset.
double energy (const juce::AudioBuffer<float>& b, int offset = 0)
{
    double e = 0.0;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = offset; i < b.getNumSamples(); ++i)
            e += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return e;
}

/** The largest peak between samples too, read at four times the rate through a windowed-sinc interpolator. */
float truePeak (const juce::AudioBuffer<float>& b)
{
    constexpr int half = 8;
    float peakValue = 0.0f;
    float taps[3][2 * half];
    for (int k = 1; k <= 3; ++k)
        for (int j = -half + 1; j <= half; ++j)
        {
            // The distance from tap j to the point k/4 after the current sample. As k is 1 to 3 it
            // is never a whole number, so the division by x below cannot hit zero.
            const double x = j - k / 4.0;
            const double sinc = std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            // The window would reach zero at a distance of 9, while the farthest tap is 7.75 away,
            // so each tap contributes.
            const double window = 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * x / (half + 1));
            taps[k - 1][j + half - 1] = (float) (sinc * window);
        }
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        const float* x = b.getReadPointer (ch);
        const int n = b.getNumSamples();
        for (int i = 0; i < n; ++i)
        {
            // The samples themselves are the fourth phase. A sine at a quarter of the rate can
            // read 0.707 at each sample and still peak at 1 halfway between two of them; the phase
            // k = 2 finds a value close to that.
            peakValue = std::max (peakValue, std::abs (x[i]));
            // The taps reach from i - 7 to i + 8, so near both ends only the sample values count.
            if (i < half || i + half >= n)
                continue;
            for (int k = 0; k < 3; ++k)
            {
                float y = 0.0f;
                for (int j = -half + 1; j <= half; ++j)
                    y += x[i + j] * taps[k][j + half - 1];
                peakValue = std::max (peakValue, std::abs (y));
            }
        }
    }
    return peakValue;
}

/** Mean absolute difference in dB of the long-term spectra, over bands a third of an octave wide from 50 Hz. */
double spectrumDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, double rate)
{
    constexpr int order = 12, size = 1 << order;
    juce::dsp::FFT fft (order);
    // Sums the power of half-overlapping Hann-windowed frames over time and channels. Phase is
    // dropped, so the caller can pass output that is still delayed by the latency.
    const auto spectrum = [&] (const juce::AudioBuffer<float>& x) {
        std::vector<double> power (size / 2, 0.0);
        // The transform works in place and needs twice its size. It leaves magnitudes behind,
        // which is why the frame is cleared before each use.
        std::vector<float> frame (2 * size);
        for (int ch = 0; ch < x.getNumChannels(); ++ch)
            for (int start = 0; start + size <= x.getNumSamples(); start += size / 2)
            {
                std::fill (frame.begin(), frame.end(), 0.0f);
                for (int i = 0; i < size; ++i)
                    frame[(size_t) i] = x.getSample (ch, start + i)
                                        * (float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size));
                fft.performFrequencyOnlyForwardTransform (frame.data());
                for (int k = 0; k < size / 2; ++k)
                    power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
            }
        return power;
    };
    const auto pa = spectrum (a), pb = spectrum (b);
    double sum = 0.0;
    int bands = 0;
    for (double lo = 50.0; lo * 1.26 < std::min (16000.0, rate / 2.0); lo *= 1.26)
    {
        // Low bands can be narrower than a bin. At 96 kHz the band from 50 to 63 Hz falls entirely
        // in bin 2, and the lower bound of k0 + 1 keeps that one bin instead of an empty range.
        const int k0 = (int) (lo * size / rate), k1 = std::max (k0 + 1, (int) (lo * 1.26 * size / rate));
        // The small floor avoids a division by zero or the logarithm of zero; a band silent in
        // both signals counts as 0 dB.
        double ea = 1.0e-12, eb = 1.0e-12;
        for (int k = k0; k < k1 && k < size / 2; ++k)
            ea += pa[(size_t) k], eb += pb[(size_t) k];
        // Absolute values keep a boost in one band from cancelling a cut in another. A plain gain
        // counts too: doubling the amplitude gives about 6 dB in each band.
        sum += std::abs (10.0 * std::log10 (ea / eb));
        ++bands;
    }
    return bands > 0 ? sum / bands : 0.0;
}

// Totals for one category, taken from the 44.1 kHz pass alone. The extreme start values let the
// first preset replace them.
struct Figures
{
    int presets = 0;
    int withinThree = 0;
    double levelMin = 1.0e9, levelMax = -1.0e9, peakMax = -1.0e9, levelSum = 0.0;
    double weakestDifference = 1.0e9;
};

struct Measure
{
    double levelDb = 0.0;        // output loudness against the dry signal's in dB, the mean over the three materials
    double peakDb = -200.0;
    int nonFinite = 0;
    // The two difference figures keep the largest result over the materials, so it is enough for a
    // preset to be audible on one of them.
    double bestResidualDb = -200.0;
    double bestSpectrumDb = 0.0;
    double moved = 0.0;          // the largest change of a routed target, as a fraction of its range
};

// A target that is used by several routes appears several times, which is harmless because only
// the largest movement is kept.
std::vector<juce::String> routedTargets (const juce::ValueTree& state)
{
    std::vector<juce::String> dests;
    const auto modulation = state.getChildWithName ("ModulationState");
    for (const auto* list : { "Routes", "Sequencer" })
        for (const auto& r : modulation.getChildWithName (list))
            dests.push_back (r.getProperty ("dest").toString());
    return dests;
}

// dry has to be made at the rig's own sample rate, because the spectrum bands are computed from
// that rate.
Measure renderPreset (ProcessorRig& rig, int index, const std::vector<juce::AudioBuffer<float>>& dry)
{
    auto& p = rig.processor();
    Measure m;
    EXPECT_TRUE (p.presets.load (index));
    // The host's message thread would run the pending graph rebuild before the next blocks.
    p.handleUpdateNowIfNeeded();
    const auto* entry = p.presets.presetAt (index);
    std::vector<std::pair<const std::atomic<float>*, juce::RangedAudioParameter*>> watched;
    // Either pointer may be null, and both are checked before use. Such a target adds no movement.
    for (const auto& id : routedTargets (entry->state))
        watched.emplace_back (p.modulation.valuePointer (id), p.findParameter (id));

    double levelSum = 0.0;
    for (size_t s = 0; s < dry.size(); ++s)
    {
        // Clears what the previous material or preset left ringing, so its tail does not count as
        // output of this one.
        p.reset();
        // A copy of the dry signal that is processed in place; view below only points into it,
        // block by block.
        juce::AudioBuffer<float> out (dry[s]);
        juce::MidiBuffer midi;
        // Fresh limits for each material: movement has to occur within one render, and a
        // difference between two renders does not count.
        std::vector<float> lo (watched.size(), 1.0e9f), hi (watched.size(), -1.0e9f);
        for (int start = 0; start < out.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, out.getNumSamples() - start);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
            midi.clear();
            p.processBlock (view, midi);
            for (size_t w = 0; w < watched.size(); ++w)
                if (watched[w].first != nullptr)
                {
                    const float v = watched[w].first->load();
                    lo[w] = std::min (lo[w], v), hi[w] = std::max (hi[w], v);
                }
        }
        // A target that was never read still has its low mark above its high mark and is skipped.
        for (size_t w = 0; w < watched.size(); ++w)
            if (watched[w].second != nullptr && hi[w] >= lo[w])
            {
                const auto& range = watched[w].second->getNormalisableRange();
                // Normalised by the parameter's range, so different units compare. On a linear
                // range from 0 to 100, a move from 30 to 35 counts as 0.05.
                m.moved = std::max (m.moved, (double) (range.convertTo0to1 (hi[w]) - range.convertTo0to1 (lo[w])));
            }

        m.nonFinite += countNonFinite (out);
        // Infinities or NaNs would spoil the figures. The count adds up, so the later materials
        // are rendered but not measured either, and the test fails on the count anyway.
        if (m.nonFinite > 0)
            continue;
        m.peakDb = std::max (m.peakDb, (double) juce::Decibels::gainToDecibels (truePeak (out), -200.0f));
        // The small constant keeps a silent output at a very low but finite level.
        levelSum += 10.0 * std::log10 ((energy (out) + 1.0e-20) / energy (dry[s]));

        // The residual, with the reported latency taken out.
        const int latency = p.getLatencySamples();
        juce::AudioBuffer<float> residual (2, out.getNumSamples());
        residual.clear();
        // With a latency of 256, output sample 256 is compared with dry sample 0. The last 256
        // residual samples stay zero because no output exists for them. Without the shift, a
        // preset that only delays would look very different from dry.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i + latency < out.getNumSamples(); ++i)
                residual.setSample (ch, i, out.getSample (ch, i + latency) - dry[s].getSample (ch, i));
        // Halving the signal leaves a residual of half its amplitude, about -6 dB, which is well
        // above the threshold of -20 dB.
        m.bestResidualDb = std::max (m.bestResidualDb, 10.0 * std::log10 (energy (residual) / energy (dry[s]) + 1.0e-20));
        m.bestSpectrumDb = std::max (m.bestSpectrumDb, spectrumDifferenceDb (out, dry[s], rig.sampleRate()));
    }
    // The mean of the decibel values, not of the energies: -3, 0 and 3 dB give 0.
    m.levelDb = levelSum / (double) dry.size();
    return m;
}

/** The loudness range a category implies against the dry signal. */
std::pair<double, double> levelRange (const juce::String& category)
{
    if (category == "Sound Design")
        return { -24.0, 9.0 };
    return { -12.0, 9.0 };
}

class FactoryRender : public ::testing::TestWithParam<const char*>
{
};

TEST_P (FactoryRender, EveryPresetLoadsRendersSafelyAndDiffersFromDry)
{
    const juce::String category (GetParam());
    const auto [lowest, highest] = levelRange (category);
    Figures figures;
    juce::String report;

    for (const double rate : { 44100.0, 96000.0 })
    {
        // A new processor for each rate, shared by the presets rendered at that rate.
        ProcessorRig rig (rate, blockSize);
        std::vector<juce::AudioBuffer<float>> dry;
        for (const auto m : materials)
            dry.push_back (makeMaterial (m, rate));
        auto& presets = rig.processor().presets;
        int inCategory = 0;
        for (int i = 0; i < presets.size(); ++i)
        {
            const auto* entry = presets.presetAt (i);
            // The slash makes this a match on the whole top-level name instead of on a mere
            // prefix.
            if (! entry->factory || ! entry->category.startsWith (category + "/"))
                continue;
            // The counter advances only at the higher rate, because && skips it otherwise. Of the
            // 246 Delay presets, numbers 0, 8, 16 up to 240 are rendered, 31 in all.
            if (rate > 50000.0 && (inCategory++ % secondRateEvery) != 0)
                continue;
            const auto where = entry->category + "/" + entry->name + " at " + juce::String (rate) + " Hz";
            SCOPED_TRACE (where.toStdString());
            const auto m = renderPreset (rig, i, dry);

            EXPECT_EQ (m.nonFinite, 0);
            EXPECT_LT (m.peakDb, 0.0) << "true peak";
            EXPECT_TRUE (m.levelDb >= lowest && m.levelDb <= highest) << "level " << m.levelDb << " dB";
            // Either figure is enough. A residual of -25 dB still passes when the spectrum differs
            // by 1.4 dB.
            const bool audible = m.bestResidualDb > residualThresholdDb || m.bestSpectrumDb > spectrumThresholdDb;
            EXPECT_TRUE (audible) << "residual " << m.bestResidualDb << " dB, spectrum " << m.bestSpectrumDb << " dB";
            if (movingSubcategories().contains (entry->category))
                EXPECT_GT (m.moved, 0.02) << "routed targets do not move";

            // Only the first pass is counted, so a preset that is also rendered at 96 kHz does not
            // enter the figures twice.
            if (rate < 50000.0)
            {
                ++figures.presets;
                figures.withinThree += std::abs (m.levelDb) <= 3.0 ? 1 : 0;
                figures.levelMin = std::min (figures.levelMin, m.levelDb);
                figures.levelMax = std::max (figures.levelMax, m.levelDb);
                figures.levelSum += m.levelDb;
                figures.peakMax = std::max (figures.peakMax, m.peakDb);
                // The margin of the better of the two criteria; the smallest one shows how close
                // the category comes to an inaudible preset. A residual of -14 dB and a spectrum
                // of 0.4 dB give margins of 6 and -0.6, so 6 is used.
                figures.weakestDifference = std::min (figures.weakestDifference,
                                                      std::max (m.bestResidualDb - residualThresholdDb,
                                                                m.bestSpectrumDb - spectrumThresholdDb));
                report << entry->category << "/" << entry->name << "\t" << juce::String (m.levelDb, 2) << "\t"
                       << juce::String (m.peakDb, 2) << "\t" << juce::String (m.bestResidualDb, 1) << "\t"
                       << juce::String (m.bestSpectrumDb, 2) << "\t" << juce::String (m.moved, 3) << "\n";
            }
        }
    }

    const auto summary = juce::String::formatted ("%s: %d presets, level %.1f..%.1f dB (mean %.1f), %d within 3 dB, "
                                                  "true peak max %.1f dBFS, weakest difference %.1f dB over threshold",
                                                  category.toRawUTF8(), figures.presets, figures.levelMin,
                                                  figures.levelMax, figures.levelSum / std::max (1, figures.presets),
                                                  figures.withinThree, figures.peakMax, figures.weakestDifference);
    std::printf ("%s\n", summary.toRawUTF8());
    const auto folder = juce::File (LUMVARA_ARTIFACT_DIR).getChildFile ("factory");
    folder.createDirectory();
    // One file per category, so tests that run side by side do not write to the same place.
    // "Dynamics & Mix" becomes "Dynamics___Mix.tsv", and an earlier report is replaced.
    folder.getChildFile (category.replaceCharacters (" &", "__") + ".tsv").replaceWithText (summary + "\n" + report);
    // Most presets sit close to the dry level.
    EXPECT_GE (figures.withinThree * 10, figures.presets * 7) << summary;
}

std::vector<const char*> categoryNames()
{
    std::vector<const char*> names;
    for (const auto& c : expectedLayout())
        names.push_back (c.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P (Categories, FactoryRender, ::testing::ValuesIn (categoryNames()),
                          [] (const auto& info) {
                              // GoogleTest accepts no spaces or punctuation in test names, so only
                              // letters are kept: "Vintage & Lo-Fi" runs as "VintageLoFi". Two
                              // categories must not shrink to the same name.
                              return juce::String (info.param).retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").toStdString();
                          });
} // namespace
} // namespace lumvar::test::factory
