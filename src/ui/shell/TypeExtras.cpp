/*
 * Adds to an effect's panel the behaviour that depends on its type. Two rule tables, built once,
 * say which controls are enabled or shown under which condition; addTypeExtras picks the rows of
 * its type, prefixes their short names to form full parameter ids and hands the panel functions
 * that test the values. It then adds page buttons, value texts and, for the twin filter,
 * modulation. sideEntries and addSideExtras serve the Mix panel and need the same slot and type,
 * since both decide by type whether Stereo is shown. The text functions at the end turn raw values
 * into what the user reads.
 */
#include "ui/shell/TypeExtras.h"

#include "core/EffectTypes.h"
#include "core/ParameterIds.h"
#include "effects/classic/Delay.h"

#include <cmath>
#include <cstdio>

namespace lumvar::ui
{
namespace
{
// Built with fromUTF8 because the character lies outside ASCII, which a plain char literal must
// keep to when made into a juce::String.
const juce::String minusSign = juce::String::fromUTF8 ("\xe2\x88\x92");

// A missing parameter counts as off, so callers may pass the result of a failed lookup. Relaxed
// order is enough, as the value is read on its own.
bool rawOn (const std::atomic<float>* raw) noexcept
{
    return raw != nullptr && raw->load (std::memory_order_relaxed) > 0.5f;
}

juce::String millisecondsText (double ms)
{
    // One decimal below 100 ms, the general form from there on: 44.62 gives "44.6 ms", 250 gives
    // "250 ms".
    return (ms < 100.0 ? juce::String (ms, 1) : generalNumberText (ms)) + " ms";
}

/** The note length of a splinter step: 0 the whole note, 7 no time at all. */
juce::String noteStepText (int step)
{
    if (step >= 7)
        return "0 notes";
    if (step <= 0)
        return "1/1 note";
    if (step <= 2)
        return "1/" + juce::String (1 << step) + " note";
    // The step is the power of two under the 1: step 2 gave "1/4 note" above, step 3 gives "1/8th"
    // and step 6 "1/64th".
    return "1/" + juce::String (1 << step) + "th";
}

/** The types whose Mix panel keeps its Stereo control (the delay: its Mode in that place). */
bool mixPanelShowsStereo (int type) noexcept
{
    // Read by both sideEntries and addSideExtras, so the row break and the hiding of Stereo agree.
    // A type added here changes both.
    switch (type)
    {
        case pid::filterclean: case pid::filterladder: case pid::filterdiode: case pid::filtersk: case pid::delay:
        case pid::stutter: case pid::filter101: case pid::notch: case pid::dualfilter: case pid::formant:
        case pid::twinfilter:
            return true;
        default:
            return false;
    }
}

std::vector<EnableRule> makeEnableRules()
{
    std::vector<EnableRule> rules;
    const auto add = [&rules] (int type, const char* target, const char* watched, Test test, const char* alt = "")
    { rules.push_back ({ type, target, watched, test, alt }); };

    for (int b = 0; b < 4; ++b)
    {
        // Names stay relative to the effect: band 0 gives "band0.freq" watching "band0.enabled",
        // and addTypeExtras puts the slot's prefix in front.
        const auto stem = "band" + juce::String (b) + ".";
        for (const char* name : { "freq", "gain", "q" })
            rules.push_back ({ pid::eq, stem + name, stem + "enabled", Test::on, {} });
    }

    add (pid::delay, "tone", "toneOn", Test::on);

    // Opposite tests on one switch: synced, the division can be used and the rate is disabled;
    // unsynced, the other way round.
    for (int type : { pid::chorus, pid::flanger, pid::phaser, pid::tremolo, pid::autopan })
    {
        add (type, "division", "sync", Test::on);
        add (type, "rate", "sync", Test::off);
    }
    // The two name lists of autopan split on its voicing: a value below 0.5 enables this one, a
    // value above 0.5 the next.
    for (const char* name : { "depth", "shape", "smooth" })
        add (pid::autopan, name, "voicing", Test::off);
    for (const char* name : { "morph", "offset", "width", "direction", "steps", "length", "input", "output", "analog",
                              "pattern" })
        add (pid::autopan, name, "voicing", Test::on);

    add (pid::stutter, "freq", "free", Test::on);
    add (pid::utility, "bassFreq", "monoBass", Test::on);
    add (pid::dubecho, "division", "sync", Test::on);
    add (pid::dubecho, "time", "sync", Test::off);
    add (pid::duck, "division", "source", Test::off);
    add (pid::duck, "threshold", "source", Test::on);

    for (const char* name : { "eq1Gain", "eq1Freq", "eq1Q", "eq2Gain", "eq2Freq", "eq2Q" })
        add (pid::plate, name, "eq", Test::on);
    // Unlike the switches above, gate is tested against the top of its range: at 0.999 or more it
    // counts as off and the depth is disabled. The alternative tooltip tells the user how to
    // enable it.
    add (pid::plate, "gateDepth", "gate", Test::belowTop,
         "Gate Depth: how far the gate pulls the tail down. Turn Gate down from Off to use it");
    return rules;
}

std::vector<ShownRule> makeShownRules()
{
    std::vector<ShownRule> rules;
    for (const char* tap : { "A", "B" })
    {
        // The two tests are exact complements, so one of time and beats is laid out and the other
        // hidden. With Test::on for the second, a value of exactly 0.5 would hide both.
        rules.push_back ({ pid::twintap, juce::String ("time") + tap, juce::String ("unit") + tap, Test::off });
        rules.push_back ({ pid::twintap, juce::String ("beats") + tap, juce::String ("unit") + tap, Test::atLeastHalf });
    }
    rules.push_back ({ pid::swirl, "rate", "sync", Test::off });
    rules.push_back ({ pid::swirl, "division", "sync", Test::atLeastHalf });
    rules.push_back ({ pid::throb, "rate", "sync", Test::off });
    rules.push_back ({ pid::dualfilter, "slope", "style", Test::on });
    for (const char* name : { "parallel", "link", "freq2", "res2", "shape2", "poles2", "gain2" })
        rules.push_back ({ pid::twinfilter, name, "filter2", Test::on });
    return rules;
}

void addTwinFilterModulation (EffectPanel& panel, juce::AudioProcessorValueTreeState& effects, int slot,
                              const juce::String& prefix)
{
    panel.setLinked (prefix + "freq1", prefix + "freq2", prefix + "link");

    // Either envelope of the same slot, as the effect's own "envelope" choice picks it.
    const auto* envelope = effects.getRawParameterValue (prefix + "envelope");
    // Evaluated on each call and not once here, so a changed "envelope" choice is picked up. It
    // captures the parameter's value pointer, which is why the effects tree has to outlive the
    // panel.
    const auto source = [envelope, slot]
    {
        const float raw = envelope != nullptr ? envelope->load (std::memory_order_relaxed) : 0.0f;
        // Non-finite values become 0 before rounding, since lround has no defined result for them.
        // The limit keeps the index within the slot's own pair: slot 2 gives 4 or 5.
        const int e = juce::jlimit (0, 1, (int) std::lround (std::isfinite (raw) ? raw : 0.0f));
        return SourceRef { 3, 2 * slot + e };
    };
    struct Depth
    {
        const char* target;
        const char* depth;
        int decimals;
        const char* suffix;
    };
    static constexpr Depth depths[] = {
        { "freq", "freqMod", 2, " oct" },
        { "res", "resMod", 1, " dB" },
        { "gain", "levelMod", 1, " dB" },
    };
    // Six pairs in all: "freq1" with "freqMod1" up to "gain2" with "levelMod2". A depth of 0.5 on
    // a frequency reads "+0.50 oct".
    for (const char* n : { "1", "2" })
        for (const auto& d : depths)
            panel.setInternalModulation (prefix + d.target + n, prefix + d.depth + n, source,
                                         [decimals = d.decimals, suffix = juce::String (d.suffix)] (float amount)
                                         { return signedAmountText (amount, decimals, suffix); },
                                         prefix + "envelope");
}

void addValueTexts (EffectPanel& panel, juce::AudioProcessorValueTreeState& effects, int type,
                    const juce::String& prefix)
{
    // Null for a type without a "sync" parameter, which rawOn reads as off. The texts read it
    // afresh on each call, so the same position can read as a note or as a time.
    const auto* sync = effects.getRawParameterValue (prefix + "sync");
    if (type == pid::delay)
        panel.setValueText (prefix + "time", [sync] (double ms) { return delayTimeText (ms, rawOn (sync)); },
                            prefix + "sync");
    if (type == pid::splinter)
        for (const bool delayForm : { false, true })
            panel.setValueText (prefix + (delayForm ? "delay" : "splice"),
                                [sync, delayForm] (double v) { return splinterTimeText (v, rawOn (sync), delayForm); },
                                prefix + "sync");
}
} // namespace

// The edges differ on purpose of the rules: 0.5 fails both on and off but passes atLeastHalf, and
// 0.999 already fails belowTop.
bool passes (Test test, float value) noexcept
{
    switch (test)
    {
        case Test::on: return value > 0.5f;
        case Test::off: return value < 0.5f;
        case Test::atLeastHalf: return value >= 0.5f;
        case Test::belowTop: return value < 0.999f;
    }
    // Reached only by a value outside the enumeration, for which the condition fails.
    return false;
}

const std::vector<EnableRule>& enableRules()
{
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const auto rules = makeEnableRules();
    return rules;
}

const std::vector<ShownRule>& shownRules()
{
    static const auto rules = makeShownRules();
    return rules;
}

// The order of the names is the page order, so a remembered number means the same page when the
// panel is built again. Eq and multiband have pages only in the wide layout; without it they give
// nullopt, like unpaged types.
std::optional<PanelPageSet> panelPagesOf (int type, bool wide)
{
    switch (type)
    {
        case pid::plate: return PanelPageSet { pageEntry::plate, { "Plate", "Tone", "Space" } };
        case pid::eq:
            if (wide)
                return PanelPageSet { pageEntry::eq, { "Low", "High", "Console" } };
            break;
        case pid::multiband:
            if (wide)
                return PanelPageSet { pageEntry::multiband, { "Low Mid", "High", "Global" } };
            break;
        case pid::throb: return PanelPageSet { pageEntry::throb, { "Throb", "Style", "Dynamics" } };
        case pid::swirl: return PanelPageSet { pageEntry::swirl, { "Phaser", "Tweak" } };
        case pid::twintap: return PanelPageSet { pageEntry::twintap, { "Taps", "Levels", "Tone" } };
        case pid::splinter: return PanelPageSet { pageEntry::splinter, { "Splinter", "Tweak" } };
        case pid::echochamber:
            return PanelPageSet { pageEntry::echochamber, { "Echo", "Mode", "More", "Tone", "Character" } };
        default: break;
    }
    return std::nullopt;
}

void addRememberedPages (EffectPanel& panel, const PanelPageSet& pages, PanelPages& remembered,
                         std::function<void()> afterChange)
{
    // A reference into the fixed-size array, whose elements do not move, so the callback can write
    // through it later. The index is not checked and must come from pageEntry.
    auto& entry = remembered[pages.entry];
    panel.setPages (pages.names, entry, [&entry, afterChange = std::move (afterChange)] (int page)
    {
        entry = page;
        if (afterChange)
            afterChange();
    });
}

std::vector<ControlEntry> sideEntries (int slot, int type)
{
    const auto make = [] (const juce::String& id, const char* label, const char* tooltip)
    {
        ControlEntry e;
        e.paramId = id;
        e.label = label;
        e.tooltip = tooltip;
        return e;
    };
    // The order matters: the code below changes entries by position, with 2 for Stereo, 3 for
    // Glide and 4 for Law.
    std::vector<ControlEntry> entries {
        make (slotMixId (slot), "Mix", "Mix: the effect against the dry sound (Law sets how the two cross)"),
        make (slotGainId (slot), "Gain", "Gain: the effect's level, before it meets the dry (at the bottom, silent)"),
        make (slotStereoId (slot), "Stereo",
              "Stereo: offset the main control up on the left and down on the right; negative reverses it"),
        make (slotGlideId (slot), "Glide", "Glide: modulation of this slot's knobs follows this slowly, smoothing its steps"),
        make (slotLawId (slot), "Law", "Law: how the dry and the effect cross as Mix moves (Global: the master section's)"),
    };
    entries[4].inHeader = true;

    // The whole entry is replaced, id included, so this place controls the delay's own parameter
    // and not the slot's stereo one.
    if (type == pid::delay)
        entries[2] = make (effectParamPrefix (slot, pid::delay) + "mode", "Mode",
                           "Mode: choose ping-pong, stereo, wide or different left/right delay times");
    if (type == pid::twinfilter)
        entries[2].tooltip = "Stereo: separate filter frequencies; 100% spans 10 octaves, negative reverses the sides";

    // The second row starts at Stereo or, where that is hidden, at Glide: a chorus breaks at entry
    // 3, a delay at entry 2.
    entries[mixPanelShowsStereo (type) ? 2 : 3].newRow = true;
    return entries;
}

void addSideExtras (EffectPanel& side, int slot, int type)
{
    // The control stays in the list and is only never shown, so the positions used by sideEntries
    // are the same for every type.
    if (! mixPanelShowsStereo (type))
        side.setShownWhen (slotStereoId (slot), [] { return false; });
}

void addTypeExtras (EffectPanel& panel, juce::AudioProcessorValueTreeState& effects, int slot, int type, bool wide,
                    PanelPages& remembered)
{
    // Checked before the cast below, so an invalid number is never turned into an EffectType.
    if (! isEffectType (type) || type == pid::echochamber)
        return;
    const auto prefix = effectParamPrefix (slot, (EffectType) type);

    if (! wide && (type == pid::eq || type == pid::multiband || type == pid::splinter))
    {
        panel.maxKnobSize = 50;
        // Setting the member alone moves nothing, so the layout is run again with the smaller
        // limit.
        panel.resized();
    }

    for (const auto& rule : enableRules())
        if (rule.type == type)
            panel.setEnabledWhen (prefix + rule.target, prefix + rule.watched,
                                  [test = rule.test] (float v) { return passes (test, v); }, rule.altTooltip);

    for (const auto& rule : shownRules())
        if (rule.type == type)
            if (const auto* watched = effects.getRawParameterValue (prefix + rule.watched))
                panel.setShownWhen (prefix + rule.target, [watched, test = rule.test]
                                    { return passes (test, watched->load (std::memory_order_relaxed)); });

    if (const auto pages = panelPagesOf (type, wide))
        addRememberedPages (panel, *pages, remembered);

    addValueTexts (panel, effects, type, prefix);

    if (type == pid::twinfilter)
        addTwinFilterModulation (panel, effects, slot, prefix);
}

juce::String generalNumberText (double value)
{
    // Room to spare: the longest ordinary "%g" result, such as "-1.23457e-308", has 13 characters.
    // Large values turn to exponents: 1234567 gives "1.23457e+06".
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

juce::String delayTimeText (double milliseconds, bool synced)
{
    // The index is limited to the table, so no time, however far out, reads past its ends.
    if (synced)
        return noteDivisions[juce::jlimit (0, numNoteDivisions - 1, divisionForTime ((float) milliseconds))].name;
    return millisecondsText (milliseconds);
}

juce::String splinterTimeText (double value, bool synced, bool delayForm)
{
    const double v = juce::jlimit (0.0, 1.0, value);
    // Both scales run from short to long notes. Splice starts at step 6: 0 gives "1/64th", 0.5
    // "1/8th" and 1 "1/1 note". Delay has one step more, so 0 gives "0 notes" and 0.5, rounded
    // from 3.5 to 4, "1/16th".
    if (synced)
        return noteStepText (delayForm ? (int) std::lround (7.0 - v * 7.0) : (int) std::lround (6.0 - v * 6.0));

    // An exponential curve that gives short times most of the travel: 0 is 0 ms, 0.5 about 44.6 ms
    // and 1 is 20000 ms, shown as "20.00 s". Subtracting 1 makes it start at exactly zero.
    const double ms = (std::pow (200001.0, v) - 1.0) * 0.1;
    if (ms >= 1000.0)
        return juce::String (ms / 1000.0, 2) + " s";
    return millisecondsText (ms);
}

juce::String signedAmountText (float amount, int decimals, const juce::String& suffix)
{
    const juce::String sign = amount > 0.0f ? "+" : amount < 0.0f ? minusSign : juce::String();
    // The magnitude is printed without its sign because the sign is already chosen above;
    // otherwise a negative amount would show two.
    return sign + juce::String (std::abs (amount), decimals) + suffix;
}
} // namespace lumvar::ui
