#pragma once

#include "core/EffectTypes.h"
#include "effects/EffectDescriptor.h"
#include "processor/EffectParameterHost.h"
#include "core/ParameterHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lumvar::test
{
/** A parameter layout on a host of its own, as the effect tree holds it: the parameters keep the order in
    which they were added, and are looked up by their identifiers without the prefix. */
class TypeLayout
{
public:
    using FamilyAdder = bool (*) (params::Layout&, int type, const juce::String& prefix);

    /** What a family's dispatch adds for one type under the slot's prefix; claimed says whether it took the type. */
    TypeLayout (FamilyAdder add, int type, int slot) : prefix (effectParamPrefix (slot, (EffectType) type))
    {
        params::Layout layout;
        claimed = add (layout, type, prefix);
        host (std::move (layout));
    }

    TypeLayout (juce::String prefixToUse, params::Layout layout) : prefix (std::move (prefixToUse))
    {
        host (std::move (layout));
    }

    const juce::Array<juce::AudioProcessorParameter*>& all() const { return processor.getParameters(); }
    int size() const { return all().size(); }

    juce::RangedAudioParameter& at (int index) const { return *dynamic_cast<juce::RangedAudioParameter*> (all()[index]); }
    juce::String idAt (int index) const { return at (index).getParameterID().fromFirstOccurrenceOf (prefix, false, false); }

    int indexOf (const juce::String& id) const
    {
        for (int i = 0; i < size(); ++i)
            if (idAt (i) == id)
                return i;
        return -1;
    }

    /** Identifiers without the prefix, in the order they were added. */
    std::vector<juce::String> ids() const
    {
        std::vector<juce::String> result;
        for (int i = 0; i < size(); ++i)
            result.push_back (idAt (i));
        return result;
    }

    /** Whole identifiers, prefix included, in the order they were added. */
    juce::StringArray fullIds() const
    {
        juce::StringArray result;
        for (auto* p : all())
            result.add (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->getParameterID());
        return result;
    }

    juce::RangedAudioParameter* get (const juce::String& id) const { return tree->getParameter (prefix + id); }

    /** A float parameter, seen through the base that makes its overrides public. */
    juce::RangedAudioParameter& number (const juce::String& id) const
    {
        auto* p = get (id);
        if (dynamic_cast<juce::AudioParameterFloat*> (p) == nullptr)
            throw std::runtime_error (("no float parameter " + prefix + id).toStdString());
        return *p;
    }

    juce::AudioParameterChoice& choice (const juce::String& id) const
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (get (id));
        if (p == nullptr)
            throw std::runtime_error (("no choice parameter " + prefix + id).toStdString());
        return *p;
    }

    float defaultValue (const juce::String& id) const
    {
        auto* p = get (id);
        return p->convertFrom0to1 (p->getDefaultValue());
    }

    /** The text shown for a value in the parameter's own units, after the parameter has snapped it. */
    juce::String textOf (const juce::String& id, float value) const
    {
        auto* p = get (id);
        return p == nullptr ? "<missing>" : p->getText (p->convertTo0to1 (value), 0);
    }

    juce::String defaultText (const juce::String& id) const
    {
        auto* p = get (id);
        return p->getText (p->getDefaultValue(), 0);
    }

    /** The value, in the parameter's own units, that a typed text reads as. */
    float valueOf (const juce::String& id, const juce::String& text) const
    {
        auto* p = get (id);
        return p->convertFrom0to1 (p->getValueForText (text));
    }

    const juce::String prefix;
    bool claimed = false;
    EffectParameterHost processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;

private:
    void host (params::Layout layout)
    {
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "LumvarEffects", std::move (layout));
    }
};

/** What a family's rows add for one type; false (and nothing added) for a type of another family. */
template <EffectFamily family>
bool addFamilyParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    const auto* row = findEffectDescriptor (type);
    if (row == nullptr || row->family != family)
        return false;
    row->addParameters (layout, prefix);
    return true;
}

/** One family's types under one slot's prefix. */
template <TypeLayout::FamilyAdder add, int slot>
struct FamilyLayout : TypeLayout
{
    explicit FamilyLayout (int type) : TypeLayout (add, type, slot) {}
    using TypeLayout::TypeLayout;
};

/** The type was claimed and added parameters, each version 1 under the prefix and, given a word, named with the
    word and a blank first. Which identifiers, in which order, tests/data/parameter-ids.txt holds. */
inline void expectAddedUnderPrefix (const TypeLayout& layout, const char* word = nullptr)
{
    EXPECT_TRUE (layout.claimed);
    EXPECT_GT (layout.size(), 0);
    for (int i = 0; i < layout.size(); ++i)
    {
        EXPECT_EQ (layout.at (i).getVersionHint(), 1) << layout.at (i).getParameterID();
        EXPECT_TRUE (layout.at (i).getParameterID().startsWith (layout.prefix)) << layout.at (i).getParameterID();
        if (word != nullptr)
        {
            EXPECT_TRUE (layout.at (i).getName (100).startsWith (juce::String (word) + " ")) << layout.at (i).getName (100);
        }
    }
}

/** The parameter is there under the display name, and is a switch exactly when switchDefault is 0 (off) or 1 (on). */
inline void expectNameAndSwitch (const TypeLayout& layout, const juce::String& id, const juce::String& name,
                                 int switchDefault)
{
    auto* p = layout.get (id);
    ASSERT_NE (p, nullptr) << id;
    EXPECT_EQ (p->getName (100), name);
    auto* snapped = dynamic_cast<SnappedBool*> (p);
    EXPECT_EQ (snapped != nullptr, switchDefault >= 0) << name;
    if (snapped != nullptr)
    {
        EXPECT_EQ (p->getDefaultValue(), (float) switchDefault) << name;
    }
}

/** A choice of size entries whose default is defaultIndex, shown as its own text, with these texts at these places. */
inline void expectChoices (const TypeLayout& layout, const juce::String& id, int size, int defaultIndex,
                           const std::vector<std::pair<int, const char*>>& texts)
{
    auto* p = dynamic_cast<juce::AudioParameterChoice*> (layout.get (id));
    ASSERT_NE (p, nullptr) << layout.prefix << id;
    EXPECT_EQ (p->choices.size(), size) << id;
    EXPECT_EQ (p->getIndex(), defaultIndex) << id;
    EXPECT_EQ (p->getCurrentValueAsText(), p->choices[defaultIndex]) << id;
    for (const auto& [index, text] : texts)
        EXPECT_EQ (p->choices[index], text) << layout.prefix << id << " " << index;
}

/** From one below the first type to one past the last, a type that is none of the family's (each with a type)
    is left alone and adds nothing. */
template <typename Layout, typename FamilyTypes>
void expectOtherTypesLeft (const FamilyTypes& familyTypes)
{
    std::set<int> own;
    for (const auto& t : familyTypes)
        own.insert (t.type);

    for (int type = -1; type <= pid::numEffectTypes + 1; ++type)
    {
        if (own.count (type) != 0)
            continue;
        const Layout layout (type);
        EXPECT_FALSE (layout.claimed) << type;
        EXPECT_TRUE (layout.ids().empty()) << type;
    }
}
} // namespace lumvar::test
