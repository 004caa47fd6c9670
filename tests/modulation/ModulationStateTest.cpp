/*
 * Checks the text form of the modulation state in both directions: first the number, list and
 * curve-node converters by themselves, then whole trees built by writeState and taken back by
 * readState. Saved trees are mostly passed through real XML text, because storing turns every
 * property into a string and the readers have to work from that. The fixture owns a whole
 * processor, so destination ids resolve against real parameters. Reader tests wrap a hand-written
 * fragment in its parent elements, read it, and look at the routes, the rows of each scene and the
 * envelopes. A read replaces what the engine held, so one test can read many states in a row.
 */
#include "modulation/ModulationEngine.h"
#include "modulation/ModulationState.h"
#include "processor/LumvarAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumvar;

namespace
{
using Row = Sequencer::Row;
using Node = SlotEnvelope::CurveNode;
using Steps = std::array<float, Sequencer::maxSteps>;
using Bytes = std::array<std::uint8_t, Sequencer::maxSteps>;

// Envelope indices run from 0 to 17; the writer test expects exactly this many elements, and the
// reader test uses 18 as the first index out of range.
constexpr int numEnvelopes = 18;
// The curve an envelope falls back to when a state gives it nothing usable. Its nodes have three
// fields because type 0 is left out of the text.
const juce::String triangleText ("0.0000:0.0000:0.0000;0.5000:1.0000:0.0000;1.0000:0.0000:0.0000");

/** What a state turns into once it has been stored: every property becomes text. */
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    // The tree must be valid: createXml() gives a null pointer for an invalid one, and the result
    // is used at once.
    const auto text = tree.createXml()->toString();
    auto xml = juce::parseXML (text);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::ValueTree parse (const juce::String& xmlText)
{
    // Malformed XML ends as an invalid tree, which readState treats like a foreign one and empties
    // the engine. A typo in a test's fragment therefore shows up as absent routes or rows, not as
    // a parse error.
    auto xml = juce::parseXML (xmlText);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// Rounds a value the way the list writer does, by way of its text: 0.12345f becomes "0.1235" and
// then 0.1235f. Values prepared like this can be compared exactly after a save.
float fourDecimals (float v) { return (float) juce::String ((double) v, 4).getDoubleValue(); }

// Compares as text whatever the property's type is; an absent property gives an empty string.
juce::String attr (const juce::ValueTree& t, const char* name) { return t.getProperty (name).toString(); }

// Looks the target up from the id, as the reader has to, so dest and targetIndex agree.
ModMatrix::Route makeRoute (ModulationEngine& e, int kind, int index, const juce::String& dest, float amount)
{
    return { kind, index, dest, e.targetIndex (dest), amount };
}

// Copies the routes in matrix order, so that tests can compare by position.
std::vector<ModMatrix::Route> routesOf (ModulationEngine& e)
{
    std::vector<ModMatrix::Route> routes;
    for (int i = 0; i < e.getMatrix().numRoutes(); ++i)
        routes.push_back (e.getMatrix().getRoute (i));
    return routes;
}

// One count per scene instead of a single rowCount(), because each scene holds its own list of
// rows and a read has to keep all of them equally long.
std::vector<int> rowCounts (ModulationEngine& e)
{
    std::vector<int> counts;
    for (int s = 0; s < Sequencer::numScenes; ++s)
        counts.push_back ((int) e.getSequencer().copyCore (s)->rows.size());
    return counts;
}

// Compares the text form, which covers node count, positions, curves and types in one check per
// envelope.
void expectTriangles (ModulationEngine& e)
{
    for (int i = 0; i < numEnvelopes; ++i)
        EXPECT_EQ (nodesToString (e.envelope (i).getNodes()), triangleText) << "envelope " << i;
}

// Floats are compared exactly, without a tolerance, so callers must use values that come through
// the saved text unchanged. A field added to Row needs a line here, or the round trip would not
// notice its loss.
void expectSameRow (const Row& a, const Row& b, const juce::String& where)
{
    // The checks below are shared by many calls, so a failure needs the row and scene named with
    // it.
    SCOPED_TRACE (where.toStdString());
    EXPECT_EQ (a.dest, b.dest);
    EXPECT_EQ (a.targetIndex, b.targetIndex);
    EXPECT_EQ (a.length, b.length);
    EXPECT_EQ (a.division, b.division);
    EXPECT_EQ (a.smoothing, b.smoothing);
    EXPECT_EQ (a.amount, b.amount);
    EXPECT_EQ (a.steps, b.steps);
    EXPECT_EQ (a.muted, b.muted);
    EXPECT_EQ (a.gate, b.gate);
    EXPECT_EQ (a.gateLength, b.gateLength);
    EXPECT_EQ (a.ties, b.ties);
    EXPECT_EQ (a.probability, b.probability);
    EXPECT_EQ (a.ratchets, b.ratchets);
    EXPECT_EQ (a.direction, b.direction);
    EXPECT_EQ (a.swing, b.swing);
    EXPECT_EQ (a.vary, b.vary);
    EXPECT_EQ (a.seed, b.seed);
}

// The children are pasted in as raw XML, so the caller has to escape and close them properly. The
// next two helpers add one more parent for tests that need only rows or only envelopes.
juce::String state (const juce::String& children)
{
    return "<ModulationState version=\"1\">" + children + "</ModulationState>";
}

juce::String sequencer (const juce::String& rows) { return state ("<Sequencer>" + rows + "</Sequencer>"); }

juce::String envelopes (const juce::String& envs) { return state ("<SlotEnvelopes>" + envs + "</SlotEnvelopes>"); }

// GoogleTest builds a new fixture for each test, so each starts with its own processor and no
// changes from another test.
class ModulationStateTest : public ::testing::Test
{
protected:
    LumvarAudioProcessor p;
    // Has to be declared after p, since members are initialised in order and this one refers into
    // p.
    ModulationEngine& engine = p.modulation;

    void read (const juce::String& xmlText) { readState (engine, parse (xmlText)); }

    // Returns a copy: changing it has no effect until it goes back through setRow, which takes the
    // scene last as well.
    Row row (int index, int scene) { return engine.getSequencer().getRow (index, scene); }
};
} // namespace

//==============================================================================
TEST (ModulationStateText, NumbersListsAndNodes)
{
    // formatNumber uses four decimals if that text reads back as the same float, and nine
    // significant digits if not. "0.3000" gives 0.3f again, while "0.3333" would not give 1/3,
    // hence 0.333333343.
    struct Case { float value; const char* text; };
    const Case cases[] = {
        { 0.5f, "0.5000" },
        { -0.75f, "-0.7500" },
        { 0.3f, "0.3000" },
        { 1.0f / 3.0f, "0.333333343" },
        { 0.12345f, "0.123450004" },
        { -1.0f, "-1.0000" },
        { 0.0f, "0.0000" },
        { 1.0e-5f, "9.99999975e-06" },
        { 123456.5f, "123456.5000" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (formatNumber (c.value), c.text) << c.value;
        // Checks the table itself, not the writer: each expected text must restore the exact float
        // when read as a double and narrowed.
        EXPECT_EQ ((float) juce::String (c.text).getDoubleValue(), c.value) << "reads back exactly: " << c.text;
    }

    EXPECT_EQ (nodesToString ({ { 0.0f, 0.0f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } }), triangleText);
    // A type other than 0 adds a fourth field. Coordinates use the long form where needed, as the
    // 1/3 shows, unlike the step lists below.
    EXPECT_EQ (nodesToString ({ { 0.0f, 0.25f, -0.5f, 2 }, { 1.0f / 3.0f, 1.0f, 0.0f, 1 }, { 1.0f, 0.0f, 0.0f, 0 } }),
               "0.0000:0.2500:-0.5000:2;0.333333343:1.0000:0.0000:1;1.0000:0.0000:0.0000");
    EXPECT_EQ (nodesToString (std::vector<Node>()), "");

    Steps steps {};
    steps[0] = 0.5f;
    steps[1] = -1.0f;
    steps[31] = 0.12345f;   // lists always take four decimals, never the long form
    const auto stepText = joinSteps (steps);
    EXPECT_TRUE (stepText.startsWith ("0.5000,-1.0000,0.0000,"));
    // The float nearest to 0.12345 lies just above it, at 0.123450004, so four decimals round up
    // to 0.1235.
    EXPECT_TRUE (stepText.endsWith (",0.0000,0.1235"));
    // All entries are written, trailing zeros included, and a stray comma at the end would add a
    // token here.
    EXPECT_EQ (juce::StringArray::fromTokens (stepText, ",", "").size(), 32);
    EXPECT_FALSE (stepText.containsChar (' '));
    EXPECT_EQ (joinFloats (steps), stepText);

    Bytes bytes {};
    bytes.fill (1);
    bytes[2] = 3;
    // Bytes share the four-decimal list form, so 3 is written as "3.0000"; parseBytes cuts the
    // fraction off again.
    EXPECT_TRUE (joinBytes (bytes).startsWith ("1.0000,1.0000,3.0000,1.0000,"));
}

TEST (ModulationStateText, ListReaders)
{
    Steps steps {};
    // The fill shows that parseSteps overwrites the whole array: entries the text does not reach
    // become 0 instead of keeping 0.7. The -2 is limited to -1.
    steps.fill (0.7f);
    parseSteps ("0.5,-2", steps);
    EXPECT_EQ (steps[0], 0.5f);
    EXPECT_EQ (steps[1], -1.0f);
    for (size_t i = 2; i < steps.size(); ++i)
        EXPECT_EQ (steps[i], 0.0f) << i;

    // Empty tokens read as 0, garbage as 0, leading white space is skipped, entries beyond 32 are ignored.
    juce::StringArray many;
    for (int i = 0; i < 40; ++i)
        many.add ("0.25");
    // Four tokens and forty more make 44, so entry 31 takes the 28th "0.25" and the last twelve
    // have no place.
    parseSteps (" 0.75,,abc,1e-1," + many.joinIntoString (","), steps);
    EXPECT_EQ (steps[0], 0.75f);
    EXPECT_EQ (steps[1], 0.0f);
    EXPECT_EQ (steps[2], 0.0f);
    EXPECT_EQ (steps[3], 0.1f);
    EXPECT_EQ (steps[31], 0.25f);

    // Unlike parseSteps, this reader changes only entries the text has a value for, and a void var
    // changes none. That is how an absent attribute keeps the defaults already in the array.
    Steps probability {};
    probability.fill (1.0f);
    parseFloats (juce::var(), probability);
    EXPECT_EQ (probability[0], 1.0f);
    parseFloats ("0.5,3", probability);   // no clamping here; the sequencer limits
    EXPECT_EQ (probability[0], 0.5f);
    EXPECT_EQ (probability[1], 3.0f);
    EXPECT_EQ (probability[2], 1.0f);

    Bytes ratchets {};
    ratchets.fill (1);
    parseBytes (juce::var(), ratchets);
    EXPECT_EQ (ratchets[0], 1);
    // Values are cut to an integer and then to their low eight bits: 2.9 gives 2, -1 gives 255 and
    // 300 gives 300 - 256 = 44. The limit of 1 to 4 is applied later, when the row is set up.
    parseBytes ("2.9,-1,300,0", ratchets);
    EXPECT_EQ (ratchets[0], 2);
    EXPECT_EQ (ratchets[1], 255);
    EXPECT_EQ (ratchets[2], 44);
    EXPECT_EQ (ratchets[3], 0);
    EXPECT_EQ (ratchets[4], 1);
}

TEST (ModulationStateText, NonFiniteListEntriesCountAsMissing)
{
    Steps steps {};
    // 1e999 is too large even for a double, but 1e39 is a finite double that overflows only as a
    // float. Finiteness must therefore be judged after narrowing, or 1e39 would slip through as
    // infinity.
    parseSteps ("nan,inf,1e999,-inf,1e39,0.25", steps);
    EXPECT_EQ (std::vector<float> (steps.begin(), steps.begin() + 6), (std::vector<float> { 0, 0, 0, 0, 0, 0.25f }));

    Steps probability {};
    probability.fill (0.6f);
    // A rejected entry still uses up its position, so 0.5 lands in entry 1; the others, and entry
    // 5 beyond the text, keep the 0.6 from the fill.
    parseFloats ("nan,0.5,inf,-1e999,1e39", probability);
    EXPECT_EQ (std::vector<float> (probability.begin(), probability.begin() + 6),
               (std::vector<float> { 0.6f, 0.5f, 0.6f, 0.6f, 0.6f, 0.6f }));

    Bytes ratchets {};
    ratchets.fill (3);
    parseBytes ("nan,inf,1e999,2", ratchets);
    EXPECT_EQ (std::vector<int> (ratchets.begin(), ratchets.begin() + 5), (std::vector<int> { 3, 3, 3, 2, 3 }));
}

TEST (ModulationStateText, NodeReader)
{
    // All calls below share this buffer, so only the entries under the returned count belong to
    // the latest text.
    std::array<Node, SlotEnvelope::maxNodes> nodes {};

    // One complete node clamped to its ranges; a node of two fields is skipped.
    ASSERT_EQ (nodesFromString ("0.2:1.5:-3:7;0.5:1", nodes), 1);
    EXPECT_EQ (nodes[0].x, 0.2f);
    // y is limited to 0..1, curve to -1..1 and type to 0..2, so 1.5, -3 and 7 each end on the
    // nearer bound.
    EXPECT_EQ (nodes[0].y, 1.0f);
    EXPECT_EQ (nodes[0].curve, -1.0f);
    EXPECT_EQ (nodes[0].type, 2);

    // Empty tokens and a trailing separator are skipped; order is kept even when x falls.
    ASSERT_EQ (nodesFromString ("0.9:0.1:0.5;;0.1:0.4:0:1;", nodes), 2);
    EXPECT_EQ (nodes[0].x, 0.9f);
    // The first node has only three fields, and an absent type reads as 0.
    EXPECT_EQ (nodes[0].type, 0);
    EXPECT_EQ (nodes[1].x, 0.1f);
    EXPECT_EQ (nodes[1].type, 1);

    struct Case { const char* text; float x, y, curve; int type; };
    // A node needs three fields, not three numbers: "::" is complete and reads as zeros. The type
    // takes a leading integer, so a plus sign, leading space or trailing letters do no harm, and
    // it is then limited to 0..2. Fields after the fourth are ignored.
    const Case cases[] = {
        { "0.5:0.5:0:+2", 0.5f, 0.5f, 0.0f, 2 },
        { "0.5:0.5:0: 1x", 0.5f, 0.5f, 0.0f, 1 },
        { "0.5:0.5:0:-1", 0.5f, 0.5f, 0.0f, 0 },
        { "0.5:0.5:0:abc", 0.5f, 0.5f, 0.0f, 0 },
        { "0.5:0.5:0:99999999999999", 0.5f, 0.5f, 0.0f, 2 },
        { "0.5:0.5:0:1:9:9", 0.5f, 0.5f, 0.0f, 1 },
        { "::", 0.0f, 0.0f, 0.0f, 0 },
        { "x:-5:0.25", 0.0f, 0.0f, 0.25f, 0 },
        // Numbers that are not finite, even only as floats, read as absent fields do: 0 before clamping.
        { "nan:0.5:0.5", 0.0f, 0.5f, 0.5f, 0 },
        { "1:inf:-inf", 1.0f, 0.0f, 0.0f, 0 },
        { "0.5:1e999:1e39", 0.5f, 0.0f, 0.0f, 0 },
        { "-nan:NaN:INF", 0.0f, 0.0f, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        // Asserted, because after a count of 0 the checks below would look at nodes left by the
        // previous case.
        ASSERT_EQ (nodesFromString (c.text, nodes), 1) << c.text;
        EXPECT_EQ (nodes[0].x, c.x) << c.text;
        EXPECT_EQ (nodes[0].y, c.y) << c.text;
        EXPECT_EQ (nodes[0].curve, c.curve) << c.text;
        EXPECT_EQ (nodes[0].type, c.type) << c.text;
    }

    EXPECT_EQ (nodesFromString ("", nodes), 0);
    EXPECT_EQ (nodesFromString (";;;", nodes), 0);

    juce::StringArray many;
    for (int i = 0; i < 500; ++i)
        many.add (juce::String (i / 500.0, 4) + ":0.5:0");
    ASSERT_EQ (nodesFromString (many.joinIntoString (";"), nodes), SlotEnvelope::maxNodes);
    // Shows that the first 256 nodes are kept, neither thinned out nor taken from the end: 255 /
    // 500 is 0.51.
    EXPECT_EQ (nodes[255].x, (float) juce::String (255 / 500.0, 4).getDoubleValue());

    // Empty and short tokens count against the cap too: only the first maxNodes tokens are ever looked at, so
    // a text of separators costs no more than a full curve.
    const auto node = juce::String ("0.5:1:0");
    // The 256 separators use up all the tokens that are looked at, so the first real node, token
    // 257, is not reached.
    EXPECT_EQ (nodesFromString (juce::String::repeatedString (";", SlotEnvelope::maxNodes) + node + ";" + node, nodes), 0);
    // 254 short tokens leave room for two more: the first two nodes are tokens 255 and 256, and
    // the third is past the cap.
    EXPECT_EQ (nodesFromString (juce::String::repeatedString ("1:1;", SlotEnvelope::maxNodes - 2) + node + ";" + node + ";" + node, nodes), 2);
    EXPECT_EQ (nodesFromString (node + ";" + node + juce::String::repeatedString (";", 400000), nodes), 2);
}

//==============================================================================
TEST_F (ModulationStateTest, WrittenTreeShape)
{
    auto& seq = engine.getSequencer();
    // Cleared first so that the counts below do not depend on what a new processor starts with.
    seq.clearAll();
    engine.getMatrix().clear();
    engine.getMatrix().addRoute (makeRoute (engine, ModMatrix::slotEnvSource, 5, "lfo0.rate", -0.25f));
    // The target of -1 does not keep the route out of the tree either: the dest text is written,
    // and no index is stored.
    engine.getMatrix().addRoute ({ 7, 1, "lfo0.rate", -1, 0.5f });   // an unknown kind is written as an LFO
    ASSERT_EQ (seq.addRow ("slot.3.eq.band2.freq", engine.targetIndex ("slot.3.eq.band2.freq")), 0);
    Row r = row (0, 0);
    // Both values have the top bit set, so writing them as signed 32-bit numbers would give
    // negative text. 0x80000001 must appear as 2147483649.
    r.ties = 0x80000001u;
    r.seed = 0xffffffffu;
    seq.setRow (0, r, 0);

    const auto t = throughXml (writeState (engine));
    ASSERT_TRUE (t.hasType ("ModulationState"));
    EXPECT_EQ (attr (t, "version"), "1");
    ASSERT_EQ (t.getNumChildren(), 3);
    EXPECT_EQ (t.getChild (0).getType().toString(), "Routes");
    EXPECT_EQ (t.getChild (1).getType().toString(), "Sequencer");
    EXPECT_EQ (t.getChild (2).getType().toString(), "SlotEnvelopes");

    const auto routes = t.getChild (0);
    ASSERT_EQ (routes.getNumChildren(), 2);
    const auto route = routes.getChild (0);
    ASSERT_EQ (route.getNumProperties(), 4);
    const char* routeAttributes[] = { "srcKind", "srcIndex", "dest", "amount" };
    // The order matters as well as the names, because it becomes the attribute order in the saved
    // text, which the round trip compares as a string.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (route.getPropertyName (i).toString(), routeAttributes[i]);
    EXPECT_EQ (attr (route, "srcKind"), "SlotEnv");
    EXPECT_EQ (attr (route, "srcIndex"), "5");
    EXPECT_EQ (attr (route, "dest"), "lfo0.rate");
    // The plain form, not the padded four decimals that lists and nodes get.
    EXPECT_EQ (attr (route, "amount"), "-0.25");
    EXPECT_EQ (attr (routes.getChild (1), "srcKind"), "LFO");

    const auto rowTree = t.getChild (1).getChild (0);
    ASSERT_TRUE (rowTree.hasType ("Row"));
    // The row element carries the settings shared by all scenes together with the pattern of scene
    // 0. Steps, ties, probability, ratchets and mute come again in the "Scene" children for the
    // other scenes.
    const char* rowAttributes[] = { "dest", "length", "division", "smoothing", "amount", "steps", "muted", "gate",
                                    "gateLength", "ties", "probability", "ratchets", "direction", "swing", "vary", "seed" };
    ASSERT_EQ (rowTree.getNumProperties(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (rowTree.getPropertyName (i).toString(), rowAttributes[i]);
    EXPECT_EQ (attr (rowTree, "ties"), "2147483649");
    EXPECT_EQ (attr (rowTree, "seed"), "4294967295");
    // Length and division are as addRow left them, since the test changed only ties and seed.
    EXPECT_EQ (attr (rowTree, "length"), "16");
    EXPECT_EQ (attr (rowTree, "division"), "8");
    EXPECT_TRUE (attr (rowTree, "probability").startsWith ("1.0000,1.0000,"));

    ASSERT_EQ (rowTree.getNumChildren(), 7);
    const char* sceneAttributes[] = { "i", "steps", "ties", "probability", "ratchets", "muted" };
    for (int s = 0; s < 7; ++s)
    {
        const auto scene = rowTree.getChild (s);
        ASSERT_TRUE (scene.hasType ("Scene"));
        // Seven children for eight scenes: child 0 is scene 1, because scene 0 is in the row's own
        // attributes.
        EXPECT_EQ (attr (scene, "i"), juce::String (s + 1));
        ASSERT_EQ (scene.getNumProperties(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (scene.getPropertyName (i).toString(), sceneAttributes[i]);
    }

    const auto envs = t.getChild (2);
    // Envelopes are written even if nobody changed them, so all 18 appear here with the triangle.
    ASSERT_EQ (envs.getNumChildren(), numEnvelopes);
    for (int i = 0; i < numEnvelopes; ++i)
    {
        EXPECT_TRUE (envs.getChild (i).hasType ("SlotEnv"));
        EXPECT_EQ (attr (envs.getChild (i), "i"), juce::String (i));
        EXPECT_EQ (attr (envs.getChild (i), "nodes"), triangleText);
    }

    // Empty lists still give their elements.
    seq.clearAll();
    engine.getMatrix().clear();
    const auto empty = writeState (engine);
    EXPECT_EQ (empty.getNumChildren(), 3);
    EXPECT_EQ (empty.getChild (0).getNumChildren(), 0);
    EXPECT_EQ (empty.getChild (1).getNumChildren(), 0);
}

TEST_F (ModulationStateTest, RoundTripThroughStoredText)
{
    auto& matrix = engine.getMatrix();
    auto& seq = engine.getSequencer();
    matrix.clear();
    seq.clearAll();

    matrix.addRoute (makeRoute (engine, ModMatrix::lfoSource, 2, "slot.0.filterclean.cutoff", 0.3f));
    // This route is written but dropped on reading, which is why the checks below expect three
    // routes out of four. It sits in the middle so that a mix-up in order would show.
    matrix.addRoute (makeRoute (engine, ModMatrix::envSource, 0, "lfo0.rate", 0.5f));
    matrix.addRoute (makeRoute (engine, ModMatrix::slotEnvSource, 17, "slot.3.eq.band2.freq", -1.0f / 3.0f));
    matrix.addRoute (makeRoute (engine, ModMatrix::seqSource, 1, "lfo0.rate", 1.0f));

    // The last id matches no parameter. A route like that would be dropped, but a row is kept with
    // its text and no target.
    const juce::String dests[] = { "slot.4.enabled", "slot.3.eq.band2.freq", "not.a.parameter" };
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ (seq.addRow (dests[i], engine.targetIndex (dests[i])), i);
        for (int s = 0; s < Sequencer::numScenes; ++s)
        {
            Row r = row (i, s);
            // Fields from here to the seed depend on i alone, because the state stores them once
            // per row; varying them by scene could not survive a save. The mute, ties and lists
            // below do change with s.
            r.length = 5 + i;
            r.division = 13 - i;
            r.smoothing = i == 1;
            r.amount = -0.6f + 0.1f * (float) i;
            r.gate = i == 0;
            r.gateLength = 0.35f;
            r.direction = 3 - i;
            r.swing = 0.125f * (float) i;
            // Has no exact four-decimal form, so it proves that single numbers keep full precision
            // although lists do not.
            r.vary = 1.0f / 7.0f;
            r.seed = 0xdeadbeefu + (std::uint32_t) i;
            r.muted = (s % 3) == 1;
            // Scene 7 also sets the top bit, so the mask is tested as unsigned in a "Scene" child:
            // row 2 there holds bit 31 plus 7 * 37 + 2 = 261.
            r.ties = (s == 7 ? 0x80000000u : 0u) | (std::uint32_t) (s * 37 + i);
            for (size_t k = 0; k < r.steps.size(); ++k)
            {
                // Lists keep four decimals, so only values that survive that text come back exactly.
                r.steps[k] = fourDecimals (std::sin ((float) (k + 1) * (float) (s + 1) * 0.37f + (float) i));
                // Multiples of 0.25 from 0 to 1 are exact in four decimals, and the ratchets below
                // stay in 1..4, so no limit alters them.
                r.probability[k] = (float) ((k + (size_t) s) % 5) * 0.25f;
                r.ratchets[k] = (std::uint8_t) (1 + (k + (size_t) s + (size_t) i) % 4);
            }
            seq.setRow (i, r, s);
        }
    }

    for (int i = 0; i < numEnvelopes; ++i)
    {
        // Envelope i gets i + 2 nodes, from 2 up to 19, so each has a different count and a
        // swapped index would be noticed. The inner x values rise and stay below 1, as k is at
        // most i.
        std::vector<Node> nodes { { 0.0f, 0.1f * (float) (i % 10), 0.0f, 0 } };
        for (int k = 1; k <= i; ++k)
            nodes.push_back ({ (float) k / (float) (i + 2), 1.0f / (float) (k + 2), -0.9f + 0.1f * (float) k, k % 3 });
        nodes.push_back ({ 1.0f, 0.12345f, 0.0f, 0 });
        engine.envelope (i).setNodes (nodes);
    }

    const auto saved = throughXml (writeState (engine));

    // A second processor, so that anything found in it must have come from the saved tree.
    LumvarAudioProcessor q;
    auto& other = q.modulation;
    readState (other, saved);

    // Routes come back in order, without the "Env" route, their targets looked up again.
    const auto before = routesOf (engine);
    const auto after = routesOf (other);
    ASSERT_EQ (after.size(), 3u);
    // Positions in the first engine's list of the routes that survive; position 1 is the "Env"
    // route.
    const size_t kept[] = { 0, 2, 3 };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& a = before[kept[i]];
        const auto& b = after[i];
        EXPECT_EQ (b.sourceKind, a.sourceKind);
        EXPECT_EQ (b.sourceIndex, a.sourceIndex);
        EXPECT_EQ (b.dest, a.dest);
        EXPECT_EQ (b.amount, a.amount);
        // Compared with the reading engine's own lookup, since the tree holds no index to restore.
        EXPECT_EQ (b.targetIndex, other.targetIndex (a.dest));
        EXPECT_GE (b.targetIndex, 0);
    }

    // Rows in every scene, the unresolvable one included without a target.
    ASSERT_EQ (rowCounts (other), std::vector<int> (8, 3));
    for (int i = 0; i < 3; ++i)
        for (int s = 0; s < Sequencer::numScenes; ++s)
            expectSameRow (other.getSequencer().getRow (i, s), row (i, s), "row " + juce::String (i) + " scene " + juce::String (s));
    EXPECT_EQ (other.getSequencer().getRow (2, 0).targetIndex, -1);

    for (int i = 0; i < numEnvelopes; ++i)
    {
        const auto a = engine.envelope (i).getNodes();
        const auto b = other.envelope (i).getNodes();
        ASSERT_EQ (b.size(), a.size()) << i;
        for (size_t k = 0; k < a.size(); ++k)
        {
            EXPECT_EQ (b[k].x, a[k].x);
            EXPECT_EQ (b[k].y, a[k].y);
            EXPECT_EQ (b[k].curve, a[k].curve);
            EXPECT_EQ (b[k].type, a[k].type);
        }
    }

    // A second save of what was read is the same text, less the dropped route.
    auto expected = saved.createCopy();
    // Works on a copy because ValueTree handles share their data, and removing the child directly
    // would change saved too. Child 1 is the "Env" route.
    expected.getChildWithName ("Routes").removeChild (1, nullptr);
    // Comparing whole texts also catches changes in order or number format that the field checks
    // above cannot see.
    EXPECT_EQ (throughXml (writeState (other)).createXml()->toString(), expected.createXml()->toString());
}

TEST_F (ModulationStateTest, InvalidOrForeignTreeLeavesEmptyListsAndTriangles)
{
    // Puts something into each of the three parts, so that a part the reader fails to reset is
    // noticed.
    const auto populate = [this] {
        engine.getMatrix().addRoute (makeRoute (engine, ModMatrix::lfoSource, 0, "lfo0.rate", 0.5f));
        engine.getSequencer().addRow ("lfo0.rate", engine.targetIndex ("lfo0.rate"));
        engine.envelope (4).setNodes ({ { 0.0f, 1.0f, 0.0f, 0 }, { 1.0f, 1.0f, 0.0f, 0 } });
    };
    populate();
    juce::ValueTree other ("LumvarState");   // the state that holds the element is not the element
    other.appendChild (throughXml (writeState (engine)), nullptr);

    // An invalid tree, a wrong type, a valid state one level too deep, and a name differing only
    // in case: the root's type must match exactly and is not searched for among the children.
    const juce::ValueTree cases[] = { juce::ValueTree(), juce::ValueTree ("Other"), other,
                                      parse ("<modulationstate><Routes/></modulationstate>") };
    for (const auto& t : cases)
    {
        // The previous case emptied the engine, so it has to be filled again for this one to prove
        // anything.
        populate();
        readState (engine, t);
        EXPECT_EQ (engine.getMatrix().numRoutes(), 0);
        EXPECT_EQ (rowCounts (engine), std::vector<int> (8, 0));
        expectTriangles (engine);
    }

    // A valid state without any of the three children gives the same.
    populate();
    // Here the root is right, and the absence of each child must reset the part it stands for.
    read (state (""));
    EXPECT_EQ (engine.getMatrix().numRoutes(), 0);
    EXPECT_EQ (rowCounts (engine), std::vector<int> (8, 0));
    expectTriangles (engine);
}

TEST_F (ModulationStateTest, RouteReaderLeniency)
{
    // For a route that is not kept, the last three values are not looked at.
    struct Case { const char* attributes; bool kept; int kind; int index; float amount; };
    // Source names match by exact case, and an unknown or absent one reads as an LFO, kind 0; only
    // "Env" drops the route. Source indices are not limited, so 40 and -9 come through, while 2.9
    // is cut to 2. A dest that does not resolve drops the route as well.
    const Case cases[] = {
        { "srcKind=\"LFO\" srcIndex=\"3\" dest=\"lfo0.rate\" amount=\"0.5\"", true, 0, 3, 0.5f },
        { "srcKind=\"SlotEnv\" srcIndex=\"17\" dest=\"lfo0.rate\" amount=\"-0.25\"", true, 3, 17, -0.25f },
        { "srcKind=\"slotenv\" srcIndex=\"1\" dest=\"lfo0.rate\" amount=\"0.5\"", true, 0, 1, 0.5f },
        { "srcKind=\"Seq\" srcIndex=\"40\" dest=\"lfo0.rate\" amount=\"0.1\"", true, 2, 40, 0.1f },
        { "srcKind=\"Other\" srcIndex=\"-9\" dest=\"lfo0.rate\"", true, 0, -9, 0.0f },
        { "dest=\"lfo0.rate\"", true, 0, 0, 0.0f },
        { "srcKind=\"Env\" srcIndex=\"0\" dest=\"lfo0.rate\" amount=\"0.5\"", false, 0, 0, 0.0f },
        { "srcKind=\"LFO\" srcIndex=\"0\" dest=\"no.such.id\" amount=\"0.5\"", false, 0, 0, 0.0f },
        { "srcKind=\"LFO\" srcIndex=\"0\" amount=\"0.5\"", false, 0, 0, 0.0f },
        { "dest=\"lfo0.rate\" amount=\"garbage\"", true, 0, 0, 0.0f },
        { "dest=\"lfo0.rate\" amount=\" 0.75xyz\"", true, 0, 0, 0.75f },
        { "dest=\"lfo0.rate\" srcIndex=\"2.9\"", true, 0, 2, 0.0f },
        // Amounts are limited to -1..1; numbers that are not finite count as missing.
        { "dest=\"lfo0.rate\" amount=\"1.7\"", true, 0, 0, 1.0f },
        { "dest=\"lfo0.rate\" amount=\"-3\"", true, 0, 0, -1.0f },
        { "dest=\"lfo0.rate\" amount=\"nan\"", true, 0, 0, 0.0f },
        { "dest=\"lfo0.rate\" amount=\"inf\"", true, 0, 0, 0.0f },
        { "dest=\"lfo0.rate\" amount=\"-inf\"", true, 0, 0, 0.0f },
        { "dest=\"lfo0.rate\" amount=\"1e999\"", true, 0, 0, 0.0f },
        { "dest=\"lfo0.rate\" amount=\"1e39\"", true, 0, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        read (state ("<Routes><Route " + juce::String (c.attributes) + "/></Routes>"));
        ASSERT_EQ (engine.getMatrix().numRoutes(), c.kept ? 1 : 0) << c.attributes;
        if (! c.kept)
            continue;
        const auto r = engine.getMatrix().getRoute (0);
        EXPECT_EQ (r.sourceKind, c.kind) << c.attributes;
        EXPECT_EQ (r.sourceIndex, c.index) << c.attributes;
        EXPECT_EQ (r.amount, c.amount) << c.attributes;
        EXPECT_EQ (r.dest, "lfo0.rate");
        EXPECT_EQ (r.targetIndex, engine.targetIndex ("lfo0.rate"));
    }

    // Numeric properties of an in-memory tree are read the same way.
    juce::ValueTree t ("ModulationState");
    juce::ValueTree routes ("Routes");
    // These properties hold doubles, not text, so the finiteness check cannot rely on parsing
    // alone. HUGE_VAL is infinity here, and a NaN index reads as 0.
    for (double amount : { std::nan (""), HUGE_VAL, 0.5 })
        routes.appendChild (juce::ValueTree ("Route").setProperty ("dest", "lfo0.rate", nullptr)
                                                     .setProperty ("srcIndex", std::nan (""), nullptr)
                                                     .setProperty ("amount", amount, nullptr), nullptr);
    t.appendChild (routes, nullptr);
    readState (engine, t);
    ASSERT_EQ (engine.getMatrix().numRoutes(), 3);
    EXPECT_EQ (engine.getMatrix().getRoute (0).amount, 0.0f);
    EXPECT_EQ (engine.getMatrix().getRoute (1).amount, 0.0f);
    EXPECT_EQ (engine.getMatrix().getRoute (2).amount, 0.5f);
    EXPECT_EQ (engine.getMatrix().getRoute (0).sourceIndex, 0);

    // Other children and every "Routes" after the first are ignored; the list stops at 64.
    juce::String many;
    // A "Row" follows each route, giving 140 children. Route 63 having index 63 shows that the
    // ignored ones do not count towards the limit of 64.
    for (int i = 0; i < 70; ++i)
        many << "<Route dest=\"lfo0.rate\" srcIndex=\"" << i << "\"/><Row dest=\"lfo0.rate\"/>";
    read (state ("<Routes>" + many + "</Routes><Routes><Route dest=\"lfo0.rate\"/></Routes>"));
    ASSERT_EQ (engine.getMatrix().numRoutes(), ModMatrix::maxRoutes);
    EXPECT_EQ (engine.getMatrix().getRoute (63).sourceIndex, 63);
    // The "Row" elements stood inside "Routes", where they must not reach the sequencer.
    EXPECT_EQ (engine.getSequencer().rowCount(), 0);
}

TEST_F (ModulationStateTest, RowReaderDefaultsAndLimits)
{
    // Three rows: one with only an unknown dest, one with nearly every value out of range, and one
    // for the upper length limit and an oversized seed.
    read (sequencer ("<Row dest=\"no.such.id\"/>"
                     "<Row dest=\"lfo0.rate\" length=\"0\" division=\"20\" gateLength=\"0\" direction=\"-2\" swing=\"0.9\""
                     " vary=\"2\" amount=\"-4\" steps=\"0.5,-2\" probability=\"0.5\" ratchets=\"0,9,2.7\" ties=\"-1\""
                     " smoothing=\"1\" gate=\"true\" muted=\"1\"/>"
                     "<Row dest=\"lfo0.rate\" length=\"40\" seed=\"4294967296\"/>"));
    ASSERT_EQ (rowCounts (engine), std::vector<int> (8, 3));

    // A missing attribute takes the value of a fresh row, the seed included (not the new row's random one).
    const Row fresh;
    for (int s = 0; s < Sequencer::numScenes; ++s)
    {
        // targetIndex is left alone on purpose: a fresh row's value has to equal what an
        // unresolved id gives.
        Row expected = fresh;
        expected.dest = "no.such.id";
        expectSameRow (row (0, s), expected, "defaults, scene " + juce::String (s));
    }
    // Pins the default itself. The comparison above would still pass if Row's default changed, yet
    // rows saved without a seed would then read differently.
    EXPECT_EQ (row (0, 0).seed, 2654435769u);

    const auto limited = row (1, 4);   // a scene without a "Scene" child takes scene A's pattern
    EXPECT_EQ (limited.targetIndex, engine.targetIndex ("lfo0.rate"));
    // The limits seen here: length from 1, division up to 13, gateLength from 0.05, direction from
    // 0, swing up to 0.5, vary up to 1 and amount from -1.
    EXPECT_EQ (limited.length, 1);
    EXPECT_EQ (limited.division, 13);
    EXPECT_EQ (limited.gateLength, 0.05f);
    EXPECT_EQ (limited.direction, 0);
    EXPECT_EQ (limited.swing, 0.5f);
    EXPECT_EQ (limited.vary, 1.0f);
    EXPECT_EQ (limited.amount, -1.0f);
    // Flags read as true from "1" as well as from "true".
    EXPECT_TRUE (limited.smoothing);
    EXPECT_TRUE (limited.gate);
    EXPECT_TRUE (limited.muted);
    // The text "-1" sets all 32 bits of the mask.
    EXPECT_EQ (limited.ties, 0xffffffffu);
    EXPECT_EQ (limited.steps[0], 0.5f);
    EXPECT_EQ (limited.steps[1], -1.0f);
    EXPECT_EQ (limited.steps[2], 0.0f);
    EXPECT_EQ (limited.probability[0], 0.5f);
    // The list had one entry, so the rest keep a fresh row's 1.
    EXPECT_EQ (limited.probability[1], 1.0f);
    // The text "0,9,2.7" is cut to integers and limited to 1..4, giving 1, 4 and 2; entry 3 was
    // not in the list and keeps its default of 1.
    EXPECT_EQ (limited.ratchets[0], 1);
    EXPECT_EQ (limited.ratchets[1], 4);
    EXPECT_EQ (limited.ratchets[2], 2);
    EXPECT_EQ (limited.ratchets[3], 1);

    EXPECT_EQ (row (2, 0).length, 32);
    EXPECT_EQ (row (2, 0).seed, 0u);   // low 32 bits of the saved value
}

TEST_F (ModulationStateTest, SceneChildrenReplacePerScenePattern)
{
    // The row's own attributes form scene 0 and the base for the others. The children then cover
    // an empty scene, a partial one, two that match no scene, a foreign type and one with
    // non-finite entries.
    read (sequencer ("<Row dest=\"lfo0.rate\" steps=\"0.25,0.5\" ties=\"6\" muted=\"1\" probability=\"0.5,0.5,0.5\""
                     " ratchets=\"3,3,3\" length=\"8\">"
                     "<Scene i=\"1\"/>"
                     "<Scene i=\"2\" steps=\"-0.5\" ties=\"1\" muted=\"0\" probability=\"0.1\" ratchets=\"2\"/>"
                     "<Scene i=\"9\" steps=\"1,1,1\"/>"
                     "<Scene steps=\"1,1,1\"/>"
                     "<Other i=\"3\" steps=\"1,1,1\"/>"
                     "<Scene i=\"4\" probability=\"nan,0.2\" ratchets=\"inf,4\" steps=\"nan,1e999,0.75\"/>"
                     "</Row>"));
    ASSERT_EQ (engine.getSequencer().rowCount(), 1);

    // A "Scene" resets steps, ties and mute when it lacks them, and keeps the row's leading lists otherwise.
    const auto one = row (0, 1);
    EXPECT_EQ (one.steps, Steps {});
    EXPECT_EQ (one.ties, 0u);
    EXPECT_FALSE (one.muted);
    // Entry 2 comes from the row's list of three, entry 3 from the default beneath it, and length
    // from the row, as scenes do not store one.
    EXPECT_EQ (one.probability[2], 0.5f);
    EXPECT_EQ (one.probability[3], 1.0f);
    EXPECT_EQ (one.ratchets[2], 3);
    EXPECT_EQ (one.length, 8);

    const auto two = row (0, 2);
    EXPECT_EQ (two.steps[0], -0.5f);
    EXPECT_EQ (two.steps[1], 0.0f);
    EXPECT_EQ (two.ties, 1u);
    // The lists are layered: entry 0 is the scene's 0.1, entry 1 the row's 0.5. Steps are not, so
    // the row's 0.5 in step 1 is gone.
    EXPECT_EQ (two.probability[0], 0.1f);
    EXPECT_EQ (two.probability[1], 0.5f);
    EXPECT_EQ (two.ratchets[0], 2);
    EXPECT_EQ (two.ratchets[1], 3);

    // Scenes without a matching child (3, 5, 6, 7; "i" 9, a missing "i" and other types match none) copy scene A.
    const auto a = row (0, 0);
    for (int s : { 3, 5, 6, 7 })
        expectSameRow (row (0, s), a, "scene " + juce::String (s));
    EXPECT_EQ (a.steps[0], 0.25f);
    EXPECT_EQ (a.ties, 6u);
    EXPECT_TRUE (a.muted);

    // Non-finite entries: steps read as 0, list entries keep what the row gave.
    const auto four = row (0, 4);
    EXPECT_EQ (four.steps[0], 0.0f);
    EXPECT_EQ (four.steps[1], 0.0f);
    EXPECT_EQ (four.steps[2], 0.75f);
    EXPECT_EQ (four.probability[0], 0.5f);
    EXPECT_EQ (four.probability[1], 0.2f);
    EXPECT_EQ (four.ratchets[0], 3);
    EXPECT_EQ (four.ratchets[1], 4);
}

TEST_F (ModulationStateTest, NonFiniteRowNumbersReadAsMissing)
{
    for (const char* bad : { "nan", "inf", "-inf", "1e999", "1e39" })
    {
        SCOPED_TRACE (bad);
        const juce::String b (bad);
        // One bad text goes into the single numbers, the front of each list and a scene's own
        // lists, while the good second entries show that parsing goes on after it.
        read (sequencer ("<Row dest=\"lfo0.rate\" amount=\"" + b + "\" gateLength=\"" + b + "\" swing=\"" + b
                         + "\" vary=\"" + b + "\" steps=\"" + b + ",0.5\" probability=\"" + b + ",0.25\" ratchets=\""
                         + b + ",2\"><Scene i=\"3\" steps=\"" + b + "\" probability=\"" + b + "\"/></Row>"));
        ASSERT_EQ (engine.getSequencer().rowCount(), 1);
        const Row fresh;
        for (int s = 0; s < Sequencer::numScenes; ++s)
        {
            const auto r = row (0, s);
            EXPECT_EQ (r.amount, fresh.amount);
            EXPECT_EQ (r.gateLength, fresh.gateLength);
            EXPECT_EQ (r.swing, fresh.swing);
            EXPECT_EQ (r.vary, fresh.vary);
            EXPECT_EQ (r.steps[0], 0.0f);
            // Nothing valid was given for entry 0 at any level, so the default of 1 is left, in
            // scene 3 as well.
            EXPECT_EQ (r.probability[0], 1.0f);
            EXPECT_EQ (r.probability[1], 0.25f);
            EXPECT_EQ (r.ratchets[0], 1);
            EXPECT_EQ (r.ratchets[1], 2);
            for (float v : r.steps)
                EXPECT_TRUE (std::isfinite (v));
        }
        EXPECT_EQ (row (0, 0).steps[1], 0.5f);
        // Scene 3 has a steps list of its own with just the bad entry, so the row's 0.5 does not
        // carry over.
        EXPECT_EQ (row (0, 3).steps[1], 0.0f);
    }
}

TEST_F (ModulationStateTest, RowListStopsAt32)
{
    juce::String rows;
    // The modulo keeps each length within 1..32, so no limit hides which row was loaded. Row 31
    // gets length 32 and ties 31, while a row from beyond the cap would bring other ties.
    for (int i = 0; i < 40; ++i)
        rows << "<Row dest=\"lfo0.rate\" length=\"" << (i % 32 + 1) << "\"><Scene i=\"1\" ties=\"" << i << "\"/></Row>";
    read (sequencer (rows));
    ASSERT_EQ (rowCounts (engine), std::vector<int> (8, Sequencer::maxRows));
    EXPECT_EQ (row (31, 0).length, 32);
    EXPECT_EQ (row (31, 1).ties, 31u);
}

TEST_F (ModulationStateTest, EnvelopeReader)
{
    // A curve needs at least two usable nodes to replace the triangle. Indices outside 0..17 are
    // skipped, not moved to the nearest envelope.
    read (envelopes ("<SlotEnv i=\"3\" nodes=\"0.2:1.5:-3:7;0.5:1\"/>"          // one usable node: keeps the triangle
                     "<SlotEnv i=\"4\" nodes=\"0:0.5:0;;1:0.25:0.5:1;\"/>"
                     "<SlotEnv i=\"18\" nodes=\"0:1:0;1:1:0\"/>"
                     "<SlotEnv i=\"-1\" nodes=\"0:1:0;1:1:0\"/>"
                     "<SlotEnv nodes=\"0:0.75:0;1:0.75:0\"/>"                     // missing "i" is envelope 0
                     "<Other i=\"5\" nodes=\"0:1:0;1:1:0\"/>"
                     "<SlotEnv i=\"6\"/>"
                     "<SlotEnv i=\"7\" nodes=\"nan:nan:nan;inf:0.5:1e999;0.5:1:0\"/>"));
    EXPECT_EQ (nodesToString (engine.envelope (3).getNodes()), triangleText);
    EXPECT_EQ (nodesToString (engine.envelope (4).getNodes()), "0.0000:0.5000:0.0000;1.0000:0.2500:0.5000:1");
    EXPECT_EQ (nodesToString (engine.envelope (0).getNodes()), "0.0000:0.7500:0.0000;1.0000:0.7500:0.0000");
    // Non-finite fields read as 0 and the node still counts, so all three are kept, the first two
    // sharing x = 0.
    EXPECT_EQ (nodesToString (engine.envelope (7).getNodes()),
               "0.0000:0.0000:0.0000;0.0000:0.5000:0.0000;0.5000:1.0000:0.0000");
    // 5 was named only by a foreign element and 6 had no nodes. 17 would change if index 18 were
    // limited to the last envelope.
    for (int i : { 1, 2, 5, 6, 8, 17 })
        EXPECT_EQ (nodesToString (engine.envelope (i).getNodes()), triangleText) << i;

    // Oversized lists load their first 256 nodes; a second "SlotEnvelopes" is ignored.
    juce::StringArray many;
    for (int i = 0; i < 500; ++i)
        many.add (juce::String (i / 499.0, 4) + ":0.5:0");
    read (state ("<SlotEnvelopes><SlotEnv i=\"9\" nodes=\"" + many.joinIntoString (";") + "\"/></SlotEnvelopes>"
                 "<SlotEnvelopes><SlotEnv i=\"10\" nodes=\"0:1:0;1:1:0\"/></SlotEnvelopes>"));
    const auto nodes = engine.envelope (9).getNodes();
    ASSERT_EQ ((int) nodes.size(), SlotEnvelope::maxNodes);
    // The curve is cut, not fitted: 255 / 499 is written as 0.5110, and the last kept node stays
    // there instead of moving to 1.
    EXPECT_EQ (nodes.back().x, (float) juce::String (255 / 499.0, 4).getDoubleValue());
    EXPECT_EQ (nodesToString (engine.envelope (10).getNodes()), triangleText);
}
