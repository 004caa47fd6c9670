/*
 * Applies routes and sequencer rows to the targets during a pass, and edits those routes and rows
 * on the message thread. In a pass, each contribution is added to a target's working value in
 * normalised form and converted back, so contributions build on one another in list order. Pitch
 * routes and gate rows are the exceptions: they move by whole semitones or set a switch outright.
 * The editing functions keep a destination's text and its target index in step, since the text is
 * what is saved and the index is what the pass uses.
 */
#include "modulation/ModulationEngine.h"

#include "modulation/ModulationState.h"

#include <cmath>

namespace lumvar
{
// Returns null for an unresolved index such as -1, for targets that are not floats and for parked
// ones. Outside a full pass it also skips targets that are not active, so callers need no checks
// of their own beyond null.
ModulationEngine::Target* ModulationEngine::passTarget (int index, bool fullPass) const noexcept
{
    if (index < 0 || index >= targetCount)
        return nullptr;
    auto* t = &targets[(size_t) index];
    if (! t->isFloat || t->parked.load (std::memory_order_relaxed) || (! fullPass && ! t->active))
        return nullptr;
    return t;
}

float ModulationEngine::sourceValue (const ModMatrix::Route& route) const noexcept
{
    if (route.sourceKind == ModMatrix::lfoSource && route.sourceIndex >= 0 && route.sourceIndex < numLfos)
        return lfos[(size_t) route.sourceIndex].getOutput();
    if (route.sourceKind == ModMatrix::slotEnvSource && route.sourceIndex >= 0 && route.sourceIndex < numEnvelopes)
    {
        const auto& env = envelopes[(size_t) route.sourceIndex];
        const float u = env.getOutput();
        const auto* polarity = env.polarityValue();
        // Polarity 1 and above makes the output bipolar: 0.25 becomes -0.5. Polarity 2 also lands
        // here when applyPitchRoute declined the target for having no scale kind.
        if (polarity != nullptr && (int) std::nearbyint (polarity->load (std::memory_order_relaxed)) >= 1)
            return 2.0f * u - 1.0f;
        return u;
    }
    return 0.0f;
}

namespace
{
// Ties go away from zero, so 2.5 gives 3 and -2.5 gives -3; nearbyint, in the default rounding
// mode, would give 2 and -2.
int roundHalfAway (float v) noexcept { return (int) std::lround (v); }
} // namespace

// Returns false, with the target untouched, when the route is not a pitch route; applyRoutes then
// adds it in the ordinary way. True means the working value is already final for this route.
bool ModulationEngine::applyPitchRoute (const ModMatrix::Route& route, Target& t) const noexcept
{
    if (route.sourceKind != ModMatrix::slotEnvSource || route.sourceIndex < 0 || route.sourceIndex >= numEnvelopes
        || t.scaleKind == 0)
        return false;
    const auto& env = envelopes[(size_t) route.sourceIndex];
    const auto* polarity = env.polarityValue();
    if (polarity == nullptr || (int) std::nearbyint (polarity->load (std::memory_order_relaxed)) < 2)
        return false;

    const auto* scaleParam = env.scaleValue();
    const int scale = scaleParam != nullptr ? juce::jlimit (0, numScales - 1, (int) std::nearbyint (scaleParam->load (std::memory_order_relaxed))) : 0;
    const float steps = pitchOffsetSteps (env.getOutput(), route.amount, scale);
    // The offset is made a whole semitone before it is snapped to the scale, so s is an integer in
    // the target's semitone grid.
    const int s = snapToScale (roundHalfAway (steps), scale);
    float c = t.working;
    if (t.scaleKind == 1)
    {
        // The current frequency is rounded to a semitone around 440 too: 450 gives r = 0, and with
        // s = 3 the result is about 523.25. The floor of 0.001 keeps the logarithm's argument
        // above zero.
        const int r = roundHalfAway (12.0f * std::log2 (juce::jmax (c, 0.001f) / 440.0f));
        c = 440.0f * std::exp2 ((float) (r + s) / 12.0f);
    }
    else if (t.scaleKind == 2)
    {
        // The value is already in semitones: 4.6 with s = 3 gives 5 + 3 = 8.
        c = (float) (roundHalfAway (c) + s);
    }
    else
    {
        // The value is a frequency ratio: 1.5 gives r = 7, and with s = 5 the result is 2 to the
        // power 12/12, which is 2.
        const int r = roundHalfAway (12.0f * std::log2 (juce::jmax (c, 0.001f)));
        c = std::exp2 ((float) (r + s) / 12.0f);
    }
    t.working = c < t.rangeStart ? t.rangeStart : juce::jmin (c, t.rangeEnd);
    t.modulated = true;
    return true;
}

void ModulationEngine::applyRoutes (std::span<const ModMatrix::Route> routes, bool fullPass)
{
    for (const auto& route : routes)
    {
        auto* t = passTarget (route.targetIndex, fullPass);
        if (t == nullptr || applyPitchRoute (route, *t))
            continue;
        // A normalised 0.3 with source 0.8 and amount 0.5 moves to 0.7. The clamp follows each
        // route, so order can matter: from 0.8, +0.5 then -0.5 ends at 0.5, not 0.8.
        const float moved = t->toNormalised (t->working) + sourceValue (route) * route.amount;
        t->working = t->fromNormalised (juce::jlimit (0.0f, 1.0f, moved));
        t->modulated = true;
    }
    // The span must not be read after this call, which lets a replaced core be freed later.
    matrix.finishedReading();
}

void ModulationEngine::applyRows (std::span<const Sequencer::Row> rows, bool fullPass)
{
    for (const auto& row : rows)
    {
        if (row.muted || row.gate)
            continue;
        auto* t = passTarget (row.targetIndex, fullPass);
        if (t == nullptr)
            continue;
        const float moved = t->toNormalised (t->working) + row.value.get() * row.amount;
        t->working = t->fromNormalised (juce::jlimit (0.0f, 1.0f, moved));
        t->modulated = true;
    }
    // Gate rows run after all the value rows because they overwrite the working value instead of
    // adding to it.
    for (const auto& row : rows)
    {
        if (row.muted || ! row.gate)
            continue;
        auto* t = passTarget (row.targetIndex, fullPass);
        if (t == nullptr || t->raw == nullptr)
            continue;
        // The target counts as modulated even if the user's setting wins below. With range 0 to 1
        // and default 1, a raw value of 1 lets the row drive the switch, while a raw value of 0
        // keeps it as the user set it.
        t->modulated = true;
        // A switch the user moved away from its default is left alone.
        if (std::abs (t->raw->load (std::memory_order_relaxed) - t->defaultValue) <= 0.5f * (t->rangeEnd - t->rangeStart))
            t->working = row.value.get() > 0.5f ? t->rangeEnd : t->rangeStart;
    }
    sequencer.finishedReading();
}

// Asking again for a destination that has a row returns that row unchanged. The result is -1 if
// the destination is unknown or the sequencer takes no more rows.
int ModulationEngine::addSequencerRow (const juce::String& dest)
{
    const int existing = sequencer.findRow (dest);
    if (existing >= 0)
        return existing;
    const int index = targetIndex (dest);
    if (index < 0)
        return -1;
    const int row = sequencer.addRow (dest, index);
    if (row < 0)
        return -1;

    const auto& t = targets[(size_t) index];
    if (t.isSwitch)
    {
        Sequencer::Row gateRow;
        gateRow.dest = dest;
        gateRow.targetIndex = index;
        gateRow.gate = true;
        gateRow.division = 2; // "1/16"
        gateRow.length = 16;
        // The steps start at the switch's default side, all 1 or all 0, so a new row does not
        // change the sound until a step is edited. Each scene gets the same gate row.
        gateRow.steps.fill (t.defaultValue > (t.rangeStart + t.rangeEnd) * 0.5f ? 1.0f : 0.0f);
        for (int scene = 0; scene < Sequencer::numScenes; ++scene)
            sequencer.setRow (row, gateRow, scene);
    }
    return row;
}

int ModulationEngine::addSlotEnvelopeRoute (const juce::String& dest, int envelope, float amount)
{
    const int slot = slotIndexOf (dest);
    const int index = targetIndex (dest);
    if (slot < 0 || index < 0 || (envelope != 0 && envelope != 1))
        return -1;
    ModMatrix::Route route;
    route.sourceKind = ModMatrix::slotEnvSource;
    // The route comes from an envelope of the destination's own slot: slot 3 with envelope 1 gives
    // index 7.
    route.sourceIndex = slot * 2 + envelope;
    route.dest = dest;
    route.targetIndex = index;
    route.amount = amount;
    return matrix.addRoute (route);
}

void ModulationEngine::syncGateRows()
{
    for (int s = 0; s < numSlots; ++s)
    {
        const auto dest = slotEnabledId (s);
        const auto* type = state.getRawParameterValue (slotTypeId (s));
        const bool occupied = type != nullptr && std::nearbyint (type->load()) != 0.0f;
        const int row = sequencer.findRow (dest);
        if (occupied && row < 0)
            addSequencerRow (dest);
        else if (! occupied && row >= 0)
            sequencer.removeRow (row);
    }
    // Rows of earlier slots already fill positions 0 to next - 1, so a move only brings a row
    // forward. Each row is looked up afresh because earlier moves shift the positions.
    int next = 0;
    for (int s = 0; s < numSlots; ++s)
    {
        const int row = sequencer.findRow (slotEnabledId (s));
        if (row < 0)
            continue;
        if (row != next)
            sequencer.moveRow (row, next);
        ++next;
    }
}

void ModulationEngine::swapSlotReferences (int a, int b)
{
    if (a == b)
        return;
    const auto prefixA = slotPrefix (a), prefixB = slotPrefix (b);
    // Each id is tested once against both prefixes, so one that has just moved from A to B is not
    // turned back.
    const auto swapped = [&] (const juce::String& id)
    {
        if (id.startsWith (prefixA))
            return prefixB + id.substring (prefixA.length());
        if (id.startsWith (prefixB))
            return prefixA + id.substring (prefixB.length());
        return id;
    };

    for (int row = 0; row < sequencer.rowCount(); ++row)
    {
        const auto dest = sequencer.getRow (row, 0).dest;
        const auto moved = swapped (dest);
        if (moved != dest)
            sequencer.setDestination (row, moved, targetIndex (moved));
    }

    // All routes change in one copy and are published once, so the audio thread does not see a
    // half-swapped matrix.
    auto core = matrix.copyCore();
    bool changed = false;
    for (auto& route : core->routes)
    {
        const auto moved = swapped (route.dest);
        if (moved != route.dest)
        {
            route.dest = moved;
            route.targetIndex = targetIndex (moved);
            changed = true;
        }
        if (route.sourceKind == ModMatrix::slotEnvSource)
        {
            const int slot = route.sourceIndex / 2;
            if (slot == a || slot == b)
            {
                // The remainder keeps envelope A or B: with a = 1 and b = 4, index 3 becomes 4 * 2
                // + 1 = 9.
                route.sourceIndex = (slot == a ? b : a) * 2 + route.sourceIndex % 2;
                changed = true;
            }
        }
    }
    if (changed)
        matrix.publish (std::move (core));

    // From here the slots index the envelope array directly, so both must be in range.
    if (a < 0 || a >= numSlots || b < 0 || b >= numSlots)
        return;
    for (int e = 0; e < 2; ++e)
    {
        auto& envA = envelopes[(size_t) (a * 2 + e)];
        auto& envB = envelopes[(size_t) (b * 2 + e)];
        const auto nodesA = envA.getNodes();
        envA.setNodes (envB.getNodes());
        envB.setNodes (nodesA);
    }
}

// The namespace is spelled out because the member of the same name would otherwise hide the free
// function.
juce::ValueTree ModulationEngine::writeState() { return lumvar::writeState (*this); }

void ModulationEngine::readState (const juce::ValueTree& tree) { lumvar::readState (*this, tree); }

bool ModulationEngine::audioDrivenEnvelopeRouted() const noexcept
{
    for (const auto& route : matrix.routeSpan())
    {
        if (route.sourceKind != ModMatrix::slotEnvSource || route.sourceIndex < 0 || route.sourceIndex >= numEnvelopes)
            continue;
        const int mode = envelopes[(size_t) route.sourceIndex].getMode();
        if (mode == 1 || mode == 2 || mode == 4)
        {
            // The early exit has to end the read as well, just as the normal end of the loop does.
            matrix.finishedReading();
            return true;
        }
    }
    matrix.finishedReading();
    return false;
}
} // namespace lumvar
