/*
 * Supplies hint texts for choice parameters, built afresh on each call with no stored state.
 * choiceDescriptions cuts an identifier down to its effect prefix and last name, then compares
 * that key with the known ones in turn and returns the matching list. The drive, compress and
 * shape lists are functions of their own because each serves more than one user or key.
 */
#include "ui/panel/ChoiceDescriptions.h"

namespace lumvar::ui
{
// Entries carry no index, so their place in the list is all that ties a hint to its mode; adding
// or moving a mode means changing this order as well.
juce::StringArray driveModeHints()
{
    return { "Overdrive: a soft, rounded clip that thickens as Drive rises",
             "Tube: an offset soft clip, with even harmonics for warmth",
             "Dynamic: the same soft distortion however loud the input is",
             "Adaptive: Dynamic on three bands, so every range distorts evenly",
             "Clip: a hard clip at the ceiling",
             "Rectify: loud parts fold their lower half up, bringing out the octave",
             "X-Over: crossover distortion, quiet signals drop out",
             "Punch: clean right up to the ceiling, then a short, hard knee",
             "Fold: peaks fold back down into bright, glassy harmonics",
             "Crush: fewer bits, the level moves in steps",
             "Broken: a hard clip with gaps torn into the loud parts",
             "Degrade: sample-and-hold, the sound of a lower sample rate" };
}

juce::StringArray compressModeHints()
{
    return { "Squash: pulls quiet material up to a steady level, about -9 dB RMS",
             "Maximizer: up to 20 dB of gain into a -0.1 dBFS ceiling",
             "Multiband: four bands levelled on their own, split at 150 Hz, 1.4 kHz and 4.3 kHz",
             "Overkill: everything flattened to about -4 dB" };
}

namespace
{
// Serves both tremolo.shape and autopan.shape, so the two must keep the same five waves in the
// same order.
juce::StringArray shapeHints()
{
    return { "Sine: a smooth rise and fall",
             "Triangle: a straight rise and fall",
             "Square: switches between high and low",
             "Saw Up: ramps up, then drops back",
             "Saw Down: jumps to the top, then ramps down" };
}
} // namespace

juce::StringArray choiceDescriptions (const juce::String& parameterId)
{
    const auto parts = juce::StringArray::fromTokens (parameterId, ".", {});
    // At least four parts are needed: slot.2.delay.mode goes on, while a name of three parts or
    // fewer gets no hints.
    if (parts.size() <= 3)
        return {};

    // The slot number is left out, so slot.2.delay.mode and slot.5.delay.mode both give
    // delay.mode. The last part is taken rather than the fourth, so anything between prefix and
    // name is ignored.
    const auto key = parts[2] + "." + parts[parts.size() - 1];
    if (key == "distortion.mode")
        return driveModeHints();
    if (key == "loudness.mode")
        return compressModeHints();
    if (key == "overload.style")
        return { "Tape: a tape machine's drive preamp, warm and thick, the roundest of the five",
                 "Console: a British console channel, brighter and more forward",
                 "Germanium: a germanium console input, thick low mids, the fullest of the five",
                 "Triode: a valve distortion box wired as a triode, soft, with even harmonics",
                 "Pentode: the same box wired as a pentode, harder and more aggressive" };
    if (key == "delay.mode")
        return { "Ping-pong: the repeats cross from one side to the other",
                 "Stereo: both sides repeat together",
                 "Wide: the left line is 8% longer than the right",
                 "3/4: the left line at three quarters of the right's time, for polyrhythmic echoes",
                 "2/3: the left line at two thirds of the right's time",
                 "1/2: the left line at half the right's time",
                 "1/3: the left line at a third of the right's time",
                 "1/4: the left line at a quarter of the right's time" };
    if (key == "echochamber.mode")
        return { "Single: one echo line",
                 "Dual: Time on the left, Time 2 on the right",
                 "Ping-Pong: the repeats bounce between the sides",
                 "Rhythm: a pattern of taps, shaped, panned and warped on the Mode page" };
    if (key == "duck.source")
        return { "Beat: pumps on every Division of the beat grid, no routing needed",
                 "Sidechain: ducks while the plug-in's sidechain input is over Threshold" };
    if (key == "wavefolder.shape")
        return { "Triangle: a sharp fold, brighter", "Sine: a smooth fold" };
    if (key == "corrupt.mode")
        return { "Loudest: removes the loudest frequencies", "Quietest: removes the quietest frequencies" };
    if (key == "tremolo.shape" || key == "autopan.shape")
        return shapeHints();
    // Keys are matched exactly, including case; an unknown one ends here with an empty array
    // rather than an error.
    return {};
}
} // namespace lumvar::ui
