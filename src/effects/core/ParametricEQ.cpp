#include "effects/core/ParametricEQ.h"

#include "effects/core/CoreRows.h"

#include <vector>

namespace lumvar
{
namespace
{
using namespace core;

constexpr int numBands = 4;
constexpr float bandFrequencies[numBands] = { 80.0f, 350.0f, 2500.0f, 9000.0f };

juce::String driveText (float db, int) { return juce::String (db, 1) + " dB"; }

std::vector<Row> eqRows()
{
    std::vector<Row> rows;
    for (int b = 0; b < numBands; ++b)
    {
        const auto id = "band" + juce::String (b) + ".";
        const auto name = "EQ B" + juce::String (b + 1) + " ";
        //                      id                name           start   end       step    skew  default
        rows.push_back (number (id + "freq",    name + "Freq", 20.0f,  20000.0f, 0.01f,  0.3f, bandFrequencies[b]));
        rows.push_back (number (id + "gain",    name + "Gain", -18.0f, 18.0f,    0.01f,  1.0f, 0.0f));
        rows.push_back (number (id + "q",       name + "Q",    0.1f,   10.0f,    0.001f, 0.4f, 0.707f));
        rows.push_back (toggle (id + "enabled", name + "On",   true));
    }
    rows.push_back (choice ("character", "EQ Character", { "Off", "Console" }, 0));
    rows.push_back (number ("drive",     "EQ Drive",     -15.0f, 15.0f,    0.01f,  1.0f, 0.0f, driveText));
    return rows;
}
} // namespace

void ParametricEQ::addParameters (params::Layout& layout, const juce::String& prefix)
{
    static const auto rows = eqRows();
    addRows (layout, prefix, rows);
}
} // namespace lumvar
