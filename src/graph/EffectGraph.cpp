/*
 * Turns the slot settings into a chain of serial and split stages and runs audio through it in
 * place. rebuild reads the routing and creates one node per slot that has an effect; publish
 * groups them into stages, prepares the new Core and only then hands it to readers through cores.
 * Within a Core, stages run in order, and a split stage copies or divides its input, runs each
 * branch, evens out the latencies and sums the results. For sub-block processing, beginBlock
 * fetches the Core, processSubBlock uses it and endBlock gives it up.
 */
#include "graph/EffectGraph.h"

#include "effects/EffectFactory.h"
#include "modulation/ModulationEngine.h"
#include "core/ParameterIds.h"
#include "core/RoutingIds.h"

#include <cmath>

namespace lumvar
{
namespace
{
float load (const std::atomic<float>* p, float fallback = 0.0f) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

// Rounds to the nearest index and clamps it; a null pointer reads as 0.
int roundedChoice (const std::atomic<float>* p, int maxIndex) noexcept
{
    return juce::jlimit (0, maxIndex, (int) std::lround (load (p)));
}

float dbToGainWithSilence (float db) noexcept
{
    return db <= -60.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}
} // namespace

bool EffectGraph::Node::isActive() const noexcept
{
    // A switch that does not exist counts as on, so an effect without its own enabled parameter
    // depends on the slot switch and on not being suspended.
    return (slotEnabled == nullptr || load (slotEnabled) > 0.5f) && (effectEnabled == nullptr || load (effectEnabled) > 0.5f)
           && ! effect->isSuspended();
}

MixSettings EffectGraph::Node::mixSettings() const noexcept
{
    MixSettings s;
    int law = (int) std::lround (load (globalMixLaw));
    const int own = (int) std::lround (load (slotLaw));
    // The slot's choice 0 follows the global law, and higher values name a law one place up: 1
    // means law 0.
    if (own > 0)
        law = own - 1;
    s.law = mixLawFromIndex (law);
    s.mix = load (mix, 100.0f) * 0.01f;
    const float db = load (gain);
    // Gains within 0.001 dB of zero become exactly 1, and -60 dB or less becomes silence.
    s.gain = db <= -60.0f ? 0.0f : (std::abs (db) < 0.001f ? 1.0f : std::pow (10.0f, db / 20.0f));
    return s;
}

float EffectGraph::Branch::targetGain (int mode, int branchCount) const noexcept
{
    float g = dbToGainWithSilence (load (level));
    // In mode 0 each branch receives the whole input, so the sum is divided by the branch count:
    // two empty branches at 0 dB contribute 0.5 each and give the input back. The other modes
    // share the signal out and need no such scaling.
    if (mode == 0 && branchCount > 1)
        g /= (float) branchCount;
    return g;
}

//==============================================================================
void EffectGraph::Core::buildStages (const std::vector<SlotRoute>& routes)
{
    struct Group
    {
        int first, last, count;
    };
    // First pass: find the runs of neighbouring slots that belong to one split. Branch numbers 0,
    // 1, 2, 0, 1 give two groups, slots 1 to 2 and slot 4 alone.
    std::vector<Group> groups;
    for (int slot = 0; slot < (int) routes.size(); ++slot)
    {
        const auto& r = routes[(size_t) slot];
        if (r.branch <= 0)
            continue;
        // A serial slot in between or a start flag opens a new group. The empty test has to come
        // first, because back() needs an element.
        if (groups.empty() || groups.back().last != slot - 1 || r.start)
            groups.push_back ({ slot, slot, 2 });
        else
            groups.back().last = slot;
        // A group has at least two branches, even if its slots use only the first; a slot on
        // branch 3 raises it to three.
        groups.back().count = juce::jmin (3, juce::jmax (groups.back().count, r.branch));
    }

    // Second pass: emit the stages in slot order, one per group, with serial slots collected
    // between them.
    size_t nextGroup = 0;
    for (int slot = 0; slot < (int) routes.size(); ++slot)
    {
        const auto& r = routes[(size_t) slot];
        if (nextGroup < groups.size() && groups[nextGroup].first == slot)
        {
            const auto& g = groups[nextGroup++];
            Stage stage;
            // Mode, crossovers and levels come from the group's first slot; those of its later
            // slots are ignored.
            stage.mode = r.mode;
            stage.crossover[0] = r.crossover[0];
            stage.crossover[1] = r.crossover[1];
            stage.branches.resize ((size_t) g.count);
            for (int k = 1; k <= g.count; ++k)
            {
                stage.branches[(size_t) k - 1].number = k;
                stage.branches[(size_t) k - 1].level = r.level[k - 1];
            }
            for (int s = g.first; s <= g.last; ++s)
            {
                const auto& member = routes[(size_t) s];
                // A slot without an effect still holds its group together but adds no node, so a
                // branch may end up empty and pass its signal on unprocessed.
                if (member.nodeIndex >= 0)
                    stage.branches[(size_t) juce::jmin (member.branch, g.count) - 1].nodes.push_back (member.nodeIndex);
            }
            stages.push_back (std::move (stage));
            // Jumps to the end of the group; the loop's increment then moves to the slot after it.
            slot = g.last;
            continue;
        }
        if (r.nodeIndex < 0)
            continue;
        // Neighbouring serial slots share a stage, while a split before them calls for a new one.
        // No stage therefore holds both serial nodes and branches.
        if (stages.empty() || stages.back().isSplit())
            stages.emplace_back();
        stages.back().serialNodes.push_back (r.nodeIndex);
    }
}

void EffectGraph::Core::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    for (auto& node : nodes)
    {
        // The effect is prepared before its latency is read, since an effect may work out its
        // latency there.
        node.effect->prepare (rate, maxBlock);
        node.processor.prepare (rate, maxBlock, node.effect->getLatencySamples());
        node.processor.reset (node.isActive(), node.mixSettings());
    }

    latency = 0;
    // At least 1, because processStage advances by this amount and would never finish with 0.
    blockSize = juce::jmax (maxBlock, 1);
    for (auto& stage : stages)
    {
        stage.latency = 0;
        // Latencies add up along a chain, whereas a split is as late as its slowest branch.
        for (int index : stage.serialNodes)
            stage.latency += nodes[(size_t) index].effect->getLatencySamples();
        for (auto& branch : stage.branches)
        {
            branch.latency = 0;
            for (int index : branch.nodes)
                branch.latency += nodes[(size_t) index].effect->getLatencySamples();
            stage.latency = juce::jmax (stage.latency, branch.latency);
        }
        for (auto& branch : stage.branches)
        {
            // Delays the faster branches so that all line up when summed. With branch latencies of
            // 0 and 64 samples, the first is delayed by 64 and the second by 0.
            const int pad = stage.latency - branch.latency;
            // The capacity is at least 1 sample even if the branch needs no delay.
            branch.delay.prepare (rate, blockSize, juce::jmax (pad, 1));
            branch.delay.setDelay (pad);
            branch.delay.reset();
            // Buffers that already have the right size are kept, which saves an allocation.
            if (branch.buffer.getNumChannels() != 2 || branch.buffer.getNumSamples() != blockSize)
                branch.buffer.setSize (2, blockSize);
            branch.levelRamp.reset ((int) std::floor (0.02 * rate));
            branch.levelRamp.setCurrentAndTargetValue (branch.targetGain (stage.mode, (int) stage.branches.size()));
        }
        if (stage.mode == 1)
        {
            for (auto& f : stage.filters)
            {
                f.prepare ({ rate, (juce::uint32) blockSize, 2 });
                f.reset();
            }
            stage.filters[2].setType (juce::dsp::LinkwitzRileyFilterType::allpass);
            // Both stored cutoffs go to 0, a value the limits can't produce, so the call below is
            // sure to set every filter.
            stage.lastLow = stage.lastHigh = 0.0f;
            updateCrossovers (stage);
        }
        latency += stage.latency;
    }
}

void EffectGraph::Core::updateCrossovers (Stage& stage)
{
    const float top = (float) juce::jmin (0.45 * sampleRate, 12000.0);
    float low = load (stage.crossover[0], 200.0f);
    // The low cutoff stays at or above 40 Hz and leaves a factor of 1.414, half an octave, below
    // the top for the high one.
    low = low < 40.0f ? 40.0f : juce::jmin (low, top / 1.414f);
    float high = load (stage.crossover[1], 2500.0f);
    // The high cutoff is pushed up if the two come too close: 400 and 500 Hz become 400 and 565.6
    // Hz.
    high = low * 1.414f > high ? low * 1.414f : juce::jmin (high, top);
    // This runs for every split block, so coefficients are recomputed only when a limited cutoff
    // has changed.
    if (low != stage.lastLow)
    {
        stage.filters[0].setCutoffFrequency (low);
        stage.lastLow = low;
    }
    if (high != stage.lastHigh)
    {
        stage.filters[1].setCutoffFrequency (high);
        // The all-pass has to share the second crossover's frequency, or it would no longer match
        // that filter's phase.
        stage.filters[2].setCutoffFrequency (high);
        stage.lastHigh = high;
    }
}

void EffectGraph::Core::reset()
{
    for (auto& node : nodes)
    {
        node.effect->reset();
        node.processor.reset (node.isActive(), node.mixSettings());
    }
    for (auto& stage : stages)
    {
        for (auto& branch : stage.branches)
        {
            branch.delay.reset();
            // Snaps the levels to their present targets, so that playback after a reset doesn't
            // begin with a fade.
            branch.levelRamp.setCurrentAndTargetValue (branch.targetGain (stage.mode, (int) stage.branches.size()));
        }
        if (stage.mode == 1)
            for (auto& f : stage.filters)
                f.reset();
    }
}

void EffectGraph::Core::process (juce::AudioBuffer<float>& buffer, int sidechainOffset)
{
    for (auto& stage : stages)
        processStage (stage, buffer, sidechainOffset);
}

void EffectGraph::Core::processStage (Stage& stage, juce::AudioBuffer<float>& buffer, int sidechainOffset)
{
    for (int index : stage.serialNodes)
        processNode (nodes[(size_t) index], buffer, sidechainOffset);
    if (! stage.isSplit())
        return;

    const int n = buffer.getNumSamples();
    // Branch buffers hold blockSize samples, so longer input is cut up: 1200 samples with a block
    // size of 512 run as 512, 512 and 176. The side-chain offset moves along with each piece.
    if (n <= blockSize)
    {
        processSplit (stage, buffer, sidechainOffset);
        return;
    }
    for (int start = 0; start < n; start += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       juce::jmin (blockSize, n - start));
        processSplit (stage, view, sidechainOffset + start);
    }
}

// Runs one node in place, in pieces no longer than its processor accepts. Mix and gain are limited
// here, once for all the pieces.
void EffectGraph::Core::processNode (Node& node, juce::AudioBuffer<float>& buffer, int sidechainOffset)
{
    auto settings = node.mixSettings();
    bool active = node.isActive();
    settings.mix = juce::jlimit (0.0f, 1.0f, settings.mix);
    settings.gain = juce::jmax (0.0f, settings.gain);

    // The graph is the one writer of the side-chain offset: a side-chain reader always sees where its piece lies.
    const auto publishOffset = [this] (int offset) noexcept
    {
        if (sidechain != nullptr)
            sidechain->offset = offset;
    };
    const int n = buffer.getNumSamples();
    const int chunk = node.processor.getMaxBlock();
    // Stays true only if the processor vouches for every piece; one doubtful piece has the whole
    // buffer scanned.
    bool verified = true;
    if (n <= chunk)
    {
        publishOffset (sidechainOffset);
        node.processor.process (buffer, *node.effect, active, settings);
        verified = node.processor.isOutputVerifiedSound();
    }
    else
        for (int start = 0; start < n; start += chunk)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           juce::jmin (chunk, n - start));
            publishOffset (sidechainOffset + start);
            node.processor.process (view, *node.effect, active, settings);
            verified = verified && node.processor.isOutputVerifiedSound();
        }

    // The node measures its output as it writes it; only what it could not vouch for is scanned here.
    if (buffer.getNumChannels() > 0 && ! verified && hasFaultySample (buffer))
    {
        // A faulty sample could live on in the effect's or the processor's memory, so both are
        // reset. Switches and mix are read again, because they may have moved since the start of
        // the call.
        node.effect->reset();
        settings = node.mixSettings();
        active = node.isActive();
        node.processor.reset (active, settings);
        // The whole block is silenced, so that the fault does not reach the nodes that follow.
        if (! buffer.hasBeenCleared())
            buffer.clear();
    }
}

void EffectGraph::Core::processSplit (Stage& stage, juce::AudioBuffer<float>& buffer, int sidechainOffset)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels == 0)
        return;
    const int n = buffer.getNumSamples();
    // The input has to be divided before anything else, because the same buffer is cleared further
    // down to collect the sum.
    splitInput (stage, buffer, channels, n);

    for (auto& branch : stage.branches)
    {
        // Marks the buffer as holding audio, as the split writes it through raw pointers and the
        // summing below skips buffers flagged as clear.
        branch.buffer.setNotClear();
        juce::AudioBuffer<float> view (branch.buffer.getArrayOfWritePointers(), channels, n);
        for (int index : branch.nodes)
            processNode (nodes[(size_t) index], view, sidechainOffset);
        // Alignment comes after the nodes, whose latency it evens out.
        if (branch.delay.getDelay() != 0)
            branch.delay.process (view, n);
    }

    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < channels; ++ch)
            buffer.clear (ch, 0, n);

    const int count = (int) stage.branches.size();
    for (auto& branch : stage.branches)
    {
        const float t = branch.targetGain (stage.mode, count);
        // Starts a ramp only when the target has really moved; restarting it for each block would
        // keep it from settling.
        if (std::abs (t - branch.levelRamp.getTargetValue()) > 1.0e-7f)
            branch.levelRamp.setTargetValue (t);

        if (branch.levelRamp.isSmoothing())
        {
            auto* out0 = buffer.getWritePointer (0);
            auto* out1 = channels > 1 ? buffer.getWritePointer (1) : nullptr;
            const auto* in0 = branch.buffer.getReadPointer (0);
            // Branch buffers have two channels even for mono input, so this pointer is valid; it
            // is read only when there is a second output.
            const auto* in1 = branch.buffer.getReadPointer (1);
            for (int i = 0; i < n; ++i)
            {
                const float g = branch.levelRamp.getNextValue();
                out0[i] += g * in0[i];
                if (out1 != nullptr)
                    out1[i] += g * in1[i];
            }
        }
        else if (t != 0.0f && ! branch.buffer.hasBeenCleared())
        {
            for (int ch = 0; ch < channels; ++ch)
                buffer.addFrom (ch, 0, branch.buffer, ch, 0, n, t);
        }
    }
}

void EffectGraph::Core::splitInput (Stage& stage, const juce::AudioBuffer<float>& input, int channels, int n)
{
    auto& branches = stage.branches;
    // Explicit zeroing: nodes write branch buffers through views, so the buffers' clear flags cannot be trusted.
    const auto zero = [n] (juce::AudioBuffer<float>& b, int channelCount)
    {
        for (int ch = 0; ch < channelCount; ++ch)
            juce::FloatVectorOperations::clear (b.getWritePointer (ch), n);
    };
    const auto copyAll = [&]
    {
        for (auto& b : branches)
            for (int ch = 0; ch < channels; ++ch)
            {
                if (input.hasBeenCleared())
                    juce::FloatVectorOperations::clear (b.buffer.getWritePointer (ch), n);
                else
                    b.buffer.copyFrom (ch, 0, input, ch, 0, n);
            }
    };

    // Mode 0 gives each branch a full copy. A crossover without a second branch does the same,
    // since there would be nowhere to send the upper band.
    if (stage.mode == 0 || (stage.mode == 1 && branches.size() < 2))
    {
        copyAll();
        return;
    }

    if (stage.mode == 1)
    {
        updateCrossovers (stage);
        const bool three = branches.size() >= 3;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* in = input.getReadPointer (ch);
            auto* b1 = branches[0].buffer.getWritePointer (ch);
            auto* b2 = branches[1].buffer.getWritePointer (ch);
            auto* b3 = three ? branches[2].buffer.getWritePointer (ch) : nullptr;
            for (int i = 0; i < n; ++i)
            {
                float low1, high1;
                // The first filter cuts at the low crossover. With two branches its halves are the
                // result; with three, the upper half is cut once more at the high crossover.
                stage.filters[0].processSample (ch, in[i], low1, high1);
                if (! three)
                {
                    b1[i] = low1;
                    b2[i] = high1;
                    continue;
                }
                float low2, high2;
                stage.filters[1].processSample (ch, high1, low2, high2);
                // The second cut turns the phase of the upper bands, so the low band passes an
                // all-pass at the same frequency. Without it the three would not sum evenly around
                // the crossovers.
                b1[i] = stage.filters[2].processSample (ch, low1);
                b2[i] = low2;
                b3[i] = high2;
            }
        }
        return;
    }

    // Mid/Side and Left/Right use two branches at most; the rest stay silent.
    for (size_t k = 2; k < branches.size(); ++k)
        zero (branches[k].buffer, 2);

    // One channel can't be parted into mid and side or left and right, so the first branch takes
    // it all and the second is silent.
    if (channels < 2)
    {
        branches[0].buffer.copyFrom (0, 0, input, 0, 0, n);
        if (branches.size() > 1)
            zero (branches[1].buffer, 2);
        return;
    }

    const auto* l = input.getReadPointer (0);
    const auto* r = input.getReadPointer (1);
    auto* a0 = branches[0].buffer.getWritePointer (0);
    auto* a1 = branches[0].buffer.getWritePointer (1);
    auto* b0 = branches.size() > 1 ? branches[1].buffer.getWritePointer (0) : nullptr;
    auto* b1 = branches.size() > 1 ? branches[1].buffer.getWritePointer (1) : nullptr;
    for (int i = 0; i < n; ++i)
    {
        if (stage.mode == 2)
        {
            const float mid = (l[i] + r[i]) * 0.5f;
            // Side goes out with opposite signs, so that adding the branches restores both
            // channels. For l = 1 and r = 0.5, mid is 0.75 and side 0.25: the sums are 1 and 0.5.
            a0[i] = a1[i] = mid;
            if (b0 != nullptr)
            {
                const float side = (l[i] - r[i]) * 0.5f;
                b0[i] = side;
                b1[i] = -side;
            }
        }
        else
        {
            // Each side keeps its place in the stereo pair with silence opposite, so the sum of
            // both branches is the input again.
            a0[i] = l[i];
            a1[i] = 0.0f;
            if (b0 != nullptr)
            {
                b0[i] = 0.0f;
                b1[i] = r[i];
            }
        }
    }
}

double EffectGraph::Core::getTailSeconds() const
{
    // Adds the tails of the nodes that are still running; the others count as nothing.
    const auto runningTail = [this] (const std::vector<int>& indices)
    {
        double sum = 0.0;
        for (int index : indices)
            if (nodes[(size_t) index].processor.isRunning())
                sum += nodes[(size_t) index].effect->getTailSeconds();
        return sum;
    };
    double total = 0.0;
    for (const auto& stage : stages)
    {
        double widest = 0.0;
        // Branches ring side by side, so only the longest counts. A 2 s serial tail followed by
        // branches of 1 s and 3 s gives 5 s.
        for (const auto& branch : stage.branches)
            widest = juce::jmax (widest, runningTail (branch.nodes));
        total += runningTail (stage.serialNodes) + widest;
    }
    return total;
}

void EffectGraph::Core::renderMidi (juce::MidiBuffer& midi, int samplePosition)
{
    for (auto& node : nodes)
        if (node.isActive())
            node.effect->renderMidi (midi, samplePosition);
}

//==============================================================================
EffectGraph::EffectGraph()
{
    // Publishes a Core without stages, so that readers find one before the first rebuild; it
    // leaves audio unchanged.
    auto core = std::make_shared<Core>();
    core->sampleRate = sampleRate;
    core->blockSize = maxBlock;
    cores.publish (std::move (core));
}

void EffectGraph::rebuild (const juce::AudioProcessorValueTreeState& state, ModulationEngine& engine,
                           const TempoProvider& tempo)
{
    std::vector<SlotRoute> routes;
    std::vector<Node> nodes;
    routes.reserve ((size_t) numSlots);
    nodes.reserve ((size_t) numSlots);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        // Every slot gets a route, even without an effect, because buildStages takes the position
        // in this list as the slot number.
        routes.emplace_back();
        auto& route = routes.back();
        // Branch, start flag, mode and effect type are read once here, so changing them takes
        // another rebuild. Levels and crossovers are kept as pointers and read during processing.
        route.branch = roundedChoice (state.getRawParameterValue (routeBranchId (slot)), 3);
        route.start = load (state.getRawParameterValue (routeStartId (slot))) > 0.5f;
        for (int j = 0; j < 3; ++j)
            route.level[j] = engine.valuePointer (splitLevelId (slot, j));
        route.mode = roundedChoice (state.getRawParameterValue (splitModeId (slot)), 3);
        for (int k = 0; k < 2; ++k)
            route.crossover[k] = engine.valuePointer (splitCrossoverId (slot, k));

        const auto* typeValue = state.getRawParameterValue (slotTypeId (slot));
        if (typeValue == nullptr)
            continue;
        const float rawType = load (typeValue);
        // NaN and infinity are caught before the cast to int, which would be undefined for them;
        // they select type 0.
        const int type = std::isfinite (rawType) ? juce::jlimit (0, pid::numEffectTypes, (int) rawType) : 0;
        const auto prefix = effectParamPrefix (slot, (EffectType) type);
        auto effect = createEffect ((EffectType) type, prefix, engine, tempo, sidechain);
        if (effect == nullptr)
            continue;

        // Set before publish prepares the effect and collects its latency.
        effect->setLowLatency (lowLatency);
        Node node;
        node.effect = std::move (effect);
        node.slot = slot;
        node.slotEnabled = engine.valuePointer (slotEnabledId (slot));
        node.effectEnabled = engine.valuePointer (prefix + "enabled");
        node.mix = engine.valuePointer (slotMixId (slot));
        node.gain = engine.valuePointer (slotGainId (slot));
        node.globalMixLaw = state.getRawParameterValue (ids::mixLaw);
        node.slotLaw = state.getRawParameterValue (slotLawId (slot));
        // Meters and scope are tied to the slot, not to the node index, which falls behind once a
        // slot has no effect.
        node.processor.bind (&engine.levels[(size_t) slot], &engine.scopeTaps[(size_t) slot]);
        // The index is taken before the push, when the size is exactly the new node's position.
        route.nodeIndex = (int) nodes.size();
        nodes.push_back (std::move (node));
    }
    publish (std::move (nodes), routes);
}

void EffectGraph::publish (std::vector<Node> nodes, const std::vector<SlotRoute>& routes)
{
    auto core = std::make_shared<Core>();
    core->nodes = std::move (nodes);
    core->sidechain = sidechain;
    core->buildStages (routes);
    // Stages must exist by now, since this sizes their buffers and delays, and it all happens
    // before readers can see the Core.
    core->prepare (sampleRate, maxBlock);
    cores.publish (std::move (core));
}

void EffectGraph::prepare (double rate, int block)
{
    // Rate and block size are kept for the Cores that later rebuilds create; the latest one is
    // prepared again in place.
    sampleRate = rate;
    maxBlock = block;
    recycle.prepare (rate);
    if (const auto& owner = cores.latest())
        owner->prepare (rate, block);
}

void EffectGraph::reset()
{
    if (const auto& owner = cores.latest())
        owner->reset();
}

int EffectGraph::getLatencySamples() const
{
    const Cores::Pass core (cores);
    return core ? core->latency : 0;
}

double EffectGraph::getTailSeconds() const
{
    const Cores::Pass core (cores);
    // The reported tail is capped at 30 s, and no Core means none.
    return core ? juce::jmin (30.0, core->getTailSeconds()) : 0.0;
}

void EffectGraph::renderMidi (juce::MidiBuffer& midi, int samplePosition)
{
    if (const Cores::Pass core (cores); core)
        core->renderMidi (midi, samplePosition);
}

void EffectGraph::process (juce::AudioBuffer<float>& buffer)
{
    if (const Cores::Pass core (cores); core)
        core->process (buffer, 0);
}

EffectGraph::Core* EffectGraph::beginBlock (float recycleAmount, bool clearRecycle) noexcept
{
    auto* core = cores.read();
    // What the recycle stage holds came from the previous Core, so it is dropped when the Core
    // changes as well as on request.
    if (clearRecycle || core != recycleCore)
    {
        recycleCore = core;
        recycle.clear();
    }
    recycle.setAmount (recycleAmount);
    return core;
}

void EffectGraph::processSubBlock (Core* core, juce::AudioBuffer<float>& block, int start, int numSamples)
{
    // Read once, so that feed and capture are either both run or both skipped for this piece.
    const bool recycling = recycle.isActive();
    if (recycling)
        recycle.feed (block, start, numSamples);

    if (core != nullptr)
    {
        if (start == 0 && numSamples == block.getNumSamples())
            core->process (block, 0);
        else
        {
            // Allocates only for 32 or more channels (JUCE's channel-pointer list of the view).
            juce::AudioBuffer<float> sub (block.getArrayOfWritePointers(), block.getNumChannels(), start, numSamples);
            // Passes the piece's position on, so that side-chain readers look at the matching
            // samples of the full block.
            core->process (sub, start);
        }
    }

    // Captures after the Core has run, so the output of this piece is what a later feed can draw
    // on.
    if (recycling)
        recycle.capture (block, start, numSamples);
}

void EffectGraph::endBlock() noexcept { cores.finishedReading(); }
} // namespace lumvar
