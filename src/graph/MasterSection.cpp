#include "graph/MasterSection.h"

#include <cmath>
#include <cstdlib>

namespace lumvar
{
namespace
{
// The drive and compressor stages' modes, in the stages' own order: the choice index is the mode.
const juce::StringArray& driveModes()
{
    static const juce::StringArray names { "Overdrive", "Tube", "Dynamic", "Adaptive", "Clip", "Rectify",
                                           "X-Over", "Punch", "Fold", "Crush", "Broken", "Degrade" };
    return names;
}

const juce::StringArray& compressorModes()
{
    static const juce::StringArray names { "Squash", "Maximizer", "Multiband", "Overkill" };
    return names;
}

const juce::StringArray& drivePositions()
{
    static const juce::StringArray names { juce::String (juce::CharPointer_UTF8 ("Drive \xe2\x86\x92 Effects")),
                                           juce::String (juce::CharPointer_UTF8 ("Effects \xe2\x86\x92 Drive")) };
    return names;
}

juce::String percentText (float v, int) { return juce::String (juce::roundToInt (v)) + "%"; }

juce::String hzText (float v, int) { return juce::String (juce::roundToInt (v)) + " Hz"; }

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
    if (t.startsWithIgnoreCase ("Dark"))
        return -std::abs (t.substring (4).getFloatValue());
    if (t.startsWithIgnoreCase ("Thin"))
        return std::abs (t.substring (4).getFloatValue());
    return t.getFloatValue();
}
} // namespace

void MasterSection::addParameters (params::Layout& layout)
{
    using namespace params;

    //                 identifier               display name             range or choices                           default  label  text
    addSwitch (layout, "master.drive.on",       "Master Drive On",       false);
    addChoice (layout, "master.drive.mode",     "Master Drive Mode",     driveModes(),                              0);
    addFloat  (layout, "master.drive.amount",   "Master Drive",          range (0.0f, 100.0f, 0.01f),               50.0f,  "%",   percentText);
    addFloat  (layout, "master.drive.tone",     "Master Drive Tone",     range (-100.0f, 100.0f, 0.01f),            0.0f,   {},    toneText, toneFromText);
    addChoice (layout, "master.drive.position", "Master Drive Position", drivePositions(),                          0);
    addSwitch (layout, "master.comp.on",        "Master Compress On",    false);
    addChoice (layout, "master.comp.mode",      "Master Compress Mode",  compressorModes(),                         0);
    addFloat  (layout, "master.comp.amount",    "Master Compress",       range (0.0f, 100.0f, 0.01f),               50.0f,  "%",   percentText);
    addSwitch (layout, "master.bass.on",        "Clean Bass On",         false);
    addFloat  (layout, "master.bass.freq",      "Clean Bass",            centredRange (40.0f, 1000.0f, 0.01f, 200.0f), 120.0f, "Hz", hzText);
    addSwitch (layout, "master.bass.solo",      "Clean Bass Solo",       false);
    addFloat  (layout, "master.mix",            "Master Mix",            range (0.0f, 100.0f, 0.01f),               100.0f, "%",   percentText);
    addChoice (layout, "master.mixlaw",         "Master Mix Law",        { "-6 dB", "-3 dB", "0 dB" },              0);
    addFloat  (layout, "magnitude",             "Magnitude",             range (0.0f, 100.0f, 0.01f),               100.0f, "%",   percentText);
}
} // namespace lumvar
