/*
 * Checks the embedded preset library as data, without rendering audio. Some tests read the ZIP
 * entries directly for order, naming and file format, one goes through PresetManager, and the rest
 * parse each entry, upgrade a copy of its state with migrateState and inspect the result. The
 * tests share no state: each one reads the archive again. Later tests lean on the format that the
 * earlier ones establish, such as three-part paths and a single state child in each document.
 */
#include "factory/FactoryArchive.h"
#include "factory/FactoryKinds.h"

#include "core/EffectTypes.h"
#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace lumvar::test::factory
{
namespace
{
struct Parsed
{
    juce::String category, subcategory, file;
    juce::ValueTree document;
};

// Splits each path into its three parts and parses the text. Entries that fail to parse are kept
// with an invalid document rather than dropped, so the counts still match the archive and the
// failure shows up in the tests that read properties.
std::vector<Parsed> parsedEntries()
{
    std::vector<Parsed> out;
    for (const auto& e : rawEntries())
    {
        juce::StringArray parts;
        parts.addTokens (e.path, "/", "");
        Parsed p;
        p.category = parts[0];
        p.subcategory = parts[1];
        // The last part rather than the third, so file holds the file name even for a path of
        // another depth.
        p.file = parts[parts.size() - 1];
        if (auto xml = juce::parseXML (e.text))
            p.document = juce::ValueTree::fromXml (*xml);
        out.push_back (std::move (p));
    }
    return out;
}
} // namespace

TEST (FactoryLibrary, ArchiveHoldsTheBrowserTableInOrder)
{
    const auto entries = rawEntries();
    ASSERT_EQ (entries.size(), 2890u);

    std::vector<juce::String> categories;
    std::map<juce::String, std::vector<juce::String>> subcategories;
    std::map<juce::String, int> counts;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        EXPECT_EQ (e.method, 0) << e.path << " is compressed";
        // Strictly less than zero, so two paths that differ only in case fail as well as a wrong
        // order.
        if (i > 0)
            EXPECT_LT (entries[i - 1].path.compareIgnoreCase (e.path), 0) << e.path << " out of order";
        juce::StringArray parts;
        parts.addTokens (e.path, "/", "");
        // Stops the test here, because the code below uses parts[1] and parts[2] as subcategory
        // and file.
        ASSERT_EQ (parts.size(), 3) << e.path;
        EXPECT_TRUE (parts[2].endsWith (".lumvar")) << e.path;
        // Comparing with the last name alone is enough while the archive is grouped. A category
        // that came back later would be added a second time, and the size check against the layout
        // would catch it.
        if (categories.empty() || categories.back() != parts[0])
            categories.push_back (parts[0]);
        auto& subs = subcategories[parts[0]];
        if (subs.empty() || subs.back() != parts[1])
            subs.push_back (parts[1]);
        ++counts[parts[0] + "/" + parts[1]];
    }

    const auto& layout = expectedLayout();
    ASSERT_EQ (categories.size(), layout.size());
    int total = 0;
    for (size_t c = 0; c < layout.size(); ++c)
    {
        EXPECT_EQ (categories[c], juce::String (layout[c].name));
        // A category missing from the archive gets an empty list from operator[], which the size
        // check below turns into a failure before any indexing.
        const auto& subs = subcategories[layout[c].name];
        ASSERT_EQ (subs.size(), layout[c].subcategories.size()) << layout[c].name;
        for (size_t s = 0; s < subs.size(); ++s)
        {
            const auto& expected = layout[c].subcategories[s];
            EXPECT_EQ (subs[s], juce::String (expected.name));
            EXPECT_EQ (counts[juce::String (layout[c].name) + "/" + expected.name], expected.count)
                << layout[c].name << "/" << expected.name;
            total += expected.count;
        }
    }
    // Checks the table itself: its counts have to add up to the number of entries asserted at the
    // start.
    EXPECT_EQ (total, 2890);
}

TEST (FactoryLibrary, EntriesAreFactoryPresetFilesNamedByTheirPath)
{
    std::set<int> versions;
    for (const auto& e : rawEntries())
    {
        SCOPED_TRACE (e.path.toStdString());
        EXPECT_FALSE (e.text.startsWith ("<?xml"));
        EXPECT_FALSE (e.text.containsChar ('\r'));
        auto xml = juce::parseXML (e.text);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "LumvarPreset");
        // "Delay/Tape & Dub/X.lumvar" splits into the folder "Delay/Tape & Dub" and the file
        // "X.lumvar". The XML has to repeat both, the name without its extension.
        const auto folder = e.path.upToLastOccurrenceOf ("/", false, false);
        const auto file = e.path.fromLastOccurrenceOf ("/", false, false);
        EXPECT_EQ (xml->getStringAttribute ("name") + ".lumvar", file);
        EXPECT_EQ (xml->getStringAttribute ("category"), folder);
        EXPECT_EQ (xml->getStringAttribute ("version"), "1");
        // The later tests take child 0 of the document as the state, which holds only while there
        // is exactly one child.
        ASSERT_EQ (xml->getNumChildElements(), 1);
        const auto* state = xml->getFirstChildElement();
        EXPECT_EQ (state->getTagName(), "LumvarState");
        // A missing attribute reads as -1, which is not among the accepted versions.
        const int version = state->getIntAttribute ("stateVersion", -1);
        EXPECT_TRUE (version == 8 || version == 9 || version == 10 || version == 14 || version == 15) << version;
        versions.insert (version);
    }
    // Set equality also demands that each of the five versions occurs at least once, so the
    // library keeps exercising the upgrade from every one of them.
    EXPECT_EQ (versions, (std::set<int> { 8, 9, 10, 14, 15 }));
}

TEST (FactoryLibrary, ManagerListsEveryEntryUnderItsCategory)
{
    LumvarAudioProcessor processor;
    // The file argument is an empty juce::File, and the size check below expects the archive's
    // entries and nothing else in the list.
    PresetManager manager (processor, processor.stateTree, juce::File(), factoryArchiveData());
    ASSERT_EQ (manager.size(), 2890);

    juce::StringArray expected;
    for (const auto& c : expectedLayout())
        for (const auto& s : c.subcategories)
            expected.add (juce::String (c.name) + "/" + s.name);
    // The manager's list is expected in natural sort order, so the table is flattened to full
    // paths and sorted the same way before the comparison.
    expected.sortNatural();
    EXPECT_EQ (manager.factoryCategories(), expected);

    std::map<juce::String, int> counts;
    for (int i = 0; i < manager.size(); ++i)
    {
        const auto* p = manager.presetAt (i);
        ASSERT_NE (p, nullptr);
        EXPECT_TRUE (p->factory);
        // The manager's entry holds the inner state directly, not the LumvarPreset document around
        // it.
        EXPECT_TRUE (p->state.hasType ("LumvarState"));
        ++counts[p->category];
    }
    for (const auto& c : expectedLayout())
        for (const auto& s : c.subcategories)
            EXPECT_EQ (counts[juce::String (c.name) + "/" + s.name], s.count);
    // The library's own program face: the host sees the names.
    EXPECT_EQ (manager.nameAt (0), manager.presetAt (0)->name);
}

TEST (FactoryLibrary, NamesAreUniqueShortAndFreeOfBrandWords)
{
    // Words that make a name read like a product line or a maker.
    static const juce::StringArray forbidden { "pro", "plus", "deluxe", "premium", "edition", "signature", "model",
                                               "mk", "inc", "ltd", "tm", "series", "official", "licensed", "brand",
                                               "original", "legendary", "famous", "classic", "replica", "clone" };
    std::set<juce::String> seen;
    for (const auto& p : parsedEntries())
    {
        const auto name = p.document.getProperty ("name").toString();
        SCOPED_TRACE (name.toStdString());
        // Compared in lower case, so "Slow Tide" and "slow tide" would count as one name. The name
        // has to be unique across the whole library, not just within its folder.
        EXPECT_TRUE (seen.insert (name.toLowerCase()).second) << "name used twice";
        EXPECT_LE (name.length(), 24);
        juce::StringArray words;
        words.addTokens (name, " ", "");
        // An empty name gives no words and fails the lower bound.
        EXPECT_TRUE (words.size() >= 1 && words.size() <= 3);
        for (const auto& w : words)
        {
            EXPECT_TRUE (w.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-")) << w;
            // A double space produces an empty word, whose first character is null and not upper
            // case, so stray spaces fail here too.
            EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (w[0])) << w;
            // Whole words only: "Pro" is refused, while a longer word that merely begins with
            // those letters passes.
            EXPECT_FALSE (forbidden.contains (w.toLowerCase())) << w;
        }
    }
    EXPECT_EQ (seen.size(), 2890u);
}

TEST (FactoryLibrary, NoTwoPresetsHoldTheSameState)
{
    std::map<juce::String, juce::String> states;
    for (const auto& p : parsedEntries())
    {
        // ValueTree copies share their data, so the upgrade works on a real copy and leaves the
        // parsed document as it was stored.
        auto state = p.document.getChild (0).createCopy();
        // Upgrading first puts all states in the same form. Without it, two presets that sound
        // alike but were saved by different versions would compare as different. A state without a
        // version is treated as version 5.
        LumvarAudioProcessor::migrateState (state, (int) state.getProperty ("stateVersion", 5));
        // The version number says nothing about the sound, so it must not make two equal states
        // look different.
        state.removeProperty ("stateVersion", nullptr);
        const auto text = state.toXmlString();
        const auto where = p.category + "/" + p.subcategory + "/" + p.file;
        // emplace keeps the first owner of a state, so the message can name both presets.
        const auto [it, fresh] = states.emplace (text, where);
        EXPECT_TRUE (fresh) << where << " has the state of " << it->second;
    }
}

TEST (FactoryLibrary, UpgradedStatesNameOnlyTheProcessorsParametersAndTargets)
{
    LumvarAudioProcessor processor;
    for (const auto& p : parsedEntries())
    {
        auto state = p.document.getChild (0).createCopy();
        LumvarAudioProcessor::migrateState (state, (int) state.getProperty ("stateVersion", 5));
        for (const auto& child : state)
        {
            if (child.hasType ("PARAM"))
            {
                const auto id = child.getProperty ("id").toString();
                auto* parameter = processor.findParameter (id);
                // An unknown id ends the test at once, since the range check below needs the
                // parameter.
                ASSERT_NE (parameter, nullptr) << p.file << ": " << id;
                const auto& range = parameter->getNormalisableRange();
                // Compared as float because the range limits are floats. A limit of 0.1f is
                // slightly above the double 0.1, so a stored value of "0.1" would fall just
                // outside its own range if it were compared as a double.
                const float v = (float) (double) child.getProperty ("value");
                EXPECT_TRUE (v >= range.start && v <= range.end) << p.file << ": " << id << " = " << v;
            }
            else if (child.hasType ("ModulationState"))
                for (const auto* list : { "Routes", "Sequencer" })
                    for (const auto& r : child.getChildWithName (list))
                        EXPECT_GE (processor.modulation.targetIndex (r.getProperty ("dest").toString()), 0)
                            << p.file << ": " << r.getProperty ("dest").toString();
        }
    }
}

TEST (FactoryLibrary, EveryPresetUsesItsCategorysKindOfEffect)
{
    std::map<juce::String, int> misses;
    for (const auto& p : parsedEntries())
    {
        auto state = p.document.getChild (0).createCopy();
        LumvarAudioProcessor::migrateState (state, (int) state.getProperty ("stateVersion", 5));
        std::vector<int> types;
        for (int s = 0; s < numSlots; ++s)
        {
            // Slot types are stored as ordinary parameter values, hence the rounding to an
            // integer. A slot without an entry counts as 0, and only values above 0 are taken as
            // effects.
            const auto entry = state.getChildWithProperty ("id", slotTypeId (s));
            const int t = entry.isValid() ? (int) std::lround ((double) entry.getProperty ("value")) : 0;
            if (t > 0)
                types.push_back (t);
        }
        EXPECT_TRUE (usesKind (p.category, types)) << p.category << "/" << p.subcategory << "/" << p.file;
        EXPECT_TRUE (usesSubcategoryKind (p.category + "/" + p.subcategory, types))
            << p.category << "/" << p.subcategory << "/" << p.file;
    }
}

// Older presets hold what those versions wrote: the utility's own gain, the plate's own mix and curvatures on the
// old scale. The upgrade turns each into today's form, so loading the library walks those steps of the ladder.
TEST (FactoryLibrary, OlderPresetsAreStoredInTheirOwnFormAndUpgradeToTodays)
{
    // Count the presets that reach each conditional check, so the test cannot pass merely because
    // no preset holds the old forms.
    int utilityGains = 0, plateMixes = 0, oldCurves = 0;
    for (const auto& p : parsedEntries())
    {
        const auto stored = p.document.getChild (0);
        const int version = (int) stored.getProperty ("stateVersion");
        // stored has to keep its old form, because it is compared with the upgraded copy below.
        auto upgraded = stored.createCopy();
        LumvarAudioProcessor::migrateState (upgraded, version);
        // Matches the end of the id, so the parameter is found whichever slot it belongs to.
        const auto holds = [] (const juce::ValueTree& state, const juce::String& suffix) {
            for (const auto& c : state)
                if (c.getProperty ("id").toString().endsWith (suffix))
                    return true;
            return false;
        };
        if (holds (stored, ".utility.gain"))
        {
            ++utilityGains;
            EXPECT_LT (version, 10) << p.file;
        }
        if (holds (stored, ".plate.mix"))
        {
            ++plateMixes;
            EXPECT_LT (version, 15) << p.file;
        }
        // Checked for each preset, not only the old ones: whatever the starting version, none of
        // these ids may remain.
        EXPECT_FALSE (holds (upgraded, ".utility.gain") || holds (upgraded, ".utility.pan") || holds (upgraded, ".plate.mix"))
            << p.file;
        const auto curves = stored.getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes");
        // Of the versions the library holds, only 8 lies below 9, so this branch covers the
        // version 8 presets that have slot envelopes.
        if (version < 9 && curves.isValid())
        {
            ++oldCurves;
            const auto after = upgraded.getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes");
            // Compares the node text of the first envelope only. Equal text would mean that the
            // upgrade left the old curvature scale in place.
            EXPECT_NE (after.getChild (0).getProperty ("nodes").toString(), curves.getChild (0).getProperty ("nodes").toString())
                << p.file;
        }
    }
    EXPECT_GT (utilityGains, 0);
    EXPECT_GT (plateMixes, 0);
    EXPECT_GT (oldCurves, 0);
}
} // namespace lumvar::test::factory
