// Side by side: our VST3 bundle with one effect in slot 1 against a peer plug-in doing the same job, both hosted
// through JUCE in this one process, taking turns on the same noise and block size (each round starts one side
// later: A, B, then B, A), default settings on both sides. Run it pinned to one core (scripts/bench.sh --peers does).
// It prints our cost, the peer's, and their ratio as the median over the rounds with the spread between quartiles.
// Both plug-ins run through lean block loops of this tool's own (LeanHosts.h), so neither side carries more host
// work per block than a real host gives it; --juce-hosts runs them through JUCE's VST3 and LV2 hosting instead.
// --fixed-cost instead times the empty processor hosted through the bundle, by both loops, against the same
// processor called directly, so what the plug-in boundary adds per block is read off one run.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "core/EffectTypes.h"
#include "processor/LumvarAudioProcessor.h"

#include "LeanHosts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#if ! JUCE_PLUGINHOST_LV2
 #error "the peer benchmark hosts LV2 plug-ins: build it with JUCE_PLUGINHOST_LV2=1"
#endif

namespace juce
{
// JUCE's own message pump (the public loops are compiled out under JUCE_MODAL_LOOPS_PERMITTED=0).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lumvar::peerbench
{
namespace
{
constexpr double sampleRate = 48000.0;

struct Pair
{
    const char* name;       // our type as the table names it
    int type;               // our effect in slot 1
    const char* package;    // the peer's Debian package
    const char* uri;        // the peer's LV2 URI
    /** Peer parameters set away from their defaults, by name, as normalised values (none: defaults). */
    std::vector<std::pair<const char*, float>> peerSettings {};
    /** Our effect's parameters set away from their defaults, by id without the slot's prefix, in their own units
        (none: defaults). */
    std::vector<std::pair<const char*, float>> ourSettings {};
};

// The seven types that cost more than their peer, then the peers of the budget table that a Debian package has.
// The ladder's peer at its defaults is a linear 12 dB/oct filter, so "clean filter" (ours, linear, 12 dB/oct at
// its defaults) times the same work on our side.
const std::vector<Pair>& pairs()
{
    static const std::vector<Pair> list {
        { "dub echo", pid::dubecho, "mda-lv2", "http://drobilla.net/plugins/mda/DubDelay" },
        { "ladder filter", pid::filterladder, "calf-plugins", "http://calf.sourceforge.net/plugins/Filter" },
        { "limiter", pid::limiter, "x42-plugins", "http://gareus.org/oss/lv2/dpl#stereo" },
        { "vinyl", pid::vinyl, "calf-plugins", "http://calf.sourceforge.net/plugins/Vinyl" },
        { "plate", pid::plate, "dragonfly-reverb-lv2", "urn:dragonfly:plate" },
        { "multiband", pid::multiband, "zam-plugins", "urn:zamaudio:ZaMultiCompX2" },
        { "simple compressor", pid::compress, "zam-plugins", "urn:zamaudio:ZamCompX2" },
        { "clean filter", pid::filterclean, "calf-plugins", "http://calf.sourceforge.net/plugins/Filter" },
        { "delay", pid::delay, "lsp-plugins-lv2", "http://lsp-plug.in/plugins/lv2/art_delay_stereo" },
        { "flanger", pid::flanger, "calf-plugins", "http://calf.sourceforge.net/plugins/Flanger" },
        { "echo chamber", pid::echochamber, "calf-plugins", "http://calf.sourceforge.net/plugins/VintageDelay" },
        { "phaser", pid::phaser, "calf-plugins", "http://calf.sourceforge.net/plugins/Phaser" },
        { "eq", pid::eq, "ardour-lv2-plugins", "urn:ardour:a-eq" },
        { "chorus", pid::chorus, "calf-plugins", "http://calf.sourceforge.net/plugins/MultiChorus" },
        { "reverb", pid::reverb, "calf-plugins", "http://calf.sourceforge.net/plugins/Reverb" },
        // The dub delay's defaults leave its delay time unmodulated, where ours runs wow and flutter at its own.
        { "dub echo (peer modulated)", pid::dubecho, "mda-lv2", "http://drobilla.net/plugins/mda/DubDelay",
          { { "LFO Depth", 0.5f } } },
        // The vinyl's defaults switch every noise layer and the drone off and leave it unaged: it copies its input.
        // Ours at its defaults makes crackle, hiss and rumble, wobbles the pitch and narrows the band.
        { "vinyl (peer layers on)", pid::vinyl, "calf-plugins", "http://calf.sourceforge.net/plugins/Vinyl",
          { { "Aging", 0.3f }, { "Drone", 0.2f }, { "Activate 0", 1.0f }, { "Activate 1", 1.0f }, { "Activate 2", 1.0f },
            { "Activate 3", 1.0f }, { "Activate 4", 1.0f }, { "Activate 5", 1.0f }, { "Activate 6", 1.0f } } },
        // The plate's peer sums its input to mono, runs one network unmodulated, and has no electronics, short echo
        // or colour EQ. Ours as near as its settings go: no modulation, clean electronics, and the peer's decay of
        // 0.4, at which the echo is silent; it still runs two networks and its colour EQ.
        { "plate (closest work)", pid::plate, "dragonfly-reverb-lv2", "urn:dragonfly:plate", {},
          { { "modulation", 0.0f }, { "electronics", 2.0f }, { "decay", 0.4f } } },
    };
    return list;
}

void printLine (const juce::String& text)
{
    std::fputs ((text + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

void settle (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

/** Four seconds of independent stereo white noise at -12 dBFS RMS. */
juce::AudioBuffer<float> makeNoise()
{
    const float amplitude = std::pow (10.0f, -12.0f / 20.0f) * std::sqrt (3.0f);
    juce::AudioBuffer<float> noise (2, (int) (4.0 * sampleRate));
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return noise;
}

/** One side of a comparison: a plug-in (or the processor itself) fed block by block from the shared noise. */
class Side
{
public:
    Side (juce::String label, BlockRunner& r, int blockSize, const juce::AudioBuffer<float>& source)
        : name (std::move (label)), runner (r), block (blockSize), noise (source),
          channels (juce::jmax (1, r.numInputs(), r.numOutputs())),
          inputs (juce::jmin (2, r.numInputs())),
          buffer (channels, blockSize)
    {
    }

    /** Runs `blocks` blocks and gives the seconds spent inside the process calls. */
    double run (int blocks)
    {
        using Clock = std::chrono::steady_clock;
        double seconds = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            if (position + block > noise.getNumSamples())
                position = 0;
            buffer.clear();
            for (int ch = 0; ch < inputs; ++ch)
                buffer.copyFrom (ch, 0, noise, ch, position, block);
            position += block;
            midi.clear();
            const auto start = Clock::now();
            runner.process (buffer, midi);
            seconds += std::chrono::duration<double> (Clock::now() - start).count();
        }
        return seconds;
    }

    /** How far the last block's first output differs from its input (RMS): zero means nothing was done to it. */
    float change() const
    {
        const int at = (position - block + noise.getNumSamples()) % noise.getNumSamples();
        double sum = 0.0;
        for (int i = 0; i < block; ++i)
        {
            const double d = buffer.getSample (0, i) - (inputs > 0 ? noise.getSample (0, at + i) : 0.0f);
            sum += d * d;
        }
        return (float) std::sqrt (sum / block);
    }

    const juce::String name;
    BlockRunner& runner;
    const int block;

private:
    const juce::AudioBuffer<float>& noise;
    const int channels;
    const int inputs;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int position = 0;
};

struct Spread
{
    double median = 0.0, low = 0.0, high = 0.0;   // median and the quartiles
};

Spread spreadOf (std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort (v.begin(), v.end());
    const auto at = [&v] (double q) { return v[(size_t) std::lround (q * (double) (v.size() - 1))]; };
    return { at (0.5), at (0.25), at (0.75) };
}

struct Options
{
    juce::StringArray bundles;      // ours; the first is the one compared, later ones are extra columns
    juce::StringArray labels;
    int rounds = 15;
    double turnSeconds = 0.25;      // audio time each side processes in one turn
    std::vector<int> blocks { 512, 64 };
    juce::StringArray only;
    bool fixedCost = false;
    bool juceHosts = false;         // through JUCE's own VST3 and LV2 hosting, not the lean block loops
    juce::String soloSide;          // "ours", "peer" or "direct": one side alone for a profiler
    double soloSeconds = 20.0;
};

/** Loads VST3 bundles and LV2 URIs through the formats JUCE hosts. */
class Loader
{
public:
    std::unique_ptr<juce::AudioPluginInstance> vst3 (const juce::String& bundle, int blockSize, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        vst3Format.findAllTypesForFile (types, bundle);
        if (types.isEmpty())
        {
            error = "no VST3 class in " + bundle;
            return {};
        }
        return vst3Format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);
    }

    std::unique_ptr<juce::AudioPluginInstance> lv2 (const juce::String& uri, int blockSize, juce::String& error)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        lv2Format.findAllTypesForFile (types, uri);
        if (types.isEmpty())
        {
            error = "no LV2 plug-in " + uri + " (is its package installed?)";
            return {};
        }
        return lv2Format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, error);
    }

private:
    juce::VST3PluginFormat vst3Format;
    juce::LV2PluginFormat lv2Format;
};

/** Every slot empty except slot 1, which gets `type` (0 leaves the whole chain empty). */
bool chooseType (juce::AudioPluginInstance& instance, int type)
{
    bool found = false;
    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (64);
        if (! name.startsWith ("Slot ") || ! name.endsWith (" Type"))
            continue;
        const bool first = name == "Slot 1 Type";
        p->setValueNotifyingHost (first && type != 0 ? p->getValueForText (effectDisplayName (type)) : 0.0f);
        found = found || first;
    }
    return found;
}

/** Sets a peer's parameters by name; false when one is missing. */
bool applySettings (juce::AudioProcessor& peer, const Pair& pair, juce::String& error)
{
    for (const auto& [name, value] : pair.peerSettings)
    {
        juce::AudioProcessorParameter* found = nullptr;
        for (auto* p : peer.getParameters())
            if (p->getName (64) == name)
                found = p;
        if (found == nullptr)
        {
            error = "the peer has no parameter " + juce::String (name);
            return false;
        }
        found->setValueNotifyingHost (value);
    }
    return true;
}

/** Our settings for a pair: a processor here takes them in slot 1 alone, and the hosted bundle its state. */
bool applyOurSettings (juce::AudioProcessor& ours, const Pair& pair, juce::String& error)
{
    if (pair.ourSettings.empty())
        return true;
    LumvarAudioProcessor model;
    for (int s = 0; s < numSlots; ++s)
        if (auto* p = model.stateTree.getParameter (slotPrefix (s) + "type"))
            p->setValueNotifyingHost (p->convertTo0to1 (s == 0 ? (float) pair.type : 0.0f));
    const auto prefix = effectParamPrefix (0, (EffectType) pair.type);
    for (const auto& [id, value] : pair.ourSettings)
    {
        auto* p = model.effectTree.getParameter (prefix + id);
        if (p == nullptr)
        {
            error = "we have no parameter " + prefix + id;
            return false;
        }
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    juce::MemoryBlock state;
    model.getStateInformation (state);
    // The hosted bundle's own state wraps the plug-in's as its component's, in base 64.
    juce::MemoryBlock hosted;
    ours.getStateInformation (hosted);
    auto wrapper = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize());
    auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
    {
        error = "the bundle's state has no component state";
        return false;
    }
    component->deleteAllTextElements();
    component->addTextElement (state.toBase64Encoding());
    juce::AudioProcessor::copyXmlToBinary (*wrapper, hosted);
    ours.setStateInformation (hosted.getData(), (int) hosted.getSize());
    return true;
}

void prepare (juce::AudioProcessor& p, int blockSize)
{
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

/** Our bundle, loaded and prepared, and how its blocks are run. */
struct Hosted
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<BlockRunner> runner;
};

/** Runs a prepared instance through the lean loop, or through JUCE's hosting. */
bool startRunner (Hosted& h, bool juceHost, juce::String& error)
{
    if (juceHost)
        h.runner = std::make_unique<ProcessorRunner> (*h.instance);
    else
        h.runner = makeLeanVst3 (*h.instance, error);
    return h.runner != nullptr;
}

/** A peer: through the lean LV2 loop, or through JUCE's hosting (then `instance` holds it). */
struct Peer
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<BlockRunner> juceRunner;
    std::unique_ptr<LeanLv2> lean;

    BlockRunner& runner() { return lean != nullptr ? lean->runner() : *juceRunner; }
};

bool loadPeer (Peer& peer, Loader& loader, const Pair& pair, int block, bool juceHost, juce::String& error)
{
    if (! juceHost)
    {
        peer.lean = LeanLv2::load (pair.uri, sampleRate, block, pair.peerSettings, error);
        return peer.lean != nullptr;
    }
    peer.instance = loader.lv2 (pair.uri, block, error);
    if (peer.instance == nullptr)
        return false;
    settle (200);
    prepare (*peer.instance, block);
    // After prepare, which can set a hosted plug-in's parameters back to their defaults.
    if (! applySettings (*peer.instance, pair, error))
        return false;
    peer.juceRunner = std::make_unique<ProcessorRunner> (*peer.instance);
    return true;
}

/** A second of audio through every side, the message thread pumped between, so type changes have landed and
    tails and envelopes are in their steady state before anything is timed. */
void warmUp (std::vector<Side>& sides)
{
    for (int i = 0; i < 4; ++i)
    {
        for (auto& s : sides)
            s.run ((int) (0.25 * sampleRate) / s.block);
        settle (100);
    }
}

/** Takes turns over the sides; gives each side's cost per turn as a share of one core, in percent. */
std::vector<std::vector<double>> alternate (std::vector<Side>& sides, const Options& options)
{
    std::vector<std::vector<double>> percent (sides.size());
    const int blocks = juce::jmax (1, (int) std::lround (options.turnSeconds * sampleRate / sides.front().block));
    const double audioSeconds = blocks * sides.front().block / sampleRate;
    // Each round starts one side later, so no side always runs right after the same other one (the one that runs
    // first after another plug-in finds colder caches).
    for (int r = 0; r < options.rounds; ++r)
        for (size_t k = 0; k < sides.size(); ++k)
        {
            const size_t i = (k + (size_t) r) % sides.size();
            percent[i].push_back (100.0 * sides[i].run (blocks) / audioSeconds);
        }
    return percent;
}

juce::String fmt (double v, int places = 3) { return juce::String (v, places); }

juce::String withSpread (const Spread& s, int places = 3)
{
    return fmt (s.median, places) + " [" + fmt (s.low, places) + "-" + fmt (s.high, places) + "]";
}

std::vector<double> ratios (const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back (b[i] > 0.0 ? a[i] / b[i] : 0.0);
    return r;
}

int comparePeers (const Options& options)
{
    const auto noise = makeNoise();
    Loader loader;

    juce::String header = "| our type | peer (Debian package) | peer in/out |";
    juce::String rule = "|---|---|---|";
    for (int block : options.blocks)
    {
        for (auto& label : options.labels)
        {
            header << " " << label << " % at " << block << " |";
            rule << "---|";
        }
        header << " peer % at " << block << " |";
        rule << "---|";
        for (auto& label : options.labels)
        {
            header << " ratio " << label << " at " << block << " |";
            rule << "---|";
        }
    }
    printLine ("Rounds: " + juce::String (options.rounds) + " turns of " + fmt (options.turnSeconds, 2)
               + " s of audio per side; medians with [lower-upper quartile]; % is of one core at 48 kHz");
    printLine (header);
    printLine (rule);

    int failures = 0;
    for (const auto& pair : pairs())
    {
        if (! options.only.isEmpty() && ! options.only.contains (pair.name))
            continue;

        juce::String row = "| " + juce::String (pair.name) + " | " + pair.package + " |";
        juce::String cells, warnings;
        juce::String peerChannels = "-";
        bool ok = true;
        for (int block : options.blocks)
        {
            juce::String error;
            std::vector<Hosted> ours (options.bundles.size());
            for (size_t i = 0; i < ours.size(); ++i)
            {
                ours[i].instance = loader.vst3 (options.bundles[(int) i], block, error);
                if (ours[i].instance == nullptr || ! chooseType (*ours[i].instance, pair.type))
                    ok = false;
            }
            Peer peer;
            if (! ok || ! loadPeer (peer, loader, pair, block, options.juceHosts, error))
            {
                warnings << " (" << (error.isEmpty() ? juce::String ("no slot type parameter") : error) << ")";
                ok = false;
                break;
            }
            peerChannels = juce::String (peer.runner().numInputs()) + "/" + juce::String (peer.runner().numOutputs());
            settle (200);
            for (auto& o : ours)
                prepare (*o.instance, block);
            bool applied = true;
            for (auto& o : ours)
                applied = applied && applyOurSettings (*o.instance, pair, error) && startRunner (o, options.juceHosts, error);
            if (! applied)
            {
                warnings << " (" << error << ")";
                ok = false;
                break;
            }

            std::vector<Side> sides;
            for (size_t i = 0; i < ours.size(); ++i)
                sides.emplace_back (options.labels[(int) i], *ours[i].runner, block, noise);
            sides.emplace_back ("peer", peer.runner(), block, noise);
            warmUp (sides);
            for (auto& s : sides)
                if (s.change() < 1.0e-6f)
                    warnings << " (" << s.name << " leaves the signal untouched at " << block << ")";

            const auto percent = alternate (sides, options);
            for (size_t i = 0; i + 1 < sides.size(); ++i)
                cells << " " << withSpread (spreadOf (percent[i])) << " |";
            cells << " " << withSpread (spreadOf (percent.back())) << " |";
            for (size_t i = 0; i + 1 < sides.size(); ++i)
                cells << " " << withSpread (spreadOf (ratios (percent[i], percent.back())), 2) << " |";

            for (auto& o : ours)
                o.instance->releaseResources();
            if (peer.instance != nullptr)
                peer.instance->releaseResources();
        }
        if (! ok)
            ++failures;
        printLine (row + " " + peerChannels + " |" + cells + warnings);
    }
    return failures == 0 ? 0 : 1;
}

/** The empty processor hosted through each bundle against the same processor called in this process: each bundle
    through the lean block loop, and through JUCE's own hosting, which shows what that host adds. */
int fixedCost (const Options& options)
{
    const auto noise = makeNoise();
    Loader loader;
    juce::StringArray columns;
    for (auto& label : options.labels)
        columns.add (label);
    for (auto& label : options.labels)
        columns.add (label + " via JUCE's host");
    printLine ("Empty chain, default master section; microseconds per block, medians with [lower-upper quartile]");
    printLine ("| block | direct | " + columns.joinIntoString (" | ") + " | " + columns.joinIntoString (" - direct | ")
               + " - direct |");
    printLine ("|---|---|" + juce::String::repeatedString ("---|", 2 * columns.size()));
    for (int block : options.blocks)
    {
        LumvarAudioProcessor direct;
        for (int s = 0; s < numSlots; ++s)
            if (auto* p = direct.stateTree.getParameter (slotPrefix (s) + "type"))
                p->setValueNotifyingHost (0.0f);
        prepare (direct, block);
        ProcessorRunner directRunner (direct);

        std::vector<Hosted> hosted ((size_t) columns.size());
        for (size_t i = 0; i < hosted.size(); ++i)
        {
            juce::String error;
            const auto& bundle = options.bundles[(int) (i % (size_t) options.bundles.size())];
            hosted[i].instance = loader.vst3 (bundle, block, error);
            if (hosted[i].instance == nullptr)
            {
                printLine ("cannot load " + bundle + ": " + error);
                return 1;
            }
            chooseType (*hosted[i].instance, 0);
        }
        settle (200);
        for (size_t i = 0; i < hosted.size(); ++i)
        {
            juce::String error;
            prepare (*hosted[i].instance, block);
            if (! startRunner (hosted[i], i >= (size_t) options.bundles.size(), error))
            {
                printLine (error);
                return 1;
            }
        }

        std::vector<Side> sides;
        sides.emplace_back ("direct", directRunner, block, noise);
        for (size_t i = 0; i < hosted.size(); ++i)
            sides.emplace_back (columns[(int) i], *hosted[i].runner, block, noise);
        warmUp (sides);
        const auto percent = alternate (sides, options);
        const double perBlock = 1.0e6 * block / sampleRate / 100.0;   // microseconds per block for 1 %

        std::vector<double> us0;
        for (double p : percent[0])
            us0.push_back (p * perBlock);
        juce::String row = "| " + juce::String (block) + " | " + withSpread (spreadOf (us0), 2) + " |";
        juce::String extra;
        for (size_t i = 1; i < sides.size(); ++i)
        {
            std::vector<double> us, diff;
            for (size_t r = 0; r < percent[i].size(); ++r)
            {
                us.push_back (percent[i][r] * perBlock);
                diff.push_back ((percent[i][r] - percent[0][r]) * perBlock);
            }
            row << " " << withSpread (spreadOf (us), 2) << " |";
            extra << " " << withSpread (spreadOf (diff), 2) << " |";
        }
        printLine (row + extra);
        for (auto& h : hosted)
            h.instance->releaseResources();
        direct.releaseResources();
    }
    return 0;
}

/** One side alone for `soloSeconds` of wall time, for a profiler to sample. */
int solo (const Options& options)
{
    const auto noise = makeNoise();
    Loader loader;
    const int block = options.blocks.front();
    const Pair* pair = nullptr;
    for (const auto& p : pairs())
        if (options.only.contains (p.name))
            pair = &p;

    std::unique_ptr<LumvarAudioProcessor> direct;
    std::unique_ptr<BlockRunner> directRunner;
    Hosted ours;
    Peer peer;
    BlockRunner* runner = nullptr;
    juce::String error;
    if (options.soloSide == "direct")
    {
        direct = std::make_unique<LumvarAudioProcessor>();
        for (int s = 0; s < numSlots; ++s)
            if (auto* param = direct->stateTree.getParameter (slotPrefix (s) + "type"))
                param->setValueNotifyingHost (s == 0 && pair != nullptr ? param->convertTo0to1 ((float) pair->type) : 0.0f);
        settle (200);
        prepare (*direct, block);
        directRunner = std::make_unique<ProcessorRunner> (*direct);
        runner = directRunner.get();
    }
    else if (options.soloSide == "peer" && pair != nullptr)
    {
        if (loadPeer (peer, loader, *pair, block, options.juceHosts, error))
            runner = &peer.runner();
    }
    else if (options.soloSide == "ours")
    {
        ours.instance = loader.vst3 (options.bundles[0], block, error);
        if (ours.instance != nullptr)
        {
            chooseType (*ours.instance, pair != nullptr ? pair->type : 0);
            settle (200);
            prepare (*ours.instance, block);
            if ((pair == nullptr || applyOurSettings (*ours.instance, *pair, error))
                && startRunner (ours, options.juceHosts, error))
                runner = ours.runner.get();
        }
    }
    if (runner == nullptr)
    {
        printLine ("nothing to run: " + (error.isEmpty() ? juce::String ("--solo peer needs --only NAME") : error));
        return 1;
    }
    std::vector<Side> one;
    one.emplace_back (options.soloSide, *runner, block, noise);
    warmUp (one);
    const auto end = juce::Time::getMillisecondCounterHiRes() + 1000.0 * options.soloSeconds;
    double busy = 0.0, audio = 0.0;
    const int blocks = (int) (0.25 * sampleRate) / block;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        busy += one.front().run (blocks);
        audio += blocks * block / sampleRate;
    }
    printLine (options.soloSide + " " + (pair != nullptr ? pair->name : "empty chain") + " at " + juce::String (block)
               + ": " + fmt (100.0 * busy / audio) + " % of one core, "
               + fmt (1.0e6 * busy / (audio * sampleRate / block), 2) + " us per block");
    if (ours.instance != nullptr)
        ours.instance->releaseResources();
    if (peer.instance != nullptr)
        peer.instance->releaseResources();
    if (direct != nullptr)
        direct->releaseResources();
    return 0;
}

std::optional<Options> parseOptions (int argc, char* argv[], juce::String& error)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        const juce::String value = i + 1 < argc ? juce::String (juce::CharPointer_UTF8 (argv[i + 1])) : juce::String();
        const auto needsValue = [&] { if (value.isEmpty()) error = arg + " needs a value"; else ++i; return value.isNotEmpty(); };

        if (arg == "--rounds" && needsValue())
            o.rounds = juce::jlimit (3, 1000, value.getIntValue());
        else if (arg == "--turn-seconds" && needsValue())
            o.turnSeconds = juce::jlimit (0.01, 10.0, value.getDoubleValue());
        else if (arg == "--blocks" && needsValue())
        {
            o.blocks.clear();
            for (auto& b : juce::StringArray::fromTokens (value, ",", ""))
                o.blocks.push_back (juce::jlimit (1, 8192, b.getIntValue()));
        }
        else if (arg == "--only" && needsValue())
            o.only.addTokens (value, ",", "");
        else if (arg == "--fixed-cost")
            o.fixedCost = true;
        else if (arg == "--juce-hosts")
            o.juceHosts = true;
        else if (arg == "--solo" && needsValue())
            o.soloSide = value;
        else if (arg == "--solo-seconds" && needsValue())
            o.soloSeconds = juce::jlimit (1.0, 600.0, value.getDoubleValue());
        else if (arg == "--label" && needsValue())
            o.labels.add (value);
        else if (! error.isEmpty())
            return std::nullopt;
        else if (arg.startsWith ("--"))
        {
            error = "unexpected argument " + arg.quoted();
            return std::nullopt;
        }
        else
            o.bundles.add (arg);
        if (error.isNotEmpty())
            return std::nullopt;
    }
    if (o.bundles.isEmpty())
    {
        error = "no bundle given";
        return std::nullopt;
    }
    while (o.labels.size() < o.bundles.size())
        o.labels.add (o.labels.isEmpty() ? "ours" : "ours" + juce::String (o.labels.size() + 1));
    if (o.blocks.empty())
        o.blocks.push_back (512);
    return o;
}
} // namespace
} // namespace lumvar::peerbench

int main (int argc, char* argv[])
{
    juce::String error;
    const auto options = lumvar::peerbench::parseOptions (argc, argv, error);
    if (! options)
    {
        std::fprintf (stderr, "lumvara_peerbench: %s\nusage: lumvara_peerbench OURS.vst3 [MORE.vst3 ...] [--label NAME ...] "
                              "[--rounds N] [--turn-seconds S] [--blocks 512,64] [--only NAME,...] [--fixed-cost] [--juce-hosts] "
                              "[--solo ours|peer|direct [--solo-seconds S]]\n",
                      error.toRawUTF8());
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::ScopedNoDenormals noDenormals;
    if (options->soloSide.isNotEmpty())
        return lumvar::peerbench::solo (*options);
    return options->fixedCost ? lumvar::peerbench::fixedCost (*options) : lumvar::peerbench::comparePeers (*options);
}
