/*
 * Checks the modulation pictures through their numbers rather than their pixels: phases, levels,
 * curve heights and whether a tick asks for a repaint. The fixture binds each picture to slot 0,
 * and a test sets parameters or published values, ticks, then reads the picture's accessors. Many
 * pictures share one rule: a published value that changes keeps the effect live for 15 more ticks,
 * and on the next one it counts as stopped. Loops therefore publish a new value before each tick
 * to stay live, and withhold it to let the picture come to rest. Drawing formulas are tested
 * directly as static functions.
 */
#include "ui/icons/ChorusFlangerPhaserIcons.h"
#include "ui/icons/EnsembleDoublerIcons.h"
#include "ui/icons/OscillatorIcons.h"
#include "ui/icons/ResonatorMidiCCIcons.h"
#include "ui/icons/ThrobSwirlRotaryIcons.h"
#include "ui/icons/TremoloAutoPanIcons.h"
#include "ui/icons/VinylTapeReelsIcons.h"
#include "ui/icons/VocoderWobbleIcons.h"

#include "core/ParameterIds.h"
#include "effects/time/VocoderEffect.h"
#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
/** Pictures bound to slot 0 of the rig's processor, whose published values the tests write by hand. */
class ModulationPictures : public ::testing::Test
{
protected:
    // Returns the concrete type, so a test can reach accessors that AnimatedIcon doesn't have.
    // makeByType goes through the rig and gives only the base class.
    template <typename Icon>
    std::unique_ptr<Icon> make()
    {
        return std::make_unique<Icon> (rig.slot, rig.p.effectTree, rig.p.modulation);
    }

    std::unique_ptr<AnimatedIcon> makeByType (int type) { return rig.make (type); }
    // Writes straight into the array that the pictures read, with no audio running. What an index
    // means depends on the effect: 0 is a phase for some, a heartbeat counter or packed levels for
    // others.
    void publish (int slot, int index, float value) { rig.p.modulation.indicators[(size_t) slot].values[(size_t) index].store (value); }
    /** Sets a parameter and its display value, as an unmodulated audio pass would. */
    void set (const juce::String& id, float value)
    {
        // The display value is read back from the parameter instead of copied from the argument,
        // so the two agree on what the parameter now holds. Parameters without a display value
        // give a null pointer and are skipped.
        setParameter (rig.p, id, value);
        if (auto* display = rig.p.modulation.displayValuePointer (id))
            display->store (parameterValue (rig.p, id));
    }
    // True if the picture came to rest within maxTicks. Tests call it first so that a later
    // repaint can only come from what they changed.
    static bool settle (AnimatedIcon& icon, int maxTicks = 400) { return IconRig::settle (icon, maxTicks); }

    // Built anew for each test, so parameters and published values don't leak between tests.
    // Within one test they stay until they are overwritten.
    IconRig rig;
};

// ---------------------------------------------------------------------------------------------------------------

TEST_F (ModulationPictures, PicturesFollowingAPublishedPhaseRepaintExactlyWhenItChanges)
{
    struct Case
    {
        int type;
        const char* name;
    };
    const Case cases[] = { { 11, "chorus" }, { 12, "flanger" }, { 13, "phaser" }, { 20, "tremolo" }, { 82, "throb" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Published before the picture is made, and reset for each type, because the previous
        // round leaves 0.3 behind.
        publish (0, 0, 0.25f);
        auto icon = makeByType (c.type);
        ASSERT_NE (icon, nullptr);
        ASSERT_TRUE (settle (*icon));
        EXPECT_FALSE (icon->tick (1.0f / 60.0f));
        publish (0, 0, 0.3f);
        EXPECT_TRUE (icon->tick (1.0f / 60.0f));
        EXPECT_FALSE (icon->tick (1.0f / 60.0f));
        publish (0, 0, std::numeric_limits<float>::quiet_NaN());
        EXPECT_TRUE (icon->tick (1.0f / 60.0f));
        EXPECT_TRUE (icon->tick (1.0f / 60.0f)) << "a NaN never compares equal, so it counts as moved";
        publish (0, 0, 0.3f);
        // This tick takes in the step from NaN back to a number, which itself counts as a change,
        // so its result isn't checked. Only the next one can show that the picture has recovered.
        icon->tick (1.0f / 60.0f);
        EXPECT_FALSE (icon->tick (1.0f / 60.0f));
    }
}

TEST_F (ModulationPictures, PhaserStageChangeMidFadeRestartsFromTheSideThatDominated)
{
    const auto stages = slotPrefix (0) + "phaser.stages";
    struct Case
    {
        float secondsBeforeSwitchBack;
        int expectedFrom;
    };
    // 4 stages are index 1, 8 stages index 3; a fade lasts 160 ms and is half-way at 80 ms.
    for (const auto& c : { Case { 0.05f, 1 }, Case { 0.1f, 3 } })
    {
        SCOPED_TRACE (c.secondsBeforeSwitchBack);
        set (stages, 1.0f);
        auto icon = make<PhaserIcon>();
        ASSERT_TRUE (settle (*icon));
        set (stages, 3.0f);
        // One tick both notices the new stage count and advances the fade by its whole time: 0.05
        // s gives 0.05 / 0.16 = 0.31, still mostly the old shape, and 0.1 s gives 0.63, mostly the
        // new one.
        EXPECT_TRUE (icon->tick (c.secondsBeforeSwitchBack));
        EXPECT_EQ (icon->stageFade().from, 1);
        EXPECT_EQ (icon->stageFade().to, 3);
        set (stages, 1.0f);
        // A step of zero lets the picture see the change without moving the new fade, so its
        // progress can be compared with exactly 0. In the first case the fade then runs from index
        // 1 to index 1.
        icon->tick (0.0f);
        EXPECT_EQ (icon->stageFade().from, c.expectedFrom);
        EXPECT_EQ (icon->stageFade().to, 1);
        EXPECT_EQ (icon->stageFade().progress, 0.0f);
    }
}

TEST_F (ModulationPictures, PhaserNotchOffIsSixDecibelsBelowNotchOn)
{
    // 6.0206 dB is 20 * log10 (2), a factor of two in amplitude. The difference must be the same
    // below, at and above the 1200 Hz centre and for each stage count.
    for (const float hz : { 50.0f, 700.0f, 1200.0f, 9000.0f })
        for (const int n : { 2, 6, 12 })
            EXPECT_NEAR (PhaserIcon::responseDb (hz, 1200.0f, n, 0.4f, true) - PhaserIcon::responseDb (hz, 1200.0f, n, 0.4f, false),
                         6.0206f, 1.0e-3f);
}

TEST_F (ModulationPictures, FlangerLinesAndCombFeaturesAtTheFeedbackExtremes)
{
    // Heights are fractions measured downwards, so the peak line has the smaller number.
    EXPECT_NEAR (FlangerIcon::levelY (FlangerIcon::peakDb (0.0f)), 0.3f, 1.0e-6f);
    EXPECT_NEAR (FlangerIcon::levelY (FlangerIcon::troughDb (0.0f)), 0.95f, 1.0e-6f);
    // Above 0.8 the shape stays that of 0.8 while its span widens to the extremes of the feedback itself.
    const float delayMs = 3.0f;
    for (const float hz : { 120.0f, 333.0f, 1000.0f })
    {
        // Where the response lies between trough and peak, from 0 to 1. If the feedback changes
        // only the span, this number is the same at 0.8 and at 0.92. At 3 ms the comb repeats
        // every 333 Hz or so, so 120 Hz tests a different part of a tooth than 333 and 1000 Hz do.
        const float n8 = (FlangerIcon::responseDb (hz, delayMs, 0.8f) - FlangerIcon::troughDb (0.8f))
                         / (FlangerIcon::peakDb (0.8f) - FlangerIcon::troughDb (0.8f));
        const float n92 = (FlangerIcon::responseDb (hz, delayMs, 0.92f) - FlangerIcon::troughDb (0.92f))
                          / (FlangerIcon::peakDb (0.92f) - FlangerIcon::troughDb (0.92f));
        EXPECT_NEAR (n8, n92, 1.0e-4f);
    }
    EXPECT_GT (FlangerIcon::peakDb (0.92f), FlangerIcon::peakDb (0.8f));
    // With teeth about 333 Hz apart, 200 Hz lies within the first one, while 15 kHz is 45 teeth
    // up.
    EXPECT_LT (FlangerIcon::combDensity (200.0f, 3.0f), 0.01f);
    EXPECT_GT (FlangerIcon::combDensity (15000.0f, 3.0f), 0.99f);
}

TEST_F (ModulationPictures, ChorusCyclesFollowTheSyncedDivisionAndClampSlowRates)
{
    const auto prefix = slotPrefix (0) + "chorus.";
    set (prefix + "sync", 1.0f);
    set (prefix + "division", 8.0f);   // "1/4": two cycles a second at 120 BPM
    auto synced = make<ChorusIcon>();
    // Two cycles a second give 1.3 * 2^0.35, about 1.66 cycles across the picture.
    EXPECT_NEAR (synced->cyclesAcross(), 1.3f * std::pow (2.0f, 0.35f), 1.0e-3f);

    set (prefix + "sync", 0.0f);
    set (prefix + "rate", 0.1f);
    auto slow = make<ChorusIcon>();
    // The same curve would give 1.3 * 0.1^0.35, about 0.58, at 0.1 Hz, so this rate falls just
    // under the lower limit of 0.6.
    EXPECT_FLOAT_EQ (slow->cyclesAcross(), 0.6f);
}

TEST_F (ModulationPictures, TremoloAndAutoPanAtDepthZeroStayFlatAndCentred)
{
    const auto tremolo = slotPrefix (0) + "tremolo.", autopan = slotPrefix (0) + "autopan.";
    set (tremolo + "depth", 0.0f);
    set (autopan + "depth", 0.0f);
    set (autopan + "voicing", 0.0f);
    auto trem = make<TremoloIcon>();
    auto pan = make<AutoPanIcon>();
    for (const float phase : { 0.0f, 0.3f, 0.77f })
    {
        float values[TremoloIcon::curvePoints];
        // Every point of the curve is checked at each phase, since a ripple at a single point
        // would already mean that depth 0 isn't flat.
        trem->gainCurve (values, phase);
        for (float v : values)
            EXPECT_FLOAT_EQ (TremoloIcon::gainY (v), 0.14f);
        EXPECT_FLOAT_EQ (pan->position (phase), 0.0f);
    }
}

TEST_F (ModulationPictures, MotionPositionsStepThroughTheJumpsOfFourSteps)
{
    const auto prefix = slotPrefix (0) + "autopan.";
    set (prefix + "voicing", 1.0f);
    set (prefix + "steps", 4.0f);
    set (prefix + "width", 1.0f);
    set (prefix + "offset", 0.0f);
    set (prefix + "pattern", 0.0f);
    struct Case
    {
        int direction;
        std::vector<float> positions;
    };
    // Direction 0 goes out and back. The end positions are not repeated, so four steps make 2 * 4
    // - 2 = 6 jumps. Direction 1 runs one way only, from 1 to -1, in four.
    const Case cases[] = { { 0, { -1.0f, -1.0f / 3, 1.0f / 3, 1.0f, 1.0f / 3, -1.0f / 3 } },
                           { 1, { 1.0f, 1.0f / 3, -1.0f / 3, -1.0f } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.direction);
        set (prefix + "direction", (float) c.direction);
        auto pan = make<AutoPanIcon>();
        const int jumps = (int) c.positions.size();
        // One cycle of the rate makes one jump, so the whole path takes as many cycles as it has
        // jumps.
        EXPECT_FLOAT_EQ (pan->trailRate() * (float) jumps, pan->cyclesPerSecond());
        // Samples the middle of each jump's share of the phase, away from the edges where rounding
        // could pick the neighbour.
        for (int k = 0; k < jumps; ++k)
            EXPECT_NEAR (pan->position (((double) k + 0.5) / jumps), c.positions[(size_t) k], 1.0e-5f) << k;
    }
}

TEST_F (ModulationPictures, EnsembleShimmerAloneStopsRepaintingOnceTheMainPhaseRests)
{
    auto icon = make<EnsembleIcon>();
    ASSERT_TRUE (settle (*icon));
    for (int i = 0; i < 5; ++i)
    {
        // Value 0 is the main phase and value 1 the shimmer. Both change here, so the picture is
        // live when the second loop starts.
        publish (0, 0, 0.1f * (float) i + 0.05f);
        publish (0, 1, 0.3f * (float) i + 0.05f);
        EXPECT_TRUE (icon->tick (1.0f / 60.0f));
    }
    int repaints = 0;
    for (int i = 0; i < 30; ++i)
    {
        // Only the shimmer moves now, starting from a value it hasn't had, so it changes on all 30
        // ticks. It repaints the picture while that is live but doesn't keep it live.
        publish (0, 1, 2.0f + 0.3f * (float) i);
        repaints += icon->tick (1.0f / 60.0f) ? 1 : 0;
    }
    EXPECT_EQ (repaints, 15) << "live for 15 ticks after the main phase's last change";
}

TEST_F (ModulationPictures, DoublerVoicesDetuneApartAndTurnWithTheInput)
{
    const auto prefix = slotPrefix (0) + "doubler.";
    set (prefix + "detune", 1.0f);
    set (prefix + "style", 0.0f);
    auto icon = make<DoublerIcon>();
    EXPECT_EQ (icon->voiceCents (0), 18);
    EXPECT_EQ (icon->voiceCents (1), -18);
    set (prefix + "style", 2.0f);
    // The style changes on a picture that already exists, and this tick lets it take the new
    // setting in.
    icon->tick (1.0f / 60.0f);
    EXPECT_EQ (icon->voiceCents (0), -18);
    EXPECT_EQ (icon->voiceCents (1), 18);
    // At the lowest detune the voices still stand apart, and not evenly: 5 cents up against 4
    // down.
    EXPECT_EQ (DoublerIcon::detuneCents (0.0f, true), 5);
    EXPECT_EQ (DoublerIcon::detuneCents (0.0f, false), -4);

    // No input: the waves stand still.
    for (int i = 0; i < 20; ++i)
        icon->tick (1.0f / 60.0f);
    EXPECT_EQ (icon->voicePhase (0), 0.0f);
}

TEST_F (ModulationPictures, HeartbeatClocksRunOnlyWhileTheCounterChanges)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<AnimatedIcon>()> make;
        std::function<float (AnimatedIcon&)> clock;
    };
    // Each entry pairs a picture with the accessor for its own clock, so one body can test all
    // three. The reference casts throw if an entry names the wrong class.
    const Case cases[] = {
        { "ring modulator", [this] { return make<RingModIcon>(); }, [] (AnimatedIcon& i) { return dynamic_cast<RingModIcon&> (i).clockSeconds(); } },
        { "frequency shifter", [this] { return make<FreqShiftIcon>(); }, [] (AnimatedIcon& i) { return dynamic_cast<FreqShiftIcon&> (i).leftOffset(); } },
        { "FM", [this] { return make<FMIcon>(); }, [] (AnimatedIcon& i) { return dynamic_cast<FMIcon&> (i).modulatorPhase(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The counter starts at 7 and not at 0, to show that a nonzero value alone doesn't make a
        // picture live.
        publish (0, 0, 7.0f);
        auto icon = c.make();
        for (int i = 0; i < 40; ++i)
            icon->tick (1.0f / 60.0f);
        EXPECT_EQ (c.clock (*icon), 0.0f) << "a new picture is not live until the counter moves";

        // Ten new counter values, one before each tick. The clock has to leave 0, and its value
        // after the tenth is the base for the checks below.
        for (int i = 0; i < 10; ++i)
        {
            publish (0, 0, 8.0f + (float) i);
            EXPECT_TRUE (icon->tick (1.0f / 60.0f));
        }
        const float running = c.clock (*icon);
        EXPECT_NE (running, 0.0f);

        // The counter stops: 15 more ticks still advance, the 16th does not.
        float last = running;
        // The last change came on the tick before this loop, so passes 1 to 15 are the first 15
        // unchanged readings. Each must still move the clock, by whatever amount.
        for (int i = 1; i <= 15; ++i)
        {
            icon->tick (1.0f / 60.0f);
            EXPECT_NE (c.clock (*icon), last) << i;
            last = c.clock (*icon);
        }
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_FALSE (icon->tick (1.0f / 60.0f));
            EXPECT_EQ (c.clock (*icon), last);
        }
    }
}

TEST_F (ModulationPictures, FmAtDepthZeroHoldsStillWhileLive)
{
    const auto depth = slotPrefix (0) + "fm.depth";
    set (depth, 0.0f);
    auto icon = make<FMIcon>();
    settle (*icon);
    for (int i = 0; i < 10; ++i)
    {
        // The counter changes before each tick, so the effect is live throughout. Being live alone
        // must not force a repaint when there is nothing to move.
        publish (0, 0, 100.0f + (float) i);
        EXPECT_FALSE (icon->tick (1.0f / 60.0f));
    }
    EXPECT_EQ (icon->modulatorPhase(), 0.0f);
    EXPECT_FLOAT_EQ (FMIcon::scrollSpeed (0.5f), 0.5f);
    EXPECT_NEAR (FMIcon::scrollSpeed (1000.0f), 2.1f, 1.0e-5f);
}

TEST_F (ModulationPictures, FrequencyShifterStripeSpeeds)
{
    EXPECT_EQ (FreqShiftIcon::stripeSpeed (0.0f), 0.0f);
    // The speed grows with the logarithm of the shift on top of a base of 0.15: 1 Hz gives about
    // 0.19, and 8000 Hz gives 0.55 + 0.15 = 0.7. A shift of exactly 0 leaves the base out and
    // stands still, and a negative shift only turns the sign.
    EXPECT_NEAR (FreqShiftIcon::stripeSpeed (1.0f), 0.55f * std::log10 (2.0f) / std::log10 (8001.0f) + 0.15f, 1.0e-6f);
    EXPECT_NEAR (FreqShiftIcon::stripeSpeed (8000.0f), 0.7f, 1.0e-5f);
    EXPECT_FLOAT_EQ (FreqShiftIcon::stripeSpeed (-300.0f), -FreqShiftIcon::stripeSpeed (300.0f));

    // Spread 1 shifts the right channel the other way: its column runs backwards at the same speed.
    const auto prefix = slotPrefix (0) + "freqshift.";
    set (prefix + "shift", 300.0f);
    set (prefix + "spread", 1.0f);
    auto icon = make<FreqShiftIcon>();
    settle (*icon);
    for (int i = 0; i < 10; ++i)
    {
        publish (0, 0, 1.0f + (float) i);
        icon->tick (0.02f);
    }
    // Checking that the left side moved forward comes first, because two offsets of 0 would pass
    // the mirror check as well.
    EXPECT_GT (icon->leftOffset(), 0.0f);
    EXPECT_NEAR (icon->rightOffset(), -icon->leftOffset(), 1.0e-5f);

    // Shift 0 with spread 0: nothing moves and nothing is forced while live.
    set (prefix + "shift", 0.0f);
    set (prefix + "spread", 0.0f);
    auto still = make<FreqShiftIcon>();
    settle (*still);
    for (int i = 0; i < 10; ++i)
    {
        publish (0, 0, 50.0f + (float) i);
        EXPECT_FALSE (still->tick (1.0f / 60.0f));
    }
}

TEST_F (ModulationPictures, VocoderDecodesPackedLevelsIntoBars)
{
    // Sixteen display bands in dB, packed as the effect publishes them.
    float db[16];
    for (int b = 0; b < 16; ++b)
        db[b] = -72.0f + 4.0f * (float) b;   // codes 0, 4, .. 60
    // Each float carries four codes of six bits, the first in the lowest place. That makes 24
    // bits, and a float holds whole numbers up to 2^24 exactly, so no code is lost in it.
    float packed[4];
    for (int i = 0; i < 4; ++i)
        packed[i] = VocoderEffect::packBandLevels (db + 4 * i);
    for (int b = 0; b < 16; ++b)
    {
        const float code = 4.0f * (float) b;
        // Code 12 is the bottom of the bar and 48 the top. Band 6 has -48 dB, which is code 24 and
        // so a level of 12 / 36 = 1/3. Bands 0 to 2 lie below the bottom and clamp to 0.
        EXPECT_NEAR (VocoderIcon::decodedLevel (packed, b), juce::jlimit (0.0f, 1.0f, (code - 12.0f) / 36.0f), 1.0e-6f) << b;
    }

    // The argument is the index of the bands choice, not a number of bands. From index 2 on the
    // count stays at 16, which is as many as the packed values hold.
    EXPECT_EQ (VocoderIcon::barCount (0), 8);
    EXPECT_EQ (VocoderIcon::barCount (1), 12);
    EXPECT_EQ (VocoderIcon::barCount (2), 16);
    EXPECT_EQ (VocoderIcon::barCount (3), 16);
    EXPECT_EQ (VocoderIcon::barCount (4), 16);

    // Code 12 (-60 dB) draws the stub, code 48 (-24 dB) the full bar, code 30 half of it.
    auto heightForCode = [] (int code)
    {
        const float one[4] = { (float) code, 0.0f, 0.0f, 0.0f };
        // The level stretches the bar from 0.04 to 0.86, so half a level is 0.04 + 0.5 * 0.82 =
        // 0.45. Code 63 has a level clamped to 1 and is no taller than code 48.
        return VocoderIcon::barHeight (VocoderIcon::decodedLevel (one, 0));
    };
    EXPECT_FLOAT_EQ (heightForCode (12), 0.04f);
    EXPECT_FLOAT_EQ (heightForCode (48), 0.86f);
    EXPECT_FLOAT_EQ (heightForCode (30), 0.45f);
    EXPECT_FLOAT_EQ (heightForCode (63), 0.86f);

    // Out-of-range packed values are clamped before decoding.
    const float wild[4] = { 1.0e9f, -5.0f, 0.0f, 0.0f };
    // Band 0 comes from the first float and band 4 from the second, so one value above the range
    // and one below it are both read.
    EXPECT_FLOAT_EQ (VocoderIcon::decodedLevel (wild, 0), 1.0f);
    EXPECT_FLOAT_EQ (VocoderIcon::decodedLevel (wild, 4), 0.0f);
}

TEST_F (ModulationPictures, VocoderBarsRiseWhileLiveAndFallWhenTheEffectStops)
{
    const float loud[4] = { 48.0f + 64.0f * 48.0f, 0.0f, 0.0f, 0.0f };   // bands 0 and 1 at -24 dB
    auto icon = make<VocoderIcon>();
    for (int i = 0; i < 30; ++i)
    {
        // Band 2 switches between codes 0 and 12, which both decode to level 0. The packed number
        // changes and keeps the picture live, yet no bar but the first two moves.
        publish (0, 0, loud[0] + (i % 2 == 0 ? 0.0f : 4096.0f * 12.0f));   // band 2 flickers, so the value changes
        icon->tick (1.0f / 60.0f);
    }
    EXPECT_NEAR (icon->level (0), 1.0f, 1.0e-3f);
    EXPECT_NEAR (icon->level (1), 1.0f, 1.0e-3f);
    EXPECT_EQ (icon->level (5), 0.0f);
    for (int i = 0; i < 15; ++i)
        EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << "still live, and the bars are at their levels";
    // The sixteenth tick without a change is the first on which the effect counts as stopped, so
    // the bars begin to fall and the picture repaints, although the packed value still says -24
    // dB.
    EXPECT_TRUE (icon->tick (1.0f / 60.0f));
    EXPECT_LT (icon->level (0), 1.0f);
    ASSERT_TRUE (settle (*icon, 200));
    EXPECT_EQ (icon->level (0), 0.0f) << "a record that stopped changing counts as silence";
}

TEST_F (ModulationPictures, RotaryBlurSweepByHornSpeed)
{
    // The sweep passes 0.35 between 1.6 and 1.7 turns a second.
    EXPECT_LT (RotaryIcon::blurSweep (1.6f), 0.35f);
    EXPECT_GT (RotaryIcon::blurSweep (1.7f), 0.35f);
    EXPECT_NEAR (RotaryIcon::blurSweep (5.5f), 1.15f, 0.01f);
    // However fast the horn, the sweep stops at 0.9 pi, about 162 degrees. The direction of the
    // turn doesn't matter.
    EXPECT_FLOAT_EQ (RotaryIcon::blurSweep (20.0f), 0.9f * juce::MathConstants<float>::pi);
    EXPECT_FLOAT_EQ (RotaryIcon::blurSweep (-6.8f), RotaryIcon::blurSweep (6.8f));
}

TEST_F (ModulationPictures, ThrobUsesTwoCyclesASecondWhileIdleAndSamplesCustomCorners)
{
    publish (0, 1, 0.0f);
    auto icon = make<ThrobIcon>();
    icon->tick (1.0f / 60.0f);
    // Nothing published has changed yet, so the picture falls back to 2 cycles a second. The width
    // then shows 1.3 * 2^0.35, about 1.66 of them.
    EXPECT_FLOAT_EQ (icon->shownRate(), 2.0f);
    EXPECT_NEAR (cyclesShown (icon->shownRate()), 1.66f, 0.01f);

    const auto prefix = slotPrefix (0) + "throb.";
    set (prefix + "shape", 18.0f);
    set (prefix + "cstep", 1.0f);
    auto custom = make<ThrobIcon>();
    std::vector<float> positions;
    // Corners need their own sample points, as an even grid would cut off the steep ramps between
    // steps. They are mixed in with the grid, and the result must stay sorted and inside the plot
    // from 0.05 to 0.95.
    custom->samplePositions (0.5, 1.0f, positions);
    // 97 grid points plus, over one cycle of 64 steps, each step's boundary and the start of its ramp.
    EXPECT_GT (positions.size(), 97u + 2u * 60u);
    EXPECT_TRUE (std::is_sorted (positions.begin(), positions.end()));
    EXPECT_GT (positions.front(), 0.049f);
    EXPECT_LT (positions.back(), 0.951f);

    // Stepped: each drawn point holds for seven eighths of its step, then ramps to the next.
    set (prefix + "depth", 1.0f);
    // Even points are 0 and odd points 1, so each ramp runs between the extremes and its middle is
    // 0.5.
    for (int i = 0; i < 64; ++i)
        set (prefix + "c" + juce::String (i), (float) (i % 2));
    auto stepped = make<ThrobIcon>();
    stepped->tick (1.0f / 60.0f);
    // Step 63 is the last of the cycle, so its ramp leads back to point 0. The offsets 0.3 and 0.8
    // lie inside the hold, and 0.9375 is midway between 7/8 and 1.
    for (const int k : { 0, 1, 10, 63 })
    {
        EXPECT_NEAR (stepped->gainAt (((double) k + 0.3) / 64.0), (float) (k % 2), 1.0e-5f) << k;
        EXPECT_NEAR (stepped->gainAt (((double) k + 0.8) / 64.0), (float) (k % 2), 1.0e-5f) << k;
        EXPECT_NEAR (stepped->gainAt (((double) k + 0.9375) / 64.0), 0.5f, 1.0e-3f) << "half-way up its ramp";
    }
}

TEST_F (ModulationPictures, SwirlCentreFollowsTheKnobAndTheLiveSweep)
{
    const auto frequency = slotPrefix (0) + "swirl.frequency";
    set (frequency, 0.0f);
    auto low = make<SwirlIcon>();
    // The knob's ends are 5 Hz and 20 kHz.
    EXPECT_NEAR (low->shownCentreHz(), 5.0f, 1.0e-3f);
    set (frequency, 1.0f);
    auto high = make<SwirlIcon>();
    EXPECT_NEAR (high->shownCentreHz(), 20000.0f, 1.0f);

    publish (0, 0, 1.0f);
    high->tick (1.0f / 60.0f);
    EXPECT_NEAR (high->shownCentreHz(), 40000.0f, 2.0f) << "a sweep of +1 octave doubles the centre";
    // The published sweep stays at 1 and the ticks alone go on, until the picture takes the effect
    // as stopped and returns to the knob's own centre.
    for (int i = 0; i < 16; ++i)
        high->tick (1.0f / 60.0f);
    EXPECT_NEAR (high->shownCentreHz(), 20000.0f, 1.0f) << "a sweep that stopped changing is not shown";
    EXPECT_FLOAT_EQ (SwirlIcon::levelY (18.0f), 0.14f);
    EXPECT_FLOAT_EQ (SwirlIcon::levelY (40.0f), 0.14f);
    EXPECT_NEAR (SwirlIcon::levelY (-30.0f), 0.968f, 1.0e-5f);
}

TEST_F (ModulationPictures, WobbleAmplitudesByBalanceAndRate)
{
    const auto prefix = slotPrefix (0) + "wobble.";
    set (prefix + "amount", 100.0f);
    set (prefix + "wowRate", 0.5f);
    set (prefix + "flutterRate", 6.0f);
    struct Case
    {
        float balance, wow, flutter;
    };
    // At the middle of the balance both parts have their full height. Towards either end only the
    // other part shrinks, down to exactly nothing.
    for (const auto& c : { Case { 50.0f, 0.34f, 0.09f }, Case { 0.0f, 0.34f, 0.0f }, Case { 100.0f, 0.0f, 0.09f } })
    {
        set (prefix + "balance", c.balance);
        auto icon = make<WobbleIcon>();
        EXPECT_NEAR (icon->wowAmplitude(), c.wow, 1.0e-5f) << c.balance;
        EXPECT_NEAR (icon->flutterAmplitude(), c.flutter, 1.0e-5f) << c.balance;
    }
    set (prefix + "wowRate", 4.0f);
    // The loop above left the balance at 100, where the wow is 0 whatever its rate.
    set (prefix + "balance", 0.0f);
    // A faster wow is drawn lower: at 4 Hz about 0.303 instead of the full 0.34 it has at 0.5 Hz.
    EXPECT_NEAR (make<WobbleIcon>()->wowAmplitude(), 0.34f * 14.7f / 16.5f, 1.0e-4f);
    set (prefix + "amount", 0.0f);
    auto flat = make<WobbleIcon>();
    EXPECT_EQ (flat->deviation (0.3f, 0.0f), 0.0f);
}

TEST_F (ModulationPictures, ResonatorStringsRingOnlyWhileTheEffectReportsThem)
{
    auto icon = make<ResonatorIcon>();
    ASSERT_TRUE (settle (*icon));
    for (int i = 0; i < 6; ++i)
    {
        // The small steps keep the value changing so that the string counts as reported. Only the
        // first string gets a level, and the second must stay at exactly 0.
        publish (0, 0, 0.5f + 0.01f * (float) i);   // about -6 dBFS
        EXPECT_TRUE (icon->tick (1.0f / 60.0f));
    }
    EXPECT_GT (icon->stringLevel (0), 0.9f);
    EXPECT_EQ (icon->stringLevel (1), 0.0f);
    // The published level stays at 0.55, so it is the lack of change that lets the string die
    // away.
    ASSERT_TRUE (settle (*icon));
    EXPECT_EQ (icon->stringLevel (0), 0.0f);

    // The arguments are the note, the chord and the voice. These cases lie 36 semitones above the
    // note, 7 cents below it and 21 semitones above it.
    EXPECT_FLOAT_EQ (ResonatorIcon::voicePitch (48.0f, 1, 3), 84.0f);
    EXPECT_FLOAT_EQ (ResonatorIcon::voicePitch (48.0f, 0, 2), 47.93f);
    EXPECT_FLOAT_EQ (ResonatorIcon::voicePitch (48.0f, 42, 9), 48.0f + 21.0f);
}

TEST_F (ModulationPictures, MidiCcFlashesOnANewValueAndFadesOver120ms)
{
    const auto value = slotPrefix (0) + "midicc.value";
    set (value, 64.0f);
    auto icon = make<MidiCCIcon>();
    settle (*icon);
    EXPECT_EQ (icon->flashAmount(), 0.0f) << "an unchanged value does not flash at start";
    set (value, 65.0f);
    // The tick that sees the new value shows the full flash, and its own 0.01 s isn't taken off.
    EXPECT_TRUE (icon->tick (0.01f));
    EXPECT_EQ (icon->flashAmount(), 1.0f);
    // 0.06 of the 0.12 s have passed, so half the flash is left. The next 0.07 s go past the end,
    // and the amount stops at 0 instead of turning negative.
    EXPECT_TRUE (icon->tick (0.06f));
    EXPECT_NEAR (icon->flashAmount(), 0.5f, 1.0e-5f);
    icon->tick (0.07f);
    EXPECT_EQ (icon->flashAmount(), 0.0f);
}

TEST_F (ModulationPictures, RingModulatorCarrierAcrossThePictureAndItsBias)
{
    const auto prefix = slotPrefix (0) + "ringmod.";
    set (prefix + "freq", 1.0f);
    set (prefix + "bias", 0.0f);
    auto slow = make<RingModIcon>();
    // At 1 Hz one sine cycle spans the plot: its top a quarter of the way in, its bottom three quarters.
    EXPECT_NEAR (slow->curveY (0.05f + 0.225f, 1.0f), 0.12f, 1.0e-4f);
    // The plot is 0.9 wide and starts at 0.05, so three quarters of the way in is 0.05 + 0.675.
    // Heights count downwards, which puts the bottom at 0.88.
    EXPECT_NEAR (slow->curveY (0.05f + 0.675f, 1.0f), 0.88f, 1.0e-4f);

    set (prefix + "bias", 1.0f);
    auto flat = make<RingModIcon>();
    // Full bias removes the swing altogether and holds the curve at its top height, from one edge
    // of the plot to the other.
    for (const float u : { 0.05f, 0.3f, 0.77f, 0.95f })
        EXPECT_NEAR (flat->curveY (u, 1.0f), 0.12f, 1.0e-6f);
}

TEST_F (ModulationPictures, EveryParameterThePicturesReadExists)
{
    // A misspelt identifier would not fail: the picture would quietly draw its fallback.
    const std::pair<const char*, std::vector<const char*>> read[] = {
        { "chorus", { "depth", "stereo", "rate", "sync", "division" } },
        { "flanger", { "depth", "feedback", "stereo" } },
        { "phaser", { "depth", "feedback", "stereo", "center", "stages", "notch" } },
        { "ensemble", { "speed", "depth", "shimmer", "width" } },
        { "doubler", { "detune", "delay", "mix", "style" } },
        { "tremolo", { "depth", "smooth", "stereo", "rate", "sync", "division", "shape" } },
        { "autopan", { "depth", "smooth", "rate", "sync", "division", "shape", "voicing", "morph", "offset", "width",
                       "direction", "steps", "pattern", "pt1", "pt16" } },
        { "throb", { "depth", "width", "shape", "cstep", "cpoints", "c0", "c63", "c64", "c255" } },
        { "swirl", { "frequency", "resonance", "style" } },
        { "rotary", { "balance" } },
        { "ringmod", { "freq", "spread", "bias", "shape" } },
        { "freqshift", { "shift", "spread", "feedback" } },
        { "fm", { "rate", "depth", "spread" } },
        { "vocoder", { "shift", "bands", "lowHz", "highHz" } },
        { "wobble", { "amount", "balance", "wowRate", "flutterRate", "stereo" } },
        { "resonator", { "note", "chord", "brightness", "spread" } },
        { "midicc", { "value" } },
        { "vinyl", { "crackle", "rumble", "wow", "wear" } },
        { "tape", { "hiss" } },
    };
    // The parameter tree returns null for an identifier it doesn't know, which is what a
    // misspelling would look like.
    for (const auto& [prefix, names] : read)
        for (const auto* name : names)
            EXPECT_NE (rig.p.effectTree.getRawParameterValue (slotPrefix (0) + prefix + "." + name), nullptr)
                << prefix << "." << name;
}

TEST_F (ModulationPictures, TapeReelsSpinUpWithTheEffectSlowWithItsStopAndCoastWhenItEnds)
{
    auto icon = make<TapeReelsIcon>();
    float counter = 0.0f;
    // Runs n ticks. While running, each gets a new counter value in value 2, and the counter
    // carries on between calls so that the first tick of a call sees a change as well. Value 0 is
    // the tape's speed and stays as last published.
    auto frames = [&] (int n, bool running)
    {
        for (int i = 0; i < n; ++i)
        {
            if (running)
                publish (0, 2, counter += 1.0f);
            icon->tick (1.0f / 60.0f);
        }
    };
    publish (0, 0, 1.0f);
    frames (12, true);
    EXPECT_EQ (icon->runLevel(), 1.0f) << "spun up within 0.1 s";
    float before = icon->reelAngle();
    frames (1, true);
    // At full speed the reels make half a turn a second, which is pi / 60 or about 0.052 radians a
    // tick.
    EXPECT_NEAR (icon->reelAngle() - before, juce::MathConstants<float>::twoPi * 0.5f / 60.0f, 1.0e-4f);

    publish (0, 0, 0.0f);   // a tape stop: the effect runs on at no speed
    // The counter goes on, so the effect is still live. A second gives the reels time to slow down
    // before the angle is compared.
    frames (60, true);
    before = icon->reelAngle();
    frames (5, true);
    EXPECT_NEAR (icon->reelAngle(), before, 1.0e-4f);

    publish (0, 0, 1.0f);
    frames (60, true);
    frames (15, false);
    EXPECT_EQ (icon->runLevel(), 1.0f) << "still counted as running 15 frames after the last block";
    // 37 ticks last just over 0.6 s, and the coast starts only now, since the 15 before still
    // counted as running.
    frames (37, false);
    EXPECT_EQ (icon->runLevel(), 0.0f) << "coasted to rest within 0.6 s";
    EXPECT_TRUE (settle (*icon));
}
} // namespace
