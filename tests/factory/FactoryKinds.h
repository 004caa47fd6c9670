/*
 * Decides whether the effects in a preset fit the folder it is filed under. Two tables map a
 * category, or a "category/subcategory" path, to effect keys, and two predicates look up the
 * folder and test a list of effect types against it through effectKey. A third list names the
 * folders whose presets have to show movement when rendered. The keys are plain strings compared
 * exactly, so a renamed folder or effect key has to be changed here too.
 */
#pragma once

#include "core/EffectTypes.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <map>
#include <vector>

namespace lumvar::test::factory
{
/** The kind of effect each category stands for, by effect key: every preset of the category holds at least one.
    Instrument chains stand for whole chains: at least two effects of any kind. */
inline const std::map<juce::String, juce::StringArray>& categoryKinds()
{
    // Instrument Chains has no row because usesKind settles it by count before the lookup. A key
    // may stand under several categories: "shimmer" counts for both Pitch and Reverb.
    static const std::map<juce::String, juce::StringArray> kinds {
        { "Delay", { "delay", "dubecho", "echochamber", "twintap" } },
        { "Drive", { "sat", "tape", "distortion", "overload", "pummel", "wavefolder", "valve", "clipper" } },
        { "Dynamics & Mix", { "comp", "compress", "gate", "transient", "limiter", "multiband", "duck", "eq", "toneeq",
                              "utility", "lowshelf", "bell", "highshelf", "spread", "gain", "pan", "loudness" } },
        { "Filter", { "filterclean", "filterladder", "filterdiode", "filtersk", "filter101", "dualfilter", "formant",
                      "comb", "twinfilter", "notch", "bandpass", "resonator" } },
        { "Mastering", { "comp", "compress", "multiband", "limiter", "clipper", "eq", "toneeq", "loudness", "utility",
                         "highshelf", "lowshelf", "tape", "valve", "sat" } },
        { "Modulation", { "chorus", "flanger", "phaser", "tremolo", "autopan", "ringmod", "fm", "ensemble", "rotary",
                          "doubler", "swirl", "throb", "wobble" } },
        { "Pitch", { "pitch", "shimmer", "octaver", "freqshift", "spshift", "varispeed", "granular" } },
        { "Reverb", { "reverb", "shimmer", "plate", "spring", "reflect", "spreverb" } },
        { "Rhythm & Glitch", { "stutter", "shuffle", "reverse", "slow", "stretch", "varispeed", "tape", "granular",
                               "corrupt", "scatter" } },
        { "Sound Design", { "noise", "resonator", "granular", "ringmod", "fm", "freqshift", "spreverb", "wavefolder",
                            "corrupt", "pummel", "comb", "vocoder", "spshift", "smear", "filterladder", "reverb" } },
        { "Spectral", { "spshift", "mirror", "scatter", "spreverb", "lofi", "rotate", "cascade", "spcomp", "spread",
                        "twist", "stretch", "smear", "corrupt", "vocoder", "bandpass" } },
        { "Vintage & Lo-Fi", { "crush", "tape", "vinyl", "magnetic", "wobble", "lofi", "bandpass", "noise" } },
    };
    return kinds;
}

// Expects only the occupied slots in types, since the chain rule counts its elements. Two slots
// with the same effect count as two, so they satisfy Instrument Chains. In the other categories an
// empty list fails, as nothing can match.
inline bool usesKind (const juce::String& category, const std::vector<int>& types)
{
    if (category == "Instrument Chains")
        return types.size() >= 2;
    const auto found = categoryKinds().find (category);
    // An unknown category fails, so a new one cannot pass until it has a row in the table.
    if (found == categoryKinds().end())
        return false;
    return std::any_of (types.begin(), types.end(), [&] (int t) { return found->second.contains (effectKey (t)); });
}

/** Subcategories that stand for one kind of effect of their own, within their category's. */
inline const std::map<juce::String, juce::StringArray>& subcategoryKinds()
{
    static const std::map<juce::String, juce::StringArray> kinds {
        { "Sound Design/Generators", { "noise", "resonator" } },
        { "Rhythm & Glitch/Beat Repeat", { "stutter" } },
        { "Spectral/Vocoder", { "vocoder" } },
        { "Modulation/Flanger", { "flanger" } },
        { "Modulation/Phaser", { "phaser", "swirl" } },
        { "Reverb/Plates & Springs", { "plate", "spring" } },
        { "Vintage & Lo-Fi/Vinyl & Dust", { "vinyl" } },
        { "Vintage & Lo-Fi/Bitcrush & Digital", { "crush", "lofi" } },
        { "Pitch/Octaves & Harmony", { "octaver", "pitch" } },
    };
    return kinds;
}

// The reverse default of usesKind: a path without a row passes, as only some subcategories ask for
// more than their category does. A preset in "Reverb/Plates & Springs" that holds only "reverb"
// passes usesKind but fails here, because this row accepts just "plate" and "spring".
inline bool usesSubcategoryKind (const juce::String& path, const std::vector<int>& types)
{
    const auto found = subcategoryKinds().find (path);
    return found == subcategoryKinds().end()
           || std::any_of (types.begin(), types.end(), [&] (int t) { return found->second.contains (effectKey (t)); });
}

/** Subcategories whose presets must move a routed target over time, by LFO, follower or sequencer. */
inline const juce::StringArray& movingSubcategories()
{
    // Full paths, because the render test looks up the preset's whole category string here. A
    // preset found in the list has to move at least one routed target by more than 0.02 of its
    // range.
    static const juce::StringArray moving { "Filter/LFO Sweeps", "Filter/Envelope & Follow", "Filter/Rhythmic",
                                            "Pitch/Moving Pitch", "Sound Design/Risers & Fallers" };
    return moving;
}
} // namespace lumvar::test::factory
