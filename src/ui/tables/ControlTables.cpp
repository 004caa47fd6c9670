/*
 * Turns an effect type and a slot into the ordered list of entries for its controls.
 * controlEntries makes the parameter prefix and hands it to one builder per type or family;
 * builders such as compEntries then use the helpers here, which join the prefix to each short name
 * to form a parameter id. Entries can also carry picture functions, which run later and paint
 * through one shared drawer. That drawer is the only state kept here.
 */
#include "ui/tables/TableBuilders.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// Shared by all the pictures and not synchronised, so it must be set and read on one thread.
FilterResponseDrawer responseDrawer = nullptr;

void drawResponse (juce::Graphics& g, juce::Rectangle<float> box, int responsePass, int order, juce::Colour colour)
{
    // Tested at each paint, so entries built before a drawer is installed start drawing once it
    // is.
    if (responseDrawer != nullptr)
        responseDrawer (g, box, responsePass, order, colour);
}

int clampedIndex (int index, const std::vector<int>& passes) noexcept
{
    // Needs a non-empty list: with no passes the upper limit would be -1, below the lower one.
    // With three passes, index 5 gives 2 and -1 gives 0.
    return juce::jlimit (0, (int) passes.size() - 1, index);
}

/** The type parameter's raw value as a choice index, halves to the even neighbour; anything non-finite is 0. */
int choiceOfLiveValue (float live) noexcept
{
    // The limit comes before the cast, since converting a float beyond int's range is undefined.
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4; a negative result is left for
    // clampedIndex to raise to 0.
    return std::isfinite (live) ? (int) std::nearbyint (juce::jlimit (-1.0e6f, 1.0e6f, live)) : 0;
}
} // namespace

void setFilterResponseDrawer (FilterResponseDrawer drawer) noexcept { responseDrawer = drawer; }
FilterResponseDrawer filterResponseDrawer() noexcept { return responseDrawer; }

// The id is a plain join, so the prefix must bring its own separator. Unlike entryWithTooltip,
// this leaves labelled and the tooltip at their defaults.
ControlEntry plainEntry (const juce::String& prefix, const juce::String& name, const juce::String& label, int page)
{
    ControlEntry e;
    e.paramId = prefix + name;
    e.label = label;
    e.page = page;
    return e;
}

Entries plainEntries (const juce::String& prefix, std::initializer_list<NamedRow> rows)
{
    Entries list;
    list.reserve (rows.size());
    for (const auto& row : rows)
        list.push_back (plainEntry (prefix, row.name, row.label));
    return list;
}

Entries plainEntriesOf (const juce::String& prefix, EffectType type, std::span<const TypedRow> rows)
{
    Entries list;
    // One table can serve several types: only this type's rows are kept, in table order, and a
    // type without rows gives an empty list.
    for (const auto& row : rows)
        if (row.type == type)
            list.push_back (plainEntry (prefix, row.name, row.label));
    return list;
}

Entries tippedEntries (const juce::String& prefix, std::span<const TippedRow> rows)
{
    Entries list;
    list.reserve (rows.size());
    // The row texts are converted explicitly as UTF-8, which keeps characters outside ASCII
    // intact.
    for (const auto& row : rows)
        list.push_back (entryWithTooltip (prefix, row.name, juce::String::fromUTF8 (row.label), row.page,
                                          juce::String::fromUTF8 (row.tooltip)));
    return list;
}

ControlEntry entryWithTooltip (const juce::String& prefix, const juce::String& name, const juce::String& label,
                               int page, const juce::String& tooltip)
{
    ControlEntry e;
    e.paramId = prefix + name;
    e.label = label;
    e.page = page;
    e.tooltip = tooltip;
    e.labelled = true;
    return e;
}

ControlEntry entryWithTooltip (const juce::String& prefix, const juce::String& name, const juce::String& label,
                               int page, const juce::String& tooltip, const juce::String& group, bool newRow)
{
    auto e = entryWithTooltip (prefix, name, label, page, tooltip);
    e.group = group;
    e.newRow = newRow;
    return e;
}

ControlEntry entryWithTooltip (const juce::String& prefix, const juce::String& name, const juce::String& label,
                               int page, const juce::String& tooltip, int span)
{
    auto e = entryWithTooltip (prefix, name, label, page, tooltip);
    e.span = span;
    return e;
}

// Gives a filter's type and slope entries matching pictures. passes holds one response per type
// choice; an empty list leaves both entries untouched. typeEntry must already have its paramId.
void typeAndSlopePictures (ControlEntry& typeEntry, ControlEntry& slopeEntry, std::vector<int> passes)
{
    if (passes.empty())
        return;

    // Each picture keeps its own copy of the passes, because it runs after this call has returned.
    // The order is fixed at 4 here, so only the shape changes with the choice.
    typeEntry.picture = [passes] (juce::Graphics& g, juce::Rectangle<float> box, int choice, juce::Colour colour, float)
    {
        drawResponse (g, box, passes[(size_t) clampedIndex (choice, passes)], 4, colour);
    };
    slopeEntry.picture = [passes] (juce::Graphics& g, juce::Rectangle<float> box, int choice, juce::Colour colour,
                                   float live)
    {
        // The shape follows the type's live value and the steepness follows this entry's own
        // choice: choices 0, 1 and 2 give orders 2, 4 and 6.
        drawResponse (g, box, passes[(size_t) clampedIndex (choiceOfLiveValue (live), passes)], 2 * choice + 2,
                      colour);
    };
    // Ties the slope picture's live value to the type parameter. The id is copied now, so a later
    // change to typeEntry is not followed.
    slopeEntry.liveParamId = typeEntry.paramId;
}

ControlEntry::Picture cutSlopePicture (int responsePass)
{
    return [responsePass] (juce::Graphics& g, juce::Rectangle<float> box, int choice, juce::Colour colour, float)
    {
        // Choices 0, 1 and 2 give orders 1, 2 and 4; anything outside is limited to the nearer
        // end.
        static constexpr int orders[] = { 1, 2, 4 };
        drawResponse (g, box, responsePass, orders[juce::jlimit (0, 2, choice)], colour);
    };
}

// An unknown id yields the first entry, so the name must match a row exactly. The list must not be
// empty, and the reference lasts only until the list grows or is destroyed.
ControlEntry& findEntry (Entries& entries, const juce::String& prefix, const juce::String& name)
{
    jassert (! entries.empty());
    const auto id = prefix + name;
    for (auto& e : entries)
        if (e.paramId == id)
            return e;
    return entries.front();
}

std::vector<ControlEntry> controlEntries (int slot, EffectType type, bool wide)
{
    if (! isEffectType (type))
        return {};

    const auto prefix = effectParamPrefix (slot, type);
    using namespace pid;
    // With no default label, a compiler can warn when a new type has no case here. Types that
    // share a builder without passing the type on get the same controls under their own prefixes.
    switch (type)
    {
        case eq:            return eqEntries (prefix, wide);
        case lowshelf:
        case bell:
        case highshelf:     return shelfBellEntries (prefix);
        case toneeq:        return toneEqEntries (prefix);
        case midicc:        return midiCcEntries (prefix);

        case filterclean:
        case filterladder:
        case filterdiode:
        case filtersk:
        case filter101:     return filterEntries (prefix);
        case twinfilter:    return twinFilterEntries (prefix);
        case notch:         return notchEntries (prefix);
        case dualfilter:    return dualFilterEntries (prefix);
        case formant:       return formantEntries (prefix);
        case comb:          return combEntries (prefix);
        case resonator:     return resonatorEntries (prefix);

        case comp:          return compEntries (prefix);
        case compress:      return compressEntries (prefix);
        case pummel:        return pummelEntries (prefix);
        case loudness:      return loudnessEntries (prefix);
        case multiband:     return multibandEntries (prefix, wide);
        case limiter:       return limiterEntries (prefix);
        case clipper:       return clipperEntries (prefix);
        case gate:          return gateEntries (prefix);
        case duck:          return duckEntries (prefix);
        case transient:     return transientEntries (prefix);

        case utility:       return stereoUtilityEntries (prefix);
        case gain:          return gainEntries (prefix);
        case pan:           return panKnobEntries (prefix);

        case sat:           return saturateEntries (prefix);
        case valve:         return valveEntries (prefix);
        case distortion:    return distortionEntries (prefix);
        case overload:      return overloadEntries (prefix);
        case wavefolder:    return wavefolderEntries (prefix);
        case crush:         return bitcrushEntries (prefix);
        case tape:          return tapeEntries (prefix);
        case vinyl:         return vinylEntries (prefix);
        case noise:         return noiseEntries (prefix);
        case magnetic:      return magneticEntries (prefix);

        case rotate:
        case twist:
        case bandpass:
        case spcomp:
        case corrupt:
        case lofi:
        case spread:
        case smear:
        case spreverb:
        case scatter:
        case cascade:
        case stretch:
        case spshift:
        case mirror:        return spectralEntries (prefix, type);

        case delay:         return delayEntries (prefix);
        case twintap:       return twinTapEntries (prefix);
        case splinter:      return splinterEntries (prefix, wide);
        case plate:         return plateEntries (prefix);
        case echochamber:   return echoChamberEntries (prefix, wide);
        case dubecho:
        case reverb:
        case spring:
        case reflect:
        case shimmer:
        case granular:
        case pitch:
        case octaver:
        case stutter:
        case shuffle:
        case reverse:
        case slow:
        case varispeed:     return timePlainEntries (prefix, type);

        case chorus:
        case flanger:       return chorusEntries (prefix);
        case phaser:        return phaserEntries (prefix);
        // Tremolo and autopan share one builder and differ only in the last argument.
        case tremolo:       return panEntries (prefix, 0);
        case autopan:       return panEntries (prefix, 1);
        case doubler:       return doublerEntries (prefix);
        case swirl:         return swirlEntries (prefix);
        case throb:         return throbEntries (prefix);
        case ensemble:
        case rotary:
        case ringmod:
        case freqshift:
        case fm:
        case vocoder:
        case wobble:        return modulationPlainEntries (prefix, type);

        case none:          break;
    }
    return {};
}
} // namespace lumvar::ui
