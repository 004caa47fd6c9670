/*
 * Turns one envelope of a modulation slot into a value from 0 to 1 per sub-block, either by
 * reading a drawn curve, by picking random levels or by following a detector level. bind looks up
 * the parameter atomics, and process then picks a branch by mode and leaves the result in output.
 * Curve edits reach process through a buffer exchange: setNodes fills one buffer and swaps it in,
 * and acquireCurve swaps it out. advanceSteady can carry a drawn envelope on between calls to
 * process, using the timing that process cached. The free functions at the end hold the curve,
 * follower and ADSR arithmetic.
 */
#include "modulation/SlotEnvelope.h"

#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace lumvar
{
namespace
{
// The position of an entry in the table below is the value of the rate parameter, so the text and
// its length in bars have to stay together.
struct RateChoice
{
    const char* name;
    double bars;   // 0 for "Free", whose cycle comes from the free rate
};

// Saved states and automation hold the index: the last two entries came later and stay at the end.
constexpr RateChoice rateChoices[] = {
    { "128 bars", 128.0 },   { "64 bars", 64.0 },       { "32 bars", 32.0 },      { "16 bars", 16.0 },
    { "8 bars", 8.0 },       { "6 bars", 6.0 },         { "4 bars", 4.0 },        { "3 bars", 3.0 },
    { "2 bars", 2.0 },       { "1.5 bars", 1.5 },       { "1 bar", 1.0 },         { "15/16", 0.9375 },
    { "7/8", 0.875 },        { "3/4", 0.75 },           { "9/16", 0.5625 },       { "1/2", 0.5 },
    { "7/16", 0.4375 },      { "3/8", 0.375 },          { "1/3", 1.0 / 3.0 },     { "5/16", 0.3125 },
    { "1/4", 0.25 },         { "3/16", 0.1875 },        { "1/6", 1.0 / 6.0 },     { "1/8", 0.125 },
    { "3/32", 0.09375 },     { "1/12", 1.0 / 12.0 },    { "1/16", 0.0625 },       { "3/64", 0.046875 },
    { "1/24", 1.0 / 24.0 },  { "1/32", 0.03125 },       { "3/128", 0.0234375 },   { "1/48", 1.0 / 48.0 },
    { "1/64", 0.015625 },    { "3/256", 0.01171875 },   { "1/96", 1.0 / 96.0 },   { "1/128", 0.0078125 },
    { "Free", 0.0 },         { "12 bars", 12.0 },
};

// An index into rateChoices, also the answer of nearestRateIndex when no distance can be compared.
constexpr int defaultRate = 10;   // "1 bar"

const juce::StringArray& scaleNames()
{
    static const juce::StringArray names { "Chromatic", "Major", "Minor", "Harmonic Minor", "Dorian", "Phrygian",
                                           "Lydian", "Mixolydian", "Locrian", "Major Pentatonic", "Minor Pentatonic",
                                           "Major 7th", "Minor 7th", "Diminished 7th", "Whole Tone" };
    return names;
}

const juce::StringArray& gridNames()
{
    static const juce::StringArray names { "1", "2", "3", "4", "6", "8", "12", "16", "24", "32", "64" };
    return names;
}

juce::String hzText (float hz, int) { return juce::String (hz, hz < 1.0f ? 3 : 2) + " Hz"; }

juce::String dbText (float db, int) { return juce::String (db, 1) + " dB"; }

// roundToInt rounds halves to even, as the percent text wants.
juce::String percentText (float fraction, int) { return juce::String (juce::roundToInt ((double) fraction * 100.0)) + " %"; }

// The shown number is a percentage, also when typed without the sign.
float percentFromText (const juce::String& text) { return text.getFloatValue() * 0.01f; }

juce::String timeText (float ms, int)
{
    if (ms >= 1000.0f)
        return juce::String (ms / 1000.0f, 2) + " s";
    return juce::String (ms, ms < 10.0f ? 2 : 1) + " ms";
}

// Seconds come back as milliseconds; a bare number already is milliseconds.
float timeFromText (const juce::String& text)
{
    // The "ms" test is needed because "ms" also ends in "s": "1.5 s" gives 1500, while "20 ms" and
    // "20" both give 20.
    const auto t = text.trim();
    const bool seconds = t.endsWithIgnoreCase ("s") && ! t.endsWithIgnoreCase ("ms");
    return t.getFloatValue() * (seconds ? 1000.0f : 1.0f);
}

/** Logarithmic over 0.01 to 260 Hz, so the low rates get most of the travel. */
juce::NormalisableRange<float> freeRateRange()
{
    // The first two functions are inverses, so a value survives the trip through its proportion.
    // Halfway gives 0.01 * sqrt(26000), about 1.6 Hz. The third only limits, so there is no step
    // size.
    return { 0.01f, 260.0f,
             [] (float start, float end, float proportion) { return start * std::pow (end / start, proportion); },
             [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); },
             [] (float start, float end, float value) { return juce::jlimit (start, end, value); } };
}

// These three constants restate the layout of rateChoices and must change with it. The loop in
// nearestRateIndex relies on the first one to stop before "Free", whose 0 bars have no logarithm.
constexpr int numBarRates = 36;     // the rates with a fixed length in bars, 0..35
constexpr int freeRateIndex = 36;   // "Free"
constexpr int lastRateIndex = 37;   // "12 bars"

// Breakpoints of the bend amount against the exponential steepness.
constexpr float bendAmounts[] = { 0.0f, 0.2f, 0.5f, 0.8f, 0.98f, 1.0f };
// Has to match bendAmounts entry for entry, and both must rise strictly: curveSteepness and
// curveAmountMap search them in opposite directions and divide by the difference of neighbours.
constexpr float bendSteepness[] = { 0.0f, 1.78f, 6.24f, 34.7f, 120.0f, 150.0f };

/** Limits to 0..1 and turns a value that is not a number into 0. */
float limit01 (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// A parameter that was not bound reads as the fallback, so the envelope can run before bind.
float read (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

/** Truncates toward zero into 0..top; a value that is not a number gives 0. */
int truncatedChoice (float v, int top) noexcept
{
    // Written as a negated comparison so that a value that is not a number lands here too. The
    // upper limit is tested before the cast, which keeps large values from overflowing the int.
    if (! (v > 0.0f))
        return 0;
    return v >= (float) top ? top : (int) v;
}

/** A detector level that is not a finite number counts as silence: it would lodge in a follower or ADSR state. */
float finiteLevel (float level) noexcept { return std::isfinite (level) ? level : 0.0f; }

// At -100 dB and below the gain is exactly 0 instead of a tiny remainder. Above that, 20 dB gives
// 10 and -60 dB gives 0.001.
float decibelsToGainOrSilence (float db) noexcept { return db > -100.0f ? std::pow (10.0f, 0.05f * db) : 0.0f; }

/** A one-pole coefficient for a time constant in samples, raised to the sub-block length. */
float blockCoefficient (float timeConstantSamples, int n) noexcept
{
    // Equals exp(-n / timeConstantSamples), so one call covers n samples at once: with a time
    // constant of 480 samples and n = 480, about 0.37 of the old value remains. The time constant
    // must be above zero.
    return std::pow (std::exp (-1.0f / timeConstantSamples), (float) n);
}

// Builds the two prefixes shared by the parameters of one envelope. Slots count from 0 but are
// shown from 1, so slot 0 with envelope 1 is named "Slot 1 Env B ".
struct Names
{
    juce::String id, name;

    Names (int slot, int envelope)
        : id (slotEnvelopePrefix (slot, envelope != 0)),
          name ("Slot " + juce::String (slot + 1) + " Env " + (envelope != 0 ? "B" : "A") + " ")
    {
    }
};
} // namespace

// Built once from rateChoices on the first call, so the choices offered for the rate follow the
// same order as the bars that process looks up.
const juce::StringArray& SlotEnvelope::rateNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& r : rateChoices)
            s.add (r.name);
        return s;
    }();
    return names;
}

// The suffixes given here have to equal those in bind, which finds the values by prefix plus
// suffix. The order of the mode choices is the number that getMode returns.
void SlotEnvelope::addParameters (params::Layout& layout, int slot, int envelope)
{
    using namespace params;
    const Names n (slot, envelope);

    //                 identifier           display name                  range or choices                                   default
    addChoice (layout, n.id + "mode",       n.name + "Mode",              { "Draw", "Follow", "Trigger", "Random", "ADSR" }, 0);
    addChoice (layout, n.id + "polarity",   n.name + "Polarity",          { "Unipolar", "Bipolar", "Pitch" },         0);
    addChoice (layout, n.id + "scale",      n.name + "Scale",             scaleNames(),                               0);
    addChoice (layout, n.id + "rate",       n.name + "Rate",              rateNames(),                                defaultRate);
    addChoice (layout, n.id + "grid",       n.name + "Grid",              gridNames(),                                7); // "16"
    addSwitch (layout, n.id + "gridSnap",   n.name + "Grid Snap",         true);
    addFloat  (layout, n.id + "shuffle",    n.name + "Shuffle",           range (0.0f, 1.0f, 0.001f),                 0.0f);
    addFloat  (layout, n.id + "freeRate",   n.name + "Free Rate",         freeRateRange(),                            0.5f, "Hz", hzText);
    addFloat  (layout, n.id + "attack",     n.name + "Follow Atk",        range (0.05f, 2500.0f, 0.0f, 0.25f),        8.0f);
    addFloat  (layout, n.id + "release",    n.name + "Follow Rel",        range (0.05f, 1000.0f, 0.0f, 0.3f),         120.0f);
    addFloat  (layout, n.id + "followGain", n.name + "Follow Gain",       range (-12.0f, 48.0f, 0.0f),                0.0f);
    addFloat  (layout, n.id + "threshold",  n.name + "Trigger Threshold", range (-60.0f, 0.0f, 0.0f),                 -30.0f, {}, dbText);
    addFloat  (layout, n.id + "smooth",     n.name + "Random Smooth",     range (0.0f, 3.0f, 0.0f),                   0.0f, {}, percentText, percentFromText);
    addChoice (layout, n.id + "followLaw",  n.name + "Follow Law",        { "Amplitude", "Decibels", "Over threshold" }, 0);
}

// Completes the set that bind looks up. The ADSR times use a skew of 0.2, which gives short times
// more of the travel, and timeFromText lets "2 s" be typed for 2000 ms.
void SlotEnvelope::addLaterParameters (params::Layout& layout, int slot, int envelope)
{
    using namespace params;
    const Names n (slot, envelope);

    //                 identifier                display name                 range                               default
    addSwitch (layout, n.id + "freeRun",         n.name + "Free Run",         false);
    addFloat  (layout, n.id + "followThreshold", n.name + "Follow Threshold", range (-60.0f, 0.0f, 0.0f),         -60.0f, {}, dbText);
    addFloat  (layout, n.id + "adsrAttack",      n.name + "ADSR Attack",      range (0.1f, 5000.0f, 0.0f, 0.2f),  1.0f, {}, timeText, timeFromText);
    addFloat  (layout, n.id + "adsrDecay",       n.name + "ADSR Decay",       range (0.1f, 5000.0f, 0.0f, 0.2f),  100.0f, {}, timeText, timeFromText);
    addFloat  (layout, n.id + "adsrSustain",     n.name + "ADSR Sustain",     range (0.0f, 1.0f, 0.0f),           1.0f, {}, percentText, percentFromText);
    addFloat  (layout, n.id + "adsrRelease",     n.name + "ADSR Release",     range (0.1f, 5000.0f, 0.0f, 0.2f),  300.0f, {}, timeText, timeFromText);
}

// Compares ratios instead of differences, by the distance between logarithms. The two entries past
// numBarRates are left out, so 12 bars gives "16 bars": 16/12 is a smaller ratio than 12/8.
int SlotEnvelope::nearestRateIndex (double bars) noexcept
{
    // The lower limit keeps the logarithm finite, so zero or negative bars end at the shortest
    // rate, "1/128".
    const double target = std::log (std::max (bars, 0.000001));
    double bestDistance = 1.0e9;
    int result = defaultRate;
    for (int i = 0; i < numBarRates; ++i)
    {
        const double d = std::abs (std::log (rateChoices[i].bars) - target);
        if (d < bestDistance)
        {
            bestDistance = d;
            result = i;
        }
    }
    return result;
}

//==============================================================================
void SlotEnvelope::bind (int slotIndex, int envelope, ModulationEngine& engine, const TempoProvider& transport)
{
    bind (slotIndex, envelope, engine, &transport);
}

// Looks each parameter up once, so that process only has to load atomics. The pointers and the
// transport are kept, not copied, and have to stay valid while the envelope runs. A null transport
// is allowed: process then assumes 120 bpm and 4 beats per bar.
void SlotEnvelope::bind (int slotIndex, int envelope, ModulationEngine& engine, const TempoProvider* transport)
{
    slot = slotIndex;
    env = envelope;
    tempo = transport;

    const auto prefix = slotEnvelopePrefix (slot, env != 0);
    const std::pair<const char*, const std::atomic<float>**> links[] = {
        { "mode", &mode },
        { "polarity", &polarity },
        { "scale", &scale },
        { "rate", &rate },
        { "freeRate", &freeRate },
        { "grid", &grid },
        { "gridSnap", &gridSnap },
        { "shuffle", &shuffle },
        { "attack", &attack },
        { "release", &release },
        { "followGain", &followGain },
        { "threshold", &threshold },
        { "followLaw", &followLaw },
        { "smooth", &smooth },
        { "freeRun", &freeRun },
        { "followThreshold", &followThreshold },
        { "adsrAttack", &adsrAttack },
        { "adsrDecay", &adsrDecay },
        { "adsrSustain", &adsrSustain },
        { "adsrRelease", &adsrRelease },
    };
    for (const auto& [suffix, value] : links)
        *value = engine.rawOrValuePointer (prefix + suffix);

    // Binding also replaces the curve, with a rise from 0 to 1 at the middle and back to 0. A
    // stored curve therefore has to be set after bind.
    const CurveNode triangle[] = { { 0.0f, 0.0f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } };
    setNodes (triangle, 3);
}

// The writing side of the curve exchange. The nodes are cleaned into staging, copied into the
// buffer this side owns and then swapped in, so the reader never sees a half-written curve. Nodes
// are not sorted here, and evaluateCurve expects them in ascending x.
void SlotEnvelope::setNodes (const CurveNode* nodes, int count)
{
    if (nodes == nullptr)
        return;

    const int limit = juce::jlimit (0, maxNodes, count);
    int usable = 0;
    for (int i = 0; i < limit; ++i)
        if (std::isfinite (nodes[i].x))
            ++usable;
    // With fewer than two placeable nodes the previous curve stays in force, both in staging and
    // for the reader.
    if (usable < 2)
        return;

    // A node without a position cannot be placed; a value or bend that is not a number would reach the output.
    int n = 0;
    for (int i = 0; i < limit; ++i)
    {
        auto node = nodes[i];
        if (! std::isfinite (node.x))
            continue;
        if (! std::isfinite (node.y))
            node.y = 0.0f;
        if (! std::isfinite (node.curve))
            node.curve = 0.0f;
        staging.nodes[(size_t) n++] = node;
    }
    staging.count = n;

    auto& target = buffers[(size_t) writeIndex];
    std::copy_n (staging.nodes.begin(), n, target.nodes.begin());
    target.count = n;
    // Hands over the filled buffer and takes back whichever one was parked there, either an old
    // curve the reader returned or a newer one it never picked up. The release side makes the node
    // writes visible to the reader, and the acquire side makes the returned buffer ready to
    // overwrite. The mask strips the flag from the index.
    writeIndex = sharedIndex.exchange (writeIndex | newCurveFlag, std::memory_order_acq_rel) & 3;
}

void SlotEnvelope::setNodes (const std::vector<CurveNode>& nodes)
{
    // The size is limited before the cast, so a very long vector cannot overflow the int.
    setNodes (nodes.data(), (int) std::min (nodes.size(), (size_t) maxNodes));
}

// Reads staging, the writer's own copy, because the exchanged buffers may be in use by the reader.
// The result is the cleaned curve, without the nodes that setNodes dropped.
std::vector<SlotEnvelope::CurveNode> SlotEnvelope::getNodes() const
{
    return { staging.nodes.begin(), staging.nodes.begin() + staging.count };
}

SlotEnvelope::CurveNode SlotEnvelope::getNode (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, staging.count) ? staging.nodes[(size_t) index] : CurveNode {};
}

int SlotEnvelope::getMode() const noexcept
{
    // An envelope that has not been bound counts as drawn.
    return mode != nullptr ? truncatedChoice (mode->load (std::memory_order_relaxed), adsrMode) : drawMode;
}

//==============================================================================
void SlotEnvelope::prepare (double newSampleRate, int)
{
    // The state starts over even when the new sample rate is rejected below.
    reset();
    // Every rate divides by it; a host that reports no rate keeps the previous one.
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;
}

// Clears the playback state but leaves the curve and the cached timing alone. The timing renews
// itself in process when one of its inputs differs.
void SlotEnvelope::reset()
{
    phase.store (0.0f, std::memory_order_relaxed);
    output.store (0.0f, std::memory_order_relaxed);
    follower = {};
    adsr = {};
    blockStartPosition = 0.0;
    freePosition = 0.0;
    triggerArmed = true;
    // Far longer than a hold-off, so the first crossing after a reset can fire at once.
    secondsSinceTrigger = 1.0e9;
    triggerRunning = false;
    running.store (false, std::memory_order_relaxed);
    // Marks the random window as empty, which makes advanceRandom fill all of it on its next call.
    randomCycle = -1;
    steady = Steady::none;
}

// The reading side of the curve exchange. It gives back its old buffer and takes the new one. The
// index it stores carries no flag, which is what marks the curve as taken. Without a flag the
// current buffer stays in use.
void SlotEnvelope::acquireCurve() noexcept
{
    // Only this thread clears the flag, so a flag seen here is still there at the exchange.
    if ((sharedIndex.load (std::memory_order_relaxed) & newCurveFlag) != 0)
        readIndex = sharedIndex.exchange (readIndex, std::memory_order_acq_rel) & 3;
}

// Reads the buffer this side already holds and does not look for a newer one, so it shows the
// curve last picked up by process or advanceSteady.
float SlotEnvelope::valueAt (float x) const noexcept
{
    const auto& curve = buffers[(size_t) readIndex];
    return evaluateCurve (curve.nodes.data(), curve.count, x);
}

float SlotEnvelope::randomValueAt (std::int64_t cycle) const noexcept
{
    if (randomCycle == -1)
        return randomValue;
    // Just the 16 cycles from randomCycle onward have values, so a request outside them gets the
    // nearest end.
    const auto c = juce::jlimit (randomCycle, randomCycle + 15, cycle);
    // The double modulo keeps the index in 0..15 for negative cycles too: cycle -3 lands in place
    // 13.
    return randomWindow[(size_t) (((c % 16) + 16) % 16)];
}

// Keeps the next 15 values drawn ahead, so randomValueAt can tell what is coming. Going from cycle
// 0 to 2 redraws places 0 and 1, which now stand for cycles 16 and 17, while the rest keep their
// values.
void SlotEnvelope::advanceRandom (std::int64_t cycle) noexcept
{
    // A jump of a whole window or a step back leaves nothing to reuse in order, so every value is
    // drawn afresh.
    if (randomCycle == -1 || cycle - randomCycle >= 16 || cycle < randomCycle)
    {
        randomCycle = cycle;
        for (auto& v : randomWindow)
            v = random.nextFloat();
    }
    else
    {
        // The cycles that leave the window hand their places to the ones that enter it.
        for (auto c = randomCycle; c < cycle; ++c)
            randomWindow[(size_t) (((c % 16) + 16) % 16)] = random.nextFloat();
        randomCycle = cycle;
    }
    randomValue = randomValueAt (cycle);
}

SlotEnvelope::FollowerCoeffs SlotEnvelope::followerCoeffs (int numSamples, double rateHz) const noexcept
{
    const int n = std::max (numSamples, 1);
    const auto fs = (float) rateHz;
    FollowerCoeffs c;
    // The law is rounded to the nearest choice, unlike the mode, which is truncated. The inner
    // limit keeps the number within int range before the cast.
    c.law = followLaw != nullptr ? juce::jlimit (0, 2, (int) std::nearbyint (juce::jlimit (-1.0f, 3.0f, followLaw->load (std::memory_order_relaxed)))) : 0;
    c.gain = decibelsToGainOrSilence (read (followGain, 0.0f));
    c.threshold = decibelsToGainOrSilence (read (followThreshold, -60.0f));
    // Milliseconds become samples: 8 ms at 48 kHz is 384. The floor of 0.01 ms keeps the time
    // constant above zero for the division in blockCoefficient.
    c.attackCoeff = blockCoefficient (std::max (read (attack, 8.0f), 0.01f) * 0.001f * fs, n);
    c.releaseCoeff = blockCoefficient (std::max (read (release, 120.0f), 0.01f) * 0.001f * fs, n);
    // The held peak fades with a time constant of 10 ms, whatever attack and release are set to.
    c.peakDecay = blockCoefficient (0.01f * fs, n);
    return c;
}

SlotEnvelope::AdsrCoeffs SlotEnvelope::adsrCoeffs (int numSamples, double rateHz) const noexcept
{
    const int n = std::max (numSamples, 1);
    const auto fs = (float) rateHz;
    // The share of full scale covered in one call: 100 ms at 48 kHz is 4800 samples, so 48 samples
    // give 0.01. A time under one sample counts as one, and a resulting step above 1 is caught by
    // the limits in adsrStep.
    const auto stepFor = [n, fs] (float ms) { return (float) n / std::max (ms * 0.001f * fs, 1.0f); };
    AdsrCoeffs c;
    // The ADSR gate opens at the same threshold parameter that fires the trigger mode.
    c.onLevel = decibelsToGainOrSilence (read (threshold, -30.0f));
    c.offLevel = 0.7f * c.onLevel;
    c.attackStep = stepFor (read (adsrAttack, 1.0f));
    c.decayStep = stepFor (read (adsrDecay, 100.0f));
    c.releaseStep = stepFor (read (adsrRelease, 300.0f));
    c.sustain = juce::jlimit (0.0f, 1.0f, read (adsrSustain, 1.0f));
    c.peakDecay = blockCoefficient (0.01f * fs, n);
    return c;
}

// Called once per sub-block. The follower and ADSR modes return before the timing and the curve
// are touched, so phase stands still there and a newly published curve waits until another mode
// runs.
void SlotEnvelope::process (int numSamples, float followerLevel, const TriggerInput& detector, bool drawnOutputWanted)
{
    followerLevel = finiteLevel (followerLevel);
    auto trigger = detector;
    trigger.level = finiteLevel (trigger.level);

    // Unless the drawn branch is reached below, a later advanceSteady call does nothing.
    steady = Steady::none;
    const int m = getMode();
    if (m == followMode)
    {
        output.store (followerStep (follower, followerLevel, followerCoeffs (numSamples, sampleRate)), std::memory_order_relaxed);
        return;
    }
    if (m == adsrMode)
    {
        output.store (adsrStep (adsr, trigger.level, adsrCoeffs (numSamples, sampleRate)), std::memory_order_relaxed);
        return;
    }

    const double bpm = tempo != nullptr ? std::max (20.0, tempo->bpm.load (std::memory_order_relaxed)) : 120.0;
    const double beatsPerBar = tempo != nullptr ? std::max (1.0, tempo->beatsPerBar.load (std::memory_order_relaxed)) : 4.0;
    const int rateIndex = rate != nullptr ? truncatedChoice (rate->load (std::memory_order_relaxed), lastRateIndex) : defaultRate;
    // Stays 0 for the other rates, so moving the free rate while it is not in use does not trigger
    // the recalculation.
    const double hz = rateIndex == freeRateIndex ? juce::jlimit (0.01, 260.0, (double) read (freeRate, 0.5f)) : 0.0;
    // Tempo and rate rarely move between sub-blocks: the divisions run only when one of them has.
    if (bpm != timing.bpm || beatsPerBar != timing.beatsPerBar || rateIndex != timing.rateIndex || hz != timing.hz
        || sampleRate != timing.sampleRate)
    {
        // At 120 bpm with 4 beats this is 2 seconds.
        const double secondsPerBar = 60.0 / bpm * beatsPerBar;
        timing.bpm = bpm;
        timing.beatsPerBar = beatsPerBar;
        timing.rateIndex = rateIndex;
        timing.hz = hz;
        timing.sampleRate = sampleRate;
        timing.secondsPerBar = secondsPerBar;
        // A free rate is expressed in bars as well, so one formula serves both: 0.5 Hz with
        // 2-second bars is 1 bar. The bar length cancels out in the speed below, which leaves the
        // free rate independent of the tempo.
        timing.cycleBars = rateIndex == freeRateIndex ? 1.0 / (hz * secondsPerBar)
                                                      : rateIndex == lastRateIndex ? 12.0 : rateChoices[rateIndex].bars;
        // Cycles per sample.
        timing.speed = 1.0 / (timing.cycleBars * secondsPerBar * sampleRate);
    }
    const double secondsPerBar = timing.secondsPerBar;
    const double cycleBars = timing.cycleBars;
    const double speed = timing.speed;

    acquireCurve();
    const auto& curve = buffers[(size_t) readIndex];

    if (m == triggerMode)
    {
        processTrigger (curve, numSamples, speed, trigger);
        return;
    }

    // The free-run switch matters just for the "Free" rate. The other rates follow the song
    // position whenever the host gives one.
    const bool freeRunning = rateIndex == freeRateIndex && read (freeRun, 0.0f) > 0.5f;
    // In step with the song: read where the host is, also while it stands still.
    steady = tempo != nullptr && tempo->ppqValid.load (std::memory_order_relaxed) && ! freeRunning ? Steady::withSong
                                                                                                   : Steady::free;
    if (m != randomMode)
    {
        advanceSteady (numSamples, drawnOutputWanted);
        return;
    }

    // No drawn output may be written here: the smoothing below still needs the previous random
    // value from output.
    advanceSteady (numSamples, false);
    const double position = steady == Steady::withSong ? blockStartPosition : freePosition;
    // The random position has already moved for this sub-block, and clearing this keeps a later
    // advanceSteady call from moving it again.
    steady = Steady::none;
    const auto cycle = (std::int64_t) std::floor (position);
    if (cycle != randomCycle)
        advanceRandom (cycle);
    // At the top setting of 3 the time constant is one whole cycle: a setting of 1.5 with a
    // 2-second cycle gives 1 second.
    randomSmoothSeconds = juce::jlimit (0.0, 3.0, (double) read (smooth, 0.0f)) * cycleBars * secondsPerBar / 3.0;
    float out = randomValue;
    // Below 0.1 ms the output jumps straight to the new value, which also avoids dividing by zero.
    // Otherwise it closes in exponentially on it.
    if (randomSmoothSeconds >= 0.0001)
        out = randomValue + (output.load (std::memory_order_relaxed) - randomValue)
                                * (float) std::exp (-numSamples / (randomSmoothSeconds * sampleRate));
    output.store (out, std::memory_order_relaxed);
}

// Moves the phase by one sub-block from the cached timing and returns false when the envelope is
// not in a steady state. It needs a preceding process call, which sets both.
bool SlotEnvelope::advanceSteady (int numSamples, bool drawnOutputWanted) noexcept
{
    // Also the drawn and random branches of process, once it has set the timing and how the envelope moves.
    if (steady == Steady::none)
        return false;
    double speed = timing.speed;
    double position = 0.0;
    if (steady == Steady::withSong)
    {
        // With the song at beat 6, a 1-bar cycle and 4 beats per bar this is 1.5, hence phase 0.5.
        // The place is read from the host each time, so no drift can build up.
        position = tempo->ppq.load (std::memory_order_relaxed) / (timing.cycleBars * timing.beatsPerBar);
        blockStartPosition = position;
        if (! tempo->playing.load (std::memory_order_relaxed))
            speed = 0.0;
    }
    else
    {
        // The start is kept before the step, since the phase and value below belong to the end of
        // the sub-block.
        blockStartPosition = freePosition;
        position = freePosition + numSamples * speed;
        freePosition = position;
    }
    cyclesPerSample = speed;
    // The whole cycles are removed in double precision, before the cast, so a long-running
    // position keeps its fine steps. The floor also handles negative positions: -0.25 gives 0.75.
    const auto cyclePhase = (float) (position - std::floor (position));
    phase.store (cyclePhase, std::memory_order_relaxed);

    // Done even when no output is wanted, so that valueAt sees the newest curve.
    acquireCurve();
    if (drawnOutputWanted)
    {
        const auto& curve = buffers[(size_t) readIndex];
        output.store (evaluateCurve (curve.nodes.data(), curve.count, cyclePhase), std::memory_order_relaxed);
    }
    return true;
}

// Plays the curve once for each rise of the level over the threshold, then rests at the curve's
// end value. Arming and running are separate: the trigger can re-arm during a pass, and a new
// crossing then restarts that pass from 0.
void SlotEnvelope::processTrigger (const CurveBuffer& curve, int numSamples, double speed, const TriggerInput& trigger) noexcept
{
    const float levelDb = trigger.level > 0.0f ? std::max (20.0f * std::log10 (trigger.level), -100.0f) : -100.0f;
    const float thresholdDb = read (threshold, -30.0f);
    secondsSinceTrigger += numSamples / sampleRate;

    float ph = phase.load (std::memory_order_relaxed);
    if (triggerArmed)
    {
        // An armed trigger that is still within its hold-off stays armed, so it fires later if the
        // level is still above the threshold.
        if (levelDb > thresholdDb && secondsSinceTrigger * 1000.0 >= (double) trigger.holdOffMs)
        {
            triggerArmed = false;
            triggerRunning = true;
            ph = 0.0f;
            secondsSinceTrigger = 0.0;
        }
    }
    else if (levelDb < thresholdDb - std::max (trigger.hysteresisDb, 0.0f))
    {
        // With a threshold of -30 dB and a hysteresis of 6 dB the level has to drop under -36 dB
        // before the next trigger can fire.
        triggerArmed = true;
    }

    // A pass runs at the rate's speed whatever the transport does.
    if (triggerRunning)
    {
        // A pass that has just started already moves here, so its first output belongs to the end
        // of this sub-block.
        ph += (float) (numSamples * speed);
        if (ph >= 1.0f)
            triggerRunning = false;
    }

    float out = 0.0f;
    if (triggerRunning)
    {
        out = evaluateCurve (curve.nodes.data(), curve.count, std::min (ph, 0.9999f));
    }
    else
    {
        // Also the state before the first trigger, so the output starts at the end value of the
        // curve, not at its beginning.
        ph = 1.0f;
        if (curve.count < 1)
        {
            out = evaluateCurve (curve.nodes.data(), curve.count, 0.9999f);
        }
        else
        {
            // With several nodes at the right edge the first one counts, which is the level the
            // pass arrives at: nodes (0, 0), (1, 1), (1, 0) rest at 1. Without a node there, the
            // last one is used.
            int end = curve.count - 1;
            for (int i = 0; i < curve.count; ++i)
                if (curve.nodes[(size_t) i].x >= 0.99999f)
                {
                    end = i;
                    break;
                }
            out = limit01 (curve.nodes[(size_t) end].y);
        }
    }
    phase.store (ph, std::memory_order_relaxed);
    output.store (out, std::memory_order_relaxed);
    running.store (triggerRunning, std::memory_order_relaxed);
}

//==============================================================================
float expShape (float t, float k) noexcept
{
    // Near zero steepness the formula tends to 0 / 0, and its limit is the straight line.
    if (k < 0.001f)
        return t;
    // (e^(kt) - 1) / (e^k - 1), rearranged so that e^k never overflows.
    return (1.0f - std::exp (-k * t)) * std::exp (k * (t - 1.0f)) / (1.0f - std::exp (-k));
}

// Interpolates between the breakpoints: 0.35 lies halfway from 0.2 to 0.5 and gives 4.01, halfway
// from 1.78 to 6.24.
float curveSteepness (float amount) noexcept
{
    const float a = limit01 (amount);
    for (int i = 1; i < (int) std::size (bendAmounts); ++i)
        if (a <= bendAmounts[i])
        {
            const float f = (a - bendAmounts[i - 1]) / (bendAmounts[i] - bendAmounts[i - 1]);
            return bendSteepness[i - 1] * (1.0f - f) + bendSteepness[i] * f;
        }
    return bendSteepness[std::size (bendSteepness) - 1];
}

// The inverse of curveSteepness, so 4.01 gives 0.35 again. Anything above the last breakpoint
// gives 1.
float curveAmountMap (float k) noexcept
{
    if (! (k > 0.0f))
        return 0.0f;
    for (int i = 1; i < (int) std::size (bendSteepness); ++i)
        if (bendSteepness[i] >= k)
        {
            const float f = (k - bendSteepness[i - 1]) / (bendSteepness[i] - bendSteepness[i - 1]);
            return bendAmounts[i - 1] * (1.0f - f) + bendAmounts[i] * f;
        }
    return 1.0f;
}

// Takes the height a rising segment has at its middle and finds the bend that passes through it.
// expShape is 1 / (1 + e^(k/2)) at t = 0.5, which the line with the logarithm solves for k. A
// height of 0.25 gives k of about 2.2 and a bend of about -0.23.
float curveFromBend (float v) noexcept
{
    if (std::isnan (v))
        return 0.0f;
    // Keeps both ends off 0 and 1, where the logarithm would be infinite.
    const float a = juce::jlimit (0.000001f, 0.999999f, v);
    if (std::abs (a - 0.5f) < 0.0001f)
        return 0.0f;
    const float amount = curveAmountMap (2.0f * std::log (1.0f / std::min (a, 1.0f - a) - 1.0f));
    return a > 0.5f ? amount : -amount;
}

float curveFromLegacyBend (float x) noexcept
{
    if (std::isnan (x) || std::abs (x) < 0.0001f)
        return 0.0f;
    // Same solution for a middle height of 0.5^(5|x| + 1): an x of 1 means 1/64, k of about 8.29
    // and a bend of about 0.52.
    const float amount = curveAmountMap (2.0f * std::log (std::pow (2.0f, 5.0f * std::min (std::abs (x), 1.0f) + 1.0f) - 1.0f));
    return x > 0.0f ? amount : -amount;
}

// Maps 0..1 to 0..1 with fixed ends. Type 2 is a cosine that ignores the bend, type 1 bends each
// half around the middle, and other types use one exponential.
float segmentShape (float t, float curve, int type) noexcept
{
    t = limit01 (t);
    if (type == 2)
        return 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t);
    if (! (std::abs (curve) >= 0.0001f))   // straight, also for a bend that is not a number
        return t;

    const float a = std::min (std::abs (curve), 1.0f);
    if (type == 1)
    {
        // The exponent grows from 1 to at most 50, where the floor of 0.02 stops it. A bend of
        // -0.5 gives an exponent of 2, so t = 0.25 yields 0.125 and t = 0.75 yields 0.875, while
        // both halves meet at 0.5.
        const float p = 1.0f / std::max (1.0f - a, 0.02f);
        if (t < 0.5f)
            return curve < 0.0f ? 0.5f * std::pow (2.0f * t, p) : 0.5f * (1.0f - std::pow (1.0f - 2.0f * t, p));
        const float u = 2.0f * (t - 0.5f);
        return curve < 0.0f ? 0.5f + 0.5f * (1.0f - std::pow (1.0f - u, p)) : 0.5f + 0.5f * std::pow (u, p);
    }

    const float k = curveSteepness (a);
    // A positive bend is the negative one turned by half a turn, so it rises fast first and then
    // levels off.
    return curve > 0.0f ? 1.0f - expShape (1.0f - t, k) : expShape (t, k);
}

float evaluateCurve (const SlotEnvelope::CurveNode* nodes, int count, float x) noexcept
{
    if (nodes == nullptr || count < 1)
        return 0.0f;
    x = limit01 (x);

    const auto& first = nodes[0];
    const auto& last = nodes[count - 1];
    // Outside the nodes the curve holds its end values and does not wrap around.
    if (count == 1 || x <= first.x)
        return limit01 (first.y);
    if (x >= last.x)
        return limit01 (last.y);

    int segment = 0;   // unordered nodes fall back to the first segment
    // The first matching segment wins, so exactly at a vertical jump the value from the left is
    // returned.
    for (int i = 0; i < count - 1; ++i)
        if (nodes[i].x <= x && x <= nodes[i + 1].x)
        {
            segment = i;
            break;
        }

    const auto& a = nodes[segment];
    const auto& b = nodes[segment + 1];
    const float span = b.x - a.x;
    // A segment without width would divide by zero, so it gives the value of its left node.
    const float t = span > 0.000001f ? limit01 ((x - a.x) / span) : 0.0f;
    // The left node's bend and type shape the segment, which leaves those of the last node unused.
    return limit01 (a.y + (b.y - a.y) * segmentShape (t, a.curve, a.type));
}

//==============================================================================
float followerStep (SlotEnvelope::FollowerState& state, float input, const SlotEnvelope::FollowerCoeffs& c) noexcept
{
    // This law applies threshold and gain after the smoothing: an envelope of 0.5 with a threshold
    // of 0.25 and a gain of 2 gives 0.5. The other laws apply the gain first and ignore the
    // threshold.
    if (c.law == 2)
    {
        // Over threshold follows a held peak, so the threshold cuts a steady envelope rather than each cycle.
        state.peak = std::max (state.peak * c.peakDecay, input);
        const float k = state.peak > state.env ? c.attackCoeff : c.releaseCoeff;
        state.env = k * state.env + (1.0f - k) * state.peak;
        return juce::jlimit (0.0f, 1.0f, (state.env - c.threshold) * c.gain);
    }

    float v = input * c.gain;
    if (c.law == 1)
    {
        // The floor of -120 dB stands in for the logarithm of zero.
        const float db = v > 0.0f ? std::max (20.0f * std::log10 (v), -120.0f) : -120.0f;
        v = (db + 36.0f) / 30.0f;   // -36 dB reads 0, -6 dB reads 1
    }
    v = juce::jlimit (0.0f, 1.0f, v);
    // The coefficient is the share of the old envelope that stays, and rising or falling input
    // decides which time applies.
    const float k = v > state.env ? c.attackCoeff : c.releaseCoeff;
    state.env = k * state.env + (1.0f - k) * v;
    return juce::jlimit (0.0f, 1.0f, state.env);
}

float adsrStep (SlotEnvelope::AdsrState& state, float input, const SlotEnvelope::AdsrCoeffs& c) noexcept
{
    // The peak rises at once and fades slowly, so the gate does not close between the cycles of a
    // low note.
    if (input > state.peak)
        state.peak = input;
    else
        state.peak *= c.peakDecay;

    // The gate closes only well below where it opened, so a level near the threshold does not chatter.
    const bool above = state.peak > (state.gate ? c.offLevel : c.onLevel);
    // The attack goes on from the current level, so a new gate during a release causes no jump to
    // 0.
    if (above && ! state.gate)
        state.stage = SlotEnvelope::attackStage;
    // Applies from any stage, so a short gate can cut off the attack or decay.
    if (! above)
        state.stage = SlotEnvelope::releaseStage;
    state.gate = above;

    if (state.stage == SlotEnvelope::attackStage)
    {
        state.level += c.attackStep;
        if (state.level >= 1.0f)
        {
            state.level = 1.0f;
            state.stage = SlotEnvelope::decayStage;
        }
    }
    else if (state.stage == SlotEnvelope::decayStage)
    {
        // Scaling by the distance to the sustain makes the decay take its full time for any
        // sustain level. The stage also serves as the sustain: the level rests at the limit, and
        // follows at once if the sustain is raised.
        state.level = std::max (state.level - (1.0f - c.sustain) * c.decayStep, c.sustain);
    }
    else
    {
        // The release time is for a fall from 1, so from a level of 0.5 it takes half as long.
        state.level = std::max (state.level - c.releaseStep, 0.0f);
    }
    return state.level;
}
} // namespace lumvar
