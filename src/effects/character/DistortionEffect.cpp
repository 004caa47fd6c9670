/*
 * Runs a distortion in place, one chunk at a time: an optional low cut, an optional split to a
 * focus band, the shaping itself, the merge of that band and an optional high cut. Shaping is done
 * either by the shared drive stage or by one of the own voicings, which filter, clip and filter
 * again. Filters are designed again only when their settings move, and the own voicings are
 * delayed to match the drive stage's latency. Preparation must come first, because it sizes the
 * buffers and the delay ring.
 */
#include "effects/character/DistortionEffect.h"

#include "core/ParameterRows.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
const juce::StringArray& distortionModeNames()
{
    // Indices 0 to 11 select the drive stage's modes; the own voicings follow.
    static const juce::StringArray names = []
    {
        // A copy, so the drive stage's own list is not extended. The position in this list is the
        // stored mode index, so the order matters.
        auto all = driveModeNames();
        all.addArray ({ "Tube Pair", "Iron", "Crunch", "Heavy", "Zap", "Air" });
        return all;
    }();
    return names;
}

namespace
{
using namespace params;

juce::String driveText (float v) { return whole (v) + "%"; }

juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return whole (hz) + " Hz";
}

enum class P { mode, drive, tone, lowCut, highCut, enabled, focusLow, focusHigh, focusCut, count };

// Must keep the order of P, whose values index these rows.
const Row rows[] = {
    //        id           label          start      end      step    skew/centre default
    choice  ("mode",      "Mode",        distortionModeNames(), 0),
    linear  ("drive",     "Drive",        0.0f,     100.0f,  0.01f,              50.0f, driveText),
    linear  ("tone",      "Tone",      -100.0f,     100.0f,  0.01f,               0.0f),
    number  ("lowCut",    "Low Cut",     20.0f,    1000.0f,  0.1f,   0.3f,       20.0f, frequencyText),
    number  ("highCut",   "High Cut",  1000.0f,   20000.0f,  1.0f,   0.3f,    20000.0f, frequencyText),
    toggle  ("enabled",   "On", true),
    centred ("focusLow",  "Focus Low",   20.0f,   20000.0f,  0.1f, 632.0f,       20.0f, "", frequencyText),
    centred ("focusHigh", "Focus High",  20.0f,   20000.0f,  0.1f, 632.0f,    20000.0f, "", frequencyText),
    toggle  ("focusCut",  "Focus Cut", false),
};
// Catches a missing or extra row, but not two rows that have changed places.
static_assert (std::size (rows) == (size_t) P::count);

// The own voicings: both corners, then the eight amount-dependent values at amount 0, 0.25, 0.5, 0.75 and 1.
struct OwnModeRow
{
    float lowHz, highHz;
    float points[5][8];   // drive dB, output dB, bias, knee, pre low dB, pre high dB, post low dB, post high dB
};

// In each voicing the rows for amount 0 and 0.25 are equal. Over that first quarter only the
// dry/wet fade in processOwnMode moves, and the voicing starts to change after it.
const OwnModeRow ownModeVoicingTable[DistortionEffect::numOwnModes] = {
    { 67.7f, 5607.2f, {   // Tube Pair
        { -9.941f, 13.637f, 0.017f, 2.266f, -1.174f, -7.27f, -4.356f, 1.704f },
        { -9.941f, 13.637f, 0.017f, 2.266f, -1.174f, -7.27f, -4.356f, 1.704f },
        { 0.721f, 6.231f, 0.001f, 1.831f, -1.428f, -5.431f, -5.235f, -1.682f },
        { 9.927f, -0.475f, 0.051f, 1.536f, 1.342f, -2.774f, -9.076f, -5.943f },
        { 14.561f, -4.501f, 0.111f, 0.7f, 7.847f, -1.367f, -16.774f, -8.894f } } },
    { 190.8f, 3826.4f, {   // Iron
        { -19.534f, 21.624f, 0.001f, 1.848f, 22.612f, -8.569f, -21.668f, 7.348f },
        { -19.534f, 21.624f, 0.001f, 1.848f, 22.612f, -8.569f, -21.668f, 7.348f },
        { -14.145f, 17.099f, 0.0f, 1.713f, 23.616f, -19.039f, -20.855f, 17.06f },
        { -3.55f, 8.295f, 0.0f, 1.783f, 22.243f, -26.926f, -17.721f, 22.434f },
        { 8.729f, -0.312f, 0.001f, 1.755f, 19.61f, -26.684f, -14.931f, 16.607f } } },
    { 259.0f, 3074.9f, {   // Crunch
        { -1.121f, 6.025f, 0.002f, 1.101f, -11.714f, -12.879f, 11.174f, 11.894f },
        { -1.121f, 6.025f, 0.002f, 1.101f, -11.714f, -12.879f, 11.174f, 11.894f },
        { 11.974f, -4.139f, 0.027f, 1.544f, -12.964f, -14.743f, 12.168f, 12.789f },
        { 24.934f, -11.103f, 0.093f, 3.055f, -12.643f, -13.738f, 11.717f, 10.173f },
        { 38.094f, -17.352f, 0.0f, 6.992f, -12.363f, -14.869f, 11.9f, 7.412f } } },
    { 286.5f, 2455.4f, {   // Heavy
        { 13.62f, -13.104f, 0.359f, 1.001f, -22.55f, -19.8f, 22.391f, 19.302f },
        { 13.62f, -13.104f, 0.359f, 1.001f, -22.55f, -19.8f, 22.391f, 19.302f },
        { 23.928f, -21.487f, 0.371f, 1.035f, -22.408f, -20.581f, 22.23f, 19.896f },
        { 39.306f, -30.484f, 0.349f, 1.019f, -23.513f, -22.314f, 23.321f, 20.981f },
        { 50.0f, -36.116f, 0.367f, 30.0f, -15.057f, -17.795f, 23.604f, 19.67f } } },
    { 188.7f, 5185.6f, {   // Zap
        { -15.92f, 19.711f, 0.067f, 2.318f, -27.068f, 3.773f, 26.495f, -7.874f },
        { -15.92f, 19.711f, 0.067f, 2.318f, -27.068f, 3.773f, 26.495f, -7.874f },
        { 6.526f, 2.464f, 0.066f, 3.205f, -14.087f, -26.033f, 13.283f, 20.219f },
        { 25.479f, -9.3f, 0.004f, 24.924f, -16.617f, -16.462f, 15.281f, 7.237f },
        { 49.63f, -16.22f, 0.16f, 16.0f, -28.39f, 8.69f, 16.56f, -1.8f } } },
    { 231.9f, 3797.9f, {   // Air
        { -13.72f, 19.486f, 0.003f, 1.865f, -32.712f, 18.893f, 28.149f, -21.361f },
        { -13.72f, 19.486f, 0.003f, 1.865f, -32.712f, 18.893f, 28.149f, -21.361f },
        { -3.817f, 12.469f, 0.0f, 1.733f, -31.336f, 19.435f, 24.011f, -22.779f },
        { 6.105f, 5.546f, 0.006f, 1.581f, -28.658f, 20.934f, 19.189f, -23.775f },
        { 15.381f, -1.423f, 0.0f, 1.379f, -28.271f, 22.348f, 17.585f, -23.496f } } },
};

constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Second-order Butterworth cut, high-pass or low-pass.
void designCut (double sampleRate, float hz, bool highPass, double (&c)[5])
{
    // Kept just below half the sample rate, where the design would break down; at 48000 Hz the
    // limit is 23952 Hz.
    const double f = juce::jlimit (20.0, 0.499 * sampleRate, (double) hz);
    const double w = twoPi * f / sampleRate, cw = std::cos (w), alpha = std::sin (w) / 1.41421356;
    const double n = 1.0 + alpha;
    const double edge = highPass ? (1.0 + cw) : (1.0 - cw);
    // The results are stored as b0, b1, b2, a1, a2, all divided by a0, which is the order
    // Section::set reads.
    c[0] = c[2] = edge / 2.0 / n;
    c[1] = (highPass ? -edge : edge) / n;
    c[3] = -2.0 * cw / n;
    c[4] = (1.0 - alpha) / n;
}

// Cookbook shelf with a slope of Q 0.7.
void designShelf (double sampleRate, float hz, float gainDb, bool high, double (&c)[5])
{
    // A is the square root of the linear gain, so +6 dB gives about 1.41. At 0 dB A is 1, the
    // numerator equals the denominator, and the shelf passes its input unchanged.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double f = juce::jlimit (10.0, 0.45 * sampleRate, (double) hz);
    const double w = twoPi * f / sampleRate, cw = std::cos (w);
    const double beta = 2.0 * std::sqrt (A) * std::sin (w) / 1.4;
    const double s = high ? 1.0 : -1.0;   // flips the sign of the (A - 1) cos w terms
    const double a0 = (A + 1) - s * (A - 1) * cw + beta;
    c[0] = A * ((A + 1) + s * (A - 1) * cw + beta) / a0;
    c[1] = -2.0 * s * A * ((A - 1) + s * (A + 1) * cw) / a0;
    c[2] = A * ((A + 1) + s * (A - 1) * cw - beta) / a0;
    c[3] = 2.0 * s * ((A - 1) - s * (A + 1) * cw) / a0;
    c[4] = ((A + 1) - s * (A - 1) * cw - beta) / a0;
}

void sizeZeroed (juce::AudioBuffer<float>& buffer, int samples)
{
    // Sized for two channels whatever the input has, and reallocated only when the size differs.
    if (buffer.getNumChannels() != 2 || buffer.getNumSamples() != samples)
        buffer.setSize (2, samples);
    buffer.clear();
}
} // namespace

void DistortionEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Distortion", rows);
}

// Interpolates linearly between the two nearest of the five amount points; the corner frequencies
// stay fixed for a voicing. For Crunch at amount 0.6, x is 2.4, so i is 2 and f is 0.4, and the
// drive is 11.974 + 0.4 * 12.96 = about 17.16 dB.
DistortionEffect::ModeVoicing DistortionEffect::modeVoicing (int ownMode, float amount) noexcept
{
    const auto& row = ownModeVoicingTable[juce::jlimit (0, numOwnModes - 1, ownMode)];
    const float x = 4.0f * amount;
    // Stops at 3 so that i + 1 stays inside the table; amount 1 then reads the last point with f =
    // 1.
    const int i = juce::jlimit (0, 3, (int) x);
    const float f = juce::jlimit (0.0f, 1.0f, x - (float) i);
    float v[8];
    for (int k = 0; k < 8; ++k)
        v[k] = row.points[i][k] + f * (row.points[i + 1][k] - row.points[i][k]);
    return { row.lowHz, row.highHz, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] };
}

// Computes x / (1 + |x|^k)^(1/k), which is near x for small input and approaches 1 or -1 for large
// input. A larger k gives a sharper corner.
float DistortionEffect::softClip (float x, float k) noexcept
{
    const float ax = std::abs (x);
    // The same curve rearranged. With x at 1000 and k at 30, |x|^k would overflow a float and the
    // plain form would return 0; here the negative power shrinks towards 0 and the result stays
    // near 1.
    if (ax > 1.0f)
        return std::copysign (1.0f / std::pow (std::pow (ax, -k) + 1.0f, 1.0f / k), x);
    return x / std::pow (1.0f + std::pow (ax, k), 1.0f / k);
}

// Changes only the coefficients, so the filter's history carries on through a redesign.
void DistortionEffect::Section::set (const double (&c)[5]) noexcept
{
    b0 = (float) c[0]; b1 = (float) c[1]; b2 = (float) c[2]; a1 = (float) c[3]; a2 = (float) c[4];
}

void DistortionEffect::Section::runOver (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = run (x[i], ch);
    }
}

DistortionEffect::DistortionEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void DistortionEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    // At least 8192, which also keeps the chunk step in process above zero.
    capacity = juce::jmax (maxBlock, 8192);
    drive.prepare (sampleRate, capacity);
    // Read only after drive.prepare. The larger of the two latency settings sizes the ring, so
    // switching between them later needs no allocation.
    const int longest = juce::jmax (drive.latency[0], drive.latency[1], 0);
    focus.prepare (sampleRate, capacity, longest);
    // One slot more than the longest delay, so the slot read never coincides with the one just
    // written.
    ringLength = longest + 1;
    sizeZeroed (ownRing, ringLength);
    sizeZeroed (dryCopy, capacity);
    reset();
}

void DistortionEffect::reset()
{
    drive.reset();
    drive.restartAmountRamp();
    focus.reset();
    for (auto* s : { &lowCutSection, &highCutSection, &preLow, &preHigh, &postLow, &postHigh, &toneLow, &toneHigh })
        s->clear();
    for (int ch = 0; ch < 2; ++ch)
        dcX1[ch] = dcY1[ch] = 0.0f;
    ownRing.clear();
    ringWrite = 0;
    // Designs again at the next block, so that a reset instance matches a new one even for settings that moved by
    // less than the redesign tolerance.
    designedMode = designedAmount = designedTone = -1.0f;
    // A cut within its row's range never equals -1, so both are designed at the next chunk. For
    // the shelves it is the mode of -1 that forces this, as -1 is also a legal tone.
    designedLowCut = designedHighCut = -1.0f;
}

void DistortionEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    // Taken once per block, so all chunks of a block use the same latency setting.
    if (const int requested = requestedLowLatency.load(); requested != appliedLowLatency)
    {
        appliedLowLatency = requested;
        drive.reset();
    }

    // The focus band and the dry copy hold one chunk of the prepared capacity; longer blocks run in pieces.
    const int total = buffer.getNumSamples();
    // With a capacity of 8192, a block of 20000 samples runs as 8192, 8192 and 3616.
    for (int start = 0; start < total; start += capacity)
    {
        // Refers to the caller's samples without copying them, so the work stays in place.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (capacity, total - start));
        processChunk (chunk);
    }
}

void DistortionEffect::processChunk (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (n == 0 || channels == 0)
        return;

    const float lowCut = params.value (P::lowCut), highCut = params.value (P::highCut);
    double c[5];
    // Compared exactly, so a resting control costs no design work. While either cut reads NaN,
    // both are designed in every chunk.
    if (lowCut != designedLowCut || std::isnan (lowCut) || std::isnan (highCut))
    {
        designCut (sampleRate, lowCut, true, c);
        lowCutSection.set (c);
        designedLowCut = lowCut;
    }
    if (highCut != designedHighCut || std::isnan (lowCut) || std::isnan (highCut))
    {
        designCut (sampleRate, highCut, false, c);
        highCutSection.set (c);
        designedHighCut = highCut;
    }

    const int mode = params.choice (P::mode);
    // The control's lowest position is 20 Hz; the margin lets that position mean off.
    const bool cutLow = lowCut > 20.5f;
    const bool copied = cutLow && mode == DriveStage::dynamic && n <= dryCopy.getNumSamples();
    // Must come before the low cut, so that the detector can follow the signal with its low end
    // intact.
    if (copied)
        for (int ch = 0; ch < channels; ++ch)
            dryCopy.copyFrom (ch, 0, buffer, ch, 0, n);
    if (cutLow)
        lowCutSection.runOver (buffer, channels, n);

    const float focusLow = params.value (P::focusLow), focusHigh = params.value (P::focusHigh);
    const bool focused = FocusBand::active (focusLow, focusHigh);
    if (focused)
        focus.split (buffer, n, focusLow, focusHigh);
    // Set in every chunk, so a copy from an earlier mode or setting is never left in use. With a
    // focus band the full-band copy would not match the split signal, so none is given.
    drive.detector = copied && ! focused ? &dryCopy : nullptr;

    const float amount = juce::jlimit (0.0f, 1.0f, params.value (P::drive) / 100.0f);
    const float tone = juce::jlimit (-1.0f, 1.0f, params.value (P::tone) / 100.0f);
    // Modes after the drive stage's are renumbered from zero, so Tube Pair becomes own mode 0.
    if (mode < DriveStage::numModes)
        drive.process (buffer, appliedLowLatency, mode, amount, tone);
    else
        processOwnMode (buffer, n, mode - DriveStage::numModes, amount, tone);

    // Uses the same flag as the split, so the two stay paired. The latency passed holds for both
    // branches, because the own voicings are delayed to it.
    if (focused)
        focus.merge (buffer, n, drive.latency[appliedLowLatency], params.on (P::focusCut));
    // The top position, 20000 Hz, means off.
    if (highCut < 19999.0f)
        highCutSection.runOver (buffer, channels, n);
}

void DistortionEffect::designShelves (const ModeVoicing& v, float tone)
{
    double c[5];
    designShelf (sampleRate, v.lowHz, v.preLowDb, false, c);    preLow.set (c);
    designShelf (sampleRate, v.highHz, v.preHighDb, true, c);   preHigh.set (c);
    designShelf (sampleRate, v.lowHz, v.postLowDb, false, c);   postLow.set (c);
    designShelf (sampleRate, v.highHz, v.postHighDb, true, c);  postHigh.set (c);
    // The two tone shelves tilt in opposite directions: a tone of 0.5 gives -3 dB below and +3 dB
    // above, and 0 leaves both flat.
    designShelf (sampleRate, 448.0f, -6.0f * tone, false, c);   toneLow.set (c);
    designShelf (sampleRate, 1243.0f, 6.0f * tone, true, c);    toneHigh.set (c);
}

void DistortionEffect::processOwnMode (juce::AudioBuffer<float>& buffer, int n, int ownMode, float amount, float tone)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    const auto v = modeVoicing (ownMode, amount);
    // Changes under the tolerance keep the old shelves and are measured from the last design, so a
    // slow drift still triggers a redesign once it adds up. The clipper's values below are
    // refreshed in every chunk regardless.
    if ((float) ownMode != designedMode || std::abs (amount - designedAmount) > 0.0001f
        || std::abs (tone - designedTone) > 0.0001f)
    {
        designShelves (v, tone);
        designedMode = (float) ownMode;
        designedAmount = amount;
        designedTone = tone;
    }

    const float driveGain = dbToGainOrSilence (v.driveDb), outputGain = dbToGainOrSilence (v.outputDb);
    const float k = juce::jmax (v.knee, 0.5f), bias = v.bias;
    // What the clipper gives for silence with the bias applied; subtracting it keeps silence at
    // zero.
    const float y0 = softClip (bias, k);
    // A central difference over 0.002 around the bias. The bias moves the working point to a
    // flatter part of the curve, and dividing by this slope restores the small-signal level.
    const float slope = (softClip (bias + 0.001f, k) - softClip (bias - 0.001f, k)) / 0.002f;
    const float norm = 1.0f / juce::jmax (slope, 0.000001f);   // silence stays silence, small signals unity
    // Pole of the filter that removes the offset an asymmetric clip produces. It puts the corner
    // at about 5 Hz, and at 48000 Hz R is about 0.99935.
    const auto R = (float) (1.0 - 31.41592653589793 / sampleRate);
    // Fades in over the first quarter: amount 0.1 gives 0.4 wet, and 0.25 and above are fully wet.
    const float wet = juce::jlimit (0.0f, 1.0f, 4.0f * amount);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        float px = dcX1[ch], py = dcY1[ch];
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            // The shelves before the clipper decide which bands are driven hardest; those after it
            // rebalance the result, so the order cannot be swapped.
            const float a = preHigh.run (preLow.run (in, ch), ch);
            const float s = (softClip (a * driveGain + bias, k) - y0) * norm;
            const float y = s - px + R * py;
            px = s;
            py = y;
            const float b = toneHigh.run (toneLow.run (postHigh.run (postLow.run (y, ch), ch), ch), ch);
            // At wet 0 this returns the input exactly, before the latency delay.
            x[i] = in + (b * outputGain - in) * wet;
        }
        // Kept for the next chunk, which would otherwise start with a jump.
        dcX1[ch] = px;
        dcY1[ch] = py;
    }

    // Delayed to the drive stage's latency, so that every mode reports the same.
    const int d = juce::jlimit (0, ringLength - 1, drive.latency[appliedLowLatency]);
    if (d < 1)
        return;
    for (int i = 0; i < n; ++i)
    {
        // Adding ringLength keeps the dividend from going negative. With a length of 65, a write
        // position of 10 and a delay of 64, it reads slot 11, written 64 samples earlier.
        const int r = (ringWrite + ringLength - d) % ringLength;
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            ownRing.setSample (ch, ringWrite, x[i]);
            x[i] = ownRing.getSample (ch, r);
        }
        // Moves once per sample frame, after all channels, so that both channels share one
        // position.
        ringWrite = (ringWrite + 1) % ringLength;
    }
}
} // namespace lumvar
