#pragma once

#include "ui/look/StyleProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace lumvar::ui
{
class HoverFades;

/** The one look-and-feel of the editor: palette, fonts and the drawing of the standard controls,
    steered by style properties that the code building a control writes into its property set
    (see StyleProperties.h). Every decision is taken again at each paint. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                       const juce::PopupMenu::Item&, const juce::PopupMenu::Options&) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Labels
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    // Window
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    // Call-out boxes
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image& cachedShadow) override;
    /** The face and outline of a call-out box and its arrow. */
    juce::Colour callOutFace();
    juce::Colour callOutOutline();

private:
    void drawStandardKnob (juce::Graphics&, juce::Rectangle<float> knob, float sliderPos, float angle,
                           float startAngle, float endAngle, bool hover, juce::Slider&);
    void drawMasterKnob (juce::Graphics&, juce::Rectangle<float> knob, float angle, float startAngle,
                         float endAngle, bool hover, juce::Slider&);

    std::shared_ptr<HoverFades> fades; // keeps the shared fade timer alive while any editor exists

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

/** The editor's font: the platform's default sans-serif typeface, "Regular" or "Bold". */
juce::Font uiFont (float height, bool bold);

/** "justify": "centred" centres, "right" sets right, anything else (or nothing) left. */
juce::Justification justificationOf (const juce::Component&);

/** "compact", or a combo box whose own text colour is transparent. */
bool isCompact (const juce::Component&);

/** "master": the grey style of the master section. */
bool isMasterStyle (const juce::Component&);

/** The shared 256 x 256 grain tile laid over panel backgrounds: the same on every run. */
const juce::Image& grainTexture();

/** An effect panel's background: a vertical gradient towards the tint, with the grain over it at one
    texel per physical pixel. */
void fillPanelBackground (juce::Graphics&, juce::Rectangle<float> area, juce::Colour tint);

/** A round LED inside area, with a faint glow when lit. */
void drawLed (juce::Graphics&, juce::Rectangle<float> area, bool on);

/** The width at which a toggle with "small" shows its whole text. */
int smallToggleWidth (const juce::String& text);

/** The popup columns of a combo box with that many items: one per 17 items from 19 on. */
int comboPopupColumns (int numItems);

/** The radius of a knob drawn in a width x height area, 4 to 24. */
float knobRadius (int width, int height);

/** The radius of the master knob's cap for knob radius R; 0 on knobs too small to show one. */
float masterKnobCapRadius (float R);
} // namespace lumvar::ui
