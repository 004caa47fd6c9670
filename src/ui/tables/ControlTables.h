#pragma once

#include "core/EffectTypes.h"
#include "ui/panel/ControlEntry.h"

#include <vector>

namespace lumvar::ui
{
/** The control list of the effect of one type in one slot, in display order: which parameters, with which
    captions, pages, spans, groups and pictures. Touches no parameter and no component; types 1, 59, 71 and 85
    lay out differently when `wide` is set. Type 0 and every value above 87 give an empty list. */
std::vector<ControlEntry> controlEntries (int slot, EffectType type, bool wide);

/** Draws one filter response into a box: pass 0 low-pass, 1 high-pass, 2 band-pass, 3 band-reject, 4 two peaks,
    5 a wide band; order is the steepness. The pictures of the tables draw through it. */
using FilterResponseDrawer = void (*) (juce::Graphics&, juce::Rectangle<float>, int pass, int order, juce::Colour);

/** Installs the painter the pictures draw with; until one is installed they draw nothing. Message thread. */
void setFilterResponseDrawer (FilterResponseDrawer) noexcept;
FilterResponseDrawer filterResponseDrawer() noexcept;
} // namespace lumvar::ui
