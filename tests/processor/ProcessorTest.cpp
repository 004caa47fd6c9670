/*
 * Drives the processor as a host would, through its buses, program list, audio blocks, bypass and
 * saved state, and checks the results, mostly with exact comparisons. Tests share no processor:
 * one that needs an instance builds it directly or through ProcessorRig, which also renders whole
 * buffers. Setting a slot type or recording an undo step is finished by work on the message loop,
 * so those tests set a parameter, pump messages, and only then render or check. Audio checks skip
 * the start of the signal, where the input gain is still ramping, except where the bypass path is
 * tested.
 */
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using Set = juce::AudioChannelSet;

// An empty side and a disabled side give different layouts: nullopt leaves a single input bus,
// while Set::disabled() adds a second input bus that has no channels. The bus is dereferenced only
// after the check, so nullopt is a valid argument.
juce::AudioProcessor::BusesLayout layoutOf (Set in, Set out, std::optional<Set> side)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    if (side)
        layout.inputBuses.add (*side);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (Processor, IdentityMidiAndBuses)
{
    LumvarAudioProcessor p;
    EXPECT_EQ (p.getName(), "Lumvara");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_TRUE (p.producesMidi());
    EXPECT_FALSE (p.supportsMPE());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    ASSERT_EQ (p.getBusCount (true), 2);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
    // The side-chain exists but starts switched off, which is why the main bus still reports two
    // input channels below. Its stereo default is what enabling it gives, and the side-chain test
    // further down relies on that for its four-channel buffer.
    EXPECT_FALSE (p.getBus (true, 1)->isEnabled());
    EXPECT_EQ (p.getBus (true, 1)->getDefaultLayout(), Set::stereo());
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (Processor, AcceptsOnlyStereoMainBusesAndAModestSidechain)
{
    LumvarAudioProcessor p;
    struct Case { Set in, out; std::optional<Set> side; bool ok; const char* what; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), std::nullopt, true, "no side-chain bus" },
        { Set::stereo(), Set::stereo(), Set::disabled(), true, "side-chain off" },
        { Set::stereo(), Set::stereo(), Set::mono(), true, "mono side-chain" },
        { Set::stereo(), Set::stereo(), Set::stereo(), true, "stereo side-chain" },
        { Set::stereo(), Set::stereo(), Set::create5point0(), false, "five-channel side-chain" },
        { Set::mono(), Set::stereo(), std::nullopt, false, "mono main input" },
        { Set::stereo(), Set::mono(), std::nullopt, false, "mono main output" },
        { Set::disabled(), Set::stereo(), std::nullopt, false, "no main input" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (c.in, c.out, c.side)), c.ok) << c.what;
}

TEST (Processor, ProgramListFallsBackToInit)
{
    LumvarAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0); // no preset is current: the "Init" program after the presets
    EXPECT_EQ (p.getProgramName (-1), "Init");
    // With one program, index 1 is one past the end and -1 is before the start; both must give a
    // name rather than read out of range.
    EXPECT_EQ (p.getProgramName (p.getNumPrograms()), "Init");
    EXPECT_EQ (p.getProgramName (0), "Init");
}

TEST (Processor, TransportStartsAt120BpmInFourFour)
{
    LumvarAudioProcessor p;
    EXPECT_EQ (p.tempo.bpm.load(), 120.0);
    EXPECT_EQ (p.tempo.beatsPerBar.load(), 4.0);
    EXPECT_FALSE (p.tempo.playing.load());
    EXPECT_FALSE (p.tempo.ppqValid.load());
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (Processor, TreesAreBuiltOnTheirOwnProcessors)
{
    LumvarAudioProcessor p;
    EXPECT_EQ (p.stateTree.state.getType().toString(), "LumvarState");
    EXPECT_EQ (p.effectTree.state.getType().toString(), "LumvarEffects");
    EXPECT_EQ (&p.effectTree.processor, &p.effectParameterHost);
    EXPECT_EQ (p.effectParameterHost.getName(), "Lumvara Effects");
    // Both trees record into one undo manager, so slot and state edits share a single history and
    // undo in the order they were made.
    EXPECT_EQ (p.stateTree.undoManager, &p.undoManager);
    EXPECT_EQ (p.effectTree.undoManager, &p.undoManager);
    // The host lists only the state tree.
    EXPECT_EQ (p.getParameters().size(), (int) p.stateTree.state.getNumChildren());
}

TEST (Processor, PassesAudioThroughUnchangedWithoutAllocating)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        ProcessorRig rig (rate, 256);
        rig.set ("slot.0.type", 0.0f); // no effect anywhere
        // The slot type change is finished on the message loop. Pumping here keeps that work out
        // of the allocation count taken below.
        pumpMessages (20);
        const auto input = makeSignal (Signal::sine, 4096, rate, 440.0, 0.5f);
        juce::AudioBuffer<float> output;
        {
            // The counter lives only for this inner scope, so the buffer copies made for the
            // comparison below are not counted. The output is declared outside it to outlive the
            // scope.
            ScopedAllocationCounter allocations;
            output = rig.render (input);
            // render() itself allocates only its output buffer up front.
            EXPECT_LE (allocations.count(), 2u) << rate;
        }
        // The input gain ramps in from silence over 20 ms after preparation.
        const int settled = (int) (0.02 * rate) + 1;
        // Both copies are silenced over the same stretch, so the ramp contributes no difference
        // and the rest must match bit for bit. At 48 kHz that is 961 samples of the 4096.
        auto settledInput = input;
        settledInput.clear (0, settled);
        output.clear (0, settled);
        EXPECT_EQ (maxAbsDifference (settledInput, output), 0.0f) << rate;

        EXPECT_EQ (countNonFinite (output), 0);
        // A sampled sine need not land on its crest. At 44.1 kHz the nearest sample is at most
        // about 0.031 radians away, which lowers a 0.5 peak by roughly 0.00025, inside the
        // tolerance.
        EXPECT_NEAR (rig.processor().inputPeak[0].load(), 0.5f, 1e-3f);
        EXPECT_NEAR (rig.processor().outputPeak[1].load(), 0.5f, 1e-3f);
    }
}

TEST (Processor, InputGainScalesAndAtRestAtUnityLeavesEverySampleAsItIs)
{
    ProcessorRig rig (48000.0, 64);
    rig.set ("slot.0.type", 0.0f);
    pumpMessages (20);
    const int settle = 4800; // past the 20 ms ramp
    auto input = makeSignal (Signal::noise, settle + 512, rig.sampleRate());
    // A sample below the smallest normal float: a multiplying stage would flush it to zero.
    input.setSample (0, settle + 7, 1.0e-41f);

    struct Case { float db; };
    // One rig runs all cases in turn, so unity is reached once from below and once from above.
    // Each render starts with the gain still moving from the previous case; the 4800 skipped
    // samples, 100 ms at 48 kHz, cover that.
    for (const Case c : { Case { -6.0f }, Case { 0.0f }, Case { 9.5f }, Case { 0.0f } })
    {
        rig.set ("input_gain", c.db);
        const auto output = rig.render (input);
        // For -6 dB this is about 0.501. It is computed in single precision because the products
        // are compared exactly, so rounding it differently would fail the test.
        const float gain = std::pow (10.0f, c.db / 20.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settle; i < input.getNumSamples(); ++i)
            {
                const float expected = c.db == 0.0f ? input.getSample (ch, i) : input.getSample (ch, i) * gain;
                // Away from unity a product below the smallest normal float may be flushed to
                // zero, so it is not compared. At 0 dB nothing is skipped, and the tiny sample
                // planted above must come back intact.
                if (c.db != 0.0f && std::abs (expected) < std::numeric_limits<float>::min())
                    continue;
                ASSERT_EQ (output.getSample (ch, i), expected) << c.db << " dB, channel " << ch << ", sample " << i;
            }
    }
}

TEST (Processor, LevelsMeasureEachPeakAndTheMeanSquareInOnePass)
{
    struct Case
    {
        int samples, channels;
        bool withNaN, cleared;
    };
    // The lengths include a lone sample, odd sizes and an empty block. The 17-sample case measures
    // one channel of a two-channel buffer, so the second channel's peak must read 0 although it
    // holds noise.
    const Case cases[] = { { 64, 2, false, false }, { 1, 2, false, false }, { 17, 1, false, false },
                           { 100, 2, true, false }, { 333, 2, false, true }, { 0, 2, false, false } };
    for (const auto& c : cases)
    {
        auto buffer = makeSignal (Signal::noise, c.samples, 48000.0, 1000.0, 0.5f, 2);
        if (c.samples > 0)
            buffer.setSample (0, c.samples - 1, -0.75f); // the loudest sample, last, in the part after the lanes
        if (c.withNaN)
            buffer.setSample (1, 3, std::numeric_limits<float>::quiet_NaN());
        if (c.cleared)
            buffer.clear();

        // Starting at -1, which no peak can be, shows up any entry the call leaves unwritten,
        // including the one for an unmeasured channel.
        float peaks[2] = { -1.0f, -1.0f };
        const float mean = LumvarAudioProcessor::measureLevels (buffer, c.channels, peaks);
        double sum = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            float expectedPeak = 0.0f;
            // A NaN sample is left out of the peak but still enters the sum, so one bad sample
            // keeps the peak usable while turning the mean into NaN.
            for (int i = 0; i < c.samples; ++i)
                if (ch < c.channels && ! std::isnan (buffer.getSample (ch, i)))
                    expectedPeak = std::max (expectedPeak, std::abs (buffer.getSample (ch, i)));
            EXPECT_EQ (peaks[ch], expectedPeak) << c.samples << " samples, channel " << ch;
            for (int i = 0; ch < c.channels && i < c.samples; ++i)
                sum += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
        }
        if (c.withNaN)
        {
            EXPECT_TRUE (std::isnan (mean));
            // NaN compares unequal even to itself, so the two checks below could not pass for this
            // case.
            continue;
        }
        // The mean is taken over samples and channels together: 64 stereo samples divide by 128,
        // 17 mono samples by 17. An empty block must give 0, not 0 divided by 0.
        EXPECT_NEAR (mean, c.samples > 0 ? sum / (c.channels * c.samples) : 0.0, 1.0e-6) << c.samples;
        EXPECT_EQ (LumvarAudioProcessor::meanSquare (buffer, c.channels), mean) << c.samples;
    }
}

TEST (Processor, BypassSwitchAndHostBypassPassTheInputAndDropMidi)
{
    ProcessorRig rig;
    auto& p = rig.processor();
    const auto input = makeSignal (Signal::noise, 512, rig.sampleRate());

    for (const bool viaHost : { false, true })
    {
        // The switch is turned off for the host's pass, so there only processBlockBypassed can
        // account for the untouched signal.
        rig.set ("bypass", viaHost ? 0.0f : 1.0f);
        auto buffer = input;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 10);
        if (viaHost)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        // No leading samples are skipped: bypass has to pass the block from its first sample,
        // without the input gain's ramp.
        EXPECT_EQ (maxAbsDifference (input, buffer), 0.0f) << viaHost;
        EXPECT_TRUE (midi.isEmpty()) << viaHost;
        EXPECT_EQ (p.outputPeak[0].load(), p.inputPeak[0].load());
    }
}

TEST (Processor, SidechainChannelsNeverReachTheOutput)
{
    LumvarAudioProcessor p;
    // The bus is enabled before prepareToPlay, so preparation already sees four input channels.
    ASSERT_TRUE (p.getBus (true, 1)->enable (true));
    p.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (4, 128);
    buffer.clear();
    // Channels 0 and 1 are the silent main input and 2 and 3 the side-chain. Processing is in
    // place, so anything other than zero in the first two afterwards has leaked across.
    for (int ch = 2; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.25f, 128);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 128), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 128), 0.0f);
}

TEST (Processor, StateRoundTripsIntoAFreshInstance)
{
    LumvarAudioProcessor a;
    auto set = [] (LumvarAudioProcessor& p, const char* id, float v)
    {
        auto* param = findParameter (p, id);
        // A failed ASSERT inside the lambda returns from the lambda only; the test itself carries
        // on and reports further failures.
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    };
    set (a, "input_gain", -6.5f);
    set (a, "slot.3.type", 8.0f);
    set (a, "split.2.crossover.1", 4000.0f);
    set (a, "trigger.holdOff", 250.0f);
    pumpMessages (50); // the type change rebuilds the graph and rebinds the slot controls

    juce::MemoryBlock blob;
    a.getStateInformation (blob);
    LumvarAudioProcessor b;
    b.setStateInformation (blob.getData(), (int) blob.getSize());

    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        auto* other = findParameter (b, ranged->getParameterID());
        ASSERT_NE (other, nullptr);
        // These parameters must exist in the second instance, but their values are not compared.
        if (isEmptySlotSwitch (a, ranged->getParameterID()))
            continue;
        EXPECT_FLOAT_EQ (other->getValue(), ranged->getValue()) << ranged->getParameterID();
    }
}

TEST (Processor, RejectsForeignOrOutOfRangeStatesUntouched)
{
    // Builds the smallest state that shows whether it was applied: a root tag, an optional version
    // and one input_gain of 12 dB, wrapped in the binary form that hosts store.
    auto blobOf = [] (const juce::String& tag, std::optional<int> version)
    {
        juce::XmlElement xml (tag);
        if (version)
            xml.setAttribute ("stateVersion", *version);
        auto* param = xml.createNewChildElement ("PARAM");
        param->setAttribute ("id", "input_gain");
        param->setAttribute ("value", 12.0);
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        return blob;
    };
    struct Case { juce::MemoryBlock blob; bool accepted; const char* what; };
    // Versions 5 and 15 are the ends of the accepted range, and 4 and 16 lie just outside it.
    const Case cases[] = {
        { blobOf ("LumvarState", 15), true, "current version" },
        { blobOf ("LumvarState", 5), true, "oldest version" },
        { blobOf ("LumvarPreset", 15), false, "preset root" },
        { blobOf ("LumvarState", 4), false, "too old" },
        { blobOf ("LumvarState", 16), false, "too new" },
        { blobOf ("LumvarState", std::nullopt), false, "no version" },
        { juce::MemoryBlock ("\x01\x02\x03", 3), false, "three bytes" },
        { juce::MemoryBlock(), false, "empty" },
    };
    for (const auto& c : cases)
    {
        // A new processor for each case starts at the 0 dB default, so a refused state leaves 0
        // and an earlier accepted one cannot carry over.
        LumvarAudioProcessor p;
        p.setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_FLOAT_EQ (findParameter (p, "input_gain")->convertFrom0to1 (findParameter (p, "input_gain")->getValue()),
                         c.accepted ? 12.0f : 0.0f)
            << c.what;
    }
}

TEST (Processor, AFreshSessionHasNothingToUndo)
{
    // The parameter trees' first write of every value into their state must not become an undo step.
    LumvarAudioProcessor p;
    // The trees copy parameter values into their state from a timer on the message thread, so the
    // loop must run before the absence of undo steps means anything.
    lumvar::test::pumpMessages (700);
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_EQ (p.undoManager.getNumActionsInCurrentTransaction(), 0);

    // A real edit afterwards is still recorded.
    p.undoManager.beginNewTransaction ("Edit");
    auto* gain = p.stateTree.getParameter ("output_gain");
    // The value is normalised, a quarter of the way along the range, not decibels. The undo step
    // appears only once the timer has copied it into the tree, hence the second pump.
    gain->setValueNotifyingHost (0.25f);
    lumvar::test::pumpMessages (700);
    EXPECT_TRUE (p.undoManager.canUndo());
}
