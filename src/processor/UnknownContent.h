#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <set>

namespace lumvar
{
/** What a state holds that this version does not know (parameters, elements and root attributes of a later
    version) is kept so that it is written back, but only within a small size and depth, and never twice: the
    rest is dropped when the state is applied, so that no state grows from one save to the next. */
class UnknownContent
{
public:
    static constexpr size_t maxBytes = 64 * 1024;
    static constexpr int maxDepth = 4;

    /** True when the unknown child of a state's root is kept; each kept one counts against the budget. */
    bool keep (const juce::ValueTree& child);

    /** Removes the root's attributes, other than the version, that no longer fit the budget. */
    void trimProperties (juce::ValueTree& root);

    size_t bytesKept() const { return used; }

private:
    bool fits (size_t bytes) const { return bytes <= maxBytes - used; }

    size_t used = 0;
    std::set<juce::String> parameterIds;
};
} // namespace lumvar
