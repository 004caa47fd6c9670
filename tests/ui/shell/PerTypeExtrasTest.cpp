/*
 * Checks the rules that change an effect panel according to its type: controls dimmed or hidden by
 * another parameter, named pages, knob size limits and the texts of values. The fixture writes a
 * type into a slot's parameter and announces it to the chain view, which rebuilds the panel; tests
 * then look cells up by parameter id. Conditions are evaluated as a panel is built and again by
 * its poll, so a test that changes a watched value afterwards keeps the editor in a window and
 * waits. Cell references and slider pointers go stale at the next rebuild.
 */
#include "ui/shell/EditorInspector.h"

#include "core/EffectTypes.h"
#include "effects/classic/Delay.h"
#include "ui/tables/ControlTables.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The sign that negative amounts are printed with. It goes through fromUTF8 because juce::String's
// plain char constructor expects ASCII.
const juce::String minus = juce::String::fromUTF8 ("\xe2\x88\x92");

struct PerTypeExtras : ::testing::Test
{
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the helpers below can
        // dereference the editor without checking it.
        editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
    }

    EditorInspector parts() { return { *editor }; }
    // Looks the panel up afresh, because choose() replaces it; a reference kept from before a
    // rebuild must not be used after it.
    ui::EffectPanel& panel() { return *parts().effectPanel(); }

    /** Puts an effect in the selected slot and rebuilds its panel as the chain strip would. */
    void choose (int type)
    {
        // id() builds its prefix from this, so it has to name the new type before a parameter or
        // cell is looked up.
        current = type;
        setParameter (p, slotTypeId (slot), (float) type);
        // The call passes just the slot index, so the type has to be in the parameter already.
        parts().chainView().onSlotTypeChanged (slot);
    }
    /** The same, with the effect's parameters at these values first. */
    void chooseWith (int type, std::initializer_list<std::pair<const char*, float>> values)
    {
        current = type;
        // Written ahead of the rebuild so that the new panel is built with these values: a test
        // can check the conditions at once, with no window and no wait.
        for (const auto& [name, value] : values)
            set (name, value);
        choose (type);
    }
    void selectSlot (int s)
    {
        // Keeps id() on the slot whose panel is on show; choose() also writes its type there.
        slot = s;
        parts().chainView().setSelectedSlot (s);
    }
    // Full parameter id of a short name, for the slot and type last chosen. The same name, such as
    // "sync", means another parameter once a different type is chosen.
    juce::String id (const juce::String& name) const { return effectParamPrefix (slot, (EffectType) current) + name; }
    void set (const juce::String& name, float value) { setParameter (p, id (name), value); }
    const ui::EffectPanel::Cell& cell (const juce::String& name)
    {
        const auto* c = panel().findCell (id (name));
        // Throws because gtest's ASSERT macros work only in functions that return void. The
        // exception fails the test with the missing id in its message, where a null pointer would
        // crash the run.
        if (c == nullptr)
            throw std::runtime_error ((id (name) + " has no cell").toStdString());
        return *c;
    }
    // JUCE's isEnabled() also asks the parents, so this is true only while the panel and the
    // editor are enabled too.
    bool enabled (const juce::String& name) { return cell (name).control->isEnabled(); }
    // isVisible() is the control's own flag and ignores its parents, so this gives an answer
    // without a window as well.
    bool laidOut (const juce::String& name) { return cell (name).control->isVisible(); }
    juce::String tooltip (const juce::String& name)
    {
        // The cast to a reference throws std::bad_cast for a control that cannot hold a tooltip,
        // so the test fails there instead of comparing an empty text.
        return dynamic_cast<juce::SettableTooltipClient&> (*cell (name).control).getTooltip();
    }
    /** Puts the editor in a window: the panel polls only while it is on screen. */
    std::unique_ptr<DesktopHost> onScreen() { return std::make_unique<DesktopHost> (*editor, 960, 668); }
    /** Waits out the panel's 100 ms poll. */
    bool within100ms (std::function<bool()> condition) { return pumpUntil (std::move (condition), 250); }

    // Declared before the editor so that it is destroyed after it: members go in reverse order,
    // and the editor works on this processor until its end.
    LumvarAudioProcessor p;
    std::unique_ptr<LumvarAudioProcessorEditor> editor;
    int current = 0;
    int slot = 0;
};
} // namespace

// Every name a condition uses is a control of that type's panel and a parameter of its effect, in each layout
// that the type has; a misspelt name would leave the condition silently without effect.
TEST (PerTypeExtraRules, NameRealControlsAndParameters)
{
    LumvarAudioProcessor p;
    // The watched name has to exist as a parameter, the target as a cell. Panels are built
    // directly from the control tables, once per layout, because a name could be in one table and
    // absent from the other. No editor is needed.
    const auto check = [&p] (int type, const juce::String& target, const juce::String& watched)
    {
        const auto prefix = effectParamPrefix (0, (EffectType) type);
        EXPECT_NE (p.effectTree.getParameter (prefix + watched), nullptr) << prefix + watched;
        for (bool wide : { false, true })
        {
            ui::EffectPanel panel (p.effectTree, p.modulation, "t", ui::controlEntries (0, (EffectType) type, wide));
            EXPECT_NE (panel.findCell (prefix + target), nullptr) << prefix + target << (wide ? " wide" : "");
        }
    };
    for (const auto& rule : ui::enableRules())
        check (rule.type, rule.target, rule.watched);
    for (const auto& rule : ui::shownRules())
        check (rule.type, rule.target, rule.watched);

    // These names and the pairs below are listed by hand, beside the two rule tables. For these,
    // just the parameter is checked.
    for (const auto* name : { "freqMod1", "resMod1", "levelMod1", "freqMod2", "resMod2", "levelMod2", "envelope" })
        EXPECT_NE (p.effectTree.getParameter (effectParamPrefix (0, pid::twinfilter) + name), nullptr) << name;
    // Dependencies that are exercised further down: dragging freq1 moves freq2 while link is on,
    // and the texts of the time, splice and delay knobs change form with sync.
    check (pid::twinfilter, "freq1", "link");
    check (pid::delay, "time", "sync");
    check (pid::splinter, "splice", "sync");
    check (pid::splinter, "delay", "sync");
}

TEST_F (PerTypeExtras, ChorusSyncSwapsRateAndDivision)
{
    LUMVARA_REQUIRE_DISPLAY();
    DesktopHost host (*editor, 960, 668);
    choose (pid::chorus);
    set ("sync", 1.0f);
    ASSERT_TRUE (within100ms ([&] { return enabled ("division"); }));
    EXPECT_FALSE (enabled ("rate"));
    // The tolerance is needed because JUCE keeps a component's alpha in 8 bits: 0.35 * 255 = 89.25
    // is stored as 89, which reads back as about 0.349. Full alpha survives exactly, so it is
    // compared without one.
    EXPECT_NEAR (cell ("rate").control->getAlpha(), 0.35f, 0.005f);
    EXPECT_NEAR (cell ("rate").caption->getAlpha(), 0.35f, 0.005f);
    EXPECT_FLOAT_EQ (cell ("division").control->getAlpha(), 1.0f);

    auto& rate = *cell ("rate").control;
    // Serves both drags: the first has to leave the value exactly here, the second has to raise
    // it.
    const float before = parameterValue (p, id ("rate"));
    // Screen y grows downwards, so -60 is an upward drag, which raises a knob that is enabled.
    host.dragFromTo (host.centreOf (rate), host.centreOf (rate) + juce::Point<float> (0, -60));
    EXPECT_EQ (parameterValue (p, id ("rate")), before) << "a dimmed knob does not drag";

    set ("sync", 0.0f);
    EXPECT_TRUE (within100ms ([&] { return enabled ("rate") && ! enabled ("division"); }));
    EXPECT_FLOAT_EQ (rate.getAlpha(), 1.0f);
    host.dragFromTo (host.centreOf (rate), host.centreOf (rate) + juce::Point<float> (0, -60));
    EXPECT_GT (parameterValue (p, id ("rate")), before);
}

TEST_F (PerTypeExtras, EnableConditionsFollowTheirSwitches)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Not used below but kept for the whole test: without the window the poll stops and the waits
    // would run out.
    const auto host = onScreen();
    struct Case
    {
        int type;
        const char* target;
        const char* watched;
        float offValue, onValue; // the watched value that disables the target, and one that enables it
    };
    // The disabling value is 1 in some rows: rate gives way while sync is on. Two sides of one
    // switch appear as pairs, such as autopan's depth and morph on voicing, or duck's division and
    // threshold on source.
    const Case cases[] = {
        { pid::delay, "tone", "toneOn", 0.0f, 1.0f },
        { pid::flanger, "division", "sync", 0.0f, 1.0f },
        { pid::tremolo, "rate", "sync", 1.0f, 0.0f },
        { pid::autopan, "depth", "voicing", 1.0f, 0.0f },
        { pid::autopan, "morph", "voicing", 0.0f, 1.0f },
        { pid::stutter, "freq", "free", 0.0f, 1.0f },
        { pid::utility, "bassFreq", "monoBass", 0.0f, 1.0f },
        { pid::dubecho, "time", "sync", 1.0f, 0.0f },
        { pid::duck, "division", "source", 1.0f, 0.0f },
        { pid::duck, "threshold", "source", 0.0f, 1.0f },
        { pid::plate, "eq2Q", "eq", 0.0f, 1.0f },
        { pid::eq, "band2.q", "band2.enabled", 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (effectDisplayName (c.type)) + " " + c.target);
        // Builds with the disabling value in place, so the next check needs no wait; the change
        // after it reaches the control through the poll.
        chooseWith (c.type, { { c.watched, c.offValue } });
        EXPECT_FALSE (enabled (c.target)) << "evaluated as the panel is built";
        set (c.watched, c.onValue);
        EXPECT_TRUE (within100ms ([&] { return enabled (c.target); }));
    }
}

TEST_F (PerTypeExtras, PlateGateDepthExplainsItselfWhileTheGateIsOff)
{
    LUMVARA_REQUIRE_DISPLAY();
    const auto host = onScreen();
    const juce::String offText = "Gate Depth: how far the gate pulls the tail down. Turn Gate down from Off to use it";
    // Chosen here so that id ("gate") resolves to the plate's parameter, and again below with the
    // gate at half way, so that the panel is built with the condition already met.
    choose (pid::plate);
    auto* gate = p.effectTree.getParameter (id ("gate"));
    ASSERT_NE (gate, nullptr);
    // setValueNotifyingHost takes a normalised value, so 0.5 is half way and 1.0 the top whatever
    // units the parameter has. set() is not used for this one.
    gate->setValueNotifyingHost (0.5f);
    choose (pid::plate);
    ASSERT_TRUE (enabled ("gateDepth"));
    // Kept to show that enabling the knob again puts back the tooltip it had, not just some text
    // other than the explanation.
    const auto normal = tooltip ("gateDepth");
    EXPECT_NE (normal, offText);

    gate->setValueNotifyingHost (1.0f); // the top is Off
    ASSERT_TRUE (within100ms ([&] { return ! enabled ("gateDepth"); }));
    EXPECT_NEAR (cell ("gateDepth").control->getAlpha(), 0.35f, 0.005f);
    EXPECT_EQ (tooltip ("gateDepth"), offText);

    gate->setValueNotifyingHost (0.5f);
    ASSERT_TRUE (within100ms ([&] { return enabled ("gateDepth"); }));
    EXPECT_EQ (tooltip ("gateDepth"), normal);
}

TEST_F (PerTypeExtras, ShownWhenLayoutsLeaveOnlyTheLiveControls)
{
    LUMVARA_REQUIRE_DISPLAY();
    const auto host = onScreen();
    // Each tap follows its own unit: 0 lays out its time, 1 its beats. Starting with A at 0 and B
    // at 1 shows both outcomes in one panel and would expose a rule that watched the wrong tap.
    chooseWith (pid::twintap, { { "unitA", 0.0f }, { "unitB", 1.0f } });
    EXPECT_TRUE (laidOut ("timeA"));
    EXPECT_FALSE (laidOut ("beatsA"));
    EXPECT_FALSE (laidOut ("timeB"));
    EXPECT_TRUE (laidOut ("beatsB"));
    set ("unitA", 1.0f);
    EXPECT_TRUE (within100ms ([&] { return laidOut ("beatsA") && ! laidOut ("timeA"); }));

    chooseWith (pid::throb, { { "sync", 1.0f } });
    EXPECT_FALSE (laidOut ("rate"));
    EXPECT_TRUE (laidOut ("rhythm")) << "the synced note value has no condition";
    set ("sync", 0.0f);
    EXPECT_TRUE (within100ms ([&] { return laidOut ("rate"); }));

    chooseWith (pid::swirl, { { "sync", 1.0f } });
    EXPECT_FALSE (laidOut ("rate"));
    EXPECT_TRUE (laidOut ("division"));

    chooseWith (pid::twinfilter, { { "filter2", 0.0f } });
    for (const auto* name : { "parallel", "link", "freq2", "res2", "shape2", "poles2", "gain2" })
        EXPECT_FALSE (laidOut (name)) << name;
    EXPECT_TRUE (laidOut ("freq1"));
    set ("filter2", 1.0f);
    EXPECT_TRUE (within100ms ([&] { return laidOut ("freq2") && laidOut ("gain2"); }));
}

TEST_F (PerTypeExtras, EqDimsSwitchedOffBandsAndPagesOnlyWhenWide)
{
    // No window here: the dimming is checked right after a build each time, so nothing depends on
    // the poll.
    chooseWith (pid::eq, { { "band1.enabled", 0.0f }, { "band3.enabled", 1.0f } });
    EXPECT_TRUE (panel().getPageButtons().isEmpty());
    EXPECT_EQ (panel().maxKnobSize, 50);
    for (const auto* name : { "freq", "gain", "q" })
    {
        EXPECT_FALSE (enabled (juce::String ("band1.") + name)) << name;
        EXPECT_TRUE (enabled (juce::String ("band3.") + name)) << name;
    }
    for (const auto& c : panel().getCells())
        if (c.isKnob && c.control->isVisible())
            EXPECT_LE (c.control->getWidth(), 50) << c.id;

    // Going wide makes the editor rebuild the panel from another table. The buttons are therefore
    // fetched afterwards, and the last check shows that the dimming is applied to the new panel as
    // well.
    editor->setSize (1200, 668);
    const auto& buttons = panel().getPageButtons();
    ASSERT_EQ (buttons.size(), 3);
    juce::StringArray names;
    for (auto* b : buttons)
        names.add (b->getButtonText());
    EXPECT_EQ (names, juce::StringArray ("Low", "High", "Console"));
    EXPECT_EQ (panel().maxKnobSize, 60);
    EXPECT_FALSE (enabled ("band1.q"));
}

TEST_F (PerTypeExtras, PagedTypesNameTheirPages)
{
    struct Case
    {
        int type;
        bool wide;
        juce::StringArray names;
    };
    const Case cases[] = {
        { pid::plate, false, { "Plate", "Tone", "Space" } },
        { pid::multiband, true, { "Low Mid", "High", "Global" } },
        { pid::multiband, false, {} },
        { pid::throb, false, { "Throb", "Style", "Dynamics" } },
        { pid::swirl, false, { "Phaser", "Tweak" } },
        { pid::twintap, false, { "Taps", "Levels", "Tone" } },
        { pid::splinter, false, { "Splinter", "Tweak" } },
        { pid::splinter, true, { "Splinter", "Tweak" } },
        { pid::delay, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (effectDisplayName (c.type)) + (c.wide ? " wide" : ""));
        // The width is set first so that choose() builds from the table of that layout. An empty
        // list of names stands for a panel without page buttons.
        editor->setSize (c.wide ? 1200 : 960, 668);
        choose (c.type);
        juce::StringArray shown;
        for (auto* b : panel().getPageButtons())
            shown.add (b->getButtonText());
        EXPECT_EQ (shown, c.names);
        // Splinter has the same pages in both layouts, so this cap is what tells its two rows
        // apart.
        const bool smallKnobs = ! c.wide && (c.type == pid::multiband || c.type == pid::splinter);
        EXPECT_EQ (panel().maxKnobSize, smallKnobs ? 50 : 60);
    }
}

TEST (PerTypeValueTexts, DelayTimes)
{
    // The number of decimals varies: 12.345 is written with one, 1234.5678 with two and 250.0 with
    // none.
    EXPECT_EQ (ui::delayTimeText (12.345, false), "12.3 ms");
    EXPECT_EQ (ui::delayTimeText (250.0, false), "250 ms");
    EXPECT_EQ (ui::delayTimeText (333.33, false), "333.33 ms");
    EXPECT_EQ (ui::delayTimeText (1234.5678, false), "1234.57 ms");
    // The expected name comes from the same division lookup, so this checks that the synced text
    // names the division chosen for that time, not what the names are.
    for (double ms : { 1.0, 250.0, 800.0, 2000.0 })
        EXPECT_EQ (ui::delayTimeText (ms, true), noteDivisions[divisionForTime ((float) ms)].name) << ms;
}

TEST (PerTypeValueTexts, SplinterSpliceAndDelay)
{
    struct Case
    {
        double value;
        bool synced, delayForm;
        const char* text;
    };
    // Synced splice has seven steps, so 5/6 is one below the top, "1/2 note". Synced delay puts "0
    // notes" in front of them, which makes its steps sevenths: 1/7 is already "1/64th". Free
    // values run from 0 to 20 s on a steep curve, where 0.5 gives just 44.6 ms and 0.6 about 3.4
    // times that. Values outside 0 to 1 are clamped, as the rows for 1.5 and -1.0 show.
    const Case cases[] = {
        { 1.0, true, false, "1/1 note" },
        { 5.0 / 6.0, true, false, "1/2 note" },
        { 4.0 / 6.0, true, false, "1/4 note" },
        { 0.5, true, false, "1/8th" },
        { 2.0 / 6.0, true, false, "1/16th" },
        { 1.0 / 6.0, true, false, "1/32th" },
        { 0.0, true, false, "1/64th" },
        { 0.0, true, true, "0 notes" },
        { 1.0, true, true, "1/1 note" },
        { 1.0 / 7.0, true, true, "1/64th" },
        { 1.5, true, false, "1/1 note" },
        { 0.0, false, false, "0.0 ms" },
        { 1.0, false, false, "20.00 s" },
        { 1.0, false, true, "20.00 s" },
        { 0.5, false, false, "44.6 ms" },
        { 0.6, false, false, "151.472 ms" },
        { 0.75, false, true, "945.645 ms" },
        { 0.8, false, true, "1.74 s" },
        { -1.0, false, false, "0.0 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ui::splinterTimeText (c.value, c.synced, c.delayForm), c.text)
            << c.value << (c.synced ? " synced" : " free") << (c.delayForm ? " delay" : " splice");
}

TEST (PerTypeValueTexts, SignedAmounts)
{
    // The second argument is the number of decimals; the third is appended unchanged, so it brings
    // its own space. Zero gets no sign.
    EXPECT_EQ (ui::signedAmountText (1.5f, 2, " oct"), "+1.50 oct");
    EXPECT_EQ (ui::signedAmountText (-3.0f, 1, " dB"), minus + "3.0 dB");
    EXPECT_EQ (ui::signedAmountText (0.0f, 1, " dB"), "0.0 dB");
    EXPECT_FALSE (ui::signedAmountText (-0.5f, 1, " dB").containsChar ('-')) << "the minus sign, not the hyphen";
}

TEST_F (PerTypeExtras, KnobsShowTheirValueTexts)
{
    choose (pid::delay);
    set ("sync", 0.0f);
    // The slider's text follows sync at the moment it is asked for, so one pointer gives both
    // forms without a rebuild or a poll. It must not be used once splinter is chosen.
    auto* time = cell ("time").slider();
    ASSERT_NE (time, nullptr);
    EXPECT_EQ (time->getTextFromValue (250.0), "250 ms");
    set ("sync", 1.0f);
    EXPECT_EQ (time->getTextFromValue (250.0), noteDivisions[divisionForTime (250.0f)].name);

    choose (pid::splinter);
    set ("sync", 1.0f);
    // The same value 0 reads differently: splice has no zero step and shows its shortest note,
    // while delay has one.
    EXPECT_EQ (cell ("splice").slider()->getTextFromValue (0.0), "1/64th");
    EXPECT_EQ (cell ("delay").slider()->getTextFromValue (0.0), "0 notes");
    set ("sync", 0.0f);
    EXPECT_EQ (cell ("splice").slider()->getTextFromValue (1.0), "20.00 s");
}

TEST_F (PerTypeExtras, TwinFilterShowsItsOwnEnvelopeOnTheFilterKnobs)
{
    LUMVARA_REQUIRE_DISPLAY();
    DesktopHost host (*editor, 960, 668);
    // Selected first, since parameter ids are built from the slot. A slot other than 0 also puts
    // the envelope index to the test: with two envelopes per slot, slot 2 has 2 * 2 = 4 for A and
    // 5 for B.
    selectSlot (2);
    chooseWith (pid::twinfilter, { { "filter2", 1.0f }, { "envelope", 1.0f }, { "freqMod1", 1.5f }, { "resMod2", -3.0f } });
    pumpMessages (50);

    const auto ownBadge = [&] (const char* name) -> std::optional<ui::ModBadges::Badge>
    {
        auto& badges = *cell (name).badges;
        // Refreshed by hand so that the badges match the parameters as they are now, whenever the
        // panel would next do it.
        badges.refresh();
        for (const auto& b : badges.getBadges())
            if (b.own)
                return b;
        return std::nullopt;
    };
    for (const auto* name : { "freq1", "res1", "gain1", "freq2", "res2", "gain2" })
    {
        const auto b = ownBadge (name);
        ASSERT_TRUE (b.has_value()) << name;
        EXPECT_EQ (b->kind, 3) << name;
        EXPECT_EQ (b->index, 5) << name << ": envelope B of slot 2";
    }
    set ("envelope", 0.0f);
    EXPECT_EQ (ownBadge ("freq1")->index, 4);
}

TEST_F (PerTypeExtras, TwinFilterFrequenciesMoveTogetherWhileLinked)
{
    LUMVARA_REQUIRE_DISPLAY();
    DesktopHost host (*editor, 960, 668);
    chooseWith (pid::twinfilter, { { "filter2", 1.0f }, { "link", 1.0f } });
    pumpMessages (50);
    auto* freq2 = p.effectTree.getParameter (id ("freq2"));
    // Normalised, so the 0.01 margin below is a hundredth of the whole range, well above a
    // rounding difference. The downward drag lowers freq1, and freq2 has to follow.
    const float before = freq2->getValue();
    auto& knob = *cell ("freq1").control;
    host.dragFromTo (host.centreOf (knob), host.centreOf (knob) + juce::Point<float> (0, 40));
    EXPECT_LT (freq2->getValue(), before - 0.01f);

    set ("link", 0.0f);
    // Read again because the linked drag moved it. The comparison is exact: with link off, freq2
    // must not move at all.
    const float unlinked = freq2->getValue();
    host.dragFromTo (host.centreOf (knob), host.centreOf (knob) + juce::Point<float> (0, -40));
    EXPECT_EQ (freq2->getValue(), unlinked);
}
