/*
 * Turns the input into pitch-shifted, optionally reversed echoes by reading two ring buffers at
 * lags that drift and jump. Block parameters become per-voice settings, which the tail estimate
 * also uses. For each sample, the input is scaled, measured for the gate or ducker and optionally
 * saturated. Each voice then reads its ring and filters the result, which goes both to the output
 * and through a short delay line back into the rings. prepare must run before any audio, since it
 * sizes the rings and ends by calling reset, which makes the next block place the read points
 * afresh.
 */
#include "effects/character/SplinterEffect.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The knob's centre is no shift: 0.5 gives 0 cents, and the ends give -3600 and +3600.
juce::String pitchText (float v) { return whole (7200.0f * unit01 (v) - 3600.0f) + " cents"; }

// Shows the free-running time even while the voice follows the tempo grid.
juce::String spliceText (float v)
{
    // The curve runs from exactly 0 to 20000 ms, with 0.5 giving about 44.6 ms. It must stay equal
    // to the free branch of knobTiming, or the display and the sound disagree.
    const auto ms = (std::pow (200001.0, (double) unit01 (v)) - 1.0) * 0.1;
    if (ms >= 1000.0)
        return decimals (ms / 1000.0, 2) + " s";
    return decimals (ms, ms < 100.0 ? 1 : 0) + " ms";
}

juce::String percentText (float v) { return whole (v * 100.0f) + " %"; }
juce::String thresholdText (float v) { return decimals (60.0f * unit01 (v) - 60.0f, 1) + " dB"; }

juce::String gateDuckText (float v)
{
    const auto db = 120.0f * unit01 (v) - 60.0f;
    // Values that would round to 0.0 dB read as Off, so the centre never shows a side.
    if (std::abs (db) < 0.05f)
        return "Off";
    return juce::String (db < 0.0f ? "Gate " : "Duck ") + decimals (std::abs (db), 1) + " dB";
}

// The default 0.3113 reads about 13 cents. This is the distance between the voices: settingsFor
// moves each by half of it.
juce::String pitchOffsetText (float v) { return whole (std::pow (4801.0f, unit01 (v)) - 1.0f) + " cents"; }
juce::String offsetText (float v) { return decimals (v * 100.0f, 1) + " %"; }
juce::String smoothingText (float v) { return decimals (1980.0f * unit01 (v) + 20.0f, 0) + " ms"; }

juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return decimals (hz, hz < 10.0f ? 1 : 0) + " Hz";
}

// Exponential from 1 Hz to 5 kHz, so the default 0.2703 is about 10 Hz. designCuts repeats this
// formula and the next one.
juce::String lowCutText (float v) { return frequencyText (std::pow (5000.0f, unit01 (v))); }
juce::String highCutText (float v) { return frequencyText (500.0f * std::pow (40.0f, unit01 (v))); }

juce::String timeText (float v)
{
    // Runs from 0.1 ms to 5 s; the defaults 0.6384 and 0.7872 are about 100 ms and 500 ms.
    const auto ms = 0.1f * std::pow (50000.0f, unit01 (v));
    if (ms >= 1000.0f)
        return decimals (ms / 1000.0f, 2) + " s";
    return decimals (ms, ms < 10.0f ? 1 : 0) + " ms";
}

juce::String levelText (float v) { return decimals (48.0f * unit01 (v) - 24.0f, 1) + " dB"; }

// Knobs hold plain 0..1 values. The conversion to units is written once in the text function and
// again where the value is used, so change both together.
Row knob (const char* id, const char* label, float defaultValue, ValueText text)
{
    return linear (id, label, 0.0f, 1.0f, 0.0001f, defaultValue, text);
}

// The enumerators index rows by position, so both lists must keep the same order.
enum class P { pitch, splice, delay, recycle, reverse, sync, threshold, gateDuck, pitchOfs, spliceOfs, delayOfs,
               smoothing, lowCut, highCut, fbMode, duckMode, attack, release, input, output, analog, enabled, count };

// Sync starts on, so the default splice and delay are read as grid steps: 0.5 and 0.5714 both come
// to an eighth note.
const Row rows[] = {
    //     id           label          default
    knob ("pitch",     "Pitch",        0.5f,        pitchText),
    knob ("splice",    "Splice",       0.5f,        spliceText),
    knob ("delay",     "Delay",        0.5714f,     spliceText),
    knob ("recycle",   "Recycle",      0.21f,       percentText),
    toggle ("reverse", "Reverse", true),
    toggle ("sync",    "Sync", true),
    knob ("threshold", "Threshold",    0.33333334f, thresholdText),   // -40 dB
    knob ("gateDuck",  "Gate/Duck",    0.5f,        gateDuckText),
    knob ("pitchOfs",  "Pitch Ofs",    0.3113f,     pitchOffsetText),
    knob ("spliceOfs", "Splice Ofs",   0.06f,       offsetText),
    knob ("delayOfs",  "Delay Ofs",    0.02f,       offsetText),
    knob ("smoothing", "Smoothing",    0.0f,        smoothingText),
    knob ("lowCut",    "Low Cut",      0.2703f,     lowCutText),
    knob ("highCut",   "High Cut",     0.8121f,     highCutText),
    choice ("fbMode",   "Feedback Mode", { "Mixed", "Dual", "Ping-Pong" }, 0),
    choice ("duckMode", "Ducking Mode",  { "Output", "Feedback", "Both" }, 0),
    knob ("attack",    "Attack",       0.6384f,     timeText),
    knob ("release",   "Release",      0.7872f,     timeText),
    knob ("input",     "Input",        0.5f,        levelText),
    knob ("output",    "Output",       0.5f,        levelText),
    toggle ("analog",  "Analog", true),
    toggle ("enabled", "On", true),
};
// Catches a row or enumerator added on one side only; it can't catch two that are swapped.
static_assert (std::size (rows) == (size_t) P::count);

float levelGain (float v) noexcept { return std::pow (10.0f, (48.0f * unit01 (v) - 24.0f) / 20.0f); }

// Returns a gain, not a sample. The exponents multiply to 1, so for large inputs the gain tends to
// 1 / a and the output to 1 / 1.415829, about 0.7063.
float saturationFactor (float magnitude) noexcept
{
    const float a = 1.415829f * magnitude;
    return a < 0.001f ? 1.0f : 1.0f / std::pow (1.0f + std::pow (a, 2.313f), 0.43233895f);
}

/** The saturation's gain, x / (1 + a^2.313)^0.4323, sampled every 1/512 of |x| up to 16 and read with linear
    interpolation (within 1e-6 of the formula); beyond the table the formula itself. */
struct SaturationTable
{
    static constexpr float top = 16.0f;
    static constexpr int perUnit = 512;
    std::vector<float> factor;

    SaturationTable()
    {
        // 8194 entries: interpolation just below 16 reads entries 8191 and 8192, which leaves one
        // spare.
        factor.resize ((size_t) (top * perUnit) + 2);
        for (size_t i = 0; i < factor.size(); ++i)
            factor[i] = saturationFactor ((float) i / perUnit);
    }

    float operator() (float x) const noexcept
    {
        const float m = std::abs (x);
        // The same cutoff as in saturationFactor, where the gain is exactly 1.
        if (m < 0.001f / 1.415829f)
            return x;
        // Written as a negation so that NaN also takes this branch and is never converted to a
        // table index.
        if (! (m < top))
            return x * saturationFactor (m);
        // For example, 1.001 gives position 512.512, so entries 512 and 513 are mixed with t =
        // 0.512.
        const float position = m * perUnit;
        const int i = (int) position;
        const float t = position - (float) i;
        return x * (factor[(size_t) i] + (factor[(size_t) i + 1] - factor[(size_t) i]) * t);
    }
};

// One table shared by all instances and built on the first call.
const SaturationTable& saturationTable()
{
    static const SaturationTable table;
    return table;
}
} // namespace

void SplinterEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Splinter", rows);
}

// The transport is kept by reference and must outlive the effect.
SplinterEffect::SplinterEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport)
    : tempo (transport), params (engine, prefix, rows)
{
    saturationTable();   // built here, not on the audio thread
}

// The exact formula; process reads the table instead.
float SplinterEffect::saturate (float x) noexcept { return x * saturationFactor (std::abs (x)); }

SplinterEffect::Timing SplinterEffect::knobTiming (double splice, double delay, bool sync, double bpm) noexcept
{
    splice = juce::jlimit (0.0, 1.0, splice);
    delay = juce::jlimit (0.0, 1.0, delay);
    // Milliseconds in four beats: 2000 at 120 bpm. The 20 bpm floor avoids division by zero and
    // limits a whole note to 12 s.
    const double fourBeats = 240000.0 / std::max (bpm, 20.0);
    Timing t;
    if (sync)
    {
        // Seven steps, each double the last. At 120 bpm, 0.5 gives i = 3 and 2000 / 8 = 250 ms.
        const int i = (int) std::nearbyint (splice * 6.0);
        t.splice = fourBeats / std::pow (2.0, 6 - i);
        // Step 0 is reserved for no delay, so step 1 is the 128th note and step 7 the whole note.
        const int j = (int) std::nearbyint (delay * 7.0);
        t.delay = j == 0 ? 0.0 : fourBeats / std::pow (2.0, 7 - j);
    }
    else
    {
        t.splice = (std::pow (200001.0, splice) - 1.0) * 0.1;
        t.delay = (std::pow (200001.0, delay) - 1.0) * 0.1;
    }
    return t;
}

SplinterEffect::Timing SplinterEffect::voiceTiming (int voice) const noexcept
{
    const auto c = [this] (P id) { return (double) unit01 (params.value (id)); };
    auto t = knobTiming (c (P::splice), c (P::delay), params.on (P::sync), tempo.bpm.load (std::memory_order_relaxed));
    // Only voice 1 takes the offsets, and they only shorten it: with the defaults, a 250 ms splice
    // becomes 235 ms and a 250 ms delay 245 ms.
    if (voice == 1)
    {
        t.splice *= 1.0 - c (P::spliceOfs);
        t.delay *= 1.0 - c (P::delayOfs);
    }
    // The splice is limited first because the delay gets what is left of 20 s. At 20 bpm, two
    // whole notes of 12 s become a 12 s splice and an 8 s delay.
    t.splice = juce::jlimit (1.0, 20000.0, t.splice);
    t.delay = juce::jlimit (0.0, 20000.0 - t.splice, t.delay);
    return t;
}

SplinterEffect::Settings SplinterEffect::settingsFor (int voice, double smoothingMs) const noexcept
{
    const float pitch = 7200.0f * unit01 (params.value (P::pitch)) - 3600.0f;
    const float spread = (std::pow (4801.0f, unit01 (params.value (P::pitchOfs))) - 1.0f) * 0.5f;
    const bool sync = params.on (P::sync);
    const bool reverse = params.on (P::reverse);
    const auto timing = voiceTiming (voice);
    Settings s;
    s.ratio = std::pow (2.0, (voice == 0 ? pitch - spread : pitch + spread) / 1200.0);
    s.base = std::max (10.0, timing.delay) * 0.001 * fs;
    s.window = std::max (timing.splice * 0.001 * fs, 2.0);
    // The change of lag per sample. The write point advances by one, so forward reading at ratio 2
    // closes in by 1 per sample, while reversed reading at ratio 1 falls back by 2.
    s.rate = reverse ? s.ratio + 1.0 : 1.0 - s.ratio;
    s.segmentLength = sync ? s.window : (std::abs (s.rate) > 1e-9 ? s.window / std::abs (s.rate) : 1e12);
    const double smoothingSamples = smoothingMs * 0.001 * fs;
    // At most half a segment, so a fade ends before the next jump is due.
    double o = std::min (s.segmentLength / 2.0, smoothingSamples);
    // Reading forward above normal speed, the old read point keeps approaching the write point
    // during the fade. This lets it use up no more than half the base lag: with a base of 480
    // samples and ratio 2, the fade is at most 240.
    if (! reverse && s.ratio > 1.0)
        o = std::min (o, s.base / (2.0 * (s.ratio - 1.0)));
    // At least 1, because process divides by this length.
    s.crossfade = std::max (1, (int) o);
    // Extra lag for synced segments whose lag shrinks, giving the old read point room to run on
    // through the fade.
    s.startOffset = s.rate != 0.0 ? (double) s.crossfade : std::min (1000.0, smoothingMs) * 0.001 * fs;
    return s;
}

double SplinterEffect::getTailSeconds() const
{
    // A pass lasts at most as long as its voice reads furthest back: a synced segment sweeps its read over the
    // splice times the rate (twice the splice and more when reversed), a free one stays within one splice, and
    // the read left behind at a jump runs on through the crossfade. Ping-pong passes through both voices for
    // one recycle.
    const double smoothingMs = 1980.0 * unit01 (params.value (P::smoothing)) + 20.0;
    const bool sync = params.on (P::sync);
    double lag[2];
    for (int k = 0; k < 2; ++k)
    {
        const auto s = settingsFor (k, smoothingMs);
        const double sweep = sync ? std::abs (s.rate) * s.window : s.window;
        lag[k] = (s.base + s.startOffset + sweep + std::abs (s.rate) * s.crossfade + 4.0) / fs;
    }
    // The added 0.8 ms is the feedback line that prepare sizes.
    const double loop = (params.truncatedChoice (P::fbMode) == 2 ? lag[0] + lag[1] : std::max (lag[0], lag[1]))
                        + 0.0008;
    const float a = unit01 (params.value (P::recycle));
    // Near full recycle the decay is too slow to estimate usefully, so a fixed ten minutes is
    // reported.
    if (a >= 0.99f)
        return 600.0;
    if (a > 0.001f)
    {
        // d is the loss per pass in dB, so 60 / d passes reach -60 dB. The default 0.21 loses
        // about 13.6 dB, giving roughly 5.4 loops with the extra one.
        const double d = -std::max (20.0 * std::log10 ((double) a), -100.0);
        return (60.0 / d + 1.0) * loop + 0.1;
    }
    return 2.0 * loop + 0.1;
}

void SplinterEffect::prepare (double sampleRate, int)
{
    fs = sampleRate;
    // Covers the 20 s that voiceTiming allows for splice plus delay, with some margin. At 48 kHz
    // this is 964864 samples, rounded up to 1048576.
    const auto needed = (std::int64_t) 64 + (std::int64_t) (20.1 * fs);
    std::int64_t n = 1;
    while (n < needed)
        n <<= 1;
    for (auto& ring : rings)
        ring.assign ((size_t) n, 0.0f);
    // The bit mask wraps indices only because the ring length is a power of two.
    mask = (std::int32_t) (n - 1);
    feedbackLength = std::max (1, (int) std::round (0.0008 * fs));
    for (auto& line : feedback)
        line.assign ((size_t) feedbackLength, 0.0f);
    const int ramp = (int) std::floor (0.02 * fs);
    inputGain.reset (ramp);
    outputGain.reset (ramp);
    recycle.reset (ramp);
    // Comes last, since it needs the new sample rate and buffers and sets the smoothers to their
    // current values.
    reset();
}

void SplinterEffect::reset()
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    for (auto& line : feedback)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    feedbackIndex = 0;
    for (int k = 0; k < 2; ++k)
    {
        voices[k] = {};
        const auto t = voiceTiming (k);
        voices[k].readPosition = (std::max (10.0, t.delay) + t.splice / 2.0) * 0.001 * fs;
    }
    for (auto* section : { &lowCuts[0], &lowCuts[1], &highCuts[0], &highCuts[1] })
        section->s1 = section->s2 = 0.0;
    // Outside the knobs' range, so the next block has to design the filters.
    lastLowCut = lastHighCut = -1.0f;
    heldPeak = gainDb = meanSquare = 0.0f;
    open = false;
    alignmentNeeded = true;
    runningCount = expectedPosition = 0.0;
    // Gains are set without a ramp, so playback doesn't glide from stale values.
    inputGain.setCurrentAndTargetValue (levelGain (params.value (P::input)));
    outputGain.setCurrentAndTargetValue (levelGain (params.value (P::output)));
    recycle.setCurrentAndTargetValue (unit01 (params.value (P::recycle)));
}

void SplinterEffect::designCuts (float lowCutValue, float highCutValue) noexcept
{
    const auto design = [this] (Section& section, double hz, bool highPass)
    {
        // Kept below half the sample rate, where the design would break down; at 22.05 kHz the
        // high cut stops near 10.8 kHz.
        const double f = juce::jlimit (1.0, 0.49 * fs, hz);
        const double w0 = juce::MathConstants<double>::twoPi * f / fs;
        // Dividing by the square root of 2 sets Q to 0.7071, a Butterworth response. The
        // coefficients are divided by a0, and the filter states are left alone so a knob can move
        // during playback.
        const double c = std::cos (w0), alpha = std::sin (w0) / std::sqrt (2.0), a0 = 1.0 + alpha;
        section.b0 = section.b2 = (highPass ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        section.b1 = (highPass ? -(1.0 + c) : (1.0 - c)) / a0;
        section.a1 = -2.0 * c / a0;
        section.a2 = (1.0 - alpha) / a0;
    };
    for (int k = 0; k < 2; ++k)
    {
        design (lowCuts[k], std::pow (5000.0, (double) unit01 (lowCutValue)), true);
        design (highCuts[k], 500.0 * std::pow (40.0, (double) unit01 (highCutValue)), false);
    }
}

float SplinterEffect::read (int voice, double d) const noexcept
{
    d += 0.0007 * fs;
    // Reads happen before the current sample is written, so a lag of 1 is the newest one. The
    // upper limit keeps all four taps inside the ring.
    d = d < 1.0 ? 1.0 : std::min (d, (double) (mask + 1) - 5.0);
    const auto i = (std::int32_t) d;
    const auto t = (float) (d - i);
    // May be negative; the mask wraps it to the end of the ring.
    const std::int32_t j = writeIndex - i;
    const auto& ring = rings[voice];
    const float a = ring[(size_t) (j & mask)], b = ring[(size_t) ((j - 1) & mask)];
    const float c = ring[(size_t) ((j - 2) & mask)], e = ring[(size_t) ((j - 3) & mask)];
    // Cubic Lagrange interpolation between b and c. At t = 0 it returns b, one sample further back
    // than d; at t = 0.5 the weights are -1/16, 9/16, 9/16 and -1/16.
    return b * (t + 1.0f) * (t - 1.0f) * (t - 2.0f) / 2.0f - a * t * (t - 1.0f) * (t - 2.0f) / 6.0f
           - c * (t + 1.0f) * t * (t - 2.0f) / 2.0f + e * (t + 1.0f) * t * (t - 1.0f) / 6.0f;
}

void SplinterEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    // Empty rings mean prepare hasn't run, and the mask would index nothing.
    if (n == 0 || channels == 0 || rings[0].empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    const float lowCutValue = params.value (P::lowCut), highCutValue = params.value (P::highCut);
    if (lowCutValue != lastLowCut || highCutValue != lastHighCut)
    {
        lastLowCut = lowCutValue;
        lastHighCut = highCutValue;
        designCuts (lowCutValue, highCutValue);
    }
    inputGain.setTargetValue (levelGain (params.value (P::input)));
    outputGain.setTargetValue (levelGain (params.value (P::output)));
    recycle.setTargetValue (unit01 (params.value (P::recycle)));

    const bool sync = params.on (P::sync), reverse = params.on (P::reverse), analog = params.on (P::analog);
    const int fbMode = params.truncatedChoice (P::fbMode);
    const int duckMode = params.truncatedChoice (P::duckMode);
    const double smoothingMs = 1980.0 * unit01 (params.value (P::smoothing)) + 20.0;
    // Fixed for the block, so pitch and timing changes take effect at block boundaries.
    const Settings settings[2] = { settingsFor (0, smoothingMs), settingsFor (1, smoothingMs) };

    const double bpm = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0);
    const bool hostPosition = tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed);
    // Song position in samples: quarter note 4 at 120 bpm and 48 kHz is 96000. Without a usable
    // host position, the effect's own count drives the grid.
    const double blockPosition = hostPosition ? tempo.ppq.load (std::memory_order_relaxed) * 60.0 / bpm * fs : runningCount;

    // Read points are placed anew on the first block, when sync is switched, or when a synced
    // position is over half a second from where the last block ended. Smaller differences are left
    // to the segment test below.
    if (alignmentNeeded || (sync && std::abs (blockPosition - expectedPosition) > 0.5 * fs) || sync != lastSync)
    {
        for (int k = 0; k < 2; ++k)
        {
            const auto& s = settings[k];
            auto& v = voices[k];
            // Drops any fade in progress, as its old read point no longer applies.
            v.countdown = 0;
            if (sync)
            {
                v.segment = (std::int64_t) std::floor (blockPosition / s.segmentLength);
                // A shrinking lag must start high and end near the base; a growing one starts at
                // the base. The jump code below uses the same rule.
                const double start = (! reverse && s.rate <= 0.0) ? s.base + s.startOffset - s.rate * s.segmentLength : s.base;
                // Enters the segment partway: at position 100000 with segments of 12000, it is
                // 4000 samples into segment 8, so at rate 2 the lag is 8000 past the start.
                v.readPosition = (blockPosition - (double) v.segment * s.segmentLength) * s.rate + start;
            }
            else
            {
                // Places the voice as if it had drifted from the middle of the window since the
                // count began, wrapped into one window.
                double u = std::fmod (s.rate * runningCount + s.window / 2.0, s.window);
                if (u < 0.0)
                    u += s.window;
                if (std::abs (s.rate) <= 1e-9)
                    u = s.window / 2.0;
                v.readPosition = s.base + u;
            }
        }
    }
    lastSync = sync;
    runningCount += n;
    expectedPosition = blockPosition + n;

    const float h = std::pow (10.0f, (60.0f * unit01 (params.value (P::threshold)) - 60.0f) / 20.0f);
    // Closing 6.5 dB below the opening threshold stops the gate from chattering: it opens at 0.01
    // and closes at about 0.0047.
    const float closeThreshold = h * std::pow (10.0f, -0.325f);
    const float g = 120.0f * unit01 (params.value (P::gateDuck)) - 60.0f;
    const auto timeMs = [this] (P id) { return 0.1f * std::pow (50000.0f, unit01 (params.value (id))); };
    // dB per sample, so the full range takes the set time: 30 dB over 100 ms at 48 kHz is 0.00625.
    const float attackStep = std::abs (g) / (timeMs (P::attack) * 0.001f * (float) fs);
    const float releaseStep = std::abs (g) / (timeMs (P::release) * 0.001f * (float) fs);
    const float peakDecay = (float) std::exp (-1.0 / (0.01 * fs));
    const float weight = (float) (1.0 - std::exp (-1.0 / (0.005 * fs)));

    auto* out0 = buffer.getWritePointer (0);
    auto* out1 = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int s = 0; s < n; ++s)
    {
        const float gi = inputGain.getNextValue();
        float xL = gi * out0[s];
        float xR = gi * (out1 != nullptr ? out1[s] : out0[s]);

        meanSquare += (std::max (xL * xL, xR * xR) - meanSquare) * weight;
        // The factor 2 makes a steady sine read as its peak: amplitude 0.5 has a mean square of
        // 0.125 and gives 0.5.
        float level = std::sqrt (2.0f * meanSquare);
        if (! (level > heldPeak))
            level = heldPeak * peakDecay;
        heldPeak = level;
        if (! open && level > h)
            open = true;
        else if (open && level < closeThreshold)
            open = false;
        // Ducking lowers the gain while the input is loud; gating lowers it while the input is
        // quiet.
        const float target = g > 0.0f ? (open ? -g : 0.0f) : (open ? 0.0f : g);
        const float step = open ? attackStep : releaseStep;
        gainDb = gainDb > target ? std::max (gainDb - step, target) : std::min (gainDb + step, target);
        // With g at 0 both steps are 0 and gainDb stays where it was, so unity has to be forced
        // here.
        const float gd = g == 0.0f ? 1.0f : (gainDb > -120.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f);

        const auto& sat = saturationTable();
        // Follows the detector, so saturation doesn't shift the threshold.
        if (analog)
        {
            xL = sat (xL);
            xR = sat (xR);
        }

        float raw[2], wet[2];
        for (int k = 0; k < 2; ++k)
        {
            const auto& st = settings[k];
            auto& v = voices[k];
            const double p = v.readPosition + st.rate;
            v.readPosition = p;
            if (v.countdown > 0)
                v.previousReadPosition += st.rate;

            bool jump = false;
            double target = 0.0;
            if (sync)
            {
                const auto q = (std::int64_t) std::floor ((s + blockPosition) / st.segmentLength);
                // Any change of segment counts, including a step backwards after a small move of
                // the host position.
                if (q != v.segment)
                {
                    v.segment = q;
                    jump = true;
                    target = (! reverse && st.rate <= 0.0) ? st.base + st.startOffset - st.rate * st.segmentLength : st.base;
                }
            }
            else
            {
                const double lo = st.base, hi = st.base + st.window;
                if (st.rate < 0.0 && p < lo)
                {
                    jump = true;
                    // Moving by a whole window keeps the overshoot: with lo = 480 and a window of
                    // 12000, 479.5 becomes 12479.5. The remainder below handles a point left
                    // several windows away by a settings change.
                    target = p + st.window;
                    if (target < lo)
                        target = lo + st.window - std::fmod (lo - p, st.window);
                }
                else if (st.rate > 0.0 && p > hi)
                {
                    jump = true;
                    target = p - st.window;
                    if (target > hi)
                        target = lo + std::fmod (p - lo, st.window);
                }
                else if (st.rate == 0.0 && (p < lo || p > hi))
                {
                    jump = true;
                    double u = std::fmod (p - lo, st.window);
                    if (u < 0.0)
                        u += st.window;
                    target = lo + u;
                }
            }
            if (jump)
            {
                v.countdown = st.crossfade;
                v.crossfadeLength = st.crossfade;
                // The position before the jump becomes the outgoing read, replacing that of any
                // unfinished fade.
                v.previousReadPosition = p;
                v.readPosition = target;
            }

            float y = read (k, v.readPosition);
            if (v.countdown > 0)
            {
                // Starts at 1, so the jump sample still comes wholly from the old read point and
                // there is no step.
                const float f = (float) v.countdown / (float) v.crossfadeLength;
                y = y * (1.0f - f) + read (k, std::max (v.previousReadPosition, 1.0)) * f;
                --v.countdown;
            }
            raw[k] = y;
            wet[k] = (float) highCuts[k].process ((float) lowCuts[k].process (y));
        }

        // Ducking mode 0 spares the feedback and mode 1 spares the output; mode 2 reduces both.
        const float f = recycle.getNextValue() * (duckMode == 0 ? 1.0f : gd);
        float z0 = 0.0f, z1 = 0.0f;
        if (fbMode == 0)
        {
            // A rotation by 45 degrees: the pair keeps its total energy, so f alone sets the
            // loop's gain. Wet values of 1 and 0 return as 0.707 f each.
            z0 = (wet[0] - wet[1]) * (f * 0.70710677f);
            z1 = (wet[1] + wet[0]) * (f * 0.70710677f);
        }
        else if (fbMode == 1)
        {
            z0 = f * wet[0];
            z1 = f * wet[1];
        }
        else
        {
            // Only voice 1 returns, inverted, to ring 0; ring 1 is fed directly from voice 0
            // below.
            z0 = -f * wet[1];
        }
        // Taken before the slot is overwritten, which delays the feedback by the full line length.
        const float d0 = feedback[0][(size_t) feedbackIndex], d1 = feedback[1][(size_t) feedbackIndex];
        feedback[0][(size_t) feedbackIndex] = z0;
        feedback[1][(size_t) feedbackIndex] = z1;
        feedbackIndex = feedbackIndex + 1 < feedbackLength ? feedbackIndex + 1 : 0;

        rings[0][(size_t) writeIndex] = d0 + xL;
        // Ping-pong ignores the right input. It passes on the unfiltered read, so a trip through
        // both voices meets the cut filters once.
        rings[1][(size_t) writeIndex] = fbMode == 2 ? raw[0] : d1 + xR;
        writeIndex = (writeIndex + 1) & mask;

        const float gout = outputGain.getNextValue() * (duckMode == 1 ? 1.0f : gd);
        const float o0 = gout * wet[0], o1 = gout * wet[1];
        // Only the wet signal is written, replacing the input, and saturation comes after the
        // output gain.
        out0[s] = analog ? sat (o0) : o0;
        if (out1 != nullptr)
            out1[s] = analog ? sat (o1) : o1;
    }
    alignmentNeeded = false;
}
} // namespace lumvar
