/*
 * Turns the settings of several delay effects into rows of bars, one bar per echo within the first
 * two seconds, and lights each bar when a recent note's echo falls due. The base class owns the
 * bar list, the tempo and the note onsets; each subclass supplies its smoothed parameters, a key
 * of its raw settings and the taps themselves. tick updates the parameters first, then rebuilds
 * the list only if they or the key changed. paint works from the stored list, so it shows new
 * settings only after a tick.
 */
#include "ui/icons/EchoTrainIcons.h"

#include "effects/character/TwinTapModel.h"
#include "effects/classic/Delay.h"
#include "effects/echo/EchoChamberModel.h"
#include "core/TempoProvider.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// Limits trains that barely decay: a 5 ms period at full feedback would need 400 bars to span two
// seconds, but stops after 64.
constexpr int maxBarsPerTrain = 64;
} // namespace

EchoTrainIcon::EchoTrainIcon (int slot, ModulationEngine& engine)
{
    tempo.bind (engine);
    onsets.bind (engine, slot);
}

double EchoTrainIcon::bpm() const noexcept
{
    const double bpm = tempo.tempo != nullptr ? tempo.tempo->bpm.load (std::memory_order_relaxed) : 120.0;
    // A NaN would pass through jlimit unchanged, as its comparisons all fail, so it is caught
    // first and replaced by 120.
    return std::isfinite (bpm) ? juce::jlimit (20.0, 999.0, bpm) : 120.0;
}

// Adds bars at whole multiples of the period. A period of 0.5 s with a feedback of 0.5 gives bars
// at 0.5, 1, 1.5 and 2 s with levels 1, 0.5, 0.25 and 0.125; the first bar does not depend on the
// feedback.
void EchoTrainIcon::appendTaps (std::vector<Tap>& list, float period, float feedback, bool alternate, bool secondary)
{
    // So short a period would stack the bars on one spot.
    if (period <= 0.001f)
        return;
    float g = 1.0f;
    for (int k = 1;; ++k)
    {
        const float t = (float) k * period;
        if (t > 2.0f)
            break;
        // When alternating, odd repeats get lane 1, drawn upwards, and even ones lane -1, drawn
        // downwards; lane 0 means a single row.
        list.push_back ({ t, (secondary ? 0.8f : 1.0f) * std::min (g, 1.0f),
                          alternate ? ((k & 1) != 0 ? 1 : -1) : 0, secondary });
        g *= juce::jlimit (0.0f, 1.0f, feedback);
        // With a feedback of 0.5 the sixth bar is the last, since the next level would be 1/64.
        // Zero feedback leaves one bar.
        if (g < 0.02f || k >= maxBarsPerTrain)
            break;
    }
}

bool EchoTrainIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs);
    const float modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    onsets.update (seconds);
    // Has to precede the rebuild, because taps reads the values smoothed here.
    bool changed = updateParams (paramAlpha, modAlpha);

    const auto key = settingsKey();
    if (changed || ! built || key != lastKey)
    {
        tapList = taps();
        // The first build is not reported as a change of key, since there was no earlier key to
        // differ from.
        changed = changed || (built && key != lastKey);
        lastKey = key;
        built = true;
    }

    // The latest tap lies at 2 s and glows for 0.5 s, so 2.6 s after the newest note all bars are
    // dark. Freeze and wobble move without input and keep the redraws coming.
    return onsets.ageOf (newestHit (onsets)) < 2.6 || isFrozen() || wobbleAmount() > 0.0f || changed;
}

void EchoTrainIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);
    const auto light = lightColour (colour);
    const float wobble = 0.018f * wobbleAmount();
    const bool frozen = isFrozen();
    const double clock = onsets.clock;

    for (const auto& tap : tapList)
    {
        float f = 0.0f;
        for (const auto& hit : onsets.hits)
        {
            // Time since this note's echo reached this bar: a tap at 0.5 s lights up for notes
            // between 0.5 and 1 s old. By the cutoff the glow has decayed to under 2 %, so its end
            // does not show.
            const auto age = (float) (onsets.ageOf (hit) - tap.time);
            if (age >= 0.0f && age < 0.5f)
                f = std::max (f, std::exp (-age / 0.12f) * hit.strength);
        }
        if (frozen)
        {
            // The loop replays at the first bar's period, flashing without input.
            const auto m = (float) std::fmod (clock + 2.0 - tap.time, (double) tapList.front().time);
            // The 2.0 added above keeps m from going negative while the clock is not, as taps lie
            // at most 2 s out; a negative m would push the flash above 0.6.
            f = std::max (f, 0.6f * std::exp (-m / 0.12f));
        }
        // The tap time shifts the phase, so the bars sway out of step instead of sliding as one
        // block.
        const float dx = wobble > 0.0f ? wobble * (float) std::sin (3.0 * clock + 7.0 * tap.time) : 0.0f;

        const float u = 0.75f * tap.level;
        const auto lane = (float) tap.lane;
        // Single-row bars stand on a line at 0.9 of the height and reach 0.15 at full level. Laned
        // bars start at the middle and reach about 0.16 upwards or 0.84 downwards.
        const float foot = tap.lane != 0 ? 0.5f : 0.9f;
        const float head = tap.lane != 0 ? 0.5f - lane * u * 0.45f : 0.9f - u;

        const auto c = alphaTimes (tap.secondary || tap.lane < 0 ? light : colour, 0.45f + 0.55f * f);
        const float widthFactor = tap.secondary ? 0.85f : 1.0f;
        // Time 0 lies at 0.07 of the width and 2 s at 0.93, so the two-second limit on taps keeps
        // the bars inside the icon.
        const float bx = x + w * (0.07f + 0.43f * tap.time + dx);
        strokeIconLine (g, { bx, y + foot * h }, { bx, y + head * h }, c, (1.0f + 0.3f * f) * widthFactor * s);
    }

    // The base line is drawn only in pictures up to 80 units high.
    if (h <= 80.0f)
        strokeIconLine (g, { x + 0.05f * w, y + 0.9f * h }, { x + 0.95f * w, y + 0.9f * h },
                        alphaTimes (colour, 0.3f), 0.5f * s);
}

//==============================================================================
namespace
{
/** Seconds of note-division row index (clamped to 0..13) at the given beat length. */
float divisionSeconds (int index, double beatSeconds)
{
    return (float) (noteDivisions[juce::jlimit (0, numNoteDivisions - 1, index)].beats * beatSeconds);
}
} // namespace

DelayIcon::DelayIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : EchoTrainIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "delay");
    bindPlainAll (tree, engine, p, { { &time, "time" }, { &feedback, "feedback" } });
    sync = { tree, p + "sync", 0.0f };
    mode = { tree, p + "mode", 1.0f };
}

bool DelayIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &time, &feedback });
}

EchoTrainIcon::SettingsKey DelayIcon::settingsKey()
{
    // The tempo counts only while synced; otherwise it is a constant 0, so a tempo change does not
    // rebuild a train that ignores it.
    return { sync.get(), mode.get(), sync.on() ? bpm() : 0.0 };
}

std::vector<Tap> DelayIcon::taps()
{
    // Synced, the time knob selects a note division; free, it is milliseconds.
    const float period = sync.on() ? divisionSeconds (divisionForTime (time.value()), beatSeconds())
                                   : time.value() / 1000.0f;
    std::vector<Tap> list;
    appendTaps (list, period, feedback.value(), mode.rounded() == 0, false);
    return list;
}

//==============================================================================
DubEchoIcon::DubEchoIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : EchoTrainIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "dubecho");
    bindPlainAll (tree, engine, p, { { &time, "time" }, { &feedback, "feedback" }, { &wow, "wow" } });
    sync = { tree, p + "sync", 1.0f };
    division = { tree, p + "division", 0.0f };
    pingpong = { tree, p + "pingpong", 0.0f };
    freeze = { tree, p + "freeze", 0.0f };
}

bool DubEchoIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &time, &feedback, &wow });
}

// Any value above zero also makes tick ask for a redraw every time.
float DubEchoIcon::wobbleAmount() { return juce::jlimit (0.0f, 1.0f, wow.value()); }
bool DubEchoIcon::isFrozen() { return freeze.on(); }

EchoTrainIcon::SettingsKey DubEchoIcon::settingsKey()
{
    return { sync.get(), division.get(), pingpong.get(), freeze.get(), sync.on() ? bpm() : 0.0 };
}

std::vector<Tap> DubEchoIcon::taps()
{
    const float period = sync.on() ? divisionSeconds (division.rounded(), beatSeconds()) : time.value() / 1000.0f;
    std::vector<Tap> list;
    // Frozen, the feedback is 1, so the bars keep their full height until the time or bar limit
    // ends the train.
    appendTaps (list, period, freeze.on() ? 1.0f : feedback.value(), pingpong.on(), false);
    return list;
}

//==============================================================================
EchoChamberIcon::EchoChamberIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : EchoTrainIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "echochamber");
    bindPlainAll (tree, engine, p, { { &time, "time" }, { &time2, "time2" }, { &feedback, "feedback" } });
    mode = { tree, p + "mode", 0.0f };
    sync = { tree, p + "sync", 0.0f };
    division = { tree, p + "division", 6.0f };
    division2 = { tree, p + "division2", 5.0f };
    repeats = { tree, p + "repeats", 8.0f };
    rhythmLength = { tree, p + "rhythmLength", 1000.0f };
    lengthBeats = { tree, p + "lengthBeats", 1.0f };   // the effect's own default: two beats
}

bool EchoChamberIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &time, &time2, &feedback });
}

EchoChamberIcon::SettingsKey EchoChamberIcon::settingsKey()
{
    return { mode.get(), sync.get(), division.get(), division2.get(), repeats.get(), rhythmLength.get(),
             lengthBeats.get(), sync.on() ? bpm() : 0.0 };
}

std::vector<Tap> EchoChamberIcon::taps()
{
    const int m = mode.rounded();
    const float fb = juce::jlimit (0.0f, 1.0f, EchoChamberModel::feedbackGain (feedback.value()));
    const bool synced = sync.on();
    const double beat = beatSeconds();
    std::vector<Tap> list;

    if (m == EchoChamberModel::rhythm)
    {
        // The lower limit of 1 also protects the division by n below.
        const int n = juce::jlimit (1, 16, repeats.rounded());
        // The stored choice counts from zero: 1 means two beats, which is 1 s at 120 bpm.
        const float length = synced ? (float) ((lengthBeats.rounded() + 1) * beat) : rhythmLength.get() / 1000.0f;
        for (int k = 0; k < n; ++k)
        {
            // Spreads n bars evenly, the last one at the full length: 8 repeats over 1 s fall at
            // 0.125, 0.25 and so on up to 1 s. Levels drop by the square root of the feedback per
            // bar, so 0.25 gives 1, 0.5, 0.25; the floor of 0.2 keeps low feedback from hiding the
            // pattern at once.
            const float t = (float) (k + 1) * length / (float) n;
            if (t <= 2.0f)
                list.push_back ({ t, std::pow (std::max (fb, 0.2f), (float) k / 2.0f), 0, false });
        }
        return list;
    }

    // Looks rows up in the model's own table, not in noteDivisions as the other icons do, so the
    // indices are not interchangeable.
    const auto rowSeconds = [beat] (int index)
    {
        return (float) (EchoChamberModel::divisionRow (juce::jlimit (0, EchoChamberModel::numDivisionRows - 1, index))
                            .beats * beat);
    };
    const float p1 = synced ? rowSeconds (division.rounded()) : time.value() / 1000.0f;
    const float p2 = synced ? rowSeconds (division2.rounded()) : time2.value() / 1000.0f;
    appendTaps (list, p1, fb, m == EchoChamberModel::pingPong, false);
    // The second train is appended after the first, so tapList.front() in paint remains the first
    // train's opening bar whenever that train has one.
    if (m == EchoChamberModel::dual)
        appendTaps (list, p2, fb, false, true);
    return list;
}

//==============================================================================
TwinTapIcon::TwinTapIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : EchoTrainIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "twintap");
    bindPlainAll (tree, engine, p, { { &timeA, "timeA" }, { &timeB, "timeB" }, { &beatsA, "beatsA" }, { &beatsB, "beatsB" },
                                     { &fbA, "fbA" }, { &fbB, "fbB" }, { &adjust, "adjust" } });
    unitA = { tree, p + "unitA", 0.0f };
    unitB = { tree, p + "unitB", 0.0f };
    multiply = { tree, p + "multiply", 0.0f };
    algorithm = { tree, p + "algorithm", 0.0f };
    freeze = { tree, p + "freeze", 0.0f };
    link = { tree, p + "link", 0.0f };
}

bool TwinTapIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &timeA, &timeB, &beatsA, &beatsB, &fbA, &fbB, &adjust });
}

TwinTapIcon::SettingsKey TwinTapIcon::settingsKey()
{
    // Smoothed knobs are absent here because updateParams already reports their changes.
    return { unitA.get(), unitB.get(), multiply.get(), algorithm.get(), freeze.get(), link.get(),
             countsBeats() ? bpm() : 0.0 };
}

double TwinTapIcon::tapPeriod (const LiveParam& timeKnob, const LiveParam& beatsKnob, const RawSetting& unit) const
{
    return TwinTapModel::periodSeconds (unit.on(), timeKnob.value(), beatsKnob.value(), adjust.value(),
                                         (int) multiply.get(), bpm());
}

std::vector<Tap> TwinTapIcon::taps()
{
    const auto tB = (float) tapPeriod (timeB, beatsB, unitB);
    // Linked, A takes over B's period, and A's own time, beats and unit have no effect; the
    // feedbacks stay separate.
    const auto tA = link.on() ? tB : (float) tapPeriod (timeA, beatsA, unitA);
    const bool frozen = freeze.on();
    const float gA = frozen ? 1.0f : TwinTapModel::loopGain (fbA.value());
    const float gB = frozen ? 1.0f : TwinTapModel::loopGain (fbB.value());
    const int a = algorithm.rounded();
    std::vector<Tap> list;

    if (a == 5)
    {
        // With no time between bars the loop below would pile them up on one spot. appendTaps
        // rejects such a period, so the list stays empty.
        if (tA + tB <= 0.001f)
        {
            appendTaps (list, tA, gA, false, false);
            return list;
        }
        // One chain that switches between the two delays. With tA = 0.3 and tB = 0.2 the bars fall
        // at 0.3, 0.5, 0.8 and 1 s, with levels 1, gA, gA * gB and gA * gA * gB.
        float t = tA, level = 1.0f;
        for (int i = 0; t <= 2.0f && level > 0.02f && i < maxBarsPerTrain; ++i)
        {
            const bool even = (i & 1) == 0;
            list.push_back ({ t, std::min (level, 1.0f), even ? 1 : -1, ! even });
            level *= even ? gA : gB;
            t += even ? tB : tA;
        }
        return list;
    }
    if (a == 2)
    {
        // Both trains decay with B's gain. The factor 0.81 applies when frozen too, so the bars
        // still shrink: 1, 0.81, 0.66.
        appendTaps (list, tA, 0.81f * gB, false, false);
        appendTaps (list, tB, 0.81f * gB, false, true);
        return list;
    }

    appendTaps (list, tA, gA, false, false);
    if (a == 0)
    {
        // B sets only the offset and A the spacing: tA = 0.5 and tB = 0.2 give bars at 0.2, 0.7,
        // 1.2 and 1.7 s, starting at level 0.7. The bar limit ends the loop if tA is zero.
        float t = tB, level = 0.7f;
        for (int bars = 0; t < 2.0f && level > 0.02f && bars < maxBarsPerTrain; ++bars)
        {
            list.push_back ({ t, level, 0, true });
            t += tA;
            level *= gA;
        }
    }
    else if (a == 3)
    {
        // The second train repeats after both delays in turn, so periods add and gains multiply:
        // 0.3 s and 0.2 s give 0.5 s, gains of 0.8 and 0.5 give 0.4.
        appendTaps (list, tA + tB, gA * gB, false, true);
    }
    else
    {
        // The remaining algorithms show two independent trains, each with its own period and gain.
        appendTaps (list, tB, gB, false, true);
    }
    return list;
}
} // namespace lumvar::ui
