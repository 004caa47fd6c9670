/*
 * Paints the modulation pictures off screen and judges them by their pixels. Most tests write the
 * published values by hand through an IconRig, tick the picture so that it takes them in, then
 * paint it and compare images or look for ink. A picture counts its effect as running only while a
 * published value keeps changing, so the loops vary one on each frame. The last test replaces the
 * hand-written values with a real processor rendering audio, and saves its images to look at.
 */
#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/ThrobSwirlRotaryIcons.h"
#include "ui/icons/VinylTapeReelsIcons.h"

#include "core/ParameterIds.h"
#include "support/IconRig.h"
#include "ui/look/LookProbe.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
constexpr juce::uint32 pictureColour = 0xff5aa9ff;

TEST (ModulationPicturesRender, EqualSeedsDrawIdenticalRecordsAndReels)
{
    // Crackle, rumble and hiss are turned up so that the seeded texture has something to show;
    // without it the picture with the other seed could match.
    IconRig rig;
    rig.set (pid::vinyl, "crackle", 1.0f);
    rig.set (pid::vinyl, "rumble", 1.0f);
    rig.set (pid::tape, "hiss", 1.0f);

    struct Case
    {
        int type;
        int liveIndex;   // the published value that says the effect runs
    };
    for (const auto& c : { Case { pid::vinyl, 0 }, Case { pid::tape, 2 } })
    {
        SCOPED_TRACE (c.type);
        auto a = rig.make (c.type), b = rig.make (c.type), other = rig.make (c.type);
        a->setSeed (1234);
        b->setSeed (1234);
        other->setSeed (99);
        // Set again for each case, because the vinyl run drives this same value and leaves it at
        // 0.44, while the tape run changes only value 2.
        rig.setIndicator (0, 1.0f);
        // All three pictures get the same values and the same steps, so the seed is the only thing
        // that can tell them apart.
        for (int frame = 0; frame < 45; ++frame)
        {
            rig.setIndicator (c.liveIndex, 0.01f * (float) frame);
            for (auto* icon : { a.get(), b.get(), other.get() })
                icon->tick (1.0f / 60.0f);
        }
        const auto imageA = IconRig::paint (*a, 120, 80), imageB = IconRig::paint (*b, 120, 80);
        EXPECT_TRUE (sameImage (imageA, imageB));
        EXPECT_FALSE (sameImage (imageA, IconRig::paint (*other, 120, 80))) << "the texture comes from the seed";
    }
}

TEST (ModulationPicturesRender, RotaryBlurWedgeShowsOnlyAtTheFastSpeed)
{
    IconRig rig;
    const int w = 400, h = 200;
    // A point inside the horn's wedge, just behind its arm at angle 0.
    const juce::Point<float> hornCentre (0.75f * w, 0.5f * h);
    const float behind = -0.5f * RotaryIcon::blurSweep (6.8f);
    // Half the fast sweep back from the arm puts the point in the middle of the wedge, at a radius
    // of 0.6 * 0.27 * 200 = 32.4 pixels. The slow run looks at the same point.
    const auto probe = hornCentre + juce::Point<float> (std::cos (behind), std::sin (behind)) * (0.6f * 0.27f * h);

    auto inkBehindArm = [&] (float turnsPerSecond)
    {
        auto icon = rig.make (pid::rotary);
        rig.setIndicator (2, turnsPerSecond);
        rig.setIndicator (3, 0.67f);
        // The last of the four frames leaves the angle at 0.0001, near enough to 0 for the arm to
        // stay where the probe expects it.
        for (int frame = 0; frame < 4; ++frame)
        {
            rig.setIndicator (0, frame % 2 == 0 ? 0.0f : 1.0e-4f);   // the angle keeps changing: the effect runs
            rig.setIndicator (1, 0.3f * (float) frame);
            icon->tick (1.0f / 60.0f);
        }
        // Without this check the slow case could pass merely because the picture was at rest.
        EXPECT_TRUE (dynamic_cast<RotaryIcon&> (*icon).live());
        return inkAt (IconRig::paint (*icon, w, h), (int) probe.x, (int) probe.y);
    };
    EXPECT_EQ (inkBehindArm (0.8f), 0.0f) << "the slow horn draws no wedge";
    EXPECT_GT (inkBehindArm (6.8f), 0.1f) << "the fast horn draws its wedge";
}

TEST (ModulationPicturesRender, OutsideTheSlotsEveryPictureRestsAndStillDraws)
{
    // Index 9 is one past the slots 0..8, so there are no published values for the pictures to
    // read.
    IconRig rig (9);
    for (const int type : { pid::chorus, pid::flanger, pid::phaser, pid::ensemble, pid::doubler, pid::tremolo,
                            pid::autopan, pid::throb, pid::swirl, pid::rotary, pid::ringmod, pid::freqshift, pid::fm,
                            pid::vocoder, pid::wobble, pid::resonator, pid::midicc, pid::vinyl, pid::tape })
    {
        SCOPED_TRACE (type);
        auto icon = rig.make (type);
        ASSERT_NE (icon, nullptr);
        EXPECT_TRUE (IconRig::settle (*icon, 60)) << "no published values, so nothing of its own moves";
        // Tile size and a larger scope size, since strokes that show at one could vanish at the
        // other.
        for (const auto size : { juce::Point<int> (43, 28), juce::Point<int> (400, 200) })
        {
            const auto image = IconRig::paint (*icon, size.x, size.y);
            EXPECT_GT (inkCount (image, image.getBounds(), 0.3f), 0) << size.x;
        }
    }
}

TEST (ModulationPicturesRender, NonFinitePublishedValuesDrawAsRest)
{
    // A value torn or spoilt on its way from the audio thread must not reach the drawing.
    IconRig rig;
    // One rig serves all the types, while each type gets a fresh picture.
    for (const int type : { pid::chorus, pid::flanger, pid::phaser, pid::ensemble, pid::tremolo, pid::autopan,
                            pid::throb, pid::swirl, pid::rotary, pid::vocoder, pid::wobble, pid::resonator, pid::vinyl,
                            pid::tape })
    {
        SCOPED_TRACE (type);
        auto icon = rig.make (type);
        // The same picture takes NaN first and infinity after it, so state spoilt by the first
        // would still be there in the second round. The check asks for visible ink, not for an
        // exact match with the picture at rest.
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            for (int i = 0; i < 4; ++i)
                rig.setIndicator (i, bad);
            icon->tick (1.0f / 60.0f);
            const auto image = IconRig::paint (*icon, 200, 100);
            EXPECT_GT (inkCount (image, image.getBounds(), 0.3f), 0);
        }
        // Puts the shared values back to finite ones before the next type is made.
        for (int i = 0; i < 4; ++i)
            rig.setIndicator (i, 0.0f);
    }
}

// ---------------------------------------------------------------------------------------------------------------

/** The pictures as the editor shows them, through the real processor with audio running: a sheet of tile and
    scope sizes for every type, kept as an artefact to look at, and each effect seen to publish what its picture
    follows. */
TEST (ModulationPicturesRender, ScreenshotsAtTileAndScopeSizeWithAudioRunning)
{
    struct Type
    {
        int type;
        const char* name;
    };
    // The numbers are effect types: each is written to a slot's type parameter as a float and cast
    // to EffectType for the factory. The order here is also the order of cells on both sheets.
    const Type types[] = { { 11, "chorus" },   { 12, "flanger" },  { 13, "phaser" },     { 69, "ensemble" },
                           { 86, "doubler" },  { 20, "tremolo" },  { 21, "autopan" },    { 82, "throb" },
                           { 83, "swirl" },    { 66, "rotary" },   { 22, "ringmod" },    { 18, "freqshift" },
                           { 56, "fm" },       { 57, "vocoder" },  { 78, "wobble" },     { 24, "resonator" },
                           { 34, "midicc" },   { 67, "vinyl" },    { 19, "tape" } };
    constexpr int tileH = 28, tileW = 43, scopeW = 360, scopeH = 180, rowH = scopeH + 8;
    constexpr int perBatch = numSlots, columns = 4, cellW = 16 + tileW + 16 + scopeW;
    const int count = (int) std::size (types);
    // Adding columns - 1 before dividing rounds the rows up: 19 types in 4 columns give 22 / 4 = 5
    // rows, so the last, partly filled row still has space.
    juce::Image sheet (juce::Image::ARGB, columns * cellW + 16, (count + columns - 1) / columns * rowH + 8, true);
    juce::Graphics sheetG (sheet);
    sheetG.fillAll (juce::Colour (0xff101218));
    // The tiles again, four times enlarged, to look at their strokes.
    constexpr int zoom = 4;
    juce::Image tileSheet (juce::Image::ARGB, columns * (tileW + 4) * zoom, (count + columns - 1) / columns * (tileH + 4) * zoom, true);
    juce::Graphics tileG (tileSheet);

    // One processor holds only numSlots effects, so the types go through in batches, each with a
    // new processor. The last batch may be smaller, hence inBatch.
    for (int first = 0; first < count; first += perBatch)
    {
        ProcessorRig rig (48000.0, 512);
        auto& p = rig.processor();
        const int inBatch = std::min (perBatch, count - first);
        for (int k = 0; k < inBatch; ++k)
        {
            rig.set (slotTypeId (k), (float) types[first + k].type);
            rig.set (slotEnabledId (k), 1.0f);
        }
        // Settings that show more of each picture than its defaults do.
        const std::pair<const char*, float> shown[] = { { "tremolo.stereo", 90.0f }, { "throb.width", 0.5f },
                                                        { "rotary.fast", 1.0f },     { "ringmod.spread", 0.5f },
                                                        { "freqshift.feedback", 0.6f }, { "fm.spread", 0.4f },
                                                        { "wobble.stereo", 1.0f },   { "midicc.value", 90.0f },
                                                        { "vinyl.crackle", 0.9f },   { "tape.hiss", 0.6f } };
        // Every setting is written to every slot of the batch. A slot has the parameters of all
        // effects, so those that don't belong to its type simply have no part in its picture.
        for (int k = 0; k < inBatch; ++k)
            for (const auto& [name, value] : shown)
                rig.set (slotPrefix (k) + name, value);
        // Runs the message loop after the parameter changes and before the pictures are made.
        pumpMessages (40);

        std::vector<std::unique_ptr<AnimatedIcon>> tiles, scopes;
        for (int k = 0; k < inBatch; ++k)
        {
            tiles.push_back (makeIcon ((EffectType) types[first + k].type, k, p.effectTree, p.modulation));
            scopes.push_back (makeIcon ((EffectType) types[first + k].type, k, p.effectTree, p.modulation));
            ASSERT_NE (tiles.back(), nullptr) << types[first + k].name;
        }
        // A frame of audio between frames of the pictures, so the effects publish as they would while playing.
        const auto tone = makeSignal (Signal::sine, 800, 48000.0, 220.0, 0.5f);
        std::vector<int> lateRepaints ((size_t) inBatch, 0);
        for (int frame = 0; frame < 45; ++frame)
        {
            // The tone is 800 samples long, which at 48 kHz is 1/60 s, the same time that each
            // tick below advances. Audio comes first so that the tick finds newly published
            // values.
            rig.render (tone);
            for (int k = 0; k < inBatch; ++k)
            {
                const bool moved = tiles[(size_t) k]->tick (1.0f / 60.0f);
                scopes[(size_t) k]->tick (1.0f / 60.0f);
                // Counts only frames 35 to 44, ten in all, so that movement from the picture's
                // start doesn't pass for following the effect. The check below wants a repaint on
                // each of the ten.
                lateRepaints[(size_t) k] += frame >= 35 && moved ? 1 : 0;
            }
        }
        // Every picture but the MIDI CC one, whose value stands still, moves with what its running effect publishes.
        for (int k = 0; k < inBatch; ++k)
            if (types[first + k].type != pid::midicc)
                EXPECT_EQ (lateRepaints[(size_t) k], 10) << types[first + k].name;

        for (int k = 0; k < inBatch; ++k)
        {
            // The index runs over all batches, so a later batch carries on in the grid where the
            // one before it stopped.
            const int cell = first + k;
            const auto colour = juce::Colour (pictureColour);
            const int x = cell % columns * cellW, y = 8 + cell / columns * rowH;
            const auto tile = IconRig::paint (*tiles[(size_t) k], tileW, tileH, colour);
            sheetG.drawImageAt (tile, x + 16, y + (scopeH - tileH) / 2);
            // Low quality takes the nearest pixel, which keeps the enlarged pixels hard-edged
            // instead of blurring them.
            tileG.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            tileG.drawImage (tile, cell % columns * (tileW + 4) * zoom, cell / columns * (tileH + 4) * zoom, tileW * zoom,
                             tileH * zoom, 0, 0, tileW, tileH);
            // The scope view hands its picture an area 10 % larger than what shows, centred on it.
            const int bw = juce::roundToInt (scopeW / 0.9f), bh = juce::roundToInt (scopeH / 0.9f);
            sheetG.setColour (juce::Colours::black);
            sheetG.fillRect (x + 16 + tileW + 16, y, scopeW, scopeH);
            // The picture is painted at 400 by 200 and its middle 360 by 180 is copied without
            // scaling, which cuts 20 pixels off each side and 10 off the top and bottom.
            sheetG.drawImage (IconRig::paint (*scopes[(size_t) k], bw, bh, colour), x + 16 + tileW + 16, y, scopeW,
                              scopeH, (bw - scopeW) / 2, (bh - scopeH) / 2, scopeW, scopeH);
        }
    }
    // The sheets are only saved. No check compares them with earlier ones, so a change in looks
    // doesn't fail the test.
    IconRig::saveArtifact (sheet, "modulation-pictures");
    IconRig::saveArtifact (tileSheet, "modulation-tiles-enlarged");
}
} // namespace
