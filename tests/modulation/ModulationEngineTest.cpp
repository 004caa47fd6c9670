/*
 * Drives a whole processor's modulation engine: tests set parameters, call process with a
 * sub-block length and a full-pass flag, then read what the targets publish. Changes are picked up
 * by passes, so values are read after process, and a changed slot type needs a full pass before
 * its targets are parked or unparked. Routes, sequencer rows, LFOs and envelopes all act on these
 * targets. Several later tests run a second engine or a twin envelope that does the work in full
 * beside the normal one and demand bit-equal results, which guards the work the engine skips when
 * nothing has moved.
 */
#include "modulation/ModulationEngine.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
float published (LumvarAudioProcessor& p, const juce::String& id) { return p.modulation.valuePointer (id)->load(); }

// The destination is resolved to a target index here because a route carries both, and the matrix
// stores the index as it is given. The result is the route's index, or -1 when the matrix is full.
int addLfoRoute (LumvarAudioProcessor& p, int lfo, const juce::String& dest, float amount)
{
    ModMatrix::Route route;
    route.sourceKind = ModMatrix::lfoSource;
    route.sourceIndex = lfo;
    route.dest = dest;
    route.targetIndex = p.modulation.targetIndex (dest);
    route.amount = amount;
    return p.modulation.getMatrix().addRoute (route);
}
} // namespace

TEST (ModulationTargets, WhichParametersGetTargetsAndHow)
{
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    // A parameter outside the slots has slot -1 and type -1, so no change of a slot's effect can
    // park it.
    auto* rate = engine.findTarget ("lfo0.rate");
    ASSERT_NE (rate, nullptr);
    EXPECT_EQ (rate->slot, -1);
    EXPECT_EQ (rate->scaleKind, 0);
    EXPECT_EQ (rate->type, -1);
    EXPECT_FALSE (rate->parked.load());

    auto* band = engine.findTarget ("slot.3.eq.band2.freq");
    ASSERT_NE (band, nullptr);
    EXPECT_EQ (band->slot, 3);
    EXPECT_EQ (band->type, 1);
    EXPECT_EQ (band->scaleKind, 1);
    EXPECT_FALSE (band->isMain);
    EXPECT_TRUE (engine.findTarget ("slot.3.filterclean.cutoff")->isMain);
    EXPECT_EQ (engine.findTarget ("slot.0.pitch.pitch")->scaleKind, 2);
    EXPECT_EQ (engine.findTarget ("slot.0.spshift.scale")->scaleKind, 3);

    // Some parameters have no target at all, so a lookup by id can give null and callers have to
    // allow for that.
    EXPECT_EQ (engine.findTarget ("slot.0.ctl.0"), nullptr);
    EXPECT_EQ (engine.numTargets(), 797 - 216 + 9387);
    EXPECT_TRUE (engine.findTarget ("slot.4.enabled")->isSwitch);
    // Slot ids end at 8, so slot.9 is rejected although its text has the same form.
    EXPECT_TRUE (ModulationEngine::isSlotEnabledId ("slot.8.enabled"));
    EXPECT_FALSE (ModulationEngine::isSlotEnabledId ("slot.9.enabled"));

    // Only slot 0 holds an effect (the clean filter): its targets are live, every other effect target parked.
    for (int i = 0; i < engine.numTargets(); ++i)
    {
        auto& t = engine.targetAt (i);
        // A negative type marks a target that belongs to no effect and is live whatever the slots
        // hold. Effect targets exist for a slot even while it is empty, as the eq band of slot 3
        // above shows, so parking is what separates the ones in use from the rest.
        const bool live = t.type < 0 || (t.slot == 0 && t.type == (int) pid::filterclean);
        EXPECT_EQ (t.parked.load(), ! live) << t.id;
    }
    EXPECT_EQ (engine.slotType (0), 2);
    EXPECT_EQ (engine.slotType (1), 0);
    // An index past the last slot reads as 0, the same as an empty slot.
    EXPECT_EQ (engine.slotType (9), 0);
}

TEST (ModulationTargets, SlotTypeChangeParksAndUnparksOnTheNextFullPass)
{
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    // Type 7 makes the sat targets of the slot live and type 6 the comp targets, as the checks
    // below show.
    setParameter (p, "slot.2.type", 7.0f);
    engine.process (64, true);
    EXPECT_FALSE (engine.findTarget ("slot.2.sat.drive")->parked.load());
    setParameter (p, "slot.2.type", 6.0f);
    engine.process (64, false);
    EXPECT_FALSE (engine.findTarget ("slot.2.sat.drive")->parked.load()); // waits for the full pass
    engine.process (64, true);
    EXPECT_TRUE (engine.findTarget ("slot.2.sat.drive")->parked.load());
    EXPECT_FALSE (engine.findTarget ("slot.2.comp.threshold")->parked.load());
    EXPECT_FALSE (engine.findTarget ("slot.0.filterclean.cutoff")->parked.load());
}

TEST (ModulationTargets, UnmodulatedTargetsPublishTheirParameterValues)
{
    LumvarAudioProcessor p;
    setParameter (p, "slot.0.mix", 37.5f);
    setParameter (p, "slot.0.law", 2.0f);
    setParameter (p, "slot.0.enabled", 0.0f);
    p.modulation.process (128, true);
    EXPECT_FLOAT_EQ (published (p, "slot.0.mix"), 37.5f);
    EXPECT_FLOAT_EQ (published (p, "slot.0.law"), 2.0f);
    EXPECT_FLOAT_EQ (published (p, "slot.0.enabled"), 0.0f);
    // Asking twice gives the same pointer, so a caller can keep it. The pair is first requested
    // after the pass and still has to hold the published value at once, since no stereo offset is
    // set.
    auto* pair = p.modulation.stereoValues ("slot.0.filterclean.cutoff");
    EXPECT_EQ (pair, p.modulation.stereoValues ("slot.0.filterclean.cutoff"));
    EXPECT_EQ ((*pair)[0].load(), published (p, "slot.0.filterclean.cutoff"));
}

TEST (ModulationRoutes, LfoRoutesAddInNormalisedSpaceAndClamp)
{
    struct Case { int shape; float phase; float amount; float startNormalised; float expected; };
    // Square gives +1 for phase < 0.5 and -1 after it.
    const Case cases[] = {
        { 4, 0.0f, 0.5f, 0.75f, 1.0f }, { 4, 0.5f, 0.5f, 0.75f, 0.25f }, { 4, 0.0f, -0.25f, 0.5f, 0.25f },
        { 4, 0.5f, 1.0f, 0.3f, 0.0f },
    };
    for (const auto& c : cases)
    {
        LumvarAudioProcessor p;
        setParameter (p, "lfo0.shape", (float) c.shape);
        setParameter (p, "lfo0.phase", c.phase);
        // At 0.05 Hz the single sample processed below moves the phase by about a millionth of a
        // cycle, so the square stays on the side chosen by the start phase.
        setParameter (p, "lfo0.rate", 0.05f);
        auto* gain = findParameter (p, "slot.0.gain");
        gain->setValueNotifyingHost (c.startNormalised);
        // The route adds amount times LFO output to the parameter's normalised position: 0.75 +
        // 0.5 = 1.25 clamps to 1, 0.75 - 0.5 gives 0.25, and 0.3 - 1 = -0.7 clamps to 0.
        ASSERT_GE (addLfoRoute (p, 0, "slot.0.gain", c.amount), 0);
        p.modulation.process (0, true); // publishes the LFO settings
        p.modulation.process (1, true);
        auto* t = p.modulation.findTarget ("slot.0.gain");
        // The target publishes in the parameter's own units, so the value is converted back before
        // it is compared with the normalised expectation.
        EXPECT_NEAR (t->toNormalised (t->value.load()), c.expected, 1e-4f) << c.shape << " " << c.phase;
    }
}

TEST (ModulationRoutes, SixtyFifthRouteIsRefusedAndProcessingAllocatesNothing)
{
    LumvarAudioProcessor p;
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (addLfoRoute (p, i % 8, "slot.0.mix", 0.01f), i);
    EXPECT_EQ (addLfoRoute (p, 0, "slot.0.mix", 0.5f), -1);
    p.modulation.addSequencerRow ("slot.0.filterclean.cutoff");
    // Counting starts once the routes and the row are in place, since setting them up may
    // allocate. The loop runs one full pass to three partial ones, so both kinds are covered with
    // a full matrix.
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 50; ++i)
        p.modulation.process (64, i % 4 == 0);
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (ModulationRoutes, MagnitudeScalesEverySlotsMix)
{
    LumvarAudioProcessor p;
    setParameter (p, "magnitude", 50.0f);
    setParameter (p, "slot.3.mix", 80.0f);
    p.modulation.process (64, true);
    // 80 * 50 / 100 = 40. Only the published mix is scaled; the parameter stays at 80, which is
    // why raising the magnitude brings the old value back.
    EXPECT_FLOAT_EQ (published (p, "slot.3.mix"), 40.0f);
    setParameter (p, "magnitude", 100.0f);
    p.modulation.process (64, true);
    EXPECT_FLOAT_EQ (published (p, "slot.3.mix"), 80.0f);
}

TEST (ModulationRoutes, GateRowsOnEnabledSwitchesFollowOccupiedSlots)
{
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    setParameter (p, "slot.5.type", 8.0f);
    setParameter (p, "slot.2.type", 9.0f);
    // Rows come out in slot order, not in the order the types were set. Slot 0 counts too, because
    // a new processor already holds the clean filter there.
    engine.syncGateRows();
    auto& seq = engine.getSequencer();
    ASSERT_EQ (seq.rowCount(), 3);
    EXPECT_EQ (seq.getRow (0, 0).dest, "slot.0.enabled");
    EXPECT_EQ (seq.getRow (1, 0).dest, "slot.2.enabled");
    EXPECT_EQ (seq.getRow (2, 0).dest, "slot.5.enabled");

    const int row = engine.addSequencerRow ("slot.4.enabled");
    // A second request for the same destination returns the existing row instead of adding a
    // duplicate.
    EXPECT_EQ (engine.addSequencerRow ("slot.4.enabled"), row);
    // The new row has to look the same in each scene, so that switching scenes before any edit
    // changes nothing.
    for (int scene = 0; scene < Sequencer::numScenes; ++scene)
    {
        const auto r = seq.getRow (row, scene);
        EXPECT_TRUE (r.gate);
        EXPECT_EQ (r.division, 2);
        EXPECT_EQ (r.length, 16);
        for (float step : r.steps)
            EXPECT_EQ (step, 1.0f);
    }
    EXPECT_EQ (engine.addSequencerRow ("no.such.parameter"), -1);

    // Emptying a slot takes its gate row away, but through syncGateRows, which is called again
    // after the type change.
    setParameter (p, "slot.2.type", 0.0f);
    engine.syncGateRows();
    EXPECT_LT (seq.findRow ("slot.2.enabled"), 0);
}

TEST (ModulationRoutes, SwappingSlotsMovesRouteDestinationsAndEnvelopeSources)
{
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    addLfoRoute (p, 0, "slot.1.sat.drive", 0.5f);
    // Slot envelopes are numbered slot * 2 + envelope, so this source is 4 * 2 + 1 = 9 and becomes
    // 1 * 2 + 1 = 3 after the swap.
    engine.addSlotEnvelopeRoute ("slot.4.sat.drive", 1, 0.3f);
    // The destination's slot decides which envelope drives the route. input_gain lies in no slot,
    // so the route is refused.
    EXPECT_EQ (engine.addSlotEnvelopeRoute ("input_gain", 0, 0.3f), -1);
    // Swapping a slot with itself must leave the routes as they are.
    engine.swapSlotReferences (1, 1);
    EXPECT_EQ (engine.getMatrix().getRoute (0).dest, "slot.1.sat.drive");
    // Destination text, target index and envelope source have to move together; otherwise a route
    // would name one target and point at another, or take its envelope from the wrong slot.
    engine.swapSlotReferences (1, 4);
    EXPECT_EQ (engine.getMatrix().getRoute (0).dest, "slot.4.sat.drive");
    EXPECT_EQ (engine.getMatrix().getRoute (0).targetIndex, engine.targetIndex ("slot.4.sat.drive"));
    EXPECT_EQ (engine.getMatrix().getRoute (1).dest, "slot.1.sat.drive");
    EXPECT_EQ (engine.getMatrix().getRoute (1).sourceIndex, 3);
}

TEST (ModulationRoutes, GlideStereoAndDrift)
{
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    engine.prepare (48000.0, 512);
    setParameter (p, "slot.0.stereo", 300.0f);
    // The pair is requested before the pass, so that the pass fills it with the shifted values.
    auto* pair = engine.stereoValues ("slot.0.filterclean.cutoff");
    auto* t = engine.findTarget ("slot.0.filterclean.cutoff");
    engine.process (64, true);
    const float b = t->toNormalised (t->value.load());
    // A stereo setting of 300 shifts the two channels by 0.25 of the normalised range in opposite
    // directions around the target's own value. Each is clamped at its end of the range, hence
    // jmin and jmax.
    EXPECT_NEAR (t->toNormalised ((*pair)[0].load()), juce::jmin (1.0f, b + 0.25f), 1e-4f);
    EXPECT_NEAR (t->toNormalised ((*pair)[1].load()), juce::jmax (0.0f, b - 0.25f), 1e-4f);

    // Drift moves the type's main parameter by at most 15 % of its range.
    setParameter (p, "slot.0.drift", 100.0f);
    // 2000 passes of 480 samples are 20 s at 48 kHz, time enough for the drift to wander. The
    // lower bound shows that it moved at all, and the upper one adds a little for rounding.
    // Distances are taken from b, which was read before the drift was turned on.
    float widest = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        engine.process (480, true);
        widest = juce::jmax (widest, std::abs (t->toNormalised (t->value.load()) - b));
    }
    EXPECT_GT (widest, 0.001f);
    EXPECT_LE (widest, 0.15f + 1e-4f);
}

TEST (ModulationRoutes, ADrawnEnvelopeIsCurrentForItsRoutesAndWatchersAndKeepsItsPhaseWithout)
{
    // One engine's envelope is watched throughout; the other's gains its first reader at block 10, a route or a
    // watch. Until then nothing reads its output, yet from then on both must show the same phase and value.
    for (const bool byRoute : { true, false })
    {
        LumvarAudioProcessor read, unread;
        for (auto* p : { &read, &unread })
            p->modulation.prepare (48000.0, 512);
        read.modulation.envelope (0).addOutputWatch();
        for (int block = 0; block < 20; ++block)
        {
            // The reader is added before this block is processed, so the output must be current in
            // the same block, not one later.
            if (block == 10)
            {
                // Slot 0 with envelope 0 is envelope index 0, the one compared below.
                if (byRoute)
                    ASSERT_GE (unread.modulation.addSlotEnvelopeRoute ("slot.0.filterclean.cutoff", 0, 0.5f), 0);
                else
                    unread.modulation.envelope (0).addOutputWatch();
            }
            for (auto* p : { &read, &unread })
                p->modulation.process (512, true);
            const auto& a = read.modulation.envelope (0);
            const auto& b = unread.modulation.envelope (0);
            ASSERT_EQ (a.getPhase(), b.getPhase()) << "block " << block;
            // The output must belong to the phase the block has just reached, not to the one it
            // started from.
            ASSERT_EQ (a.getOutput(), a.valueAt (a.getPhase())) << "block " << block;
            // Until block 10 nothing reads this output and it may be out of date, so only the
            // phase is compared before then.
            if (block >= 10)
                ASSERT_EQ (b.getOutput(), a.getOutput()) << (byRoute ? "route" : "watch") << ", block " << block;
        }
        // If the output stayed at 0, the comparisons above would hold without showing anything.
        EXPECT_GT (read.modulation.envelope (0).getOutput(), 0.0f);
    }
}

TEST (ModulationEnvelopes, AnEnvelopeNothingMovedAdvancesExactlyAsAFullRunWould)
{
    // The engine's envelopes against twins bound to the same parameters and transport, run in full every
    // sub-block. Between steps the parameters, tempo, transport and curve move, some of them between the
    // sub-blocks of one block; every phase, timing and read output must stay bit for bit the same.
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    engine.prepare (48000.0, 512);
    // Indices are slot * 2 + envelope: 0 is the first envelope of slot 0 and 3 the second of slot
    // 1. They must match the bind calls (0, 0) and (1, 1) and the prefixes built below.
    constexpr int watchedIndex = 0, unwatchedIndex = 3;
    SlotEnvelope watchedTwin, unwatchedTwin;
    watchedTwin.bind (0, 0, engine, p.tempo);
    unwatchedTwin.bind (1, 1, engine, p.tempo);
    for (auto* twin : { &watchedTwin, &unwatchedTwin })
        twin->prepare (48000.0, 512);
    engine.envelope (watchedIndex).addOutputWatch();

    const auto both = [] (const char* suffix) { return std::vector<juce::String> { slotEnvelopePrefix (0, false) + suffix,
                                                                                   slotEnvelopePrefix (1, true) + suffix }; };
    // The engine's envelopes and the twins follow the same parameters, so setting both ids once
    // reaches all four.
    const auto set = [&] (const char* suffix, float value)
    {
        for (const auto& id : both (suffix))
            setParameter (p, id, value);
    };
    // A curve is not a parameter and does not reach the twin by itself, so the step that uses this
    // sets it on the envelope and on its twin.
    const SlotEnvelope::CurveNode ramp[] = { { 0.0f, 0.2f, 0.5f, 0 }, { 0.7f, 0.9f, -0.3f, 1 }, { 1.0f, 0.1f, 0.0f, 2 } };

    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool betweenSubBlocks = false;   // the change lands after the first sub-block of the block
        bool randomOutput = false;       // each envelope draws its own random values
    };
    // State carries over from step to step, so the order matters. The free-run step, for example,
    // means something only because the song was set playing before it.
    const Step steps[] = {
        { "as built", [] {} },
        { "rate", [&] { set ("rate", 20.0f); } },
        { "rate between sub-blocks", [&] { set ("rate", 14.0f); }, true },
        { "tempo", [&] { p.tempo.bpm = 97.0; } },
        { "beats per bar", [&] { p.tempo.beatsPerBar = 7.0; } },
        { "tempo between sub-blocks", [&] { p.tempo.bpm = 133.0; }, true },
        { "song position, playing", [&] { p.tempo.ppqValid = true; p.tempo.playing = true; p.tempo.ppq = 3.25; } },
        { "song position, stopped", [&] { p.tempo.playing = false; } },
        { "song position, playing at another rate", [&] { set ("rate", 10.0f); p.tempo.playing = true; } },
        { "free rate", [&] { set ("rate", 36.0f); set ("freeRate", 3.7f); } },
        { "free run over the song", [&] { set ("freeRun", 1.0f); } },
        { "free rate between sub-blocks", [&] { set ("freeRate", 0.9f); }, true },
        { "new curve", [&] { engine.envelope (watchedIndex).setNodes (ramp, 3); watchedTwin.setNodes (ramp, 3); } },
        { "random", [&] { set ("mode", 3.0f); }, false, true },
        { "drawn again", [&] { set ("mode", 0.0f); set ("freeRun", 0.0f); set ("rate", 20.0f); } },
        { "no song position", [&] { p.tempo.ppqValid = false; } },
    };

    // 64 + 1 + 333 + 114 = 512, the prepared block length. Uneven lengths, down to a single
    // sample, expose a phase step that was computed for one length and reused for another.
    const int subBlocks[] = { 64, 1, 333, 114 };
    for (const auto& step : steps)
    {
        if (! step.betweenSubBlocks)
            step.change();
        for (int block = 0; block < 6; ++block)
        {
            int start = 0;
            for (int n : subBlocks)
            {
                // Waiting for block 2 gives the envelopes two undisturbed blocks first. start is
                // 64 only after the first sub-block, so the change falls behind the full pass and
                // meets a partial one.
                if (step.betweenSubBlocks && block == 2 && start > 0 && start == subBlocks[0])
                    step.change();
                SubBlockContext context;
                context.start = start;
                context.numSamples = n;
                // Only the sub-block at the start of the block is a full pass, as in normal
                // running.
                context.fullPass = start == 0;
                engine.process (context);
                // The twins get the same length and trigger as the engine and run before the song
                // position is moved on, so both sides see the same transport.
                for (auto* twin : { &watchedTwin, &unwatchedTwin })
                    twin->process (n, 0.0f, context.trigger);
                // The position counts quarter notes and moves only while the song plays. At 133
                // bpm, 64 samples add 64 * 133 / 60 / 48000, about 0.003.
                if (p.tempo.ppqValid.load() && p.tempo.playing.load())
                    p.tempo.ppq = p.tempo.ppq.load() + n * p.tempo.bpm.load() / 60.0 / 48000.0;
                start += n;

                for (const auto& [index, twin] : { std::pair { watchedIndex, &watchedTwin }, std::pair { unwatchedIndex, &unwatchedTwin } })
                {
                    const auto& e = engine.envelope (index);
                    ASSERT_EQ (e.getPhase(), twin->getPhase()) << step.what << ", envelope " << index << ", block " << block;
                    ASSERT_EQ (e.getBlockStartPosition(), twin->getBlockStartPosition()) << step.what << ", block " << block;
                    ASSERT_EQ (e.getCyclesPerSample(), twin->getCyclesPerSample()) << step.what << ", block " << block;
                }
                if (! step.randomOutput)
                {
                    // Only the watched envelope is compared here. Nothing reads the output of the
                    // other one, so it need not be current.
                    ASSERT_EQ (engine.envelope (watchedIndex).getOutput(), watchedTwin.getOutput()) << step.what << ", block " << block;
                }
            }
        }
    }
    // Two phases that both stayed at 0 would also have matched, so the phase must have moved.
    EXPECT_NE (engine.envelope (watchedIndex).getPhase(), 0.0f);
}

TEST (PitchScales, SnapsTowardZeroFirst)
{
    struct Case { int semitone, scale, expected; };
    // In scale 1 a semitone of 6 goes to 5 rather than 7, and -6 goes to -5, so the rule mirrors
    // around zero. Scale 0 and the unknown scale 99 leave the semitone unchanged.
    const Case cases[] = { { 6, 1, 5 }, { -6, 1, -5 }, { 1, 12, 0 }, { 7, 0, 7 }, { 13, 13, 12 }, { 4, 99, 4 } };
    for (const auto& c : cases)
        EXPECT_EQ (ModulationEngine::snapToScale (c.semitone, c.scale), c.expected) << c.semitone << " " << c.scale;
    EXPECT_EQ (ModulationEngine::scaleStepRange (1), 24.0f);
    EXPECT_EQ (ModulationEngine::scaleStepRange (9), 48.0f);
    // An offset of 1 at full amount gives 12 steps, half of the 24-step range of scale 1, and the
    // next line turns 12 steps back into 1.0.
    EXPECT_EQ (ModulationEngine::pitchOffsetSteps (1.0f, 1.0f, 1), 12.0f);
    EXPECT_EQ (ModulationEngine::pitchOffsetToNormalised (12.0f, 1), 1.0f);
}

TEST (Lfo, RatesPhasesAndSampleAndHold)
{
    // Division 8 is one cycle per quarter note: 120 beats a minute are 2 per second.
    EXPECT_FLOAT_EQ (divisionRateHz (8, 120.0), 2.0f);
    // Taken literally, 10 bpm would give 0.167 Hz. The result equals 20 / 60, so a very low tempo
    // is not used as it stands.
    EXPECT_NEAR (divisionRateHz (8, 10.0), 0.3333f, 1e-3f);
    EXPECT_EQ (nearestDivision (2.0f, 120.0), 8);
    EXPECT_EQ (nearestDivision (2.6f, 120.0), 6);
    // A rate of 0 is slower than any division, so the longest one is the nearest.
    EXPECT_EQ (nearestDivision (0.0f, 120.0), 13);
    // Division numbers do not follow length: ordered from longest to shortest, 9 comes before 10
    // and 6 before 7. Position 5 holds division 8, and a position beyond the table, such as 99,
    // falls back to the last entry, 0.
    const std::array<int, 14> byLength { 13, 12, 11, 9, 10, 8, 6, 7, 5, 3, 4, 2, 1, 0 };
    EXPECT_EQ (divisionsByLength(), byLength);
    EXPECT_EQ (lengthPositionOf (8), 5);
    EXPECT_EQ (divisionAtLengthPosition (99), 0);
    EXPECT_FLOAT_EQ (lfoShapeValue (1, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (lfoShapeValue (1, 0.5f), -1.0f);
    // Shape 5 is sample and hold. Its value depends on what was drawn earlier, so a function of
    // the phase alone can only give 0.
    EXPECT_FLOAT_EQ (lfoShapeValue (5, 0.3f), 0.0f);

    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    engine.prepare (48000.0, 480);
    auto& lfo = engine.lfo (0);

    // Song-locked: quarter-note position 5.5 with "1/1" gives phase 0.375.
    setParameter (p, "lfo0.sync", 1.0f);
    setParameter (p, "lfo0.division", 13.0f);
    setParameter (p, "lfo0.shape", 2.0f);
    p.tempo.playing = true;
    p.tempo.ppqValid = true;
    p.tempo.ppq = 5.5;
    // A pass of zero samples publishes the settings without advancing time; lfo.run below then
    // works with them.
    engine.process (0, true);
    lfo.run (480);
    EXPECT_FLOAT_EQ (lfo.shownPhase.load(), 0.375f);
    // This shape goes linearly from -1 to 1 over the cycle, so phase 0.375 gives -0.25. The phase
    // is that of the song position itself; the 480 samples run here do not add to it.
    EXPECT_NEAR (lfo.getOutput(), 2.0f * 0.375f - 1.0f, 1e-6f);

    // Free at 1 Hz: the phase rises 0.01 per 480 samples; S&H changes once per second and repeats after prepare.
    p.tempo.playing = false;
    setParameter (p, "lfo0.sync", 0.0f);
    setParameter (p, "lfo0.rate", 1.0f);
    setParameter (p, "lfo0.shape", 5.0f);
    engine.process (0, true);
    // Calling prepare first puts the phase and the random sequence back to their start, so calls
    // can be compared. 400 runs of 480 samples are 4 s, which at 1 Hz makes four held values; a
    // value is stored only when it differs from the one before.
    const auto holds = [&]
    {
        engine.prepare (48000.0, 480);
        std::vector<float> values;
        for (int i = 0; i < 400; ++i)
        {
            lfo.run (480);
            if (values.empty() || values.back() != lfo.getOutput())
                values.push_back (lfo.getOutput());
        }
        return values;
    };
    const auto first = holds();
    EXPECT_EQ (first.size(), 4u);
    EXPECT_EQ (holds(), first);
}

TEST (Lfo, AFreePhaseFollowsEveryChangeOfRateAndSubBlockLength)
{
    // The phase against its plain sum, sub-block by sub-block, while the rate and the sub-block length change
    // alone and together: a step kept past either change drifts from it at once.
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    engine.prepare (48000.0, 512);
    auto& lfo = engine.lfo (2);
    struct Step { float hz; int samples; };
    const Step steps[] = { { 1.0f, 64 }, { 1.0f, 333 }, { 7.25f, 333 }, { 0.3f, 1 }, { 19.0f, 512 }, { 19.0f, 64 } };
    // The sum is not reset between steps, so an error made at one change stays visible in all the
    // runs after it.
    float expected = 0.0f;
    for (const auto& step : steps)
    {
        setParameter (p, "lfo2.rate", step.hz);
        engine.process (0, true); // publishes the rate
        // The rate is read back as published, because the parameter may round the requested one
        // and the phases are compared exactly.
        const float hz = engine.valuePointer ("lfo2.rate")->load();
        for (int run = 0; run < 40; ++run)
        {
            lfo.run (step.samples);
            // For instance, 333 samples at 7.25 Hz add 333 * 7.25 / 48000, about 0.0503 cycles.
            // The comparison is exact, so another order of these float operations could round
            // differently and fail.
            expected += (float) step.samples * hz / 48000.0f;
            expected -= std::floor (expected);
            ASSERT_EQ (lfo.shownPhase.load(), expected) << step.hz << " Hz, " << step.samples << " samples, run " << run;
            ASSERT_EQ (lfo.shownBlockSeconds.load(), (float) (step.samples / 48000.0)) << step.samples;
        }
    }
}

TEST (ModulationPasses, FullPassesPublishWhatAVisitOfEveryLiveTargetWould)
{
    // One engine visits only what may have changed; the other is asked before every block to visit every target,
    // as a pass over the whole live list would. Whatever either publishes must agree exactly, pass by pass.
    LumvarAudioProcessor lazy, complete;
    const std::array<LumvarAudioProcessor*, 2> both { &lazy, &complete };
    for (auto* p : both)
        p->modulation.prepare (48000.0, 128);

    using Step = std::function<void (LumvarAudioProcessor&)>;
    // Each step moves something a lazy pass could miss: a parameter nothing modulates, a route on a target first
    // moved while glide is on, a stereo offset or display hold on an idle target, slot types coming and going.
    const juce::String f = "slot.0.filterclean.";
    // Each entry names the block before which it is applied. Route indices depend on the order: at
    // block 7 index 0 is the cutoff route, and removing it leaves the envAttack route. The route
    // to slot 2 outlives the type change at block 12, so it points at a parked target until block
    // 15.
    const std::vector<std::pair<int, Step>> steps = {
        { 1, [&] (auto& p) { setParameter (p, f + "resonance", 0.7f); setParameter (p, "lfo1.rate", 3.0f); } },
        { 2, [&] (auto& p) { setParameter (p, "lfo0.rate", 5.0f); addLfoRoute (p, 0, f + "cutoff", 0.3f); } },
        { 3, [] (auto& p) { setParameter (p, "slot.0.glide", 40.0f); } },
        { 4, [&] (auto& p) { setParameter (p, f + "resonance", 0.2f); } },
        { 5, [&] (auto& p) { addLfoRoute (p, 2, f + "envAttack", 0.4f); } },
        { 7, [] (auto& p) { p.modulation.getMatrix().removeRoute (0); } },
        { 8, [&] (auto& p) { p.modulation.stereoValues (f + "envAmount"); setParameter (p, "slot.0.stereo", 50.0f); } },
        { 9, [] (auto& p) { setParameter (p, "slot.0.glide", 0.0f); setParameter (p, "magnitude", 50.0f); } },
        { 10, [] (auto& p) { setParameter (p, "slot.0.stereo", 0.0f); setParameter (p, "slot.2.type", 7.0f); } },
        { 11, [] (auto& p) { setParameter (p, "slot.2.sat.drive", 12.0f); addLfoRoute (p, 1, "slot.2.sat.drive", -0.5f); } },
        { 12, [] (auto& p) { setParameter (p, "slot.2.type", 6.0f); setParameter (p, "slot.2.glide", 25.0f); } },
        { 13, [&] (auto& p)
          {
              // While the hold lasts, the display may differ from the value, so both engines have
              // to run it down alike. The check after the loop expects it to be over.
              auto* t = p.modulation.findTarget (f + "drive");
              t->display.store (12.5f);
              t->displayHold.store (2);
          } },
        { 15, [] (auto& p) { setParameter (p, "slot.2.type", 7.0f); setParameter (p, "magnitude", 100.0f); } },
        { 17, [] (auto& p) { setParameter (p, "slot.2.glide", 0.0f); p.modulation.getMatrix().clear(); } },
    };
    // Between the sub-blocks of a block: a busy target's parameter, and one that waits for the next block.
    const std::vector<std::pair<int, Step>> midBlock = {
        { 6, [] (auto& p) { setParameter (p, "slot.0.mix", 40.0f); } },
        { 8, [&] (auto& p) { setParameter (p, f + "resonance", 0.9f); setParameter (p, "slot.0.drift", 0.0f); } },
        { 14, [] (auto& p) { setParameter (p, "magnitude", 70.0f); setParameter (p, "slot.0.mix", 90.0f); } },
    };

    const auto compare = [&] (int block, int pass)
    {
        // The mix target is busy in every pass; nothing but the magnitude moves it.
        const float factor = juce::jlimit (0.0f, 1.0f, 0.01f * parameterValue (lazy, "magnitude"));
        // Two engines sharing one mistake would still agree, so the mix is also worked out from
        // its parameters. In block 14 a mix of 90 at a magnitude of 70 becomes 63.
        const float mix = parameterValue (lazy, "slot.0.mix");
        ASSERT_EQ (published (lazy, "slot.0.mix"), factor < 1.0f ? mix * factor : mix) << block << " " << pass;
        for (int i = 0; i < lazy.modulation.numTargets(); ++i)
        {
            auto& a = lazy.modulation.targetAt (i);
            auto& b = complete.modulation.targetAt (i);
            ASSERT_EQ (a.parked.load(), b.parked.load()) << a.id;
            // Nothing has to keep the values of a parked target current, so for these only the
            // flag itself must agree.
            if (a.parked.load())
                continue;
            ASSERT_EQ (a.value.load(), b.value.load()) << a.id << " block " << block << " pass " << pass;
            // Independent of how either engine picks its targets: what nothing moves publishes its parameter.
            if (pass == 0 && ! a.active)
            {
                // This holds only after the full pass. A parameter moved mid-block on an idle
                // target, like the resonance in block 8, is published at the next block.
                ASSERT_EQ (a.value.load(), a.raw->load()) << a.id << " block " << block;
            }
            ASSERT_EQ (a.display.load(), b.display.load()) << a.id << " block " << block << " pass " << pass;
            // The pair is meaningful only for targets whose stereo values were asked for.
            for (int ch = 0; ch < 2 && a.stereoWanted; ++ch)
                ASSERT_EQ (a.stereo[(size_t) ch].load(), b.stereo[(size_t) ch].load()) << a.id << " block " << block;
        }
    };

    for (int block = 0; block < 22; ++block)
    {
        // Changes go into both engines before the requests below, so the two differ only in how
        // they choose their targets.
        for (const auto& [at, step] : steps)
            if (at == block)
                for (auto* p : both)
                    step (*p);
        // Requesting each target anew for every block means this engine never relies on its own
        // record of what has changed.
        for (int i = 0; i < complete.modulation.numTargets(); ++i)
            complete.modulation.requestPass (complete.modulation.targetAt (i));
        // The sub-blocks add up to 64 + 32 + 32 = 128 samples, the prepared length, and only the
        // first is a full pass.
        for (int pass = 0; pass < 3; ++pass)
        {
            if (pass == 1)
                for (const auto& [at, step] : midBlock)
                    if (at == block)
                        for (auto* p : both)
                            step (*p);
            for (auto* p : both)
                p->modulation.process (pass == 0 ? 64 : 32, pass == 0);
            compare (block, pass);
        }
    }
    EXPECT_EQ (lazy.modulation.displayValue (f + "drive"), lazy.modulation.findTarget (f + "drive")->value.load());
}

TEST (ModulationPasses, IdleMixesAreLeftAloneAndFollowEveryMoveOfTheMagnitude)
{
    // At a magnitude of 100 % that nothing modulates, no pass visits the mixes. Whatever moves the magnitude or a
    // mix, at a block's start or between its sub-blocks, by parameter or by route, every mix must publish its
    // parameter times the magnitude's published factor from the next pass on, as a visit in every pass gave.
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    engine.prepare (48000.0, 128);
    setParameter (p, "lfo0.rate", 7.0f);

    struct Step
    {
        int block;
        bool midBlock;
        std::function<void()> change;
    };
    const Step steps[] = {
        { 2, false, [&] { setParameter (p, "magnitude", 60.0f); } },
        { 4, true, [&] { setParameter (p, slotMixId (3), 30.0f); } },
        { 5, false, [&] { setParameter (p, "magnitude", 100.0f); } },
        { 7, true, [&] { setParameter (p, slotMixId (1), 20.0f); } },
        { 8, true, [&] { setParameter (p, "magnitude", 80.0f); } },
        { 10, false, [&] { setParameter (p, "magnitude", 100.0f); addLfoRoute (p, 0, "magnitude", -0.4f); } },
        { 13, false, [&] { engine.getMatrix().removeRoute (0); } },
        { 15, true, [&] { setParameter (p, slotMixId (8), 55.0f); } },
    };
    // Blocks after which no mix is busy, and blocks after which every one is.
    const std::vector<int> idleAfter { 0, 1, 6, 7, 14, 16 }, busyAfter { 2, 3, 9, 11, 12 };

    // Busy targets are looked up by address, so the list must hold the same objects that
    // findTarget returns.
    const auto isBusy = [&] (const juce::String& id)
    {
        const auto& busy = engine.getBusyTargets();
        return std::find (busy.begin(), busy.end(), engine.findTarget (id)) != busy.end();
    };
    bool magnitudeModulated = false;
    for (int block = 0; block < 17; ++block)
    {
        for (int pass = 0; pass < 3; ++pass)
        {
            for (const auto& step : steps)
                if (step.block == block && step.midBlock == (pass == 1))
                    step.change();
            engine.process (pass == 0 ? 64 : 32, pass == 0);

            // A route can move the magnitude away from its parameter, so the expected factor comes
            // from the published value.
            const float magnitude = published (p, "magnitude");
            // Remembers whether the route had any effect, since a route that did nothing would
            // leave that part of the test empty.
            magnitudeModulated = magnitudeModulated || magnitude != parameterValue (p, "magnitude");
            const float factor = juce::jlimit (0.0f, 1.0f, 0.01f * magnitude);
            for (int s = 0; s < numSlots; ++s)
            {
                const float mix = parameterValue (p, slotMixId (s));
                // With a magnitude of 60 and a mix of 30 the slot publishes 18. At a factor of 1
                // the mix is expected untouched rather than multiplied, so the comparison can be
                // exact.
                ASSERT_EQ (published (p, slotMixId (s)), factor < 1.0f ? mix * factor : mix)
                    << "slot " << s << ", block " << block << ", pass " << pass;
            }
        }
        // Blocks 4, 5, 8, 10, 13 and 15 are in neither list. Each contains a change, and for these
        // only the published values are checked, not whether the mixes are busy.
        const bool idle = std::find (idleAfter.begin(), idleAfter.end(), block) != idleAfter.end();
        const bool busy = std::find (busyAfter.begin(), busyAfter.end(), block) != busyAfter.end();
        // One comparison serves both lists: in an idle block busy is false, so no mix may be on
        // the list.
        for (int s = 0; s < numSlots && (idle || busy); ++s)
            EXPECT_EQ (isBusy (slotMixId (s)), busy) << "slot " << s << ", block " << block;
        if (idle)
            EXPECT_FALSE (isBusy ("magnitude")) << block;
    }
    EXPECT_TRUE (magnitudeModulated) << "the route never moved the magnitude";
}

TEST (ModulationPasses, PassesWithNothingToDoResumeExactlyWhenSomethingMoves)
{
    // A full pass with nothing busy, marked, routed or sequenced and every slot at rest does nothing at all. Each
    // change below ends such a stretch and is followed by one; the engine asked to visit every target before each
    // block must publish the same bits, and routed LFOs and envelopes must read as if they had never been idle.
    // The chain is empty: an occupied slot's gate row keeps its switch busy.
    LumvarAudioProcessor lazy, complete;
    const std::array<LumvarAudioProcessor*, 2> both { &lazy, &complete };
    for (auto* p : both)
    {
        p->modulation.prepare (48000.0, 128);
        setParameter (*p, "lfo3.rate", 2.5f);
        setParameter (*p, "slot.0.type", 0.0f);
        // This full pass parks the targets of the removed filter, so both engines begin with an
        // empty chain.
        p->modulation.process (64, true);
        p->modulation.syncGateRows();
    }
    using Change = std::function<void (LumvarAudioProcessor&)>;
    // Each engine's drift draws its own random walk, so the two are compared again once the drift is off.
    const std::vector<std::pair<const char*, Change>> changes = {
        { "a parameter", [] (auto& p) { setParameter (p, "slot.4.mix", 60.0f); } },
        { "glide on", [] (auto& p) { setParameter (p, "slot.0.glide", 30.0f); } },
        { "glide off", [] (auto& p) { setParameter (p, "slot.0.glide", 0.0f); } },
        { "drift on", [] (auto& p) { setParameter (p, "slot.0.drift", 40.0f); } },
        { "drift off", [] (auto& p) { setParameter (p, "slot.0.drift", 0.0f); } },
        { "stereo offset", [] (auto& p) { p.modulation.stereoValues ("slot.0.mix"); setParameter (p, "slot.0.stereo", 30.0f); } },
        { "stereo centred", [] (auto& p) { setParameter (p, "slot.0.stereo", 0.0f); } },
        { "an LFO routed after idling", [] (auto& p) { addLfoRoute (p, 3, "slot.2.mix", -0.5f); } },
        { "the route taken off", [] (auto& p) { p.modulation.getMatrix().clear(); } },
        { "magnitude down", [] (auto& p) { setParameter (p, "magnitude", 40.0f); } },
        { "magnitude up", [] (auto& p) { setParameter (p, "magnitude", 100.0f); } },
    };

    const auto compare = [&] (const char* what, int block)
    {
        for (int i = 0; i < lazy.modulation.numTargets(); ++i)
        {
            auto& a = lazy.modulation.targetAt (i);
            auto& b = complete.modulation.targetAt (i);
            if (a.parked.load())
                continue;
            ASSERT_EQ (a.value.load(), b.value.load()) << a.id << " after " << what << ", block " << block;
            ASSERT_EQ (a.display.load(), b.display.load()) << a.id << " after " << what << ", block " << block;
            for (int ch = 0; ch < 2 && a.stereoWanted; ++ch)
                ASSERT_EQ (a.stereo[(size_t) ch].load(), b.stereo[(size_t) ch].load()) << a.id << " after " << what;
        }
        // LFO 3 has no route until its own step, so an engine that skips it while idle has to show
        // exactly the output it would have reached by running. The same goes for the envelope's
        // phase.
        ASSERT_EQ (lazy.modulation.lfo (3).getOutput(), complete.modulation.lfo (3).getOutput()) << what;
        ASSERT_EQ (lazy.modulation.envelope (0).getPhase(), complete.modulation.envelope (0).getPhase()) << what;
    };

    const auto run = [&] (const juce::String& what, int blocks)
    {
        const bool drifting = what == "drift on";
        for (int block = 0; block < blocks; ++block)
        {
            // Only the second engine is asked to visit everything; the first has to find out by
            // itself what moved.
            for (int i = 0; i < complete.modulation.numTargets(); ++i)
                complete.modulation.requestPass (complete.modulation.targetAt (i));
            // A full pass of 64 samples and a partial one of 37 make a block of 101, within the
            // prepared 128.
            for (int pass = 0; pass < 2; ++pass)
                for (auto* p : both)
                    p->modulation.process (pass == 0 ? 64 : 37, pass == 0);
            // The blocks with drift on still run, so the comparison after "drift off" also shows
            // that nothing of the random walk is left behind.
            if (! drifting)
                compare (what.toRawUTF8(), block);
        }
    };
    // A stretch without any change comes first, so the first parameter already meets an engine at
    // rest.
    run ("the start", 3);
    for (const auto& [what, change] : changes)
    {
        for (auto* p : both)
            change (*p);
        // Four blocks leave time to take up the change and come to rest again before the next one.
        run (what, 4);
    }
}

TEST (ModulationPasses, TypeChangeTouchesOnlyTheChangedSlot)
{
    LumvarAudioProcessor p;
    auto& engine = p.modulation;
    setParameter (p, "slot.2.type", 7.0f);
    engine.process (64, true);
    auto* drive = engine.findTarget ("slot.2.sat.drive");
    drive->glideOffset = 0.2f; // stands in for a glide in progress
    // The new value is set before the effect leaves the slot and not touched again, so it must be
    // published when the effect returns.
    setParameter (p, "slot.2.sat.drive", 9.0f);

    setParameter (p, "slot.2.type", 6.0f);
    engine.process (64, true);
    EXPECT_TRUE (drive->parked.load());

    // Bringing the type back makes the same target object live again, so drive stays valid and
    // shows what was kept or reset while it was parked.
    setParameter (p, "slot.2.type", 7.0f);
    engine.process (64, true);
    EXPECT_FALSE (drive->parked.load());
    // An offset left from before the parking would hold the returning target away from its
    // parameter, so it has to start at 0.
    EXPECT_EQ (drive->glideOffset, 0.0f);
    EXPECT_FLOAT_EQ (drive->value.load(), 9.0f);
    // Changing the type of slot 2 must not park anything in slot 0.
    EXPECT_FALSE (engine.findTarget ("slot.0.filterclean.cutoff")->parked.load());
}
