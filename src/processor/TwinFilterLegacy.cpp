/*
 * Rewrites the old twin-filter entries of each slot into slot mix, gain, stereo, scaled depths and
 * slot-envelope settings. migrate walks the slots: migrateLevels and migrateDepths go first, then
 * the old modulation source is read through legacyValue, turned into values and curve nodes by
 * buildEnvelopeSettings and stored under one of the slot's two envelopes. Old entries are read
 * before they are removed, and a missing table entry counts as its row's default. Leftover mix or
 * source entries trigger their step at any version.
 */
#include "processor/TwinFilterLegacy.h"

#include "core/EffectTypes.h"
#include "modulation/ModulationState.h"
#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::twinLegacy
{
namespace
{
using Range = juce::NormalisableRange<float>;

juce::String prefixOf (int slot) { return effectParamPrefix (slot, pid::twinfilter); }

bool hasAny (const SavedParams& state, const juce::String& prefix, const std::vector<Remap>& rows)
{
    for (const auto& row : rows)
        if (state.has (prefix + row.id))
            return true;
    return false;
}

/** What the old parameter could hold: snapped, normalised, clamped and back, as its host would have stored it. */
float throughRange (const Remap& row, float value)
{
    const auto& r = row.range;
    // The last snap takes off the rounding that the trip through 0..1 leaves behind.
    return r.snapToLegalValue (r.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, r.convertTo0to1 (r.snapToLegalValue (value)))));
}

float levelValue (const SavedParams& state, const juce::String& prefix, const Remap& row)
{
    const auto v = throughRange (row, state.value (prefix + row.id, row.defaultValue));
    // Near-zero noise becomes an exact 0, which migrateLevels relies on when it compares output
    // and offset with 0.
    return std::abs (v) < 0.0001f ? 0.0f : v;
}

float decibels (float gain, float floor)
{
    return gain > 0.0f ? juce::jmax (20.0f * std::log10 (gain), floor) : floor;
}
} // namespace

const std::vector<Remap>& sourceParameters()
{
    static const std::vector<Remap> rows {
        { "source",      1.0f,   Range (0.0f,   6.0f,    1.0f,   1.0f) },
        { "lfoRate",     1.0f,   Range (0.01f,  260.0f,  0.001f, 0.2f) },
        { "lfoShape",    0.0f,   Range (0.0f,   6.0f,    1.0f,   1.0f) },
        { "rhythm",      4.0f,   Range (0.0f,   11.0f,   1.0f,   1.0f) },
        { "groove",      0.5f,   Range (0.0f,   1.0f,    0.001f, 1.0f) },
        { "envThresh",   0.5f,   Range (0.0f,   1.0f,    0.001f, 1.0f) },
        { "envGain",     0.5f,   Range (0.0f,   1.0f,    0.001f, 1.0f) },
        { "envAttack",   30.0f,  Range (0.1f,   5000.0f, 0.01f,  0.2f) },
        { "envRelease",  30.0f,  Range (0.1f,   5000.0f, 0.01f,  0.2f) },
        { "smoothing",   0.0f,   Range (0.0f,   1.0f,    0.001f, 1.0f) },
        { "adsrThresh",  -30.0f, Range (-60.0f, 0.0f,    0.01f,  1.0f) },
        { "adsrAttack",  1.0f,   Range (0.1f,   5000.0f, 0.01f,  0.2f) },
        { "adsrDecay",   100.0f, Range (0.1f,   5000.0f, 0.01f,  0.2f) },
        { "adsrSustain", 1.0f,   Range (0.0f,   1.0f,    0.001f, 1.0f) },
        { "adsrRelease", 300.0f, Range (0.1f,   5000.0f, 0.01f,  0.2f) },
    };
    return rows;
}

// migrateLevels reads these rows by position, so mix, output and lrOffset have to stay in this
// order.
const std::vector<Remap>& levelParameters()
{
    static const std::vector<Remap> rows {
        { "mix",      1.0f, Range (0.0f,   1.0f,  0.001f, 1.0f) },
        { "output",   0.0f, Range (-24.0f, 24.0f, 0.01f,  1.0f) },
        { "lrOffset", 0.0f, Range (-8.0f,  8.0f,  0.01f,  1.0f) },
    };
    return rows;
}

// These ids stay in use after the upgrade, holding scaled values, so finding one does not by
// itself mark an old state; migrateDepths also wants an old version or a global depth entry.
const std::vector<Remap>& depthParameters()
{
    static const std::vector<Remap> rows {
        { "freqMod1",  4.0f, Range (-10.0f, 10.0f, 0.01f, 1.0f) },
        { "resMod1",   0.0f, Range (-60.0f, 60.0f, 0.01f, 1.0f) },
        { "levelMod1", 0.0f, Range (-60.0f, 60.0f, 0.01f, 1.0f) },
        { "freqMod2",  4.0f, Range (-10.0f, 10.0f, 0.01f, 1.0f) },
        { "resMod2",   0.0f, Range (-60.0f, 60.0f, 0.01f, 1.0f) },
        { "levelMod2", 0.0f, Range (-60.0f, 60.0f, 0.01f, 1.0f) },
    };
    return rows;
}

float legacyValue (const SavedParams& state, const juce::String& prefix, const juce::String& name)
{
    for (const auto& row : sourceParameters())
        if (name == row.id)
            return throughRange (row, state.value (prefix + row.id, row.defaultValue));
    return 0.0f;
}

bool migrateLevels (SavedParams& state, int slot, bool holdsTwinFilter, bool belowVersion12)
{
    const auto prefix = prefixOf (slot);
    // From version 12 on, a slot is touched only if an old entry is left in it. A slot that holds
    // another effect just loses those entries.
    if (! ((belowVersion12 && holdsTwinFilter) || hasAny (state, prefix, levelParameters())))
        return false;

    if (holdsTwinFilter)
    {
        const auto& rows = levelParameters();
        auto m = levelValue (state, prefix, rows[0]);
        const auto o = levelValue (state, prefix, rows[1]);
        const auto t = levelValue (state, prefix, rows[2]);
        constexpr auto halfPi = juce::MathConstants<float>::halfPi;

        if (m < 1.0f)
        {
            // Both mixes were equal-power crossfades; one slot mix has to stand for the two in series.
            const auto w = state.value (slotMixId (slot), 100.0f) * 0.01f;
            // Turns the product of the two wet gains back into one mix position: slot 50 and
            // filter 0.5 give 0.707 * 0.707 = 0.5, whose asin is a third of halfPi, so the slot
            // mix becomes about 33.3. The limit keeps asin inside its domain.
            if (w < 1.0f)
                m = std::asin (juce::jlimit (0.0f, 1.0f, std::sin (w * halfPi) * std::sin (m * halfPi))) / halfPi;
            state.set (slotMixId (slot), m * 100.0f);
            state.set (slotLawId (slot), 2.0f);
        }

        if (o != 0.0f)
            state.set (slotGainId (slot), juce::jlimit (-60.0f, 24.0f, state.value (slotGainId (slot), 0.0f) + o));

        // The sign turns over and the scale grows tenfold, so an offset of 8 becomes -80. An
        // offset of 0 creates no entry but does reset an existing one.
        if (t != 0.0f || state.has (slotStereoId (slot)))
            state.set (slotStereoId (slot), t * -10.0f);
    }

    for (const auto& row : levelParameters())
        state.remove (prefix + row.id);
    return true;
}

// Folds the global depth into the six separate ones. It must run once per old state: a second pass
// with a version below 13 would find "mod" gone, read it as 0 and zero all six.
bool migrateDepths (SavedParams& state, int slot, bool holdsTwinFilter, bool belowVersion13)
{
    const auto prefix = prefixOf (slot);
    const bool hasGlobalDepth = state.has (prefix + "mod") || state.has (prefix + "lrFlip");
    if (! ((belowVersion13 && (holdsTwinFilter || hasAny (state, prefix, depthParameters()))) || hasGlobalDepth))
        return false;

    const auto d = juce::jlimit (0.0f, 1.0f, state.value (prefix + "mod", 0.0f));

    for (const auto& row : depthParameters())
    {
        const auto& r = row.range;
        const auto v = r.snapToLegalValue (juce::jlimit (r.start, r.end, state.value (prefix + row.id, row.defaultValue)));
        const auto scaled = v * d;
        // With "mod" at 0.5, a missing freqMod1 starts from its default 4 and is stored as 2. Tiny
        // products, and the negative zero of a negative depth times 0, are stored as plain 0.
        state.set (prefix + row.id, std::abs (scaled) < 0.000001f ? 0.0f : scaled);
    }

    state.remove (prefix + "mod");
    state.remove (prefix + "lrFlip");
    return true;
}

float rhythmRate (int index)
{
    // Four beats make a bar here: index 5 is 4 beats or 1 bar, and index 1 is 48 beats or 12 bars,
    // which takes choice 37 below.
    static constexpr double beats[] = { 64.0, 48.0, 32.0, 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625 };
    const auto bars = beats[juce::jlimit (0, 11, index)] * 0.25;

    // Twelve bars has its own choice, added after the bar lengths that nearestRateIndex searches.
    if (std::abs (bars - 12.0) < 1.0e-9)
        return 37.0f;
    return (float) SlotEnvelope::nearestRateIndex (bars);
}

// The first field of the nodes runs from 0 to 1. Shape 6 and any number outside 0 to 5 take the
// square.
std::vector<CurveNode> shapeNodes (int shape)
{
    switch (shape)
    {
        case 0: return { { 0.0f, 0.0f, 0.0f, 2 }, { 0.5f, 1.0f, 0.0f, 2 }, { 1.0f, 0.0f, 0.0f, 0 } };
        case 1: return { { 0.0f, 0.0f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } };
        case 2:
        {
            // The old exponential wave: two segments bent to steepness 4.65, from its floor just above zero.
            const auto k = curveAmountMap (4.65f);
            const auto e = (std::exp (-4.65f) - 0.0095f) / 0.9905f;
            return { { 0.0f, e, -k, 0 }, { 0.5f, 1.0f, k, 0 }, { 1.0f, e, 0.0f, 0 } };
        }
        case 3: return { { 0.0f, 0.0f, 0.0f, 0 }, { 1.0f, 1.0f, 0.0f, 0 } };
        case 4: return { { 0.0f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } };
        case 5:
            return { { 0.0f, 0.0f, 0.0f, 0 }, { 0.25f, 1.0f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 },
                     { 0.75f, 0.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } };
        default:
        {
            // The square's edge sits just before the middle so the drop is a vertical step.
            const auto h = std::nextafter (0.5f, 0.0f);
            return { { 0.0f, 1.0f, 0.0f, 0 }, { h, 1.0f, 0.0f, 0 }, { 0.5f, 0.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } };
        }
    }
}

// Reads old names without their prefix through valueOf and returns new names without one; migrate
// adds the envelope's own. A source outside 0 to 4 gives an empty result.
EnvelopeSettings buildEnvelopeSettings (int source, const std::function<float (const juce::String&)>& valueOf)
{
    EnvelopeSettings s;
    if (source < 0 || source > 4)
        return s;

    auto& v = s.values;
    v.emplace_back ("polarity", 0.0f);
    const auto rhythm = stateUpgrade::rounded (valueOf ("rhythm"));

    switch (source)
    {
        case 0:
            v.emplace_back ("mode", 0.0f);
            v.emplace_back ("rate", 36.0f);
            v.emplace_back ("freeRate", juce::jlimit (0.01f, 200.0f, valueOf ("lfoRate")));
            v.emplace_back ("freeRun", 1.0f);
            s.nodes = shapeNodes (stateUpgrade::rounded (valueOf ("lfoShape")));
            break;
        case 1:
            v.emplace_back ("mode", 0.0f);
            v.emplace_back ("rate", rhythmRate (rhythm));
            v.emplace_back ("freeRun", 0.0f);
            s.nodes = shapeNodes (stateUpgrade::rounded (valueOf ("lfoShape")));
            break;
        case 2:
        {
            const auto thresh = valueOf ("envThresh");
            v.emplace_back ("mode", 1.0f);
            v.emplace_back ("followLaw", 2.0f);
            v.emplace_back ("followGain", valueOf ("envGain") * 48.0f + 20.0f * std::log10 (0.97f));
            // An envThresh of 0.5 becomes a gain of 0.098, about -20.2 dB. The added 0.008 keeps
            // even 0 at about -41.9 dB, well above the floor.
            v.emplace_back ("followThreshold", decibels (thresh * 0.36f * thresh + 0.008f, -100.0f));
            // An old time of 30 becomes 13.5 as attack and 4.35 as release. The floor catches the
            // shortest ones, such as 0.1 * 0.45 = 0.045.
            v.emplace_back ("attack", juce::jmax (valueOf ("envAttack") * 0.45f, 0.05f));
            v.emplace_back ("release", juce::jmax (valueOf ("envRelease") * 0.145f, 0.05f));
            break;
        }
        case 3:
            v.emplace_back ("mode", 3.0f);
            v.emplace_back ("rate", rhythmRate (rhythm));
            v.emplace_back ("freeRun", 0.0f);
            v.emplace_back ("smooth", juce::jlimit (0.0f, 3.0f, valueOf ("smoothing") * 3.0f));
            break;
        default:
            v.emplace_back ("mode", 4.0f);
            v.emplace_back ("threshold", valueOf ("adsrThresh"));
            v.emplace_back ("adsrAttack", valueOf ("adsrAttack"));
            v.emplace_back ("adsrDecay", valueOf ("adsrDecay"));
            v.emplace_back ("adsrSustain", valueOf ("adsrSustain"));
            v.emplace_back ("adsrRelease", valueOf ("adsrRelease"));
            break;
    }
    return s;
}

// A state without modulation or routes yields an invalid tree with no children, so the answer is
// false. A route without srcIndex reads as -1 and matches no envelope.
bool envelopeRouted (const juce::ValueTree& state, int envelopeIndex)
{
    const auto routes = state.getChildWithName ("ModulationState").getChildWithName ("Routes");
    for (const auto& route : routes)
        if (route["srcKind"].toString() == "SlotEnv" && (int) route.getProperty ("srcIndex", -1) == envelopeIndex)
            return true;
    return false;
}

// Finds or creates each level down to the envelope's child, then replaces only its nodes.
// ValueTree handles share their data, so what is set on a child after it is appended still reaches
// the state.
void writeEnvelopeNodes (juce::ValueTree& state, int envelopeIndex, const std::vector<CurveNode>& nodes)
{
    auto modulation = state.getChildWithName ("ModulationState");
    if (! modulation.isValid())
    {
        modulation = juce::ValueTree ("ModulationState");
        modulation.setProperty ("version", 1, nullptr);
        state.appendChild (modulation, nullptr);
    }

    auto envelopes = modulation.getChildWithName ("SlotEnvelopes");
    if (! envelopes.isValid())
    {
        envelopes = juce::ValueTree ("SlotEnvelopes");
        modulation.appendChild (envelopes, nullptr);
    }

    juce::ValueTree envelope;
    for (const auto& child : envelopes)
    {
        // Without the hasProperty test, a child lacking "i" would read as 0 and pass for envelope
        // 0.
        if (child.hasProperty ("i") && (int) child["i"] == envelopeIndex)
        {
            envelope = child;
            break;
        }
    }

    if (! envelope.isValid())
    {
        envelope = juce::ValueTree ("SlotEnv");
        envelope.setProperty ("i", envelopeIndex, nullptr);
        envelopes.appendChild (envelope, nullptr);
    }

    envelope.setProperty ("nodes", nodesToString (nodes), nullptr);
}

bool migrate (juce::ValueTree& state, int version)
{
    SavedParams params (state);
    return migrate (params, version);
}

bool migrate (SavedParams& state, int version)
{
    auto& tree = state.tree();
    auto result = false;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto prefix = prefixOf (slot);
        const bool holds = stateUpgrade::rounded (state.value (slotPrefix (slot) + "type", -1.0f)) == pid::twinfilter;

        // Both upgrades run before their results are combined, so the || below cannot skip the
        // second one.
        const auto levels = migrateLevels (state, slot, holds, version < 12);
        const auto depths = migrateDepths (state, slot, holds, version < 13);

        // An "envelope" entry means the choice is already made; it is kept unless old source
        // entries are still present.
        const bool needsSource = (version < 11 && holds && ! state.has (prefix + "envelope"))
                                 || hasAny (state, prefix, sourceParameters());
        if (! needsSource)
        {
            result = result || levels || depths;
            continue;
        }

        result = true;
        const auto valueOf = [&state, &prefix] (const juce::String& name) { return legacyValue (state, prefix, name); };
        const auto source = juce::jlimit (0, 6, stateUpgrade::rounded (valueOf ("source")));

        if (holds)
        {
            // Old sources 5 and 6 become choices 0 and 1 directly and leave the envelopes'
            // settings alone.
            auto choice = source - 5;
            if (source <= 4)
            {
                const auto envelopeA = slot * 2;
                // The first envelope takes the old source unless it is routed and the second is
                // free: in slot 3, envelope 6 routed and 7 free gives choice 1. With both or
                // neither routed, the choice is 0.
                choice = envelopeRouted (tree, envelopeA) && ! envelopeRouted (tree, envelopeA + 1) ? 1 : 0;

                const auto settings = buildEnvelopeSettings (source, valueOf);
                const auto envelopePrefix = slotEnvelopePrefix (slot, choice == 1);
                for (const auto& [name, value] : settings.values)
                    state.set (envelopePrefix + name, value);
                if (! settings.nodes.empty())
                    writeEnvelopeNodes (tree, envelopeA + choice, settings.nodes);
            }
            state.set (prefix + "envelope", (float) choice);
        }

        // This has to come after the last use of valueOf, which reads these entries from the
        // state. It also clears them from slots that hold another effect.
        for (const auto& row : sourceParameters())
            state.remove (prefix + row.id);
    }
    return result;
}
} // namespace lumvar::twinLegacy
