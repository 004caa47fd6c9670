/*
 * Finishes the signal around the effect graph in two calls that must see the same block:
 * processInput() first stores the undriven input in a ring, then process() shapes the graph's
 * output and blends the delayed copy back in. The switches and the low-latency index are latched
 * in the first call and reused in the second, so the stages that run and the delay counted for
 * them agree. The ring's write position links the two, because readDry() counts back from where
 * writeDry() stopped. Parameters arrive as atomic pointers, and prepare() must have sized the ring
 * before any dry signal can be kept.
 */
#include "graph/MasterSection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumvar
{
namespace
{
// The order is the meaning: index 0 places the drive before the graph, and processInput() treats
// 0.5 and above as after it. The names go through CharPointer_UTF8 because juce::String expects
// plain ASCII from a bare char pointer.
const juce::StringArray& drivePositions()
{
    static const juce::StringArray names { juce::String (juce::CharPointer_UTF8 ("Drive \xe2\x86\x92 Effects")),
                                           juce::String (juce::CharPointer_UTF8 ("Effects \xe2\x86\x92 Drive")) };
    return names;
}

juce::String percentText (float v, int) { return juce::String (juce::roundToInt (v)) + "%"; }

juce::String hzText (float v, int) { return juce::String (juce::roundToInt (v)) + " Hz"; }

// Rounds before choosing the word, so -0.3 shows as "Flat" and not "Dark 0"; -30 gives "Dark 30",
// which toneFromText() turns back into -30.
juce::String toneText (float v, int)
{
    const int n = juce::roundToInt (v);
    if (n == 0)
        return "Flat";
    return (n < 0 ? "Dark " : "Thin ") + juce::String (std::abs (n));
}

// Reads the tone's own words back; a plain signed number is taken as it stands.
float toneFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.startsWithIgnoreCase ("Flat"))
        return 0.0f;
    // The word sets the sign and abs drops a typed one, so "Dark 30" and "Dark -30" both give -30.
    if (t.startsWithIgnoreCase ("Dark"))
        return -std::abs (t.substring (4).getFloatValue());
    if (t.startsWithIgnoreCase ("Thin"))
        return std::abs (t.substring (4).getFloatValue());
    return t.getFloatValue();
}

// An unbound parameter reads as 0, so a missing switch counts as off. Relaxed order is enough
// because each value is used by itself and guards no other data.
float read (const std::atomic<float>* p) noexcept { return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f; }

bool isOn (const std::atomic<float>* p) noexcept { return read (p) > 0.5f; }

// Graph latency the dry path always follows, whatever the rate: at least one second and at least 2^18 samples.
int graphLatencyHeadroom (double sampleRate) noexcept { return std::max ((int) sampleRate, 1 << 18); }

// Floor for the chunk size: with a host maximum of 512 the buffers still hold 8192 samples, so a
// longer block up to that size runs in one chunk.
constexpr int minimumCapacity = 8192;
} // namespace

void MasterSection::addParameters (params::Layout& layout)
{
    using namespace params;

    //                 identifier                display name             range or choices                           default  label  text
    addSwitch (layout, ids::masterDriveOn,       "Master Drive On",       false);
    addChoice (layout, ids::masterDriveMode,     "Master Drive Mode",     driveModeNames(),                          0);
    addFloat  (layout, ids::masterDriveAmount,   "Master Drive",          range (0.0f, 100.0f, 0.01f),               50.0f,  "%",   percentText);
    addFloat  (layout, ids::masterDriveTone,     "Master Drive Tone",     range (-100.0f, 100.0f, 0.01f),            0.0f,   {},    toneText, toneFromText);
    addChoice (layout, ids::masterDrivePosition, "Master Drive Position", drivePositions(),                          0);
    addSwitch (layout, ids::masterCompOn,        "Master Compress On",    false);
    addChoice (layout, ids::masterCompMode,      "Master Compress Mode",  compressorModeNames(),                     0);
    addFloat  (layout, ids::masterCompAmount,    "Master Compress",       range (0.0f, 100.0f, 0.01f),               50.0f,  "%",   percentText);
    addSwitch (layout, ids::masterBassOn,        "Clean Bass On",         false);
    // process() clamps the frequency to the same 40 to 1000 Hz, so a change to this range has to
    // be made there too.
    addFloat  (layout, ids::masterBassFreq,      "Clean Bass",            centredRange (40.0f, 1000.0f, 0.01f, 200.0f), 120.0f, "Hz", hzText);
    addSwitch (layout, ids::masterBassSolo,      "Clean Bass Solo",       false);
    addFloat  (layout, ids::masterMix,           "Master Mix",            range (0.0f, 100.0f, 0.01f),               100.0f, "%",   percentText);
    // The index is the law number mixChunk() compares against, and each name is the gain of both
    // sides at 50 %. Reordering the names would change the sound of stored settings.
    addChoice (layout, ids::masterMixLaw,        "Master Mix Law",        { "-6 dB", "-3 dB", "0 dB" },              0);
    addFloat  (layout, ids::magnitude,           "Magnitude",             range (0.0f, 100.0f, 0.01f),               100.0f, "%",   percentText);
}

//==============================================================================
void MasterSection::bindParameters (juce::AudioProcessorValueTreeState& stateTree)
{
    // The returned pointers refer to values owned by the state tree, which must therefore outlive
    // this object.
    auto raw = [&stateTree] (const char* id) -> Param { return stateTree.getRawParameterValue (id); };
    driveOn = raw (ids::masterDriveOn);
    driveMode = raw (ids::masterDriveMode);
    driveAmount = raw (ids::masterDriveAmount);
    driveTone = raw (ids::masterDriveTone);
    drivePosition = raw (ids::masterDrivePosition);
    compOn = raw (ids::masterCompOn);
    compMode = raw (ids::masterCompMode);
    compAmount = raw (ids::masterCompAmount);
    bassOn = raw (ids::masterBassOn);
    bassFreq = raw (ids::masterBassFreq);
    bassSolo = raw (ids::masterBassSolo);
    mix = raw (ids::masterMix);
    mixLaw = raw (ids::masterMixLaw);
}

void MasterSection::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    blockCapacity = std::max (maxBlock, minimumCapacity);

    // Both stages are prepared first because their latency entries size the dry ring just below.
    drive.prepare (sampleRate, blockCapacity);
    compressor.prepare (sampleRate, blockCapacity);

    // Sized for both stages at once, so switching either on later never eats into the graph's headroom.
    const int ownLatency = std::max (drive.latency[0], drive.latency[1])
                         + std::max (compressor.latency[0], compressor.latency[1]);
    // At 48 kHz the headroom is 262144 samples, as 2^18 exceeds one second; the one-second term
    // takes over above 262144 Hz.
    maxDryDelay = graphLatencyHeadroom (sampleRate) + ownLatency;
    // The extra capacity lets a block of that size be read at the largest delay: readDry() needs
    // block length plus delay to fit in the ring.
    ringLength = maxDryDelay + blockCapacity;
    dryRing.setSize (2, ringLength, false, false, true);
    dryBuffer.setSize (2, blockCapacity, false, false, true);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockCapacity, 2 };
    bassLow.prepare (spec);
    bassHigh.prepare (spec);
    bassLow.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    bassHigh.setType (juce::dsp::LinkwitzRileyFilterType::highpass);

    // Ramps last 20 ms, 960 samples at 48 kHz. Resetting a smoother also jumps it to its current
    // target, so a ramp in progress ends here.
    const int ramp = (int) std::floor (0.02 * sampleRate);
    mixSmoother.reset (ramp);
    outputGainSmoother.reset (ramp);

    // Comes last because setSize leaves old contents in the ring, and clearing needs the final
    // sizes.
    reset();
}

void MasterSection::reset()
{
    drive.reset();
    compressor.reset();
    // With the ring zeroed, the dry path gives silence until new input has travelled through the
    // whole delay.
    dryRing.clear();
    ringWrite = 0;
    bassLow.reset();
    bassHigh.reset();
}

// Uses the live switches and the requested setting, not the latched ones, so the result can run
// ahead of the audio until the next processInput(). Index 1 is the low-latency figure, and the
// drive's position makes no difference to the sum.
int MasterSection::getLatencySamples() const
{
    const int i = lowLatencyRequested.load() ? 1 : 0;
    return (isOn (driveOn) ? drive.latency[i] : 0) + (isOn (compOn) ? compressor.latency[i] : 0);
}

//==============================================================================
void MasterSection::processInput (juce::AudioBuffer<float>& view)
{
    juce::ScopedNoDenormals noDenormals;

    const int requested = lowLatencyRequested.load() ? 1 : 0;
    // A changed setting alters the delay, so the stages, dry ring and crossover start again from
    // silence. The index then stays fixed until the next processInput(), which keeps processing
    // and delay calculation on the same entry.
    if (requested != lowLatencyApplied)
    {
        lowLatencyApplied = requested;
        reset();
    }

    // process() relies on these copies both to run the stages and to add up their latency; reading
    // the parameters again there could delay the dry by a stage that did not run.
    driveActive = isOn (driveOn);
    compActive = isOn (compOn);
    // Latched with the switch, so a position change between the two calls never drives a block twice or not at all.
    drivePost = read (drivePosition) >= 0.5f;

    const int numSamples = view.getNumSamples();
    const int channels = std::min (view.getNumChannels(), 2);
    // Before prepare() the ring length is 0, and the wrap in writeDry() would divide by zero.
    if (numSamples > 0 && ringLength > 0)
        writeDry (view, channels, numSamples);

    if (driveActive && ! drivePost)
        applyDrive (view);
}

void MasterSection::writeDry (const juce::AudioBuffer<float>& view, int channels, int numSamples)
{
    // A block longer than the ring keeps only its newest samples; the older ones are overwritten anyway.
    const int skip = std::max (0, numSamples - ringLength);
    const int count = numSamples - skip;
    // Splits the copy at the ring's end. With length 10, write position 8 and 5 samples, 2 go to
    // positions 8 and 9, 3 go to 0 to 2, and the next write starts at 3.
    const int first = std::min (count, ringLength - ringWrite);
    // A buffer flagged as cleared needs no reading, but its zeros must still be written and the
    // position advanced, or the dry would slip in time.
    const bool silent = view.hasBeenCleared();

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* ring = dryRing.getWritePointer (ch);
        if (silent)
        {
            std::fill (ring + ringWrite, ring + ringWrite + first, 0.0f);
            std::fill (ring, ring + (count - first), 0.0f);
        }
        else
        {
            const auto* in = view.getReadPointer (ch, skip);
            std::copy (in, in + first, ring + ringWrite);
            std::copy (in + first, in + count, ring);
        }
    }
    ringWrite = (ringWrite + count) % ringLength;
}

void MasterSection::applyDrive (juce::AudioBuffer<float>& buffer)
{
    // The choice arrives as a float, so it is rounded and then limited to a valid mode index.
    const int mode = juce::jlimit (0, DriveStage::numModes - 1, juce::roundToInt (read (driveMode)));
    const float amount = juce::jlimit (0.0f, 1.0f, read (driveAmount) / 100.0f);
    const float tone = juce::jlimit (-1.0f, 1.0f, read (driveTone) / 100.0f);
    drive.process (buffer, lowLatencyApplied, mode, amount, tone);
}

void MasterSection::applyCompressor (juce::AudioBuffer<float>& buffer)
{
    const int mode = juce::jlimit (0, CompressorStage::numModes - 1, juce::roundToInt (read (compMode)));
    const float amount = juce::jlimit (0.0f, 1.0f, read (compAmount) * 0.01f);

    const int channels = std::min (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    auto energy = [&]
    {
        double sum = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch);
            for (int i = 0; i < numSamples; ++i)
                sum += (double) data[i] * (double) data[i];
        }
        return sum;
    };

    // Must be measured before the compressor overwrites the buffer in place; the second call of
    // the lambda below sees the result.
    const double in = energy();
    compressor.process (buffer, lowLatencyApplied, mode, amount);
    // Half the energy reads as about -3 dB. The input threshold avoids dividing by near silence
    // and also yields 0 for an empty block, while the 1e-30 floor keeps the logarithm finite when
    // the output is all zeros.
    gainReduction.store (in > numSamples * 1.0e-9 ? (float) (10.0 * std::log10 (std::max (1.0e-30, energy()) / in)) : 0.0f,
                         std::memory_order_relaxed);
}

void MasterSection::applyOutputGain (juce::AudioBuffer<float>& buffer, float outputGainDb)
{
    // Decibels to linear gain: -6 dB gives 10^-0.3, about 0.5.
    const float target = std::pow (10.0f, outputGainDb * 0.05f);
    outputGainSmoother.setTargetValue (target);

    // A settled gain is applied in one go, or skipped when it is within 1e-6 of unity.
    if (! outputGainSmoother.isSmoothing())
    {
        if (std::abs (target - 1.0f) > 1.0e-6f)
            buffer.applyGain (target);
        return;
    }

    const int channels = std::min (buffer.getNumChannels(), 2);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Drawn once per sample frame, outside the channel loop, so both channels get the same
        // gain and the ramp keeps its length.
        const float g = outputGainSmoother.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= g;
    }
}

void MasterSection::process (juce::AudioBuffer<float>& view, float outputGainDb, int graphLatency)
{
    juce::ScopedNoDenormals noDenormals;

    if (driveActive && drivePost)
        applyDrive (view);

    if (compActive)
        applyCompressor (view);
    else
        gainReduction.store (0.0f, std::memory_order_relaxed);

    // Runs before the dry is blended in, so the output gain scales the processed signal and leaves
    // the dry copy at its own level.
    applyOutputGain (view, outputGainDb);

    const int numSamples = view.getNumSamples();
    const int channels = std::min (view.getNumChannels(), 2);
    if (numSamples == 0 || channels == 0 || ringLength == 0)
        return;

    // Summed in 64 bits so a huge graph latency cannot overflow before the clamp, which also lifts
    // a negative total to 0.
    const long long total = (long long) graphLatency + (driveActive ? drive.latency[lowLatencyApplied] : 0)
                          + (compActive ? compressor.latency[lowLatencyApplied] : 0);
    const int delay = (int) std::clamp (total, 0LL, (long long) maxDryDelay);

    const bool bass = isOn (bassOn);
    const bool solo = bass && isOn (bassSolo);
    if (bass)
    {
        float f = read (bassFreq);
        f = f >= 40.0f ? std::min (f, 1000.0f) : 40.0f; // NaN lands on the lower bound
        // Coefficients are recalculated just on a change. The stored value starts at 0, below the
        // 40 Hz minimum, so the first block with Clean Bass on sets both filters.
        if (f != lastBassFreq)
        {
            bassLow.setCutoffFrequency (f);
            bassHigh.setCutoffFrequency (f);
            lastBassFreq = f;
        }
    }

    mixSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, read (mix) * 0.01f));
    const int law = juce::roundToInt (read (mixLaw));

    // Longer blocks than the capacity run in capacity-sized chunks, so they are aligned and mixed like any other.
    for (int start = 0; start < numSamples; start += blockCapacity)
    {
        const int length = std::min (blockCapacity, numSamples - start);
        // Tested per chunk because the mix ramp can finish in an earlier one. Clean Bass needs the
        // dry even at 100 % mix, as its low band comes from there.
        if (! bass && ! mixSmoother.isSmoothing() && mixSmoother.getTargetValue() >= 1.0f)
            break; // fully wet: the dry is not needed

        readDry (channels, numSamples, delay, start, length);
        mixChunk (view, channels, start, length, bass, solo, law);
    }

    if (bass)
    {
        bassLow.snapToZero();
        bassHigh.snapToZero();
    }
}

void MasterSection::readDry (int channels, int numSamples, int delay, int start, int length)
{
    // Sample j of the block meets the dry input of j - delay; what the ring no longer holds (blocks longer than
    // the ring minus the delay) reads as silence.
    const int lost = std::max (0, numSamples + delay - ringLength);
    // Takes the chunk's start off the lost samples. With a ring of 10, a block of 12 and a delay
    // of 2, 4 samples are lost, so a chunk at 0 opens with 4 zeros and one at 4 with none.
    const int silentCount = std::clamp (lost - start, 0, length);

    // The write position is already past this block, hence the step back by its full length as
    // well as the delay. With length 10, position 3, a block of 4 and delay 2, the result is -3,
    // which wraps to 7. The remainder of a negative number stays negative in C++, so the ring
    // length is added afterwards.
    long long pos = ((long long) ringWrite - numSamples - delay + start + silentCount) % ringLength;
    if (pos < 0)
        pos += ringLength;
    const int from = (int) pos;
    const int count = length - silentCount;
    const int first = std::min (count, ringLength - from);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = dryBuffer.getWritePointer (ch);
        const auto* ring = dryRing.getReadPointer (ch);
        std::fill (out, out + silentCount, 0.0f);
        std::copy (ring + from, ring + from + first, out + silentCount);
        std::copy (ring, ring + (count - first), out + silentCount + first);
    }
}

// Works on one aligned chunk in two steps: Clean Bass first rebuilds the wet from the dry's lows
// and the wet's highs, then the master mix blends the dry against that result.
void MasterSection::mixChunk (juce::AudioBuffer<float>& view, int channels, int start, int length, bool bass,
                              bool solo, int law)
{
    if (bass)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* dry = dryBuffer.getReadPointer (ch);
            auto* wet = view.getWritePointer (ch, start);
            for (int i = 0; i < length; ++i)
            {
                const float low = bassLow.processSample (ch, dry[i]);
                const float high = bassHigh.processSample (ch, wet[i]); // runs while soloed to stay current
                wet[i] = solo ? low : low + high;
            }
        }
        // Solo bypasses the master mix, and the mix ramp does not advance meanwhile.
        if (solo)
            return;
    }

    if (! mixSmoother.isSmoothing() && mixSmoother.getTargetValue() >= 1.0f)
        return;

    auto* wetL = view.getWritePointer (0, start);
    auto* wetR = channels > 1 ? view.getWritePointer (1, start) : nullptr;
    const auto* dryL = dryBuffer.getReadPointer (0);
    // The dry buffer has two channels whatever the view has, so this pointer is valid for mono
    // too, where it goes unused.
    const auto* dryR = dryBuffer.getReadPointer (1);

    for (int i = 0; i < length; ++i)
    {
        const float m = mixSmoother.getNextValue();
        float w, d;
        // The ends are set exactly, since the float cosine at half pi is not quite 0 and would
        // leak a trace of dry.
        if (m <= 0.0f)
        {
            w = 0.0f;
            d = 1.0f;
        }
        else if (m >= 1.0f)
        {
            w = 1.0f;
            d = 0.0f;
        }
        else if (law == 1)
        {
            // Equal power: at 50 % both gains are about 0.707, or -3 dB, and their squares add up
            // to 1.
            d = std::cos (m * juce::MathConstants<float>::halfPi);
            w = std::sin (m * juce::MathConstants<float>::halfPi);
        }
        else if (law == 2)
        {
            // Both sides stay at full level at 50 %, and just one falls on either side of it: at
            // 25 % the wet is 0.5 and the dry 1.
            w = std::min (2.0f * m, 1.0f);
            d = std::min (2.0f * (1.0f - m), 1.0f);
        }
        else
        {
            // Any other law value lands here: a linear blend whose gains add up to 1, each 0.5 or
            // -6 dB at the middle.
            w = m;
            d = 1.0f - m;
        }

        wetL[i] = d * dryL[i] + w * wetL[i];
        if (wetR != nullptr)
            wetR[i] = d * dryR[i] + w * wetR[i];
    }
}
} // namespace lumvar
