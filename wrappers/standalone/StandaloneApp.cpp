/*
 * Runs the plugin's processor as a desktop program. JUCE's startup code calls the factory at the
 * end, then initialise(), which opens the window that hosts the processor. The window and the
 * application share one settings store: the window reads and writes it, and shutdown() flushes it
 * to disk.
 */
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// Declared ahead of the include below, whose inline helper calls it.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace lumvar
{
/** The standalone program: one window around one processor, starting at 44.1 kHz with 512-sample blocks. */
class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        options.osxLibrarySubFolder = "Application Support";
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // Only a starting preference: JUCE restores a saved audio device setup instead when the
        // settings hold one.
        juce::AudioDeviceManager::AudioDeviceSetup preferred;
        preferred.sampleRate = 44100.0;
        preferred.bufferSize = 512;

        // The false leaves ownership of the settings with properties, so the window must be
        // destroyed first.
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false, juce::String(), &preferred);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // Closing the window still writes to the settings, so it has to come before the save.
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // Puts the processor's state into the settings while the window still exists.
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        quit();
    }

private:
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace lumvar

juce::JUCEApplicationBase* juce_CreateApplication() { return new lumvar::StandaloneApp(); }
