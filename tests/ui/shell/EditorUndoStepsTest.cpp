#include "ui/chain/SlotEdits.h"
#include "ui/master/MasterPanel.h"
#include "ui/shell/EditorInspector.h"
#include "ui/shell/MainMenu.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** The name of the last undo step, once the trees' timers have had their chance to add to it. */
juce::String lastStep (LumvarAudioProcessor& p)
{
    pumpMessages (700);
    return p.undoManager.getUndoDescription();
}

juce::Button* findButton (juce::Component& root, const juce::String& text)
{
    for (auto* c : root.getChildren())
    {
        if (auto* b = dynamic_cast<juce::Button*> (c); b != nullptr && b->getButtonText() == text)
            return b;
        if (auto* inner = findButton (*c, text))
            return inner;
    }
    return nullptr;
}
} // namespace

// Each of these user actions is one undo step of its own name. The edit before it (a host change still waiting
// for the trees' timer) must stay in its own step: one undo takes back the action and nothing else.
TEST (EditorUndoSteps, ChoosingBypassAndMatchAreEachTheirOwnNamedStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    EditorInspector inspect { *editor };
    pumpMessages (700);
    p.undoManager.clearUndoHistory();

    struct Case
    {
        const char* step;
        std::function<void()> act;
        const char* changed;   // the parameter the action moves
    };
    const Case cases[] = {
        { "Choose Delay", [&] { inspect.effectPicker().onChoose (2, pid::delay, -1); }, "slot.2.type" },
        { "Bypass", [&] { inspect.mainMenu().handleMainMenuResult (ui::MainMenu::bypassItem); }, "bypass" },
        { "Bypass", [&] { findButton (inspect.hintBar(), "Bypass")->triggerClick(); }, "bypass" },
        { "Match output",
          [&]
          {
              auto& master = dynamic_cast<ui::MasterPanel&> (inspect.masterPanel());
              p.inputLoudness = 0.01f;
              p.outputLoudness = 0.02f;
              for (int i = 0; i < 60; ++i)
                  master.tick();
              master.matchOutput();
          },
          "output_gain" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        // An unrelated edit the host just made, not yet copied into the history.
        p.undoManager.beginNewTransaction ("Host edit");
        setParameter (p, "input_gain", parameterValue (p, "input_gain") + 1.0f);
        const float inputBefore = parameterValue (p, "input_gain");
        const float before = parameterValue (p, c.changed);

        c.act();
        pumpMessages (30);
        EXPECT_NE (parameterValue (p, c.changed), before);
        EXPECT_EQ (lastStep (p), juce::String (c.step));

        p.undoManager.undo();
        pumpMessages (30);
        EXPECT_EQ (parameterValue (p, c.changed), before) << "undo takes the action back";
        EXPECT_EQ (parameterValue (p, "input_gain"), inputBefore) << "and leaves the edit before it";
        p.undoManager.redo();
        pumpMessages (30);
    }
}
