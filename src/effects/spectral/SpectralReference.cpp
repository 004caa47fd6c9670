/*
 * Computes spectral effects with plain loops, one bin and one sample at a time, inside a
 * short-time Fourier chain of its own. process trades samples with two rings per channel, and
 * after each hop processFrame transforms both channels, lets one Form edit the bins in place and
 * overlap-adds the result. The chain record carries the sizes, rates and random state that the
 * forms share. prepare has to come first: it fills that record, sizes the form and ends in reset,
 * which gives the state its starting values. The order of random draws is part of the result, so
 * loops that draw can't be reordered freely.
 */
#include "effects/spectral/SpectralReference.h"

#include "effects/spectral/SpectralBandpass.h"
#include "effects/spectral/SpectralCascade.h"
#include "effects/spectral/SpectralCompress.h"
#include "effects/spectral/SpectralDelay.h"
#include "effects/spectral/SpectralEffect.h"
#include "effects/spectral/SpectralReverb.h"
#include "effects/spectral/SpectralTwist.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using Bins = std::array<std::complex<float>*, 2>;
using Chain = SpectralReference::Chain;
using Form = SpectralReference::Form;

constexpr float twoPi = 6.2831855f;

float powerOf (std::complex<float> x) noexcept { return x.real() * x.real() + x.imag() * x.imag(); }

float magnitudeOf (std::complex<float> x) noexcept { return std::sqrt (powerOf (x)); }

/** The larger of the two channels' levels of a bin, relative to full scale. */
float loudestLevel (const Bins& bins, int k, float scale) noexcept
{
    return std::max (magnitudeOf (bins[0][k]) * scale, magnitudeOf (bins[1][k]) * scale);
}

/** The larger of the two channels' powers of a bin. */
float loudestPower (const Bins& bins, int k) noexcept { return std::max (powerOf (bins[0][k]), powerOf (bins[1][k])); }

void silence (const Bins& bins, int k) noexcept { bins[0][k] = bins[1][k] = {}; }

// A phase vocoder's analysis and synthesis, bin by bin, on the shared record of its phases.
void analyse (PhaseVocoder& vocoder, const std::complex<float>* bins, float* magnitudes, float* frequencies) noexcept
{
    // The vocoder's own record sets the loop length, so the three arrays passed in must hold at
    // least that many bins.
    for (size_t k = 0; k < vocoder.lastPhase.size(); ++k)
    {
        const float phase = atan2Fast (bins[k].imag(), bins[k].real());
        // What is left after taking off the advance of a sine exactly on bin k is that bin's
        // frequency offset. At a hop of a quarter frame bin 1 advances by pi / 2, so a remainder
        // of pi / 4 reads as k + 0.5. Wrapping limits the offset to about two bins either way.
        const float d = phase - vocoder.lastPhase[k] - (float) k * vocoder.phaseAdvance;
        // Stored only after the difference is taken, which still needs the previous frame's phase.
        vocoder.lastPhase[k] = phase;
        magnitudes[k] = magnitudeOf (bins[k]);
        frequencies[k] = SpectralEffect::wrapPhase (d) * vocoder.inverseAdvance + (float) k;
    }
}

void synthesise (PhaseVocoder& vocoder, const float* magnitudes, const float* frequencies, std::complex<float>* bins) noexcept
{
    for (size_t k = 0; k < vocoder.synthesisPhase.size(); ++k)
    {
        // The running phase is wrapped on every frame. Left to grow, it would lose float precision
        // and the sines would drift.
        const float p = SpectralEffect::wrapPhase (frequencies[k] * vocoder.phaseAdvance + vocoder.synthesisPhase[k]);
        vocoder.synthesisPhase[k] = p;
        float s, c;
        sinCosFast (p, s, c);
        bins[k] = { magnitudes[k] * c, magnitudes[k] * s };
    }
}

//==============================================================================
/** Bins outside the band go; the edges are inclusive. */
struct Bandpass final : Form
{
    ReferenceParameters v;
    Bandpass (ModulationEngine& e, const juce::String& p) : v (e, p, { "center", "width" }) {}

    void frame (Bins bins, Chain& chain) override
    {
        // At 48 kHz and 2048 points a bin is 23.4375 Hz wide, so edges of 1000 and 2000 Hz keep
        // bins 43 to 85. The edges are worked out once a frame, ahead of the loop.
        const auto edges = SpectralBandpass::bandEdges (v ("center"), v ("width"));
        for (int i = 0; i < chain.numBins; ++i)
        {
            const float f = (float) i * chain.binHz;
            if (f < edges.low || f > edges.high)
                silence (bins, i);
        }
    }
};

/** A downward compressor per bin: one envelope in dB from the louder channel, a hard knee, one gain for both. */
struct Compress final : Form
{
    ReferenceParameters v;
    std::vector<float> envelopeDb;
    Compress (ModulationEngine& e, const juce::String& p) : v (e, p, { "threshold", "ratio", "attack", "release", "makeup" }) {}

    // Envelopes start far below the audible range, so the first sound counts as a rise and goes
    // through the attack time.
    void prepare (const Chain& chain) override { envelopeDb.assign ((size_t) chain.numBins, -180.0f); }
    void reset (Chain&) override { std::fill (envelopeDb.begin(), envelopeDb.end(), -180.0f); }

    void frame (Bins bins, Chain& chain) override
    {
        const float threshold = v ("threshold"), makeup = v ("makeup");
        // Attack and release are in milliseconds, the coefficient function takes seconds. The
        // envelope moves once per hop, hence the hop size and rate.
        const float attack = SpectralEffect::frameCoefficientFor (chain.hopSize, chain.sampleRate, v ("attack") * 0.001f);
        const float release = SpectralEffect::frameCoefficientFor (chain.hopSize, chain.sampleRate, v ("release") * 0.001f);
        // A ratio of 4 gives -0.75, so 12 dB over the threshold is turned down by 9 dB. Holding
        // the ratio at 1 or more keeps the slope from turning positive, which would expand
        // instead.
        const float slope = -(1.0f - 1.0f / std::max (v ("ratio"), 1.0f));
        // The levels below are powers, so the magnitude scale is squared to match them and no
        // square root is needed per bin.
        const float powerScale = chain.magnitudeScale * chain.magnitudeScale;
        for (int i = 0; i < chain.numBins; ++i)
        {
            const float level = SpectralCompress::levelDbOfPower (loudestPower (bins, i) * powerScale);
            float& envelope = envelopeDb[(size_t) i];
            // The coefficient is the part of the old distance that stays: from -40 dB towards -20
            // dB, 0.5 gives -30 dB. The choice between attack and release is made against the old
            // envelope.
            envelope = (envelope - level) * (level > envelope ? attack : release) + level;
            const float over = envelope - threshold;
            const float db = (over > 0.0f ? slope * over : 0.0f) + makeup;
            // Make-up counts towards the limit, as it is already in db. At -100 dB or less the bin
            // becomes exactly zero.
            const float gain = db <= -100.0f ? 0.0f : SpectralCompress::gainOfDb (db);
            for (auto* channel : bins)
                channel[i] *= gain;
        }
    }
};

/** A share of the audible bins goes, loudest or quietest first, chosen by the louder channel. */
struct Corrupt final : Form
{
    ReferenceParameters v;
    std::vector<float> levels;
    std::vector<int> audible;
    Corrupt (ModulationEngine& e, const juce::String& p) : v (e, p, { "mode", "amount" }) {}

    void prepare (const Chain& chain) override
    {
        levels.assign ((size_t) chain.numBins, 0.0f);
        audible.assign ((size_t) chain.numBins, 0);
    }

    void frame (Bins bins, Chain& chain) override
    {
        // n counts the bins above the floor, whose indices fill the front of the array. Entries
        // past n are left from earlier frames and must not be read.
        int n = 0;
        for (int j = 0; j < chain.numBins; ++j)
        {
            levels[(size_t) j] = loudestLevel (bins, j, chain.magnitudeScale);
            if (levels[(size_t) j] > 0.0000316f)   // -90 dBFS
                audible[(size_t) n++] = j;
        }
        // At amount 1, 500 audible bins give k = 490. With few bins the rounding can take them
        // all: 10 give 9.8, so k = 10.
        const int k = (int) std::nearbyint (std::clamp (v ("amount"), 0.0f, 1.0f) * 0.98f * (float) n);
        if (k < 1)
            return;
        const auto first = audible.begin();
        const float* level = levels.data();
        // When k equals n every audible bin goes and there is nothing to select. The early return
        // above keeps k - 1 from pointing before the start.
        if (k < n)
        {
            // Mode 0 puts the loudest k in front, other positive modes the quietest. A NaN level
            // fails the floor test above, so it can't upset the comparisons.
            if (std::lround (v ("mode")) <= 0)
                std::nth_element (first, first + (k - 1), first + n, [level] (int a, int b) { return level[a] > level[b]; });
            else
                std::nth_element (first, first + (k - 1), first + n, [level] (int a, int b) { return level[a] < level[b]; });
        }
        for (int j = 0; j < k; ++j)
            silence (bins, audible[(size_t) j]);
    }
};

/** Each bin takes the RMS level of a window of neighbours half as wide as 0.3 x amount of its index; a bin far below
    it is filled at twice that level and a random phase. */
struct Spread final : Form
{
    ReferenceParameters v;
    std::vector<double> cumulativeEnergy;
    Spread (ModulationEngine& e, const juce::String& p) : v (e, p, { "amount" }) {}

    // One entry more than there are bins: entry k is the energy of the bins below k, so a window's
    // energy is a single subtraction.
    void prepare (const Chain& chain) override { cumulativeEnergy.assign ((size_t) chain.numBins + 1, 0.0); }

    void frame (Bins channels, Chain& chain) override
    {
        const float a = std::clamp (v ("amount"), 0.0f, 1.0f);
        if (a <= 0.0f)
            return;
        const float r = a * 0.3f;
        const int numBins = chain.numBins;
        for (auto* bins : channels)
        {
            // The sums are complete before a bin changes, so each window is measured on the
            // original spectrum although the bins are edited in place. Doubles keep small
            // differences between large sums usable.
            for (int k = 0; k < numBins; ++k)
                cumulativeEnergy[(size_t) k + 1] = cumulativeEnergy[(size_t) k]
                                                 + (double) powerOf (bins[k]);
            for (int i = 1; i < numBins; ++i)
            {
                // At amount 1, bin 1 gives 0.3 and is left alone, bin 2 averages bins 1 to 3, and
                // bin 100 averages bins 70 to 130. Bin 0 is not visited.
                const int w = (int) std::nearbyint ((float) i * r);
                if (w == 0)
                    continue;
                const int lo = std::max (i - w, 0), hi = std::min (i + w, numBins - 1);
                // Windows are cut off at both ends and divided by the bins they really hold. The
                // subtraction is held at 0 so the root never sees a negative number.
                const double mean = std::max (cumulativeEnergy[(size_t) hi + 1] - cumulativeEnergy[(size_t) lo], 0.0) / (double) (hi - lo + 1);
                const auto target = (float) std::sqrt (mean);
                const float m = magnitudeOf (bins[i]);
                // For a target of 0.1, a bin at 0.06 is raised to 0.1 and keeps its phase, while
                // one at 0.04 comes out at 0.2 with a new phase. In silence both sides are 0 and
                // this branch is taken; the test on m then discards the 0 / 0 factor.
                if (m >= target * 0.5f)
                {
                    const float factor = target / m;
                    bins[i] = m > 0.0f ? std::complex<float> (bins[i].real() * factor, bins[i].imag() * factor) : std::complex<float>();
                }
                else
                {
                    float s, c;
                    sinCosFast (chain.nextRandom() * twoPi, s, c);
                    bins[i] = { 2.0f * target * c, 2.0f * target * s };
                }
            }
        }
    }
};

/** The loudest magnitude each bin has held, decaying, resynthesised at random phases. */
struct Reverb final : Form
{
    ReferenceParameters v;
    std::array<std::vector<float>, 2> held;
    Reverb (ModulationEngine& e, const juce::String& p) : v (e, p, { "decay", "damping", "freeze" }) {}

    void prepare (const Chain& chain) override
    {
        for (auto& h : held)
            h.assign ((size_t) chain.numBins, 0.0f);
    }
    void reset (Chain&) override
    {
        for (auto& h : held)
            std::fill (h.begin(), h.end(), 0.0f);
    }

    void frame (Bins bins, Chain& chain) override
    {
        // While frozen the held magnitudes neither decay nor take in the input, so the output goes
        // on from what was captured. Its phases are still drawn anew for each frame.
        const bool frozen = v.on ("freeze");
        const float s = std::max (v ("decay"), 0.1f);
        const float c = 0.9f * std::clamp (v ("damping"), 0.0f, 1.0f);
        const auto period = (float) ((double) chain.hopSize / chain.sampleRate);
        for (int k = 0; k < chain.numBins; ++k)
        {
            const float g = frozen ? 1.0f : SpectralReverb::decayFactorOf (k, chain.numBins, period, s, c);
            for (int i = 0; i < 2; ++i)
            {
                float& h = held[(size_t) i][(size_t) k];
                // A held 0.8 with a factor of 0.9 falls to 0.72: an input of 0.5 leaves that
                // standing, one of 0.75 replaces it.
                if (! frozen)
                    h = std::max (h * g, magnitudeOf (bins[(size_t) i][k]));
                float sine, cosine;
                // One draw per channel within each bin, so the two channels get different phases
                // even when their magnitudes are equal.
                sinCosFast (twoPi * chain.nextRandom(), sine, cosine);
                bins[(size_t) i][k] = { 2.0f * h * cosine, 2.0f * h * sine };
            }
        }
    }
};

/** The last frames' magnitudes fade towards each new one; a bin's frequency follows only while its level rises. */
struct Smear final : Form
{
    ReferenceParameters v;
    std::array<PhaseVocoder, 2> vocoders;
    std::array<std::vector<float>, 2> smoothed, held;
    std::vector<float> magnitudes, frequencies;
    Smear (ModulationEngine& e, const juce::String& p) : v (e, p, { "time" }) {}

    void prepare (const Chain& chain) override
    {
        for (int c = 0; c < 2; ++c)
        {
            vocoders[(size_t) c].prepare (chain.numBins, chain.fftSize, chain.hopSize);
            smoothed[(size_t) c].assign ((size_t) chain.numBins, 0.0f);
            held[(size_t) c].assign ((size_t) chain.numBins, 0.0f);
        }
        magnitudes.assign ((size_t) chain.numBins, 0.0f);
        frequencies.assign ((size_t) chain.numBins, 0.0f);
    }
    void reset (Chain&) override
    {
        for (int c = 0; c < 2; ++c)
        {
            vocoders[(size_t) c].reset();
            std::fill (smoothed[(size_t) c].begin(), smoothed[(size_t) c].end(), 0.0f);
            // Each bin starts at its own centre frequency, so its phase advances at the right rate
            // until an analysed one is taken. prepare only sizes this array; the reset that
            // follows it sets these values.
            for (size_t k = 0; k < held[(size_t) c].size(); ++k)
                held[(size_t) c][k] = (float) k;
        }
    }

    void frame (Bins bins, Chain& chain) override
    {
        const float coefficient = SpectralEffect::frameCoefficientFor (chain.hopSize, chain.sampleRate, v ("time"));
        for (int c = 0; c < 2; ++c)
        {
            analyse (vocoders[(size_t) c], bins[(size_t) c], magnitudes.data(), frequencies.data());
            auto& level = smoothed[(size_t) c];
            for (int k = 0; k < chain.numBins; ++k)
            {
                const float m = magnitudes[(size_t) k];
                // Compared with the level before it moves towards m; after the update the test
                // would mean something else. As a sound fades, the frequency stays at the one last
                // taken.
                if (m >= level[(size_t) k])
                    held[(size_t) c][(size_t) k] = frequencies[(size_t) k];
                // A level of 0.5 with an input of 0.1 and a coefficient of 0.75 goes to 0.4.
                level[(size_t) k] = (level[(size_t) k] - m) * coefficient + m;
            }
            // Fed with the smoothed levels and held frequencies, this overwrites the input bins.
            // The phase runs on from the previous output, which keeps frames continuous.
            synthesise (vocoders[(size_t) c], level.data(), held[(size_t) c].data(), bins[(size_t) c]);
        }
    }
};

//==============================================================================
/** Every bin is delayed by its own whole number of frames, with feedback; a leaf gives each bin's share of the time. */
struct Delay : Form
{
    ReferenceParameters v;
    int historyFrames = 1, writeFrame = 0, numBins = 0;
    std::array<std::vector<std::complex<float>>, 2> history;
    Delay (ModulationEngine& e, const juce::String& p, std::initializer_list<const char*> ids) : v (e, p, ids) {}

    // Runs once at the start of each frame, so that a leaf can read its parameters before
    // delayFactor is asked for each bin.
    virtual void update (Chain&) {}
    virtual float delayFactor (int bin, Chain&) = 0;

    void prepare (const Chain& chain) override
    {
        numBins = chain.numBins;
        // The history is a ring of whole frames, stored one frame after another: bin k of frame f
        // sits at f * numBins + k.
        historyFrames = SpectralDelay::historyFramesFor (chain.hopSize, chain.sampleRate);
        for (auto& h : history)
            h.assign ((size_t) historyFrames * (size_t) numBins, {});
    }
    void reset (Chain&) override
    {
        for (auto& h : history)
            std::fill (h.begin(), h.end(), std::complex<float>());
        writeFrame = 0;
    }

    void frame (Bins bins, Chain& chain) override
    {
        update (chain);
        // Converts seconds to hops: at 48 kHz with a hop of 512, a time of 1 s is 93.75 frames.
        // Rounding waits until a bin's share has been applied.
        const auto maxFrames = (float) (std::clamp (v ("time"), 0.0f, 1.0f) / ((double) chain.hopSize / chain.sampleRate));
        const float fb = std::clamp (v ("feedback"), 0.0f, 0.95f);
        for (int k = 0; k < numBins; ++k)
        {
            // The product is limited while still a float, so the conversion to int stays in range.
            // The last clamp holds the delay to historyFrames - 1, the oldest frame the ring still
            // has.
            const int d = std::clamp ((int) std::nearbyint (std::min (delayFactor (k, chain) * maxFrames, (float) historyFrames)), 0, historyFrames - 1);
            // Adding the length keeps the remainder from going negative: writing at 2 with a delay
            // of 5 in a ring of 100 reads frame 97.
            const int readFrame = (writeFrame - d + historyFrames) % historyFrames;
            for (int c = 0; c < 2; ++c)
            {
                auto& x = bins[(size_t) c][k];
                auto& written = history[(size_t) c][(size_t) writeFrame * (size_t) numBins + (size_t) k];
                // Without delay the read and write slots are the same and still hold the oldest
                // frame, so the bin passes straight through, with no feedback.
                if (d == 0)
                {
                    written = x;
                }
                else
                {
                    const auto y = history[(size_t) c][(size_t) readFrame * (size_t) numBins + (size_t) k];
                    // The input goes into the history before y replaces it in the output. Feedback
                    // stays at or below 0.95, so repeats die away.
                    written = x + fb * y;
                    x = y;
                }
            }
        }
        writeFrame = (writeFrame + 1) % historyFrames;
    }
};

/** The delay grows with the distance in octaves from a centre, to the full time at the width and beyond. */
struct Cascade final : Delay
{
    float centreLog2 = 0.0f, inverseWidth = 0.25f;
    Cascade (ModulationEngine& e, const juce::String& p) : Delay (e, p, { "time", "feedback", "center", "width" }) {}

    void update (Chain&) override
    {
        centreLog2 = std::log2 (std::clamp (v ("center"), 20.0f, 20000.0f));
        inverseWidth = 1.0f / std::clamp (v ("width"), 0.25f, 10.0f);
    }
    float delayFactor (int k, Chain& chain) override
    {
        // With the centre at 1000 Hz and a width of 2 octaves, a bin at 2000 Hz gets half the
        // time, and one at 4000 Hz or 250 Hz all of it.
        return std::min (std::abs (SpectralCascade::log2HzOfBin (k, chain.binHz) - centreLog2) * inverseWidth, 1.0f);
    }
};

/** Every bin a random share of the time, each redrawn with a chance per frame that the speed sets. */
struct Scatter final : Delay
{
    std::vector<float> factors;
    float redraw = 0.0f;
    Scatter (ModulationEngine& e, const juce::String& p) : Delay (e, p, { "time", "feedback", "speed" }) {}

    void prepare (const Chain& chain) override
    {
        Delay::prepare (chain);
        factors.assign ((size_t) chain.numBins, 0.0f);
    }
    // Drawn after the generator is seeded again, so a reset plays the pattern a fresh instance does.
    void reset (Chain& chain) override
    {
        Delay::reset (chain);
        for (auto& f : factors)
            f = chain.nextRandom();
    }
    void update (Chain&) override
    {
        const float s = std::clamp (v ("speed"), 0.0f, 1.0f);
        // The chance grows with the square of the speed: 0.25 per frame at 1, or about every
        // fourth frame, and 0.0625 at one half.
        redraw = s * 0.25f * s;
    }
    float delayFactor (int k, Chain& chain) override
    {
        // One draw decides and a second gives the new share. At speed 0 neither is made, so the
        // generator stands still and the pattern holds. The call serves both channels of a bin,
        // which therefore share its delay.
        if (redraw > 0.0f && redraw > chain.nextRandom())
            factors[(size_t) k] = chain.nextRandom();
        return factors[(size_t) k];
    }
};

//==============================================================================
/**
    Peak-locked remapping: every peak takes a region of bins, the leaf maps the peak's true frequency, and the region
    moves there whole, turned so that the peak continues the phase the last output had at its new bin. A frame never
    leaves louder than it came in.
*/
struct Remap : Form
{
    ReferenceParameters v;
    std::array<PhaseVocoder, 2> vocoders;
    std::array<std::vector<float>, 2> outputPhase;
    std::vector<float> magnitudes, frequencies;
    std::vector<std::complex<float>> input, output;
    std::vector<int> peaks;
    Remap (ModulationEngine& e, const juce::String& p, std::initializer_list<const char*> ids) : v (e, p, ids) {}

    /** Reads the parameters for the frame; false leaves it as it is. */
    virtual bool update (const Chain&) = 0;
    /** Where a partial at hz goes; 0 or less, or at or past Nyquist, drops it. */
    virtual float map (float hz) const = 0;

    void prepare (const Chain& chain) override
    {
        const auto bins = (size_t) chain.numBins;
        for (int c = 0; c < 2; ++c)
        {
            vocoders[(size_t) c].prepare (chain.numBins, chain.fftSize, chain.hopSize);
            outputPhase[(size_t) c].assign (bins, 0.0f);
        }
        magnitudes.assign (bins, 0.0f);
        frequencies.assign (bins, 0.0f);
        input.assign (bins, {});
        output.assign (bins, {});
        peaks.reserve (bins);
    }
    void reset (Chain&) override
    {
        for (int c = 0; c < 2; ++c)
        {
            vocoders[(size_t) c].reset();
            std::fill (outputPhase[(size_t) c].begin(), outputPhase[(size_t) c].end(), 0.0f);
        }
    }

    /** A region ends at its least bin from the peak to the next one's bin - 1 (the lowest on ties); when that is the
        peak itself, just before the next. */
    int regionEnd (int p, int q) const noexcept
    {
        // For magnitudes 1.0, 0.4, 0.1 and 0.3 at bins 10 to 13 and the next peak at 14, the
        // region of peak 10 ends at 12, and bin 13 belongs to the next.
        int least = p;
        for (int l = p + 1; l < q; ++l)
            if (magnitudes[(size_t) l] < magnitudes[(size_t) least])
                least = l;
        return least == p ? q - 1 : least;
    }

    void frame (Bins bins, Chain& chain) override
    {
        // Read once for both channels, so they use the same mapping within a frame.
        const bool active = update (chain);
        const float nyquist = (float) chain.sampleRate * 0.5f;
        const int numBins = chain.numBins, last = numBins - 1;
        for (int c = 0; c < 2; ++c)
        {
            auto& vocoder = vocoders[(size_t) c];
            // The analysis also runs on frames that are left as they are. Its phase record stays
            // current, so the first remapped frame gets true frequencies.
            analyse (vocoder, bins[(size_t) c], magnitudes.data(), frequencies.data());
            if (! active)
                continue;

            // Regions can land on bins that are still to be read, so the source is copied and the
            // result is gathered in a cleared array.
            std::copy (bins[(size_t) c], bins[(size_t) c] + numBins, input.begin());
            std::fill (output.begin(), output.end(), std::complex<float>());
            peaks.clear();
            float inputEnergy = 0.0f;
            for (int k = 0; k < numBins; ++k)
            {
                inputEnergy += powerOf (input[(size_t) k]);
                const float m = magnitudes[(size_t) k];
                // Strictly above the left neighbour but only at least equal to the right one: two
                // equal bins side by side count as one peak, at the first. The end bins lack a
                // neighbour and can't be peaks.
                if (k > 0 && k < last && m > 1.0e-9f && m > magnitudes[(size_t) k - 1] && m >= magnitudes[(size_t) k + 1])
                    peaks.push_back (k);
            }

            // The regions cover the spectrum without gaps: the first starts at bin 0 and the last
            // ends at the top bin. With no peaks at all the output stays silent.
            for (size_t j = 0, begin = 0; j < peaks.size(); ++j)
            {
                const int p = peaks[j];
                const int end = j + 1 < peaks.size() ? regionEnd (p, peaks[j + 1]) : last;
                const float target = map (frequencies[(size_t) p] * chain.binHz);
                if (target > 0.0f && target < nyquist)
                {
                    // The target keeps its fraction for the phase advance, while the region moves
                    // by whole bins. At 23.4375 Hz per bin, a target of 2000 Hz is 85.33 and the
                    // peak lands on bin 85.
                    const float o = target / chain.binHz;
                    const int index = (int) std::nearbyint (std::min (o, (float) last));
                    // A partial that would land within half a bin of 0 Hz comes out as DC: it is dropped too.
                    if (index >= 1)
                    {
                        // The turn from the peak's input phase to the output's at the new bin, and a hop at the new
                        // frequency on top. The input phase is the one the analysis just took.
                        const float theta = o * vocoder.phaseAdvance + (outputPhase[(size_t) c][(size_t) index] - vocoder.lastPhase[(size_t) p]);
                        float s, co;
                        sinCosFast (theta, s, co);
                        for (int l = (int) begin; l <= end; ++l)
                        {
                            // Distances from the peak are kept, so the shape around it survives
                            // the move. Bins pushed past either end of the spectrum are lost.
                            const int m = index + (l - p);
                            if (m >= 0 && m < numBins)
                            {
                                const float re = input[(size_t) l].real(), im = input[(size_t) l].imag();
                                // Added rather than assigned, because regions from different peaks
                                // may land on the same bins.
                                output[(size_t) m] += std::complex<float> (re * co - im * s, re * s + im * co);
                            }
                        }
                    }
                }
                // Advances for dropped peaks too; otherwise their bins would be carried along with
                // the next peak's region.
                begin = (size_t) end + 1;
            }

            float outputEnergy = 0.0f;
            for (const auto& x : output)
                outputEnergy += powerOf (x);
            // Four times the input's energy gives a gain of 0.5. A quieter frame is not raised,
            // and the test against 0 guards the division.
            const float gain = outputEnergy > inputEnergy && outputEnergy > 0.0f ? std::sqrt (inputEnergy / outputEnergy) : 1.0f;
            for (int m = 0; m < numBins; ++m)
            {
                const auto x = output[(size_t) m];
                bins[(size_t) c][m] = { x.real() * gain, x.imag() * gain };
                // Taken from the sum before the gain, which has no effect on the angle. The next
                // frame turns its regions to continue from these phases.
                outputPhase[(size_t) c][(size_t) m] = atan2Fast (x.imag(), x.real());
            }
        }
    }
};

struct Shift final : Remap
{
    float scale = 1.0f, translate = 0.0f;
    Shift (ModulationEngine& e, const juce::String& p) : Remap (e, p, { "scale", "translate" }) {}
    bool update (const Chain&) override
    {
        scale = std::clamp (v ("scale"), 0.25f, 4.0f);
        translate = v ("translate");
        // Close enough to no change, the frame passes through untouched instead of being rebuilt
        // from its peaks. Otherwise a scale of 2 and a translation of 100 send 440 Hz to 980 Hz.
        return std::abs (scale - 1.0f) > 0.0001f || std::abs (translate) > 0.05f;
    }
    float map (float hz) const override { return hz * scale + translate; }
};

struct Mirror final : Remap
{
    float pivotSquared = 1.0e6f;
    Mirror (ModulationEngine& e, const juce::String& p) : Remap (e, p, { "pivot" }) {}
    bool update (const Chain&) override
    {
        const float p = std::clamp (v ("pivot"), 20.0f, 20000.0f);
        pivotSquared = p * p;
        return true;
    }
    // The negative result tells the caller to drop the partial, and the test also avoids dividing
    // by a frequency near 0.
    float map (float hz) const override { return hz > 1.0f ? pivotSquared / hz : -1.0f; }
};

struct Rotate final : Remap
{
    float rotate = 0.0f, half = 22050.0f;
    Rotate (ModulationEngine& e, const juce::String& p) : Remap (e, p, { "rotate" }) {}
    bool update (const Chain& chain) override
    {
        rotate = v ("rotate");
        half = (float) chain.sampleRate * 0.5f;
        return std::abs (rotate) > 0.05f;
    }
    float map (float hz) const override
    {
        // fmod keeps the sign of its first argument, hence the correction. At 48 kHz, 1000 Hz
        // rotated by -3000 wraps to 22000 Hz, and 23000 Hz rotated by 3000 wraps to 2000 Hz.
        const float r = std::fmod (hz + rotate, half);
        return r < 0.0f ? r + half : r;
    }
};

struct Twist final : Remap
{
    float centre = 1000.0f, exponent = 1.0f;
    Twist (ModulationEngine& e, const juce::String& p) : Remap (e, p, { "center", "amount" }) {}
    bool update (const Chain&) override
    {
        centre = std::clamp (v ("center"), 20.0f, 20000.0f);
        const float a = std::clamp (v ("amount"), -1.0f, 1.0f);
        // Amounts from -1 to 1 give exponents from 0.5 to 2, and 0 gives 1, for which the frame is
        // left alone.
        exponent = std::exp2 (a);
        return std::abs (a) > 0.0001f;
    }
    float map (float hz) const override { return SpectralTwist::twistedFrequency (hz, 1.0f / centre, centre, exponent); }
};

template <typename T>
std::unique_ptr<Form> make (ModulationEngine& e, const juce::String& p)
{
    return std::make_unique<T> (e, p);
}

struct FormRow
{
    EffectType type;
    std::unique_ptr<Form> (*make) (ModulationEngine&, const juce::String&);
};

// One row per type that has a form; the template gives every factory the same signature, so they
// fit one table.
const FormRow forms[] = {
    { pid::spshift, &make<Shift> },   { pid::mirror, &make<Mirror> }, { pid::scatter, &make<Scatter> },
    { pid::spreverb, &make<Reverb> }, { pid::rotate, &make<Rotate> }, { pid::bandpass, &make<Bandpass> },
    { pid::cascade, &make<Cascade> }, { pid::spcomp, &make<Compress> }, { pid::spread, &make<Spread> },
    { pid::twist, &make<Twist> },     { pid::smear, &make<Smear> },   { pid::corrupt, &make<Corrupt> },
};

// A type that isn't in the table gets an empty pointer. Users of the form test for that, and the
// chain then only delays its input.
std::unique_ptr<Form> formOf (EffectType type, ModulationEngine& e, const juce::String& p)
{
    for (const auto& row : forms)
        if (row.type == type)
            return row.make (e, p);
    return {};
}
} // namespace

// All forms draw from the one state in the chain, through the same generator step as the effects.
float SpectralReference::Chain::nextRandom() noexcept { return SpectralEffect::nextRandom (randomState); }

SpectralReference::SpectralReference (EffectType type, ModulationEngine& engine, const juce::String& prefix)
    : form (formOf (type, engine, prefix))
{
}

SpectralReference::~SpectralReference() = default;

void SpectralReference::prepare (double rate, int)
{
    const int n = SpectralEffect::fftSizeFor (rate, lowLatency);
    stft.sampleRate = rate;
    stft.fftSize = n;
    stft.hopSize = n / 4;
    stft.numBins = n / 2 + 1;
    stft.binHz = (float) (rate / n);
    // The window halves a sine's amplitude on average and a real sine puts half its energy's
    // amplitude in each half-spectrum, so at full scale the peak bin is N / 4: 512 for 2048
    // points, which this brings to 1.
    stft.magnitudeScale = 4.0f / (float) n;
    // The transform is prepared with the power of two: 11 for 2048 points. Rounding absorbs a
    // small error in the logarithm.
    for (auto& t : transforms)
        t.prepare ((int) std::lround (std::log2 ((double) n)));
    window.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * twoPi / (float) n);
    // The squared window sums to 1.5 over the four frames that overlap at a hop of N / 4; the transform's inverse
    // leaves its own scale to the caller.
    const float overlapGain = 2.0f / 3.0f;
    synthesisGain = overlapGain * transforms[0].inverseGain();
    for (int c = 0; c < 2; ++c)
    {
        inputFifo[(size_t) c].assign ((size_t) n, 0.0f);
        outputAccumulator[(size_t) c].assign ((size_t) n, 0.0f);
    }
    // The form sizes its state from the chain's record, so all the fields above must be set by
    // now.
    if (form != nullptr)
        form->prepare (stft);
    reset();
}

void SpectralReference::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (inputFifo[(size_t) c].begin(), inputFifo[(size_t) c].end(), 0.0f);
        std::fill (outputAccumulator[(size_t) c].begin(), outputAccumulator[(size_t) c].end(), 0.0f);
    }
    writePosition = hopCounter = 0;
    // Seeded before the form's reset, because a form may draw its starting values there. After
    // each reset the same input and parameters then meet the same random sequence.
    stft.randomState = SpectralEffect::randomSeed;
    if (form != nullptr)
        form->reset (stft);
}

void SpectralReference::process (juce::AudioBuffer<float>& buffer)
{
    // An empty window means prepare hasn't run; the buffer is left as it is.
    if (window.empty())
        return;
    juce::ScopedNoDenormals noDenormals;
    const int channels = std::min (2, buffer.getNumChannels());
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        for (int c = 0; c < channels; ++c)
        {
            // The slot read here was filled by the frames since its last visit, a full ring ago,
            // which makes the delay N samples. It is cleared at once, so the next lap's frames add
            // onto zero.
            inputFifo[(size_t) c][(size_t) writePosition] = buffer.getSample (c, i);
            buffer.setSample (c, i, outputAccumulator[(size_t) c][(size_t) writePosition]);
            outputAccumulator[(size_t) c][(size_t) writePosition] = 0.0f;
        }
        writePosition = (writePosition + 1) % stft.fftSize;
        // The position has already moved on, so when the frame runs it points at the oldest sample
        // in the ring. At 2048 points this happens every 512 samples.
        if (++hopCounter == stft.hopSize)
        {
            hopCounter = 0;
            processFrame();
        }
    }
}

void SpectralReference::processFrame()
{
    // The oldest sample meets window[0]. The frame goes into the transform turned by N / 2, which multiplies bin k
    // by (-1)^k: the bins' phases are measured from the window's centre. The output is turned back the same way.
    const int n = stft.fftSize;
    for (int c = 0; c < 2; ++c)
    {
        float* frame = transforms[(size_t) c].timeData();
        // With 2048 points, sample 0 goes to index 1024 and sample 1024 to index 0.
        for (int i = 0; i < n; ++i)
            frame[(i + n / 2) % n] = inputFifo[(size_t) c][(size_t) ((writePosition + i) % n)] * window[(size_t) i];
        transforms[(size_t) c].forward();
    }

    // Runs only once both channels are transformed, since some forms compare the two at each bin.
    if (form != nullptr)
        form->frame ({ transforms[0].spectrum(), transforms[1].spectrum() }, stft);

    for (int c = 0; c < 2; ++c)
    {
        transforms[(size_t) c].inverse();
        const float* y = transforms[(size_t) c].timeData();
        // The window is applied a second time, so four overlapping frames carry its square; the
        // gain brings their sum back to 1. Adding is essential, as the slots still hold parts of
        // earlier frames.
        for (int i = 0; i < n; ++i)
            outputAccumulator[(size_t) c][(size_t) ((writePosition + i) % n)] += window[(size_t) i] * synthesisGain * y[(i + n / 2) % n];
    }
}
} // namespace lumvar
