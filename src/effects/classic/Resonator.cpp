/*
 * Plays a chord on four feedback delay lines, each as long as one period of its note. For every
 * block process derives each voice's delay, feedback, input gain and pan gains from the
 * parameters; for every sample it feeds the mono input to all four loops, sums their outputs to
 * stereo, limits the sums and removes their DC. prepare allocates the lines, and reset marks each
 * voice so that the next block takes its pitch without a glide. The peak level of each voice is
 * published once per block.
 */
#include "effects/classic/Resonator.h"

#include "core/ParameterRows.h"
#include "dsp/FastMath.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Kept in step with the rows by hand: the assertion notices a missing row but not a swapped one.
enum class P { note, chord, decay, brightness, spread, enabled, count };

const Row rows[] = {
    //      id            label         start   end     step    skew  default
    number ("note",       "Note",       24.0f,  96.0f,  0.01f,  1.0f, 48.0f),
    choice ("chord",      "Chord",      Resonator::chordChoices, 4),
    number ("decay",      "Decay",      0.05f,  10.0f,  0.001f, 0.4f, 1.5f),
    number ("brightness", "Brightness", 0.0f,   1.0f,   0.001f, 1.0f, 0.6f),
    number ("spread",     "Spread",     0.0f,   1.0f,   0.001f, 1.0f, 0.5f),
    toggle ("enabled",    "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

} // namespace

const juce::StringArray& Resonator::chordChoices()
{
    // The order must match the rows of chordIntervals, because the choice index selects the row
    // directly.
    static const juce::StringArray names { "Unison", "Octaves", "Fifths", "Major", "Minor",
                                           "Sus4", "Major 7", "Minor 7", "Stacked 5ths" };
    return names;
}

int Resonator::chordOffset (int chord, int voice) noexcept
{
    // Out-of-range arguments stay inside the table: a negative voice gives the root, a voice above
    // 3 counts as 3, and the chord is clamped.
    return voice < 0 ? 0 : chordIntervals[juce::jlimit (0, 8, chord)][std::min (voice, 3)];
}

float Resonator::unisonDetune (int voice) noexcept
{
    return voice < 0 ? 0.0f : unisonDetuneCents[std::min (voice, 3)];
}

// Equal temperament around note 69 at 440 Hz; twelve notes lower, 57 gives 220 Hz.
double Resonator::noteToHz (double note) noexcept { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

void Resonator::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Resonator", rows);
}

Resonator::Resonator (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows)
{
    for (int i = 0; i < 4; ++i)
        indicators[(size_t) i] = slotDisplayValue (engine, prefix, i);
}

void Resonator::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto& v : voices)
        v.delay.assign ((size_t) std::ceil (sampleRate / 20.0) + 4, 0.0f);   // one period of 20 Hz and a margin
    reset();
}

void Resonator::reset()
{
    for (auto& v : voices)
    {
        std::fill (v.delay.begin(), v.delay.end(), 0.0f);
        v.writeIndex = 0;
        v.lowpass = 0.0f;
        // Negative marks the delay as unset, a value no real delay can take, as targets are at
        // least 2.
        v.smoothedDelay = -1.0f;
    }
    for (auto& blocker : outputBlockers)
        blocker.reset();
}

double Resonator::getTailSeconds() const { return params.value (P::decay); }

void Resonator::process (juce::AudioBuffer<float>& buffer)
{
    // Before the first prepare there is no memory to ring in.
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0 || voices[0].delay.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    const int chord = (int) juce::jlimit (0.0f, 8.0f, params.value (P::chord));
    const float bright = params.value (P::brightness);
    // The loop low-pass delays low frequencies by c / (1 - c) samples; the loop is shortened by as much.
    const float c = (1.0f - bright) * 0.85f * (1.0f - bright);
    // At brightness 0.6, c is 0.4 x 0.4 x 0.85 = 0.136 and the delay 0.157 samples. The factor
    // 0.85 keeps c below 1, so the division holds even at brightness 0, where the delay is 5.67.
    const float lowpassDelay = c / (1.0f - c);
    const float decayTime = std::max (params.value (P::decay), 0.01f);
    const int length = (int) voices[0].delay.size();
    const float maxDelay = (float) (length - 3);
    // One-pole smoothing of the delay with a 5 ms time constant, so that note changes slide
    // instead of clicking.
    const float glide = (float) std::exp (-1.0 / (sampleRate * 0.005));
    const float spread = params.value (P::spread);

    float target[4], feedback[4], inputGain[4];
    for (int k = 0; k < 4; ++k)
    {
        auto& v = voices[k];
        double note = chordOffset (chord, k) + (double) params.value (P::note);
        if (chord == 0)
            note += unisonDetune (k) * 0.01;
        double f = noteToHz (note);
        f = f < 20.0 ? 20.0 : std::min (f, 0.45 * sampleRate);
        const double period = sampleRate / f;
        // Note 48 is 130.8 Hz, a period of 366.9 samples at 48 kHz. The lower limit matters for
        // high notes in dark settings, where the low-pass delay could use up the whole period.
        target[k] = juce::jlimit (2.0f, maxDelay, (float) (period - lowpassDelay));
        if (v.smoothedDelay < 0.0f)
            v.smoothedDelay = target[k];
        // Falls by 60 dB in the decay time.
        feedback[k] = (float) std::pow (10.0, -3.0 * period / (decayTime * sampleRate));
        // Long rings store more energy, so they are fed less: with a 1.5 s decay, note 48 has a
        // feedback of 0.965 and an input gain of 0.13.
        inputGain[k] = 0.5f * std::sqrt (1.0f - feedback[k] * feedback[k]);
        // Spreads the voices evenly from left to right: at spread 0.5 they sit at -0.5, -0.17,
        // 0.17 and 0.5. At spread 0 all are central with a gain of 1 on both sides.
        const float angle = (((float) k / 3.0f * 2.0f - 1.0f) * spread + 1.0f) * 3.1415927f * 0.25f;
        v.gainLeft = std::cos (angle) * 1.4142135f;
        v.gainRight = std::sin (angle) * 1.4142135f;
    }

    float* left = buffer.getWritePointer (0);
    float* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    const float blockerPole = DcBlocker::poleFor (5.0, sampleRate);
    float peaks[4] {};
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float x = right != nullptr ? (right[i] + left[i]) * 0.5f : left[i];
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            auto& v = voices[k];
            v.smoothedDelay = (target[k] - v.smoothedDelay) * (1.0f - glide) + v.smoothedDelay;
            // Reads between samples: with write index 10, a delay of 100.25 and a length of 2404,
            // the position is 2313.75, so n is 2313 and frac 0.75.
            double position = (double) v.writeIndex - (double) v.smoothedDelay;
            if (position < 0.0)
                position += length;
            const int n = (int) position;
            const float frac = (float) (position - n);
            const float a = v.delay[(size_t) n];
            const float b = n + 1 < length ? v.delay[(size_t) n + 1] : 0.0f;
            const float y = a + (b - a) * frac;

            v.lowpass = (y - v.lowpass) * (1.0f - c) + v.lowpass;
            // The low-pass sits inside the loop, so high partials lose more on each pass and die
            // away first. The output takes y from before the filter.
            v.delay[(size_t) v.writeIndex] = feedback[k] * v.lowpass + inputGain[k] * x;
            v.writeIndex = v.writeIndex + 1 < length ? v.writeIndex + 1 : 0;

            // Measured before panning and limiting, so the display follows the voice itself.
            peaks[k] = std::max (peaks[k], std::abs (y));
            sumLeft += v.gainLeft * y;
            sumRight += v.gainRight * y;
        }
        // Four ringing voices stay below 2; quiet ones pass almost unchanged.
        left[i] = outputBlockers[0].process (2.0f * tanhViaExp (0.5f * sumLeft), blockerPole);
        if (right != nullptr)
            right[i] = outputBlockers[1].process (2.0f * tanhViaExp (0.5f * sumRight), blockerPole);
    }

    if (indicators[0] != nullptr)
        for (int k = 0; k < 4; ++k)
            indicators[(size_t) k]->store (peaks[k], std::memory_order_relaxed);
}
} // namespace lumvar
