#pragma once

#include "ui/look/GlyphButton.h"
#include "ui/look/OverlayDismiss.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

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
    juce::TextEditor& getNameEditor() { return makeFields().name; }
    juce::TextEditor& getCategoryEditor() { return makeFields().category; }
    /** Whether the text fields exist: only while the dialog is open, and briefly after. */
    bool hasFields() const noexcept { return fields != nullptr; }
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
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    static juce::Font labelFont (float size, bool bold);

private:
    void refreshButtons();
    void saveAsNew();
    void overwrite();
    void showCategoryMenu();
    void close() { setVisible (false); }

    // Every text editor listens to the whole desktop for its lifetime, which makes the toolkit ask the display
    // server for the pointer ten times a second: the fields exist only while the dialog is open, and what they
    // held is kept across.
    struct Fields
    {
        juce::TextEditor name, category;
    };
    Fields& makeFields();
    void dropFields();
    juce::String categoryText() const;

    PresetManager& manager;
    std::unique_ptr<Fields> fields;
    juce::String keptName, keptCategory;
    GlyphButton categoriesButton { "Categories", GlyphButton::downChevron };
    ActionButton saveButton { 0xff8fe2a8 }, overwriteButton { 0xfff2b46b }, cancelButton { 0xffef7a72 };
    juce::String saveName;
    int matchIndex = -1;
    OverlayDismiss dismiss { *this, [this] { return cardBounds(); }, [this] { close(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
} // namespace lumvar::ui
