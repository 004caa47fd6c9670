#pragma once

#include "dsp/LinkwitzRileyPair.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace lumvar
{
/** "Squash", "Maximizer", "Multiband", "Overkill": the compressor stage's modes by index. */
const juce::StringArray& compressorModeNames();

/**
    One-knob dynamics: a wide-band soft-knee compressor, a look-ahead peak maximizer and two three-band
    compressors, all driven by one amount from 0 to 1. Works on the first two channels of a block.
*/
class CompressorStage
{
public:
    enum Mode { squash, maximizer, multiband, overkill, numModes };

    /** One point of the gain curve: lift and threshold in dB, slope = 1 / ratio, mix 0..1 of the curve's effect. */
    struct CurveParams
    {
        float lift = 0.0f;
        float threshold = 0.0f;
        float slope = 1.0f;
        float mix = 1.0f;
    };

    using Table9 = std::array<float, 9>;

    CompressorStage();

    /** Owners pass max(maximum block size, 8192) as the capacity. Allocates; never call while processing. */
    void prepare (double sampleRate, int capacity);
    void reset();
    /** Starts the amount ramp from 0 again, as a newly prepared stage does; reset() keeps the ramp where it is. */
    void restartAmountRamp() noexcept { amountSmoother.setCurrentAndTargetValue (0.0f); }

    /** In place, any length (longer blocks run in chunks of the capacity). Owners clamp mode and amount and pass
        their low-latency flag as the latency index. */
    void process (juce::AudioBuffer<float>& buffer, int latencyIndex, int mode, float amount);

    /** Output level in dB of the curve for an input level in dB. */
    static float curveGain (float levelDb, const CurveParams& p);
    static CurveParams curveParams (int mode, int band, float amount);
    static float interpolate9 (const Table9& table, float amount);

    /** Look-ahead latency in samples: [0] normal, [1] low latency; valid after prepare(). */
    int latency[2] { 0, 0 };

    /** The loudness effect's voicing of "Multiband" and "Overkill"; set by the owner after each prepare(). */
    bool loudnessVoicing = false;

private:
    void maximize (juce::AudioBuffer<float>&, int start, int length, int channels, int index, float amount);
    void squashChunk (juce::AudioBuffer<float>&, int start, int length, int channels, float amount);
    void compressBands (juce::AudioBuffer<float>&, int start, int length, int channels, int mode, float amount);
    void setCrossovers (int mode);

    double sampleRate = 44100.0;
    int blockCapacity = 0;
    // The look-ahead: each channel's last maxLookAhead inputs, then the current chunk's.
    std::vector<float> lookAheadLine[2];
    int maxLookAhead = 1;
    int currentLookAhead = 0;
    juce::AudioBuffer<float> keyBuffer;
    juce::AudioBuffer<float> bandBuffers[3];
    juce::AudioBuffer<float> gainBuffer;   // each band's envelope, then its gain, over one chunk
    LinkwitzRileyPair lowXover, highXover, highXoverAllpass;
    float bandEnvelope[3] { 1.0e-12f, 1.0e-12f, 1.0e-12f };
    int crossoverMode = -1;
    float tiltState[2] {};
    float maximizerGain = 1.0f;
    std::vector<float> peakWindow;
    int windowIndex = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;

    JUCE_DECLARE_NON_COPYABLE (CompressorStage)
};
} // namespace lumvar
