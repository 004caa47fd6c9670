/*
 * Builds float, choice and switch parameters and hands them to a parameter layout. Each add
 * function creates the parameter on the heap, keeps a reference, moves ownership into the layout
 * and returns the reference. The move leaves the object where it is, so the reference holds for as
 * long as the parameter's owner keeps it alive.
 */
#pragma once

#include "core/ParameterIds.h"

#include <functional>

namespace lumvar::params
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ToText = std::function<juce::String (float value, int maximumStringLength)>;
using FromText = std::function<float (const juce::String& text)>;

// A skew of 1 is linear; below 1 the low end of the range gets more of the control's travel.
inline juce::NormalisableRange<float> range (float start, float end, float interval, float skew = 1.0f)
{
    return { start, end, interval, skew };
}

/** A range whose normalised midpoint sits at centre. */
inline juce::NormalisableRange<float> centredRange (float start, float end, float interval, float centre)
{
    juce::NormalisableRange<float> r (start, end, interval);
    // The centre must lie strictly between start and end, as the skew comes from the logarithm of
    // its proportion. For 0 to 100 with centre 25 the skew is log 0.5 / log 0.25 = 0.5, and 0.25
    // to the power 0.5 puts 25 at the midpoint.
    r.setSkewForCentre (centre);
    return r;
}

inline juce::AudioParameterFloat& addFloat (Layout& layout, const juce::String& id, const juce::String& name,
                                            juce::NormalisableRange<float> r, float defaultValue,
                                            const juce::String& label = {}, ToText toText = nullptr,
                                            FromText fromText = nullptr)
{
    auto attributes = juce::AudioParameterFloatAttributes().withLabel (label);
    // Without a function the attribute stays unset and JUCE's own text conversion applies.
    if (toText)
        attributes = attributes.withStringFromValueFunction (std::move (toText));
    if (fromText)
        attributes = attributes.withValueFromStringFunction (std::move (fromText));
    auto p = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, r, defaultValue, attributes);
    // Taken before the move below, which leaves p null.
    auto& ref = *p;
    layout.add (std::move (p));
    return ref;
}

inline juce::AudioParameterChoice& addChoice (Layout& layout, const juce::String& id, const juce::String& name,
                                              const juce::StringArray& choices, int defaultIndex,
                                              const juce::String& label = {})
{
    // The default is an index into choices, not a normalised value.
    auto p = std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex,
                                                           juce::AudioParameterChoiceAttributes().withLabel (label));
    auto& ref = *p;
    layout.add (std::move (p));
    return ref;
}

inline SnappedBool& addSwitch (Layout& layout, const juce::String& id, const juce::String& name, bool on)
{
    auto p = makeBoolParameter (id, name, on);
    auto& ref = *p;
    layout.add (std::move (p));
    return ref;
}
} // namespace lumvar::params
