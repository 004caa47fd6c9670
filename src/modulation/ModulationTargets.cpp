#include "modulation/ModulationEngine.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar
{
namespace
{
struct MainParameter
{
    const char* prefix;
    const char* name;
};

// The one parameter per type that a slot's drift moves; the first matching prefix wins.
constexpr MainParameter mainParameters[] = {
    { "filterclean", "cutoff" }, { "filterladder", "cutoff" }, { "filterdiode", "cutoff" }, { "filtersk", "cutoff" },
    { "filter101", "cutoff" },   { "notch", "freq" },          { "dualfilter", "freq" },    { "formant", "vowel" },
    { "bandpass", "center" },    { "comb", "frequency" },      { "twinfilter", "freq1" },   { "delay", "time" },
    { "twintap", "fbA" },        { "splinter", "delay" },      { "dubecho", "time" },       { "echochamber", "time" },
    { "scatter", "time" },       { "cascade", "center" },      { "reverb", "decay" },       { "spreverb", "decay" },
    { "shimmer", "shimmer" },    { "spring", "decay" },        { "plate", "decay" },        { "reflect", "size" },
    { "smear", "time" },         { "chorus", "depth" },        { "flanger", "depth" },      { "phaser", "center" },
    { "swirl", "frequency" },    { "ensemble", "depth" },      { "doubler", "detune" },     { "valve", "input" },
    { "tremolo", "depth" },      { "throb", "depth" },         { "autopan", "depth" },      { "rotary", "balance" },
    { "fm", "depth" },           { "ringmod", "freq" },        { "freqshift", "shift" },    { "pitch", "fine" },
    { "granular", "size" },      { "distortion", "drive" },    { "overload", "drive" },     { "sat", "drive" },
    { "clipper", "input" },      { "wavefolder", "fold" },     { "crush", "rate" },         { "lofi", "factor" },
    { "corrupt", "amount" },     { "tape", "wow" },            { "vinyl", "wow" },          { "varispeed", "speed" },
    { "slow", "speed" },         { "stutter", "freq" },        { "stretch", "stretch" },    { "loudness", "amount" },
    { "compress", "amount" },    { "comp", "threshold" },      { "pummel", "crush" },       { "spcomp", "threshold" },
    { "limiter", "input" },      { "duck", "amount" },         { "gate", "threshold" },     { "transient", "attack" },
    { "resonator", "brightness" }, { "spshift", "translate" }, { "rotate", "rotate" },      { "twist", "center" },
    { "mirror", "pivot" },       { "spread", "amount" },       { "pan", "pan" },            { "utility", "width" },
    { "gain", "gain" },          { "vocoder", "shift" },       { "octaver", "tone" },       { "noise", "tone" },
    { "magnetic", "amount" },    { "wobble", "amount" },       { "toneeq", "tone" },
};

const char* const frequencyIds[] = {
    "filterclean.cutoff", "filterladder.cutoff", "filterdiode.cutoff", "filtersk.cutoff", "filter101.cutoff",
    "notch.freq", "dualfilter.freq", "bell.freq", "lowshelf.freq", "highshelf.freq", "eq.band0.freq",
    "eq.band1.freq", "eq.band2.freq", "eq.band3.freq", "comb.frequency", "ringmod.freq", "fm.rate", "stutter.freq",
};
const char* const semitoneIds[] = {
    "pitch.pitch", "granular.pitch", "shimmer.pitch", "stutter.pitch", "formant.shift", "vocoder.pitch",
    "vocoder.shift", "octaver.interval", "resonator.note",
};

int scaleKindOf (const juce::String& remainder)
{
    for (auto* id : frequencyIds)
        if (remainder == id)
            return 1;
    for (auto* id : semitoneIds)
        if (remainder == id)
            return 2;
    return remainder == "spshift.scale" ? 3 : 0;
}

bool isMainParameter (const juce::String& prefix, const juce::String& name)
{
    for (const auto& m : mainParameters)
        if (prefix == m.prefix)
            return name == m.name;
    return false;
}

int roundHalfEven (float v) noexcept { return (int) std::nearbyint (v); }
} // namespace

float ModulationEngine::Target::fromNormalised (float n) const noexcept
{
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, n));
}

ModulationEngine::ModulationEngine (juce::AudioProcessorValueTreeState& stateTree,
                                    juce::AudioProcessorValueTreeState& effectTree, const TempoProvider& transport)
    : state (stateTree), tempo (&transport)
{
    const auto& stateParams = stateTree.processor.getParameters();
    const auto& effectParams = effectTree.processor.getParameters();
    targets.reserve ((size_t) (stateParams.size() + effectParams.size()));

    const auto addTargets = [this] (juce::AudioProcessorValueTreeState& tree, bool effects)
    {
        for (auto* p : tree.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            if (ranged == nullptr || isSlotControlId (ranged->getParameterID()))
                continue;
            auto t = std::make_unique<Target>();
            t->id = ranged->getParameterID();
            t->raw = tree.getRawParameterValue (t->id);
            t->range = ranged->getNormalisableRange();
            t->rangeStart = t->range.start;
            t->rangeEnd = t->range.end;
            t->defaultValue = t->range.snapToLegalValue (
                t->range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getDefaultValue())));
            t->isFloat = dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr;
            t->isSwitch = dynamic_cast<SnappedBool*> (p) != nullptr;
            if (effects)
            {
                t->slot = slotIndexOf (t->id);
                const auto remainder = t->id.fromFirstOccurrenceOf (".", false, false).fromFirstOccurrenceOf (".", false, false);
                t->scaleKind = scaleKindOf (remainder);
                const auto prefix = remainder.upToFirstOccurrenceOf (".", false, false);
                const auto name = remainder.fromFirstOccurrenceOf (".", false, false);
                t->isMain = isMainParameter (prefix, name);
                for (int type = 1; type <= pid::numEffectTypes; ++type)
                    if (prefix == effectKey (type))
                    {
                        t->type = type;
                        break;
                    }
            }
            if (t->raw != nullptr)
            {
                const float v = t->raw->load();
                t->value.store (v);
                t->display.store (v);
                t->working = t->base = v;
                t->stereo[0].store (v);
                t->stereo[1].store (v);
            }
            targets.push_back (std::move (t));
        }
    };
    addTargets (stateTree, false);
    addTargets (effectTree, true);

    for (int s = 0; s < numSlots; ++s)
    {
        auto& st = slotStates[(size_t) s];
        st.glideTarget = findTarget (slotGlideId (s));
        st.stereoTarget = findTarget (slotStereoId (s));
        st.driftTarget = findTarget (slotDriftId (s));
        st.mixTarget = findTarget (slotMixId (s));
        st.typeTarget = findTarget (slotTypeId (s));
    }

    busyTargets.reserve (targets.size());
    liveTargets.reserve (targets.size());
    typeTargets.assign ((size_t) numSlots * (pid::numEffectTypes + 1), {});
    for (auto& t : targets)
    {
        if (t->type >= 0 && t->slot >= 0)
            typeTargets[(size_t) (t->slot * (pid::numEffectTypes + 1) + t->type)].push_back (t.get());
        else
            globalTargets.push_back (t.get());
    }

    refreshSlotTypes();

    magnitudeTarget = findTarget (ids::magnitude);
    for (int i = 0; i < numLfos; ++i)
        lfos[(size_t) i].bind (i, *this, transport);
    for (int i = 0; i < numEnvelopes; ++i)
        envelopes[(size_t) i].bind (i / 2, i % 2, *this, transport);
    for (auto& st : slotStates)
        for (auto* t : { st.glideTarget, st.stereoTarget, st.driftTarget, st.mixTarget })
            if (t != nullptr)
                t->alwaysActive = true;
    if (magnitudeTarget != nullptr)
        magnitudeTarget->alwaysActive = true;
}

ModulationEngine::~ModulationEngine() = default;

ModulationEngine::Target* ModulationEngine::findTarget (const juce::String& id) const
{
    for (auto& t : targets)
        if (t->id == id)
            return t.get();
    return nullptr;
}

int ModulationEngine::targetIndex (const juce::String& id) const
{
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i]->id == id)
            return (int) i;
    return -1;
}

std::atomic<float>* ModulationEngine::valuePointer (const juce::String& id) const
{
    auto* t = findTarget (id);
    return t != nullptr ? &t->value : nullptr;
}

const std::atomic<float>* ModulationEngine::rawOrValuePointer (const juce::String& id) const
{
    auto* t = findTarget (id);
    if (t == nullptr)
        return nullptr;
    return t->raw != nullptr ? t->raw : &t->value;
}

float ModulationEngine::displayValue (const juce::String& id) const
{
    auto* t = findTarget (id);
    return t != nullptr ? t->display.load (std::memory_order_relaxed) : 0.0f;
}

std::atomic<float>* ModulationEngine::displayValuePointer (const juce::String& id) const
{
    auto* t = findTarget (id);
    return t != nullptr ? &t->display : nullptr;
}

std::array<std::atomic<float>, 2>* ModulationEngine::stereoValues (const juce::String& id)
{
    auto* t = findTarget (id);
    if (t == nullptr)
        return nullptr;
    if (! t->stereoWanted)
    {
        const float v = t->value.load (std::memory_order_relaxed);
        t->stereo[0].store (v, std::memory_order_relaxed);
        t->stereo[1].store (v, std::memory_order_relaxed);
        t->stereoWanted = true;
    }
    return &t->stereo;
}

int ModulationEngine::slotType (int slot) const
{
    if (slot < 0 || slot >= numSlots)
        return 0;
    auto* t = slotStates[(size_t) slot].typeTarget;
    if (t == nullptr || t->raw == nullptr)
        return 0;
    const int type = roundHalfEven (t->raw->load (std::memory_order_relaxed));
    return type >= 1 && type <= pid::numEffectTypes ? type : 0;
}

const std::vector<ModulationEngine::Target*>* ModulationEngine::slotTargets (int slot) const
{
    if (slot < 0 || slot >= numSlots)
        return nullptr;
    const int type = slotStates[(size_t) slot].currentType;
    if (type < 1 || type > pid::numEffectTypes)
        return nullptr;
    return &typeTargets[(size_t) (slot * (pid::numEffectTypes + 1) + type)];
}

bool ModulationEngine::isSlotEnabledId (const juce::String& id)
{
    for (int s = 0; s < numSlots; ++s)
        if (id == slotEnabledId (s))
            return true;
    return false;
}

void ModulationEngine::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    maxBlockSize = maxBlock;
    for (auto& l : lfos)
        l.prepare (rate);
    for (auto& e : envelopes)
        e.prepare (rate, maxBlock);
    sequencer.setFreePosition (0.0);
}

void ModulationEngine::primeParkedTargets()
{
    for (int s = 0; s < numSlots; ++s)
    {
        auto* typeTarget = slotStates[(size_t) s].typeTarget;
        if (typeTarget == nullptr || typeTarget->raw == nullptr)
            continue;
        const int type = roundHalfEven (typeTarget->raw->load());
        if (type < 1 || type > pid::numEffectTypes)
            continue;
        for (auto* t : typeTargets[(size_t) (s * (pid::numEffectTypes + 1) + type)])
            if (t->parked.load() && t->raw != nullptr)
            {
                const float v = t->raw->load();
                t->value.store (v, std::memory_order_relaxed);
                t->stereo[0].store (v, std::memory_order_relaxed);
                t->stereo[1].store (v, std::memory_order_relaxed);
                t->display.store (v, std::memory_order_relaxed);
            }
    }
}

void ModulationEngine::refreshSlotTypes()
{
    bool changed = liveTargets.empty();
    for (auto& st : slotStates)
    {
        const int type = (st.typeTarget != nullptr && st.typeTarget->raw != nullptr)
                             ? roundHalfEven (st.typeTarget->raw->load (std::memory_order_relaxed))
                             : -1;
        if (type != st.currentType)
        {
            st.currentType = type;
            changed = true;
        }
    }
    if (! changed)
        return;

    const auto listOf = [this] (int slot, int type) -> std::vector<Target*>&
    { return typeTargets[(size_t) (slot * (pid::numEffectTypes + 1) + type)]; };

    for (int s = 0; s < numSlots; ++s)
    {
        const int type = slotStates[(size_t) s].currentType;
        if (type >= 1 && type <= pid::numEffectTypes)
            for (auto* t : listOf (s, type))
                if (t->parked.load())
                {
                    t->glideOffset = 0.0f;
                    t->glideActive = false;
                }
    }
    for (auto& t : targets)
        t->parked.exchange (t->type >= 0 && t->slot >= 0);

    liveTargets.clear();
    for (auto* t : globalTargets)
        liveTargets.push_back (t);
    for (int s = 0; s < numSlots; ++s)
    {
        const int type = slotStates[(size_t) s].currentType;
        if (type >= 1 && type <= pid::numEffectTypes)
            for (auto* t : listOf (s, type))
            {
                t->parked.exchange (false);
                liveTargets.push_back (t);
            }
    }
}

void ModulationEngine::process (const SubBlockContext& subBlock)
{
    const int numSamples = subBlock.numSamples;
    bool fullPass = subBlock.fullPass;
    if (! fullPass && busyTargets.capacity() < targets.size())
        fullPass = true;
    if (fullPass)
        refreshSlotTypes();
    const auto& pass = fullPass ? liveTargets : busyTargets;

    for (auto& l : lfos)
        l.run (numSamples);
    for (auto& e : envelopes)
        e.process (numSamples, subBlock.followerLevel, subBlock.trigger);
    sequencer.advance (sampleRate, numSamples, *tempo);

    for (auto* t : pass)
    {
        t->working = t->base = t->rawValue();
        t->modulated = false;
    }

    applyRoutes (fullPass);
    applyRows (fullPass);
    updateSlotStates (numSamples);

    if (! fullPass)
    {
        for (auto* t : busyTargets)
            finishTarget (*t);
        return;
    }

    busyTargets.clear();
    for (auto* t : liveTargets)
    {
        finishTarget (*t);
        bool busy = t->alwaysActive || t->modulated || t->glideOffset != 0.0f;
        if (! busy && t->slot >= 0)
        {
            const auto& st = slotStates[(size_t) t->slot];
            busy = (t->isMain && st.driftTarget != nullptr && st.driftTarget->working > 0.0f)
                   || (t->stereoWanted && st.stereoSpread != 0.0f);
        }
        t->active = busy;
        if (busy)
            busyTargets.push_back (t);
    }
}

void ModulationEngine::updateSlotStates (int numSamples)
{
    // Targets are fixed at construction, so a missing magnitude target is never searched for again here.
    float factor = 1.0f;
    if (magnitudeTarget != nullptr)
        factor = juce::jlimit (0.0f, 1.0f, 0.01f * magnitudeTarget->working);

    const float rate = (float) sampleRate;
    for (auto& st : slotStates)
    {
        if (st.mixTarget != nullptr && factor < 1.0f)
            st.mixTarget->working *= factor;

        const float glideMs = st.glideTarget != nullptr ? st.glideTarget->working : 0.0f;
        st.glideCoefficient = glideMs <= 0.0f ? 1.0f : 1.0f - std::exp (-(float) numSamples / (glideMs * 0.001f * rate));

        st.stereoSpread = st.stereoTarget != nullptr
                              ? juce::jlimit (-1.0f, 1.0f, 0.01f * st.stereoTarget->working) * 0.25f
                              : 0.0f;

        const float depth = st.driftTarget != nullptr ? juce::jlimit (0.0f, 1.0f, 0.01f * st.driftTarget->working) : 0.0f;
        if (depth <= 0.0f)
        {
            st.driftOffset = 0.0f;
            continue;
        }
        const float z = (float) numSamples / rate;
        st.timerSlow -= z;
        if (st.timerSlow <= 0.0f)
        {
            st.targetSlow = 2.0f * driftRandom.nextFloat() - 1.0f;
            st.timerSlow = 1.0f + 1.5f * driftRandom.nextFloat();
        }
        st.timerFast -= z;
        if (st.timerFast <= 0.0f)
        {
            st.targetFast = 2.0f * driftRandom.nextFloat() - 1.0f;
            st.timerFast = 0.15f + 0.25f * driftRandom.nextFloat();
        }
        st.walkSlow += (1.0f - std::exp (-z / 0.6f)) * (st.targetSlow - st.walkSlow);
        st.walkFast += (1.0f - std::exp (-z / 0.08f)) * (st.targetFast - st.walkFast);
        st.driftOffset = depth * 0.15f * juce::jlimit (-1.0f, 1.0f, 0.75f * st.walkSlow + 0.35f * st.walkFast);
    }
}

void ModulationEngine::finishTarget (Target& t)
{
    if (t.slot >= 0)
    {
        const auto& st = slotStates[(size_t) t.slot];
        const bool continuous = t.isFloat && ! t.isSwitch;
        if (st.glideCoefficient < 1.0f && continuous)
        {
            if (t.working != t.base || t.glideOffset != 0.0f)
            {
                const float d = t.toNormalised (t.base);
                float e = t.toNormalised (t.working) - d;
                if (t.glideActive)
                    e = t.glideOffset + (e - t.glideOffset) * st.glideCoefficient;
                t.glideOffset = e;
                if (std::abs (e) < 1.0e-6f && t.working == t.base)
                    t.glideOffset = e = 0.0f;
                t.working = t.fromNormalised (d + e);
            }
            t.glideActive = true;
        }
        else
        {
            t.glideActive = false;
        }

        if (t.isMain && st.driftOffset != 0.0f && continuous)
            t.working = t.fromNormalised (t.toNormalised (t.working) + st.driftOffset);

        if (t.stereoWanted)
        {
            if (st.stereoSpread == 0.0f)
            {
                t.stereo[0].store (t.working, std::memory_order_relaxed);
                t.stereo[1].store (t.working, std::memory_order_relaxed);
            }
            else
            {
                const float b = t.toNormalised (t.working);
                t.stereo[0].store (t.fromNormalised (b + st.stereoSpread), std::memory_order_relaxed);
                t.stereo[1].store (t.fromNormalised (b - st.stereoSpread), std::memory_order_relaxed);
            }
        }
    }

    t.value.store (t.working, std::memory_order_relaxed);
    if (t.displayHold.load (std::memory_order_relaxed) > 0)
        t.displayHold.fetch_sub (1, std::memory_order_relaxed);
    else
        t.display.store (t.working, std::memory_order_relaxed);
}

namespace
{
constexpr int scaleMasks[ModulationEngine::numScales] = { 4095, 2741, 1453, 2477, 1709, 1451, 2773, 1717,
                                                          1387, 661,  1193, 2193, 1161, 585,  1365 };

int clampScale (int scale) noexcept { return juce::jlimit (0, ModulationEngine::numScales - 1, scale); }
bool inScale (int mask, int n) noexcept { return (mask >> (((n % 12) + 12) % 12)) & 1; }
} // namespace

float ModulationEngine::scaleStepRange (int scale) noexcept
{
    const int mask = scaleMasks[clampScale (scale)];
    int notes = 0;
    for (int k = 0; k < 12; ++k)
        notes += (mask >> k) & 1;
    return notes > 5 ? 24.0f : 48.0f;
}

float ModulationEngine::pitchOffsetSteps (float v, float amount, int scale) noexcept
{
    return (v - 0.5f) * scaleStepRange (scale) * amount;
}

float ModulationEngine::pitchOffsetToNormalised (float s, int scale) noexcept
{
    return s / scaleStepRange (scale) + 0.5f;
}

int ModulationEngine::snapToScale (int n, int scale) noexcept
{
    const int mask = scaleMasks[clampScale (scale)];
    if (inScale (mask, n))
        return n;
    for (int d = 1; d <= 6; ++d)
    {
        const int towardZero = n > 0 ? n - d : n + d;
        const int awayFromZero = n > 0 ? n + d : n - d;
        if (inScale (mask, towardZero))
            return towardZero;
        if (inScale (mask, awayFromZero))
            return awayFromZero;
    }
    return n;
}
} // namespace lumvar
