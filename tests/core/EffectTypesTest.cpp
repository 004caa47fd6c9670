/*
 * Checks the lookup tables for effect types and note divisions at both ends of their ranges, where
 * an index outside must give a fallback instead of reading past the table.
 */
#include "core/EffectTypes.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumvar;

TEST (EffectTypes, KeysAndNamesOutsideTheRangeAreEmpty)
{
    struct Case { int type; const char* key; const char* name; };
    const Case cases[] = {
        { 0, "none", "Empty" },       { 1, "eq", "EQ" },          { 17, "utility", "Stereo" },
        { 49, "filter101", "101 Filter" }, { 87, "valve", "Valve" }, { 88, "none", "Empty" },
        { -1, "none", "Empty" },      { 1000, "none", "Empty" },
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ (effectKey (c.type), c.key) << c.type;
        EXPECT_STREQ (effectDisplayName (c.type), c.name) << c.type;
    }
}

TEST (EffectTypes, KeysAreUniqueIdentifierParts)
{
    std::map<juce::String, int> seen;
    // The loop starts at type 0, so no effect may use the key "none". It must also end on the last
    // real type, since a larger index gives "none" again and would count as a repeat.
    for (int t = 0; t <= pid::numEffectTypes; ++t)
    {
        const juce::String key (effectKey (t));
        EXPECT_TRUE (key.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789")) << key;
        EXPECT_TRUE (seen.emplace (key, t).second) << key << " repeats";
    }
}

TEST (NoteDivisions, NamesClampAndIndexOrderIsNotLengthOrder)
{
    EXPECT_EQ (divisionName (-5), "1/32");
    EXPECT_EQ (divisionName (99), "1/1");
    EXPECT_EQ (divisionName (4), "1/8T");
    // Index 4, an eighth triplet, lasts a third of a beat, less than index 3 before it.
    EXPECT_LT (divisionBeats (4), divisionBeats (3));
    EXPECT_FLOAT_EQ (divisionBeats (1), 1.0f / 6.0f);
    EXPECT_FLOAT_EQ (divisionBeats (8), 1.0f);
    EXPECT_FLOAT_EQ (divisionBeats (13), 4.0f);
    EXPECT_FLOAT_EQ (divisionBeats (200), 4.0f);
}
