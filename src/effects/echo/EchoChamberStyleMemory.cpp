/*
 * Keeps, for each slot, a copy of the style controls' values to compare the live ones against.
 * apply() writes a style into the parameters and then calls remember(), which reads them back, so
 * a freshly applied style doesn't count as edited. Slots outside the range are ignored.
 */
#include "effects/echo/EchoChamberStyleMemory.h"

#include "effects/echo/EchoChamberModel.h"
#include "effects/echo/EchoStyles.h"

#include <cmath>

namespace lumvar
{
juce::RangedAudioParameter* EchoChamberStyleMemory::control (int slot, const juce::String& id) const
{
    return tree.getParameter (slotPrefix (slot) + "echochamber." + id);
}

void EchoChamberStyleMemory::remember (int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const auto& names = advancedParameterIds();
    auto& block = blocks[(size_t) slot];
    block.resize ((size_t) names.size(), 0.0f);
    for (int i = 0; i < names.size(); ++i)
        if (auto* p = control (slot, names[i]))
            block[(size_t) i] = p->convertFrom0to1 (p->getValue());
}

bool EchoChamberStyleMemory::edited (int slot) const
{
    if (slot < 0 || slot >= numSlots)
        return false;
    const auto& names = advancedParameterIds();
    const auto& block = blocks[(size_t) slot];
    // A slot that was never remembered has an empty block, so the loop doesn't run and the slot
    // counts as unedited.
    for (int i = 0; i < juce::jmin (names.size(), (int) block.size()); ++i)
        if (auto* p = control (slot, names[i]))
            if (std::abs (p->convertFrom0to1 (p->getValue()) - block[(size_t) i]) > editTolerance)
                return true;
    return false;
}

void EchoChamberStyleMemory::apply (int slot, int style)
{
    if (slot < 0 || slot >= numSlots)
        return;
    const int row = juce::jlimit (0, numEchoStyles - 1, style);
    const auto& names = advancedParameterIds();
    for (int i = 0; i < names.size(); ++i)
        if (auto* p = control (slot, names[i]))
        {
            const auto& range = p->getNormalisableRange();
            p->beginChangeGesture();
            // Snapping first gives a value the control can hold, which is then normalised for the
            // host.
            p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (EchoChamberModel::styleValue (row, i))));
            p->endChangeGesture();
        }
    if (auto* p = control (slot, "style"))
        p->setValueNotifyingHost (p->convertTo0to1 ((float) style));
    // Must come last, since it stores what the parameters now hold.
    remember (slot);
}

void EchoChamberStyleMemory::exchange (int a, int b)
{
    // Only the remembered values swap; the parameters themselves are not touched here.
    if (a >= 0 && a < numSlots && b >= 0 && b < numSlots)
        std::swap (blocks[(size_t) a], blocks[(size_t) b]);
}
} // namespace lumvar
