/*
 * Shows JUCE's asynchronous native file dialogs for opening several files or saving one. The two
 * requests differ only in their flags and end in one launch step, which keeps the running chooser
 * in a member and passes the chosen URLs to the caller's callback once the dialog closes.
 */
#include "ui/preset/PresetFileChooser.h"

namespace lumvar::ui
{
namespace
{
class NativeFileChooser final : public PresetFileChooser
{
public:
    void chooseFilesToOpen (juce::Component& parent, const juce::String& title, const juce::File& start,
                            const juce::String& patterns, Answer answer) override
    {
        launch (parent, title, start, patterns,
                juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectMultipleItems,
                std::move (answer));
    }

    void chooseFileToSave (juce::Component& parent, const juce::String& title, const juce::File& start,
                           const juce::String& patterns, Answer answer) override
    {
        launch (parent, title, start, patterns,
                juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::warnAboutOverwriting,
                std::move (answer));
    }

private:
    void launch (juce::Component& parent, const juce::String& title, const juce::File& start,
                 const juce::String& patterns, int flags, Answer answer)
    {
        // Replacing the chooser dismisses a pending one; its callback then never runs.
        chooser = std::make_unique<juce::FileChooser> (title, start, patterns, true, false, &parent);
        chooser->launchAsync (flags, [done = std::move (answer)] (const juce::FileChooser& fc)
        {
            // Calling an empty std::function would throw. A cancelled dialog still reaches done,
            // with an empty list.
            if (done)
                done (fc.getURLResults());
        });
    }

    // Held as a member because launchAsync returns at once: the chooser has to outlive that call
    // for its answer to arrive.
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

std::unique_ptr<PresetFileChooser> makeNativeFileChooser() { return std::make_unique<NativeFileChooser>(); }
} // namespace lumvar::ui
