/*
 * Checks the table behind the effect picker: the order and names of its categories, the category
 * each effect type falls in, the tiles of the Filter category and the colour given to a type. The
 * tests read static data, so they need neither a processor nor a window.
 */
#include "ui/picker/EffectCategories.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumvar;

TEST (EffectCategories, EveryTypeIsListedInExactlyOneCategory)
{
    const auto& cats = effectCategories();
    ASSERT_EQ (cats.size(), 8u);
    const char* names[] = { "EQ", "Filter", "Dynamics", "Utility", "Distortion", "Spectral", "Time & Space", "Modulation" };
    // A set, because one type may have several tiles in a category: the Filter types 2 to 5 and 49
    // have three each and still count once.
    std::map<int, std::set<size_t>> categoriesOfType;
    for (size_t i = 0; i < cats.size(); ++i)
    {
        EXPECT_STREQ (cats[i].name, names[i]);
        for (const auto& e : cats[i].entries)
            categoriesOfType[e.type].insert (i);
    }
    // Indexing the map adds an empty set for a type listed nowhere, so a missing type fails with
    // size 0.
    for (int t = 1; t <= pid::numEffectTypes; ++t)
        EXPECT_EQ (categoriesOfType[t].size(), 1u) << "type " << t;
    EXPECT_EQ (categoriesOfType.count (0), 0u);
}

TEST (EffectCategories, FilterTilesCarryThreeVariantsOfEachFilterType)
{
    const auto& filter = effectCategories()[1].entries;
    ASSERT_EQ (filter.size(), 21u);
    size_t i = 0;
    for (int t : { 2, 3, 4, 5, 49 })
        for (int v = 0; v < 3; ++v, ++i)
        {
            EXPECT_EQ (filter[i].type, t);
            EXPECT_EQ (filter[i].variant, v);
        }
    for (int t : { 72, 50, 51, 52, 10, 24 })
    {
        EXPECT_EQ (filter[i].type, t);
        EXPECT_EQ (filter[i++].variant, -1);
    }
}

TEST (EffectCategories, TypeColoursFollowCategoriesAndOwnColours)
{
    struct Case { int type; juce::uint32 argb; };
    const Case cases[] = {
        { 0, 0xff5aa9ff },  { 88, 0xff5aa9ff }, { -3, 0xff5aa9ff }, { 1, 0xffd8a24a },
        { 34, 0xffa3acbe }, { 35, 0xff9ed050 }, { 36, 0xff9ed050 }, { 7, 0xfff26b4b },
        { 49, 0xff5aa9ff }, { 8, 0xff4fd1c5 },  { 78, 0xffc38bff }, { 23, 0xfff0d04b },
    };
    for (const auto& c : cases)
        EXPECT_EQ (typeColour (c.type).getARGB(), c.argb) << "type " << c.type;
}
