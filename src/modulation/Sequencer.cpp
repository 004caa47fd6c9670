/*
 * Plays step patterns that drive modulation rows, with several scenes of the same rows. Edits copy
 * a scene's core, change the copy and publish it whole, so the playback code reads complete
 * snapshots. Playback has no step cursor: a beat position becomes a step counter, and step order,
 * chance and variation are hashed from that counter and the row's seed, so the same position gives
 * the same result again. samplesToNextEvent tells how far the current state holds and must be
 * asked before advance covers that stretch, since advance moves the free-running position. Both
 * can schedule a scene switch, but advance alone carries it out.
 */
#include "modulation/Sequencer.h"

#include "core/EffectTypes.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using Row = Sequencer::Row;

// One constant per kind of random decision. XORed into the hash input, they keep order,
// probability and variation from sharing the same draw when counter and seed are equal.
constexpr std::uint64_t orderStream = 0xd6e8feb86659fd93ull;
constexpr std::uint64_t probabilityStream = 0xadd1fd70ccb3fb26ull;
constexpr std::uint64_t varyValueStream = 0x5ba3fae19967f64cull;
constexpr std::uint64_t varyGateStream = 0x84bafc29330df8b9ull;

// Measured in steps or grid units, not beats. It pushes a position that rounding left just under a
// boundary over to the far side.
constexpr double stepBias = 0.0000001;
// Measured in beats: how early a scene switch may fire, so rounding in the summed position cannot
// delay it by a whole call.
constexpr double switchBias = 0.000000001;
constexpr double defaultBpm = 120.0;
constexpr double defaultBeatsPerBar = 4.0;
constexpr double defaultSampleRate = 44100.0;

/** One SplitMix64 step as a number in [0, 1). */
double hashUnit (std::uint64_t input) noexcept
{
    auto z = input + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, so the largest result is still
    // below 1 and u * len cannot reach len through the hash itself.
    return (double) (z >> 11) * 0x1.0p-53;
}

// Puts the seed in the upper half of the hash input, clear of the low bits where the counter or
// the pass and step change.
std::uint64_t seedBits (std::uint32_t seed) noexcept { return (std::uint64_t) seed << 32; }

// Remainder that stays in 0..m-1 for negative counters too, which occur when the host position is
// before zero: -1 with m = 8 gives 7. It needs m > 0.
std::int64_t floorMod (std::int64_t a, std::int64_t m) noexcept
{
    const auto r = a % m;
    return r < 0 ? r + m : r;
}

// Rounds towards minus infinity, to match floorMod: -1 with m = 8 gives -1, where plain division
// would give 0 and merge two passes around zero.
std::int64_t floorDiv (std::int64_t a, std::int64_t m) noexcept
{
    return (a - floorMod (a, m)) / m;
}

// Rows normally hold a length of 1..32, but a core filled by hand may not: indices must stay in the arrays.
int patternLength (const Row& r) noexcept { return juce::jlimit (1, Sequencer::maxSteps, (int) r.length); }
int stepSlot (int step) noexcept { return juce::jlimit (0, Sequencer::maxSteps - 1, step); }
int ratchetCount (const Row& r, int step) noexcept { return juce::jlimit (1, 4, (int) r.ratchets[(size_t) stepSlot (step)]); }

// The finite check comes first because clamping does not reliably remove a NaN; infinities take
// the fallback as well, not the nearest limit.
float limitOr (float lo, float hi, float v, float fallback) noexcept
{
    return std::isfinite (v) ? juce::jlimit (lo, hi, v) : fallback;
}

std::uint8_t limitRatchets (int r) noexcept { return (std::uint8_t) juce::jlimit (1, 4, r); }

/** Non-finite values from any writer become what a fresh row holds, so playback never emits them. */
void sanitise (Row& r) noexcept
{
    const Row fresh;
    // Only non-finite values are replaced. Finite ones outside the usual ranges pass through, so
    // the readers still clamp where a range matters.
    auto fix = [] (float& v, float fallback) { if (! std::isfinite (v)) v = fallback; };
    fix (r.amount, fresh.amount);
    fix (r.gateLength, fresh.gateLength);
    fix (r.swing, fresh.swing);
    fix (r.vary, fresh.vary);
    for (int i = 0; i < Sequencer::maxSteps; ++i)
    {
        fix (r.steps[(size_t) i], fresh.steps[(size_t) i]);
        fix (r.probability[(size_t) i], fresh.probability[(size_t) i]);
    }
}

struct Transport
{
    bool hostValid;   // a finite host position is reported
    double ppq;
    bool playing;
    double bpm;   // at least 20
    double beatsPerBar;
};

Transport readTransport (const TempoProvider& tempo) noexcept
{
    // Each field is a separate relaxed load, so the values need not all stem from the same host
    // update.
    const auto ppq = tempo.ppq.load (std::memory_order_relaxed);
    auto bpm = tempo.bpm.load (std::memory_order_relaxed);
    auto bar = tempo.beatsPerBar.load (std::memory_order_relaxed);
    if (! std::isfinite (bpm))
        bpm = defaultBpm;
    if (! std::isfinite (bar))
        bar = defaultBeatsPerBar;
    // The floor of 20 keeps beats per sample above zero, which samplesToNextEvent divides by.
    return { tempo.ppqValid.load (std::memory_order_relaxed) && std::isfinite (ppq), ppq,
             tempo.playing.load (std::memory_order_relaxed), std::max (bpm, 20.0), bar };
}

double usableRate (double sampleRate) noexcept
{
    return std::isfinite (sampleRate) && sampleRate > 0.0 ? sampleRate : defaultSampleRate;
}

std::int64_t toCounter (double steps) noexcept
{
    // Keeps the conversion defined for absurd host positions.
    constexpr double limit = 4.0e18;
    // The limit lies well inside the 64-bit range, which also leaves room for the + 1 that callers
    // add to the counter.
    return (std::int64_t) juce::jlimit (-limit, limit, steps);
}
} // namespace

//==============================================================================
int Row::stepIndex (std::int64_t counter) const noexcept
{
    const int len = patternLength (*this);
    switch (direction)
    {
        case 1:
            return len - 1 - (int) floorMod (counter, len);
        case 2:
        {
            // A single step would make the cycle length 2 * len - 2 zero, and the modulo below
            // would divide by it.
            if (len < 2)
                return 0;
            // Runs up and back without repeating the end steps. With len 4 the cycle is 6 and the
            // steps are 0 1 2 3 2 1; counter 4 gives 6 - 4 = 2.
            const auto c = (int) floorMod (counter, 2 * len - 2);
            return c < len ? c : 2 * len - 2 - c;
        }
        case 3:
        {
            // Draws afresh for each counter, so a step may repeat or be left out for a while, yet
            // asking twice about one counter gives one answer.
            const auto u = hashUnit ((std::uint64_t) counter ^ seedBits (seed) ^ orderStream);
            return juce::jlimit (0, len - 1, (int) (u * len));
        }
        default:
            return (int) floorMod (counter, len);
    }
}

// Decides whether the step sounds at this counter. The draw is keyed by the counter, so a step at
// 0.5 can pass in one round and fail in the next, while repeated calls within a step agree.
bool Row::stepPasses (std::int64_t counter, int step) const noexcept
{
    const auto p = probability[(size_t) stepSlot (step)];
    if (p >= 1.0f)
        return true;
    // Written as a negated comparison so that a NaN also counts as never passing.
    if (! (p > 0.0f))
        return false;
    return (double) p > hashUnit ((std::uint64_t) counter ^ seedBits (seed) ^ probabilityStream);
}

// Value for a step counter, before any smoothing. A step that fails its probability gives 0,
// without variation.
float Row::stepValue (std::int64_t counter) const noexcept
{
    const int step = stepIndex (counter);
    if (! stepPasses (counter, step))
        return 0.0f;

    auto v = steps[(size_t) step];
    if (vary > 0.0f)
    {
        // The pass number shifted by five leaves the low bits for a step of 0..31, so each pair
        // has its own key. A step that random order picks twice within one pass gets the same
        // offset both times.
        const auto pass = (std::uint64_t) floorDiv (counter, patternLength (*this));
        const auto u = hashUnit (((pass << 5) + (std::uint64_t) step) ^ seedBits (seed) ^ varyValueStream);
        // Maps the draw to an offset from -vary up to +vary: with vary 0.2 and u 0.75 the step
        // moves by +0.1.
        v += (float) (2.0 * u - 1.0) * vary;
    }
    return juce::jlimit (-1.0f, 1.0f, v);
}

// For gate rows, vary is the chance of flipping a cell rather than an offset; at 1 every cell
// flips. The flip comes before the probability test, so a cell switched on by it must still pass.
bool Row::cellOn (std::int64_t counter, int step) const noexcept
{
    step = stepSlot (step);
    bool on = steps[(size_t) step] > 0.5f;
    if (vary > 0.0f)
    {
        const auto pass = (std::uint64_t) floorDiv (counter, patternLength (*this));
        const auto u = hashUnit (((pass << 5) + (std::uint64_t) step) ^ seedBits (seed) ^ varyGateStream);
        if ((double) vary > u)
            on = ! on;
    }
    return on && stepPasses (counter, step);
}

// Splits the step into equal ratchets and opens each for its first gateLength share. With 2
// ratchets and fraction 0.75, x is 1.5 and k is 1, so the gate is open only if gateLength exceeds
// 0.5.
bool Row::gateOpen (const StepTiming& timing) const noexcept
{
    const int step = stepIndex (timing.counter);
    if (! cellOn (timing.counter, step))
        return false;

    const int r = ratchetCount (*this, step);
    const double x = r * timing.fraction;
    // The fraction can be exactly 1, which would give k = r; the clamp keeps it on the last
    // ratchet.
    const int k = juce::jlimit (0, r - 1, (int) x);
    // A tie holds only the last ratchet open to the end of the step; earlier ones still close
    // after their gate length.
    if (k == r - 1 && hasTie (step))
        return true;
    return (double) gateLength > x - k;
}

double Row::beatsPerStep() const noexcept
{
    return (double) divisionBeats (division);
}

// Finds the step under position s, counted in unswung steps. Steps go in pairs: the even one lasts
// 1 + w and the odd one 1 - w, so a pair still spans 2 and swing never drifts. With w = 0.25, s =
// 5.3 lies past 4 + 1.25, so the counter is 5, the start 5.25 and the length 0.75.
StepTiming swingSplit (const Sequencer::Row& row, double s) noexcept
{
    // Capping swing at 0.5 keeps the odd step at least half a step long, so the division by length
    // below cannot meet zero.
    const double w = std::isfinite (row.swing) ? juce::jlimit (0.0, 0.5, (double) row.swing) : 0.0;
    const double base = 2.0 * std::floor (s / 2.0);

    StepTiming t;
    if (s - base < 1.0 + w)
    {
        t.counter = toCounter (base);
        t.start = base;
        t.length = 1.0 + w;
    }
    else
    {
        t.counter = toCounter (base) + 1;
        t.start = base + 1.0 + w;
        t.length = 1.0 - w;
    }
    t.fraction = juce::jlimit (0.0, 1.0, (s - t.start) / t.length);
    return t;
}

//==============================================================================
Sequencer::Sequencer()
{
    // Gives every scene an empty core from the start, so the first edit has something to copy.
    for (int s = 0; s < numScenes; ++s)
        snapshots.publish (std::make_shared<Core>(), s);
}

// Starting point for each edit: change the copy, then hand it to publish. The core already
// published is left as it is.
std::shared_ptr<Sequencer::Core> Sequencer::copyCore (int scene) const
{
    const auto& source = owner (juce::jlimit (0, numScenes - 1, scene));
    return source != nullptr ? std::make_shared<Core> (*source) : std::make_shared<Core>();
}

// Takes over the core, so callers must finish their changes before the call. A scene out of range
// is ignored.
void Sequencer::publish (int scene, std::shared_ptr<Core> core)
{
    if (scene < 0 || scene >= numScenes)
        return;

    // Not yet visible to the audio thread, so it may still be corrected here.
    if (core != nullptr)
        for (auto& r : core->rows)
            sanitise (r);

    snapshots.publish (std::move (core), scene);
}

// The span only points into the playing scene's core and does not keep it alive. It is empty when
// there is no core.
std::span<const Sequencer::Row> Sequencer::playingRows() const noexcept
{
    if (auto* core = snapshots.read (getPlayingScene()))
        return { core->rows.data(), core->rows.size() };
    return {};
}

//==============================================================================
int Sequencer::rowCount() const noexcept
{
    // Scene 0 speaks for all scenes, because adding, removing and moving rows is applied to each
    // of them. Code that indexes another scene still checks that scene's own size.
    return owner (0) != nullptr ? (int) owner (0)->rows.size() : 0;
}

int Sequencer::findRow (const juce::String& dest) const
{
    for (int i = 0; i < rowCount(); ++i)
        if (owner (0)->rows[(size_t) i].dest == dest)
            return i;
    return -1;
}

// Takes the pattern from the requested scene but the playback fields from the playing one, since
// advance writes them only there. A bad row index yields a default row.
Sequencer::Row Sequencer::getRow (int row, int scene) const
{
    const auto& source = owner (juce::jlimit (0, numScenes - 1, scene));
    if (source == nullptr || row < 0 || row >= (int) source->rows.size())
        return {};

    Row r = source->rows[(size_t) row];
    const auto& playing = owner (getPlayingScene());
    if (playing != nullptr && row < (int) playing->rows.size())
    {
        const auto& p = playing->rows[(size_t) row];
        r.playPosition = p.playPosition;
        r.playStep = p.playStep;
        r.value = p.value;
    }
    return r;
}

bool Sequencer::isNeutral() const noexcept
{
    const Snapshots::Pass pass (snapshots, getPlayingScene());
    if (! pass)
        return true;
    for (const auto& r : pass->rows)
    {
        if (r.muted)
            continue;
        if (r.vary > 0.0f)
            return false;
        const int len = patternLength (r);
        for (int i = 0; i < len; ++i)
        {
            // The negated comparisons here and below make a NaN count as not neutral.
            if (! (r.probability[(size_t) i] >= 1.0f))
                return false;
            if (r.gate)
            {
                if (! (r.steps[(size_t) i] > 0.5f) || r.ratchets[(size_t) i] > 1)
                    return false;
            }
            else if (! (std::abs (r.steps[(size_t) i]) <= 0.0001f))
            {
                return false;
            }
        }
    }
    return true;
}

//==============================================================================
template <typename Edit>
void Sequencer::editAllScenes (int row, Edit&& edit)
{
    // Used for settings that all scenes share. Every scene gets its own copy and its own publish;
    // the callback also receives the scene index, which setRow needs to single one out.
    if (row < 0 || row >= rowCount())
        return;
    for (int s = 0; s < numScenes; ++s)
    {
        auto core = copyCore (s);
        if (row >= (int) core->rows.size())
            continue;
        edit (core->rows[(size_t) row], s);
        publish (s, std::move (core));
    }
}

template <typename Edit>
void Sequencer::editSelectedScene (int row, Edit&& edit)
{
    // Used for what differs between scenes: steps, ties, probabilities, ratchets and mutes.
    if (row < 0 || row >= rowCount())
        return;
    const int s = getSelectedScene();
    auto core = copyCore (s);
    if (row >= (int) core->rows.size())
        return;
    edit (core->rows[(size_t) row]);
    publish (s, std::move (core));
}

// Appends the same row, seed included, to every scene so that row indices match across them.
// Returns the new index, or -1 when the limit is reached.
int Sequencer::addRow (const juce::String& dest, int targetIndex)
{
    if (rowCount() >= maxRows)
        return -1;

    Row fresh;
    fresh.dest = dest;
    fresh.targetIndex = targetIndex;
    fresh.seed = (std::uint32_t) random.nextInt();
    for (int s = 0; s < numScenes; ++s)
    {
        auto core = copyCore (s);
        core->rows.push_back (fresh);
        publish (s, std::move (core));
    }
    return rowCount() - 1;
}

void Sequencer::removeRow (int row)
{
    if (row < 0 || row >= rowCount())
        return;
    for (int s = 0; s < numScenes; ++s)
    {
        auto core = copyCore (s);
        if (row < (int) core->rows.size())
            core->rows.erase (core->rows.begin() + row);
        publish (s, std::move (core));
    }
}

// The target is the index the row has afterwards: moving 0 to 2 in A B C D gives B C A D.
void Sequencer::moveRow (int from, int to)
{
    const int count = rowCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    for (int s = 0; s < numScenes; ++s)
    {
        auto core = copyCore (s);
        auto& rows = core->rows;
        if (from < (int) rows.size() && to < (int) rows.size())
        {
            Row moved = rows[(size_t) from];
            rows.erase (rows.begin() + from);
            rows.insert (rows.begin() + to, std::move (moved));
        }
        publish (s, std::move (core));
    }
}

void Sequencer::clearAll()
{
    for (int s = 0; s < numScenes; ++s)
        publish (s, std::make_shared<Core>());
}

void Sequencer::setDestination (int row, const juce::String& dest, int targetIndex)
{
    editAllScenes (row, [&] (Row& r, int) { r.dest = dest; r.targetIndex = targetIndex; });
}

// Steps beyond a shorter length are kept, so lengthening the row again brings them back.
void Sequencer::setLength (int row, int length)
{
    editAllScenes (row, [=] (Row& r, int) { r.length = juce::jlimit (1, maxSteps, length); });
}

void Sequencer::setDivision (int row, int division)
{
    editAllScenes (row, [=] (Row& r, int) { r.division = juce::jlimit (0, numNoteDivisions - 1, division); });
}

void Sequencer::setSmoothing (int row, bool shouldSmooth)
{
    editAllScenes (row, [=] (Row& r, int) { r.smoothing = shouldSmooth; });
}

void Sequencer::setAmount (int row, float amount)
{
    editAllScenes (row, [=] (Row& r, int) { r.amount = limitOr (-1.0f, 1.0f, amount, Row().amount); });
}

void Sequencer::setGateLength (int row, float gateLength)
{
    editAllScenes (row, [=] (Row& r, int) { r.gateLength = limitOr (0.05f, 1.0f, gateLength, Row().gateLength); });
}

// The range matches the cases in Row::stepIndex: 0 forward, 1 backward, 2 back and forth, 3
// random.
void Sequencer::setDirection (int row, int direction)
{
    editAllScenes (row, [=] (Row& r, int) { r.direction = juce::jlimit (0, 3, direction); });
}

void Sequencer::setSwing (int row, float swing)
{
    editAllScenes (row, [=] (Row& r, int) { r.swing = limitOr (0.0f, 0.5f, swing, 0.0f); });
}

void Sequencer::setVary (int row, float vary)
{
    editAllScenes (row, [=] (Row& r, int) { r.vary = limitOr (0.0f, 1.0f, vary, 0.0f); });
}

void Sequencer::setStepValue (int row, int step, float value)
{
    if (step < 0 || step >= maxSteps)
        return;
    editSelectedScene (row, [=] (Row& r) { r.steps[(size_t) step] = limitOr (-1.0f, 1.0f, value, 0.0f); });
}

void Sequencer::setTie (int row, int step, bool tied)
{
    if (step < 0 || step >= maxSteps)
        return;
    editSelectedScene (row, [=] (Row& r) {
        // Ties are one bit per step, so the range check above also keeps this shift within the
        // width of the word.
        const auto bit = 1u << step;
        r.ties = tied ? (r.ties | bit) : (r.ties & ~bit);
    });
}

void Sequencer::setProbability (int row, int step, float probability)
{
    if (step < 0 || step >= maxSteps)
        return;
    // A non-finite input becomes 1, meaning the step plays every time.
    editSelectedScene (row, [=] (Row& r) { r.probability[(size_t) step] = limitOr (0.0f, 1.0f, probability, 1.0f); });
}

void Sequencer::setRatchet (int row, int step, int ratchets)
{
    if (step < 0 || step >= maxSteps)
        return;
    editSelectedScene (row, [=] (Row& r) { r.ratchets[(size_t) step] = limitRatchets (ratchets); });
}

void Sequencer::setRowMuted (int row, bool muted)
{
    editSelectedScene (row, [=] (Row& r) { r.muted = muted; });
}

// Writes shared settings to all scenes but cells and mute only to the chosen one; a negative scene
// means the selected one. Destination, target index and playback fields of src are not taken over.
void Sequencer::setRow (int row, const Row& src, int scene)
{
    const int chosen = scene < 0 ? getSelectedScene() : juce::jmin (scene, numScenes - 1);
    editAllScenes (row, [&] (Row& r, int s) {
        const Row fresh;
        r.length = juce::jlimit (1, maxSteps, (int) src.length);
        r.division = juce::jlimit (0, numNoteDivisions - 1, (int) src.division);
        r.smoothing = src.smoothing;
        r.amount = limitOr (-1.0f, 1.0f, src.amount, fresh.amount);
        r.gate = src.gate;
        r.gateLength = limitOr (0.05f, 1.0f, src.gateLength, fresh.gateLength);
        r.direction = juce::jlimit (0, 3, (int) src.direction);
        r.swing = limitOr (0.0f, 0.5f, src.swing, fresh.swing);
        r.vary = limitOr (0.0f, 1.0f, src.vary, fresh.vary);
        r.seed = src.seed;
        if (s != chosen)
            return;
        r.muted = src.muted;
        r.ties = src.ties;
        for (size_t i = 0; i < (size_t) maxSteps; ++i)
        {
            r.steps[i] = limitOr (-1.0f, 1.0f, src.steps[i], fresh.steps[i]);
            r.probability[i] = limitOr (0.0f, 1.0f, src.probability[i], fresh.probability[i]);
            r.ratchets[i] = limitRatchets (src.ratchets[i]);
        }
    });
}

//==============================================================================
void Sequencer::randomiseCells (int row)
{
    // The random and fill operations below work on a local copy of the row and end in setRow, so
    // each one passes the same limits as a single edit.
    if (row < 0 || row >= rowCount())
        return;
    Row r = getRow (row);
    const int len = patternLength (r);
    for (auto& v : r.steps)
        v = r.gate ? (random.nextBool() ? 1.0f : 0.0f) : random.nextFloat() * 2.0f - 1.0f;
    if (r.gate)
    {
        r.ties = 0;
        // Makes sure a gate row has at least one step on within its length, as a short pattern
        // could easily come out silent.
        if (std::none_of (r.steps.begin(), r.steps.begin() + len, [] (float v) { return v > 0.5f; }))
            r.steps[(size_t) random.nextInt (len)] = 1.0f;
    }
    // A new seed also changes the order, chance and variation draws, and setRow carries it to
    // every scene.
    r.seed = (std::uint32_t) random.nextInt();
    setRow (row, r, getSelectedScene());
}

void Sequencer::randomiseValues (int row, float amount)
{
    if (row < 0 || row >= rowCount())
        return;
    Row r = getRow (row);
    const int len = patternLength (r);
    const float share = limitOr (0.0f, 1.0f, amount, 0.0f);
    // At least one step is changed, even for an amount of 0. With 16 steps and 0.25 there are 4
    // draws, but the same step can be drawn twice, which turns a gate cell back.
    const int n = juce::jmax (1, juce::roundToInt ((float) len * share));
    for (int j = 0; j < n; ++j)
    {
        const auto i = (size_t) random.nextInt (len);
        if (r.gate)
        {
            const bool on = ! (r.steps[i] > 0.5f);
            r.steps[i] = on ? 1.0f : 0.0f;
            // A cell that goes off loses its tie, so that no stale tie reappears when it is
            // switched on later.
            if (! on)
                r.ties &= ~(1u << i);
        }
        else
        {
            r.steps[i] = juce::jlimit (-1.0f, 1.0f, r.steps[i] + random.nextFloat() - 0.5f);
        }
    }
    setRow (row, r, getSelectedScene());
}

void Sequencer::euclideanFill (int row, int pulses)
{
    if (row < 0 || row >= rowCount())
        return;
    Row r = getRow (row);
    const int len = patternLength (r);
    const int k = juce::jlimit (0, len, pulses);
    // Spreads k pulses as evenly as the length allows. With k = 3 and len = 8 the remainders are 0
    // 3 6 1 4 7 2 5, and those below 3 light steps 0, 3 and 6. k = 0 lights none and k = len
    // lights all.
    for (int i = 0; i < len; ++i)
        r.steps[(size_t) i] = (k * i) % len < k ? 1.0f : 0.0f;
    r.ties = 0;
    setRow (row, r, getSelectedScene());
}

void Sequencer::fillRow (int row)
{
    if (row < 0 || row >= rowCount())
        return;
    Row r = getRow (row);
    std::fill (r.steps.begin(), r.steps.begin() + patternLength (r), 1.0f);
    setRow (row, r, getSelectedScene());
}

void Sequencer::clearRow (int row)
{
    if (row < 0 || row >= rowCount())
        return;
    Row r = getRow (row);
    // Clears every slot, including those beyond the current length, unlike fillRow, which stops at
    // the length.
    r.steps.fill (0.0f);
    r.ties = 0;
    setRow (row, r, getSelectedScene());
}

void Sequencer::invertRow (int row)
{
    if (row < 0 || row >= rowCount())
        return;
    Row r = getRow (row);
    const int len = patternLength (r);
    for (int i = 0; i < len; ++i)
    {
        auto& v = r.steps[(size_t) i];
        if (r.gate)
        {
            const bool on = ! (v > 0.5f);
            v = on ? 1.0f : 0.0f;
            if (! on)
                r.ties &= ~(1u << i);
        }
        else
        {
            v = -v;
        }
    }
    setRow (row, r, getSelectedScene());
}

// Moves steps and their ties around within the length; probabilities and ratchets stay in their
// slots. A negative amount turns the other way: by = -1 with 4 steps sends step 0 to 3.
void Sequencer::rotateRow (int row, int by)
{
    if (row < 0 || row >= rowCount())
        return;
    Row r = getRow (row);
    const int len = patternLength (r);
    auto steps = r.steps;
    // Mask of the bits within the length. The 64-bit shift matters at 32 steps, where a 32-bit one
    // would be undefined. Ties outside the mask are kept.
    const auto inside = (std::uint32_t) ((1ull << len) - 1);
    auto ties = r.ties & ~inside;
    for (int i = 0; i < len; ++i)
    {
        const auto to = (int) floorMod ((std::int64_t) by + i, len);
        steps[(size_t) to] = r.steps[(size_t) i];
        if (r.hasTie (i))
            ties |= 1u << to;
    }
    r.steps = steps;
    r.ties = ties;
    setRow (row, r, getSelectedScene());
}

// Copies only the fields that differ between scenes, the same set setRow limits to one scene. Rows
// present in just one of the two are left alone.
void Sequencer::copyScene (int from, int to)
{
    if (from < 0 || from >= numScenes || to < 0 || to >= numScenes || from == to)
        return;
    const auto& source = owner (from);
    if (source == nullptr)
        return;
    auto core = copyCore (to);
    const auto common = std::min (source->rows.size(), core->rows.size());
    for (size_t i = 0; i < common; ++i)
    {
        const auto& src = source->rows[i];
        auto& dst = core->rows[i];
        dst.steps = src.steps;
        dst.ties = src.ties;
        dst.probability = src.probability;
        dst.ratchets = src.ratchets;
        dst.muted = src.muted;
    }
    publish (to, std::move (core));
}

//==============================================================================
void Sequencer::setSelectedScene (int scene) noexcept
{
    // This is only a request: the playing scene follows once advance reaches the scheduled
    // position.
    selectedScene.store (juce::jlimit (0, numScenes - 1, scene), std::memory_order_relaxed);
}

// Skips the grid by setting both scenes alike; a switch still pending is dropped at the next
// scheduling call, which finds them equal.
void Sequencer::setSceneNow (int scene) noexcept
{
    const int s = juce::jlimit (0, numScenes - 1, scene);
    selectedScene.store (s, std::memory_order_relaxed);
    playingScene.store (s, std::memory_order_relaxed);
}

void Sequencer::setSwitchMode (int mode) noexcept
{
    switchMode.store (juce::jlimit (0, 2, mode), std::memory_order_relaxed);
}

//==============================================================================
double Sequencer::positionBeats (const TempoProvider& tempo) const noexcept
{
    const auto transport = readTransport (tempo);
    return transport.hostValid ? transport.ppq : freePosition;
}

// Fixes the switch position when a new selection is first seen. Further calls with the same
// selection return early, so advance and samplesToNextEvent can both call it without pushing the
// target back.
void Sequencer::scheduleSceneSwitch (double position, const TempoProvider& tempo) noexcept
{
    const int selected = getSelectedScene();
    // Choosing the playing scene again cancels a waiting switch.
    if (selected == getPlayingScene())
    {
        pendingScene = -1;
        return;
    }
    if (selected == pendingScene)
        return;

    pendingScene = selected;
    const auto transport = readTransport (tempo);
    double grid = 0.0;
    // With the host stopped the position may not move, so the grid is dropped and the switch is
    // due at once.
    if (! (transport.hostValid && ! transport.playing))
    {
        const int mode = getSwitchMode();
        // Mode 0 waits for a bar, 1 for a beat and 2 not at all. In bars of 4, position 5.5 gives
        // (1 + 1) * 4 = 8.
        grid = mode == 0 ? std::max (transport.beatsPerBar, 1.0) : (mode == 1 ? 1.0 : 0.0);
    }
    // On a grid line exactly, the switch waits for the following one.
    pendingPosition = grid > 0.0 ? (std::floor (position / grid + stepBias) + 1.0) * grid : position;
}

void Sequencer::advance (double sampleRate, int numSamples, const TempoProvider& tempo) noexcept
{
    const auto transport = readTransport (tempo);
    const double pos = transport.hostValid ? transport.ppq : freePosition;
    // Runs on from the host position while there is one, so playback continues from there if the
    // host stops reporting it. At 120 bpm and 44100 Hz, 22050 samples make one beat.
    freePosition = pos + transport.bpm / (usableRate (sampleRate) * 60.0) * std::max (numSamples, 0);

    scheduleSceneSwitch (pos, tempo);
    // Done before the core is read, so the new scene already supplies this call's values.
    if (pendingScene >= 0 && pos >= pendingPosition - switchBias)
    {
        playingScene.store (pendingScene, std::memory_order_relaxed);
        pendingScene = -1;
    }

    const Snapshots::Pass core (snapshots, getPlayingScene());
    if (! core)
        return;

    for (auto& row : core->rows)
    {
        const double b = row.beatsPerStep();
        if (row.length <= 0 || ! (b > 0.0))
            continue;

        // The position is that of the start of the stretch, so row values hold for its beginning
        // and are not updated within it.
        const auto timing = swingSplit (row, pos / b + stepBias);
        const int step = row.stepIndex (timing.counter);
        row.playStep = step;
        row.playPosition = (float) (step + timing.fraction);

        if (row.gate)
        {
            row.value = row.gateOpen (timing) ? 1.0f : 0.0f;
        }
        else
        {
            auto v = row.stepValue (timing.counter);
            // Glides towards the next counter's value over the step. That value has its own chance
            // draw, so the glide heads for 0 when the next step will be skipped.
            if (row.smoothing)
                v += (row.stepValue (timing.counter + 1) - v) * (float) timing.fraction;
            row.value = v;
        }
    }
}

// Number of samples until a scene switch, step start or gate edge, from 1 to the limit. A caller
// can cut its block there, so that advance is called right at the change.
int Sequencer::samplesToNextEvent (double sampleRate, const TempoProvider& tempo, int maxSamples) noexcept
{
    const auto transport = readTransport (tempo);
    const double pos = transport.hostValid ? transport.ppq : freePosition;
    scheduleSceneSwitch (pos, tempo);

    const int limit = std::max (maxSamples, 1);
    if (transport.hostValid && ! transport.playing)
        return limit;

    const double beatsPerSample = transport.bpm / (usableRate (sampleRate) * 60.0);
    double result = limit;
    // Rounds up so the event has been reached when the samples have passed, and returns at least 1
    // so a caller looping on the result makes progress.
    auto lower = [&] (double beats) { result = std::min (result, std::max (1.0, std::ceil (beats / beatsPerSample))); };

    if (pendingScene >= 0 && pendingPosition > pos + switchBias)
        lower (pendingPosition - pos - switchBias);

    const Snapshots::Pass core (snapshots, getPlayingScene());
    if (! core)
        return (int) result;
    for (const auto& row : core->rows)
    {
        const double b = row.beatsPerStep();
        // Muted rows ask for no cut, and neither do smoothed value rows, which change continuously
        // instead of at edges.
        if (row.length <= 0 || row.muted || (! row.gate && row.smoothing) || ! (b > 0.0))
            continue;

        const double s = pos / b;
        const auto timing = swingSplit (row, s + stepBias);
        // Next edge as a fraction of the step, by default its end. With 2 ratchets and gate length
        // 0.5 the edges are 0, 0.25, 0.5 and 0.75, so fraction 0.3 gives 0.5. Cells that are off
        // or tied are not treated apart, so some cuts bring no change.
        double e = 1.0;
        if (row.gate)
        {
            const int r = ratchetCount (row, row.stepIndex (timing.counter));
            for (int i = 0; i < r; ++i)
                for (const double edge : { (double) i / r, (i + (double) row.gateLength) / r })
                    if (edge > timing.fraction)
                        e = std::min (e, edge);
        }
        // Turns the edge into a distance in beats from the unbiased position. The bias is taken
        // off because advance adds it, and so sees the edge that much earlier.
        lower ((timing.length * e + timing.start - s) * b - stepBias * b);
    }
    return (int) result;
}
} // namespace lumvar
