#include "modulation/SlotEnvelope.h"

#include <cmath>

namespace lumvar
{
namespace
{
struct RateChoice
{
    const char* name;
    double bars;   // 0 for "Free", whose cycle comes from the free rate
};

// Saved states and automation hold the index: the last two entries came later and stay at the end.
constexpr RateChoice rateChoices[] = {
    { "128 bars", 128.0 },   { "64 bars", 64.0 },       { "32 bars", 32.0 },      { "16 bars", 16.0 },
    { "8 bars", 8.0 },       { "6 bars", 6.0 },         { "4 bars", 4.0 },        { "3 bars", 3.0 },
    { "2 bars", 2.0 },       { "1.5 bars", 1.5 },       { "1 bar", 1.0 },         { "15/16", 0.9375 },
    { "7/8", 0.875 },        { "3/4", 0.75 },           { "9/16", 0.5625 },       { "1/2", 0.5 },
    { "7/16", 0.4375 },      { "3/8", 0.375 },          { "1/3", 1.0 / 3.0 },     { "5/16", 0.3125 },
    { "1/4", 0.25 },         { "3/16", 0.1875 },        { "1/6", 1.0 / 6.0 },     { "1/8", 0.125 },
    { "3/32", 0.09375 },     { "1/12", 1.0 / 12.0 },    { "1/16", 0.0625 },       { "3/64", 0.046875 },
    { "1/24", 1.0 / 24.0 },  { "1/32", 0.03125 },       { "3/128", 0.0234375 },   { "1/48", 1.0 / 48.0 },
    { "1/64", 0.015625 },    { "3/256", 0.01171875 },   { "1/96", 1.0 / 96.0 },   { "1/128", 0.0078125 },
    { "Free", 0.0 },         { "12 bars", 12.0 },
};

constexpr int defaultRate = 10;   // "1 bar"

const juce::StringArray& scaleNames()
{
    static const juce::StringArray names { "Chromatic", "Major", "Minor", "Harmonic Minor", "Dorian", "Phrygian",
                                           "Lydian", "Mixolydian", "Locrian", "Major Pentatonic", "Minor Pentatonic",
                                           "Major 7th", "Minor 7th", "Diminished 7th", "Whole Tone" };
    return names;
}

const juce::StringArray& gridNames()
{
    static const juce::StringArray names { "1", "2", "3", "4", "6", "8", "12", "16", "24", "32", "64" };
    return names;
}

juce::String hzText (float hz, int) { return juce::String (hz, hz < 1.0f ? 3 : 2) + " Hz"; }

juce::String dbText (float db, int) { return juce::String (db, 1) + " dB"; }

// roundToInt rounds halves to even, as the percent text wants.
juce::String percentText (float fraction, int) { return juce::String (juce::roundToInt ((double) fraction * 100.0)) + " %"; }

// The shown number is a percentage, also when typed without the sign.
float percentFromText (const juce::String& text) { return text.getFloatValue() * 0.01f; }

juce::String timeText (float ms, int)
{
    if (ms >= 1000.0f)
        return juce::String (ms / 1000.0f, 2) + " s";
    return juce::String (ms, ms < 10.0f ? 2 : 1) + " ms";
}

// Seconds come back as milliseconds; a bare number already is milliseconds.
float timeFromText (const juce::String& text)
{
    const auto t = text.trim();
    const bool seconds = t.endsWithIgnoreCase ("s") && ! t.endsWithIgnoreCase ("ms");
    return t.getFloatValue() * (seconds ? 1000.0f : 1.0f);
}

/** Logarithmic over 0.01 to 260 Hz, so the low rates get most of the travel. */
juce::NormalisableRange<float> freeRateRange()
{
    return { 0.01f, 260.0f,
             [] (float start, float end, float proportion) { return start * std::pow (end / start, proportion); },
             [] (float start, float end, float value) { return std::log (value / start) / std::log (end / start); },
             [] (float start, float end, float value) { return juce::jlimit (start, end, value); } };
}

struct Names
{
    juce::String id, name;

    Names (int slot, int envelope)
        : id (slotEnvelopePrefix (slot, envelope != 0)),
          name ("Slot " + juce::String (slot + 1) + " Env " + (envelope != 0 ? "B" : "A") + " ")
    {
    }
};
} // namespace

const juce::StringArray& SlotEnvelope::rateNames()
{
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& r : rateChoices)
            s.add (r.name);
        return s;
    }();
    return names;
}

void SlotEnvelope::addParameters (params::Layout& layout, int slot, int envelope)
{
    using namespace params;
    const Names n (slot, envelope);

    //                 identifier           display name                  range or choices                                   default
    addChoice (layout, n.id + "mode",       n.name + "Mode",              { "Draw", "Follow", "Trigger", "Random", "ADSR" }, 0);
    addChoice (layout, n.id + "polarity",   n.name + "Polarity",          { "Unipolar", "Bipolar", "Pitch" },         0);
    addChoice (layout, n.id + "scale",      n.name + "Scale",             scaleNames(),                               0);
    addChoice (layout, n.id + "rate",       n.name + "Rate",              rateNames(),                                defaultRate);
    addChoice (layout, n.id + "grid",       n.name + "Grid",              gridNames(),                                7); // "16"
    addSwitch (layout, n.id + "gridSnap",   n.name + "Grid Snap",         true);
    addFloat  (layout, n.id + "shuffle",    n.name + "Shuffle",           range (0.0f, 1.0f, 0.001f),                 0.0f);
    addFloat  (layout, n.id + "freeRate",   n.name + "Free Rate",         freeRateRange(),                            0.5f, "Hz", hzText);
    addFloat  (layout, n.id + "attack",     n.name + "Follow Atk",        range (0.05f, 2500.0f, 0.0f, 0.25f),        8.0f);
    addFloat  (layout, n.id + "release",    n.name + "Follow Rel",        range (0.05f, 1000.0f, 0.0f, 0.3f),         120.0f);
    addFloat  (layout, n.id + "followGain", n.name + "Follow Gain",       range (-12.0f, 48.0f, 0.0f),                0.0f);
    addFloat  (layout, n.id + "threshold",  n.name + "Trigger Threshold", range (-60.0f, 0.0f, 0.0f),                 -30.0f, {}, dbText);
    addFloat  (layout, n.id + "smooth",     n.name + "Random Smooth",     range (0.0f, 3.0f, 0.0f),                   0.0f, {}, percentText, percentFromText);
    addChoice (layout, n.id + "followLaw",  n.name + "Follow Law",        { "Amplitude", "Decibels", "Over threshold" }, 0);
}

void SlotEnvelope::addLaterParameters (params::Layout& layout, int slot, int envelope)
{
    using namespace params;
    const Names n (slot, envelope);

    //                 identifier                display name                 range                               default
    addSwitch (layout, n.id + "freeRun",         n.name + "Free Run",         false);
    addFloat  (layout, n.id + "followThreshold", n.name + "Follow Threshold", range (-60.0f, 0.0f, 0.0f),         -60.0f, {}, dbText);
    addFloat  (layout, n.id + "adsrAttack",      n.name + "ADSR Attack",      range (0.1f, 5000.0f, 0.0f, 0.2f),  1.0f, {}, timeText, timeFromText);
    addFloat  (layout, n.id + "adsrDecay",       n.name + "ADSR Decay",       range (0.1f, 5000.0f, 0.0f, 0.2f),  100.0f, {}, timeText, timeFromText);
    addFloat  (layout, n.id + "adsrSustain",     n.name + "ADSR Sustain",     range (0.0f, 1.0f, 0.0f),           1.0f, {}, percentText, percentFromText);
    addFloat  (layout, n.id + "adsrRelease",     n.name + "ADSR Release",     range (0.1f, 5000.0f, 0.0f, 0.2f),  300.0f, {}, timeText, timeFromText);
}
} // namespace lumvar
