/*
 * Holds the picker's ordered list of categories and derives each effect type's colour from it.
 * Both are built once, on first use: typeColour() builds its table from effectCategories(), so the
 * list is complete, leftovers included, before a colour is read. An entry's own colour wins over
 * its category's, and 0 means it has none.
 */
#include "ui/picker/EffectCategories.h"

#include <array>

namespace lumvar
{
namespace
{
constexpr std::uint32_t defaultTypeColour = 0xff5aa9ff;
constexpr std::uint32_t ownUtilityColour = 0xffa3acbe;
constexpr std::uint32_t ownSpectralColour = 0xff9ed050;

std::vector<CategoryEntry> plainEntries (std::initializer_list<int> types)
{
    std::vector<CategoryEntry> entries;
    for (auto t : types)
        entries.push_back ({ t, -1, 0 });
    return entries;
}

std::vector<EffectCategory> buildCategories()
{
    std::vector<EffectCategory> cats;

    auto eqEntries = plainEntries ({ 1, 27, 28, 29, 79 });
    // Listed under EQ but keeps the Utility colour, the same value as that category's.
    eqEntries.push_back ({ 34, -1, ownUtilityColour });
    cats.push_back ({ "EQ", 0xffd8a24a, std::move (eqEntries) });

    std::vector<CategoryEntry> filterEntries;
    // Five types times three variants gives 15 tiles, grouped by type.
    for (auto t : { 2, 3, 4, 5, 49 })
        for (int v = 0; v < 3; ++v)
            filterEntries.push_back ({ t, v, 0 });
    for (const auto& e : plainEntries ({ 72, 50, 51, 52, 10, 24 }))
        filterEntries.push_back (e);
    cats.push_back ({ "Filter", 0xff5aa9ff, std::move (filterEntries) });

    cats.push_back ({ "Dynamics", 0xfff0d04b, plainEntries ({ 6, 32, 80, 75, 59, 63, 64, 33, 70, 23 }) });
    cats.push_back ({ "Utility", 0xffa3acbe, plainEntries ({ 17, 30, 31 }) });

    auto distortion = plainEntries ({ 7, 87, 74, 73, 62, 16, 19, 67, 76, 77 });
    distortion.push_back ({ 35, -1, ownSpectralColour });
    distortion.push_back ({ 36, -1, ownSpectralColour });
    cats.push_back ({ "Distortion", 0xfff26b4b, std::move (distortion) });

    cats.push_back ({ "Spectral", 0xff9ed050, plainEntries ({ 40, 45, 41, 43, 48, 39, 44, 47, 38, 37, 42, 46 }) });
    cats.push_back ({ "Time & Space", 0xff4fd1c5,
                      plainEntries ({ 8, 84, 85, 60, 71, 9, 81, 61, 53, 26, 15, 25, 68, 14, 65, 55, 54, 58 }) });
    cats.push_back ({ "Modulation", 0xffc38bff,
                      plainEntries ({ 11, 69, 86, 12, 13, 83, 66, 20, 82, 21, 22, 18, 56, 57, 78 }) });

    // Any type no category lists still has to be reachable in the picker.
    std::array<bool, pid::numEffectTypes + 1> listed {};
    // The isEffectType() test comes before the type is used as an index.
    for (const auto& c : cats)
        for (const auto& e : c.entries)
            if (isEffectType (e.type))
                listed[(size_t) e.type] = true;
    // Index 3 is Utility because of the push order above: EQ, Filter, Dynamics, Utility. Inserting
    // a category before it would send the leftovers elsewhere.
    for (int t = 1; t <= pid::numEffectTypes; ++t)
        if (! listed[(size_t) t])
            cats[3].entries.push_back ({ t, -1, 0 });

    return cats;
}

std::array<std::uint32_t, pid::numEffectTypes + 1> buildColourTable()
{
    std::array<std::uint32_t, pid::numEffectTypes + 1> table;
    table.fill (defaultTypeColour);
    // A type listed several times takes the colour of its last entry; the three variants of a
    // filter agree, so order does not matter there.
    for (const auto& c : effectCategories())
        for (const auto& e : c.entries)
            if (isEffectType (e.type))
                table[(size_t) e.type] = e.colour != 0 ? e.colour : c.colour;
    return table;
}
} // namespace

const std::vector<EffectCategory>& effectCategories()
{
    static const std::vector<EffectCategory> categories = buildCategories();
    return categories;
}

juce::Colour typeColour (int type)
{
    static const auto table = buildColourTable();
    // Type 0 passes this check and reads slot 0, which exists because the table has one slot more
    // than there are types.
    if (type < 0 || type > pid::numEffectTypes)
        return juce::Colour (defaultTypeColour);
    return juce::Colour (table[(size_t) type]);
}
} // namespace lumvar
