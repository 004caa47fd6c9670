#pragma once

// The factory library's recipes: one text file per subcategory, read line by line.
//
//   # a comment                       anything after "#" is ignored
//   count 45                          how many presets the subcategory holds
//   words Amber Drift Hollow ...      first words of names
//   nouns Bloom Trail Wake ...        second words of names
//   set id=value ...                  whole-state settings for every template (master, LFOs, splits, ...)
//   template label [weight]           a chain; presets cycle through the templates, heavier ones more often
//   slot type key=value ...           the next slot: effect key (as stored) and its settings
//   set id=value ...                  settings of this template only
//   route Kind index dest amount      a modulation route: Kind LFO or SlotEnv, dest a full identifier
//   seq dest key=value ...            a sequencer row: length, division, amount, smoothing, steps
//   curve slot env nodes              a drawn slot-envelope curve, "x:y:c;x:y:c" in the current scale
//   trim lo..hi                       level trim in dB at the end of the chain, so the preset sits near the dry level
//
// Slots blended with the dry signal (mix below 100) take the equal-power law unless the slot line names one.
//
// A value is a number, a range "lo..hi" drawn uniformly, or choices "a|b|c". In a slot line, the keys mix, gain,
// stereo, law, glide, drift and enabled are the slot's own controls, "env.a.X" and "env.b.X" its envelopes,
// branch and start its place in a split; every other key is a parameter of the slot's effect ("fx.K" names the
// effect's own K where the slot has a control of that name). In "set", route
// and seq lines "@N" stands for "slot.N." of this template.

#include <juce_core/juce_core.h>

#include <vector>

namespace lumvar::factory
{
struct Setting
{
    juce::String id;     // full identifier, or relative in a slot line until resolved
    juce::String value;  // as written
};

struct RouteLine
{
    juce::String kind;
    juce::String index;
    juce::String dest;
    juce::String amount;
};

struct SeqLine
{
    juce::String dest;
    std::vector<Setting> settings;
};

struct CurveLine
{
    int slot = 0;
    int envelope = 0;
    juce::String nodes;
};

struct SlotLine
{
    juce::String type;
    std::vector<Setting> settings;
};

struct Template
{
    juce::String label;
    int weight = 1;
    juce::String trim;
    std::vector<SlotLine> slots;
    std::vector<Setting> settings;
    std::vector<RouteLine> routes;
    std::vector<SeqLine> rows;
    std::vector<CurveLine> curves;
};

struct Recipe
{
    juce::String category;
    juce::String subcategory;
    int count = 0;
    juce::StringArray words;
    juce::StringArray nouns;
    std::vector<Setting> settings;
    std::vector<Template> templates;
};

/** Reads one recipe; problems go into errors as "file:line: text". */
Recipe parseRecipe (const juce::String& text, const juce::String& fileName, juce::StringArray& errors);
} // namespace lumvar::factory
