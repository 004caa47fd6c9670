#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** A self-drawing cross (Close) or waste bin (Clear); no background, half opacity until hovered or pressed. */
struct IconButton : public juce::Button
{
    IconButton (const juce::String& name, bool wasteBin);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const bool bin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

/** A button that is nothing but its name, drawn centred. */
struct WordButton : public juce::Button
{
    explicit WordButton (const juce::String& name);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WordButton)
};

/** The product's name drawn as a logo on one line, never taller than 26 px, its ink centred vertically.
    Clicks fall through to whatever lies behind it. */
class Wordmark : public juce::Component
{
public:
    struct TextLabel : public juce::Label
    {
        TextLabel (const juce::String& name, const juce::String& text);
        void paint (juce::Graphics&) override;

        float offset = 0.0f;
        juce::String laidOutText;
        juce::Font laidOutFont;
        juce::GlyphArrangement layout;
        int layoutsBuilt = 0; // counts rebuilds of the cached layout
    };

    Wordmark();
    void resized() override;

    /** The two parts at height 26 before scaling: the name's, and the number's (the same face unscaled). */
    static juce::Font nameFont();
    static juce::Font numberFont();

    TextLabel name, number;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Wordmark)
};
} // namespace lumvar::ui
