// The filter, distortion and crusher pictures as objects: what their ticks do with the settings, the published
// values and the running audio.
#include "support/IconRig.h"
#include "ui/icons/BitcrushIcon.h"
#include "ui/icons/CombIcon.h"
#include "ui/icons/DistortionIcon.h"
#include "ui/icons/DualFilterIcon.h"
#include "ui/icons/FormantIcon.h"
#include "ui/icons/MagneticIcon.h"
#include "ui/icons/NoiseIcon.h"
#include "ui/icons/NotchIcon.h"
#include "ui/icons/OverloadIcon.h"
#include "ui/icons/PictureSettings.h"
#include "ui/icons/SatIcon.h"
#include "ui/icons/TwinFilterIcon.h"
#include "ui/icons/ValveIcon.h"
#include "ui/icons/WavefolderIcon.h"
#include "effects/character/OverloadEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <typeinfo>

namespace lumvar::test
{
namespace
{
using namespace lumvar::ui;

// The reference points into the icon that the unique_ptr still owns, so it holds only until that
// pointer is reset or destroyed.
template <typename T>
T& as (std::unique_ptr<AnimatedIcon>& icon)
{
    auto* p = dynamic_cast<T*> (icon.get());
    EXPECT_NE (p, nullptr) << typeid (T).name();
    return *p;
}

// Both arrays must hold at least n floats. The result is one worst-case figure, so a test can ask
// for exact equality with 0 or allow a small tolerance; for n = 0 it is 0.
float largestDifference (const float* a, const float* b, int n)
{
    float d = 0.0f;
    for (int i = 0; i < n; ++i)
        d = std::max (d, std::abs (a[i] - b[i]));
    return d;
}

/** Pixels whose alpha differs by more than a step: images of one picture before and after must match. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    // The bounds come from a, so both images are expected to have the same size. Alpha steps of 1
    // or 2 out of 255 count as equal, which lets rounding in the drawing pass; a step of 3 counts.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += std::abs ((int) a.getPixelAt (x, y).getAlpha() - (int) b.getPixelAt (x, y).getAlpha()) > 2 ? 1 : 0;
    return n;
}

TEST (CharacterPictures, EachTypeMakesItsPicture)
{
    IconRig rig;
    // std::type_info cannot be copied, so the case holds a reference. The objects that typeid
    // yields live until the program ends.
    struct Case { int type; const std::type_info& cls; };
    const Case cases[] = { { pid::sat, typeid (SatIcon) },          { pid::comb, typeid (CombIcon) },
                           { pid::crush, typeid (BitcrushIcon) },   { pid::notch, typeid (NotchIcon) },
                           { pid::dualfilter, typeid (DualFilterIcon) }, { pid::formant, typeid (FormantIcon) },
                           { pid::wavefolder, typeid (WavefolderIcon) }, { pid::twinfilter, typeid (TwinFilterIcon) },
                           { pid::overload, typeid (OverloadIcon) }, { pid::distortion, typeid (DistortionIcon) },
                           { pid::noise, typeid (NoiseIcon) },      { pid::magnetic, typeid (MagneticIcon) },
                           { pid::valve, typeid (ValveIcon) } };
    for (const auto& c : cases)
    {
        auto icon = rig.make (c.type);
        ASSERT_NE (icon, nullptr) << c.type;
        // typeid on the dereferenced pointer gives the dynamic type, and the comparison is exact:
        // a class derived from the expected one would fail here, although a dynamic_cast would
        // accept it.
        EXPECT_EQ (typeid (*icon), c.cls) << c.type;
        EXPECT_TRUE (IconRig::settle (*icon)) << c.type << " keeps repainting at rest";
        // IconRig::tick gives the number of frames that asked for a repaint, so 0 means that half
        // a second at rest costs no drawing.
        EXPECT_EQ (IconRig::tick (*icon, 30), 0) << c.type;
    }
}

TEST (CharacterPictures, AnotherSlotsPictureDrawsItsFallbacks)
{
    IconRig rig (9);
    for (int type : { pid::sat, pid::comb, pid::crush, pid::notch, pid::dualfilter, pid::formant, pid::wavefolder,
                      pid::twinfilter, pid::overload, pid::distortion, pid::noise, pid::magnetic, pid::valve })
    {
        auto icon = rig.make (type);
        ASSERT_NE (icon, nullptr);
        // Ticking before painting takes the fallback values through the update path as well as
        // through the drawing.
        IconRig::tick (*icon, 20);
        const auto image = IconRig::paint (*icon, 120, 60);
        int drawn = 0;
        for (int x = 0; x < 120; ++x)
            for (int y = 0; y < 60; ++y)
                drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        // The image has 120 x 60 = 7200 pixels. More than 100 with ink rules out an empty picture
        // without fixing what the fallbacks look like.
        EXPECT_GT (drawn, 100) << type;
    }
}

TEST (CharacterPictures, DiscreteChangesFadeOverOneHundredAndSixtyMilliseconds)
{
    IconRig rig;
    auto sat = rig.make (pid::sat);
    auto fold = rig.make (pid::wavefolder);
    auto distortion = rig.make (pid::distortion);
    rig.set (pid::sat, "drive", 12.0f);
    rig.set (pid::wavefolder, "fold", 0.5f);
    // All three must be at rest first, or a glide left over from the settings above would add
    // repaints to the ten counted below.
    for (auto* icon : { &sat, &fold, &distortion })
        ASSERT_TRUE (IconRig::settle (**icon));

    // Plain auto makes a copy here, which keeps the old line while the picture's own array goes on
    // changing.
    const auto before = as<SatIcon> (sat).curve().shown;
    rig.set (pid::sat, "type", 2.0f);
    rig.set (pid::wavefolder, "shape", 0.0f);
    rig.set (pid::distortion, "mode", 13.0f);
    // 160 ms at 60 frames per second: ten frames repaint, the eleventh does not.
    for (auto* icon : { &sat, &fold, &distortion })
    {
        // Nine frames last 150 ms, which is short of 160, so the tenth frame is the one that
        // completes the fade.
        EXPECT_EQ (IconRig::tick (**icon, 10), 10);
        EXPECT_FALSE ((*icon)->tick (1.0f / 60.0f));
    }
    // This is a reference, so the later checks through c read the picture's current state and need
    // no new fetch.
    const auto& c = as<SatIcon> (sat).curve();
    EXPECT_EQ (c.morph, 1.0f);
    EXPECT_LT (largestDifference (c.shown.data(), c.target.data(), 257), 1.0e-6f);
    // Without this check the test would also pass if the new type drew the same line as the old
    // one.
    EXPECT_GT (largestDifference (c.shown.data(), before.data(), 257), 0.05f);

    // A second change half way starts the next fade from the half-blended line: no jump.
    rig.set (pid::sat, "type", 1.0f);
    // Five frames are 83.3 ms, so the blend stands at about 0.52 when the type changes again.
    IconRig::tick (*sat, 5);
    const auto half = c.shown;
    rig.set (pid::sat, "type", 0.0f);
    // A tick of zero seconds takes in the new setting without advancing the fade. What is shown
    // must therefore equal the copy exactly, with morph back at 0.
    sat->tick (0.0f);
    EXPECT_EQ (largestDifference (c.shown.data(), half.data(), 257), 0.0f);
    EXPECT_EQ (c.morph, 0.0f);
}

TEST (CharacterPictures, TwinFilterSecondStageFadesWithItsSwitch)
{
    IconRig rig;
    rig.set (pid::twinfilter, "shape1", 2.0f);   // high pass: its leak floor goes when filter 2 comes in
    auto icon = rig.make (pid::twinfilter);
    auto& twin = as<TwinFilterIcon> (icon);
    EXPECT_EQ (twin.filter2Visibility(), 0.0f);
    const float leakFloor = twin.shownCurve (0)[0];
    // A leak gain of 0.045 is about -26.9 dB, and filterCurveY turns that level into the curve's
    // vertical position.
    EXPECT_NEAR (leakFloor, filterCurveY (20.0f * std::log10 (0.045f)), 0.01f);

    rig.set (pid::twinfilter, "filter2", 1.0f);
    IconRig::tick (*icon, 5);
    // Five frames are 83.3 ms of the 160 ms fade, which gives 0.521.
    EXPECT_NEAR (twin.filter2Visibility(), 5.0f / 60.0f * 1000.0f / 160.0f, 1.0e-4f);
    EXPECT_TRUE (twin.fading());
    IconRig::tick (*icon, 5);
    // Ten frames would come to 1.04, so exact equality with 1 also shows that the visibility is
    // clamped.
    EXPECT_EQ (twin.filter2Visibility(), 1.0f);
    EXPECT_TRUE (IconRig::settle (*icon));
    // Curve positions grow downwards, so a larger value means a quieter response.
    EXPECT_GT (twin.shownCurve (0)[0], leakFloor + 0.2f) << "the high pass falls past the floor";

    // The envelope moves the stage level by levelMod per unit.
    rig.set (pid::twinfilter, "shape1", 0.0f);
    rig.set (pid::twinfilter, "levelMod1", 12.0f);
    ASSERT_TRUE (IconRig::settle (*icon));
    const float flat = twin.shownCurve (0)[0];
    rig.setIndicator (0, 0.5f);
    ASSERT_TRUE (IconRig::settle (*icon));
    // An envelope of 0.5 times a levelMod1 of 12 raises the level by 6. At 0.011041666 of height
    // per unit the curve moves up by 0.06625, which is a subtraction because positions grow
    // downwards.
    EXPECT_NEAR (twin.shownCurve (0)[0], flat - 6.0f * 0.011041666f, 1.0e-3f);
}

TEST (CharacterPictures, SplitCurvesStartAtTheVisibilityTheirTickKeeps)
{
    struct Case { int type; const char* name; float left, right; };
    // The exponent of exp2 is the distance in octaves: 0.03 puts the right side near 1021 Hz, 0.09
    // near 1064 Hz and 0.05 near 1035 Hz. The vowel pair differs by a plain 0.06.
    const Case cases[] = { { pid::notch, "freq", 1000.0f, 1000.0f * std::exp2 (0.03f) },
                           { pid::notch, "freq", 1000.0f, 1000.0f * std::exp2 (0.09f) },
                           { pid::dualfilter, "freq", 1000.0f, 1000.0f * std::exp2 (0.05f) },
                           { pid::formant, "vowel", 1.0f, 1.06f } };
    for (const auto& c : cases)
    {
        // A new rig for each case keeps a pair switched on by one case from carrying over into the
        // next.
        IconRig rig;
        rig.make (c.type);   // the first request switches the pair on
        rig.setStereo (c.type, c.name, c.left, c.right);
        auto icon = rig.make (c.type);
        // The classes share no accessor for this value, so the lambda picks the cast by type. It
        // captures icon by reference and reads the current value at each call.
        const auto visibility = [&] {
            if (c.type == pid::notch)
                return as<NotchIcon> (icon).splitVisibility();
            if (c.type == pid::dualfilter)
                return as<DualFilterIcon> (icon).stereoVisibility();
            return as<FormantIcon> (icon).stereoVisibility();
        };
        // Read before any tick, this is the visibility the constructor chose. The first tick must
        // then arrive at exactly the same number.
        const float first = visibility();
        EXPECT_GT (first, 0.0f) << c.type;
        EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << c.type << ": the ghost curve must not move on the first frame";
        EXPECT_EQ (visibility(), first) << c.type;
    }
}

TEST (CharacterPictures, NotchCurveCarriesItsCentreAndFollowsDepth)
{
    IconRig rig;
    auto icon = rig.make (pid::notch);
    auto& notch = as<NotchIcon> (icon);
    // The parameter and both sides of the stereo pair get the same frequency, so the notch does
    // not split and points (0) describes the whole curve.
    const auto setFrequency = [&] (float hz) {
        rig.set (pid::notch, "freq", hz);
        rig.setStereo (pid::notch, "freq", hz, hz);
        ASSERT_TRUE (IconRig::settle (*icon));
    };
    setFrequency (1234.0f);
    const float centre = response::xOfHz (1234.0f);
    int atCentre = 0;
    // The curve's sample points need not land on 1234 Hz, so the deepest value could be missed
    // between two of them. Exactly one point must sit on the centre and have the full height of
    // 0.95.
    for (const auto& p : notch.points (0))
        atCentre += std::abs (p.x - centre) < 1.0e-6f && p.height == 0.95f ? 1 : 0;
    EXPECT_EQ (atCentre, 1) << "depth 1 reaches the floor on the extra point";

    rig.set (pid::notch, "depth", 0.0f);
    ASSERT_TRUE (IconRig::settle (*icon));
    // At depth 0 the notch is gone, and all points, the extra one included, lie on the level line
    // at 0.3.
    for (const auto& p : notch.points (0))
        EXPECT_NEAR (p.height, 0.3f, 1.0e-4f);

    setFrequency (20.0f);
    // Index 97 still exists at 20 Hz. Sharing its x with index 96 means that the spare entry adds
    // no width to the line.
    EXPECT_EQ (notch.points (0)[97].x, notch.points (0)[96].x) << "no extra point outside the span";
}

TEST (CharacterPictures, CombPolarityToggledTwiceRunsBackFromWhatIsShown)
{
    IconRig rig;
    rig.set (pid::comb, "frequency", 400.0f);
    rig.set (pid::comb, "feedback", 0.9f);
    auto icon = rig.make (pid::comb);
    auto& comb = as<CombIcon> (icon);
    // The starting polarity is read from the picture, so the test works whichever way the
    // parameter defaults.
    const bool start = comb.polarity();

    rig.set (pid::comb, "positive", start ? 0.0f : 1.0f);
    IconRig::tick (*icon, 3);
    const float part = comb.morphPosition();
    // The fade must be truly under way: at 0 or 1 the reversal below would have nothing to carry
    // over.
    ASSERT_GT (part, 0.0f);
    ASSERT_LT (part, 1.0f);
    const auto before = IconRig::paint (*icon, 300, 150);

    rig.set (pid::comb, "positive", start ? 1.0f : 0.0f);
    // Zero seconds pass, so the tick only takes in the toggle. Any pixel that changes now would be
    // a jump and not part of the fade.
    EXPECT_TRUE (icon->tick (0.0f));
    EXPECT_EQ (differingPixels (before, IconRig::paint (*icon, 300, 150)), 0) << "the second toggle must not jump";
    EXPECT_EQ (comb.polarity(), start);
    // Swapping the two ends of a blend leaves the picture as it is only if the position is
    // mirrored: part becomes 1 - part.
    EXPECT_NEAR (comb.morphPosition(), 1.0f - part, 1.0e-6f);

    // Three frames had run before the reversal, so the distance left is part, which takes three
    // frames to cover.
    EXPECT_EQ (IconRig::tick (*icon, 20), 3) << "the rest of the fade, back where it began";
    EXPECT_EQ (comb.morphPosition(), 1.0f);
}

TEST (CharacterPictures, ValveCalibratesOnlyPastItsThresholds)
{
    IconRig rig;
    auto icon = rig.make (pid::valve);
    auto& valve = as<ValveIcon> (icon);
    ASSERT_TRUE (IconRig::settle (*icon));
    EXPECT_EQ (valve.driveLevel(), 0.5f) << "no audio: the middle drive level";
    EXPECT_EQ (valve.scrollPhase(), 0.0f);
    // Counts are compared with this baseline, so it does not matter how many calibrations
    // construction and settling needed.
    const int made = valve.calibrationCount();

    const float input = rig.p.effectTree.getRawParameterValue (rig.id (pid::valve, "input"))->load();
    // The stored value is normalised with 30 dB to one unit, so 0.1 dB is 0.1 / 30, or about
    // 0.0033.
    rig.set (pid::valve, "input", input + 0.1f / 30.0f);   // +0.1 dB
    ASSERT_TRUE (IconRig::settle (*icon));
    EXPECT_EQ (valve.calibrationCount(), made);
    // The offset is taken from the original input, not from the previous step. The small step
    // caused no calibration, so the picture is now 0.4 dB from the value it was last calibrated
    // for.
    rig.set (pid::valve, "input", input + 0.4f / 30.0f);   // +0.3 dB more
    ASSERT_TRUE (IconRig::settle (*icon));
    EXPECT_EQ (valve.calibrationCount(), made + 1);

    // Audio entering the slot: the wave scrolls and follows the level.
    for (int i = 0; i < 60; ++i)
    {
        // The first level alternates between -1.00 and -0.99, so two frames in a row do not
        // publish the same reading.
        rig.setLevels (-1.0f + (float) (i % 2) * 0.01f, -1.0f);
        EXPECT_TRUE (icon->tick (1.0f / 60.0f));
    }
    EXPECT_GT (valve.scrollPhase(), 0.0f);
    EXPECT_GT (valve.driveLevel(), 0.8f);
    EXPECT_GT (valve.calibrationCount(), made + 1);
}

TEST (CharacterPictures, MagneticHistoryAddsSixtyEntriesASecondAndFreezesWhenTheEffectStops)
{
    IconRig rig;
    rig.set (pid::magnetic, "balance", 0.0f);   // no flutter: the lines show the loss alone
    rig.setIndicator (0, 1.0f);
    rig.setIndicator (1, 1.0f);
    auto icon = rig.make (pid::magnetic);
    auto& magnetic = as<MagneticIcon> (icon);
    // The indicators were set before the picture was made, so the first tick sees no change in
    // them and does not take the effect as running.
    EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << "not running until the counter moves";

    rig.setIndicator (0, 0.5f);
    rig.setIndicator (1, 0.5f);
    rig.setIndicator (2, 1.0f);
    // 0.1 s at sixty entries a second adds six entries. New ones enter at the end, so they fill 54
    // to 59, while 53 still has its earlier height.
    EXPECT_TRUE (icon->tick (0.1f));
    const auto& h = magnetic.entries();
    const float half = magneticLevelHeight (0.5f, 0.0f);
    for (int i = 54; i < 60; ++i)
        EXPECT_FLOAT_EQ (h[(size_t) i].upper, half) << i;
    EXPECT_FLOAT_EQ (h[53].upper, 0.36f);

    // The counter stands still: fifteen more frames scroll, then the history freezes.
    EXPECT_EQ (IconRig::tick (*icon, 15), 15);
    // h is a live reference, so the comparison needs a copy taken once the scrolling has ended.
    const auto frozen = h;
    EXPECT_EQ (IconRig::tick (*icon, 30), 0);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ (h[(size_t) i].upper, frozen[(size_t) i].upper);
}

TEST (CharacterPictures, OverloadRunsItsOwnEffectOnlyWhenAShownValueMoves)
{
    IconRig rig;
    auto a = rig.make (pid::overload);
    auto b = rig.make (pid::overload);
    auto& first = as<OverloadIcon> (a);
    auto& second = as<OverloadIcon> (b);
    // Two pictures made from the same settings must agree to the bit, which also gives the
    // comparison at the end a known start.
    EXPECT_EQ (largestDifference (first.curve().shown.data(), second.curve().shown.data(), 257), 0.0f);

    const int settled = first.renderCount();
    EXPECT_EQ (IconRig::tick (*a, 60), 0);
    EXPECT_EQ (first.renderCount(), settled) << "nothing moved, nothing ran";

    // A switch fades for 160 ms but its new line is made once.
    rig.set (pid::overload, "steep", 1.0f);
    // Of the twelve frames ten repaint, and the last two show that the fade has ended. The effect
    // runs for the new line only; the frames between are blends.
    EXPECT_EQ (IconRig::tick (*a, 12), 10);
    EXPECT_EQ (first.renderCount(), settled + 1);

    // Dragging the drive re-renders while it glides, then stops.
    rig.set (pid::overload, "drive", 0.9f);
    ASSERT_TRUE (IconRig::settle (*a));
    const int afterDrive = first.renderCount();
    // Each new value along the glide needs its own run, unlike the switch above, so the count must
    // rise by more than one.
    EXPECT_GT (afterDrive, settled + 1);
    EXPECT_EQ (IconRig::tick (*a, 30), 0);
    EXPECT_EQ (first.renderCount(), afterDrive);

    // The other picture of the slot was never disturbed: once settled on the same values, both draw alike.
    ASSERT_TRUE (IconRig::settle (*b));
    ASSERT_TRUE (IconRig::settle (*a));
    EXPECT_LT (largestDifference (first.curve().shown.data(), second.curve().shown.data(), 257), 1.0e-6f);
}

TEST (CharacterPictures, OverloadKeyRoundsSwitchesHalfAwayFromZero)
{
    std::atomic<float> v { 0.5f };
    // Rounding half to even would give 0 here, and 2 for the 2.5 below.
    EXPECT_EQ (roundedSetting (&v, 0, 0, 1), 1);
    v = 0.49f;
    EXPECT_EQ (roundedSetting (&v, 0, 0, 1), 0);
    v = 2.5f;
    EXPECT_EQ (roundedSetting (&v, 0, 0, 4), 3);
    EXPECT_EQ (roundedSetting (nullptr, 0, 0, 4), 0);
    v = std::numeric_limits<float>::quiet_NaN();
    // NaN gives the second argument, as a null pointer does. Passing 2 tells that fallback apart
    // from the lower limit of 0.
    EXPECT_EQ (roundedSetting (&v, 2, 0, 4), 2);
}

/** A style that gives nothing back for the test tone. */
struct SilentOverload : OverloadEffect
{
    using OverloadEffect::OverloadEffect;
    // The gain of 1.0e-6 is -120 dB and not zero, so the renderer still receives a tiny signal.
    // Scaling that up to full height would draw noise as a curve.
    void process (juce::AudioBuffer<float>& buffer) override { buffer.applyGain (1.0e-6f); }
};

TEST (CharacterPictures, OverloadDrawsAFlatLineForASilentRunAndAFullOneOtherwise)
{
    OverloadIcon::Values values {};
    // The names "output" and "highCut" map to slots 8 and 6, and any other name shares slot 0. The
    // lambda refers to values, which must outlive the effect that is given these pointers.
    const auto lookup = [&values] (const char* name) -> std::atomic<float>* {
        return std::strcmp (name, "output") == 0 ? &values[8] : std::strcmp (name, "highCut") == 0 ? &values[6] : &values[0];
    };
    float display[10] {};
    display[6] = 1.0f;   // high cut open
    display[8] = 1.0f;   // full output
    float out[257];

    auto effect = OverloadIcon::makeEffect (values);
    renderOverloadCurve (*effect, values, display, out);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max (peak, std::abs (v));
    // A normal run is scaled so that its largest point is exactly full height.
    EXPECT_FLOAT_EQ (peak, 1.0f);

    SilentOverload silent (lookup);
    // This effect is built by hand and not by makeEffect, so it has to be prepared here before it
    // can run.
    silent.prepare (48000.0, 960);
    renderOverloadCurve (silent, values, display, out);
    for (float v : out)
        EXPECT_EQ (v, 0.0f);
}

TEST (CharacterPictures, NoiseFreezesWhenStoppedAndSeedsRepeat)
{
    IconRig rig;
    auto a = rig.make (pid::noise);
    auto b = rig.make (pid::noise);
    // Equal seeds are what make the two pictures comparable bar by bar in the loop below.
    a->setSeed (5);
    b->setSeed (5);
    auto& first = as<NoiseIcon> (a);
    auto& second = as<NoiseIcon> (b);
    const auto frozen = first.bars();
    EXPECT_EQ (IconRig::tick (*a, 30), 0);
    EXPECT_EQ (first.bars(), frozen);

    for (int i = 1; i <= 40; ++i)
    {
        // A value that changes on each frame marks the effect as running. Both pictures are ticked
        // once per value, so they draw the same number of random steps.
        rig.setIndicator (1, (float) i);
        rig.setIndicator (0, 1.0f);
        a->tick (1.0f / 60.0f);
        b->tick (1.0f / 60.0f);
        EXPECT_EQ (first.bars(), second.bars()) << i;
    }
    EXPECT_TRUE (first.running());
    // This rules out that the bars matched above merely because neither picture had moved.
    EXPECT_NE (first.bars(), frozen);
}

TEST (CharacterPictures, CrusherFollowsItsSettingsOnly)
{
    IconRig rig;
    rig.set (pid::crush, "bits", 1.0f);
    rig.set (pid::crush, "rate", 48000.0f);
    auto icon = rig.make (pid::crush);
    const auto image = IconRig::paint (*icon, 200, 100);
    // A 1-bit square touches 0.12 and 0.88 of the height.
    const auto rowDrawn = [&] (int y) {
        // Only alpha above 128 counts, so a faint edge or a pale guide line does not pass for the
        // wave.
        for (int x = 0; x < 200; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                return true;
        return false;
    };
    // At a height of 100 pixels, 0.12 and 0.88 are rows 12 and 88. Rows 6 and 94 lie outside the
    // square and must stay without a strong line.
    EXPECT_TRUE (rowDrawn (12));
    EXPECT_TRUE (rowDrawn (88));
    EXPECT_FALSE (rowDrawn (6));
    EXPECT_FALSE (rowDrawn (94));
    EXPECT_EQ (IconRig::tick (*icon, 30), 0);
}
} // namespace
} // namespace lumvar::test
