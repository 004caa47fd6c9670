#pragma once

#include "effects/Effect.h"
#include "dsp/Svf.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
/** Frequency shifter (type 18): single-sideband modulation from a 90-degree all-pass pair and a quadrature
    oscillator, with a delayed feedback that shifts each repeat again; the repeats keep to the band where the shift
    is exact. */
class FreqShift : public Effect
{
public:
    /** Four second-order all-pass sections in z squared, in series. */
    struct AllpassChain
    {
        float coefficient[4] {};
        float x1[4] {}, x2[4] {}, y1[4] {}, y2[4] {};

        float process (float x) noexcept;
        void reset() noexcept;
    };

    struct Channel
    {
        AllpassChain chainA, chainB;
        float previousA = 0.0f;
        SvfStage lowpass, highpass;   // band-limit what is fed back (only their first channel state is used)
        double phase = 0.0;
        std::vector<float> delayLine;
        int writeIndex = 0;
    };

    FreqShift (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    std::atomic<float>* indicator;
    ParameterView params;
    double sampleRate = 44100.0;
    Channel channels[2];
};
} // namespace lumvar
