/*
 * Checks the hint text that controlDescription makes from a parameter id and a label: the label, a
 * colon and one sentence, or an empty string. An effect's own text, found by effect key and last
 * name, goes before a shared text found by the last name alone. The two key lists below drive the
 * checks on both kinds of text. The last test connects this with the control tables, where an
 * entry without a tooltip depends on a description being found.
 */
#include "ui/tables/ControlDescriptions.h"
#include "ui/tables/ControlTables.h"

#include <gtest/gtest.h>

using lumvar::ui::controlDescription;

namespace
{
// Every key the two tables hold, effect key and parameter name first, then the names shared by many effects.
const char* const typedKeys[] = {
    "crush.rate", "crush.smooth", "comp.attack", "comp.release", "transient.attack", "transient.sustain",
    "transient.speed", "ringmod.bias", "ringmod.freq", "ringmod.spread", "freqshift.spread", "comb.spread",
    "comb.damping", "comb.frequency", "comb.positive", "granular.size", "granular.delay", "granular.reverse",
    "granular.freeze", "pitch.spread", "resonator.spread", "stutter.pitch", "stutter.gate", "stutter.fade",
    "stutter.freq", "stutter.every", "stutter.free", "stutter.repeat", "stutter.reverse", "spshift.scale",
    "spshift.translate", "mirror.pivot", "scatter.time", "scatter.speed", "lofi.factor", "lofi.randomness",
    "lofi.speed", "rotate.rotate", "cascade.time", "cascade.width", "bandpass.width", "notch.width",
    "spread.amount", "twist.amount", "stretch.stretch", "stretch.random", "smear.time", "corrupt.mode",
    "corrupt.amount", "formant.vowel", "formant.shift", "formant.resonance", "notch.depth", "reflect.size",
    "slow.speed", "slow.length", "slow.ramp", "varispeed.speed", "varispeed.inertia", "fm.rate", "fm.depth",
    "fm.spread", "vocoder.pitch", "vocoder.speed", "vocoder.noise", "vocoder.shift", "vocoder.formant",
    "vocoder.resonance", "dubecho.feedback", "dubecho.drive", "dubecho.duck", "spring.length", "spring.drip",
    "wavefolder.bias", "wavefolder.shape", "limiter.input", "clipper.input", "shuffle.length", "shuffle.chance",
    "shuffle.reverse", "shuffle.seed", "rotary.balance", "rotary.ramp", "rotary.fast", "octaver.voice",
    "octaver.interval", "ensemble.speed", "ensemble.depth", "ensemble.shimmer", "compress.amount", "compress.speed",
    "noise.type", "noise.level", "noise.follow", "noise.duck", "magnetic.amount", "magnetic.balance",
    "magnetic.rate", "magnetic.stereo", "wobble.amount", "wobble.balance", "wobble.stereo", "toneeq.tone",
    "toneeq.mode", "loudness.amount", "loudness.focus", "loudness.tilt", "loudness.mode", "distortion.mode",
    "pummel.crush", "pummel.crunch", "pummel.darkness", "overload.punish", "overload.thump", "overload.auto",
    "overload.steep", "duck.source", "duck.amount", "duck.attack", "duck.hold", "duck.release", "gate.attack",
    "gate.hold", "gate.release", "gate.range", "utility.width", "midicc.value", "midicc.number", "midicc.channel",
};

// These are bare last names. Some also end a typed key, as "feedback" ends "dubecho.feedback", and
// there both a typed and a shared text must exist and differ. The one-sentence test reaches only
// the keys listed here and above, so a new text needs its key added to one of the lists to be
// checked.
const char* const sharedKeys[] = {
    "freq", "frequency", "cutoff", "center", "gain", "pan", "level", "q", "mode", "type", "style", "slope",
    "spacing", "resonance", "drive", "tone", "envAmount", "envAttack", "envRelease", "threshold", "ratio", "attack",
    "release", "makeup", "scHpf", "sync", "time", "feedback", "lowpass", "lowCut", "highCut", "size", "decay",
    "damping", "preDelay", "division", "rate", "depth", "stereo", "stages", "density", "spray", "pitch",
    "pitchRand", "width", "freeze", "bits", "focusLow", "focusHigh", "focusCut", "monoBass", "bassFreq", "invertL",
    "invertR", "shift", "delay", "wow", "flutter", "hiss", "stop", "stopTime", "shape", "smooth", "bias", "sustain",
    "output", "input", "note", "chord", "brightness", "fine", "spread", "window", "shimmer", "randomness", "bands",
    "lowFreq", "highFreq", "lowThreshold", "midThreshold", "highThreshold", "lowRatio", "midRatio", "highRatio",
    "lowGain", "midGain", "highGain", "pingpong", "fold", "ceiling", "softness", "crackle", "noise", "rumble",
    "wear", "sub", "sub2", "up", "dry", "dropouts", "wowRate", "flutterRate", "lowHard", "highHard", "tilt",
};

// An effect key that no typed description uses, so only the shared table can answer.
juce::String sharedOnly (const juce::String& name) { return controlDescription ("slot.0.none." + name, "L"); }
} // namespace

TEST (ControlDescriptions, TheGivenTextsFollowTheLabel)
{
    struct Case
    {
        const char* id;
        const char* label;
        const char* expected;
    };
    // The id is split at its dots: "slot.2.comb.positive" gives the effect key comb and the name
    // positive. The two feedback rows show both routes, since dubecho has its own text while delay
    // gets the shared one. The two mode rows do the same for corrupt and filterclean, and the
    // label is put in front unchanged.
    const Case cases[] = {
        { "slot.2.comb.positive", "Polarity", "Polarity: Positive gives bright harmonic peaks; negative gives a hollow tone" },
        { "slot.0.delay.feedback", "Feedback", "Feedback: Amount of output fed back for more repeats" },
        { "slot.5.dubecho.feedback", "Feedback", "Feedback: Amount fed back; above unity the echoes build up" },
        { "slot.1.utility.width", "Width", "Width: Stereo width; zero is mono, 100% keeps the original width" },
        { "slot.8.midicc.value", "Value", "Value: MIDI CC value sent to the host, from 0 to 127" },
        { "slot.3.corrupt.mode", "Mode", "Mode: Choose whether to remove the loudest or quietest frequencies" },
        { "slot.4.filterclean.mode", "Mode", "Mode: Choose the processing mode" },
        { "slot.0.eq.band2.freq", "Freq", "Freq: Frequency at the centre or edge of the filter" },
        { "slot.0.eq.band1.gain", "Gain", "Gain: Boost or cut the signal level in dB" },
        { "slot.6.bell.q", "Q", "Q: Width of the EQ band; higher values make it narrower" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (controlDescription (c.id, c.label), juce::String (c.expected)) << c.id;
}

TEST (ControlDescriptions, OnlyTheEffectKeyAndTheLastNameCount)
{
    // Middle parts are skipped: every band of the EQ shares the one text.
    EXPECT_EQ (controlDescription ("slot.0.eq.band0.q", "Q"), controlDescription ("slot.7.eq.any.thing.q", "Q"));
    // The typed key takes the third part, so an effect's own text wins wherever its parameter sits.
    EXPECT_EQ (controlDescription ("slot.1.dubecho.x.feedback", "F"), "F: Amount fed back; above unity the echoes build up");
}

TEST (ControlDescriptions, UnknownOrShortIdentifiersGiveNothing)
{
    // The first two ids stop at the third part, so no parameter name follows the effect key.
    // "feedback" is a shared name, but without the parts before it there is nothing to look up.
    // The last three differ from known keys only in capitals, which shows that the lookup respects
    // case: "COMB.positive" misses the typed text, and "positive" alone has no shared one.
    const char* const ids[] = { "slot.0.mix", "slot.0.delay", "feedback", "", "slot.0.delay.nothingLikeThis",
                                "slot.0.bell.Freq", "slot.0.COMB.positive", "slot.0.comb.Positive" };
    for (auto* id : ids)
        EXPECT_TRUE (controlDescription (id, "Label").isEmpty()) << id;
}

namespace
{
// One sentence each, as the hint line shows it: capitalised, on one line, without a closing full stop.
void expectOneSentence (const juce::String& description, const char* key)
{
    // The assertion leaves only this helper, so a key without a text is reported and the caller's
    // loop goes on with the next one. It also keeps the checks below from running on an empty
    // description.
    ASSERT_TRUE (description.startsWith ("L: ")) << key;
    // Drops the three characters of "L: " so that the rest looks at the sentence alone.
    const auto text = description.substring (3);
    EXPECT_FALSE (text.containsAnyOf ("\n\r")) << key;
    EXPECT_FALSE (text.endsWithChar ('.')) << key;
    // Also fails when nothing follows the label, because the first character of an empty string is
    // the null character.
    EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (text[0])) << key;
}
} // namespace

TEST (ControlDescriptions, EveryListedKeyHasItsOwnOneLineText)
{
    for (auto* key : typedKeys)
    {
        const juce::String k (key);
        // Keeps what follows the first dot, so "dubecho.feedback" gives "feedback", the name under
        // which a shared text would be found.
        const auto name = k.fromFirstOccurrenceOf (".", false, false);
        const auto text = controlDescription ("slot.4." + k, "L");
        // If a typed text were missing but its name had a shared one, the lookup would fall back
        // and this check would still pass. The comparison after it catches that case, as both
        // strings would then be equal. For a name without a shared text, sharedOnly gives an empty
        // string, which differs from any text found.
        expectOneSentence (text, key);
        // Where the name also has a shared text, the effect's own must be another one.
        EXPECT_NE (text, sharedOnly (name)) << key;
    }
    for (auto* key : sharedKeys)
        expectOneSentence (sharedOnly (key), key);
}

// A control without a tooltip of its own would fall back to its bare parameter name in the hint line.
TEST (ControlDescriptions, EveryTableControlHasATooltipOrADescription)
{
    // Type numbers start at 1 and include numEffectTypes itself. Both layouts are walked because a
    // wide list may hold entries that the narrow one lacks.
    for (int type = 1; type <= lumvar::pid::numEffectTypes; ++type)
        for (bool wide : { false, true })
            for (const auto& e : lumvar::ui::controlEntries (5, (lumvar::EffectType) type, wide))
                EXPECT_TRUE (e.tooltip.isNotEmpty() || controlDescription (e.paramId, e.label).isNotEmpty())
                    << e.paramId << (wide ? " wide" : "");
}
