/*
 * Exercises the column of badges for one knob, driving a real processor with simulated mouse
 * input. Tests put routes and sequencer rows into the engine, refresh the badges, and then either
 * read order, bounds and tooltips or drag a badge and read the amount back from the matrix.
 * Positions are valid only after a refresh, so the drag helper refreshes first. The last tests
 * cover undo and the change gesture that a drag holds open on a parameter.
 */
#include "ui/panel/ModBadges.h"

#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"

using namespace lumvar;
using namespace lumvar::test;
using ui::ModBadges;

namespace
{
const juce::String knob = "slot.3.filterclean.cutoff";

/** Counts the change gestures of one parameter. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    int begun = 0, ended = 0;
};

struct ModBadgesTest : ::testing::Test
{
    ModBadgesTest()
    {
        engine.getSequencer().clearAll();
        box.addAndMakeVisible (*badges);
        badges->setBounds (10, 10, 19, 73);
    }

    // The route holds its destination both as an id and as the engine's index for it; deriving
    // both from one argument keeps them in step.
    void addRoute (int kind, int index, float amount, const juce::String& dest = knob)
    {
        engine.getMatrix().addRoute ({ kind, index, dest, engine.targetIndex (dest), amount });
    }
    float amountOf (int route) { return engine.getMatrix().getRoute (route).amount; }

    /** Drags badge i vertically by dy pixels of the window. */
    void dragBadge (int i, float dy)
    {
        badges->refresh();
        const auto start = host.at (*badges, badges->badgeBounds (i).toFloat().getCentre());
        host.dragFromTo (start, start + juce::Point<float> (0.0f, dy), 10);
    }

    // The order matters: engine refers into p, and badges are built from engine. Members are
    // destroyed in reverse, so the window goes first and the processor last.
    LumvarAudioProcessor p;
    ModulationEngine& engine = p.modulation;
    juce::Component box;
    std::unique_ptr<ModBadges> badges = std::make_unique<ModBadges> (engine, knob);
    DesktopHost host { box, 300, 400 };
};
} // namespace

TEST_F (ModBadgesTest, OneBadgePerSourceInTheirOrder)
{
    LUMVARA_REQUIRE_DISPLAY();
    addRoute (ModMatrix::slotEnvSource, 11, 0.3f);   // envelope B of slot index 5
    engine.addSequencerRow (knob);
    addRoute (ModMatrix::lfoSource, 2, 0.2f);
    addRoute (ModMatrix::envSource, 0, 0.4f);        // no badge for these kinds
    addRoute (ModMatrix::slotEnvSource, 6, -0.25f);  // envelope A of the knob's own slot
    // A route to another parameter, which must give no badge here.
    addRoute (ModMatrix::lfoSource, 0, 0.2f, "slot.3.filterclean.reso");
    badges->refresh();

    auto order = [&] {
        std::vector<juce::String> out;
        for (const auto& b : badges->getBadges())
            out.push_back (juce::String (b.own ? "own " : "") + juce::String (b.kind) + ":" + juce::String (b.index));
        return out;
    };
    // Kinds come in ascending order, and envelope 6 precedes 11 although it was added later. Slot
    // envelopes are numbered two per slot: B of slot index 5 is 5 * 2 + 1 = 11.
    EXPECT_EQ (order(), (std::vector<juce::String> { "0:2", "2:0", "3:6", "3:11" }));

    // The effect's own modulation always leads, even from a later LFO.
    auto* depth = p.effectTree.getParameter (knob);
    badges->setInternalModulation (depth, [] { return SourceRef { 0, 5 }; }, {}, nullptr);
    EXPECT_EQ (order(), (std::vector<juce::String> { "own 0:5", "0:2", "2:0", "3:6", "3:11" }));

    // 13 px badges 2 px apart, centred.
    const int n = 5, top = (73 - (13 * n + 2 * (n - 1))) / 2;
    // Five badges take 13 * 5 + 2 * 4 = 73 px, the whole height, so top is 0 and the badges start
    // at 0, 15, 30, 45 and 60.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ (badges->badgeBounds (i), juce::Rectangle<int> (0, top + 15 * i, 18, 13));
    // Badge 1 covers y 15 to 27, so this is its last row. Right and bottom edges are exclusive: x
    // 18 misses, and y 13 is in the gap after badge 0.
    EXPECT_EQ (badges->badgeAt ({ 17, top + 15 + 12 }), 1);
    EXPECT_EQ (badges->badgeAt ({ 18, top }), -1);
    EXPECT_EQ (badges->badgeAt ({ 5, top + 13 }), -1);

    struct Tip
    {
        int badge;
        juce::String text;
    };
    // Badge 0 is the effect's own, so these start at 1. Numbers in the text count from one, and an
    // envelope of the knob's own slot is named without its slot.
    for (const auto& t : { Tip { 1, "LFO 3, amount +20%. Drag up or down to change it." },
                           Tip { 2, "Sequencer row 1: moves this knob step by step; click to edit" },
                           Tip { 3, juce::String ("Env A, amount ") + juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + "25%. Drag up or down to change it." },
                           Tip { 4, "Slot 6 Env B, amount +30%. Drag up or down to change it." } })
    {
        host.move (host.at (*badges, badges->badgeBounds (t.badge).toFloat().getCentre()));
        EXPECT_EQ (badges->getTooltip(), t.text);
    }
    host.screenshot ("mod-badges");
}

TEST_F (ModBadgesTest, DraggingSetsTheAmountAndSnapsToZero)
{
    LUMVARA_REQUIRE_DISPLAY();
    addRoute (ModMatrix::lfoSource, 1, 0.2f);
    struct Case
    {
        float from, dy, to;
    };
    // 100 px are worth 1.0, upwards positive: 50 up takes 0.2 to 0.7. Close to zero the amount
    // snaps: 19 down would leave 0.01 and gives 0. The 300 px drags would reach 3.2 and -2.8, and
    // stop at 1 and -1.
    for (const auto& c : { Case { 0.2f, -50.0f, 0.7f }, Case { 0.2f, 19.0f, 0.0f }, Case { -0.2f, -21.0f, 0.0f },
                           Case { 0.2f, -300.0f, 1.0f }, Case { 0.2f, 300.0f, -1.0f } })
    {
        engine.getMatrix().setAmount (0, c.from);
        dragBadge (0, c.dy);
        EXPECT_NEAR (amountOf (0), c.to, 1.0e-5f) << c.from << " by " << c.dy;
        if (c.to == 0.0f)
        {
            // EXPECT_NEAR would accept a tiny remainder, but the snap must give exactly zero.
            EXPECT_EQ (amountOf (0), 0.0f);
        }
        EXPECT_EQ (badges->getAmountPopup(), nullptr);
    }
}

TEST_F (ModBadgesTest, EachDuplicateEditsItsOwnRoute)
{
    LUMVARA_REQUIRE_DISPLAY();
    addRoute (ModMatrix::lfoSource, 0, 0.2f);
    addRoute (ModMatrix::lfoSource, 0, 0.2f);
    badges->refresh();
    ASSERT_EQ (badges->getBadges().size(), 2u);
    // The two routes are alike in source, target and amount, so a lookup by contents would find
    // the first one. Only the second may change.
    dragBadge (1, -50.0f);
    EXPECT_FLOAT_EQ (amountOf (0), 0.2f);
    EXPECT_NEAR (amountOf (1), 0.7f, 1.0e-5f);
    dragBadge (0, 50.0f);
    EXPECT_NEAR (amountOf (0), -0.3f, 1.0e-5f);
    EXPECT_NEAR (amountOf (1), 0.7f, 1.0e-5f);
}

TEST_F (ModBadgesTest, ADragIsOneNamedUndoStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    juce::UndoManager undo;
    badges->setUndoManager (&undo);
    addRoute (ModMatrix::lfoSource, 0, 0.2f);
    // However many values the drag passes through, a single undo must return to the one before the
    // press.
    dragBadge (0, -50.0f);
    EXPECT_EQ (undo.getUndoDescription(), "Modulation amount");
    undo.undo();
    EXPECT_FLOAT_EQ (amountOf (0), 0.2f);
    undo.redo();
    EXPECT_NEAR (amountOf (0), 0.7f, 1.0e-5f);
}

TEST_F (ModBadgesTest, TheDepthGestureEndsWhateverEndsTheDrag)
{
    LUMVARA_REQUIRE_DISPLAY();
    auto* depth = p.effectTree.getParameter (knob);
    ASSERT_NE (depth, nullptr);
    GestureCount gestures;
    depth->addListener (&gestures);

    enum class End { release, hidden, destroyed };
    for (auto end : { End::release, End::hidden, End::destroyed })
    {
        if (badges == nullptr)
        {
            badges = std::make_unique<ModBadges> (engine, knob);
            box.addAndMakeVisible (*badges);
            badges->setBounds (10, 10, 19, 73);
        }
        badges->setVisible (true);
        badges->setInternalModulation (depth, [] { return SourceRef { 0, 0 }; }, {}, nullptr);
        const auto before = depth->getValue();
        // A lone badge is centred: (73 - 13) / 2 = 30, so it covers y 30 to 42 and the middle of
        // the component lies on it.
        const auto start = host.centreOf (*badges);
        host.move (start);
        host.press (start);
        host.drag (start + juce::Point<float> (0.0f, -30.0f));
        pumpMessages (10);
        EXPECT_EQ (gestures.begun - gestures.ended, 1);
        EXPECT_NE (depth->getValue(), before);
        ASSERT_NE (badges->getAmountPopup(), nullptr);
        EXPECT_EQ (badges->getAmountPopup()->getParentComponent(), &host);   // the topmost, without an editor

        if (end == End::release)
            host.release (start);
        else if (end == End::hidden)
            badges->setVisible (false);
        else
            badges.reset();
        // Checked before messages are pumped, so the gesture has to end at once and not in a later
        // callback.
        EXPECT_EQ (gestures.begun, gestures.ended) << (int) end;
        // Hiding or destroying the badges leaves the host's button down; it must come up before
        // the next press.
        if (end != End::release)
            host.release (start);
        pumpMessages (10);
    }
    EXPECT_EQ (host.getNumChildComponents(), 1);   // no popup left behind
    // The listener is a local and is destroyed before the processor, so it has to be taken off
    // here.
    depth->removeListener (&gestures);
}
