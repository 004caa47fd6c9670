/*
 * Checks the spectral mirror, rotate, shift and twist effects by rendering sines and noise through
 * EffectRig, by handing single frames to probes and by calling twist's frequency map on its own.
 * The frame-level tests subclass the effect, so one object runs the real processing and also
 * exposes its mapping, bin width or energies. PlainRemap is a slow reference that is given the
 * effect's own mapping function, so the bitwise comparison covers peaks, regions, phases and gain
 * but not the mapping; twist's mapping is held against std::pow separately.
 */
#include "effects/spectral/SpectralMirror.h"
#include "effects/spectral/SpectralRotate.h"
#include "effects/spectral/SpectralShift.h"
#include "effects/spectral/SpectralTwist.h"
#include "SpectralProbe.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
struct RemapCase
{
    const char* name;
    EffectType type;
    std::vector<std::pair<const char*, float>> settings;
    double inputHz;
    double outputHz;   // where the mapping sends it
};

// 48 kHz, FFT 2048: bins every 23.4375 Hz. Inputs sit on bins; outputs are the mapped frequencies.
const RemapCase remapCases[] = {
    { "mirror 750 Hz about 1 kHz", pid::mirror, { { "pivot", 1000.0f } }, 750.0, 1.0e6 / 750.0 },
    { "mirror 500 Hz about 1 kHz", pid::mirror, { { "pivot", 1000.0f } }, 515.625, 1.0e6 / 515.625 },
    { "twist 1500 Hz by 1 about 1 kHz", pid::twist, { { "center", 1000.0f }, { "amount", 1.0f } }, 1500.0, 2250.0 },
    { "twist 750 Hz by -1 about 1 kHz", pid::twist, { { "center", 1000.0f }, { "amount", -1.0f } }, 750.0,
      1000.0 * std::sqrt (0.75) },
    { "shift by scale 2", pid::spshift, { { "scale", 2.0f } }, 750.0, 1500.0 },
    { "shift by scale 0.5 and 300 Hz", pid::spshift, { { "scale", 0.5f }, { "translate", 300.0f } }, 1500.0, 1050.0 },
    { "rotate by 1 kHz", pid::rotate, { { "rotate", 1000.0f } }, 750.0, 1750.0 },
    { "rotate past Nyquist wraps", pid::rotate, { { "rotate", 1000.0f } }, 23437.5, 437.5 },
    { "rotate down", pid::rotate, { { "rotate", -500.0f } }, 1500.0, 1000.0 },
};
} // namespace

TEST (SpectralRemap, MovesASinesPeakToTheBinOfItsMappedFrequency)
{
    for (const auto& c : remapCases)
    {
        SCOPED_TRACE (c.name);
        EffectRig rig (c.type, 0, 48000.0, 512);
        for (const auto& [name, value] : c.settings)
            ASSERT_TRUE (rig.set (name, value)) << name;
        auto effect = rig.create();

        const double binHz = 48000.0 / 2048.0;
        const auto output = rig.render (*effect, sine (2, 48000, c.inputHz, 48000.0, 0.5f));
        // Mirroring 750 Hz (bin 32) about 1 kHz gives 1333.3 Hz, which is 56.89 bins, so the peak
        // is expected in bin 57.
        const int expectedBin = (int) std::lround (c.outputHz / binHz);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (strongestBin (output, ch, 24000, 2048), expectedBin) << "channel " << ch;
            // The partial arrives whole at its new frequency and is gone from the old one.
            const double moved = amplitudeAt (output, ch, c.outputHz, 48000.0, 12000, 32768);
            // The input amplitude is 0.5: up to about 3 dB may be lost on the way, but no more
            // than 2 % gained.
            EXPECT_GT (moved, 0.35) << "channel " << ch;
            EXPECT_LT (moved, 0.5 * 1.02) << "channel " << ch;
            EXPECT_LT (amplitudeAt (output, ch, c.inputHz, 48000.0, 12000, 32768), 0.01) << "channel " << ch;
        }
    }
}

TEST (SpectralRemap, MirrorDropsPartialsWhoseImageLiesAtOrAboveNyquist)
{
    EffectRig rig (pid::mirror, 0, 48000.0, 512);
    ASSERT_TRUE (rig.set ("pivot", 20000.0f));   // 750 Hz would go to 533 kHz
    auto effect = rig.create();
    const auto output = rig.render (*effect, sine (2, 24000, 750.0, 48000.0, 0.5f));
    EXPECT_LT (output.getMagnitude (0, 4096, 20000), 1.0e-5f);
}

TEST (SpectralRemap, NeutralSettingsPassTheFrameUnchanged)
{
    struct Case { EffectType type; std::vector<std::pair<const char*, float>> settings; };
    // A translate of 0.04 Hz is not exactly zero, yet the frame must still come through untouched.
    const Case cases[] = { { pid::spshift, { { "scale", 1.0f }, { "translate", 0.04f } } },
                           { pid::rotate, { { "rotate", 0.0f } } },
                           { pid::twist, { { "amount", 0.0f } } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (effectKey (c.type));
        EffectRig rig (c.type, 0, 48000.0, 512);
        for (const auto& [name, value] : c.settings)
            rig.set (name, value);
        auto effect = rig.create();
        const auto input = whiteNoise (2, 12000, 0.5f, 5);
        const auto output = rig.render (*effect, input);
        // Neutral may still delay: output sample i is held against input sample i - 2048, and the
        // first 2048 samples must be silent.
        EXPECT_LT (delayedCopyError (output, input, 0, 2048), 1.0e-4f);
    }
}

/** Measures each frame's energy before and after the remap. */
template <typename E>
struct EnergyWatch : E
{
    using E::E;
    // The base class edits the frame in place, so the energy going in has to be summed before the
    // call. Channels that were silent are left out, as they have no ratio.
    void processSpectrum (SpectralFrame& frame) override
    {
        double before[2] {}, after[2] {};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < this->numBins; ++k)
                before[c] += std::norm (frame.channels[(size_t) c][k]);
        E::processSpectrum (frame);
        for (int c = 0; c < 2; ++c)
        {
            for (int k = 0; k < this->numBins; ++k)
                after[c] += std::norm (frame.channels[(size_t) c][k]);
            if (before[c] > 0.0)
                worstRatio = std::max (worstRatio, after[c] / before[c]);
        }
        ++frames;
    }
    // The largest output-to-input energy ratio over the frames and both channels. It stays at 0 if
    // nothing ever came out, which the caller checks for.
    double worstRatio = 0.0;
    int frames = 0;
};

template <typename E>
void expectNoFrameGainsEnergy (EffectType type, std::vector<std::pair<const char*, float>> settings)
{
    SCOPED_TRACE (effectKey (type));
    EffectRig rig (type, 0, 48000.0, 512);
    for (const auto& [name, value] : settings)
        ASSERT_TRUE (rig.set (name, value)) << name;
    // The watch is a subclass, so it is built directly on the rig's engine and prefix after the
    // settings are in place, and prepared here before the render.
    EnergyWatch<E> watch (rig.engine(), rig.prefix);
    watch.prepare (48000.0, 512);

    // A chord over noise: many peaks, and maps that pile regions onto each other.
    auto input = whiteNoise (2, 48000, 0.05f, 9);
    for (double hz : { 220.0, 330.0, 440.0, 1234.0, 5000.0 })
    {
        const auto tone = sine (2, 48000, hz, 48000.0, 0.2f);
        for (int ch = 0; ch < 2; ++ch)
            input.addFrom (ch, 0, tone, ch, 0, 48000);
    }
    rig.render (watch, input);
    // One second at a hop of 512 makes about 93 frames; a much lower count would mean the ratio
    // was hardly measured.
    ASSERT_GT (watch.frames, 80);
    // The margin allows for rounding: the effect works in float, the sums here in double.
    EXPECT_LE (watch.worstRatio, 1.0 + 1.0e-4);
    EXPECT_GT (watch.worstRatio, 0.0);
}

TEST (SpectralRemap, NoFrameGainsEnergy)
{
    // Scale 0.25 squeezes the whole band below 6 kHz. Regions keep their width when they move, so
    // they overlap and add up, which is where energy could grow.
    expectNoFrameGainsEnergy<SpectralShift> (pid::spshift, { { "scale", 0.25f } });
    expectNoFrameGainsEnergy<SpectralShift> (pid::spshift, { { "scale", 3.0f }, { "translate", -2000.0f } });
    expectNoFrameGainsEnergy<SpectralMirror> (pid::mirror, { { "pivot", 300.0f } });
    expectNoFrameGainsEnergy<SpectralRotate> (pid::rotate, { { "rotate", 7000.0f } });
    expectNoFrameGainsEnergy<SpectralTwist> (pid::twist, { { "amount", -1.0f }, { "center", 2000.0f } });
}

TEST (SpectralRemap, AFrameWithoutPeaksBecomesSilence)
{
    // Bins falling steadily from DC have no peak, so mirror (always active) gives nothing back.
    EffectRig rig (pid::mirror, 0, 48000.0, 512);
    FrameProbe<SpectralMirror> probe (rig.engine(), rig.prefix);
    probe.prepare (48000.0, 512);
    std::vector<std::complex<float>> falling ((size_t) probe.bins());
    // The magnitudes run 100, 50, 33.3 and so on, so no bin rises above its lower neighbour, and
    // bin 0 itself does not count as a peak.
    for (size_t k = 0; k < falling.size(); ++k)
        falling[k] = { 100.0f / (1.0f + (float) k), 0.0f };
    for (int frame = 0; frame < 3; ++frame)
        for (const auto& b : probe.feed (falling))
            ASSERT_EQ (b, std::complex<float>());
}

namespace
{
/** The remap in its first, plain form: running phases for every bin, an output phase for every bin and a scan for
    each region's valley. The effect computes the same values with less work and must match it bit for bit. */
class PlainRemap
{
public:
    // advance is the phase one bin of frequency gains per hop: with a hop of 512 and an FFT of
    // 2048 it is a quarter turn.
    PlainRemap (int bins, int fftSize, int hopSize, float binWidth, float rate)
        : numBins (bins), binHz (binWidth), nyquist (rate * 0.5f), advance ((float) hopSize * 6.2831855f / (float) fftSize)
    {
        for (auto& v : vocoders)
            v.prepare (bins, fftSize, hopSize);
        for (auto& p : outputPhase)
            p.assign ((size_t) bins, 0.0f);
    }

    // Remaps one frame of channel c in place. It must be called once per frame and channel, in
    // order and also when inactive, because the vocoder and the output phases carry over from
    // frame to frame.
    template <typename Map>
    void process (std::complex<float>* bins, int c, bool active, Map&& mapFrequency)
    {
        const auto n = (size_t) numBins;
        std::vector<float> m (n), frequencies (n);
        // The analysis comes before the test for active, so that the running input phases stay
        // current and the first active frame after a pause gets correct frequencies.
        vocoders[(size_t) c].analyse (bins, m.data(), frequencies.data());
        if (! active)
            return;
        const float* inputPhase = vocoders[(size_t) c].lastPhase.data();
        float* lastOutputPhase = outputPhase[(size_t) c].data();
        const int last = numBins - 1;

        std::vector<int> peaks;
        // Strictly above the left neighbour but only at least equal to the right one: a plateau 1,
        // 3, 3, 1 yields a single peak, at its left edge. Two peaks are therefore never adjacent.
        for (int k = 1; k < last; ++k)
            if (m[(size_t) k] > 1.0e-9f && m[(size_t) k] > m[(size_t) k - 1] && m[(size_t) k] >= m[(size_t) k + 1])
                peaks.push_back (k);
        // Each region ends at its valley; the last one runs to the top bin.
        std::vector<int> ends (peaks.size(), last);
        for (size_t j = 0; j + 1 < peaks.size(); ++j)
        {
            // The strict comparison keeps the first of equal valleys: 5, 2, 2, 6 ends the region
            // at the first 2. If nothing between the peaks is lower than the left one, as in 3, 3,
            // 5, the region reaches up to the bin before the next peak.
            int least = peaks[j];
            for (int l = peaks[j] + 1; l < peaks[j + 1]; ++l)
                least = m[(size_t) l] < m[(size_t) least] ? l : least;
            ends[j] = least == peaks[j] ? peaks[j + 1] - 1 : least;
        }

        std::vector<std::complex<float>> out (n);
        // The regions tile the bins from 0 upwards. The step expression also runs after a
        // continue, so the bins of a dropped region do not pass to the next one.
        for (size_t j = 0, start = 0; j < peaks.size(); start = (size_t) ends[j] + 1, ++j)
        {
            const int p = peaks[j];
            const float target = mapFrequency (frequencies[(size_t) p] * binHz);
            // Written as a negated range test so that NaN is dropped too, along with the -1 that
            // twist returns for frequencies it does not map.
            if (! (target > 0.0f && target < nyquist))
                continue;
            const float o = target / binHz;
            // The limit keeps the index inside the output phase array.
            const int index = (int) roundSmall (std::min (o, (float) last));
            if (index < 1)   // it would come out as DC
                continue;
            // Turning the region by theta puts its peak at the last output phase of the target bin
            // plus one hop's advance at the exact, fractional target. The whole region gets the
            // same turn, which preserves the phase relations around the peak.
            const float theta = o * advance + (lastOutputPhase[index] - inputPhase[p]);
            float s, co;
            sinCosFast (theta, s, co);
            for (int l = (int) start; l <= ends[j]; ++l)
            {
                // The region moves rigidly: a peak going from bin 32 to 57 takes its neighbours 25
                // bins up with it. Bins pushed off either end are dropped, not wrapped.
                const int to = index + l - p;
                if (to < 0 || to > last)
                    continue;
                const float re = bins[l].real(), im = bins[l].imag();
                out[(size_t) to] += std::complex<float> (re * co - im * s, re * s + im * co);
            }
        }

        // Both energies are taken while bins still holds the input. The gain only ever lowers the
        // output to the input's energy; it never makes up for dropped regions.
        const float inputEnergy = energyOf (bins), outputEnergy = energyOf (out.data());
        const float gain = outputEnergy > inputEnergy && outputEnergy > 0.0f ? std::sqrt (inputEnergy / outputEnergy) : 1.0f;
        for (size_t k = 0; k < n; ++k)
        {
            bins[k] = { out[k].real() * gain, out[k].imag() * gain };
            // The phase is read from the sum before the gain, which scales a bin without turning
            // it. All bins are stored, including those nothing landed on.
            lastOutputPhase[k] = atan2Fast (out[k].imag(), out[k].real());
        }
    }

private:
    // In the effect's order of additions: four interleaved partial sums.
    float energyOf (const std::complex<float>* b) const
    {
        // Float addition depends on its order, so a plain running sum could differ in the last
        // bits and break the exact match. Leftover bins go into the first sum.
        float sums[4] {};
        int k = 0;
        for (; k + 4 <= numBins; k += 4)
            for (int j = 0; j < 4; ++j)
                sums[j] += b[k + j].real() * b[k + j].real() + b[k + j].imag() * b[k + j].imag();
        for (; k < numBins; ++k)
            sums[0] += b[k].real() * b[k].real() + b[k].imag() * b[k].imag();
        return (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }

    int numBins;
    float binHz, nyquist, advance;
    std::array<PhaseVocoder, 2> vocoders;
    std::array<std::vector<float>, 2> outputPhase;
};

// Opens the effect's mapping to the tests. Both users call active() before map(), so that the
// mapping reflects the current settings.
template <typename E>
struct MappingProbe : FrameProbe<E>
{
    using FrameProbe<E>::FrameProbe;
    bool active (SpectralFrame& frame) { return this->updateMapping (frame); }
    float map (float hz) const { return this->mapFrequency (hz); }
    float width() const { return this->binHz; }
};

/** Frames of random bins; every third one on a few coarse levels with runs of silence, so that plateaus, ties for
    the valley and bins below the peak threshold all occur. */
std::vector<std::complex<float>> randomFrame (juce::Random& random, int bins, int frame)
{
    std::vector<std::complex<float>> b ((size_t) bins);
    for (auto& x : b)
    {
        float re = 2.0f * random.nextFloat() - 1.0f, im = 2.0f * random.nextFloat() - 1.0f;
        if (frame % 3 == 2)
        {
            // Levels 0 to 3, with one bin in eight silenced on top, leave about a third of the
            // bins at zero.
            const float level = (float) random.nextInt (4) * (random.nextInt (8) == 0 ? 0.0f : 1.0f);
            re = level * (re < 0.0f ? -1.0f : 1.0f);
            im = 0.0f;
        }
        x = { 100.0f * re, 100.0f * im };
    }
    return b;
}

// Runs effect and reference side by side on the same frames. The neutral pair must name the same
// parameter as the first of the settings, because frame 26 restores that one from
// settings.front().
template <typename E>
void expectSameAsThePlainForm (EffectType type, std::vector<std::pair<const char*, float>> settings,
                               std::pair<const char*, float> neutral)
{
    SCOPED_TRACE (effectKey (type));
    EffectRig rig (type, 0, 48000.0, 512);
    for (const auto& [name, value] : settings)
        ASSERT_TRUE (rig.set (name, value)) << name;
    MappingProbe<E> probe (rig.engine(), rig.prefix);
    probe.prepare (48000.0, 512);
    PlainRemap plain (probe.bins(), 2048, 512, probe.width(), 48000.0f);

    juce::Random random (17);
    for (int frame = 0; frame < 60; ++frame)
    {
        // A stretch of neutral frames: the analysis runs on while the output phases wait.
        if (frame == 20 || frame == 26)
        {
            ASSERT_TRUE (rig.set (neutral.first, frame == 20 ? neutral.second : settings.front().second));
        }
        // The right channel is one frame ahead in the pattern, so the coarse levels reach the two
        // channels in different frames.
        auto left = randomFrame (random, probe.bins(), frame), right = randomFrame (random, probe.bins(), frame + 1);
        auto plainLeft = left, plainRight = right;
        probe.feed (left, right);

        SpectralFrame view;
        const bool active = probe.active (view);
        const auto map = [&] (float hz) { return probe.map (hz); };
        plain.process (plainLeft.data(), 0, active, map);
        plain.process (plainRight.data(), 1, active, map);
        for (size_t k = 0; k < left.size(); ++k)
        {
            // Stops at the first difference: the phases carry over, so later frames would only
            // repeat it.
            ASSERT_EQ (left[k], plainLeft[k]) << "frame " << frame << ", bin " << k;
            ASSERT_EQ (right[k], plainRight[k]) << "frame " << frame << ", bin " << k;
        }
    }
}
} // namespace

TEST (SpectralRemap, GivesTheSameBitsAsThePlainPerBinForm)
{
    expectSameAsThePlainForm<SpectralShift> (pid::spshift, { { "scale", 1.5f }, { "translate", -40.0f } },
                                             { "scale", 1.0f });
    expectSameAsThePlainForm<SpectralRotate> (pid::rotate, { { "rotate", 700.0f } }, { "rotate", 0.0f });
    expectSameAsThePlainForm<SpectralTwist> (pid::twist, { { "amount", 0.5f }, { "center", 1500.0f } },
                                             { "amount", 0.0f });
    // Mirror is never neutral; a second pivot stands in.
    expectSameAsThePlainForm<SpectralMirror> (pid::mirror, { { "pivot", 700.0f } }, { "pivot", 3000.0f });
}

TEST (SpectralTwist, MapsWithinFourMillionthsOfThePowForm)
{
    struct Case { float center, amount; };
    const Case cases[] = { { 1000.0f, 0.5f }, { 20.0f, 1.0f }, { 20000.0f, -1.0f }, { 440.0f, -0.3f },
                           { 5000.0f, 0.001f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.center << " Hz by " << c.amount);
        EffectRig rig (pid::twist, 0, 48000.0, 512);
        ASSERT_TRUE (rig.set ("center", c.center));
        ASSERT_TRUE (rig.set ("amount", c.amount));
        MappingProbe<SpectralTwist> probe (rig.engine(), rig.prefix);
        probe.prepare (48000.0, 512);
        SpectralFrame view;
        ASSERT_TRUE (probe.active (view));

        // The reference curve is center * (hz / center) ^ (2 ^ amount): 1500 Hz about 1 kHz by 1
        // gives 1000 * 1.5 ^ 2 = 2250 Hz.
        const float exponent = std::exp2 (c.amount);
        double worst = 0.0;
        // Multiplying spaces the roughly 14,400 points evenly in pitch. They start just above 1
        // Hz, since 1 Hz and below is dropped.
        for (float hz = 1.001f; hz < 24000.0f; hz *= 1.0007f)
        {
            const float exact = std::pow (hz / c.center, exponent) * c.center;
            worst = std::max (worst, std::abs ((double) probe.map (hz) / exact - 1.0));
        }
        EXPECT_LT (worst, 4.0e-6);
        for (const float dropped : { 1.0f, 0.5f, 0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN() })
            EXPECT_EQ (probe.map (dropped), -1.0f) << dropped;
    }
}
