#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar::strips
{
constexpr int frameWidth = 88, frameHeight = 56, sampleRate = 48000, framesPerSecond = 30;
constexpr int samplesPerFrame = sampleRate / framesPerSecond;
constexpr double tempo = 120.0;

/** How many frames the strip of a picture key loops over: 60, 90 or 120. */
int stripFrames (const juce::String& key);

/** The type and response variant (-1 for none) of a picture key; type 0 for a key that is none. */
std::pair<int, int> typeOfKey (const juce::String& key);

/** One strip: the real processor with the type in slot 1, one loop played as warm-up and the next one captured,
    each frame the picture painted at 88 x 56 (red coverage, green the lighter part). Invalid when the type has
    no picture. */
juce::Image renderStrip (const juce::String& key);

/** The still of a key: the first frame of its strip, or, without a strip, its pictogram. */
juce::Image stillFrame (const juce::String& key, const juce::Image& strip);

/** Renders the strips of the given keys (every key when empty) and, for every key, the stills sheet into the
    folder; strips of keys without a picture are removed. Progress goes to log. The number of strips written. */
int writeStrips (const juce::File& folder, const juce::StringArray& onlyKeys,
                 const std::function<void (const juce::String&)>& log);

/** PNG bytes of an image, the same for the same pixels. */
juce::MemoryBlock pngBytes (const juce::Image&);
} // namespace lumvar::strips
