#include "ui/shell/EditorInspector.h"
#include "ui/look/SharedLookAndFeel.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::LookAndFeel* defaultLookAndFeel() { return &juce::LookAndFeel::getDefaultLookAndFeel(); }

/** The look-and-feel of the open popup menu's window (the one always-on-top window on the desktop), or null. */
juce::LookAndFeel* openMenuLookAndFeel()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isAlwaysOnTop() && c->isVisible())
            return &c->getLookAndFeel();
    return nullptr;
}
} // namespace

// Closing one of two editors must leave the other's look-and-feel as the process default, or its menus,
// call-outs and tooltips fall back to the plain one (or to a deleted object).
TEST (EditorLookAndFeel, ClosingOneOfTwoEditorsKeepsTheSharedDefault)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    auto* before = defaultLookAndFeel();
    std::unique_ptr<juce::AudioProcessorEditor> first (p.createEditor());
    std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());
    auto* shared = &second->getLookAndFeel();
    const auto held = EditorInspector { dynamic_cast<LumvarAudioProcessorEditor&> (*second) }.lookAndFeel();

    EXPECT_EQ (&first->getLookAndFeel(), shared) << "one instance for every editor";
    EXPECT_NE (dynamic_cast<ui::LookAndFeel*> (shared), nullptr);
    EXPECT_EQ (defaultLookAndFeel(), shared);

    first.reset();
    EXPECT_EQ (defaultLookAndFeel(), shared);
    EXPECT_EQ (&second->getLookAndFeel(), shared);

    {
        DesktopHost host (*second, 960, 668);
        juce::PopupMenu menu;
        menu.addItem (1, "one");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (second.get()));
        ASSERT_TRUE (pumpUntil ([] { return openMenuLookAndFeel() != nullptr; }, 2000));
        EXPECT_EQ (openMenuLookAndFeel(), shared) << "the menu draws through the shared look-and-feel";
        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages (50);
    }

    second.reset();
    EXPECT_TRUE (held.expired()) << "the last editor takes it down";
    EXPECT_NE (defaultLookAndFeel(), shared);
    EXPECT_EQ (defaultLookAndFeel(), before);
}

TEST (EditorLookAndFeel, LastHolderLeavesAnotherDefaultAlone)
{
    auto held = ui::sharedLookAndFeel();
    EXPECT_EQ (defaultLookAndFeel(), held.get());
    juce::LookAndFeel_V4 other;
    juce::LookAndFeel::setDefaultLookAndFeel (&other);
    held.reset();
    EXPECT_EQ (defaultLookAndFeel(), &other);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
