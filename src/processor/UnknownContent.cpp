#include "processor/UnknownContent.h"

#include <vector>

namespace lumvar
{
namespace
{
size_t sizeOf (const juce::Identifier& name, const juce::var& value)
{
    if (const auto* block = value.getBinaryData())
        return (size_t) name.getCharPointer().sizeInBytes() + block->getSize() * 4 / 3;
    return (size_t) name.getCharPointer().sizeInBytes() + value.toString().getNumBytesAsUTF8() + 4;
}

/** The text size of a subtree, or more than limit once it passes limit or maxDepth; walks no further than that. */
size_t measure (const juce::ValueTree& tree, size_t limit, int maxDepth)
{
    // Most unknown content is one element without children, or arrives after the budget is spent.
    size_t total = (size_t) tree.getType().getCharPointer().sizeInBytes() * 2 + 5;
    if (total > limit)
        return limit + 1;
    std::vector<std::pair<juce::ValueTree, int>> pending { { tree, 1 } };
    while (! pending.empty())
    {
        auto [node, depth] = std::move (pending.back());
        pending.pop_back();
        if (depth > maxDepth)
            return limit + 1;
        if (depth > 1)
            total += (size_t) node.getType().getCharPointer().sizeInBytes() * 2 + 5;
        for (int i = 0; i < node.getNumProperties() && total <= limit; ++i)
        {
            const auto name = node.getPropertyName (i);
            total += sizeOf (name, node.getProperty (name));
        }
        if (total > limit)
            return limit + 1;
        for (const auto& child : node)
            pending.emplace_back (child, depth + 1);
    }
    return total;
}
} // namespace

bool UnknownContent::keep (const juce::ValueTree& child)
{
    static const juce::Identifier parameterType ("PARAM"), idProperty ("id");
    const auto bytes = measure (child, maxBytes - used, maxDepth);
    if (! fits (bytes))
        return false;
    // A later version's parameter is one entry like ours: a second one of an identifier is never ours.
    if (child.hasType (parameterType))
        if (const auto* id = child.getPropertyPointer (idProperty); id == nullptr || ! parameterIds.insert (id->toString()).second)
            return false;
    used += bytes;
    return true;
}

void UnknownContent::trimProperties (juce::ValueTree& root)
{
    // The version is overwritten by every capture; everything else on the root is written back as it is.
    static const juce::Identifier version ("stateVersion");
    for (int i = 0; i < root.getNumProperties();)
    {
        const auto name = root.getPropertyName (i);
        if (name == version)
        {
            ++i;
            continue;
        }
        const auto bytes = sizeOf (name, root.getProperty (name));
        if (fits (bytes))
        {
            used += bytes;
            ++i;
            continue;
        }
        root.removeProperty (name, nullptr);
    }
}
} // namespace lumvar
