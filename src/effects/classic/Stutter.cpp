/*
 * Repeats a recorded stretch of the input in one of two ways, chosen per block by the free switch.
 * In slice mode process() watches a beat grid sample by sample, startRepeat() begins a capture,
 * and once the slice is full nextRepeat() sets up each pass that readLoop() and repeatEnvelope()
 * then play. In free mode processFree() records high-passed input and cycles each channel through
 * one period of its own frequency. Both modes share the recording, the crossfade buffer and the
 * state, so a mode change drops to idle. prepare() has to come before process(), since it sizes
 * the buffers.
 */
#include "effects/classic/Stutter.h"

#include "core/EffectTypes.h"
#include "core/ParameterRows.h"
#include "dsp/FeedbackTail.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
// Lengths count quarter-note beats: 1/64 is 4/64 = 0.0625, and a triplet is two thirds of its
// plain note, so 1/64T is 0.0625 * 2/3 = 1/24.
const NoteDivision stutterExtraDivisions[numStutterExtraDivisions] = {
    { "1/64", 0.0625f }, { "1/64T", 1.0f / 24.0f }, { "1/128", 0.03125f }, { "1/128T", 1.0f / 48.0f }, { "1/256", 0.015625f },
};

namespace
{
using namespace params;

// The 14 note divisions, then the stutter's own shorter rows.
const juce::StringArray& sliceChoices()
{
    static const juce::StringArray names = []
    {
        auto s = noteDivisionChoices();
        // Appended after the shared rows, because rowBeats() tells the two tables apart by row
        // number alone.
        for (const auto& row : stutterExtraDivisions)
            s.add (row.name);
        return s;
    }();
    return names;
}

// "Off" takes row 0 and shifts the slice rows up by one, which is why process() looks up rowBeats
// (every - 1).
const juce::StringArray& everyChoices()
{
    static const juce::StringArray names = []
    {
        juce::StringArray s { "Off" };
        s.addArray (sliceChoices());
        return s;
    }();
    return names;
}

// 5 Hz to 1600 Hz in equal ratios across the travel, with no step.
juce::NormalisableRange<float> freqRange()
{
    // The ratio 320 is 1600 / 5. Halfway, p = 0.5 gives 5 * sqrt (320), about 89.4 Hz, so the
    // default of 90 sits near the centre of the travel.
    return { 5.0f, 1600.0f,
             [] (float, float, float p) { return 5.0f * std::pow (320.0f, p); },
             [] (float, float, float v) { return std::log (v / 5.0f) / std::log (320.0f); },
             [] (float start, float end, float v) { return juce::jlimit (start, end, v); } };
}

// Indexes the rows below, so both must keep the same order; the static_assert catches a differing
// count but not a swap.
enum class P { repeat, division, gate, fade, pitch, reverse, enabled, every, free, freq, count };

const Row rows[] = {
    //      id          label           start   end    step    skew  default
    toggle ("repeat",   "Repeat", false),
    choice ("division", "Slice",        sliceChoices, 2),
    number ("gate",     "Gate",         0.05f,  1.0f,  0.001f, 1.0f, 1.0f),
    number ("fade",     "Fade",         0.0f,   1.0f,  0.001f, 1.0f, 0.0f),
    number ("pitch",    "Pitch/Repeat", -12.0f, 12.0f, 0.01f,  1.0f, 0.0f),
    toggle ("reverse",  "Reverse", false),
    toggle ("enabled",  "On", true),
    choice ("every",    "Every",        everyChoices, 0),
    toggle ("free",     "Free", false),
    custom ("freq",     "Freq",         freqRange, 90.0f),
};
static_assert (std::size (rows) == (size_t) P::count);

// Length in beats of a slice row. With 14 shared divisions, row 14 is 1/64 and row 18 is 1/256; a
// higher row stays at 1/256 instead of reading past the table.
double rowBeats (int row) noexcept
{
    if (row < numNoteDivisions)
        return divisionBeats (row);
    return stutterExtraDivisions[std::min (row - numNoteDivisions, numStutterExtraDivisions - 1)].beats;
}

constexpr double sqrt2 = 1.4142135623730951;

/** The dry sample moved by the gain towards the wet one; at full gain the wet sample itself, so that every repeat
    of a slice comes out bit for bit alike whatever input it replaces. */
float towards (float dry, float wet, float gain) noexcept { return gain == 1.0f ? wet : dry + (wet - dry) * gain; }
} // namespace

void Stutter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Stutter", rows);
}

// The transport is held by reference and must outlive the effect. P::freq is named separately
// because processFree() reads it per channel.
Stutter::Stutter (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport)
    : tempo (transport), params (engine, prefix, rows, { P::freq })
{
}

// Reallocates only when a size changes; otherwise reset() just rewinds and leaves old samples in
// the recording. Slice mode tolerates that because a capture overwrites the whole slice before a
// repeat reads it.
void Stutter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int length = std::max ((int) std::ceil (4.0 * sampleRate), 1);
    if (length != recordLength || recording.getNumChannels() != 2)
    {
        recordLength = length;
        recording.setSize (2, recordLength);
        recording.clear();
    }
    // One sample more than the rounded-up 2.5 ms fade: at 48 kHz the fade is 120 samples, so a
    // full fade fits.
    const int capacity = std::max ((int) std::ceil (0.0025 * sampleRate) + 1, 1);
    if (capacity != crossfadeCapacity || crossfade.getNumChannels() != 2)
    {
        crossfadeCapacity = capacity;
        crossfade.setSize (2, crossfadeCapacity);
        crossfade.clear();
    }
    reset();
}

void Stutter::reset()
{
    state = idle;
    // Makes the next block take its grid position afresh, as if the sample before it had just been
    // seen.
    lastGrid = lastEvery = unset;
    crossfadeLength = 0;
    freeWriteCount = 0;
    freeRead[0] = freeRead[1] = 0.0;
    hpS1[0] = hpS1[1] = hpS2[0] = hpS2[1] = 0.0;
    ownBeat = 0.0;
    fadeOutPosition = 0;
    position = 0;
    repeatIndex = 0;
    active = false;
}

// Zero until a slice is complete or a free loop runs. After that the slice or loop time is the
// period, and 1 - fade the gain from one pass to the next.
double Stutter::getTailSeconds() const
{
    if (! active)
        return 0.0;
    return feedbackTailSeconds (tailTime, 1.0 - juce::jlimit (0.0, 1.0, (double) params.value (P::fade)));
}

// Numbers the retrigger slots so that a changed value marks a new slot. With 4 beats to the bar
// and slots of 3, a bar has ceil (4 / 3) = 2 slots: beat 3 gives 1, and beat 4 gives 2 although
// the second slot lasted one beat. The 1e-9 terms let a beat that rounding left just under a line
// count as on it. A length of zero gives a constant 0, so nothing retriggers.
std::int64_t Stutter::everyIndex (double beat, double everyBeats, double barBeats) const noexcept
{
    if (everyBeats <= 0.0)
        return 0;
    // The grid restarts at every bar line; the bar's last slot is cut short by its end.
    const auto bar = (std::int64_t) std::floor (beat / barBeats + 1.0e-9);
    const auto slots = (std::int64_t) std::ceil (barBeats / everyBeats - 1.0e-9);
    const auto slot = (std::int64_t) std::floor (std::max (beat - (double) bar * barBeats, 0.0) / everyBeats + 1.0e-9);
    return std::min (slot, slots - 1) + bar * slots;
}

// Product of a fade-in from the start of the repeat, a fade-out that reaches zero at gatedLength,
// and the repeat's gain. With a fade of 120 samples, position 60 of a long slice gives 0.5 times
// repeatGain.
float Stutter::repeatEnvelope() const noexcept
{
    if (position >= gatedLength)
        return 0.0f;
    const auto fade = (float) fadeLength;
    return std::min ((float) (gatedLength - position) / fade, 1.0f) * std::min ((float) position / fade, 1.0f)
           * repeatGain;
}

// Reads output sample k of the slice by linear interpolation. Speed changes the reading rate, not
// the repeat's duration: at speed 2 the slice passes twice, since fmod wraps the position.
float Stutter::readLoop (int channel, double k) const noexcept
{
    double p = std::fmod (k * speed, (double) sliceLength);
    if (reversed)
        p = sliceLength - 1 - p;
    // Reversing turns a fractional position past the last sample slightly negative, so it is
    // pulled back to 0.
    p = juce::jlimit (0.0, (double) (sliceLength - 1), p);
    const int i = (int) p;
    const int j = i + 1 < sliceLength ? i + 1 : i;
    const auto f = (float) (p - i);
    const float* rec = recording.getReadPointer (channel);
    return rec[i] + (rec[j] - rec[i]) * f;
}

// Starts recording a new slice. The capture flag means that a repeat is sounding and has to be
// crossfaded into the live input.
void Stutter::startRepeat (bool capture, double sliceBeats, double bpm)
{
    const int newSlice = (int) juce::jlimit ((long) 1, (long) recordLength, std::lround (sliceBeats * 60.0 / bpm * sampleRate));
    int newFade = (int) std::lround (0.0025 * sampleRate);
    // The fade is held to a quarter of the slice, so a 100-sample slice fades over 25 samples. It
    // stays at least 1 because it is used as a divisor.
    newFade = newFade < 1 ? 1 : std::min (newFade, std::max (newSlice / 4, 1));

    crossfadeLength = 0;
    if (capture)
    {
        // The repeat being replaced continues into the new capture's fade-in.
        crossfadeLength = std::min (crossfadeCapacity, newFade);
        // This must happen before the fields below change: readLoop() and repeatEnvelope() still
        // need the old slice length and fade, and the capture will overwrite the recording. The
        // envelope is frozen at its present value for the whole crossfade.
        const float g = repeatEnvelope();
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < crossfadeLength; ++k)
                crossfade.setSample (c, k, readLoop (c, position + k) * g);
    }
    sliceLength = newSlice;
    fadeLength = newFade;
    tailTime = (float) (sliceLength / sampleRate);
    position = 0;
    state = capturing;
}

// Fixes the settings of repeat k, so pitch, fade, gate and direction change only between repeats.
void Stutter::nextRepeat (int k)
{
    repeatIndex = k;
    position = 0;
    // Pitch adds up by repeat: at +12 semitones, repeats 1, 2 and 3 run at 2, 4 and 8 times the
    // speed, and later ones stay at 8.
    speed = juce::jlimit (0.125, 8.0, std::pow (2.0, params.value (P::pitch) * k / 12.0));
    // Repeat 1 is already attenuated: a fade of 0.5 gives 0.5, then 0.25.
    repeatGain = std::pow (1.0f - juce::jlimit (0.0f, 1.0f, params.value (P::fade)), (float) k);
    // The gate cannot close below two fades, so both ramps have room: 1500 samples at a gate of
    // 0.05 would be 75, which is raised to 240 with a 120-sample fade.
    gatedLength = (int) juce::jlimit ((long) std::min (sliceLength, 2 * fadeLength), (long) sliceLength,
                                      std::lround (sliceLength * (double) params.value (P::gate)));
    reversed = params.on (P::reverse);
}

void Stutter::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = std::min (buffer.getNumChannels(), 2);
    if (n == 0)
        return;
    const int numSamples = buffer.getNumSamples();
    // With a mono buffer both pointers lead to the same channel.
    float* data[2] = { buffer.getWritePointer (0), buffer.getWritePointer (n - 1) };

    const double bpm = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0);
    const double beatsPerSample = bpm / (sampleRate * 60.0);
    const double sliceBeats = rowBeats (params.truncatedChoice (P::division));
    const int every = params.truncatedChoice (P::every);
    const double everyBeats = every <= 0 ? 0.0 : rowBeats (every - 1);
    const bool host = tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed);
    const double startBeat = host ? tempo.ppq.load (std::memory_order_relaxed) : ownBeat;
    // The own clock advances even while the host's position is used, and takes over when the host
    // stops or gives no position.
    ownBeat += numSamples * beatsPerSample;

    // Taken one sample before the block, so a block that begins exactly on a grid line still sees
    // the index change and triggers at its first sample.
    if (lastGrid == unset)
        lastGrid = (std::int64_t) std::floor ((startBeat - beatsPerSample) / sliceBeats + 1.0e-9);
    const double barBeats = std::max (tempo.beatsPerBar.load (std::memory_order_relaxed), 1.0);
    if (lastEvery == unset)
        lastEvery = everyIndex (startBeat - beatsPerSample, everyBeats, barBeats);

    // Bypass counts as letting go of Repeat, so a sounding repeat fades out instead of being cut.
    const bool trigger = ! bypassed && params.on (P::repeat);
    const bool free = params.on (P::free);
    if (free != freeSwitch)
    {
        freeSwitch = free;
        state = idle;
        active = false;
    }
    if (free)
    {
        processFree (data, n, numSamples, startBeat, beatsPerSample, everyBeats, barBeats, trigger);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const double beat = startBeat + i * beatsPerSample;
        const auto g = (std::int64_t) std::floor (beat / sliceBeats + 1.0e-9);
        const auto e = everyIndex (beat, everyBeats, barBeats);
        const auto previousGrid = lastGrid, previousEvery = lastEvery;
        lastGrid = g;
        lastEvery = e;

        if (state == idle)
        {
            // Starting waits for a slice line or an Every line.
            if (! trigger || (g == previousGrid && e == previousEvery))
                continue;
            startRepeat (false, sliceBeats, bpm);
        }
        else if ((state == capturing || state == repeating) && trigger && e != previousEvery)
        {
            // Once running, only an Every line restarts the capture. A capture that is still
            // recording starts over without a crossfade, as no repeat is sounding yet.
            startRepeat (state == repeating, sliceBeats, bpm);
        }

        if (state == capturing)
        {
            if (! trigger)
            {
                state = idle;
                continue;
            }
            // The input passes while it is recorded, fading out over the slice's last fade length.
            const float endGain = std::min ((float) (sliceLength - position) / (float) fadeLength, 1.0f);
            const bool fading = position < crossfadeLength;
            const float inGain = fading ? (float) position / (float) crossfadeLength : 1.0f;
            for (int c = 0; c < n; ++c)
            {
                const float s = data[c][i];
                // The recording takes the sample without the gains, since repeats get their own
                // envelope on playback.
                recording.setSample (c, position, s);
                float v = s * endGain * inGain;
                if (fading)
                    v += (1.0f - inGain) * crossfade.getSample (c, position);
                data[c][i] = v;
            }
            // Playback begins on the next sample, where the repeat's envelope rises from zero to
            // meet the input's fade-out.
            if (++position == sliceLength)
            {
                nextRepeat (1);
                state = repeating;
                active = true;
            }
            continue;
        }

        if (state == repeating && ! trigger)
        {
            // The repeats keep running under the fade to dry. Repeat pressed again is ignored
            // until idle is reached, and then waits for the next line.
            state = fadingOut;
            fadeOutPosition = 0;
        }
        const float env = repeatEnvelope();
        const float outGain = state == fadingOut ? 1.0f - (float) fadeOutPosition / (float) fadeLength : 1.0f;
        for (int c = 0; c < n; ++c)
            data[c][i] = towards (data[c][i], readLoop (c, position) * env, outGain);
        if (++position == sliceLength)
            nextRepeat (repeatIndex + 1);
        if (state == fadingOut && ++fadeOutPosition == fadeLength)
        {
            state = idle;
            active = false;
        }
    }
}

// Interpolates only when the following sample has been recorded; at the newest one it returns the
// plain sample.
float Stutter::readFree (int channel, double p) const noexcept
{
    const int i = juce::jlimit (0, recordLength - 1, (int) p);
    const auto f = (float) (p - i);
    const float* rec = recording.getReadPointer (channel);
    if (f > 0.0f && i + 1 < freeWriteCount)
        return rec[i] + (rec[i + 1] - rec[i]) * f;
    return rec[i];
}

double Stutter::advanceFree (double p, double loop, double limit) const noexcept
{
    // Follows the recording until 1.5 loops in, then cycles through the period between 0.5 and 1.5 loops.
    double q = p + 1.0;
    if (q >= 1.5 * loop)
        q = 0.5 * loop + std::fmod (q - 0.5 * loop, loop);
    return std::min (q, limit);
}

// Renders the tail of the running loop into the crossfade buffer before the write count returns to
// 0, because new input then overwrites the recording from its start. Nothing is recorded
// meanwhile, so the old read position is limited to the last sample written.
void Stutter::restartFree (bool capture)
{
    fadeLength = std::max ((int) std::lround (0.0025 * sampleRate), 1);
    crossfadeLength = 0;
    if (capture)
    {
        crossfadeLength = std::min (crossfadeCapacity, fadeLength);
        const auto limit = (double) std::max (freeWriteCount - 1, 0);
        for (int c = 0; c < 2; ++c)
        {
            double p = freeRead[c];
            for (int k = 0; k < crossfadeLength; ++k)
            {
                crossfade.setSample (c, k, readFree (c, p));
                p = advanceFree (p, freeLoop[c], limit);
            }
        }
    }
    freeWriteCount = 0;
    freeRead[0] = freeRead[1] = 0.0;
    position = 0;
    state = repeating;
    active = true;
}

void Stutter::processFree (float* const* data, int n, int numSamples, double startBeat, double beatsPerSample,
                           double everyBeats, double barBeats, bool trigger)
{
    double loop[2];
    for (int k = 0; k < 2; ++k)
    {
        const double f = juce::jlimit (5.0, 1600.0, (double) params.channelValue (P::freq, k));
        // One period in samples, 480 for 100 Hz at 48 kHz. The upper limit keeps 1.5 loops inside
        // the recording.
        loop[k] = juce::jlimit (1.0, (recordLength - 1) / 1.5, sampleRate / f);
        // Coefficients of a trapezoidal state-variable filter with damping sqrt (2), a Butterworth
        // response. The cap at 0.45 of the sample rate keeps the tangent finite and positive.
        const double g = std::tan (juce::MathConstants<double>::pi * std::min (0.45 * sampleRate, f) / sampleRate);
        hpA1[k] = 1.0 / (1.0 + g * (g + sqrt2));
        hpA2[k] = g * hpA1[k];
        hpA3[k] = g * hpA2[k];
    }
    tailTime = (float) (std::max (loop[0], loop[1]) / sampleRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto e = everyIndex (startBeat + i * beatsPerSample, everyBeats, barBeats);
        const auto previousEvery = lastEvery;
        lastEvery = e;

        // The high-pass runs in every state, so its state is settled when a loop starts.
        double h[2];
        // Both inputs are copied before any output is written, since the buffer is processed in
        // place.
        const float input[2] = { data[0][i], data[n - 1][i] };
        for (int k = 0; k < 2; ++k)
        {
            const double v = input[k];
            const double d = v - hpS2[k];
            const double band = hpA1[k] * hpS1[k] + hpA2[k] * d;
            const double low = hpS2[k] + hpA2[k] * hpS1[k] + hpA3[k] * d;
            hpS1[k] = 2.0 * band - hpS1[k];
            hpS2[k] = 2.0 * low - hpS2[k];
            h[k] = v - sqrt2 * band - low;
        }

        if (state == idle)
        {
            // With Every off the loop starts at once, without waiting for a slice line as slice
            // mode does.
            if (! trigger || (everyBeats > 0.0 && e == previousEvery))
                continue;
            fadeLength = std::max ((int) std::lround (0.0025 * sampleRate), 1);
            crossfadeLength = 0;
            freeWriteCount = 0;
            freeRead[0] = freeRead[1] = 0.0;
            position = 0;
            state = repeating;
            active = true;
        }
        else if (state == repeating && trigger && e != previousEvery)
        {
            restartFree (true);
        }
        if (state == repeating && ! trigger)
        {
            state = fadingOut;
            fadeOutPosition = 0;
        }

        // Recording goes on while the loop plays, so a lower frequency set later finds material
        // for its longer period. It stops when the buffer is full and does not wrap.
        if (freeWriteCount < recordLength)
        {
            recording.setSample (0, freeWriteCount, (float) h[0]);
            recording.setSample (1, freeWriteCount, (float) h[1]);
            ++freeWriteCount;
        }

        const float outGain = state == fadingOut ? 1.0f - (float) fadeOutPosition / (float) fadeLength : 1.0f;
        const bool fading = position < crossfadeLength;
        const float inGain = fading ? (float) position / (float) crossfadeLength : 1.0f;
        for (int k = 0; k < 2; ++k)
        {
            // Remembered so that restartFree() continues the old loop at the length it was playing
            // with.
            freeLoop[k] = loop[k];
            const float value = readFree (k, freeRead[k]);
            freeRead[k] = advanceFree (freeRead[k], loop[k], (double) freeWriteCount);
            if (k < n)
            {
                const float old = fading ? (1.0f - inGain) * crossfade.getSample (k, position) : 0.0f;
                data[k][i] = towards (data[k][i], value * inGain + old, outGain);
            }
        }
        // Here position only counts the crossfade, and it stops one past the end so that a
        // long-held loop cannot overflow it.
        if (position <= crossfadeLength)
            ++position;
        if (state == fadingOut && ++fadeOutPosition == fadeLength)
        {
            state = idle;
            active = false;
        }
    }
}
} // namespace lumvar
