/*
 * Offers the host a fixed set of parameters per slot, which stand in for the parameters of
 * whichever effect type the slot holds. The SlotControls constructor sorts the effect parameters
 * by slot and type, and rebindSlot then points a slot's proxies at the matching list; until that
 * has run, nothing is forwarded. Afterwards a host change goes through SlotControl::setValue to
 * the effect parameter, and an effect change comes back through parameterValueChanged. A boundType
 * of -1 closes one slot to both directions, and a suspendCount above zero closes them all.
 */
#include "processor/SlotControls.h"

#include <cmath>
#include <map>

namespace lumvar
{
SlotControl::SlotControl (int s, int i)
    : juce::RangedAudioParameter (juce::ParameterID { slotControlId (s, i), 1 },
                                  "Slot " + juce::String (s + 1) + " Control " + juce::String (i + 1)),
      slot (s), index (i)
{
}

SlotControl::~SlotControl() = default;

float SlotControl::getValue() const { return cached.load (std::memory_order_relaxed); }

void SlotControl::setValue (float newValue)
{
    // Stored before forwarding: the target's notification comes back through
    // parameterValueChanged, which finds the proxy already at this value and stops there.
    cached.store (newValue, std::memory_order_relaxed);

    auto* controls = owner.load();
    // Without an owner, while suspended or while the slot is being rebound, the value is kept here
    // and does not reach an effect parameter.
    if (controls == nullptr || controls->suspendCount.load() > 0 || controls->boundType[(size_t) slot].load() < 0)
        return;
    auto* target = bound.load();
    if (target == nullptr)
        return;
    if (target->getValue() != newValue)
    {
        target->setValue (newValue);
        target->sendValueChangedMessageToListeners (newValue);
    }
}

float SlotControl::getDefaultValue() const
{
    auto* target = bound.load();
    return target != nullptr ? target->getDefaultValue() : 0.0f;
}

juce::String SlotControl::getName (int maximumStringLength) const
{
    if (maximumStringLength <= 0)
        return {};
    auto* target = bound.load();
    const auto full = target != nullptr
                          ? "Slot " + juce::String (slot + 1) + " " + target->getName (128)
                          : "Slot " + juce::String (slot + 1) + " Control " + juce::String (index + 1);
    // The limit applies to the whole name, so the slot prefix uses up part of it.
    return full.substring (0, maximumStringLength);
}

juce::String SlotControl::getLabel() const
{
    auto* target = bound.load();
    return target != nullptr ? target->getLabel() : juce::String();
}

juce::String SlotControl::getText (float normalisedValue, int maximumStringLength) const
{
    auto* target = bound.load();
    return target != nullptr ? target->getText (normalisedValue, maximumStringLength) : juce::String ("-");
}

float SlotControl::getValueForText (const juce::String& text) const
{
    auto* target = bound.load();
    if (target != nullptr)
        return target->getValueForText (text);
    // Unbound, the text is read as a normalised number and clamped: "1.7" gives 1, and text
    // without a number gives 0.
    return juce::jlimit (0.0f, 1.0f, text.getFloatValue());
}

SlotControls::SlotControls (juce::AudioProcessorValueTreeState& states, juce::AudioProcessorValueTreeState& effects)
    : stateTree (states), effectTree (effects)
{
    for (auto& t : boundType)
        t.store (-1);
    // No real type is -1, so the first rebind of a slot counts as a change and tells the host.
    lastType.fill (-1);

    for (int s = 0; s < numSlots; ++s)
        for (int i = 0; i < SlotControl::perSlot; ++i)
        {
            auto* proxy = dynamic_cast<SlotControl*> (stateTree.getParameter (slotControlId (s, i)));
            jassert (proxy != nullptr); // the host layout always creates all of them
            if (proxy != nullptr)
                proxy->owner.store (this);
            controls[(size_t) s][(size_t) i] = proxy;
        }

    std::map<juce::String, int> typeByKey;
    // Keys start at type 1, so the parameter lists for type 0 stay empty and a slot of that type
    // has unbound controls.
    for (int t = 1; t <= pid::numEffectTypes; ++t)
        typeByKey[effectKey (t)] = t;

    const auto& all = effectTree.processor.getParameters();
    // One entry per effect parameter, so a listener callback can get from its parameter index to
    // slot, type and position without a search.
    bindings.assign ((size_t) all.size(), Binding {});
    for (auto* p : all)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        // The ID is read as "slot", slot number, effect key and any further parts; parameters of
        // another form are left out.
        const auto tokens = juce::StringArray::fromTokens (ranged->getParameterID(), ".", "");
        if (tokens.size() < 3 || tokens[0] != "slot")
            continue;
        const int s = tokens[1].getIntValue();
        const auto key = typeByKey.find (tokens[2]);
        if (s < 0 || s >= numSlots || key == typeByKey.end())
            continue;
        auto& list = parametersByType[(size_t) s][(size_t) key->second];
        // Parameters beyond perSlot get no binding and no listener, but still join the list that
        // parametersOf returns.
        if (list.size() < (size_t) SlotControl::perSlot)
        {
            const int parameterIndex = ranged->getParameterIndex();
            if (parameterIndex >= 0 && parameterIndex < (int) bindings.size())
            {
                // The list size before the push below is this parameter's position, which is also
                // the index of the control that stands for it.
                bindings[(size_t) parameterIndex] = { s, key->second, (int) list.size() };
                ranged->addListener (this);
            }
        }
        list.push_back (ranged);
    }
}

SlotControls::~SlotControls()
{
    // Removing a listener that was not added does nothing, so the parameters skipped in the
    // constructor need no test.
    for (auto* p : effectTree.processor.getParameters())
        p->removeListener (this);
    // The proxies belong to the parameter tree and may outlive this object, so their pointer back
    // to it is cleared.
    for (auto& slot : controls)
        for (auto* proxy : slot)
            if (proxy != nullptr)
                proxy->owner.store (nullptr);
}

SlotControl* SlotControls::control (int slot, int index) const noexcept
{
    if (slot < 0 || slot >= numSlots || index < 0 || index >= SlotControl::perSlot)
        return nullptr;
    return controls[(size_t) slot][(size_t) index];
}

const std::vector<juce::RangedAudioParameter*>& SlotControls::parametersOf (int slot, int type) const
{
    // A static empty list, so that the returned reference stays valid for an out-of-range slot or
    // type.
    static const std::vector<juce::RangedAudioParameter*> none;
    if (slot < 0 || slot >= numSlots || type < 0 || type > pid::numEffectTypes)
        return none;
    return parametersByType[(size_t) slot][(size_t) type];
}

void SlotControls::rebindAll()
{
    for (int s = 0; s < numSlots; ++s)
        rebindSlot (s);
}

void SlotControls::rebindSlot (int s)
{
    if (s < 0 || s >= numSlots)
        return;
    // Closes the slot first, so the proxy->setValue calls below just update the cached values and
    // do not write to an effect parameter.
    boundType[(size_t) s].exchange (-1);

    int type = 0;
    if (auto* typeParam = stateTree.getParameter (slotTypeId (s)))
    {
        // nearbyint rounds halves to even under the default rounding mode.
        const auto plain = std::nearbyint (typeParam->convertFrom0to1 (typeParam->getValue()));
        // Converting a NaN or infinity to int is undefined, so those become type 0; other values
        // are clamped to the known types.
        type = std::isfinite (plain) ? juce::jlimit (0, pid::numEffectTypes, (int) plain) : 0;
    }

    const auto& list = parametersByType[(size_t) s][(size_t) type];
    for (size_t i = 0; i < (size_t) SlotControl::perSlot; ++i)
    {
        auto* proxy = controls[(size_t) s][i];
        if (proxy == nullptr)
            continue;
        // Controls past the end of a shorter list are unbound and go to 0.
        auto* p = i < list.size() ? list[i] : nullptr;
        proxy->bound.store (p);
        const float v = p != nullptr ? p->getValue() : 0.0f;
        const float current = proxy->getValue();
        if (! (current == v))
        {
            // The effect parameter's value wins: the proxy takes it over and the host is told.
            proxy->setValue (v);
            proxy->sendValueChangedMessageToListeners (v);
        }
    }

    // Reopens the slot once its proxies are in place, so forwarding does not start on a half-bound
    // slot.
    boundType[(size_t) s].exchange (type);

    // The host is asked to read names and labels again only when the type differs; a rebind to the
    // same type just refreshes values.
    if (type != lastType[(size_t) s])
    {
        lastType[(size_t) s] = type;
        stateTree.processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withParameterInfoChanged (true));
    }
}

SlotControl* SlotControls::proxyFor (int parameterIndex) const
{
    if (suspendCount.load() > 0 || parameterIndex < 0 || parameterIndex >= (int) bindings.size())
        return nullptr;
    const auto& b = bindings[(size_t) parameterIndex];
    // An effect parameter has a proxy only while its own type is in the slot: one of type 3 is
    // ignored while the slot holds type 5.
    if (b.slot < 0 || boundType[(size_t) b.slot].load() != b.type)
        return nullptr;
    return controls[(size_t) b.slot][(size_t) b.position];
}

void SlotControls::parameterValueChanged (int parameterIndex, float newValue)
{
    if (auto* proxy = proxyFor (parameterIndex))
        if (proxy->getValue() != newValue)
        {
            proxy->setValue (newValue);
            proxy->sendValueChangedMessageToListeners (newValue);
        }
}

void SlotControls::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (auto* proxy = proxyFor (parameterIndex))
    {
        // Gestures are passed on so that the host sees an edit of the effect parameter as one
        // touch of the slot control.
        if (gestureIsStarting)
            proxy->beginChangeGesture();
        else
            proxy->endChangeGesture();
    }
}
} // namespace lumvar
