#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvar
{
/** The plain form of an effect whose only fast path is its level maths: the same pass, with the library's
    logarithm and power in place of the fast runs (the effect's protected `render (buffer, exactLevels)`). */
template <typename EffectClass>
class ExactLevelsReference final : public EffectClass
{
public:
    using EffectClass::EffectClass;

    void process (juce::AudioBuffer<float>& buffer) override { this->render (buffer, true); }
};
} // namespace lumvar
