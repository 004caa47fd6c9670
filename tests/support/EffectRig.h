#pragma once

#include "effects/EffectFactory.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/ProcessorRig.h"

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace lumvar::test
{
/**
    The complex amplitude of the component at the frequency in a channel's samples from start, over the whole
    number of periods that fits into length samples (-1: to the end), so that a steady tone is measured without
    leakage. Its phase is relative to a cosine starting at sample start.
*/
inline std::complex<double> componentAt (const juce::AudioBuffer<float>& buffer, int channel, double frequency,
                                         double sampleRate, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    const double periods = std::floor (length * frequency / sampleRate);
    if (periods >= 1.0)
        length = (int) std::lround (periods * sampleRate / frequency);
    const auto* x = buffer.getReadPointer (channel, start);
    std::complex<double> sum;
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    for (int i = 0; i < length; ++i)
        sum += (double) x[i] * std::polar (1.0, -w * i);
    return 2.0 * sum / (double) length;
}

inline double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double frequency, double sampleRate,
                           int start = 0, int length = -1)
{
    return std::abs (componentAt (buffer, channel, frequency, sampleRate, start, length));
}

/**
    A whole processor whose slot holds the effect type under test, so that the type's modulation targets are
    live and publish the parameters. Effects are built on its engine with the slot's prefix and run directly.
*/
class EffectRig
{
public:
    explicit EffectRig (EffectType effectType, int slotIndex = 0, double sampleRate = 48000.0, int blockSize = 512)
        : type (effectType), slot (slotIndex), prefix (effectParamPrefix (slotIndex, effectType)),
          rate (sampleRate), block (blockSize)
    {
        setId (slotPrefix (slot) + "type", (float) type);
        publish();
    }

    ModulationEngine& engine() { return processor.modulation; }

    /** Sets the effect's parameter (its name without the prefix) in its own units and publishes it. */
    bool set (const juce::String& name, float value)
    {
        const bool found = setId (prefix + name, value);
        publish();
        return found;
    }

    /** Sets the effect's parameter at a proportion 0..1 of its range, as a host would, without publishing. */
    void setNormalised (const juce::String& name, float proportion)
    {
        if (auto* param = findParameter (processor, prefix + name))
            param->setValueNotifyingHost (proportion);
    }

    /** The names (without the prefix) of every parameter the type adds, in the order it adds them. */
    std::vector<juce::String> parameterNames()
    {
        std::vector<juce::String> names;
        for (auto* p : processor.effectTree.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (ranged->getParameterID().startsWith (prefix))
                    names.push_back (ranged->getParameterID().substring (prefix.length()));
        return names;
    }

    /** Overwrites a target's published value, as a modulation pass could; it holds until the next publish. */
    void modulate (const juce::String& name, float value)
    {
        if (auto* t = engine().findTarget (prefix + name))
        {
            t->value.store (value);
            engine().requestPass (*t);
        }
    }

    /** One full modulation pass: every live target publishes its parameter's value. */
    void publish() { processor.modulation.process (0, true); }

    /** A new effect on this slot's targets, prepared at the rig's rate and block size. */
    template <typename EffectClass, typename... Extra>
    std::unique_ptr<EffectClass> make (Extra&&... extra)
    {
        auto effect = std::make_unique<EffectClass> (engine(), prefix, std::forward<Extra> (extra)...);
        effect->prepare (rate, block);
        return effect;
    }

    /** The factory's effect for the rig's type, published to and prepared as the graph would. */
    std::unique_ptr<Effect> create (int maxBlock = 0)
    {
        auto effect = createEffect (type, prefix, engine(), processor.tempo, nullptr);
        if (effect != nullptr)
        {
            publish();   // values an effect asked for at construction, such as per-channel ones, are now current
            effect->prepare (rate, maxBlock > 0 ? maxBlock : block);
        }
        return effect;
    }

    /** The signal processed in chunks of the block size (0: the rig's), the effect's state carrying over. */
    juce::AudioBuffer<float> render (Effect& effect, const juce::AudioBuffer<float>& input, int chunk = 0) const
    {
        chunk = chunk > 0 ? chunk : block;
        juce::AudioBuffer<float> output (input);
        for (int start = 0; start < output.getNumSamples(); start += chunk)
        {
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                           juce::jmin (chunk, output.getNumSamples() - start));
            effect.process (view);
        }
        return output;
    }

    double sampleRate() const { return rate; }
    int blockSize() const { return block; }

    LumvarAudioProcessor processor;
    const EffectType type;
    const int slot;
    const juce::String prefix;   // slot.N.key.

private:
    bool setId (const juce::String& id, float value)
    {
        auto* param = findParameter (processor, id);
        if (param == nullptr)
            return false;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        return true;
    }

    double rate;
    int block;
};
} // namespace lumvar::test
