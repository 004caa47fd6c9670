/*
 * Turns the parameters of two processor trees into modulation targets and publishes a modulated
 * value for each. The constructor builds one fixed array of targets, and a watch per processor
 * marks a target when its parameter changes. In process, the LFOs, envelopes and sequencer advance
 * first; targets then restart from their parameters, routes and rows are applied to them,
 * updateSlotStates derives glide, stereo, drift and magnitude, and finishTarget publishes the
 * result. A full pass takes the marks and rebuilds the busy list; the sub-blocks between full
 * passes revisit that list and little else. The closing functions convert and snap pitch steps for
 * a chosen scale mask.
 */
#include "modulation/ModulationEngine.h"

#include "core/ParameterIds.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
// Pairs an effect type's id prefix with the rest of the id of one of its parameters;
// isMainParameter searches the table of these.
struct MainParameter
{
    // Compared whole with the id part between the second and third dot, so "reverb" does not match
    // "spreverb".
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

// Compared whole with the id text after its second dot, which may itself hold two dots, as in
// "eq.band0.freq".
const char* const frequencyIds[] = {
    "filterclean.cutoff", "filterladder.cutoff", "filterdiode.cutoff", "filtersk.cutoff", "filter101.cutoff",
    "notch.freq", "dualfilter.freq", "bell.freq", "lowshelf.freq", "highshelf.freq", "eq.band0.freq",
    "eq.band1.freq", "eq.band2.freq", "eq.band3.freq", "comb.frequency", "ringmod.freq", "fm.rate", "stutter.freq",
};
const char* const semitoneIds[] = {
    "pitch.pitch", "granular.pitch", "shimmer.pitch", "stutter.pitch", "formant.shift", "vocoder.pitch",
    "vocoder.shift", "octaver.interval", "resonator.note",
};

// Sorts an id remainder into a kind: 1 for the frequency list, 2 for the semitone list, 3 for
// "spshift.scale" and 0 for everything else. The match is exact, so a new parameter has kind 0
// until it is added to a list.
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

// Decides at the first entry whose prefix matches and looks no further, so a second entry for the
// same prefix would have no effect. A type without an entry has no main parameter, and drift
// leaves it alone.
bool isMainParameter (const juce::String& prefix, const juce::String& name)
{
    for (const auto& m : mainParameters)
        if (prefix == m.prefix)
            return name == m.name;
    return false;
}

// Ties go to the even number under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven (float v) noexcept { return (int) std::nearbyint (v); }
} // namespace

// Clamps first, so glide, drift or stereo offsets that push past an end of the range stop at that
// end.
float ModulationEngine::Target::fromNormalised (float n) const noexcept
{
    return range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, n));
}

// Allocates one bit per target in 64-bit words, rounding up: 64 targets need one word, 65 need
// two. It replaces the storage and drops earlier marks, so it has to run before a listener can
// mark anything.
void PendingTargets::resize (int count)
{
    numWords = ((size_t) juce::jmax (count, 0) + 63) / 64;
    words = std::make_unique<std::atomic<std::uint64_t>[]> (numWords);
    for (size_t w = 0; w < numWords; ++w)
        words[w].store (0);
    any.store (false);
}

/** Marks a target for the next full pass whenever its parameter changes. The processor's listeners are told after
    the parameter's own listeners, so the tree's raw value has already been stored when the mark is made. */
struct ModulationEngine::ParameterWatch final : juce::AudioProcessorListener
{
    // Entries start at -1, meaning that the parameter has no target; the engine's constructor
    // fills in the others before it registers the watch.
    ParameterWatch (juce::AudioProcessor& p, PendingTargets& marks)
        : processor (p), pending (marks), targetOfParameter ((size_t) p.getParameters().size(), -1)
    {
    }

    // Uses the processor, which therefore must outlive the watch.
    ~ParameterWatch() override { processor.removeListener (this); }

    // May be called from whichever thread changed the parameter, so it only leaves a mark; the new
    // value is read from the tree's raw value when the target is visited.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index >= 0 && (size_t) index < targetOfParameter.size() && targetOfParameter[(size_t) index] >= 0)
            pending.mark (targetOfParameter[(size_t) index]);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    PendingTargets& pending;
    std::vector<int> targetOfParameter;
};

// The order of the stages matters: targets exist before the watches map to them, the maps are
// filled before listeners are added, and the slot lists and queue storage are ready before
// refreshSlotTypes uses them. The engine keeps pointers into the trees and to the transport, so
// all of these must outlive it.
ModulationEngine::ModulationEngine (juce::AudioProcessorValueTreeState& stateTree,
                                    juce::AudioProcessorValueTreeState& effectTree, const TempoProvider& transport)
    : state (stateTree), tempo (&transport)
{
    // Remembers which tree a parameter came from, since its raw value must be asked of that tree
    // and only effect parameters have their id split into slot and type.
    struct Source
    {
        juce::AudioProcessorValueTreeState* tree;
        juce::RangedAudioParameter* parameter;
        bool effects;
    };
    std::vector<Source> sources;
    // Slot controls are left out here and so never become targets; neither do parameters that are
    // not ranged.
    for (auto* tree : { &stateTree, &effectTree })
        for (auto* p : tree->processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (! isSlotControlId (ranged->getParameterID()))
                    sources.push_back ({ tree, ranged, tree == &effectTree });

    // One block for all targets: a pass walks neighbours in memory rather than separate allocations.
    targetCount = (int) sources.size();
    // The array is allocated once and not resized afterwards. The slot states, the lists and the
    // pointers handed out to callers all point into it.
    targets = std::make_unique<Target[]> ((size_t) targetCount);
    pending.resize (targetCount);

    for (int i = 0; i < targetCount; ++i)
    {
        const auto& source = sources[(size_t) i];
        auto* ranged = source.parameter;
        auto* t = &targets[(size_t) i];
        t->id = ranged->getParameterID();
        t->raw = source.tree->getRawParameterValue (t->id);
        t->range = ranged->getNormalisableRange();
        t->rangeStart = t->range.start;
        t->rangeEnd = t->range.end;
        // The parameter reports its default as 0 to 1; this turns it into the parameter's own
        // units and onto a legal step.
        t->defaultValue = t->range.snapToLegalValue (
            t->range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, ranged->getDefaultValue())));
        t->isFloat = dynamic_cast<juce::AudioParameterFloat*> (ranged) != nullptr;
        t->isSwitch = dynamic_cast<SnappedBool*> (ranged) != nullptr;
        // Gives the hold what it needs to mark this target by its index.
        t->displayHold.pending = &pending;
        t->displayHold.index = i;
        if (source.effects)
        {
            // Splits an id such as "a.b.eq.band0.freq": the text after the second dot is
            // "eq.band0.freq", the prefix "eq" and the name "band0.freq". If the prefix equals no
            // effect key, the type keeps its initial value.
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
        // Starts every published copy at the parameter's present value, so readers get a sensible
        // number before the first pass.
        if (t->raw != nullptr)
        {
            const float v = t->raw->load();
            t->value.store (v);
            t->display.store (v);
            t->working = t->base = v;
            t->stereo[0].store (v);
            t->stereo[1].store (v);
        }
    }

    for (auto* tree : { &stateTree, &effectTree })
    {
        auto& processor = tree->processor;
        // The two trees may belong to the same processor; they then share one watch, and a change
        // is reported once.
        auto found = std::find_if (watches.begin(), watches.end(), [&] (const auto& w) { return &w->processor == &processor; });
        if (found == watches.end())
        {
            watches.push_back (std::make_unique<ParameterWatch> (processor, pending));
            found = std::prev (watches.end());
        }
        // Translates the processor's parameter index, which the callback receives, into the index
        // of the target.
        for (int i = 0; i < targetCount; ++i)
        {
            const auto& source = sources[(size_t) i];
            const int index = source.parameter->getParameterIndex();
            if (source.tree == tree && index >= 0 && (size_t) index < (*found)->targetOfParameter.size())
                (*found)->targetOfParameter[(size_t) index] = i;
        }
    }
    // Callbacks can arrive from here on, which is why the index maps and the mark storage are
    // complete by now.
    for (auto& w : watches)
        w->processor.addListener (w.get());

    for (int s = 0; s < numSlots; ++s)
    {
        auto& st = slotStates[(size_t) s];
        st.glideTarget = findTarget (slotGlideId (s));
        st.stereoTarget = findTarget (slotStereoId (s));
        st.driftTarget = findTarget (slotDriftId (s));
        st.mixTarget = findTarget (slotMixId (s));
        st.typeTarget = findTarget (slotTypeId (s));
    }

    // Both lists get room for every target, and the queued flags keep a target from entering
    // passList twice, so appending during a pass does not allocate.
    busyTargets.reserve ((size_t) targetCount);
    passList.reserve ((size_t) targetCount);
    queued.assign ((size_t) targetCount, 0);
    // One list per slot and type, stored slot by slot. Types count from 1, so each slot's list 0
    // stays empty and a type can serve as the index directly.
    typeTargets.assign ((size_t) numSlots * (pid::numEffectTypes + 1), {});
    for (int i = 0; i < targetCount; ++i)
    {
        auto* t = &targets[(size_t) i];
        if (t->type >= 0 && t->slot >= 0)
        {
            typeList (t->slot, t->type).push_back (t);
            // Targets that belong to an effect type start parked; refreshSlotTypes releases those
            // of the type each slot holds.
            t->parked.store (true);
        }
        else
        {
            globalTargets.push_back (t);
            if (t->slot >= 0)
                untypedSlotTargets[(size_t) t->slot].push_back (t);
        }
    }

    // Needs the type targets, the per-type lists and the queued flags set up above.
    refreshSlotTypes();

    magnitudeTarget = findTarget (ids::magnitude);
    for (int i = 0; i < numLfos; ++i)
        lfos[(size_t) i].bind (i, *this, transport);
    // Envelopes lie in pairs: number 5 is bound as 2 and 1, the second one of index 2. The
    // prefixes below use the same split.
    for (int i = 0; i < numEnvelopes; ++i)
        envelopes[(size_t) i].bind (i / 2, i % 2, *this, transport);
    // Maps a target to the envelope whose id prefix it carries, or -1, so that a mark can be
    // traced to an envelope without comparing strings during a pass.
    envelopeOfTarget.assign ((size_t) targetCount, -1);
    // Envelope sets are kept as bits of a 32-bit number.
    static_assert (numEnvelopes <= 32);
    for (int e = 0; e < numEnvelopes; ++e)
    {
        const auto prefix = slotEnvelopePrefix (e / 2, e % 2 != 0);
        for (int i = 0; i < targetCount; ++i)
            if (targets[(size_t) i].id.startsWith (prefix))
                envelopeOfTarget[(size_t) i] = (std::int8_t) e;
    }
    // A magnitude below 100 % scales every mix in each pass, so while it does, or may, the mixes start each pass
    // from their parameters. Glide, stereo and drift are only read: like any target, they keep what their last
    // visit gave them. The first full pass visits them all.
    for (auto& st : slotStates)
        if (st.mixTarget != nullptr)
        {
            st.mixTarget->isMix = true;
            queue (st.mixTarget);
        }
    if (magnitudeTarget != nullptr)
        queue (magnitudeTarget);
}

// Defined here, where ParameterWatch is a complete type, so that the watches can be destroyed;
// each one then removes itself from its processor.
ModulationEngine::~ModulationEngine() = default;

ModulationEngine::Target* ModulationEngine::findTarget (const juce::String& id) const
{
    const int index = targetIndex (id);
    return index >= 0 ? &targets[(size_t) index] : nullptr;
}

// Compares strings one by one, so callers that need a value repeatedly should look it up once and
// keep the pointer or index.
int ModulationEngine::targetIndex (const juce::String& id) const
{
    for (int i = 0; i < targetCount; ++i)
        if (targets[(size_t) i].id == id)
            return i;
    return -1;
}

// The pointer stays good as long as the engine exists; an unknown id gives null, which the caller
// must check.
std::atomic<float>* ModulationEngine::valuePointer (const juce::String& id) const
{
    auto* t = findTarget (id);
    return t != nullptr ? &t->value : nullptr;
}

// Prefers the parameter's own unmodulated value and falls back to the modulated one only when the
// tree has no raw value.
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

// The first request switches on per-channel output for this target. Both channels are seeded
// before the flag is released, so a pass that sees the flag also sees the seeds and cannot have
// its own results overwritten by them.
std::array<std::atomic<float>, 2>* ModulationEngine::stereoValues (const juce::String& id)
{
    auto* t = findTarget (id);
    if (t == nullptr)
        return nullptr;
    if (! t->stereoWanted.load (std::memory_order_acquire))
    {
        const float v = t->value.load (std::memory_order_relaxed);
        t->stereo[0].store (v, std::memory_order_relaxed);
        t->stereo[1].store (v, std::memory_order_relaxed);
        t->stereoWanted.store (true, std::memory_order_release);
    }
    return &t->stereo;
}

// Reads the parameter itself, so it can be ahead of currentType, which slotTargets uses and which
// changes only in refreshSlotTypes. Missing targets and numbers outside the known types give 0.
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

// Returns the list for the type the passes currently work with; a slot with no valid type gives
// null rather than an empty list.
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

// Setting every bit makes each envelope run its full process once, because a steady advance would
// rest on the earlier rate.
void ModulationEngine::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    maxBlockSize = maxBlock;
    for (auto& l : lfos)
        l.prepare (rate);
    for (auto& e : envelopes)
        e.prepare (rate, maxBlock);
    envelopesMoved = ~std::uint32_t { 0 };
    sequencer.setFreePosition (0.0);
}

// Passes do not write parked targets, so their published values can be old when a slot is about to
// switch to their type. This copies the present parameters into them ahead of refreshSlotTypes.
// Targets that are not parked are skipped, since their values carry modulation.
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

// Relies on the raw type value, with -1 for a slot that has no type target. It adds to passList,
// so the pass that follows has to be a full one.
void ModulationEngine::refreshSlotTypes()
{
    // Only a slot whose type changed is touched: its old type's targets are parked, its new type's un-parked
    // with their glide cleared and queued for this pass. Everything else keeps its state.
    for (int s = 0; s < numSlots; ++s)
    {
        auto& st = slotStates[(size_t) s];
        const int type = (st.typeTarget != nullptr && st.typeTarget->raw != nullptr)
                             ? roundHalfEven (st.typeTarget->raw->load (std::memory_order_relaxed))
                             : -1;
        if (type == st.currentType)
            continue;
        if (st.currentType >= 1 && st.currentType <= pid::numEffectTypes)
            for (auto* t : typeList (s, st.currentType))
                t->parked.exchange (true);
        st.currentType = type;
        if (type >= 1 && type <= pid::numEffectTypes)
            for (auto* t : typeList (s, type))
            {
                // With glideActive off, the first visit takes its offset at once instead of
                // gliding from where the target stood when it was parked.
                if (t->parked.exchange (false))
                {
                    t->glideOffset = 0.0f;
                    t->glideActive = false;
                }
                queue (t);
            }
    }
}

bool ModulationEngine::typeMayHaveChanged() const noexcept
{
    // A type moves only through its parameter, which marks its target.
    if (! pending.anyMarked())
        return false;
    for (const auto& st : slotStates)
        if (st.typeTarget != nullptr && pending.isMarked (indexOf (*st.typeTarget)))
            return true;
    return false;
}

// The flag holds a target to one place in passList. A target already entered as busyQueued keeps
// that flag, which tells resetQueued that it was reset earlier.
void ModulationEngine::queue (Target* t) noexcept
{
    auto& flag = queued[(size_t) indexOf (*t)];
    if (flag == 0)
    {
        flag = 1;
        passList.push_back (t);
    }
}

// Resets only entries added since the last call, as passReset remembers how far it got. A full
// pass calls it twice, before the routes and after queueSlotWork; starting again from the front
// the second time would wipe out the modulation just applied.
void ModulationEngine::resetQueued() noexcept
{
    for (; passReset < passList.size(); ++passReset)
    {
        auto* t = passList[passReset];
        if (queued[(size_t) indexOf (*t)] == busyQueued)
            continue;
        t->working = t->base = t->rawValue();
        t->modulated = false;
    }
}

// Must run while the marks are still in place, as the mark is what tells it to read the parameter
// again.
void ModulationEngine::resetBusy (Target& t) noexcept
{
    // `base` still holds the parameter's value unless the parameter has moved since, which marks the target:
    // a pass over the busy targets need not read every parameter again.
    if (t.raw == nullptr || pending.isMarked (indexOf (t)))
        t.base = t.rawValue();
    t.working = t.base;
    t.modulated = false;
}

// Gathers what a full pass visits: busy targets, marked ones, those of routes and unmuted rows,
// and the mixes when they may be scaled. Busy targets go first because resetBusy looks at the
// marks that the next step takes away. Parked targets are dropped from the busy and marked groups.
void ModulationEngine::queueFullPass (std::span<const ModMatrix::Route> routes, std::span<const Sequencer::Row> rows) noexcept
{
    for (auto* t : busyTargets)
    {
        auto& flag = queued[(size_t) indexOf (*t)];
        if (flag == 0 && ! t->parked.load (std::memory_order_relaxed))
        {
            resetBusy (*t);
            flag = busyQueued;
            passList.push_back (t);
        }
    }
    pending.take ([this] (int index)
                  {
                      // A mark that arrived after runEnvelopes looked would otherwise be lost to
                      // the envelopes; noting it here lets them pick it up in the next sub-block.
                      noteMovedEnvelope (index);
                      auto* t = &targets[(size_t) index];
                      if (queued[(size_t) index] == busyQueued)
                      {
                          // Its mark is gone now: read what may have been stored since it was looked at.
                          t->working = t->base = t->rawValue();
                      }
                      else if (! t->parked.load (std::memory_order_relaxed))
                      {
                          queue (t);
                      }
                  });
    for (const auto& route : routes)
        if (auto* t = passTarget (route.targetIndex, true))
            queue (t);
    for (const auto& row : rows)
        if (! row.muted)
            if (auto* t = passTarget (row.targetIndex, true))
                queue (t);
    // A magnitude that was below 100 %, or that this pass visits and so may move, scales the mixes this pass: they
    // must start from their parameters. One this pass leaves alone keeps its last factor of 1, which scales nothing.
    if (magnitudeTarget != nullptr && (mixFactor < 1.0f || queued[(size_t) indexOf (*magnitudeTarget)] != 0))
        for (auto& st : slotStates)
            if (st.mixTarget != nullptr)
                queue (st.mixTarget);
}

// The mixes stay busy while the magnitude is below full, is modulated, or still has a glide
// offset, since in each case its factor may change before the next full pass.
bool ModulationEngine::mixesNeedScaling() const noexcept
{
    return magnitudeTarget != nullptr
           && (mixFactor < 1.0f || magnitudeTarget->modulated || magnitudeTarget->glideOffset != 0.0f);
}

// Runs after updateSlotStates, whose results it reads. It also sets slotsAtRest, which lets a
// later process call return early.
void ModulationEngine::queueSlotWork() noexcept
{
    // A target nothing moves still depends on its slot: drift moves the main parameter, a stereo offset the
    // per-channel pair, and glide switching on or off flips the glide state of every continuous target.
    slotsAtRest = true;
    for (int s = 0; s < numSlots; ++s)
    {
        const auto& st = slotStates[(size_t) s];
        const bool glideOn = st.glideCoefficient < 1.0f;
        // Resting targets must be visited when glide comes on so that glideActive is set while
        // their offset is 0; their first modulation then glides instead of jumping. When glide
        // goes off, the visit clears the flag.
        const bool glideFlipped = glideOn != glideWasOn[(size_t) s];
        glideWasOn[(size_t) s] = glideOn;
        const bool drifting = st.driftTarget != nullptr && st.driftTarget->working > 0.0f;
        const bool spread = st.stereoSpread != 0.0f;
        slotsAtRest = slotsAtRest && ! glideOn && ! drifting && ! spread;
        if (! glideFlipped && ! drifting && ! spread)
            continue;

        // Only untyped targets and those of the current type are offered, so parked ones are not
        // queued.
        const auto visit = [&] (const std::vector<Target*>& list)
        {
            for (auto* t : list)
                if (glideFlipped || (drifting && t->isMain) || (spread && t->stereoWanted.load (std::memory_order_acquire)))
                    queue (t);
        };
        visit (untypedSlotTargets[(size_t) s]);
        if (st.currentType >= 1 && st.currentType <= pid::numEffectTypes)
            visit (typeList (s, st.currentType));
    }
}

// Handles one sub-block. Routes and rows are applied before the slot states are derived, so
// modulation of glide, stereo, drift or magnitude acts in the same sub-block, and targets are
// finished last because they need those states.
void ModulationEngine::process (const SubBlockContext& subBlock)
{
    const int numSamples = subBlock.numSamples;
    bool fullPass = subBlock.fullPass;
    if (! fullPass && busyTargets.capacity() < (size_t) targetCount)
        fullPass = true;
    // Has to come before queueFullPass, which takes the marks that typeMayHaveChanged looks for.
    if (fullPass && typeMayHaveChanged())
        refreshSlotTypes();

    const auto routes = matrix.routeSpan();
    for (auto& l : lfos)
        l.run (numSamples);
    runEnvelopes (subBlock, routes);
    sequencer.advance (sampleRate, numSamples, *tempo);

    const auto rows = sequencer.playingRows();

    // Nothing busy, marked, routed or sequenced, every slot without glide, drift or stereo offset and the mixes
    // unscaled: a full pass would visit no target and leave every slot's state as it is.
    if (fullPass && slotsAtRest && mixFactor >= 1.0f && busyTargets.empty() && routes.empty() && ! pending.anyMarked()
        && std::none_of (rows.begin(), rows.end(), [] (const Sequencer::Row& row) { return ! row.muted; }))
    {
        applyRoutes (routes, true);
        applyRows (rows, true);
        return;
    }

    if (fullPass)
    {
        // Everything queued so far is set back to its parameter before the routes and rows are
        // applied; what queueSlotWork adds later gets its own reset.
        queueFullPass (routes, rows);
        resetQueued();
    }
    // Idle mixes and magnitude whose parameters moved since the full pass: visited at once, as when busy.
    std::array<Target*, numSlots + 1> moved {};
    // There is room for the magnitude and one mix per slot. Targets already active are left out
    // because busyTargets holds them: finishing one twice would advance its glide and count down
    // its display hold twice.
    size_t numMoved = 0;
    if (! fullPass)
    {
        // Marks are not taken between full passes, so a parameter that moved is read again in each
        // sub-block until the next full pass.
        for (auto* t : busyTargets)
            resetBusy (*t);
        if (pending.anyMarked() && magnitudeTarget != nullptr)
        {
            const bool magnitudeMoved = ! magnitudeTarget->active && pending.isMarked (indexOf (*magnitudeTarget));
            if (magnitudeMoved)
                moved[numMoved++] = magnitudeTarget;
            // A moved magnitude brings in every idle mix, because its factor applies to all of
            // them.
            for (auto& st : slotStates)
                if (auto* mix = st.mixTarget; mix != nullptr && ! mix->active && (magnitudeMoved || pending.isMarked (indexOf (*mix))))
                    moved[numMoved++] = mix;
            for (size_t i = 0; i < numMoved; ++i)
                resetBusy (*moved[i]);
        }
    }

    applyRoutes (routes, fullPass);
    applyRows (rows, fullPass);
    updateSlotStates (numSamples);

    if (! fullPass)
    {
        for (auto* t : busyTargets)
            finishTarget (*t);
        for (size_t i = 0; i < numMoved; ++i)
            finishTarget (*moved[i]);
        return;
    }

    queueSlotWork();
    resetQueued();

    // The sub-blocks until the next full pass visit the mixes while the magnitude may scale them.
    const bool scaling = mixesNeedScaling();
    busyTargets.clear();
    for (auto* t : passList)
    {
        // A held display is still the effect's: a later pass must count the hold down or put the value back.
        const bool held = t->displayHold.load (std::memory_order_relaxed) > 0;
        // The hold was read first because this call may lower it from 1 to 0 without writing the
        // display. The mark set below brings one more visit, which then writes it.
        finishTarget (*t);
        bool busy = t->modulated || t->glideOffset != 0.0f || (t->isMix && scaling);
        if (! busy && t->slot >= 0)
        {
            const auto& st = slotStates[(size_t) t->slot];
            busy = (t->isMain && st.driftTarget != nullptr && st.driftTarget->working > 0.0f)
                   || (t->stereoWanted.load (std::memory_order_acquire) && st.stereoSpread != 0.0f);
        }
        // Tells the sub-blocks in between that busyTargets already covers this target.
        t->active = busy;
        if (busy)
            busyTargets.push_back (t);
        else if (held)
            pending.mark (indexOf (*t));
        queued[(size_t) indexOf (*t)] = 0;
    }
    passList.clear();
    // Goes back to 0 together with the emptied list; otherwise resetQueued would skip the first
    // entries of the next pass.
    passReset = 0;
}

void ModulationEngine::noteMovedEnvelope (int targetIndex) noexcept
{
    if (const int e = envelopeOfTarget[(size_t) targetIndex]; e >= 0)
        envelopesMoved |= std::uint32_t { 1 } << e;
}

// Gives each envelope either a cheap steady advance or a full process. The full one runs when a
// parameter of the envelope moved, when the transport changed, or when advanceSteady declines by
// returning false.
void ModulationEngine::runEnvelopes (const SubBlockContext& subBlock, std::span<const ModMatrix::Route> routes) noexcept
{
    // A drawn envelope's output is read by its routes and by an editor that watches it; nothing else needs it.
    std::uint32_t routedEnvelopes = 0;
    for (const auto& route : routes)
        if (route.sourceKind == ModMatrix::slotEnvSource && route.sourceIndex >= 0 && route.sourceIndex < numEnvelopes)
            routedEnvelopes |= std::uint32_t { 1 } << route.sourceIndex;

    // Envelopes read their parameters straight from the trees, whose every change marks its target before the
    // pass that takes the mark: marks still waiting are looked at here, taken ones were noted when taken.
    if (pending.anyMarked())
        pending.peek ([this] (int index) { noteMovedEnvelope (index); });
    const TransportSeen now { tempo->bpm.load (std::memory_order_relaxed), tempo->beatsPerBar.load (std::memory_order_relaxed),
                              tempo->ppqValid.load (std::memory_order_relaxed), tempo->playing.load (std::memory_order_relaxed) };
    // Tempo, bar length, position validity and play state are not targets and leave no marks, so
    // they are compared with the last sub-block; any difference makes all envelopes run in full.
    if (now.bpm != transportSeen.bpm || now.beatsPerBar != transportSeen.beatsPerBar
        || now.ppqValid != transportSeen.ppqValid || now.playing != transportSeen.playing)
        envelopesMoved = ~std::uint32_t { 0 };
    transportSeen = now;

    for (int i = 0; i < numEnvelopes; ++i)
    {
        auto& e = envelopes[(size_t) i];
        const auto bit = std::uint32_t { 1 } << i;
        const bool wanted = (routedEnvelopes & bit) != 0 || e.isOutputWatched();
        if ((envelopesMoved & bit) == 0 && e.advanceSteady (subBlock.numSamples, wanted))
            continue;
        // Cleared only once the full process is certain to follow, so a noted change is not
        // dropped.
        envelopesMoved &= ~bit;
        e.process (subBlock.numSamples, subBlock.followerLevel, subBlock.trigger, wanted);
    }
}

// Derives the per-slot state from working values that routes and rows have already changed, and
// scales the mixes before finishTarget publishes them.
void ModulationEngine::updateSlotStates (int numSamples)
{
    // Targets are fixed at construction, so a missing magnitude target is never searched for again here.
    float factor = 1.0f;
    if (magnitudeTarget != nullptr)
        factor = juce::jlimit (0.0f, 1.0f, 0.01f * magnitudeTarget->working);
    mixFactor = factor;

    const float rate = (float) sampleRate;
    for (auto& st : slotStates)
    {
        // Multiplies in place, so each mix must have been reset in this sub-block. With a factor
        // of 0.5, a mix of 80 would otherwise go to 40, then 20, then 10.
        if (st.mixTarget != nullptr && factor < 1.0f)
            st.mixTarget->working *= factor;

        const float glideMs = st.glideTarget != nullptr ? st.glideTarget->working : 0.0f;
        // The share of the remaining distance covered per sub-block, independent of its length: at
        // 48000 Hz with a glide of 100 ms, 64 samples give about 0.013, and 4800 samples in all
        // cover about 63 %. Zero or less means no glide and gives 1.
        st.glideCoefficient = glideMs <= 0.0f ? 1.0f : 1.0f - std::exp (-(float) numSamples / (glideMs * 0.001f * rate));

        // A setting of 100 shifts each channel by a quarter of the normalised range, in opposite
        // directions; 40 shifts it by 0.1.
        st.stereoSpread = st.stereoTarget != nullptr
                              ? juce::jlimit (-1.0f, 1.0f, 0.01f * st.stereoTarget->working) * 0.25f
                              : 0.0f;

        const float depth = st.driftTarget != nullptr ? juce::jlimit (0.0f, 1.0f, 0.01f * st.driftTarget->working) : 0.0f;
        // Without drift only the offset is cleared. Walks and timers keep their state, so drift
        // continues from there when it is turned up again.
        if (depth <= 0.0f)
        {
            st.driftOffset = 0.0f;
            continue;
        }
        const float z = (float) numSamples / rate;
        // Two random walks are mixed: the slow one picks a new goal every 1 to 2.5 seconds, the
        // fast one every 0.15 to 0.4 seconds.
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
        // Each walk moves exponentially toward its goal, with time constants of 0.6 and 0.08
        // seconds, so a new goal causes no jump.
        st.walkSlow += (1.0f - std::exp (-z / 0.6f)) * (st.targetSlow - st.walkSlow);
        st.walkFast += (1.0f - std::exp (-z / 0.08f)) * (st.targetFast - st.walkFast);
        // The weights add up to 1.1, hence the clamp. A depth of 0.5 keeps the offset within 0.075
        // of the normalised range either way.
        st.driftOffset = depth * 0.15f * juce::jlimit (-1.0f, 1.0f, 0.75f * st.walkSlow + 0.35f * st.walkFast);
    }
}

// Applies glide, then drift, then the stereo offset, and publishes the result. Call it once per
// target and sub-block, after updateSlotStates. Targets outside a slot skip straight to
// publishing.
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
                // Glides only the distance between the parameter and its modulated value, so a
                // move of the parameter itself takes effect at once. With base 0.2, modulated
                // value 0.6, no offset yet and a coefficient of 0.25, the offset becomes 0.1 and
                // then 0.175, giving 0.3 and then 0.375.
                const float d = t.toNormalised (t.base);
                float e = t.toNormalised (t.working) - d;
                if (t.glideActive)
                    e = t.glideOffset + (e - t.glideOffset) * st.glideCoefficient;
                t.glideOffset = e;
                // The offset shrinks toward 0 without quite reaching it; clearing the tiny rest
                // lets the target leave the busy list.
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

        // Added after the glide and not kept in glideOffset, so drift is neither smoothed nor
        // accumulated.
        if (t.isMain && st.driftOffset != 0.0f && continuous)
            t.working = t.fromNormalised (t.toNormalised (t.working) + st.driftOffset);

        if (t.stereoWanted.load (std::memory_order_acquire))
        {
            if (st.stereoSpread == 0.0f)
            {
                t.stereo[0].store (t.working, std::memory_order_relaxed);
                t.stereo[1].store (t.working, std::memory_order_relaxed);
            }
            else
            {
                // Each side is clamped on its own: a value of 0.9 with a spread of 0.2 gives 1.0
                // and 0.7.
                const float b = t.toNormalised (t.working);
                t.stereo[0].store (t.fromNormalised (b + st.stereoSpread), std::memory_order_relaxed);
                t.stereo[1].store (t.fromNormalised (b - st.stereoSpread), std::memory_order_relaxed);
            }
        }
    }

    t.value.store (t.working, std::memory_order_relaxed);
    // While a hold is counting, the display value is left as it is; only the visit after the count
    // reaches 0 writes it again.
    if (t.displayHold.load (std::memory_order_relaxed) > 0)
        t.displayHold.fetch_sub (1, std::memory_order_relaxed);
    else
        t.display.store (t.working, std::memory_order_relaxed);
}

namespace
{
// Bit k is set when step k of the twelve belongs to the scale. Bit 0 is set in every mask, so a
// step of 0 is left unchanged by snapping.
constexpr int scaleMasks[ModulationEngine::numScales] = { 4095, 2741, 1453, 2477, 1709, 1451, 2773, 1717,
                                                          1387, 661,  1193, 2193, 1161, 585,  1365 };

int clampScale (int scale) noexcept { return juce::jlimit (0, ModulationEngine::numScales - 1, scale); }
// The double remainder makes negative steps wrap correctly, as C++ keeps the sign: -1 becomes 11.
bool inScale (int mask, int n) noexcept { return (mask >> (((n % 12) + 12) % 12)) & 1; }
} // namespace

// Scales with more than five steps per twelve span 24 steps, sparser ones 48. The mask 1365 has
// six bits and gives 24; 661 has five and gives 48.
float ModulationEngine::scaleStepRange (int scale) noexcept
{
    const int mask = scaleMasks[clampScale (scale)];
    int notes = 0;
    for (int k = 0; k < 12; ++k)
        notes += (mask >> k) & 1;
    return notes > 5 ? 24.0f : 48.0f;
}

// Treats 0.5 as no offset: on a scale spanning 24 steps, a value of 0.75 at amount 1 gives 6
// steps.
float ModulationEngine::pitchOffsetSteps (float v, float amount, int scale) noexcept
{
    return (v - 0.5f) * scaleStepRange (scale) * amount;
}

// Undoes pitchOffsetSteps for an amount of 1, so 6 steps over a span of 24 give 0.75 again. The
// result is not clamped and leaves 0 to 1 when the offset exceeds half the span.
float ModulationEngine::pitchOffsetToNormalised (float s, int scale) noexcept
{
    return s / scaleStepRange (scale) + 0.5f;
}

// Searches outward and tries the side nearer zero first, so ties shrink the offset. With the mask
// 661, whose steps are 0, 2, 4, 7 and 9, step 8 becomes 7 and step 6 becomes 7, as 5 is not in the
// scale. Six steps each way reach all twelve positions, so a search on these masks always finds
// one.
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
