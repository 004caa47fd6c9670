#pragma once

#include "ui/chain/ChainView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string_view>

#ifndef LUMVARA_SITE_ADDRESS
 #define LUMVARA_SITE_ADDRESS "https://lumvara.com"
#endif

namespace lumvar
{
class LumvarAudioProcessor;
}

namespace lumvar::ui
{
class SettingsPanel;

/** The product web site; fixed when the plug-in is built, so nothing a user loads can send the browser elsewhere. */
inline constexpr std::string_view siteAddress { LUMVARA_SITE_ADDRESS };
static_assert (siteAddress.substr (0, 8) == "https://" && siteAddress.size() > 8 && siteAddress.back() != '/',
               "the site address is an https address without a trailing slash");

/** The editor's main menu, dropped from the preset bar's Menu button, and the settings call-out it opens. */
class MainMenu
{
public:
    enum Item : int
    {
        undoItem = 1,
        redoItem,
        routingItem,
        sequenceItem,
        lfoItem,
        settingsItem,
        bypassItem,
        manualItem,
        supportItem
    };

    using Opener = std::function<bool (const juce::URL&)>;

    /** The editor is the menu's owner and the call-out's parent; the menu button is where both appear. */
    MainMenu (juce::Component& editor, LumvarAudioProcessor&, ChainView&, juce::Component& menuButton);
    ~MainMenu();

    /** The menu as it would open now. */
    juce::PopupMenu buildMainMenu() const;
    /** Opens the menu at the Menu button and returns at once. */
    void showMainMenu();
    /** What the open menu calls when it closes: acts only while the editor lives and an item was chosen. */
    std::function<void (int)> makeResultCallback();
    void handleMainMenuResult (int id);
    void showSettings();
    void openWebPage (const juce::String& path);

    /** The site address followed by the path, which always starts a path of the site. */
    static juce::URL webPageAddress (const juce::String& path);

    /** How web pages open; replaceable so that nothing launches a browser under test. */
    Opener opener = [] (const juce::URL& url) { return url.launchInDefaultBrowser(); };

    /** The open settings call-out, or null. */
    juce::CallOutBox* getSettingsBox() const noexcept { return settingsBox.getComponent(); }

private:
    juce::RangedAudioParameter* bypassParameter() const;

    juce::Component& editor;
    LumvarAudioProcessor& processor;
    ChainView& chainView;
    juce::Component& menuButton;
    juce::Component::SafePointer<juce::CallOutBox> settingsBox;
    juce::Component::SafePointer<SettingsPanel> settingsPanel;
    bool menuOpen = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MainMenu)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenu)
};
} // namespace lumvar::ui
