#include "effects/time/VocoderEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// "enabled" sits among the controls: the order fixes the slot controls and the saved state.
const Row vocoderRows[] = {
    //       id           name          start    end       interval skew/centre default
    number  ("pitch",     "Pitch",      0.0f,    96.0f,    1.0f,    1.0f,       48.0f).withText (VocoderEffect::noteName),
    choice  ("chord",     "Chord",      VocoderEffect::chordChoices, 0),
    choice  ("bands",     "Bands",      VocoderEffect::bandChoices, 2),
    centred ("speed",     "Release",    5.0f,    500.0f,   0.1f,    60.0f,      60.0f),   // ms
    number  ("noise",     "Noise",      0.0f,    1.0f,     0.001f,  1.0f,       0.1f),
    number  ("shift",     "Shift",      -12.0f,  12.0f,    0.01f,   1.0f,       0.0f),    // semitones
    toggle  ("enabled",   "On",         true),
    number  ("lowHz",     "Low",        20.0f,   1000.0f,  0.1f,    0.4f,       120.0f),
    number  ("highHz",    "High",       2000.0f, 20000.0f, 1.0f,    0.4f,       7500.0f),
    number  ("shape",     "Shape",      0.0f,    1.0f,     0.001f,  1.0f,       0.0f),
    number  ("flatten",   "Flatten",    0.0f,    1.0f,     0.001f,  1.0f,       1.0f),
    number  ("makeup",    "Makeup",     -24.0f,  24.0f,    0.01f,   1.0f,       0.0f),    // dB
    number  ("formant",   "Formant",    -1.0f,   1.0f,     0.001f,  1.0f,       0.0f),
    number  ("resonance", "Resonance",  -1.0f,   1.0f,     0.001f,  1.0f,       0.0f),
    toggle  ("openEdges", "Open Edges", false),
    number  ("breath",    "Breath",     0.0f,    1.0f,     0.001f,  1.0f,       0.0f),
};
} // namespace

const juce::StringArray& VocoderEffect::chordChoices()
{
    static const juce::StringArray names { "Unison", "Octaves", "Fifth", "Major", "Minor", "Sus4", "Maj7", "Min7" };
    return names;
}

const juce::StringArray& VocoderEffect::bandChoices()
{
    static const juce::StringArray names { "8", "12", "16", "24", "32" };
    return names;
}

juce::String VocoderEffect::noteName (float value, int maximumStringLength)
{
    static constexpr const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Name and octave both come from the rounded note, so 59.6 reads C3 rather than C2.
    const auto note = (int) std::lround (value);
    const auto text = juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 2);
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

void VocoderEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Vocoder", vocoderRows);
}
} // namespace lumvar
