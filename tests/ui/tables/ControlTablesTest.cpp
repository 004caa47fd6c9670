/*
 * Pins down the control lists that controlEntries builds for a slot, an effect type and a narrow
 * or wide layout. Each entry is turned into a line of text by describe, and these lines serve the
 * comparison with the golden file as well as those between slots and between layouts. Pictures are
 * checked by swapping the installed response painter for one that records its calls in the shared
 * list drawn, which paint clears before it runs a picture. Further tests look the entries up in a
 * real processor and feed the pictures values outside their normal range.
 */
#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/Golden.h"
#include "ui/tables/TableBuilders.h"

#include <gtest/gtest.h>

#include <set>

using namespace lumvar;
using ui::ControlEntry;

namespace
{
const juce::File goldenFile = juce::File (LUMVARA_TEST_DATA_DIR).getChildFile ("control-tables.txt");

/** Every call of the response painter since the last reset. */
struct Drawn
{
    // The shape of the response, in the numbering of ui::pass.
    int pass;
    // The filter order, which sets how steep the drawn response is.
    int order;
};
// Shared by the whole file because recordResponse has to keep the painter's signature, which
// leaves no room for a place to store results.
std::vector<Drawn> drawn;

void recordResponse (juce::Graphics&, juce::Rectangle<float>, int pass, int order, juce::Colour)
{
    drawn.push_back ({ pass, order });
}

/** Installs the recording painter for one test and puts the old one back after it. */
struct RecordingPainter
{
    // The old painter is read in the initialiser list, before the body replaces it. Each instance
    // puts back what it found, so instances may nest as long as they end in reverse order.
    RecordingPainter() : previous (ui::filterResponseDrawer()) { ui::setFilterResponseDrawer (recordResponse); }
    ~RecordingPainter() { ui::setFilterResponseDrawer (previous); }
    ui::FilterResponseDrawer previous;
};

// Runs one picture on a throwaway image and returns a copy of the recorded calls, so a result
// outlives the next paint. A RecordingPainter must be alive, or nothing is recorded and the result
// is empty. The picture is called unchecked, so the entry must have one.
std::vector<Drawn> paint (const ControlEntry& e, int choice, float live)
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    juce::Graphics g (image);
    drawn.clear();
    e.picture (g, { 0.0f, 0.0f, 8.0f, 8.0f }, choice, juce::Colours::white, live);
    return drawn;
}

juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

/** One entry as a line of the golden file; the id is written without the slot's prefix. */
juce::String describe (const ControlEntry& e, const juce::String& prefix)
{
    // An id outside the prefix is kept whole behind an exclamation mark, so an entry built for the
    // wrong slot or type stands out. Normally "slot.3.comb.damping" shortens to "damping".
    auto line = e.paramId.startsWith (prefix) ? e.paramId.substring (prefix.length()) : "!" + e.paramId;
    line << " " << quoted (e.label) << " p" << e.page;
    // A field of ControlEntry counts in the golden, slot and layout comparisons only if it is
    // written here, so a new field needs a line of its own.
    if (e.span != 1)
        line << " span " << e.span;
    if (e.skip != 0)
        line << " skip " << e.skip;
    if (e.newRow)
        line << " newRow";
    if (e.labelled)
        line << " labelled";
    if (e.stacked)
        line << " stacked";
    if (e.inHeader)
        line << " inHeader";
    if (e.group.isNotEmpty())
        line << " group " << quoted (e.group);
    if (! e.names.isEmpty())
        line << " names " << e.names.joinIntoString ("/");
    if (e.picture)
    {
        // What the picture draws for its first four choices while the live value is 0: pass@order.
        RecordingPainter painter;
        line << " picture";
        // Four choices are drawn whatever the parameter offers. A type picture asked for more than
        // it has repeats its last pass.
        for (int choice = 0; choice < 4; ++choice)
            for (const auto& d : paint (e, choice, 0.0f))
                line << " " << d.pass << "@" << d.order;
    }
    // An id without the prefix gives an empty string here, so the line then shows "live" with
    // nothing after it.
    if (e.liveParamId.isNotEmpty())
        line << " live " << e.liveParamId.fromFirstOccurrenceOf (prefix, false, false);
    if (e.tooltip.isNotEmpty())
        line << " tip " << quoted (e.tooltip);
    return line;
}

// Compares two lists through their descriptions, so order counts and the prefix has no influence.
// The size check also keeps b[i] within range.
bool sameEntries (const std::vector<ControlEntry>& a, const std::vector<ControlEntry>& b, const juce::String& prefix)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (describe (a[i], prefix) != describe (b[i], prefix))
            return false;
    return true;
}

// goldenHeader spells this slot number out in its text, so the two have to change together.
constexpr int goldenSlot = 3;

// Each header line begins with a hash sign, by which the golden test strips it again after reading
// the file.
const char* const goldenHeader =
    "# The control list of every effect type, as controlEntries gives it for slot 3: one line an entry, in display\n"
    "# order, the id without its prefix \"slot.3.<key>.\", then the caption, the page and whatever differs from the\n"
    "# defaults: span, skip, newRow, labelled, stacked, inHeader, group, names (the two segments), picture (the\n"
    "# response drawn for choices 0 to 3 while the live value is 0, as pass@order), live (the parameter a slope\n"
    "# picture follows) and tip (its own tooltip). \"-- wide\" starts the list of the wide layout where it differs.\n";

// Builds the text that the golden file holds: for each type a heading with number, key and display
// name, then the narrow list, then the wide one. Where both layouts agree, a single line says so,
// and a type that starts to differ in the wide layout therefore shows up as a changed line.
juce::StringArray currentTables()
{
    juce::StringArray lines;
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        const auto prefix = effectParamPrefix (goldenSlot, (EffectType) type);
        const auto narrow = ui::controlEntries (goldenSlot, (EffectType) type, false);
        const auto wide = ui::controlEntries (goldenSlot, (EffectType) type, true);
        lines.add ("== " + juce::String (type) + " " + effectKey (type) + " (" + effectDisplayName (type) + ")");
        for (const auto& e : narrow)
            lines.add ("  " + describe (e, prefix));
        if (sameEntries (narrow, wide, prefix))
        {
            lines.add ("-- wide: as narrow");
            continue;
        }
        lines.add ("-- wide");
        for (const auto& e : wide)
            lines.add ("  " + describe (e, prefix));
    }
    return lines;
}

// Looks in the effect tree first and in the state tree after it, and returns null when neither
// knows the id.
juce::RangedAudioParameter* findParameter (LumvarAudioProcessor& p, const juce::String& id)
{
    if (auto* param = p.effectTree.getParameter (id))
        return param;
    return p.stateTree.getParameter (id);
}

std::vector<ControlEntry> entriesOf (EffectType type, bool wide = false, int slot = goldenSlot)
{
    return ui::controlEntries (slot, type, wide);
}

// Returns a reference into the list, so callers keep the list in a local variable for as long as
// they use the entry. Only lists built for goldenSlot can match. On a miss the test is marked as
// failed and a static default entry is returned, which leaves the reference valid.
const ControlEntry& entryNamed (const std::vector<ControlEntry>& list, EffectType type, const juce::String& name)
{
    const auto id = effectParamPrefix (goldenSlot, type) + name;
    for (const auto& e : list)
        if (e.paramId == id)
            return e;
    ADD_FAILURE() << "no entry " << id;
    static const ControlEntry none;
    return none;
}
} // namespace

// The tables are what the user reads for every effect. To accept a deliberate change, compare with the list
// this test writes next to the test binary and copy it over the golden one.
TEST (ControlTables, EveryTypeInBothLayoutsMatchesTheGoldenTables)
{
    const auto actual = currentTables();
    juce::StringArray golden;
    goldenFile.readLines (golden);
    golden.removeEmptyStrings();
    // Runs from the end because removing a line moves the later ones down.
    for (int i = golden.size(); --i >= 0;)
        if (golden[i].startsWith ("#"))
            golden.remove (i);

    // A negative result means that the lists are equal. Otherwise the index may lie just past the
    // shorter list, which is why the message below prints "<end>" in that case.
    const int first = lumvar::test::firstDifference (actual, golden);
    if (first < 0)
        return;

    const auto written = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                             .getSiblingFile ("control-tables.actual.txt");
    // The header was stripped from the golden lines, so it is written again here to make the new
    // file a full replacement.
    written.replaceWithText (goldenHeader + actual.joinIntoString ("\n") + "\n");
    ADD_FAILURE() << "the tables differ first at line " << first + 1 << " of " << goldenFile.getFullPathName()
                  << ": golden \"" << (first < golden.size() ? golden[first] : "<end>") << "\", now \""
                  << (first < actual.size() ? actual[first] : "<end>") << "\" (the current tables are in "
                  << written.getFullPathName() << ")";
}

// An id the panel cannot find is dropped without a word, so a misspelt name would only show as a missing knob.
TEST (ControlTables, EveryEntryNamesARegisteredParameterOfTheRightKind)
{
    LumvarAudioProcessor p;
    for (int slot : { 0, 8 })
        for (int type = 1; type <= pid::numEffectTypes; ++type)
            for (bool wide : { false, true })
                for (const auto& e : entriesOf ((EffectType) type, wide, slot))
                {
                    SCOPED_TRACE (e.paramId.toStdString());
                    EXPECT_TRUE (e.paramId.startsWith (effectParamPrefix (slot, (EffectType) type)));
                    auto* param = findParameter (p, e.paramId);
                    // Leaves the whole test, so the first id without a parameter is the only one
                    // reported.
                    ASSERT_NE (param, nullptr) << "type " << type << (wide ? " wide" : "");
                    EXPECT_TRUE (e.label.isNotEmpty());

                    const bool isSwitch = dynamic_cast<SnappedBool*> (param) != nullptr;
                    const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr;
                    // Names only split a switch, a picture only draws a choice; elsewhere they would be ignored.
                    if (! e.names.isEmpty())
                    {
                        EXPECT_TRUE (isSwitch);
                    }
                    if (e.picture)
                    {
                        EXPECT_TRUE (isChoice);
                    }
                    // A slope picture reads the live value as the index of a choice, so the
                    // parameter it follows has to be a choice too.
                    if (e.liveParamId.isNotEmpty())
                    {
                        EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (findParameter (p, e.liveParamId)),
                                   nullptr);
                    }
                }
}

TEST (ControlTables, EmptyAndUnknownTypesGiveNoControls)
{
    // 88 and 200 count as unknown only while pid::numEffectTypes stays below 88.
    for (int type : { 0, 88, 200, -1 })
        for (bool wide : { false, true })
            EXPECT_TRUE (ui::controlEntries (2, (EffectType) type, wide).empty()) << type;
}

TEST (ControlTables, AListDiffersBetweenSlotsOnlyInTheSlotNumber)
{
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        const auto a = entriesOf ((EffectType) type, false, 0);
        const auto b = entriesOf ((EffectType) type, false, 7);
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            // Each side is shortened with its own prefix: "slot.0.comb.damping" and
            // "slot.7.comb.damping" both become "damping", and any difference left is a real one.
            EXPECT_EQ (describe (a[i], effectParamPrefix (0, (EffectType) type)),
                       describe (b[i], effectParamPrefix (7, (EffectType) type)));
            EXPECT_TRUE (b[i].paramId.startsWith ("slot.7."));
        }
    }
}

TEST (ControlTables, OnlyTheFourWideTypesChangeWithTheLayout)
{
    const std::set<int> wideTypes { pid::eq, pid::multiband, pid::echochamber, pid::splinter };
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        const auto prefix = effectParamPrefix (goldenSlot, (EffectType) type);
        // Works in both directions: a type outside the set must not change with the layout, and a
        // type in the set fails if its two lists become equal.
        EXPECT_EQ (sameEntries (entriesOf ((EffectType) type, false), entriesOf ((EffectType) type, true), prefix),
                   wideTypes.count (type) == 0)
            << type;
    }
}

// The picture a slope cell draws follows the selected filter type through the live value.
TEST (ControlTables, SlopePicturesFollowTheTypeAndStepTheOrder)
{
    RecordingPainter painter;
    const auto list = entriesOf (pid::filterladder);
    const auto& slope = entryNamed (list, pid::filterladder, "slope");
    ASSERT_TRUE (slope.picture);
    EXPECT_EQ (slope.liveParamId, effectParamPrefix (goldenSlot, pid::filterladder) + "mode");

    struct Case
    {
        float live;
        int pass;
    };
    // The live value is rounded to a pass and held within 0 to 2: 7 gives 2 and -3 gives 0. Halves
    // follow rounding to even, as 0.5 gives 0 while 1.5 gives 2. NaN must give 0, since it cannot
    // be turned into an index.
    const Case cases[] = { { 0.0f, 0 }, { 1.0f, 1 }, { 1.5f, 2 }, { 2.5f, 2 }, { -0.4f, 0 }, { 0.5f, 0 },
                           { 7.0f, 2 }, { -3.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };
    for (const auto& c : cases)
        for (int choice = 0; choice < 4; ++choice)
        {
            const auto d = paint (slope, choice, c.live);
            ASSERT_EQ (d.size(), 1u);
            EXPECT_EQ (d[0].pass, c.pass) << "live " << c.live;
            // Each step of the slope adds two orders, so choices 0 to 3 draw orders 2, 4, 6 and 8.
            EXPECT_EQ (d[0].order, 2 * choice + 2);
        }

    // Here the choice itself picks the pass, where the slope picture takes it from the live value.
    const auto& mode = entryNamed (list, pid::filterladder, "mode");
    EXPECT_EQ (paint (mode, 5, 0.0f)[0].pass, 2);   // past the end: the last pass
    EXPECT_EQ (paint (mode, -1, 0.0f)[0].pass, 0);
}

TEST (ControlTables, TwinFilterSlopesFollowTheirOwnShape)
{
    const auto list = entriesOf (pid::twinfilter);
    const auto prefix = effectParamPrefix (goldenSlot, pid::twinfilter);
    EXPECT_EQ (entryNamed (list, pid::twinfilter, "poles1").liveParamId, prefix + "shape1");
    EXPECT_EQ (entryNamed (list, pid::twinfilter, "poles2").liveParamId, prefix + "shape2");

    RecordingPainter painter;
    // Its shape choices run low-pass, band-pass, high-pass, band-reject.
    const auto& poles2 = entryNamed (list, pid::twinfilter, "poles2");
    // The live value is an index into the shape choices and not a pass number, so the picture has
    // to translate it. The next test expects passes 0, 2, 1, 3 for shapes 0 to 3.
    EXPECT_EQ (paint (poles2, 0, 1.0f)[0].pass, ui::pass::bandPass);
    EXPECT_EQ (paint (poles2, 0, 2.0f)[0].pass, ui::pass::highPass);
    EXPECT_EQ (paint (poles2, 0, 3.0f)[0].pass, ui::pass::bandReject);
}

TEST (ControlTables, PictureChoicesMatchTheParameterChoices)
{
    // A type picture has one pass per choice of its parameter: a missing pass would repeat the last picture.
    LumvarAudioProcessor p;
    RecordingPainter painter;
    struct Case
    {
        EffectType type;
        const char* typeName;
        // The expected pass for each choice, in the order of the parameter's choices.
        std::vector<int> passes;
    };
    const Case cases[] = {
        { pid::filterclean, "mode",   { 0, 1, 2 } },
        { pid::filter101,   "mode",   { 0, 1, 2 } },
        { pid::twinfilter,  "shape1", { 0, 2, 1, 3 } },
        { pid::twinfilter,  "shape2", { 0, 2, 1, 3 } },
        { pid::dualfilter,  "style",  { 4, 5 } },
    };
    for (const auto& c : cases)
    {
        const auto list = entriesOf (c.type);
        const auto& e = entryNamed (list, c.type, c.typeName);
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (findParameter (p, e.paramId));
        ASSERT_NE (choice, nullptr) << e.paramId;
        // Ties the passes written above to the choices the processor really offers, so a choice
        // added to the parameter fails here until its picture is listed.
        EXPECT_EQ ((size_t) choice->choices.size(), c.passes.size()) << e.paramId;
        for (int i = 0; i < (int) c.passes.size(); ++i)
        {
            const auto d = paint (e, i, 0.0f);
            ASSERT_EQ (d.size(), 1u);
            EXPECT_EQ (d[0].pass, c.passes[(size_t) i]) << e.paramId;
            // A type picture keeps order 4 for each choice, as only the shape is meant to change.
            EXPECT_EQ (d[0].order, 4);
        }
    }
}

TEST (ControlTables, PlateCutSlopesDrawTheirCutAtOrdersOneTwoFour)
{
    RecordingPainter painter;
    const auto list = entriesOf (pid::plate);
    const auto& low = entryNamed (list, pid::plate, "lowSlope");
    const auto& high = entryNamed (list, pid::plate, "highSlope");
    EXPECT_TRUE (low.liveParamId.isEmpty());
    // Indexed by choice + 1, because the loop starts at -1. That choice is held at the first
    // order, 1, and choice 3 at the last, 4.
    const int orders[] = { 1, 1, 2, 4, 4 };
    for (int choice = -1; choice <= 3; ++choice)
    {
        // The live value of 2 must make no difference, as these slopes follow no parameter and
        // have a fixed pass.
        EXPECT_EQ (paint (low, choice, 2.0f)[0].pass, ui::pass::highPass);
        EXPECT_EQ (paint (high, choice, 2.0f)[0].pass, ui::pass::lowPass);
        EXPECT_EQ (paint (low, choice, 0.0f)[0].order, orders[choice + 1]);
    }
}

TEST (ControlTables, PicturesDrawNothingUntilAPainterIsInstalled)
{
    // RecordingPainter cannot serve here because it would install a painter. The old one is put
    // back by hand, so nothing in between may leave the test early.
    const auto previous = ui::filterResponseDrawer();
    ui::setFilterResponseDrawer (nullptr);
    const auto list = entriesOf (pid::filterclean);
    EXPECT_TRUE (paint (list[0], 1, 0.0f).empty());   // and does not crash
    ui::setFilterResponseDrawer (previous);
}

TEST (ControlTables, FindEntryFallsBackToTheFirstEntry)
{
    auto list = entriesOf (pid::comb);
    const auto prefix = effectParamPrefix (goldenSlot, pid::comb);
    // Comparing addresses shows that findEntry returns the element of the list itself and not a
    // copy.
    EXPECT_EQ (&ui::findEntry (list, prefix, "damping"), &list[3]);
    EXPECT_EQ (&ui::findEntry (list, prefix, "nothing"), &list[0]);
}

TEST (ControlTables, CopiedPicturesKeepTheirOwnPasses)
{
    RecordingPainter painter;
    ControlEntry copy;
    {
        const auto list = entriesOf (pid::dualfilter);
        // The list is gone after this block, so the copied picture must own what it draws with and
        // must not refer back to the entry it came from.
        copy = list[0];
    }
    EXPECT_EQ (paint (copy, 1, 0.0f)[0].pass, ui::pass::wideBand);
}
