#pragma once

#include "effects/ParameterView.h"
#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
class ModulationEngine;

/** Replays the last seconds slowed down up to 32 times at the same pitch, by reading analysed frames more slowly than they are written; optionally with random phase (type 46). */
class SpectralStretch : public SpectralEffect
{
public:
    SpectralStretch (ModulationEngine& engine, juce::String prefix);
    ~SpectralStretch() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

protected:
    void processSpectrum (SpectralFrame& frame) override;
    void onPrepare() override;
    void onReset() override;
    double extraTailSeconds() const override;

private:
    ParameterView params;
    std::array<PhaseVocoder, 2> analysers, synthesisers;
    int historyFrames = 1;
    std::int64_t framesWritten = 0;
    double readPosition = 0.0;
    std::array<std::vector<float>, 2> magnitudeHistory, frequencyHistory;
    std::vector<float> readMagnitudes, readFrequencies;
};
} // namespace lumvar
