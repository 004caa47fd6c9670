#pragma once

#include "ui/look/GlyphButton.h"
#include "ui/look/OverlayDismiss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar
{
class PresetManager;
}

namespace lumvar::ui
{
/** The overlay card that saves the current sound as a user preset: a new one under a free name, or over one of
    the user's own presets of the typed name. Factory presets are never overwritten. Message thread only. */
class SavePresetDialog : public juce::Component
{
public:
    std::function<void()> onSaved;

    /** A filled word button in its own accent colour. */
    class ActionButton : public juce::Button
    {
    public:
        explicit ActionButton (juce::uint32 accentColour) : juce::Button ({}), accent (accentColour) {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

        const juce::uint32 accent;
    };

    explicit SavePresetDialog (PresetManager&);
    ~SavePresetDialog() override;

    /** Fills both fields from what is loaded and opens the dialog. */
    void prefillFromCurrent();

    // Read by tests.
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }
    juce::TextEditor& getCategoryEditor() noexcept { return categoryEditor; }
    juce::Button& getCategoriesButton() noexcept { return categoriesButton; }
    ActionButton& getSaveButton() noexcept { return saveButton; }
    ActionButton& getOverwriteButton() noexcept { return overwriteButton; }
    ActionButton& getCancelButton() noexcept { return cancelButton; }
    int getMatchIndex() const noexcept { return matchIndex; }
    const juce::String& getSaveName() const noexcept { return saveName; }
    juce::Rectangle<int> cardBounds() const;
    /** The category menu as it would open now; item k + 2 stands for the k-th of the listed categories. */
    juce::PopupMenu buildCategoryMenu (juce::StringArray& listed) const;
    void categoryChosen (int result, const juce::StringArray& listed);

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static juce::Font labelFont (float size, bool bold);

private:
    void refreshButtons();
    void saveAsNew();
    void overwrite();
    void showCategoryMenu();
    void close() { setVisible (false); }

    PresetManager& manager;
    juce::TextEditor nameEditor, categoryEditor;
    GlyphButton categoriesButton { "Categories", GlyphButton::downChevron };
    ActionButton saveButton { 0xff8fe2a8 }, overwriteButton { 0xfff2b46b }, cancelButton { 0xffef7a72 };
    juce::String saveName;
    int matchIndex = -1;
    OverlayDismiss dismiss { *this, [this] { return cardBounds(); }, [this] { close(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
} // namespace lumvar::ui
