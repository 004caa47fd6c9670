#pragma once

#include "processor/LumvarAudioProcessor.h"

namespace lumvar::bench
{
/** Sets a parameter of either tree in its own units, as the host would; a missing one is left alone. */
inline void setParameter (LumvarAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.stateTree.getParameter (id);
    if (param == nullptr)
        param = p.effectTree.getParameter (id);
    if (param != nullptr)
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}
} // namespace lumvar::bench
