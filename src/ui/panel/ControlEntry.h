#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar::ui
{
/** One control of an effect panel: the parameter it edits, its caption and its place in the grid.
    The kind of control comes from the parameter's class; the entry only refines it. A plain value:
    tables build vectors of these by naming only the fields that differ from the defaults. */
struct ControlEntry
{
    using Picture = std::function<void (juce::Graphics&, juce::Rectangle<float>, int, juce::Colour, float)>;

    juce::String paramId;
    juce::String label;
    juce::StringArray names;   // exactly two make a switch segmented
    int page = 0;
    bool labelled = false;     // a combo box shows its caption only when set
    int span = 1;              // below 1 counts as 1
    juce::String tooltip;
    juce::String group;
    bool newRow = false;       // any set switches the grid to explicit rows
    int skip = 0;              // empty columns before the cell, explicit rows only
    Picture picture;           // a choice with a picture is a stack of pictured buttons
    juce::String liveParamId;
    bool inHeader = false;
    bool stacked = false;
};
} // namespace lumvar::ui
