/*
 * Adds optional behaviour to a panel's existing controls and places its extra components. The
 * per-control setters search cells by parameter id, so they have to run after the cells are built,
 * and an id without a match changes no cell. Conditions, texts and titles that depend on other
 * values are stored in the cells or in panel lists, and startPolling() is called so that they are
 * followed later. Knob linking needs no polling by the panel: it lives in the sliders' own
 * callbacks, which share one drag object per knob.
 */
#include "ui/panel/EffectPanel.h"

namespace lumvar::ui
{
namespace
{
const juce::Identifier pickIndexKey (int itemId) { return "pick" + juce::String (itemId); }

/** One linked knob's drag: while the link was on at its start, the twin follows by the same normalised
    distance inside a gesture of its own. The gesture ends with the drag, and also when the drag ends
    unseen (the slider is destroyed, disabled or loses the pointer), so the host never keeps a gesture open. */
struct LinkDrag : private juce::Timer
{
    LinkDrag (juce::Slider& s, juce::RangedAudioParameter& ownParameter, juce::RangedAudioParameter& otherParameter,
              const std::atomic<float>& linkSwitch)
        : slider (&s), own (ownParameter), other (otherParameter), link (linkSwitch)
    {
    }

    // The slider's callbacks own this object, so it goes when they do, even in mid-drag. finish()
    // then closes a gesture that is still open and doesn't touch the slider.
    ~LinkDrag() override { finish(); }

    float ownNormalised() const
    {
        return own.convertTo0to1 (own.getNormalisableRange().snapToLegalValue ((float) slider->getValue()));
    }

    void begin()
    {
        // Closes a gesture left open by an earlier drag, so that every begin on the twin is
        // matched by one end.
        finish();
        // The switch is read once per drag: turning the link on or off midway takes effect at the
        // next drag.
        active = link.load (std::memory_order_relaxed) > 0.5f;
        if (! active)
            return;
        start = ownNormalised();
        otherStart = other.getValue();
        other.beginChangeGesture();
        startTimer (50);
    }

    // Moves the twin by the distance from the drag's start, not from the last step. With starts of
    // 0.3 and 0.9, dragging to 0.5 gives 1.1, limited to 1.0, and dragging back to 0.3 returns the
    // twin to 0.9, so the offset survives the limit.
    void follow()
    {
        // Value changes from automation or from the twin's drag arrive here too. The twin's own
        // LinkDrag isn't active during this drag, which keeps the two knobs from driving each
        // other in a circle.
        if (! active || slider == nullptr || ! slider->isMouseButtonDown())
            return;
        other.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, ownNormalised() - start + otherStart));
    }

    void finish()
    {
        if (! active)
            return;
        // Cleared first, so a nested call during endChangeGesture() returns early and doesn't end
        // the gesture twice.
        active = false;
        stopTimer();
        other.endChangeGesture();
    }

    void timerCallback() override
    {
        if (slider == nullptr || ! slider->isMouseButtonDown())
            finish();
    }

    // Becomes null when the slider is deleted. The parameters and the switch are plain references
    // and have to outlive it.
    juce::Component::SafePointer<juce::Slider> slider;
    juce::RangedAudioParameter& own;
    juce::RangedAudioParameter& other;
    const std::atomic<float>& link;
    bool active = false;
    float start = 0.0f;
    float otherStart = 0.0f;
};

// Wraps the slider's three drag callbacks around one shared LinkDrag. A callback assigned to the
// slider afterwards would replace its part of the link, so set those first.
void link (juce::Slider& slider, juce::RangedAudioParameter& own, juce::RangedAudioParameter& other,
           const std::atomic<float>& linkSwitch)
{
    auto drag = std::make_shared<LinkDrag> (slider, own, other, linkSwitch);
    // The callbacks already set (the value tag, the step name) keep running before the link's own work.
    slider.onDragStart = [drag, previous = std::move (slider.onDragStart)] {
        if (previous)
            previous();
        drag->begin();
    };
    slider.onValueChange = [drag, previous = std::move (slider.onValueChange)] {
        if (previous)
            previous();
        drag->follow();
    };
    slider.onDragEnd = [drag, previous = std::move (slider.onDragEnd)] {
        if (previous)
            previous();
        drag->finish();
    };
}
} // namespace

// Links both ways: each knob gets its own drag object with the roles swapped. If either parameter,
// either knob or the switch can't be found, neither knob is linked.
void EffectPanel::setLinked (const juce::String& paramA, const juce::String& paramB, const juce::String& linkParamId)
{
    auto* linkSwitch = tree.getRawParameterValue (linkParamId);
    auto* a = tree.getParameter (paramA);
    auto* b = tree.getParameter (paramB);
    juce::Slider* knobA = nullptr;
    juce::Slider* knobB = nullptr;
    for (auto& c : cells)
    {
        if (! c.isKnob)
            continue;
        if (c.id == paramA)
            knobA = c.slider();
        if (c.id == paramB)
            knobB = c.slider();
    }
    if (linkSwitch == nullptr || a == nullptr || b == nullptr || knobA == nullptr || knobB == nullptr)
        return;
    link (*knobA, *a, *b, *linkSwitch);
    link (*knobB, *b, *a, *linkSwitch);
}

void EffectPanel::stylePageButton (juce::TextButton& b)
{
    b.getProperties().set ("choice", true);
    b.setColour (juce::TextButton::buttonOnColourId, accent);
    b.setColour (juce::TextButton::textColourOnId, accent.interpolatedWith (juce::Colour (0xff0a0b0e), 0.72f));
    b.setColour (juce::TextButton::textColourOffId, accent);
}

void EffectPanel::setPages (const juce::StringArray& pageNames, int initialPage, std::function<void (int)> onChange)
{
    pageButtons.clear();
    for (int i = 0; i < pageNames.size(); ++i)
    {
        auto* b = pageButtons.add (std::make_unique<juce::TextButton> (pageNames[i]));
        b->setClickingTogglesState (false);
        b->setRadioGroupId (pageRadioGroup);
        stylePageButton (*b);
        b->onClick = [this, i] {
            setCurrentPage (i);
            if (onPageChange)
                onPageChange (i);
        };
        addAndMakeVisible (b);
    }
    onPageChange = std::move (onChange);
    // Limited to the existing pages: 5 with three names becomes 2, and with no names the result is
    // 0.
    setCurrentPage (juce::jlimit (0, juce::jmax (0, pageNames.size() - 1), initialPage));
}

void EffectPanel::setChoicePicker (const juce::String& paramId, std::function<void (int)> onPick,
                                   std::function<juce::String()> text, const juce::StringArray& extraItems)
{
    if (! onPick || ! text)
        return;

    for (auto& c : cells)
    {
        auto* box = c.comboBox();
        if (c.id != paramId || box == nullptr)
            continue;
        // Without this the attachment would write the picked item to the parameter as well; from
        // here on, onPick decides what a pick does.
        c.comboAttachment.reset();

        // Items are picked by what they stand for: a choice by its index (its id - 1, which holds also when
        // an empty choice name left a gap), an extra item by its place after the parameter's choices.
        const int numChoices = c.parameter->getNumSteps();
        if (! extraItems.isEmpty())
        {
            box->addSeparator();
            const int n = box->getNumItems();
            for (int i = 0; i < extraItems.size(); ++i)
            {
                if (extraItems[i].isEmpty())
                    continue;
                // Ids from 10000 up keep clear of the choices' small ids. With six choices, one of
                // them unnamed, n is 5: the second extra item gets id 10006 and stands for index
                // 7.
                const int id = n + i + 10000;
                box->addItem (extraItems[i], id);
                box->getProperties().set (pickIndexKey (id), numChoices + i);
            }
        }
        choicePickers.push_back ({ box, text, {} });

        box->onChange = [box, onPick, text, u = c.undoManager, name = "Choose " + c.parameter->getName (64)] {
            const int id = box->getSelectedId();
            if (id == 0)
                return;
            const auto* mapped = box->getProperties().getVarPointer (pickIndexKey (id));
            const int index = mapped != nullptr ? (int) *mapped : id - 1;
            if (u != nullptr)
                u->beginNewTransaction (name);
            onPick (index);
            // A pick may set switches, whose attachments echo the change as a click that names the step.
            if (u != nullptr)
                u->setCurrentTransactionName (name);
            // Shows what text() makes of the new state, which may differ from the item picked.
            // Sending no notification keeps this handler from calling itself.
            box->setText (text(), juce::dontSendNotification);
        };
    }
    timerCallback();
    startPolling();
}

void EffectPanel::setShownWhen (const juce::String& paramId, std::function<bool()> condition)
{
    for (auto& c : cells)
    {
        if (c.id != paramId)
            continue;
        c.shownWhen = condition;
        c.shown = condition ? condition() : true;
    }
    setCurrentPage (activePage);
    startPolling();
}

void EffectPanel::setValueText (const juce::String& paramId, std::function<juce::String (double)> textFromValue,
                                const juce::String& watchParamId)
{
    for (auto& c : cells)
    {
        auto* slider = c.slider();
        if (c.id != paramId || slider == nullptr)
            continue;
        // Moving is fine in a loop because the method returns after the first matching slider.
        slider->textFromValueFunction = std::move (textFromValue);
        slider->updateText();
        if (auto* watched = tree.getRawParameterValue (watchParamId))
        {
            valueWatches.push_back ({ slider, watched, watched->load (std::memory_order_relaxed) });
            startPolling();
        }
        return;
    }
}

void EffectPanel::setEnabledWhen (const juce::String& paramId, const juce::String& watchParamId,
                                  std::function<bool (float)> predicate, const juce::String& altTooltip)
{
    auto* watched = tree.getRawParameterValue (watchParamId);
    if (watched == nullptr || ! predicate)
        return;
    const bool enabled = predicate (watched->load (std::memory_order_relaxed));
    // Applied now, then stored with the same result, so polling has a state to compare with. The
    // predicate is moved only after its first use.
    applyEnableCondition (paramId, enabled, altTooltip);
    enableConditions.push_back ({ paramId, watched, std::move (predicate), altTooltip, enabled });
    startPolling();
}

void EffectPanel::applyEnableCondition (const juce::String& paramId, bool enabled, const juce::String& altTooltip)
{
    for (auto& c : cells)
    {
        if (c.id != paramId)
            continue;
        const float alpha = enabled ? 1.0f : disabledAlpha;
        c.control->setEnabled (enabled);
        c.control->setAlpha (alpha);
        if (c.caption != nullptr)
            c.caption->setAlpha (alpha);
        // The control's own visibility counts too, otherwise enabling a control on a hidden page
        // would bring up its ring alone.
        if (c.ring != nullptr)
            c.ring->setVisible (enabled && c.control->isVisible());

        auto* tip = dynamic_cast<juce::SettableTooltipClient*> (c.control.get());
        if (tip == nullptr || altTooltip.isEmpty())
            continue;
        if (! enabled)
        {
            // Saved only on the change to disabled. A second disabled call would otherwise save
            // altTooltip as the original and lose the real one.
            if (! c.altTooltipShown)
                c.savedTooltip = tip->getTooltip();
            tip->setTooltip (altTooltip);
        }
        else if (c.altTooltipShown)
        {
            tip->setTooltip (c.savedTooltip);
        }
        c.altTooltipShown = ! enabled;
    }
}

void EffectPanel::setPageTitle (std::function<juce::String()> titleOf)
{
    if (! titleOf)
        return;
    if (pageButtons.size() >= 2)
        pageButtons[1]->setButtonText (titleOf());
    pageTitles.push_back ({ 1, std::move (titleOf) });
    startPolling();
}

void EffectPanel::setInternalModulation (const juce::String& paramId, const juce::String& depthParamId,
                                         std::function<SourceRef()> sourceOf, std::function<juce::String (float)> amountText,
                                         const juce::String& sourceChoiceId)
{
    auto* depth = tree.getParameter (depthParamId);
    auto* choice = sourceChoiceId.isNotEmpty() ? dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (sourceChoiceId))
                                               : nullptr;
    if (depth == nullptr)
        return;
    for (auto& c : cells)
        if (c.id == paramId && c.badges != nullptr)
            c.badges->setInternalModulation (depth, sourceOf, amountText, choice);
}

// The panel doesn't own the component: it only drops the old one as a child, and null clears the
// place. addChildComponent() leaves the visibility as it is, whereas setSideComponent() shows its
// component at once.
void EffectPanel::setExtraComponent (juce::Component* component, int height, bool besideSide)
{
    extraBesideSide = besideSide;
    if (extraComponent != nullptr && extraComponent.getComponent() != component)
        removeChildComponent (extraComponent.getComponent());
    extraComponent = component;
    extraHeight = height;
    if (component != nullptr)
        addChildComponent (component);
    resized();
}

void EffectPanel::setSideComponent (juce::Component* component, int width, int height)
{
    if (sideComponent != nullptr && sideComponent.getComponent() != component)
        removeChildComponent (sideComponent.getComponent());
    sideComponent = component;
    sideWidth = width;
    sideHeight = height;
    if (component != nullptr)
        addAndMakeVisible (component);
    resized();
}

void EffectPanel::setAccent (juce::Colour newAccent)
{
    accent = newAccent;
    ui::setAccent (*this, accent);
    // Buttons, sliders, captions and rings hold their own copy of the colour, so each has to be
    // set again.
    for (auto* b : pageButtons)
        stylePageButton (*b);
    for (auto& c : cells)
    {
        if (! c.isKnob)
            continue;
        c.slider()->setColour (juce::Slider::rotarySliderFillColourId, accent);
        if (c.caption != nullptr)
            c.caption->setColour (juce::Label::textColourId, accent);
        c.ring->colour = accent;
        c.ring->repaint();
    }
    repaint();
}
} // namespace lumvar::ui
