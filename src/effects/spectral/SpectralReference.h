#pragma once

#include "core/EffectTypes.h"
#include "dsp/RealFft.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

#include <array>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace lumvar
{
/**
    The spectral family written plainly: one short-time Fourier chain sample by sample and frame by frame (periodic
    Hann window in and out, hop N / 4, overlap-add), and each type's bin processing as one function over the frame,
    bin by bin, reading the same parameters as the effect. It shares the effects' transform (RealFft), their phase
    maths (the branch-free atan2 and sine of dsp/FastTrig.h, scalar here, in lanes there) and the functions a type
    evaluates in a fast form of its own (the compressor's level and gain, the twist's mapping): which bins are
    peaks, where a partial lands and which bins a selection takes all hang on those values, so the comparison holds
    the kernels and not the maths. Tests hold the effects' kernels to it; nothing else runs it.
*/
class SpectralReference : public Effect
{
public:
    /** A spectral type. The stretch and the lofi have none: their bins take no path of their own beside the chain
        and the phase vocoder, which the others hold; a type without a form here leaves its frames as they are. */
    SpectralReference (EffectType type, ModulationEngine& engine, const juce::String& prefix);
    ~SpectralReference() override;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return stft.fftSize; }
    void setLowLatency (bool shouldBeLow) override { lowLatency = shouldBeLow; }

    /** What a type's bin processing sees of the chain. */
    struct Chain
    {
        double sampleRate = 44100.0;
        int fftSize = 2048, hopSize = 512, numBins = 1025;
        float binHz = 21.5f, magnitudeScale = 1.0f;
        std::uint32_t randomState = 0;
        float nextRandom() noexcept;
    };

    /** One type's processing of a frame: both channels' bins 0 to N / 2, in place. */
    struct Form
    {
        virtual ~Form() = default;
        virtual void prepare (const Chain&) {}
        virtual void reset (Chain&) {}
        virtual void frame (std::array<std::complex<float>*, 2> channels, Chain&) = 0;
    };

private:
    void processFrame();

    std::unique_ptr<Form> form;
    Chain stft;
    std::array<RealFft, 2> transforms;
    std::vector<float> window;
    std::array<std::vector<float>, 2> inputFifo, outputAccumulator;
    float synthesisGain = 1.0f;
    bool lowLatency = false;
    int writePosition = 0, hopCounter = 0;
};

/** The reference of one type, built as its effect is, from the engine and the prefix. */
template <EffectType type>
class SpectralReferenceOf : public SpectralReference
{
public:
    SpectralReferenceOf (ModulationEngine& engine, const juce::String& prefix) : SpectralReference (type, engine, prefix) {}
};
} // namespace lumvar
