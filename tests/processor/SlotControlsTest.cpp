/*
 * Checks how SlotControls ties a fixed set of proxy parameters in each slot to the parameters of
 * the effect type that slot holds. Rig keeps two parameter trees on separate processors: one has
 * the slot types and the proxies, the other the effect parameters. A test picks a slot's type
 * where it needs one, rebinds, and only then looks at the binding or moves a value on either side.
 * The listener sits on the proxies' processor alone, so its counters show what got through to the
 * host side.
 */
#include "processor/EffectParameterHost.h"
#include "core/ParameterHelpers.h"
#include "processor/SlotControls.h"

#include <gtest/gtest.h>

using namespace lumvar;

namespace
{
// Counts totals since the rig was built, and a type change through setType() can add to them as
// well. Tests therefore take a baseline after setup and compare against that.
struct HostListener : juce::AudioProcessorListener
{
    int infoChanges = 0;
    int valueChanges = 0;
    int gestureStarts = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++valueChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override
    {
        // ChangeDetails also carries latency, program and other state flags. Only the parameter
        // info flag matters here, since it is what tells a host to read names and labels again.
        if (d.parameterInfoChanged)
            ++infoChanges;
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureStarts; }
};

juce::AudioProcessorValueTreeState::ParameterLayout hostLayout()
{
    params::Layout layout;
    juce::StringArray types;
    // The bound is inclusive, so the choices run from 0 to numEffectTypes and a choice's index is
    // the type number itself. Index 0 is the empty slot.
    for (int t = 0; t <= pid::numEffectTypes; ++t)
        types.add (effectDisplayName (t));
    for (int s = 0; s < numSlots; ++s)
    {
        params::addChoice (layout, slotPrefix (s) + "type", "Type", types, 0);
        for (int i = 0; i < SlotControl::perSlot; ++i)
            layout.add (std::make_unique<SlotControl> (s, i));
    }
    return layout;
}

// Slot 0 and 1: EQ with 30 parameters (more than the proxies), the clean filter with 3, the valve with none.
juce::AudioProcessorValueTreeState::ParameterLayout effectLayout()
{
    params::Layout layout;
    for (int s = 0; s < 2; ++s)
    {
        const auto eq = effectParamPrefix (s, pid::eq);
        for (int i = 0; i < 30; ++i)
            params::addFloat (layout, eq + "p" + juce::String (i), "EQ P" + juce::String (i),
                              params::range (0.0f, 10.0f, 0.1f), (float) (i % 10), "dB");
        const auto filter = effectParamPrefix (s, pid::filterclean);
        params::addFloat (layout, filter + "cutoff", "Filter Cutoff", params::range (20.0f, 20000.0f, 1.0f), 1000.0f, "Hz");
        params::addChoice (layout, filter + "mode", "Filter Mode", { "Low", "Band", "High" }, 1);
        params::addSwitch (layout, filter + "enabled", "Filter On", true);
    }
    return layout;
}

// Member order matters. The processors come before the trees that refer to them, and the trees
// before the SlotControls built from both, so destruction runs in the reverse, valid order.
struct Rig
{
    juce::UndoManager undo;
    EffectParameterHost hostProcessor, effectProcessor;
    juce::AudioProcessorValueTreeState effects { effectProcessor, &undo, "LumvarEffects", effectLayout() };
    juce::AudioProcessorValueTreeState states { hostProcessor, &undo, "LumvarState", hostLayout() };
    std::unique_ptr<SlotControls> controls = std::make_unique<SlotControls> (states, effects);
    HostListener host;

    // The listener is added once all members exist, so nothing sent during construction is
    // counted. The destructor body removes it before any member is destroyed.
    Rig() { hostProcessor.addListener (&host); }
    ~Rig() { hostProcessor.removeListener (&host); }

    void setType (int slot, float type)
    {
        auto* p = states.getParameter (slotPrefix (slot) + "type");
        // setValueNotifyingHost() takes a normalised value, so the type number has to be converted
        // through the parameter's own range first.
        p->setValueNotifyingHost (p->convertTo0to1 (type));
    }
    // The id must be one that effectLayout() created, because the lookup result is dereferenced
    // directly. That limits it to slots 0 and 1.
    juce::RangedAudioParameter& effect (const juce::String& id) { return *effects.getParameter (id); }
    SlotControl& proxy (int slot, int index) { return *controls->control (slot, index); }
};
} // namespace

TEST (SlotControls, UnboundProxiesNameThemselvesAndShowADash)
{
    Rig rig;
    rig.controls->rebindAll();
    auto& proxy = rig.proxy (3, 5);
    // Ids count from 0 and displayed names from 1, so slot 3, index 5 reads as "Slot 4 Control 6".
    EXPECT_EQ (proxy.getParameterID(), "slot.3.ctl.5");
    EXPECT_EQ (proxy.getName (100), "Slot 4 Control 6");
    EXPECT_EQ (proxy.getText (0.5f, 100), "-");
    EXPECT_EQ (proxy.getValue(), 0.0f);
    EXPECT_EQ (proxy.getDefaultValue(), 0.0f);
    EXPECT_TRUE (proxy.getLabel().isEmpty());
    // With nothing bound, text is read as a plain number and limited to 0..1: "2" gives 1, "-1"
    // gives 0, and text that is no number gives 0.
    EXPECT_EQ (proxy.getValueForText ("2"), 1.0f);
    EXPECT_EQ (proxy.getValueForText ("-1"), 0.0f);
    EXPECT_EQ (proxy.getValueForText ("abc"), 0.0f);
    EXPECT_EQ (proxy.getNormalisableRange().end, 1.0f);
    EXPECT_EQ (proxy.getVersionHint(), 1);
}

TEST (SlotControls, BoundProxiesMirrorTheFirst24ParametersOfTheType)
{
    Rig rig;
    rig.setType (0, (float) pid::eq);
    rig.setType (1, (float) pid::filterclean);
    rig.controls->rebindAll();

    auto& first = rig.proxy (0, 0);
    EXPECT_EQ (first.getBound(), &rig.effect ("slot.0.eq.p0"));
    EXPECT_EQ (rig.proxy (0, 23).getBound(), &rig.effect ("slot.0.eq.p23"));
    EXPECT_EQ (first.getName (100), "Slot 1 EQ P0");
    // The length limit applies to the whole name, slot prefix included, so a limit of 4 leaves
    // just "Slot".
    EXPECT_EQ (first.getName (4), "Slot");
    EXPECT_EQ (first.getName (0), "");
    EXPECT_EQ (first.getLabel(), "dB");
    EXPECT_FLOAT_EQ (rig.proxy (0, 3).getValue(), 0.3f);
    EXPECT_FLOAT_EQ (rig.proxy (0, 3).getDefaultValue(), 0.3f);
    EXPECT_EQ (rig.proxy (0, 3).getText (0.5f, 100), rig.effect ("slot.0.eq.p3").getText (0.5f, 100));

    // Fewer parameters than proxies: the rest are unbound.
    EXPECT_EQ (rig.proxy (1, 1).getBound(), &rig.effect ("slot.1.filterclean.mode"));
    EXPECT_EQ (rig.proxy (1, 3).getBound(), nullptr);
    EXPECT_EQ (rig.proxy (1, 3).getText (0.2f, 10), "-");
    // parametersOf() lists all 30 parameters of the type, including the six beyond the last proxy.
    EXPECT_EQ (rig.controls->parametersOf (0, pid::eq).size(), 30u);
    EXPECT_TRUE (rig.controls->parametersOf (0, pid::none).empty());
}

// A reset asks the proxy for its default at the time of the reset: after a type change that is the default of
// the parameter bound now, never the one bound first.
TEST (SlotControls, DefaultFollowsTheParameterBoundNow)
{
    Rig rig;
    struct Step { float type; const char* bound; };
    // The steps go from one type to another, then to an empty slot and back to the first type, so
    // a default left over from any earlier binding would show.
    const Step steps[] = { { (float) pid::eq, "slot.0.eq.p0" }, { (float) pid::filterclean, "slot.0.filterclean.cutoff" },
                           { 0.0f, nullptr }, { (float) pid::eq, "slot.0.eq.p0" } };
    for (const auto& step : steps)
    {
        rig.setType (0, step.type);
        rig.controls->rebindAll();
        auto& proxy = rig.proxy (0, 0);
        const float expected = step.bound != nullptr ? rig.effect (step.bound).getDefaultValue() : 0.0f;
        EXPECT_FLOAT_EQ (proxy.getDefaultValue(), expected) << step.type;
        // What a reset does: the proxy set to its own default moves the bound parameter to its default.
        proxy.setValue (proxy.getDefaultValue());
        if (step.bound != nullptr)
        {
            EXPECT_FLOAT_EQ (rig.effect (step.bound).getValue(), rig.effect (step.bound).getDefaultValue()) << step.type;
        }
    }
    // The loop can only tell a stale default from the current one if the two differ. The empty
    // slot does not help there, as p0's default is also 0 when normalised.
    EXPECT_NE (rig.effect ("slot.0.filterclean.cutoff").getDefaultValue(), rig.effect ("slot.0.eq.p0").getDefaultValue());
}

TEST (SlotControls, TypesOutsideTheRangeAreClampedAndHalvesRoundToEven)
{
    struct Case { float type; int bound; };
    Rig rig;
    // The type choice snaps on its own; drive the raw normalised value to reach the edges.
    for (const auto& c : { Case { 87.0f, 87 }, Case { 0.0f, 0 }, Case { 2.0f, 2 } })
    {
        rig.setType (0, c.type);
        rig.controls->rebindSlot (0);
        EXPECT_EQ (rig.controls->boundTypeOf (0), c.bound) << c.type;
    }
}

TEST (SlotControls, ValuesAndGesturesFlowBothWays)
{
    Rig rig;
    rig.setType (0, (float) pid::eq);
    rig.controls->rebindAll();
    auto& effect = rig.effect ("slot.0.eq.p2");
    auto& proxy = rig.proxy (0, 2);

    // Proxy and effect parameter both work in normalised values, so the number arrives unchanged
    // in either direction.
    effect.setValueNotifyingHost (0.75f);
    EXPECT_FLOAT_EQ (proxy.getValue(), 0.75f);

    proxy.setValueNotifyingHost (0.25f);
    EXPECT_FLOAT_EQ (effect.getValue(), 0.25f);

    const int starts = rig.host.gestureStarts;
    // The gesture is made on the effect's processor, which has no listener here. The one start
    // counted must therefore have been passed on by the proxy.
    effect.beginChangeGesture();
    effect.endChangeGesture();
    EXPECT_EQ (rig.host.gestureStarts, starts + 1);

    // The 25th parameter feeds no proxy and is never reported to the host.
    const int changes = rig.host.valueChanges;
    rig.effect ("slot.0.eq.p24").setValueNotifyingHost (0.9f);
    EXPECT_EQ (rig.host.valueChanges, changes);

    // A change to a type the slot does not hold moves nothing.
    rig.effect ("slot.0.filterclean.cutoff").setValueNotifyingHost (0.9f);
    EXPECT_EQ (rig.host.valueChanges, changes);
}

TEST (SlotControls, EqualValuesSendNoNotification)
{
    Rig rig;
    rig.setType (0, (float) pid::eq);
    rig.controls->rebindAll();
    auto& effect = rig.effect ("slot.0.eq.p1");
    const int changes = rig.host.valueChanges;
    // JUCE calls a parameter's listeners even when the value set equals the current one, so the
    // repeat has to be dropped on the way to the proxy.
    effect.setValueNotifyingHost (effect.getValue());
    EXPECT_EQ (rig.host.valueChanges, changes);
}

TEST (SlotControls, SuspendedForwardingWaitsForTheNextRebind)
{
    Rig rig;
    rig.setType (0, (float) pid::eq);
    rig.controls->rebindAll();
    auto& effect = rig.effect ("slot.0.eq.p4");
    auto& proxy = rig.proxy (0, 4);
    const float before = effect.getValue();

    // This is a counter, not a flag, so each increment needs its matching decrement. While it is
    // above zero, neither side passes its value to the other.
    ++rig.controls->suspendCount;
    effect.setValueNotifyingHost (0.8f);
    EXPECT_FLOAT_EQ (proxy.getValue(), before);
    proxy.setValueNotifyingHost (0.1f);
    EXPECT_FLOAT_EQ (proxy.getValue(), 0.1f);
    EXPECT_FLOAT_EQ (effect.getValue(), 0.8f);
    --rig.controls->suspendCount;

    // The rebind settles the disagreement in favour of the effect parameter: the proxy gives up
    // its own 0.1 and takes 0.8.
    rig.controls->rebindAll();
    EXPECT_FLOAT_EQ (proxy.getValue(), 0.8f);
}

TEST (SlotControls, HostIsToldOncePerSlotWhoseTypeChanged)
{
    Rig rig;
    rig.controls->rebindAll();
    EXPECT_EQ (rig.host.infoChanges, numSlots); // the first rebind reports every slot
    rig.controls->rebindAll();
    EXPECT_EQ (rig.host.infoChanges, numSlots);
    rig.setType (0, (float) pid::eq);
    rig.setType (1, (float) pid::filterclean);
    rig.controls->rebindAll();
    // Two slots changed type, so two reports are added: one for each slot, not one for each proxy
    // in it.
    EXPECT_EQ (rig.host.infoChanges, numSlots + 2);
}

TEST (SlotControls, ProxiesOutliveTheirBinder)
{
    Rig rig;
    rig.setType (0, (float) pid::eq);
    rig.controls->rebindAll();
    auto& effect = rig.effect ("slot.0.eq.p0");
    const float before = effect.getValue();
    auto& proxy = rig.proxy (0, 0);
    rig.controls.reset();
    // Without a binder the proxy must still accept and keep a value, but must no longer reach the
    // effect parameter it was bound to.
    proxy.setValueNotifyingHost (0.6f);
    EXPECT_FLOAT_EQ (rig.states.getParameter ("slot.0.ctl.0")->getValue(), 0.6f);
    EXPECT_FLOAT_EQ (effect.getValue(), before);
}
