#pragma once

#include "dsp/Svf.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace lumvar
{
/** Channel vocoder whose carrier is its own oscillator bank and noise (type 57). The input, summed to mono,
    shapes 8 to 32 carrier bands by its band envelopes; the output replaces the input on both channels. */
class VocoderEffect : public Effect
{
public:
    VocoderEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    static const juce::StringArray& chordChoices();
    /** Each text is the decimal band count: the pictures parse it. */
    static const juce::StringArray& bandChoices();

    /** MIDI note name with sharps, note 60 reading "C3". */
    static juce::String noteName (float value, int maximumStringLength);

    /** Four band-group levels (dB) in one published float: 6 bits each, 1 dB steps from -72 to -9 dB. */
    static float packBandLevels (const float* levelsDb) noexcept;
    /** Group index (0..3) of a published float back in dB; the reading rule of the pictures. */
    static float unpackBandLevel (float packed, int index) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    static constexpr int maxBands = 32;

private:
    /** Two identical stages in series per band, stored band by band so that one sample runs every band at once.
        The output taken is a mix of the stage's band, low and input: k x band (band-pass), low, or the high-pass
        x - k x band - low. Bands beyond the designed count have all coefficients 0: their output is 0. */
    struct Bank
    {
        float a1[maxBands] {}, a2[maxBands] {}, a3[maxBands] {};
        float bandMix[maxBands] {}, lowMix[maxBands] {}, inputMix[maxBands] {};
        float s1[2][maxBands] {}, s2[2][maxBands] {};

        void design (int band, const SvfStage& stage, int kind) noexcept;
        void silence (int band) noexcept;
        void clear() noexcept;
    };

    void runBands (int numSamples, float flatten, bool breathing, float breathScale) noexcept;
    void designBands (int count, float shift, float lowHz, float highHz, float formant, float resonance, bool openEdges);
    void processChunk (float* const* channels, int numChannels, int start, int numSamples);
    void publish() noexcept;
    float nextWhite() noexcept;

    ParameterView params;
    Bank breathBank;
    float breathNoise = 0.0f;
    int kind[maxBands] {};   // 0 band-pass, 1 low-pass, 2 high-pass
    float bandGain[maxBands] {};
    double sampleRate = 44100.0;

    // The inputs of the last design; a band count of 0 means nothing is designed.
    int designedCount = 0;
    float designedShift = 0.0f, designedFormant = 0.0f, designedResonance = -1.0f;
    bool designedOpenEdges = false;
    float designedLow = 0.0f, designedHigh = 0.0f;

    Bank modulatorBank, carrierBank;
    float edgeGain[maxBands] {};   // the high band's cut when the edges are open
    float bandScale[maxBands] {};  // edge gain times band gain
    std::array<std::atomic<float>*, 4> indicators {};
    float envelope[maxBands] {};
    float carrierPower[maxBands] {};
    double voicePhase[4] {};
    std::uint32_t random = 0x9E3779B9u;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> glide { 1.0f };

    // Per-block constants of the band loop.
    float attack = 0.0f, release = 0.0f, powerCoefficient = 0.0f, outputGain = 1.0f;

    // One block's mono input, carrier and breath noise.
    std::vector<float> modulatorBlock, carrierBlock, breathBlock;
};
} // namespace lumvar
