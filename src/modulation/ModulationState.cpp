/*
 * Converts the routes, sequencer rows and envelope curves to a ValueTree for saved states, and
 * back. Writing walks the engine's message-thread view; reading first resets all three parts, then
 * fills in whichever sections the tree holds. Targets are saved by identifier and looked up again
 * on load. Numbers pass through helpers that limit or replace what does not fit, so a damaged
 * value costs a default rather than the whole state.
 */
#include "modulation/ModulationState.h"

#include "modulation/ModulationEngine.h"

#include "core/TextTokens.h"

#include <cmath>
#include <limits>
#include <locale>
#include <memory>
#include <sstream>

namespace lumvar
{
namespace
{
using CurveNode = SlotEnvelope::CurveNode;
using Row = Sequencer::Row;

// These element and property names are the saved format: a renamed one is no longer found in
// states saved before.
const juce::Identifier stateType ("ModulationState");
const juce::Identifier routesType ("Routes");
const juce::Identifier routeType ("Route");
const juce::Identifier sequencerType ("Sequencer");
const juce::Identifier rowType ("Row");
const juce::Identifier sceneType ("Scene");
const juce::Identifier envelopesType ("SlotEnvelopes");
const juce::Identifier envelopeType ("SlotEnv");

const juce::Identifier versionId ("version");
const juce::Identifier srcKindId ("srcKind");
const juce::Identifier srcIndexId ("srcIndex");
const juce::Identifier destId ("dest");
const juce::Identifier amountId ("amount");
const juce::Identifier lengthId ("length");
const juce::Identifier divisionId ("division");
const juce::Identifier smoothingId ("smoothing");
const juce::Identifier stepsId ("steps");
const juce::Identifier mutedId ("muted");
const juce::Identifier gateId ("gate");
const juce::Identifier gateLengthId ("gateLength");
const juce::Identifier tiesId ("ties");
const juce::Identifier probabilityId ("probability");
const juce::Identifier ratchetsId ("ratchets");
const juce::Identifier directionId ("direction");
const juce::Identifier swingId ("swing");
const juce::Identifier varyId ("vary");
const juce::Identifier seedId ("seed");
const juce::Identifier indexId ("i");
const juce::Identifier nodesId ("nodes");

const char* sourceKindText (int kind)
{
    switch (kind)
    {
        case ModMatrix::envSource:     return "Env";
        case ModMatrix::seqSource:     return "Seq";
        case ModMatrix::slotEnvSource: return "SlotEnv";
        default:                       return "LFO";
    }
}

// The inverse of sourceKindText. Missing or unknown text counts as an LFO, the same default that
// the writer uses for an unknown kind.
int sourceKindFromText (const juce::String& text)
{
    if (text == "Env")     return ModMatrix::envSource;
    if (text == "Seq")     return ModMatrix::seqSource;
    if (text == "SlotEnv") return ModMatrix::slotEnvSource;
    return ModMatrix::lfoSource;
}

juce::String fourDecimals (float value) { return juce::String ((double) value, 4); }

/** Narrows to float; a value that is not finite, or would not be as a float, is treated as absent. */
bool narrow (double v, float& out)
{
    // A double such as 1e300 is finite but too large for a float, so both tests are needed before
    // the cast. On failure out keeps its old value.
    if (! std::isfinite (v) || std::abs (v) > (double) std::numeric_limits<float>::max())
        return false;
    out = (float) v;
    return true;
}

// Text without a number reads as 0 and succeeds, because getDoubleValue returns 0 for it; the
// result is false only for values narrow refuses, such as "1e300".
bool readNumber (const juce::String& text, float& out) { return narrow (text.getDoubleValue(), out); }

float numberOr (const juce::String& text, float fallback)
{
    float v = fallback;
    return readNumber (text, v) ? v : fallback;
}

float floatProperty (const juce::ValueTree& tree, const juce::Identifier& id, float fallback)
{
    const auto* p = tree.getPropertyPointer (id);
    if (p == nullptr)
        return fallback;
    float v = fallback;
    return narrow ((double) *p, v) ? v : fallback;
}

/** Whole numbers from text follow the framework's conversion; a numeric property is range-checked first, since
    converting a non-finite or huge double to an integer is undefined. */
juce::int64 int64Property (const juce::ValueTree& tree, const juce::Identifier& id, juce::int64 fallback)
{
    const auto* p = tree.getPropertyPointer (id);
    if (p == nullptr)
        return fallback;
    if (p->isDouble())
    {
        const double d = *p;
        // The limit lies just under the largest 64-bit integer, about 9.22e18, so the clamped
        // double converts without overflow: 1e30 becomes 9e18.
        constexpr double limit = 9.0e18;
        return std::isfinite (d) ? (juce::int64) juce::jlimit (-limit, limit, d) : fallback;
    }
    return (juce::int64) *p;
}

int intProperty (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    const auto* p = tree.getPropertyPointer (id);
    if (p == nullptr)
        return fallback;
    // Wide values are clamped, not cut to their low bits: a stored 5000000000 becomes 2147483647.
    // A double that is not finite gives the fallback through int64Property.
    if (p->isDouble() || p->isInt64())
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(),
                                   int64Property (tree, id, fallback));
    return (int) *p;
}

bool boolProperty (const juce::ValueTree& tree, const juce::Identifier& id, bool fallback)
{
    const auto* p = tree.getPropertyPointer (id);
    return p != nullptr ? (bool) *p : fallback;
}

std::uint32_t maskProperty (const juce::ValueTree& tree, const juce::Identifier& id, std::uint32_t fallback)
{
    // Keeps the low 32 bits. Masks are written as 64-bit integers, so one with its top bit set is
    // stored as the positive 2147483648 and comes back unchanged.
    return (std::uint32_t) ((std::uint64_t) int64Property (tree, id, (juce::int64) fallback) & 0xffffffffu);
}

/** Truncated toward zero and kept in 8 bits, as a byte conversion would; exact for any finite value. */
std::uint8_t toByte (float v)
{
    // Values wrap instead of clamping: 300 gives 44, and -1.5 is cut to -1 and gives 255. The
    // argument must be finite, which parseBytes ensures through readNumber.
    auto wrapped = std::fmod (std::trunc ((double) v), 256.0);
    if (wrapped < 0.0)
        wrapped += 256.0;
    return (std::uint8_t) wrapped;
}

// The curve readState gives each envelope before loading: up from 0 to 1 at the halfway point and
// back to 0.
std::vector<CurveNode> triangle()
{
    return { { 0.0f, 0.0f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } };
}

//==============================================================================
juce::ValueTree writeRoute (const ModMatrix::Route& route)
{
    // The target index is left out because it is only a position in the engine's table; readRoutes
    // finds it again from dest.
    juce::ValueTree t (routeType);
    t.setProperty (srcKindId, sourceKindText (route.sourceKind), nullptr);
    t.setProperty (srcIndexId, (int) route.sourceIndex, nullptr);
    t.setProperty (destId, route.dest, nullptr);
    t.setProperty (amountId, (double) route.amount, nullptr);
    return t;
}

// Scene 0 is written on the row element itself, together with the settings saved once per row,
// such as length, division and swing.
juce::ValueTree writeRow (const Sequencer& sequencer, int index)
{
    const auto r = sequencer.getRow (index, 0);
    juce::ValueTree t (rowType);
    t.setProperty (destId, r.dest, nullptr);
    t.setProperty (lengthId, (int) r.length, nullptr);
    t.setProperty (divisionId, (int) r.division, nullptr);
    t.setProperty (smoothingId, r.smoothing, nullptr);
    t.setProperty (amountId, (double) r.amount, nullptr);
    t.setProperty (stepsId, joinSteps (r.steps), nullptr);
    t.setProperty (mutedId, r.muted, nullptr);
    t.setProperty (gateId, r.gate, nullptr);
    t.setProperty (gateLengthId, (double) r.gateLength, nullptr);
    t.setProperty (tiesId, (juce::int64) r.ties, nullptr);
    t.setProperty (probabilityId, joinFloats (r.probability), nullptr);
    t.setProperty (ratchetsId, joinBytes (r.ratchets), nullptr);
    t.setProperty (directionId, (int) r.direction, nullptr);
    t.setProperty (swingId, (double) r.swing, nullptr);
    t.setProperty (varyId, (double) r.vary, nullptr);
    t.setProperty (seedId, (juce::int64) r.seed, nullptr);

    // The other scenes become children that carry just steps, ties, probability, ratchets and the
    // mute, which are the fields readScene restores.
    for (int scene = 1; scene < Sequencer::numScenes; ++scene)
    {
        const auto s = sequencer.getRow (index, scene);
        juce::ValueTree child (sceneType);
        child.setProperty (indexId, scene, nullptr);
        child.setProperty (stepsId, joinSteps (s.steps), nullptr);
        child.setProperty (tiesId, (juce::int64) s.ties, nullptr);
        child.setProperty (probabilityId, joinFloats (s.probability), nullptr);
        child.setProperty (ratchetsId, joinBytes (s.ratchets), nullptr);
        child.setProperty (mutedId, s.muted, nullptr);
        t.appendChild (child, nullptr);
    }
    return t;
}

//==============================================================================
void readRoutes (ModulationEngine& engine, const juce::ValueTree& routes)
{
    auto& matrix = engine.getMatrix();
    for (const auto& child : routes)
    {
        if (! child.hasType (routeType))
            continue;

        ModMatrix::Route route;
        route.sourceKind = sourceKindFromText (child.getProperty (srcKindId).toString());
        route.sourceIndex = intProperty (child, srcIndexId, 0);
        // Routes of this kind are dropped on load; sourceValue has no value for them either.
        if (route.sourceKind == ModMatrix::envSource)
            continue;

        route.dest = child.getProperty (destId).toString();
        route.amount = juce::jlimit (-1.0f, 1.0f, floatProperty (child, amountId, 0.0f));
        route.targetIndex = engine.targetIndex (route.dest);
        // A destination this engine does not have is dropped, so the loaded routes may be fewer
        // than the saved ones and their indices may differ.
        if (route.targetIndex < 0)
            continue;
        // Each call publishes a new core, and once maxRoutes is reached the remaining routes are
        // refused.
        matrix.addRoute (route);
    }
}

// Expects r to hold a copy of scene 0. Missing steps, ties and mute become zero or false, while
// missing probability and ratchets keep the values of scene 0.
void readScene (const juce::ValueTree& scene, Row& r)
{
    parseSteps (scene.getProperty (stepsId).toString(), r.steps);
    r.ties = maskProperty (scene, tiesId, 0);
    r.muted = boolProperty (scene, mutedId, false);
    parseFloats (scene.getProperty (probabilityId), r.probability);
    parseBytes (scene.getProperty (ratchetsId), r.ratchets);
}

void readRows (ModulationEngine& engine, const juce::ValueTree& rows)
{
    auto& sequencer = engine.getSequencer();
    for (const auto& child : rows)
    {
        if (! child.hasType (rowType))
            continue;

        const auto dest = child.getProperty (destId).toString();
        // The row has to exist before setRow can fill it, and the returned index, not the position
        // in the tree, is the one to use, since refused rows are skipped.
        const int index = sequencer.addRow (dest, engine.targetIndex (dest));
        if (index < 0)
            continue;

        // An untouched Row supplies the fallback for missing properties. Steps differ: without the
        // property they are all 0, because parseSteps clears them first.
        const Row fresh;
        Row r;
        r.length = intProperty (child, lengthId, fresh.length);
        r.division = intProperty (child, divisionId, fresh.division);
        r.smoothing = boolProperty (child, smoothingId, fresh.smoothing);
        r.amount = floatProperty (child, amountId, fresh.amount);
        r.muted = boolProperty (child, mutedId, fresh.muted);
        r.gate = boolProperty (child, gateId, fresh.gate);
        r.gateLength = floatProperty (child, gateLengthId, fresh.gateLength);
        r.ties = maskProperty (child, tiesId, fresh.ties);
        parseSteps (child.getProperty (stepsId).toString(), r.steps);
        parseFloats (child.getProperty (probabilityId), r.probability);
        parseBytes (child.getProperty (ratchetsId), r.ratchets);
        r.direction = intProperty (child, directionId, fresh.direction);
        r.swing = floatProperty (child, swingId, fresh.swing);
        r.vary = floatProperty (child, varyId, fresh.vary);
        if (child.hasProperty (seedId))
            r.seed = maskProperty (child, seedId, fresh.seed);

        sequencer.setRow (index, r, 0);

        for (int scene = 1; scene < Sequencer::numScenes; ++scene)
        {
            // Each scene starts from scene 0, so a scene without a child element plays the same
            // content. A child without an index reads as 0, which matches none of the scenes
            // visited here.
            Row copy = r;
            for (const auto& sceneChild : child)
                if (sceneChild.hasType (sceneType) && intProperty (sceneChild, indexId, 0) == scene)
                    readScene (sceneChild, copy);
            sequencer.setRow (index, copy, scene);
        }
    }
}

void readEnvelopes (ModulationEngine& engine, const juce::ValueTree& envelopes)
{
    std::array<CurveNode, SlotEnvelope::maxNodes> nodes;
    for (const auto& child : envelopes)
    {
        if (! child.hasType (envelopeType))
            continue;
        const int index = intProperty (child, indexId, 0);
        // The index comes from the saved text and addresses a fixed array, so values outside it
        // are skipped. If an index occurs twice, the later curve wins.
        if (index < 0 || index >= ModulationEngine::numEnvelopes)
            continue;
        const int count = nodesFromString (child.getProperty (nodesId).toString(), nodes);
        // A curve needs at least two nodes; with fewer the envelope keeps the triangle that
        // readState gave it. The array is reused between envelopes, so only its first count
        // entries belong to this one.
        if (count >= 2)
            engine.envelope (index).setNodes (nodes.data(), count);
    }
}
} // namespace

//==============================================================================
juce::String formatNumber (float value)
{
    // Four decimals are used when they give back the same float: 0.5 is written as "0.5000". A
    // third does not survive that and takes the longer form below.
    const auto fixed = fourDecimals (value);
    if ((float) fixed.getDoubleValue() == value)
        return fixed;

    std::ostringstream out;
    // The classic locale keeps the decimal point a point whatever the system language, as
    // getDoubleValue expects.
    out.imbue (std::locale::classic());
    // Nine significant digits are enough to restore any finite float exactly: a third becomes
    // "0.333333343".
    out.precision (9);
    out << (double) value;
    return out.str();
}

juce::String nodesToString (const SlotEnvelope::CurveNode* nodes, int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
    {
        const auto& n = nodes[i];
        if (i > 0)
            text << ";";
        text << formatNumber (n.x) << ":" << formatNumber (n.y) << ":" << formatNumber (n.curve);
        // The type is written only when it is not 0, and nodesFromString reads a missing fourth
        // field as 0. A plain node at the halfway peak is "0.5000:1.0000:0.0000".
        if (n.type != 0)
            text << ":" << (int) n.type;
    }
    return text;
}

juce::String nodesToString (const std::vector<SlotEnvelope::CurveNode>& nodes)
{
    return nodesToString (nodes.data(), (int) nodes.size());
}

// Returns how many nodes were stored, packed from the start of out; entries after them keep what
// they held. Node order is taken from the text and is not sorted by x.
int nodesFromString (const juce::String& text, std::array<SlotEnvelope::CurveNode, SlotEnvelope::maxNodes>& out)
{
    // Every token counts against the cap, empty or short ones too, so that no text costs more than that many.
    int count = 0;
    forEachToken (text, ';', SlotEnvelope::maxNodes, [&] (int, std::string_view token) {
        if (token.empty())
            return true;

        // Fields beyond the fourth are ignored; only whether there are three or four matters.
        std::array<juce::String, 4> fields;
        int numFields = 0;
        forEachToken (toString (token), ':', (int) fields.size(), [&] (int i, std::string_view field) {
            fields[(size_t) i] = toString (field);
            ++numFields;
            return true;
        });
        // A node needs x, y and curve, so "0.5:1" is dropped whole. Returning true goes on to the
        // next token.
        if (numFields < 3)
            return true;

        CurveNode node;
        node.x = juce::jlimit (0.0f, 1.0f, numberOr (fields[0], 0.0f));
        node.y = juce::jlimit (0.0f, 1.0f, numberOr (fields[1], 0.0f));
        node.curve = juce::jlimit (-1.0f, 1.0f, numberOr (fields[2], 0.0f));
        // A type outside 0 to 2 is pulled to the nearest end, so 7 becomes 2.
        node.type = numFields >= 4 ? juce::jlimit (0, 2, readDecimal (fields[3])) : 0;
        // The cap on tokens equals the size of out and a token adds at most one node, so count
        // stays within the array.
        out[(size_t) count++] = node;
        return true;
    });
    return count;
}

// Writes all maxSteps values whatever the row's length, so steps beyond the length survive a save.
// Four decimals are kept: 0.33333 is saved as 0.3333.
juce::String joinSteps (const std::array<float, Sequencer::maxSteps>& values)
{
    juce::String text;
    for (size_t i = 0; i < values.size(); ++i)
        text << (i > 0 ? "," : "") << fourDecimals (values[i]);
    return text;
}

juce::String joinFloats (const std::array<float, Sequencer::maxSteps>& values) { return joinSteps (values); }

juce::String joinBytes (const std::array<std::uint8_t, Sequencer::maxSteps>& values)
{
    // Bytes go through the same float format, where a ratchet of 3 becomes "3.0000"; every byte
    // value is exact as a float, so toByte restores it.
    std::array<float, Sequencer::maxSteps> widened {};
    for (size_t i = 0; i < values.size(); ++i)
        widened[i] = (float) values[i];
    return joinSteps (widened);
}

void parseSteps (const juce::String& text, std::array<float, Sequencer::maxSteps>& steps)
{
    // Clearing first means a list shorter than maxSteps leaves the remaining steps at 0 instead of
    // their old values.
    steps.fill (0.0f);
    forEachToken (text, ',', Sequencer::maxSteps, [&] (int i, std::string_view token) {
        steps[(size_t) i] = juce::jlimit (-1.0f, 1.0f, numberOr (toString (token), 0.0f));
        return true;
    });
}

// Unlike parseSteps it neither clears nor limits: a missing property, a short list or a number too
// large for a float leaves the values already in the array.
void parseFloats (const juce::var& property, std::array<float, Sequencer::maxSteps>& values)
{
    if (property.isVoid())
        return;
    forEachToken (property.toString(), ',', Sequencer::maxSteps, [&] (int i, std::string_view token) {
        readNumber (toString (token), values[(size_t) i]);
        return true;
    });
}

void parseBytes (const juce::var& property, std::array<std::uint8_t, Sequencer::maxSteps>& values)
{
    if (property.isVoid())
        return;
    forEachToken (property.toString(), ',', Sequencer::maxSteps, [&] (int i, std::string_view token) {
        // A token that cannot be read as a float keeps the byte already there; "3.0000" gives 3.
        float v = 0.0f;
        if (readNumber (toString (token), v))
            values[(size_t) i] = toByte (v);
        return true;
    });
}

//==============================================================================
juce::ValueTree writeState (ModulationEngine& engine)
{
    juce::ValueTree state (stateType);
    state.setProperty (versionId, 1, nullptr);

    // The three sections are appended even when they are empty, so a state without routes still
    // has its "Routes" element.
    juce::ValueTree routes (routesType);
    const auto& matrix = engine.getMatrix();
    for (int i = 0; i < matrix.numRoutes(); ++i)
        routes.appendChild (writeRoute (matrix.getRoute (i)), nullptr);
    state.appendChild (routes, nullptr);

    juce::ValueTree rows (sequencerType);
    const auto& sequencer = engine.getSequencer();
    for (int i = 0; i < sequencer.rowCount(); ++i)
        rows.appendChild (writeRow (sequencer, i), nullptr);
    state.appendChild (rows, nullptr);

    juce::ValueTree envelopes (envelopesType);
    // Each envelope is written with its own index, so the reader does not depend on the order of
    // the elements.
    for (int i = 0; i < ModulationEngine::numEnvelopes; ++i)
    {
        juce::ValueTree env (envelopeType);
        env.setProperty (indexId, i, nullptr);
        env.setProperty (nodesId, nodesToString (engine.envelope (i).getNodes()), nullptr);
        envelopes.appendChild (env, nullptr);
    }
    state.appendChild (envelopes, nullptr);
    return state;
}

void readState (ModulationEngine& engine, const juce::ValueTree& state)
{
    // The reset comes before the tree is checked, so an invalid or foreign tree still leaves an
    // empty matrix, a cleared sequencer and triangle curves, not a mixture with the previous
    // state.
    engine.getMatrix().publish (std::make_shared<ModMatrix::Core>());
    engine.getSequencer().clearAll();
    const auto defaultCurve = triangle();
    for (int i = 0; i < ModulationEngine::numEnvelopes; ++i)
        engine.envelope (i).setNodes (defaultCurve);

    if (! state.isValid() || ! state.hasType (stateType))
        return;

    // Sections are found by name, and a missing one keeps the reset values from above. Routes and
    // rows are added to what is there, so they rely on that reset.
    if (const auto routes = state.getChildWithName (routesType); routes.isValid())
        readRoutes (engine, routes);
    if (const auto rows = state.getChildWithName (sequencerType); rows.isValid())
        readRows (engine, rows);
    if (const auto envelopes = state.getChildWithName (envelopesType); envelopes.isValid())
        readEnvelopes (engine, envelopes);
}
} // namespace lumvar
