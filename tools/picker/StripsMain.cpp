// Renders the effect picker's picture strips and stills sheet from the animated pictures, driven by the real
// processor. Same program, same bytes.
//
//   lumvara_picker_render <output folder> [key ...]    (keys: only those strips, and no stills sheet)

#include "PickerStrips.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: lumvara_picker_render <output folder> [key ...]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray keys;
    for (int i = 2; i < argc; ++i)
        keys.add (argv[i]);
    const int written = lumvar::strips::writeStrips (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]), keys,
                                                     [] (const juce::String& line) { std::printf ("%s\n", line.toRawUTF8()); });
    std::printf ("%d strips written\n", written);
    return 0;
}
