/*
 * Gives the library tests two independent views of the embedded presets: a fixed table of
 * categories with the preset count of each subcategory, and the entries as they lie in the ZIP.
 * rawEntries walks JUCE's ZipFile and the archive's central directory side by side, because the
 * path and text come from the first and the compression method from the second. Neither view is
 * derived from the other, so a test can hold one against the other.
 */
#pragma once

#include "processor/PresetManager.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

// The embedded factory archive as the library tests read it: raw entries straight from the ZIP, and the layout
// that the browser shows.
namespace lumvar::test::factory
{
struct Subcategory
{
    const char* name;
    int count;
};

struct Category
{
    const char* name;
    std::vector<Subcategory> subcategories;
};

// Order counts as well as content: the archive test compares both levels by index, so a new folder
// belongs at its sorted position, and a new preset changes its count here and the total of 2890 in
// the tests. Delay, for instance, adds up to 93 + 34 + 11 + 30 + 78 = 246. The names are literals
// in a static table, so pointers to them stay valid for the whole run.
inline const std::vector<Category>& expectedLayout()
{
    static const std::vector<Category> layout {
        { "Delay", { { "Pitched & Modulated", 93 }, { "Rhythmic & Multi-Tap", 34 }, { "Simple Echo", 11 },
                     { "Stereo & Ping-Pong", 30 }, { "Tape & Dub", 78 } } },
        { "Drive", { { "Extreme", 47 }, { "Heavy & Fuzz", 71 }, { "Overdrive", 55 }, { "Saturation & Warmth", 40 } } },
        { "Dynamics & Mix", { { "Compression", 29 }, { "Drum Shaping", 34 }, { "Ducking & Gating", 36 },
                              { "EQ & Tone", 23 }, { "Stereo & Utility", 14 } } },
        { "Filter", { { "Envelope & Follow", 31 }, { "LFO Sweeps", 45 }, { "Resonant & Comb", 55 }, { "Rhythmic", 103 },
                      { "Vowel & Formant", 36 } } },
        { "Instrument Chains", { { "Bass", 66 }, { "Drums", 64 }, { "Guitar", 25 }, { "Heavy Bass", 47 },
                                 { "Keys & Synths", 45 }, { "Vocals", 29 } } },
        { "Mastering", { { "Character", 21 }, { "Loud & Punchy", 43 }, { "Polish", 65 }, { "Warm & Analog", 42 },
                         { "Wide & Open", 12 } } },
        { "Modulation", { { "Chorus & Doubling", 52 }, { "Flanger", 33 }, { "Phaser", 45 }, { "Ring Mod & FM", 33 },
                          { "Tremolo & Auto-Pan", 37 }, { "Vibrato & Wobble", 15 } } },
        { "Pitch", { { "Creative", 41 }, { "Moving Pitch", 51 }, { "Octaves & Harmony", 32 }, { "Static Shift", 13 } } },
        { "Reverb", { { "Ambient Washes", 58 }, { "Halls & Caverns", 16 }, { "Plates & Springs", 40 }, { "Rooms", 46 },
                      { "Special", 87 } } },
        { "Rhythm & Glitch", { { "Beat Repeat", 37 }, { "Chop & Slice", 38 }, { "Edits & Fills", 28 }, { "Glitch", 70 },
                               { "Reverse & Slow", 40 }, { "Scratch & Tape Stop", 30 }, { "Timestretch", 29 } } },
        { "Sound Design", { { "Destruction", 25 }, { "Generators", 61 }, { "Impacts & Transitions", 17 },
                            { "Mechanical", 41 }, { "Risers & Fallers", 39 }, { "Sci-Fi", 94 },
                            { "Textures & Drones", 80 } } },
        { "Spectral", { { "Freeze & Smear", 21 }, { "Soundscapes", 27 }, { "Spectral Shift", 47 }, { "Vocoder", 46 } } },
        { "Vintage & Lo-Fi", { { "Bitcrush & Digital", 69 }, { "Radio & Telephone", 27 }, { "Tape & Wow", 42 },
                               { "Vinyl & Dust", 24 }, { "Worn & Broken", 35 } } },
    };
    return layout;
}

struct RawEntry
{
    juce::String path;
    int method = -1;          // 0: stored
    // Stays empty when the entry's stream cannot be opened.
    juce::String text;
};

/** Every entry of the embedded archive, read from its central directory in archive order. */
inline std::vector<RawEntry> rawEntries()
{
    std::vector<RawEntry> out;
    const auto bytes = factoryArchiveData();
    // Passing false makes the stream read the archive bytes in place, and zip refers to this
    // stream, so it has to outlive zip.
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    juce::ZipFile zip (stream);
    // The method of each entry sits in the central directory, which ZipFile does not expose.
    const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
    // ZIP numbers are little-endian: the bytes 0x50 0x4b read as 0x4b50.
    const auto read16 = [&] (size_t at) { return (int) (data[at] | (data[at + 1] << 8)); };
    const auto read32 = [&] (size_t at) { return (size_t) read16 (at) | ((size_t) read16 (at + 2) << 16); };
    // The end record is at least 22 bytes long and may be followed by a comment, so the search for
    // its signature starts 22 bytes before the end and steps backwards.
    size_t end = bytes.size() >= 22 ? bytes.size() - 22 : 0;
    while (end > 0 && read32 (end) != 0x06054b50)
        --end;
    // Offset 16 of the end record holds the position of the first central header.
    size_t at = bytes.size() >= 22 ? read32 (end + 16) : 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        RawEntry e;
        e.path = zip.getEntry (i)->filename;
        // On a mismatch the position no longer advances, so this entry and those after it keep
        // method -1.
        if (at + 46 <= bytes.size() && read32 (at) == 0x02014b50)
        {
            e.method = read16 (at + 10);
            // A header is 46 fixed bytes plus name, extra field and comment. A 40-byte name with
            // neither of the others moves the position on by 86.
            at += 46 + (size_t) read16 (at + 28) + (size_t) read16 (at + 30) + (size_t) read16 (at + 32);
        }
        std::unique_ptr<juce::InputStream> entry (zip.createStreamForEntry (i));
        if (entry != nullptr)
            e.text = entry->readEntireStreamAsString();
        out.push_back (std::move (e));
    }
    return out;
}
} // namespace lumvar::test::factory
