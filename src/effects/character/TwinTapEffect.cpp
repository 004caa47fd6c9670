#include "effects/character/TwinTapEffect.h"

#include "core/ParameterRows.h"

#include <array>
#include <cmath>

namespace lumvar
{
const juce::StringArray& TwinTapEffect::algorithmNames()
{
    static const juce::StringArray names { "Classic", "Parallel", "Reverb", "Series", "CrissCross", "Ping-Pong" };
    return names;
}

float TwinTapEffect::knobToMs (float v)
{
    static const float fullScale = std::pow (10.0f, 4.9042f) - 1.0f;
    return (std::pow (10.0f, 4.9042f * params::unit01 (v)) - 1.0f) * 8000.0f / fullScale;
}

float TwinTapEffect::vcoCurve (float v)
{
    struct Point { float x, y; };
    static constexpr std::array<Point, 8> points {{ { 0.0f, 0.0f },     { 0.1f, 0.0104f }, { 0.2f, 0.0208f },
                                                    { 0.327f, 0.0412f }, { 0.5f, 0.093f },  { 0.75f, 0.336f },
                                                    { 0.9f, 0.659f },   { 1.0f, 1.0f } }};
    const auto x = params::unit01 (v);
    size_t k = 1;
    while (k < points.size() - 1 && x > points[k].x)
        ++k;
    const auto& a = points[k - 1];
    const auto& b = points[k];
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
}

float TwinTapEffect::lowCutHz (float v) { return 0.1f * std::pow (10000.0f, params::unit01 (v)); }

juce::String TwinTapEffect::frequencyText (float hz)
{
    using namespace params;
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return decimals (hz, hz < 10.0f ? 1 : 0) + " Hz";
}

namespace
{
using namespace params;

juce::String timeText (float v)
{
    const auto ms = TwinTapEffect::knobToMs (v);
    return decimals (ms, ms < 100.0f ? 1 : 0) + " ms";
}

// The knob shows 4 beats at full travel; the tap itself uses a slightly longer factor.
juce::String beatsText (float v) { return decimals (4.0f * v, 2) + " beats"; }
juce::String adjustText (float v) { return decimals (std::exp2 (-v), 3); }
juce::String inLevelText (float v) { return decimals (32.0f * unit01 (v) - 3.5f, 1) + " dB"; }
juce::String feedbackText (float v) { return decimals (125.0f * unit01 (v) * unit01 (v), 1) + " %"; }
juce::String outLevelText (float v) { return decimals (40.0f * unit01 (v) - 40.0f, 1) + " dB"; }

juce::String depthText (float v)
{
    const auto c = unit01 (v);
    return decimals (c < 0.001f ? 0.0f : std::exp2 (10.0f * c - 10.0f), 3);
}

juce::String rateText (float v)
{
    const auto hz = 0.1f * std::pow (2560.0f, unit01 (v));
    return decimals (hz, hz < 10.0f ? 2 : 1) + " Hz";
}

// The text's range is not the engine's corner range: the knob reads about 802 Hz to 15 kHz.
juce::String highCutText (float v)
{
    if (v < 0.001f || v > 0.999f)
        return "Off";
    return TwinTapEffect::frequencyText (800.0f * std::pow (18.75f, unit01 (v)));
}

juce::String lowCutText (float v)
{
    if (v < 0.001f)
        return "Off";
    return TwinTapEffect::frequencyText (TwinTapEffect::lowCutHz (v));
}

juce::String panText (float v)
{
    const auto n = juce::roundToInt (120.0f * v - 60.0f);
    if (n < 0)
        return "L " + juce::String (-n);
    if (n > 0)
        return "R " + juce::String (n);
    return "C";
}

juce::String vcoText (float v) { return decimals (TwinTapEffect::vcoCurve (v), 2); }

Row knob (const char* id, const char* label, float defaultValue, ValueText text)
{
    return linear (id, label, 0.0f, 1.0f, 0.001f, defaultValue, text);
}

const Row rows[] = {
    //       id           label             default
    toggle ("unitA",     "A in Beats", true),
    knob   ("timeA",     "Time A",          0.66f,   timeText),
    knob   ("beatsA",    "Beats A",         0.125f,  beatsText),
    toggle ("unitB",     "B in Beats", true),
    knob   ("timeB",     "Time B",          0.72f,   timeText),
    knob   ("beatsB",    "Beats B",         0.1875f, beatsText),
    toggle ("link",      "Link", false),
    knob   ("adjust",    "Adjust",          0.0f,    adjustText),
    choice ("multiply",  "Multiply",        { "1x", "2x", "4x", "8x" }, 0),
    knob   ("inLevel",   "In",              0.11f,   inLevelText),
    toggle ("autoGain",  "Auto Gain", false),
    choice ("algorithm", "Algorithm",       TwinTapEffect::algorithmNames(), 5),
    knob   ("fbA",       "Feedback A",      0.55f,   feedbackText),
    knob   ("fbB",       "Feedback B",      0.55f,   feedbackText),
    knob   ("outA",      "Output A",        1.0f,    outLevelText),
    knob   ("outB",      "Output B",        1.0f,    outLevelText),
    knob   ("depth",     "Depth",           0.0f,    depthText),
    knob   ("rate",      "Rate",            0.3f,    rateText),
    toggle ("freeze",    "Freeze", false),
    choice ("rolloff",   "Rolloff",         { "Feedback", "Output" }, 0),
    knob   ("highCut",   "High Cut",        1.0f,    highCutText),
    knob   ("lowCut",    "Low Cut",         0.3f,    lowCutText),
    knob   ("panA",      "Pan A",           0.125f,  panText),
    knob   ("panB",      "Pan B",           0.875f,  panText),
    toggle ("phaseA",    "VCO A Invert", false),
    toggle ("phaseB",    "VCO B Invert", false),
    knob   ("vcoA",      "VCO A",           1.0f,    vcoText),
    knob   ("vcoB",      "VCO B",           1.0f,    vcoText),
    choice ("shape",     "VCO Shape",       { "Triangle", "Square", "Sine", "Ramp Up", "Ramp Down" }, 2),
    toggle ("flipA",     "Output A Invert", false),
    toggle ("flipB",     "Output B Invert", false),
    toggle ("enabled",   "On", true),
};
} // namespace

void TwinTapEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Twin Tap", rows);
}
} // namespace lumvar
