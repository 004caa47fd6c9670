// Loads the built VST3 bundle through JUCE's own VST3 hosting and checks what a host sees:
// identity, buses, parameters, transparent rendering, host bypass and state round trips; with --programs
// also the user presets as host programs. With --restores N it checks only N state restores made from a
// second thread while parameters are automated and audio runs.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include "processor/LumvarAudioProcessor.h"
#include "support/VirtualDisplay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace juce
{
// JUCE's own message pump. The public dispatch loops are compiled out under
// JUCE_MODAL_LOOPS_PERMITTED=0, but the plug-in's async replies (restartComponent,
// performEdit from its own message thread) only land when this thread dispatches.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lumvar::hostcheck
{
namespace
{
// The sample rate and block size are what instances are created and prepared with throughout.
// renderSamples is two seconds, 96000 samples: 187 full blocks of 512 and a last one of 256, so a
// full render also covers a short final block. It spells out 48000 itself, so a new sampleRate has
// to be repeated there.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int renderSamples = 2 * 48000;
// Largest allowed difference per sample in compareDelayed. The text printed by reportRender spells
// out 1e-5, so the two have to change together.
constexpr float audioTolerance = 1.0e-5f;
// Applies to normalised 0..1 values, not to decibels or milliseconds. The summary text of
// checkStateRoundTrip repeats it as 1e-6.
constexpr float parameterTolerance = 1.0e-6f;
constexpr int settleMilliseconds = 300;
constexpr int maxMismatchesShown = 10;

// checkIdentity compares these exactly, so a new plug-in version fails the identity check until
// expectedVersion is raised with it. expectedName also picks the class in run when the bundle
// holds several.
const juce::String expectedName { "Lumvara" };
const juce::String expectedVendor { "Tavrel" };
const juce::String expectedVersion { "1.0.1" };
const juce::String sidechainName { "Sidechain" };

// Flushing after each line keeps the report readable up to the last finished step if the plug-in
// brings the process down, since the text is then no longer waiting in the stdio buffer.
void printLine (const juce::String& text)
{
    std::fputs ((text + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

void info (const juce::String& key, const juce::String& value) { printLine ("  " + key + ": " + value); }

juce::String yesNo (bool b) { return b ? "yes" : "no"; }

juce::String quoted (const juce::String& s) { return s.quoted(); }

// Keeps the tally for one run. The counters are plain ints, so results have to be recorded from
// one thread; the worker threads of the restore check don't touch them.
class Checks
{
public:
    // Returns `passed` unchanged so that a caller can write "if (! check (...)) return;" where the
    // following steps depend on the result. A failure is counted and the run goes on unless the
    // caller stops it.
    bool check (const juce::String& name, bool passed, const juce::String& detail = {})
    {
        printLine ((passed ? "PASS  " : "FAIL  ") + name + (detail.isEmpty() ? juce::String() : "  (" + detail + ")"));
        ++total;
        if (! passed)
            ++failed;
        return passed;
    }

    bool allPassed() const noexcept { return failed == 0; }

    void summary() const
    {
        // The first number is the passed checks: with 12 recorded and 2 failed it prints "RESULT:
        // FAIL (10 of 12 checks passed)".
        printLine (juce::String (failed == 0 ? "RESULT: PASS" : "RESULT: FAIL") + " (" + juce::String (total - failed)
                   + " of " + juce::String (total) + " checks passed)");
    }

private:
    int total = 0;
    int failed = 0;
};

// Dispatches messages on the calling thread until the time is up, so it has to run on the message
// thread. It doesn't return when the queue runs empty, because a reply from the plug-in may be
// posted a little later; it sleeps 2 ms and looks again. A slow message handler can carry it past
// the requested time.
void settle (int milliseconds = settleMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
}

// The optional members tell "not given" from a given number, so "--expect-params 0" is still
// checked. For restores, 0 means the normal run. factoryPrograms has an effect only together with
// programs.
struct Options
{
    juce::String bundle;
    std::optional<int> expectedParams;
    std::optional<juce::File> listFile;
    bool programs = false;
    int restores = 0;
    std::optional<int> factoryPrograms;
};

// Returns nullopt with `error` filled when the command line can't be used. Options that take a
// value consume the next argument through ++i, so the loop doesn't see that value again as a
// bundle path.
std::optional<Options> parseOptions (int argc, char* argv[], juce::String& error)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (juce::CharPointer_UTF8 (argv[i]));
        const bool hasValue = i + 1 < argc;

        if (arg == "--expect-params")
        {
            // A missing value becomes an empty string and is refused by the same test as a bad
            // one. Digits alone rule out a minus sign, and at most nine of them, 999999999, still
            // fit an int.
            const auto value = hasValue ? juce::String (juce::CharPointer_UTF8 (argv[++i])) : juce::String();
            if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 9)
            {
                error = "--expect-params needs a non-negative integer";
                return std::nullopt;
            }
            options.expectedParams = value.getIntValue();
        }
        else if (arg == "--list-params")
        {
            const auto value = hasValue ? juce::String (juce::CharPointer_UTF8 (argv[++i])) : juce::String();
            if (value.isEmpty())
            {
                error = "--list-params needs a file name";
                return std::nullopt;
            }
            // A relative name is taken from the working directory; an absolute path is used as it
            // stands.
            options.listFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        }
        else if (arg == "--programs")
        {
            options.programs = true;
        }
        else if (arg == "--restores")
        {
            // The limit here is six digits, so at most 999999 restores.
            const auto value = hasValue ? juce::String (juce::CharPointer_UTF8 (argv[++i])) : juce::String();
            if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 6)
            {
                error = "--restores needs a non-negative integer";
                return std::nullopt;
            }
            options.restores = value.getIntValue();
        }
        else if (arg == "--factory-programs")
        {
            const auto value = hasValue ? juce::String (juce::CharPointer_UTF8 (argv[++i])) : juce::String();
            if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 9)
            {
                error = "--factory-programs needs a non-negative integer";
                return std::nullopt;
            }
            options.factoryPrograms = value.getIntValue();
        }
        else if (arg.startsWith ("--") || options.bundle.isNotEmpty())
        {
            // Reached for an unknown "--" option and for a second plain argument once the bundle
            // is set. A bundle whose path begins with "--" would need a prefix such as "./".
            error = "unexpected argument " + quoted (arg);
            return std::nullopt;
        }
        else
        {
            options.bundle = arg;
        }
    }

    // Tested after the loop because the bundle may stand before, between or after the options.
    if (options.bundle.isEmpty())
    {
        error = "no bundle given";
        return std::nullopt;
    }
    return options;
}

//==============================================================================
void printDescription (const juce::PluginDescription& d)
{
    info ("class", quoted (d.name) + " (" + d.pluginFormatName + ")");
    info ("descriptive name", quoted (d.descriptiveName));
    info ("manufacturer", quoted (d.manufacturerName));
    info ("version", quoted (d.version));
    info ("category", quoted (d.category));
    info ("instrument", yesNo (d.isInstrument));
    info ("channels in/out", juce::String (d.numInputChannels) + "/" + juce::String (d.numOutputChannels));
    info ("unique id", "0x" + juce::String::toHexString (d.uniqueId).paddedLeft ('0', 8));
    info ("deprecated uid", "0x" + juce::String::toHexString (d.deprecatedUid).paddedLeft ('0', 8));
    info ("identifier", d.createIdentifierString());
    info ("file", d.fileOrIdentifier);
}

juce::String describeLayout (const juce::AudioChannelSet& set)
{
    if (set.isDisabled())
        return "none";
    return set.getDescription() + " [" + set.getSpeakerArrangementAsString() + "]";
}

void printBuses (juce::AudioProcessor& p)
{
    for (const bool isInput : { true, false })
    {
        const int count = p.getBusCount (isInput);
        info (isInput ? "input buses" : "output buses", juce::String (count));
        for (int i = 0; i < count; ++i)
        {
            const auto* bus = p.getBus (isInput, i);
            printLine ("    " + juce::String (isInput ? "in " : "out ") + juce::String (i) + ": " + quoted (bus->getName())
                       + ", current " + describeLayout (bus->getCurrentLayout())
                       + ", default " + describeLayout (bus->getDefaultLayout())
                       + ", " + (bus->isEnabled() ? "enabled" : "disabled")
                       + (bus->isEnabledByDefault() ? " (enabled by default)" : " (disabled by default)"));
        }
    }
}

// Collects every deviation before recording one check, so a single failure line shows all of them.
// The name is compared twice, in the scanned description and in the live instance, as the two are
// obtained separately.
bool checkIdentity (Checks& checks, const juce::PluginDescription& d, juce::AudioPluginInstance& instance)
{
    juce::StringArray wrong;
    if (d.name != expectedName || instance.getName() != expectedName)
        wrong.add ("name " + quoted (d.name) + "/" + quoted (instance.getName()));
    if (d.manufacturerName != expectedVendor)
        wrong.add ("vendor " + quoted (d.manufacturerName));
    if (d.version != expectedVersion)
        wrong.add ("version " + quoted (d.version));

    return checks.check ("identity",
                         wrong.isEmpty(),
                         wrong.isEmpty() ? "name " + quoted (expectedName) + ", vendor " + quoted (expectedVendor)
                                               + ", version " + quoted (expectedVersion)
                                         : wrong.joinIntoString (", "));
}

// Describes a freshly created instance, so it has to run before a check that enables buses, such
// as checkSidechainDuck. The main buses must be stereo and on, the side chain present and off.
bool checkBuses (Checks& checks, juce::AudioProcessor& p)
{
    juce::StringArray wrong;
    const auto stereo = juce::AudioChannelSet::stereo();

    for (const bool isInput : { true, false })
    {
        const juce::String which = isInput ? "main input" : "main output";
        const auto* bus = p.getBus (isInput, 0);
        if (bus == nullptr)
            wrong.add (which + " missing");
        else if (bus->getCurrentLayout() != stereo || ! bus->isEnabled())
            wrong.add (which + " is " + describeLayout (bus->getCurrentLayout()) + (bus->isEnabled() ? "" : ", disabled"));
    }

    // Input bus 1 is the second one, as buses count from 0.
    const auto* side = p.getBus (true, 1);
    if (side == nullptr)
        wrong.add ("no second input bus");
    else
    {
        if (side->getName() != sidechainName)
            wrong.add ("second input is named " + quoted (side->getName()));
        // Both the current state and the default are tested: a bus that starts off but is declared
        // as on by default is reported too.
        if (side->isEnabled() || side->isEnabledByDefault())
            wrong.add ("second input is enabled by default");
    }

    return checks.check ("buses",
                         wrong.isEmpty(),
                         wrong.isEmpty() ? "stereo in/out enabled, " + quoted (sidechainName) + " disabled by default"
                                         : wrong.joinIntoString (", "));
}

//==============================================================================
juce::String parameterId (juce::AudioPluginInstance& instance, int index)
{
    // getHostedParameter gives the hosting side's view of the parameter, which carries an ID;
    // where it returns null the list and the mismatch lines show "?" instead.
    if (auto* hosted = instance.getHostedParameter (index))
        return hosted->getParameterID();
    return "?";
}

// Writes one tab-separated line per parameter in host order, after a header line starting with
// "#". Returns false if the folder can't be made or the file can't be written; an existing file is
// replaced.
bool writeParameterList (juce::AudioPluginInstance& instance, const juce::File& file)
{
    juce::String text = "# index\tid\tname\tdefault\ttext\n";
    const auto& params = instance.getParameters();
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = params[i];
        // The default column is the normalised default with six decimals, while the text column
        // describes the current value. The two describe the same setting as long as the parameter
        // stands at its default, which is why run writes the list before it changes parameters.
        text << i << '\t' << parameterId (instance, i) << '\t' << p->getName (256) << '\t'
             << juce::String (p->getDefaultValue(), 6) << '\t' << p->getText (p->getValue(), 256) << '\n';
    }
    return file.getParentDirectory().createDirectory() && file.replaceWithText (text);
}

//==============================================================================
/** Two channels of one continuous test signal: a 440 Hz sine, with a little noise on the right. */
juce::AudioBuffer<float> makeSignal (int numSamples)
{
    // The fixed seed makes the signal repeatable, so two calls with the same length give the same
    // samples. The right channel differs from the left by up to 0.01, a thousand times
    // audioTolerance, so swapped or merged channels show up as mismatches. The peak stays within
    // 0.51, clear of full scale.
    juce::AudioBuffer<float> signal (2, numSamples);
    juce::Random random (0x4c756d76);
    const double step = juce::MathConstants<double>::twoPi * 440.0 / sampleRate;
    for (int n = 0; n < numSamples; ++n)
    {
        const auto s = (float) (0.5 * std::sin (step * n));
        signal.setSample (0, n, s);
        signal.setSample (1, n, s + 0.01f * (2.0f * random.nextFloat() - 1.0f));
    }
    return signal;
}

/** Renders signal[start, start + length) block by block; the output goes to the same range of `out`. */
void render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& out,
             int start, int length, bool bypassed)
{
    // The instance must already be prepared. Nothing is reset here, so consecutive calls continue
    // the plug-in's delay lines and envelopes, which the bypass checks rely on. The buffer gets as
    // many channels as the larger side of the instance needs, and at least the two that are copied
    // in and out.
    const int channels = juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int pos = start; pos < start + length; pos += blockSize)
    {
        // For start 0 and length 96000 the last position is 95744, which leaves 256 samples, so
        // the plug-in is not handed more than the range holds.
        const int n = juce::jmin (blockSize, start + length - pos);
        // The last argument avoids a reallocation when the block shrinks. clear() then silences
        // the channels beyond the first two, so an enabled side chain would receive silence rather
        // than old output.
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, pos, n);
        // processBlock may leave events of its own in the buffer; clearing it keeps them from
        // going back in as input with the next block.
        midi.clear();

        if (bypassed)
            instance.processBlockBypassed (block, midi);
        else
            instance.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, pos, block, ch, 0, n);
    }
}

// Sample positions are indices into the compared buffers, not offsets from the start of the range,
// and -1 stands for "none found". reportRender subtracts the start when it prints them.
struct Comparison
{
    int nonFinite = 0;
    int firstNonFinite = -1;
    float maxError = 0.0f;
    int worstSample = -1;
    int firstMismatch = -1;
};

/** Compares out[start, start + length) with the signal delayed by `latency` samples (silence before it). */
Comparison compareDelayed (const juce::AudioBuffer<float>& signal, const juce::AudioBuffer<float>& out,
                           int start, int length, int latency)
{
    // Scans the left channel completely and then the right one, and both add to the same result.
    // The range is the caller's choice: it has to leave out samples where the output is not
    // expected to match yet, such as a fade-in.
    Comparison c;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = start; n < start + length; ++n)
        {
            const float y = out.getSample (ch, n);
            if (! std::isfinite (y))
            {
                // A NaN or infinity is counted and then skipped, because a comparison with NaN is
                // false and the sample would otherwise slip past the error tests unnoticed.
                if (c.nonFinite++ == 0)
                    c.firstNonFinite = n;
                continue;
            }
            // With a latency of 64, output sample 100 is compared with input sample 36, while
            // output sample 10 has no input behind it yet and must be silent.
            const float expected = n >= latency ? signal.getSample (ch, n - latency) : 0.0f;
            const float error = std::abs (y - expected);
            if (error > c.maxError)
            {
                c.maxError = error;
                c.worstSample = n;
            }
            // Since the channels are scanned one after the other, the smaller index has to be kept
            // explicitly: a mismatch at 900 on the left and 300 on the right gives 300.
            if (error > audioTolerance && (c.firstMismatch < 0 || n < c.firstMismatch))
                c.firstMismatch = n;
        }
    return c;
}

// Records two checks, so invalid samples can be told from merely wrong ones. The delay check also
// requires a count of zero invalid samples, as those were left out of the error; NaN output
// therefore fails both. With start 2400, a mismatch at sample 2500 is printed as 100.
void reportRender (Checks& checks, const juce::String& name, const Comparison& c, int start, int latency)
{
    checks.check (name + ": finite",
                  c.nonFinite == 0,
                  c.nonFinite == 0 ? "no NaN/Inf"
                                   : juce::String (c.nonFinite) + " NaN/Inf samples, first at "
                                         + juce::String (c.firstNonFinite - start));
    checks.check (name + ": input delayed by " + juce::String (latency),
                  c.firstMismatch < 0 && c.nonFinite == 0,
                  "max error " + juce::String (c.maxError, 9)
                      + (c.firstMismatch >= 0 ? ", first sample off by more than 1e-5 at "
                                                    + juce::String (c.firstMismatch - start)
                                              : juce::String()));
}

//==============================================================================
struct Change
{
    // The index is a position in the instance's own parameter list, so a Change fits another
    // instance only if that has the same order. The target is normalised.
    int index;
    float target;
};

// The exact name is looked for in the whole list first, and only then a name that begins with the
// text. Otherwise a longer name standing earlier in the list would win over the exact one. Returns
// -1 when neither exists.
int findParameter (juce::AudioPluginInstance& instance, const juce::String& prefix)
{
    const auto& params = instance.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (256) == prefix)
            return i;
    for (int i = 0; i < params.size(); ++i)
        if (params[i]->getName (256).startsWith (prefix))
            return i;
    return -1;
}

/** A normalised value away from the default that sits on the parameter's own grid, so the
    plug-in's snapping cannot make two otherwise equal instances disagree. */
float nonDefaultTarget (const juce::AudioProcessorParameter& p, float preferred)
{
    const float def = p.getDefaultValue();
    // For a stepped parameter the preferred value is ignored and the first step above the minimum
    // is used. With 5 steps that is 0.25, or 0 if the default already is 0.25. With 2 steps it is
    // 1, or 0 for a switch that is on by default.
    if (p.isDiscrete() && p.getNumSteps() > 1)
    {
        const float step = 1.0f / (float) (p.getNumSteps() - 1);
        return std::abs (def - step) > parameterTolerance ? step : 0.0f;
    }
    // The preferred value is kept if it lies more than 0.01 from the default. Otherwise a value in
    // the other half is taken: default 0.5 with preferred 0.5 gives 0.25, default 0.3 with
    // preferred 0.3 gives 0.75.
    if (std::abs (def - preferred) > 0.01f)
        return preferred;
    return def < 0.5f ? 0.75f : 0.25f;
}

// Picks parameters and targets without setting them; the callers do that. The choice depends on
// the parameter list alone, not on current values, so it can be made at different moments with the
// same result.
std::vector<Change> chooseChanges (juce::AudioPluginInstance& instance)
{
    struct Wanted
    {
        const char* prefix;
        float preferred; // on the grid: +6 dB of a ±24 dB range; 250 ms of a 1 s range skewed by 0.5
    };
    // One gain, one slot type and one time setting, so the saved state has to carry a change of
    // the chain's structure as well as plain values.
    const Wanted wanted[] { { "Input Gain", 0.625f }, { "Slot 4 Type", 0.5f }, { "Trigger Hold-off", 0.5f } };

    const auto& params = instance.getParameters();
    const auto* bypass = instance.getBypassParameter();
    std::vector<Change> changes;
    // Guards against taking one parameter twice, which could happen when a fallback index hits one
    // already found by name.
    auto taken = [&] (int index)
    {
        for (const auto& c : changes)
            if (c.index == index)
                return true;
        return false;
    };
    auto add = [&] (int index, float preferred)
    {
        // A name that was not found arrives as -1 and is dropped here. The bypass is left out
        // because changing it would silence the chain's effect on the audio comparison that
        // follows.
        if (index < 0 || index >= params.size() || taken (index) || params[index] == bypass)
            return;
        changes.push_back ({ index, nonDefaultTarget (*params[index], preferred) });
    };

    for (const auto& w : wanted)
        add (findParameter (instance, w.prefix), w.preferred);

    // Fills up to three changes when names are missing. With 400 parameters the first candidates
    // are 0, 200 and 399. In a very short list these coincide and are refused as duplicates, so
    // the result can still hold fewer than three; checkStateRoundTrip tests for that.
    for (const int index : { 0, params.size() / 2, params.size() - 1, 1, 2, 3 })
        if (changes.size() < 3)
            add (index, 0.5f);

    return changes;
}

/** A slot whose effect has latency: the host is told, and the host's bypass stays aligned with it. */
void checkLatentChain (Checks& checks, juce::AudioPluginInstance& instance)
{
    // The value is obtained from the type's display text, so the check doesn't depend on where the
    // effect stands in the list of types.
    for (auto* p : instance.getParameters())
        if (p->getName (256) == "Slot 1 Type")
            p->setValueNotifyingHost (p->getValueForText ("Saturate"));
    // Messages are dispatched both before and after preparation, so that the type change and a
    // latency report have arrived before getLatencySamples is read.
    settle();
    instance.prepareToPlay (sampleRate, blockSize);
    settle();
    const int latency = instance.getLatencySamples();
    checks.check ("latency of a latent chain", latency > 0, juce::String (latency) + " samples with a saturator in slot 1");

    const auto signal = makeSignal (renderSamples);
    juce::AudioBuffer<float> out (2, renderSamples);
    out.clear();
    render (instance, signal, out, 0, renderSamples / 2, false);
    // Continues with the second half of the same signal and no new preparation in between, as when
    // a host switches to bypass during playback.
    render (instance, signal, out, renderSamples / 2, renderSamples / 2, true);
    // The comparison starts one latency after the switch. With 100 samples of latency it covers
    // 47900 samples from 48100 on, and the input expected there begins at 48000. Output that still
    // stems from the processed first half is thus left out.
    const auto c = compareDelayed (signal, out, renderSamples / 2 + latency, renderSamples / 2 - latency, latency);
    reportRender (checks, "latent chain bypassed", c, renderSamples / 2 + latency, latency);
    // Rendering bypassed leaves the host's bypass switch on; switch it off so later checks hear the chain.
    if (auto* bypass = instance.getBypassParameter())
        bypass->setValueNotifyingHost (0.0f);
    // Puts slot 1 back to its empty type, because the checks that follow share this instance.
    for (auto* p : instance.getParameters())
        if (p->getName (256) == "Slot 1 Type")
            p->setValueNotifyingHost (0.0f);
    instance.releaseResources();
    settle();
}

/** With the side-chain bus enabled, a duck on slot 1 set to its side chain lowers the main input while the side
    chain is loud, and leaves it alone while the side chain is silent. */
void checkSidechainDuck (Checks& checks, juce::AudioPluginInstance& instance)
{
    // Sets a parameter by its displayed name and value text and reports whether such a name
    // exists. The first match ends the search.
    const auto setByName = [&instance] (const juce::String& name, const juce::String& text)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (256) == name)
            {
                p->setValueNotifyingHost (p->getValueForText (text));
                return true;
            }
        return false;
    };
    setByName ("Slot 1 Type", "Duck");
    // The slot's controls follow the type, so the messages caused by the change are dispatched
    // before a control is looked up and set.
    settle();
    // The slot's first control now carries the duck's first parameter, its source: found by its place in the list,
    // the same in the host as in the processor.
    int sourceIndex = -1;
    {
        // Parameter IDs are read from a processor created here and the index is then used on the
        // hosted list. That depends on both lists having the same order, which run checks
        // beforehand under "parameter order". A result of -1 means no parameter had the ID, and
        // the range check below catches it.
        lumvar::LumvarAudioProcessor local;
        const auto& mine = local.getParameters();
        for (int i = 0; i < mine.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (mine[i]); ranged != nullptr
                && ranged->getParameterID() == lumvar::slotControlId (0, 0))
                sourceIndex = i;
    }
    const auto& hosted = instance.getParameters();
    if (! checks.check ("side chain: slot control found", sourceIndex >= 0 && sourceIndex < hosted.size()))
        return;
    hosted[sourceIndex]->setValueNotifyingHost (1.0f);   // the second of the two sources: "Sidechain"
    settle();

    // The bus layout has to be changed before prepareToPlay, as preparation fixes the channel
    // count the plug-in works with. Four input channels are then expected: two main and two for
    // the side chain.
    const bool enabled = instance.enableAllBuses();
    instance.prepareToPlay (sampleRate, blockSize);
    settle();
    const int inputs = instance.getTotalNumInputChannels();
    checks.check ("side chain: bus enabled by the host", enabled && inputs >= 4, juce::String (inputs) + " input channels");

    // Plays 40 blocks, about 0.43 s, and returns the loudest block RMS of the left main channel.
    // The first 30 blocks, 0.32 s, are not measured, so that the duck has time to reach its
    // resting gain. Channels 0 and 1 are the main input, 2 and 3 the side chain.
    const auto levelWithKey = [&] (float key)
    {
        const int channels = juce::jmax (4, inputs, instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        float level = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            block.clear();
            for (int i = 0; i < blockSize; ++i)
            {
                // Counting on from b * blockSize keeps the phase continuous over block borders;
                // restarting each block at 0 would add clicks to both the key and the measured
                // level.
                const float tone = std::sin (0.05f * (float) (b * blockSize + i));
                block.setSample (0, i, 0.25f * tone);
                block.setSample (1, i, 0.25f * tone);
                block.setSample (2, i, key * tone);
                block.setSample (3, i, key * tone);
            }
            midi.clear();
            instance.processBlock (block, midi);
            if (b >= 30)
                level = std::max (level, block.getRMSLevel (0, 0, blockSize));
        }
        return level;
    };
    // The silent key comes first, so the reference is taken before the duck has been triggered.
    // Both calls run on the same prepared instance.
    const float open = levelWithKey (0.0f);
    const float ducked = levelWithKey (0.8f);
    // The floor of 1e-9 keeps silence out of the division and the logarithm. A sine of peak 0.25
    // has an RMS of about 0.177, so `open` above 0.1 shows that the main input got through. A
    // depth of -12 dB is about a quarter: from 0.177 the level has to fall below roughly 0.044.
    const float depthDb = 20.0f * std::log10 (std::max (ducked, 1.0e-9f) / std::max (open, 1.0e-9f));
    checks.check ("side chain: a loud key ducks the main input", open > 0.1f && depthDb < -12.0f,
                  juce::String (depthDb, 1) + " dB");

    instance.releaseResources();
    // Returns the instance to its main buses, so later checks work with the stereo layout that
    // checkBuses saw.
    instance.disableNonMainBuses();
    setByName ("Slot 1 Type", "Empty");
    settle();
}

/** A MIDI CC effect on slot 1 sends its controller to the host: the first block after it is built carries one
    control change (controller 1, value 0, channel 1 by default) at the block's first sample. */
void checkMidiOutput (Checks& checks, juce::AudioPluginInstance& instance)
{
    // The type is changed and settled before preparation, so the effect exists by the time the
    // first block is rendered.
    for (auto* p : instance.getParameters())
        if (p->getName (256) == "Slot 1 Type")
            p->setValueNotifyingHost (p->getValueForText ("Midi CC"));
    settle();
    instance.prepareToPlay (sampleRate, blockSize);
    settle();

    const int channels = juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int controllers = 0, firstPosition = -1, number = -1, value = -1;
    // Four blocks are rendered though the event is expected in the first: the count must be
    // exactly 1 over all of them, so a controller repeated in each block fails as well as a
    // missing one. Position, number and value are kept from the first event.
    for (int b = 0; b < 4; ++b)
    {
        block.clear();
        midi.clear();
        instance.processBlock (block, midi);
        for (const auto m : midi)
            if (m.getMessage().isController())
            {
                if (controllers++ == 0)
                {
                    firstPosition = m.samplePosition;
                    number = m.getMessage().getControllerNumber();
                    value = m.getMessage().getControllerValue();
                }
            }
    }
    checks.check ("MIDI out: the MIDI CC effect's controller reaches the host",
                  controllers == 1 && firstPosition == 0 && number == 1 && value == 0,
                  juce::String (controllers) + " control change(s), controller " + juce::String (number) + " value "
                      + juce::String (value) + " at sample " + juce::String (firstPosition));

    // Releases the instance and empties slot 1 again for the next check.
    instance.releaseResources();
    for (auto* p : instance.getParameters())
        if (p->getName (256) == "Slot 1 Type")
            p->setValueNotifyingHost (0.0f);
    settle();
}

/** What a host holds as the default of a slot control once its slot changed type. JUCE's VST3 wrapper reads a
    parameter's default once, when it lists the parameters, and refreshes only names and labels afterwards, so
    the host keeps the default of the parameter first bound; this is reported, not checked. */
void reportSlotControlDefault (juce::AudioPluginInstance& instance)
{
    // The local processor goes through the same type change as the host's instance and supplies
    // the default that the newly bound parameter really has. Slot and control indices count from
    // 0, so this is the second slot's first control.
    LumvarAudioProcessor local;
    auto* type = local.findParameter (slotPrefix (1) + "type");
    auto* proxy = local.slotControls.control (1, 0);
    // Leaves without a report if the type or the control is missing locally, or if the hosted list
    // is too short for the control's index.
    if (type == nullptr || proxy == nullptr || proxy->getParameterIndex() >= instance.getParameters().size())
        return;
    const float before = proxy->getDefaultValue();
    type->setValueNotifyingHost (type->convertTo0to1 (8.0f)); // delay
    // Rebuilds the local chain at once, so the proxy is already bound to the new effect when its
    // default is read below. The hosted instance gets there through settle() instead.
    local.rebuild();

    auto* hostedType = instance.getParameters()[type->getParameterIndex()];
    auto* hosted = instance.getParameters()[proxy->getParameterIndex()];
    // The normalised value comes from the local parameter, so both processors are given the same
    // type without a second conversion.
    hostedType->setValueNotifyingHost (type->getValue());
    settle();
    info ("slot control default after a type change",
          quoted (hosted->getName (128)) + ": host " + juce::String (hosted->getDefaultValue(), 4) + ", bound parameter "
              + juce::String (proxy->getDefaultValue(), 4) + " (" + juce::String (before, 4) + " before)");
    hostedType->setValueNotifyingHost (0.0f);
    settle();
}

void checkStateRoundTrip (Checks& checks, juce::AudioPluginInstance& first, juce::VST3PluginFormat& format,
                          const juce::PluginDescription& description)
{
    // Takes the instance through change, save, restore into a new one, and then compares
    // parameters and audio. The changes stay set on `first` afterwards.
    const auto changes = chooseChanges (first);
    const auto& params = first.getParameters();

    for (const auto& c : changes)
        params[c.index]->setValueNotifyingHost (c.target);
    settle();

    juce::StringArray notTaken;
    // Reads each value back before saving. Had the plug-in refused a change, the round trip would
    // compare defaults with defaults and pass without having tested anything.
    for (const auto& c : changes)
    {
        auto* p = params[c.index];
        const bool took = std::abs (p->getValue() - c.target) <= parameterTolerance;
        printLine ("    changed " + juce::String (c.index) + " " + quoted (p->getName (256)) + ": default "
                   + juce::String (p->getDefaultValue(), 6) + " -> " + juce::String (p->getValue(), 6) + " ("
                   + p->getText (p->getValue(), 64) + ")");
        if (! took)
            notTaken.add (p->getName (256) + " reads " + juce::String (p->getValue(), 6) + ", set "
                          + juce::String (c.target, 6));
    }
    checks.check ("state: " + juce::String ((int) changes.size()) + " parameters changed",
                  changes.size() >= 3 && notTaken.isEmpty(),
                  changes.size() < 3 ? "fewer than three changeable parameters" : notTaken.joinIntoString ("; "));

    juce::MemoryBlock state;
    first.getStateInformation (state);
    info ("state size", juce::String ((int) state.getSize()) + " bytes");
    checks.check ("state: saved", state.getSize() > 0);

    juce::String error;
    // A new instance starts from its defaults, so the changed values can only reach it through the
    // state handed over below.
    auto second = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (! checks.check ("state: second instance created", second != nullptr, error))
        return;
    settle();
    second->setStateInformation (state.getData(), (int) state.getSize());
    settle();

    const auto& restored = second->getParameters();
    // The loops below index both lists with the same number, so a different length ends the check
    // here.
    if (! checks.check ("state: same parameter count", restored.size() == params.size(),
                        juce::String (params.size()) + " vs " + juce::String (restored.size())))
        return;

    // Applying a state switches every empty slot off, so those switches are allowed to differ.
    const auto isEmptySlotSwitch = [&params] (int index)
    {
        // For "Slot 4 Enabled" the text before " Enabled" is "Slot 4", so "Slot 4 Type" is looked
        // up. The difference is excused if that type reads "Empty"; a slot that holds an effect
        // still has to match.
        const auto name = params[index]->getName (256);
        if (! name.startsWith ("Slot ") || ! name.endsWith (" Enabled"))
            return false;
        const auto typeName = name.upToLastOccurrenceOf (" Enabled", false, false) + " Type";
        for (auto* p : params)
            if (p->getName (256) == typeName)
                return p->getText (p->getValue(), 64) == "Empty";
        return false;
    };

    // Every mismatch is counted, but the first ten are printed, so that a state that failed to
    // load doesn't flood the report.
    int mismatches = 0;
    for (int i = 0; i < params.size(); ++i)
    {
        const float a = params[i]->getValue();
        const float b = restored[i]->getValue();
        if (std::abs (a - b) <= parameterTolerance || isEmptySlotSwitch (i))
            continue;
        if (mismatches++ < maxMismatchesShown)
            printLine ("    mismatch " + juce::String (i) + " " + parameterId (first, i) + " "
                       + quoted (params[i]->getName (256)) + ": first " + juce::String (a, 7) + " ("
                       + params[i]->getText (a, 64) + "), second " + juce::String (b, 7) + " ("
                       + restored[i]->getText (b, 64) + ")");
    }
    {
        // The restored instance sounds exactly like the one it was saved from.
        first.prepareToPlay (sampleRate, blockSize);
        // Both instances are prepared and reset alike: `first` has rendered audio in earlier
        // checks, and a leftover tail would count as a difference.
        second->prepareToPlay (sampleRate, blockSize);
        first.reset();
        second->reset();
        settle();
        const auto signal = makeSignal (renderSamples);
        juce::AudioBuffer<float> a (2, renderSamples), b (2, renderSamples);
        render (first, signal, a, 0, renderSamples, false);
        render (*second, signal, b, 0, renderSamples, false);
        // A fresh instance fades its input in and its effects glide to their settings; compare once both have settled.
        float worst = 0.0f;
        // Skips the first half second, 24000 samples, and compares the remaining 72000 on each
        // channel. The limit of 1e-6 is tighter than audioTolerance because two copies of the same
        // chain are compared, not a chain with its input.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = (int) (0.5 * sampleRate); i < renderSamples; ++i)
                worst = juce::jmax (worst, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        checks.check ("state: restored instance renders the same audio", worst <= 1.0e-6f,
                      "max difference " + juce::String (worst, 9));
        first.releaseResources();
        second->releaseResources();
    }

    checks.check ("state: second instance matches the first",
                  mismatches == 0,
                  mismatches == 0 ? juce::String (params.size()) + " parameters within 1e-6"
                                  : juce::String (mismatches) + " of " + juce::String (params.size())
                                        + " parameters differ");
}

//==============================================================================
// What JUCE's hosted VST3 instance wraps the component state in, and the tail the plug-in side's JUCE wrapper
// appends to the processor's own blob.
const juce::String vst3StateTag { "VST3PluginState" };
const juce::String componentStateTag { "IComponent" };
// Compared without its terminating zero, so it counts for 15 bytes at the end of the stream.
const char* const jucePrivateDataMagic = "JUCEPrivateData";

// The counterpart of componentStateOf. It uses MemoryBlock's own base64 form, which puts the size
// in front, and so has to be read with fromBase64Encoding; a general base64 encoder would not
// produce the same text.
juce::MemoryBlock wrapAsHostedState (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state (vst3StateTag);
    state.createNewChildElement (componentStateTag)->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (state, out);
    return out;
}

// Unpacks a state saved by a hosted instance down to the bytes the plug-in side wrote. Other
// children of the wrapper are ignored. Failure gives nullopt with the reason in `error`.
std::optional<juce::MemoryBlock> componentStateOf (const juce::MemoryBlock& hostedState, juce::String& error)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostedState.getData(), (int) hostedState.getSize());
    if (xml == nullptr || ! xml->hasTagName (vst3StateTag))
    {
        error = "not a " + vst3StateTag + " wrapper";
        return std::nullopt;
    }
    const auto* child = xml->getChildByName (componentStateTag);
    juce::MemoryBlock component;
    if (child == nullptr || ! component.fromBase64Encoding (child->getAllSubText()))
    {
        error = "no readable " + componentStateTag + " element";
        return std::nullopt;
    }
    return component;
}

/** The processor's blob without the wrapper's tail: int64 0, private data, int64 private size, magic.
    A stream without the magic is returned whole; a tail whose size field does not fit is refused. */
std::optional<juce::MemoryBlock> stripPrivateData (const juce::MemoryBlock& component, bool& hadTail)
{
    const auto magicSize = std::strlen (jucePrivateDataMagic);
    const auto size = component.getSize();
    const auto* bytes = static_cast<const char*> (component.getData());
    // The length is tested first, because the comparison and the size field below reach back from
    // the end and would otherwise start before the buffer.
    hadTail = size >= magicSize + 2 * sizeof (juce::uint64)
              && std::memcmp (bytes + size - magicSize, jucePrivateDataMagic, magicSize) == 0;
    if (! hadTail)
        return component;

    juce::uint64 privateSize = 0;
    // Copied with memcpy because the field can lie at an unaligned address; it is stored in
    // little-endian order, hence the swap on big-endian machines.
    std::memcpy (&privateSize, bytes + size - magicSize - sizeof (juce::uint64), sizeof (privateSize));
    privateSize = juce::ByteOrder::swapIfBigEndian (privateSize);
    const auto framing = magicSize + 2 * sizeof (juce::uint64);
    // The framing is 15 bytes of magic plus two 8-byte integers, 31 in all. A stream of 1040 bytes
    // with a private size of 9 leaves a blob of 1000. Comparing with size - framing first keeps
    // the unsigned subtraction below from wrapping round.
    if (privateSize > size - framing)
        return std::nullopt;
    return juce::MemoryBlock (bytes, (size_t) (size - framing - privateSize));
}

// Text of up to 60 characters is kept; longer text becomes 57 characters and three dots, again 60.
juce::String clip (const juce::String& s) { return s.length() > 60 ? s.substring (0, 57) + "..." : s; }

const juce::String paramTag { "PARAM" };

/** Differences between two saved elements, with a path to each. PARAM children are matched by id and their values
    compared as numbers, the other children in order; attributes in `ignored` are left out at this level only. */
void diffState (const juce::XmlElement& ours, const juce::XmlElement& restored, const juce::String& path,
                const juce::StringArray& ignored, juce::StringArray& out)
{
    // Elements with different tags have nothing to compare further, so one line is reported and
    // their contents are left alone.
    if (! ours.hasTagName (restored.getTagName()))
    {
        out.add (path + ": element " + ours.getTagName() + ", restored " + restored.getTagName());
        return;
    }

    // Names are gathered from both elements, so an attribute that exists on just one side is found
    // whichever side that is.
    juce::StringArray names;
    for (const auto* e : { &ours, &restored })
        for (int i = 0; i < e->getNumAttributes(); ++i)
            names.addIfNotAlreadyThere (e->getAttributeName (i));
    for (const auto& n : names)
    {
        if (ignored.contains (n))
            continue;
        // An attribute that is missing shows as "absent" and an empty one as a pair of quotes;
        // they count as different. The shown text is clipped, but the comparison below uses the
        // full strings.
        const auto a = ours.hasAttribute (n) ? quoted (clip (ours.getStringAttribute (n))) : juce::String ("absent");
        const auto b = restored.hasAttribute (n) ? quoted (clip (restored.getStringAttribute (n))) : juce::String ("absent");
        if (ours.hasAttribute (n) != restored.hasAttribute (n) || ours.getStringAttribute (n) != restored.getStringAttribute (n))
            out.add (path + " @" + n + ": ours " + a + ", restored " + b);
    }

    // Sorting PARAM children into maps makes their order irrelevant. If an id occurs twice in one
    // element, the later one replaces the earlier. The other children stay in lists because their
    // position matters.
    std::map<juce::String, const juce::XmlElement*> ourParams, restoredParams;
    std::vector<const juce::XmlElement*> ourOthers, restoredOthers;
    for (auto [element, params, others] : { std::tuple { &ours, &ourParams, &ourOthers },
                                            std::tuple { &restored, &restoredParams, &restoredOthers } })
        for (const auto* child : element->getChildIterator())
        {
            if (child->hasTagName (paramTag))
                (*params)[child->getStringAttribute ("id")] = child;
            else
                others->push_back (child);
        }

    // Values are compared as numbers, so "0.5" and "0.50" are equal. Just the value of a PARAM is
    // compared, not its other attributes. The loop after this one looks for ids that exist only on
    // the restored side.
    for (const auto& [id, a] : ourParams)
    {
        const auto found = restoredParams.find (id);
        if (found == restoredParams.end())
            out.add (path + " PARAM " + id + ": missing after the round trip");
        else if (a->getDoubleAttribute ("value") != found->second->getDoubleAttribute ("value"))
            out.add (path + " PARAM " + id + ": ours " + a->getStringAttribute ("value") + ", restored "
                     + found->second->getStringAttribute ("value"));
    }
    for (const auto& [id, b] : restoredParams)
        if (ourParams.count (id) == 0)
            out.add (path + " PARAM " + id + ": only after the round trip");

    if (ourOthers.size() != restoredOthers.size())
        out.add (path + ": " + juce::String ((int) ourOthers.size()) + " child elements, restored "
                 + juce::String ((int) restoredOthers.size()));
    // Compares as many pairs as both sides have; a difference in number was reported just above.
    // The empty list passed down means that names ignored at the top are compared again in nested
    // elements.
    for (size_t i = 0; i < juce::jmin (ourOthers.size(), restoredOthers.size()); ++i)
        diffState (*ourOthers[i], *restoredOthers[i], path + "/" + ourOthers[i]->getTagName() + "[" + juce::String ((int) i) + "]",
                   {}, out);
}

/** Applying a state switches the slots with no effect off (as the parameter round trip above allows), so a blob
    from a processor that never applied one says "on" where every restored state says "off". */
int switchOffEmptySlots (juce::XmlElement& state)
{
    // Changes the element in place and returns how many switches it turned off, which goes into
    // the final report. It looks at direct children, so a snapshot's nested copy needs a call of
    // its own. Slots that lack either entry are skipped.
    int changed = 0;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        auto* type = state.getChildByAttribute ("id", slotPrefix (slot) + "type");
        auto* enabled = state.getChildByAttribute ("id", slotPrefix (slot) + "enabled");
        if (type != nullptr && enabled != nullptr && std::nearbyint (type->getDoubleAttribute ("value")) == 0.0
            && enabled->getDoubleAttribute ("value") != 0.0)
        {
            enabled->setAttribute ("value", 0.0);
            ++changed;
        }
    }
    return changed;
}

/** A local processor with state no host parameter carries: routes, a sequencer row in two scenes, drawn
    envelope curves, a second snapshot, the master lock, the latency mode and effect parameters. */
bool buildFullState (LumvarAudioProcessor& p, juce::StringArray& problems)
{
    settle(); // the constructor's rebuild adds the gate rows of the occupied slots

    // Sets a parameter of the effects, which live in a tree of their own. A missing id is noted
    // and not fatal, so one run lists all the problems of the setup together.
    const auto setEffect = [&] (const char* id, float normalised)
    {
        if (auto* param = p.effectTree.getParameter (id))
            param->setValueNotifyingHost (normalised);
        else
            problems.add ("no effect parameter " + juce::String (id));
    };
    setEffect ("slot.0.filterclean.cutoff", 0.25f);
    setEffect ("slot.0.delay.feedback", 0.75f);
    settle();

    // The destination is resolved to an index first. An unknown one gives a negative index and the
    // route is then not offered to the matrix; a refusal by the matrix is noted in the same way.
    const auto addRoute = [&] (int kind, int source, const char* dest, float amount)
    {
        ModMatrix::Route route { kind, source, dest, p.modulation.targetIndex (dest), amount };
        if (route.targetIndex < 0 || p.modulation.getMatrix().addRoute (route) < 0)
            problems.add ("route to " + juce::String (dest) + " not added");
    };
    addRoute (ModMatrix::lfoSource, 0, "slot.0.filterclean.cutoff", 0.5f);
    addRoute (ModMatrix::slotEnvSource, 1, "slot.0.delay.feedback", -0.25f);

    auto& sequencer = p.modulation.getSequencer();
    const int row = p.modulation.addSequencerRow ("slot.0.filterclean.cutoff");
    if (row < 0)
        problems.add ("sequencer row not added");
    // Writes eight rising steps into one scene and leaves that scene selected. Scene 0 gets 0.125
    // up to 0.5625 and scene 3 gets -0.5 up to 0.375. These are exact binary fractions, so
    // rounding in the step arithmetic can't cause a difference later.
    const auto fillScene = [&] (int scene, float first, float step)
    {
        sequencer.setSelectedScene (scene);
        for (int i = 0; i < 8; ++i)
            sequencer.setStepValue (row, i, first + step * (float) i);
    };
    if (row >= 0)
        fillScene (0, 0.125f, 0.0625f);

    using Node = SlotEnvelope::CurveNode;
    // The nodes differ in their values and in their last field, and three separate envelopes are
    // drawn in this function, so a curve restored to the wrong envelope or with a field lost shows
    // up in the comparison.
    p.modulation.envelope (0).setNodes (std::vector<Node> { { 0.0f, 0.25f, 0.5f, 0 }, { 0.375f, 1.0f, -0.25f, 1 },
                                                            { 1.0f, 0.125f, 0.0f, 2 } });
    p.modulation.envelope (5).setNodes (std::vector<Node> { { 0.0f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.75f, 0 } });

    // Its place between the edits matters: those above belong to both snapshots, those below to
    // the current one.
    if (! p.addSnapshot())
        problems.add ("second snapshot not added");

    // Changed after the snapshot was taken, so the two snapshots hold different states.
    if (row >= 0)
    {
        fillScene (3, -0.5f, 0.125f);
        // fillScene left scene 3 selected; going back to 0 means the data in scene 3 must survive
        // without being the selected scene.
        sequencer.setSelectedScene (0);
    }
    p.modulation.envelope (17).setNodes (std::vector<Node> { { 0.0f, 0.5f, 0.0f, 0 }, { 0.5f, 0.0f, 1.0f, 2 },
                                                             { 1.0f, 1.0f, -1.0f, 1 } });
    addRoute (ModMatrix::lfoSource, 3, "slot.5.noise.tone", 0.75f);
    setEffect ("slot.5.noise.tone", 0.5f);
    p.masterLocked = true;
    p.setLowLatency (true);
    // Lets the messages caused by the edits run before the caller saves the state.
    settle();
    return problems.isEmpty();
}

// Follows the list's "current" index to the snapshot and on to its first child, the live copy. If
// a link in that chain is missing it returns false, so the exception made for the restored copy
// isn't granted on incomplete data.
bool ourLiveHasNoLatencyMode (const juce::XmlElement& ours)
{
    if (const auto* list = ours.getChildByName ("Snapshots"))
        if (const auto* current = list->getChildElement (list->getIntAttribute ("current")))
            if (const auto* live = current->getFirstChildElement())
                return ! live->hasAttribute ("latencyMode");
    return false;
}

void checkFullStateRoundTrip (Checks& checks, juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    const juce::String name { "state: full round trip through VST3" };

    juce::MemoryBlock ours;
    int routes = 0, rows = 0;
    {
        // The local processor lives in this block alone: its state is saved and its counts are
        // taken, and it is gone before the hosted instances are created.
        LumvarAudioProcessor local;
        juce::StringArray problems;
        const bool built = buildFullState (local, problems);
        routes = local.modulation.getMatrix().numRoutes();
        rows = local.modulation.getSequencer().rowCount();
        if (! checks.check (name + ": local state built", built, problems.joinIntoString ("; ")))
            return;
        local.getStateInformation (ours);
    }
    info ("local state", juce::String ((int) ours.getSize()) + " bytes, " + juce::String (routes) + " routes, "
                             + juce::String (rows) + " sequencer rows");

    juce::String error;
    auto a = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    // The second instance is attempted only if the first exists, so `error` still holds the reason
    // for the first failure.
    auto b = a != nullptr ? format.createInstanceFromDescription (description, sampleRate, blockSize, error) : nullptr;
    if (! checks.check (name + ": hosted instances created", a != nullptr && b != nullptr, error))
        return;
    settle();

    // The wrapper passes a stream without its magic tail to the processor whole, so the bare blob is a valid state.
    const auto wrapped = wrapAsHostedState (ours);
    // The state makes two trips: the bare blob into `a`, and what `a` saves into `b`. The second
    // trip uses a stream written by the plug-in's own wrapper, so both forms of the stream are
    // loaded, and what is compared at the end has survived two loads and two saves.
    a->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    settle();
    juce::MemoryBlock savedA;
    a->getStateInformation (savedA);
    b->setStateInformation (savedA.getData(), (int) savedA.getSize());
    settle();
    juce::MemoryBlock savedB;
    b->getStateInformation (savedB);

    bool hadTail = false;
    // A failure to unwrap leaves its reason in `error`. A component that was read but whose tail
    // didn't fit leaves it empty, so the text for that case is set here.
    auto component = componentStateOf (savedB, error);
    auto restoredBlob = component ? stripPrivateData (*component, hadTail) : std::nullopt;
    if (component && ! restoredBlob)
        error = "private-data tail longer than the stream";
    if (! checks.check (name + ": component state read back", restoredBlob.has_value(),
                        restoredBlob ? juce::String ((int) savedB.getSize()) + " byte host state, "
                                           + juce::String ((int) component->getSize()) + " byte component state"
                                           + (hadTail ? ", JUCE private-data tail stripped" : ", no private-data tail")
                                     : error))
        return;

    auto ourXml = juce::AudioProcessor::getXmlFromBinary (ours.getData(), (int) ours.getSize());
    auto restoredXml = juce::AudioProcessor::getXmlFromBinary (restoredBlob->getData(), (int) restoredBlob->getSize());
    if (! checks.check (name + ": both states parse", ourXml != nullptr && restoredXml != nullptr,
                        ourXml == nullptr ? "ours does not" : restoredXml == nullptr ? "restored does not" : ""))
        return;

    const auto* ourSnapshots = ourXml->getChildByName ("Snapshots");
    const auto* restoredSnapshots = restoredXml->getChildByName ("Snapshots");
    const int ourCount = ourSnapshots != nullptr ? ourSnapshots->getNumChildElements() : 0;
    const int restoredCount = restoredSnapshots != nullptr ? restoredSnapshots->getNumChildElements() : 0;

    // The live state and the current snapshot's copy of it are the ones the restored processor applied.
    int switchedOff = switchOffEmptySlots (*ourXml);
    if (auto* list = ourXml->getChildByName ("Snapshots"))
        if (auto* current = list->getChildElement (list->getIntAttribute ("current")))
            if (auto* live = current->getFirstChildElement())
                switchedOff += switchOffEmptySlots (*live);

    // Loading keeps the blob's "latencyMode" on the live tree, so the restored live copy carries it while the
    // root already holds the mode; only that copy, and only when the value is the root's, is let through.
    bool staleLatencyMode = false;
    if (auto* list = restoredXml->getChildByName ("Snapshots"))
        if (auto* current = list->getChildElement (list->getIntAttribute ("current")))
            if (auto* live = current->getFirstChildElement())
                if (live->hasAttribute ("latencyMode") && ourLiveHasNoLatencyMode (*ourXml)
                    && live->getStringAttribute ("latencyMode") == restoredXml->getStringAttribute ("latencyMode"))
                {
                    live->removeAttribute ("latencyMode");
                    staleLatencyMode = true;
                    printLine ("    note: the restored live snapshot copy carries the root's latencyMode "
                               + quoted (restoredXml->getStringAttribute ("latencyMode")) + "; not compared");
                }

    juce::StringArray differences;
    // Has to come after the adjustments above, which edit the two trees in place. The two ignored
    // names are skipped on the root element only.
    diffState (*ourXml, *restoredXml, ourXml->getTagName(), { "presetKey", "presetName" }, differences);
    // diffState sees no difference when an attribute is missing on both sides, so these are
    // required explicitly. The same holds for the ModulationState element below.
    for (const auto* id : { "masterLocked", "latencyMode" })
        if (! restoredXml->hasAttribute (id))
            differences.add (juce::String (id) + " missing after the round trip");
    if (ourXml->getChildByName ("ModulationState") == nullptr || restoredXml->getChildByName ("ModulationState") == nullptr)
        differences.add ("ModulationState missing");
    // Equal counts are not enough: buildFullState made a second snapshot, so anything but two
    // means it was not saved.
    if (ourCount != 2 || restoredCount != ourCount)
        differences.add ("snapshots: ours " + juce::String (ourCount) + ", restored " + juce::String (restoredCount)
                         + ", expected 2");

    for (int i = 0; i < juce::jmin (differences.size(), maxMismatchesShown); ++i)
        printLine ("    difference: " + differences[i]);

    int paramCount = 0;
    for (const auto* child : ourXml->getChildIterator())
        if (child->hasTagName (paramTag))
            ++paramCount;
    checks.check (name, differences.isEmpty(),
                  differences.isEmpty()
                      ? juce::String (paramCount) + " PARAM entries, ModulationState, " + juce::String (restoredCount)
                            + " snapshots, masterLocked and latencyMode identical; ignored presetKey/presetName and "
                            + juce::String (switchedOff) + " empty-slot switches turned off by loading"
                            + (staleLatencyMode ? ", latencyMode on the restored live snapshot copy" : "")
                      : juce::String (differences.size()) + " differences");
}

//==============================================================================
/** A user preset written for the program check; the two differ in both gains, so each load has to move both. */
struct ProgramPreset
{
    // The gains in decibels are the input. The normalised pair is filled in by writeProgramPresets
    // and is what checkPrograms compares with the hosted parameters.
    juce::String name;
    float inputGainDb;
    float outputGainDb;
    float inputValue = 0.0f;    // normalised, as the processor snapped it
    float outputValue = 0.0f;
};

const juce::String programCategory { "Host Check" };

std::vector<ProgramPreset> programPresets()
{
    return { { "Host Check Louder", 3.0f, 0.0f }, { "Host Check Quieter", 0.0f, -4.0f } };
}

/** Writes the presets into the user preset folder of the current $HOME, the one the plug-in scans when it is
    created, through the library's own file writer. */
std::vector<ProgramPreset> writeProgramPresets (Checks& checks)
{
    // Returns the presets with their normalised values, or an empty list if anything failed; run
    // then leaves out checkPrograms. Files of the same name are replaced, so repeated runs don't
    // add further presets.
    auto presets = programPresets();
    const auto root = PresetManager::userPresetFolder();
    // An empty root path means there is no per-user folder. It is turned into an empty File here,
    // so that the category isn't created relative to some other place.
    const auto folder = root.getFullPathName().isEmpty() ? juce::File() : root.getChildFile (programCategory);
    info ("user preset folder", quoted (folder.getFullPathName()));
    if (! checks.check ("programs: preset folder", folder != juce::File() && folder.createDirectory().wasOk(),
                        folder == juce::File() ? "no per-user application data folder" : folder.getFullPathName()))
        return {};

    LumvarAudioProcessor local;
    auto* input = local.findParameter ("input_gain");
    auto* output = local.findParameter ("output_gain");
    if (! checks.check ("programs: gain parameters found", input != nullptr && output != nullptr))
        return {};

    juce::StringArray failed;
    for (auto& p : presets)
    {
        input->setValueNotifyingHost (input->convertTo0to1 (p.inputGainDb));
        output->setValueNotifyingHost (output->convertTo0to1 (p.outputGainDb));
        // Read back after setting rather than taken from convertTo0to1, because the processor may
        // snap the value to its grid, and the hosted parameter will show the snapped one.
        p.inputValue = input->getValue();
        p.outputValue = output->getValue();

        // Captures the whole state of the local processor, so the file holds a complete preset and
        // not just the two gains.
        PresetManager::Preset entry { p.name, "User/" + programCategory, local.captureState(), false, {} };
        const auto file = folder.getChildFile (p.name + ".lumvar");
        if (! file.replaceWithText (PresetManager::presetFileText (entry)))
            failed.add (file.getFullPathName());
        printLine ("    wrote " + file.getFullPathName() + ": Input Gain " + input->getCurrentValueAsText()
                   + ", Output Gain " + output->getCurrentValueAsText());
    }
    checks.check ("programs: " + juce::String ((int) presets.size()) + " user presets written", failed.isEmpty(),
                  failed.isEmpty() ? "category " + quoted (programCategory) : "failed: " + failed.joinIntoString (", "));
    return failed.isEmpty() ? presets : std::vector<ProgramPreset>();
}

/** A host keeps every parameter's default and value as a normalised 0..1 number, the program parameter the
    VST3 wrapper adds included; anything outside that range is a value it cannot show or reset to. */
void checkParameterRanges (Checks& checks, juce::AudioPluginInstance& instance, const juce::String& when)
{
    // Called when the instance is new and again after each chosen program, as loading a program
    // can move both the parameters and the program number.
    juce::StringArray outside;
    int programParameter = -1;
    const auto& params = instance.getParameters();
    for (auto* p : params)
    {
        const auto name = p->getName (128);
        if (name == "Program")
            programParameter = p->getParameterIndex();
        const float value = p->getValue(), fallback = p->getDefaultValue();
        // Written as the negation of "inside the range" so that NaN is caught: its comparisons are
        // false, which makes the whole condition true.
        if (! (value >= 0.0f && value <= 1.0f && fallback >= 0.0f && fallback <= 1.0f))
            outside.add (quoted (name) + " value " + juce::String (value, 6) + ", default " + juce::String (fallback, 6));
    }
    juce::String detail = juce::String (params.size()) + " parameters";
    if (programParameter >= 0)
    {
        auto* program = params[programParameter];
        detail << "; Program value " << juce::String (program->getValue(), 6) << ", default "
               << juce::String (program->getDefaultValue(), 6) << ", current program " << instance.getCurrentProgram();
    }
    if (! outside.isEmpty())
        detail << "; outside 0..1: " << outside.joinIntoString (", ");
    checks.check ("parameters in 0..1 " + when, outside.isEmpty(), detail);
}

/** The host lists the user presets as programs, and choosing one shows its values on the hosted parameters. */
void checkPrograms (Checks& checks, juce::AudioPluginInstance& instance, const std::vector<ProgramPreset>& presets)
{
    // Finds the presets by name, chooses each one and compares the two gains, then does the same
    // with "Init". It replaces the instance's state, so it has to follow the checks that depend on
    // that.
    const int count = instance.getNumPrograms();
    info ("programs", juce::String (count));
    // The factory library makes the list long: its start and its end are enough to read.
    for (int i = 0; i < count; ++i)
        if (count <= 40 || i < 10 || i >= count - 10)
            printLine ("    " + juce::String (i) + ": " + quoted (instance.getProgramName (i)));

    std::vector<int> indices;
    juce::StringArray missing, found;
    for (const auto& p : presets)
    {
        // The first program with the name is taken. A missing one is stored as -1, but the check
        // below returns in that case, so the indices used later are valid.
        int index = -1;
        for (int i = 0; i < count && index < 0; ++i)
            if (instance.getProgramName (i) == p.name)
                index = i;
        indices.push_back (index);
        if (index < 0)
            missing.add (quoted (p.name));
        else
            found.add (quoted (p.name) + " at " + juce::String (index));
    }
    if (! checks.check ("programs: host lists the user presets", count >= (int) presets.size() && missing.isEmpty(),
                        juce::String (count) + " programs; "
                            + (missing.isEmpty() ? found.joinIntoString (", ") : "missing " + missing.joinIntoString (", "))))
        return;

    const int inputIndex = findParameter (instance, "Input Gain");
    const int outputIndex = findParameter (instance, "Output Gain");
    if (! checks.check ("programs: hosted gain parameters found", inputIndex >= 0 && outputIndex >= 0))
        return;
    auto* input = instance.getParameters()[inputIndex];
    auto* output = instance.getParameters()[outputIndex];

    const auto describe = [] (juce::AudioProcessorParameter* p)
    { return juce::String (p->getValue(), 6) + " (" + p->getText (p->getValue(), 64) + ")"; };

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        // The presets are chosen in order, so the second has to bring the input gain from +3 dB
        // back to 0 and the output gain from 0 to -4 dB. A load that changed nothing would fail
        // for at least one of them.
        instance.setCurrentProgram (indices[i]);
        settle();

        const bool inputOk = std::abs (input->getValue() - p.inputValue) <= parameterTolerance;
        const bool outputOk = std::abs (output->getValue() - p.outputValue) <= parameterTolerance;
        const int current = instance.getCurrentProgram();
        juce::String detail = "Input Gain " + describe (input) + ", Output Gain " + describe (output) + ", current program "
                              + juce::String (current);
        if (! inputOk || ! outputOk)
            detail << "; expected " << juce::String (p.inputValue, 6) << " / " << juce::String (p.outputValue, 6);
        checks.check ("programs: " + quoted (p.name) + " chosen", inputOk && outputOk && current == indices[i], detail);
        checkParameterRanges (checks, instance, "after choosing " + quoted (p.name));
    }

    // "Init" follows the presets: choosing it empties every slot and puts the gains back to their defaults.
    const int init = count - 1;
    instance.setCurrentProgram (init);
    settle();
    const bool named = instance.getProgramName (init) == "Init";
    // Compares with the defaults the host holds for the two gains.
    const bool reset = std::abs (input->getValue() - input->getDefaultValue()) <= parameterTolerance
                       && std::abs (output->getValue() - output->getDefaultValue()) <= parameterTolerance;
    checks.check ("programs: \"Init\" chosen", named && reset && instance.getCurrentProgram() == init,
                  "program " + juce::String (init) + " " + quoted (instance.getProgramName (init)) + ", Input Gain "
                      + describe (input) + ", Output Gain " + describe (output) + ", current program "
                      + juce::String (instance.getCurrentProgram()));
    checkParameterRanges (checks, instance, "after choosing \"Init\"");
}

/** The factory presets come first in the host's program list; choosing one loads it, and the sound changes from
    the empty chain of "Init". */
void checkFactoryPrograms (Checks& checks, juce::AudioPluginInstance& instance, int expected, int userPresets)
{
    // `expected` is the number of factory presets and `userPresets` the number written by this
    // run. Further user presets in the folder would raise the count and fail the first check.
    const int count = instance.getNumPrograms();
    juce::StringArray names;
    bool named = true;
    for (int i = 0; i < expected && i < count; ++i)
    {
        const auto name = instance.getProgramName (i);
        named = named && name.isNotEmpty() && name != "Init";
        // Collecting the names without repeats means the list is as long as `expected` only if
        // they are all distinct.
        names.addIfNotAlreadyThere (name);
    }
    // The one extra entry is "Init": 100 factory presets and 2 user presets make 103 programs.
    const bool listed = count == expected + userPresets + 1;
    if (! checks.check ("programs: host lists the " + juce::String (expected) + " factory presets first",
                        listed && named && names.size() == expected,
                        juce::String (count) + " programs, " + juce::String (names.size()) + " distinct factory names"))
        return;

    const int length = 48000;
    const auto signal = makeSignal (length);
    // Chooses a program and renders the same second of signal through it. The instance is settled
    // before preparation, so that the new chain is in place, and once more after it.
    const auto renderProgram = [&] (int index) {
        instance.setCurrentProgram (index);
        settle();
        instance.prepareToPlay (sampleRate, blockSize);
        settle();
        juce::AudioBuffer<float> out (2, length);
        render (instance, signal, out, 0, length, false);
        return out;
    };
    const auto dry = renderProgram (count - 1);
    // Samples the first, middle and last factory preset, for example 0, 50 and 99 of 100, since
    // rendering a large library would take long. The largest difference from the "Init" render
    // must exceed 0.01.
    for (const int index : { 0, expected / 2, expected - 1 })
    {
        const auto wet = renderProgram (index);
        float difference = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < length; ++n)
                difference = juce::jmax (difference, std::abs (wet.getSample (ch, n) - dry.getSample (ch, n)));
        checks.check ("programs: factory " + quoted (instance.getProgramName (index)) + " chosen and heard",
                      instance.getCurrentProgram() == index && difference > 0.01f,
                      "program " + juce::String (index) + ", current " + juce::String (instance.getCurrentProgram())
                          + ", largest difference from Init " + juce::String (difference, 4) + ", output RMS "
                          + juce::String (wet.getRMSLevel (0, 0, length), 4) + " against "
                          + juce::String (dry.getRMSLevel (0, 0, length), 4));
    }
}

/** The editor opens at its design size and survives being opened and closed again and again, each time in a
    window of its own, the way a host shows and hides it. Needs a display. */
void checkEditorOpenClose (Checks& checks, juce::AudioPluginInstance& instance)
{
    constexpr int rounds = 50;
    // Without a display the check is skipped and not counted, so it neither passes nor fails the
    // run.
    if (std::getenv ("DISPLAY") == nullptr)
    {
        printLine ("SKIP  editor: no display");
        return;
    }
    if (! checks.check ("editor: the plug-in has one", instance.hasEditor()))
        return;

    int opened = 0;
    juce::String detail;
    for (int i = 0; i < rounds; ++i)
    {
        // The caller owns the editor that createEditorIfNeeded returns, hence the unique_ptr. It
        // is destroyed in each round, so the next round creates a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        if (editor == nullptr)
        {
            detail = "no editor in round " + juce::String (i + 1);
            break;
        }
        juce::Component window;
        window.addAndMakeVisible (*editor);
        // The window takes the editor's size; jmax keeps it at 1 x 1 at least if the editor
        // reports no size.
        window.setSize (juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
        window.addToDesktop (0);
        window.setVisible (true);
        // The first round gets half a second, as the size is checked there. The other 49 take 40
        // ms each, about two seconds together.
        settle (i == 0 ? 500 : 40);
        if (i == 0)
            checks.check ("editor: opens at 960 x 668", editor->getWidth() == 960 && editor->getHeight() == 668,
                          juce::String (editor->getWidth()) + " x " + juce::String (editor->getHeight()));
        // The editor is destroyed while its window is still on the desktop; its destructor takes
        // it out of the parent component.
        editor.reset();
        window.removeFromDesktop();
        ++opened;
    }
    settle();
    checks.check ("editor: opened and closed " + juce::String (rounds) + " times", opened == rounds,
                  detail.isEmpty() ? juce::String (opened) + " rounds" : detail);
}

/** A host that restores states from a thread of its own with the editor closed, while it automates parameters and
    renders audio, as a validator does: nothing crashes, and the state restored last is the one that stays. */
void checkStateRestoresFromAnotherThread (Checks& checks, juce::AudioPluginInstance& instance, int restores)
{
    // Every eighth parameter is automated, as a busy project would, except the bypass, the slot types (each
    // change would rebuild the chain) and those that make the two states differ.
    const auto& params = instance.getParameters();
    // The same list serves twice: it makes the second state differ from the first, and it keeps
    // those parameters out of the automation, which would otherwise overwrite the very values the
    // final comparison is about.
    const auto changes = chooseChanges (instance);
    std::vector<juce::AudioProcessorParameter*> automated;
    // Takes indices 3, 11, 19 and so on. At least 50 have to remain after the exclusions, or the
    // check stops, as too little would be going on during the restores.
    for (int i = 3; i < params.size(); i += 8)
        if (params[i] != instance.getBypassParameter() && ! params[i]->getName (256).endsWith (" Type")
            && std::none_of (changes.begin(), changes.end(), [i] (const Change& c) { return c.index == i; }))
            automated.push_back (params[i]);
    if (! checks.check ("restores from another thread: parameters to automate", automated.size() >= 50,
                        juce::String ((int) automated.size()) + " automated"))
        return;

    // Two states that differ, each with the values it gives once restored here (a restore switches empty slots off).
    std::vector<juce::MemoryBlock> states (2);
    std::vector<std::vector<float>> values (2);
    for (int s = 0; s < 2; ++s)
    {
        // State 0 is saved before the changes are set and state 1 after, so the order of this loop
        // is what makes them differ.
        if (s == 1)
            for (const auto& c : changes)
                params[c.index]->setValueNotifyingHost (c.target);
        settle (100);
        instance.getStateInformation (states[(size_t) s]);
    }
    for (int s = 0; s < 2; ++s)
    {
        // Restores each state without other threads running and notes the resulting values. These,
        // rather than the values at the time of saving, are what the final comparison expects.
        instance.setStateInformation (states[(size_t) s].getData(), (int) states[(size_t) s].getSize());
        settle (100);
        for (auto* p : params)
            values[(size_t) s].push_back (p->getValue());
    }

    instance.prepareToPlay (sampleRate, blockSize);
    // Two flags because the threads end at different times: `done` ends the automation and the
    // dispatch loop after the last restore, `stop` ends the audio later, so blocks are rendered
    // during all the restores.
    std::atomic<bool> stop { false }, done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        // The buffers belong to this thread alone; what it shares with the others is the instance,
        // the stop flag and the block counter.
        const int channels = juce::jmax (2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        const auto signal = makeSignal (blockSize);
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            block.clear();
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, signal, ch, 0, blockSize);
            midi.clear();
            instance.processBlock (block, midi);
            ++blocks;
            juce::Thread::sleep (2);   // about four times real time
        }
    });
    const auto started = juce::Time::getMillisecondCounterHiRes();
    std::thread host ([&]
    {
        // Alternates between the two states, so that consecutive restores change values. With 5
        // restores the order is 0, 1, 0, 1, 0.
        for (int i = 0; i < restores; ++i)
            instance.setStateInformation (states[(size_t) (i % 2)].getData(), (int) states[(size_t) (i % 2)].getSize());
        done = true;
    });
    // Automation comes from a thread of its own, so it also reaches the plug-in while a restore holds this one.
    std::thread automation ([&]
    {
        for (int k = 0; ! done.load(); ++k)
        {
            // Values stay between 0.1 and 0.9, and the offset of 0.7 per parameter keeps them from
            // moving in step.
            for (size_t j = 0; j < automated.size(); ++j)
                automated[j]->setValueNotifyingHost (0.5f + 0.4f * (float) std::sin (0.1 * k + 0.7 * (double) j));
            juce::Thread::sleep (1);
        }
    });
    // This thread is the host's message thread: it dispatches until the restores are done.
    while (! done.load())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    // Joining comes after the dispatch loop, since a restore that waits for the message thread
    // could not finish while this thread is blocked in join(). The audio thread is stopped last
    // and before releaseResources, so no block is being rendered when the resources go.
    host.join();
    automation.join();
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;
    stop = true;
    audio.join();
    instance.releaseResources();
    settle();

    // Picks the state restored last: after 5 restores index 4 % 2 gives state 0, after 6 it is
    // state 1. At least one restore is required, which run ensures by calling this for a positive
    // number.
    const auto& last = values[(size_t) ((restores - 1) % 2)];
    const auto* bypass = instance.getBypassParameter();
    juce::StringArray differing;
    // The bypass and the automated parameters are left out, as the latter hold whatever the
    // automation wrote last. All others must show the values noted for the last state.
    for (int i = 0; i < params.size(); ++i)
        if (params[i] != bypass && std::find (automated.begin(), automated.end(), params[i]) == automated.end()
            && std::abs (params[i]->getValue() - last[(size_t) i]) > parameterTolerance)
            differing.add (params[i]->getName (256));
    info ("restores from another thread", juce::String (restores) + " in " + juce::String (seconds, 2) + " s, "
                                              + juce::String (blocks.load()) + " blocks rendered meanwhile");
    checks.check ("restores from another thread: " + juce::String (restores) + " restores while automating, the last one stays",
                  differing.isEmpty(), differing.size() > 0 ? juce::String (differing.size()) + " parameters differ, first "
                                                                  + quoted (differing[0]) : juce::String());
}

//==============================================================================
int run (const Options& options)
{
    // Returns the process exit code: 0 if all recorded checks passed, 1 otherwise. If nothing can
    // be loaded it prints the summary and returns early.
    Checks checks;
    // Written before the plug-in is created: it reads its preset folder once, when it is constructed.
    std::vector<ProgramPreset> presets;
    if (options.programs)
    {
        printLine ("Programs");
        presets = writeProgramPresets (checks);
    }

    juce::VST3PluginFormat format;

    printLine ("Loading " + options.bundle);
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, options.bundle);
    info ("classes found", juce::String (types.size()));
    for (auto* t : types)
        printDescription (*t);

    if (! checks.check ("load: plug-in class found", ! types.isEmpty(),
                        types.isEmpty() ? "JUCE found no VST3 audio class in " + options.bundle : juce::String()))
    {
        checks.summary();
        return 1;
    }

    // Starts with the first class and prefers one with the expected name. The pointer refers into
    // `types`, so that list has to stay alive as long as `chosen` is used. If no name matches,
    // checkIdentity reports it.
    const juce::PluginDescription* chosen = types.getFirst();
    for (auto* t : types)
        if (t->name == expectedName)
            chosen = t;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*chosen, sampleRate, blockSize, error);
    if (! checks.check ("load: instance created", instance != nullptr, error))
    {
        checks.summary();
        return 1;
    }
    settle();

    // This mode ends the run here, so the checks below are not made and the restores work on an
    // instance in its initial state.
    if (options.restores > 0)
    {
        checkStateRestoresFromAnotherThread (checks, *instance, options.restores);
        checks.summary();
        return checks.allPassed() ? 0 : 1;
    }

    printLine ("Instance");
    info ("name", quoted (instance->getName()));
    info ("vendor", quoted (chosen->manufacturerName));
    info ("version", quoted (chosen->version));
    info ("category", quoted (chosen->category));
    info ("accepts MIDI", yesNo (instance->acceptsMidi()));
    info ("produces MIDI", yesNo (instance->producesMidi()));
    printBuses (*instance);
    info ("latency before prepare", juce::String (instance->getLatencySamples()));
    info ("parameters", juce::String (instance->getParameters().size()));
    if (auto* bypass = instance->getBypassParameter())
        info ("host bypass parameter", juce::String (bypass->getParameterIndex()) + " " + quoted (bypass->getName (256)));
    else
        info ("host bypass parameter", "none");

    // These look at the instance as created, so they come before the steps that set parameters,
    // enable buses or choose programs.
    checkIdentity (checks, *chosen, *instance);
    checkBuses (checks, *instance);
    checkParameterRanges (checks, *instance, "when created");

    const int numParams = instance->getParameters().size();
    if (options.expectedParams)
        checks.check ("parameter count", numParams == *options.expectedParams,
                      "host sees " + juce::String (numParams) + ", expected " + juce::String (*options.expectedParams));

    {
        // The host's list must be the processor's own, in the same order: compare with a local instance.
        lumvar::LumvarAudioProcessor local;
        const auto& mine = local.getParameters();
        const auto& hosted = instance->getParameters();
        int firstMismatch = -1;
        // The loop runs over the processor's list, so parameters the host has beyond it are
        // accepted at the end. A hosted list that is too short counts as a mismatch at its first
        // missing index, shown as "-".
        for (int i = 0; i < mine.size() && firstMismatch < 0; ++i)
            if (i >= hosted.size() || hosted[i]->getName (128) != mine[i]->getName (128))
                firstMismatch = i;
        checks.check ("parameter order", firstMismatch < 0,
                      firstMismatch < 0 ? juce::String (mine.size()) + " parameters in the processor's order"
                                        : "first difference at " + juce::String (firstMismatch) + ": host \""
                                              + (firstMismatch < hosted.size() ? hosted[firstMismatch]->getName (128) : juce::String ("-"))
                                              + "\", processor \"" + mine[firstMismatch]->getName (128) + "\"");
    }

    if (options.listFile)
        checks.check ("parameter list written", writeParameterList (*instance, *options.listFile),
                      options.listFile->getFullPathName());

    // One continuous signal: the plain render takes the first half, the bypassed one the second,
    // so a latent plug-in's delay line carries over exactly as in a host.
    // An empty chain must pass the signal untouched; the default chain starts with a filter in slot 1.
    for (auto* p : instance->getParameters())
        if (p->getName (256) == "Slot 1 Type")
            p->setValueNotifyingHost (0.0f);
    // The layout is still the default stereo one here; the latency is read after settling, as it
    // may be reported by a message.
    instance->prepareToPlay (sampleRate, blockSize);
    settle();
    const int latency = instance->getLatencySamples();
    info ("latency after prepare", juce::String (latency) + " samples at 48 kHz / 512");
    // The upper limit gives the comparison below a meaning: at 96000 samples or more, each
    // expected sample of the first half would be silence.
    checks.check ("latency", latency >= 0 && latency < renderSamples, juce::String (latency) + " samples");

    const auto signal = makeSignal (2 * renderSamples);
    juce::AudioBuffer<float> out (2, 2 * renderSamples);
    out.clear();

    // Fills the first 96000 samples of `out`; the bypassed render below fills the other 96000.
    render (*instance, signal, out, 0, renderSamples, false);
    // The plug-in fades its input in over 20 ms after preparation; compare from when that has settled.
    const int settled = (int) (0.05 * sampleRate);
    // 0.05 s is 2400 samples, well past the 20 ms fade, which ends at 960. The length is shortened
    // by the same amount, so the range still ends with the first half.
    reportRender (checks, "render", compareDelayed (signal, out, settled, renderSamples - settled, latency), settled,
                  latency);

    // Bypass is requested both ways, through the parameter and through processBlockBypassed.
    // Without such a parameter the second alone is tested, and the check's name says so.
    auto* bypass = instance->getBypassParameter();
    if (bypass != nullptr)
        bypass->setValueNotifyingHost (1.0f);
    render (*instance, signal, out, renderSamples, renderSamples, true);
    // Unlike in checkLatentChain, no samples are skipped after the switch: the chain is empty, so
    // the delayed input must continue without a break, and its first samples come from the end of
    // the first half.
    reportRender (checks, bypass != nullptr ? "host bypass" : "host bypass (no bypass parameter)",
                  compareDelayed (signal, out, renderSamples, renderSamples, latency), renderSamples, latency);
    // Switched off again so that the checks below hear the chain.
    if (bypass != nullptr)
        bypass->setValueNotifyingHost (0.0f);
    instance->releaseResources();
    settle();

    // The calls down to checkStateRoundTrip share one instance and depend on each other's cleanup:
    // the first three set slot 1 to a type of their own and empty it at their end.
    // checkFullStateRoundTrip creates its own instances and is independent of this one.
    checkLatentChain (checks, *instance);
    checkSidechainDuck (checks, *instance);
    checkMidiOutput (checks, *instance);
    reportSlotControlDefault (*instance);
    checkStateRoundTrip (checks, *instance, format, *chosen);
    checkFullStateRoundTrip (checks, format, *chosen);
    checkEditorOpenClose (checks, *instance);

    // Last: a chosen program replaces the whole state the checks above rely on.
    if (options.programs && ! presets.empty())
        checkPrograms (checks, *instance, presets);
    // presets.size() is 0 if writing them failed, which the expected length of the program list
    // takes into account.
    if (options.programs && options.factoryPrograms.has_value())
        checkFactoryPrograms (checks, *instance, *options.factoryPrograms, (int) presets.size());

    checks.summary();
    return checks.allPassed() ? 0 : 1;
}
} // namespace
} // namespace lumvar::hostcheck

// Exit codes: 2 for a command line that can't be used, otherwise the 0 or 1 that run returns. A
// script can thus tell a wrong call from a failed check.
int main (int argc, char* argv[])
{
    juce::String error;
    const auto options = lumvar::hostcheck::parseOptions (argc, argv, error);
    if (! options)
    {
        // Goes to stderr, so the report on stdout stays free of usage text. The options are parsed
        // before JUCE is initialised, and a wrong call ends without loading anything.
        std::fprintf (stderr, "lumvara_hostcheck: %s\nusage: lumvara_hostcheck BUNDLE.vst3 [--expect-params N] "
                              "[--list-params FILE] [--programs [--factory-programs N]] [--restores N]\n",
                      error.toRawUTF8());
        return 2;
    }

    lumvar::test::internWindowManagerAtoms();
    // VST3 hosting needs a message thread; this one is it.
    juce::ScopedJuceInitialiser_GUI juceInit;
    // The plug-in instances are local to run, so they are destroyed before juceInit goes out of
    // scope and shuts the message system down.
    return lumvar::hostcheck::run (*options);
}
