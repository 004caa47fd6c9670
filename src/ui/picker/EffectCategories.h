#pragma once

#include "core/EffectTypes.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace lumvar
{
struct CategoryEntry
{
    int type = 0;
    int variant = -1;        // -1: the type as such; 0, 1, 2: low-, band-, high-pass tile
    std::uint32_t colour = 0; // 0: the category's colour
};

struct EffectCategory
{
    const char* name = "";
    std::uint32_t colour = 0;
    std::vector<CategoryEntry> entries;
};

const std::vector<EffectCategory>& effectCategories();
juce::Colour typeColour (int type);

} // namespace lumvar
