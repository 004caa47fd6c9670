#pragma once

#include "dsp/FirOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <memory>

namespace lumvar
{
/** The "Tape" saturation curve: (2/pi) atan (pi/2 x). Its slope at zero is 1, so quiet signals keep their level,
    and it approaches +-1 like (2/pi) atan (x) does. */
inline float tapeShape (float x) noexcept
{
    constexpr float twoOverPi = 0.63661975f, halfPi = 1.5707964f;
    return twoOverPi * std::atan (halfPi * x);
}

/** "Overdrive" .. "Degrade": the drive stage's modes by index. */
const juce::StringArray& driveModeNames();

/** Output gain and the two first-order shelves that colour one drive mode at an amount and tone. */
struct DriveVoicing
{
    float outputDb = 0.0f;
    float lowShelfHz = 0.0f;
    float lowShelfDb = 0.0f;
    float highShelfHz = 0.0f;
    float highShelfDb = 0.0f;
};

/**
    Twelve saturation curves, each with its own tone voicing, run at four times the sample rate
    (or at the base rate in low-latency mode), followed by a DC blocker, two shelves and an output gain.
    Works on the first two channels of a block.
*/
class DriveStage
{
public:
    enum Mode
    {
        overdrive, tube, dynamic, adaptive, clip, rectify, xOver, punch, fold, crush, broken, degrade, numModes
    };

    /** The settings of one transfer curve, as derived from a mode and amount by setupShaper(). */
    struct Shaper
    {
        int mode = overdrive;
        float drive = 1.0f;
        float makeup = 1.0f;
        float ceiling = 1.0f;
        float bias = 0.0f;
        float biasShift = 0.0f;
        float step = 0.0f;

        float apply (float x) const noexcept;
    };

    /** First-order section in transposed direct form: y = b0 x + s, s = b1 x - a1 y. */
    struct ShelfCoefficients
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    };

    DriveStage();
    ~DriveStage();

    /** Owners pass max(maximum block size, 8192) as the capacity. Allocates; never call while processing. */
    void prepare (double sampleRate, int capacity);
    void reset();
    /** Starts the amount ramp from 0 again, as a newly prepared stage does; reset() keeps the ramp where it is. */
    void restartAmountRamp() noexcept { amountSmoother.setCurrentAndTargetValue (0.0f); }

    /** In place, any length (longer blocks run in chunks of the capacity). Owners clamp mode, amount and tone. */
    void process (juce::AudioBuffer<float>& buffer, int lowLatency, int mode, float amount, float tone);

    static Shaper setupShaper (int mode, float amount);
    static DriveVoicing voicing (int mode, float amount, float tone);
    static float degradeStep (float amount);
    static ShelfCoefficients shelfCoefficients (double sampleRate, float frequency, float gainDb, bool high);

    /** Latency in samples of the normal (4x) path [0] and of the low-latency path [1]; valid after prepare(). */
    int latency[2] { 0, 0 };

    /** Optional level source for "Dynamic", set by the owner before each block; ignored when it does not cover the block. */
    const juce::AudioBuffer<float>* detector = nullptr;

private:
    using Oversampler = FirOversampler;
    using Crossover = juce::dsp::LinkwitzRileyFilter<float>;

    struct Shelf
    {
        ShelfCoefficients c;
        float state[2] { 0.0f, 0.0f };
    };

    void processChunk (juce::AudioBuffer<float>& buffer, int start, int length, int channels,
                       int set, int mode, float amount);
    void processNormalised (juce::AudioBuffer<float>& buffer, int start, int length, int channels,
                            int set, int mode, float amount);
    void shaperLoop (juce::dsp::AudioBlock<float> block, int mode, float amount, int factor);
    void outputStage (juce::AudioBuffer<float>& buffer, int channels, int numSamples);

    double sampleRate = 44100.0;
    int blockCapacity = 0;
    std::array<std::array<std::unique_ptr<Oversampler>, 3>, 2> oversamplers;
    Shelf lowShelf, highShelf;
    float outputGain = 1.0f;
    juce::AudioBuffer<float> bandBuffers[3];
    juce::AudioBuffer<float> envelopeBuffer;
    Crossover lowSplit, highSplit, lowBandAllpass;
    float envelopeState[3][2] {};
    float dcX1[2] {}, dcY1[2] {};
    float degradeHold[2] {};
    float degradePhase = 0.0f;
    float followerAttack = 0.0f, followerRelease = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;

    JUCE_DECLARE_NON_COPYABLE (DriveStage)
};
} // namespace lumvar
