#include "support/MessagePump.h"
#include "ui/look/LookProbe.h"
#include "ui/picker/PickerLoops.h"

#include <PickerPictures.h>

using namespace lumvar;
using namespace lumvar::test;
using Loops = ui::PickerLoops;

namespace
{
/** A strip of n frames; frame f is drawn by paint (image, f) onto a black RGB strip. */
template <typename Paint>
juce::Image makeStrip (int frames, Paint&& paint, int width = 88)
{
    juce::Image strip (juce::Image::RGB, width, 56 * frames, true, juce::SoftwareImageType());
    for (int f = 0; f < frames; ++f)
        paint (strip, f);
    return strip;
}

/** Frame f of a 4-frame fixture: red across rows 14 f .. 14 f + 13, green (lighter) where accented. */
juce::Image bandStrip (int frames, juce::uint8 green)
{
    return makeStrip (frames, [green] (juce::Image& strip, int f) {
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 88; ++x)
                strip.setPixelAt (x, 56 * f + 14 * (f % 4) + y, juce::Colour (255, green, 0));
    });
}

juce::MemoryBlock png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Named blocks in memory, optionally slow to hand out so a decoding can be caught midway. */
struct FixturePictures final : ui::PictureSource
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    int delayMs = 0;

    void add (const juce::String& name, juce::MemoryBlock block) { entries.emplace_back (name, std::move (block)); }

    int size() const override { return (int) entries.size(); }
    juce::String fileName (int i) const override { return entries[(size_t) i].first; }
    const char* data (int i, int& bytes) const override
    {
        if (delayMs > 0)
            juce::Thread::sleep (delayMs);
        bytes = (int) entries[(size_t) i].second.getSize();
        return static_cast<const char*> (entries[(size_t) i].second.getData());
    }
};

/** Stills for every key plus strips for EQ (4 frames, accented) and the clean low-pass (2 frames), a strip of the
    wrong width, a cut-off file and a block that is no image at all. */
std::shared_ptr<FixturePictures> fixture()
{
    auto pictures = std::make_shared<FixturePictures>();
    pictures->add ("README.md", juce::MemoryBlock ("notes", 5));
    pictures->add ("broken.png", juce::MemoryBlock ("\x89PNG-not-really", 15));
    pictures->add ("eq.png", png (bandStrip (4, 200)));
    pictures->add ("filterclean_lp.png", png (bandStrip (2, 0)));
    pictures->add ("sat.png", png (makeStrip (3, [] (juce::Image&, int) {}, 90)));
    auto cut = png (bandStrip (2, 0));
    cut.setSize (cut.getSize() / 2);
    pictures->add ("twist.png", std::move (cut));
    pictures->add ("stills.png", png (bandStrip ((int) Loops::stillNames().size(), 0)));
    return pictures;
}

int inkedRowsFrom (const juce::Image& image)
{
    // The first row with coverage, or -1.
    for (int y = 0; y < image.getHeight(); ++y)
        if (! isBlank (image, { 0, y, image.getWidth(), 1 }))
            return y;
    return -1;
}
} // namespace

TEST (PickerLoops, EmbeddedResourcesAreFoundByExactNameOnly)
{
    int bytes = -1;
    ASSERT_NE (Loops::getNamedResource ("README_md", bytes), nullptr);
    EXPECT_EQ (bytes, 464);
    ASSERT_NE (Loops::resourceByFileName ("README.md", bytes), nullptr);
    EXPECT_EQ (bytes, 464);
    EXPECT_EQ (juce::String (PickerPictures::originalFilenames[0]), "README.md") << "the list is in file-name order";

    // "REB%ME_md" has the same 31-hash as "README_md": the generated lookup alone would hand out the README.
    int collided = 0;
    ASSERT_NE (PickerPictures::getNamedResource ("REB%ME_md", collided), nullptr);
    for (const char* name : { "REB%ME_md", "stills_nope", "", "readme_md" })
    {
        bytes = -1;
        EXPECT_EQ (Loops::getNamedResource (name, bytes), nullptr) << name;
        EXPECT_EQ (bytes, 0) << name;
    }
    bytes = -1;
    EXPECT_EQ (Loops::getNamedResource (nullptr, bytes), nullptr);
    EXPECT_EQ (Loops::resourceByFileName ("readme.md", bytes), nullptr) << "file names compare exactly";
    EXPECT_EQ (bytes, 0);
}

TEST (PickerLoops, PictureKeysAndStillsOrder)
{
    EXPECT_EQ (Loops::pictureName (2, 1), "filterclean_bp");
    EXPECT_EQ (Loops::pictureName (7, -1), "sat");
    EXPECT_EQ (Loops::pictureName (49, 2), "filter101_hp");
    for (int variant : { -1, 3, 17 })
        EXPECT_EQ (Loops::pictureName (3, variant), "filterladder");

    const auto& names = Loops::stillNames();
    ASSERT_EQ (names.size(), 97);
    EXPECT_EQ (names.joinIntoString (",").upToFirstOccurrenceOf (",filterladder_bp", false, false),
               "eq,filterclean_lp,filterclean_bp,filterclean_hp,filterladder_lp");
    EXPECT_EQ (names[95], "doubler");
    EXPECT_EQ (names[96], "valve");
}

TEST (PickerLoops, SlicingAStripChecksItsSizeAndKeepsAccentOnlyWhenSomeGreenExceedsTwo)
{
    struct Case
    {
        const char* what;
        juce::Image strip;
        size_t frames;
        bool accent;
    };
    const auto withOneGreen = [] (juce::uint8 green) {
        auto strip = bandStrip (3, 2);
        strip.setPixelAt (87, 56 * 3 - 1, juce::Colour (0, green, 0));
        return strip;
    };
    const Case cases[] = {
        { "60 frames", makeStrip (60, [] (juce::Image&, int) {}), 60, false },
        { "one row too many", juce::Image (juce::Image::RGB, 88, 3361, true), 0, false },
        { "too wide", juce::Image (juce::Image::RGB, 90, 3360, true), 0, false },
        { "no image", juce::Image(), 0, false },
        { "greens of 2 or less draw no accent", withOneGreen (2), 3, false },
        { "one green of 3 in the last frame's corner", withOneGreen (3), 3, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto loop = Loops::sliceFrameStrip (c.strip);
        EXPECT_EQ (loop.base.size(), c.frames);
        EXPECT_EQ (loop.accent.size(), c.accent ? c.frames : 0);
        for (const auto& frame : loop.base)
        {
            EXPECT_EQ (frame.getFormat(), juce::Image::SingleChannel);
            EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 0, 88, 56));
        }
    }

    // The base is the red channel, the accent the green, frame by frame.
    const auto loop = Loops::sliceFrameStrip (bandStrip (4, 200));
    ASSERT_EQ (loop.accent.size(), 4u);
    for (int f = 0; f < 4; ++f)
    {
        EXPECT_EQ (loop.base[(size_t) f].getPixelAt (10, 14 * f + 3).getAlpha(), 255);
        EXPECT_EQ (loop.accent[(size_t) f].getPixelAt (10, 14 * f + 3).getAlpha(), 200);
        EXPECT_EQ (loop.base[(size_t) f].getPixelAt (10, (14 * f + 30) % 56).getAlpha(), 0);
    }
}

TEST (PickerLoops, DrawingAFrameWrapsEitherWayAndTheCurrentTileShowsTheBaseAlone)
{
    // A 24-high picture: e = 1, a 44 x 28 box at half scale, so frame f's band lands on rows 7 f .. 7 f + 6.
    const auto accented = Loops::sliceFrameStrip (bandStrip (4, 255));
    struct Case
    {
        int frame, band;
    };
    for (const auto& c : { Case { 0, 0 }, Case { 3, 3 }, Case { 5, 1 }, Case { 9, 1 }, Case { -1, 3 }, Case { -6, 2 } })
    {
        SCOPED_TRACE (c.frame);
        const auto image = drawn (44, 28, [&] (juce::Graphics& g) {
            Loops::drawLoopFrame (g, accented, c.frame, { 0, 2, 44, 24 }, juce::Colours::red, true);
        });
        EXPECT_EQ (inkedRowsFrom (image), 7 * c.band);
    }

    const auto pixelAtBand = [&] (const Loops::Loop& loop, bool current) {
        return drawn (44, 28, [&] (juce::Graphics& g) {
                   Loops::drawLoopFrame (g, loop, 1, { 0, 2, 44, 24 }, juce::Colours::red, current);
               }).getPixelAt (20, 10);
    };
    EXPECT_TRUE (colourNear (pixelAtBand (accented, false), juce::Colours::white)) << "the lighter part over the colour";
    EXPECT_TRUE (colourNear (pixelAtBand (accented, true), juce::Colours::red));
    EXPECT_TRUE (colourNear (pixelAtBand (Loops::sliceFrameStrip (bandStrip (4, 0)), false), juce::Colours::red));

    // The box is centred on the picture and may overhang it; an empty loop draws nothing.
    const auto wide = drawn (100, 40, [&] (juce::Graphics& g) {
        Loops::drawLoopFrame (g, accented, 0, { 40, 8, 20, 24 }, juce::Colours::red, true);
    });
    EXPECT_FALSE (isBlank (wide, { 28, 6, 1, 7 }));
    EXPECT_TRUE (isBlank (wide, { 0, 0, 27, 40 }));
    EXPECT_TRUE (isBlank (drawn (44, 28, [] (juce::Graphics& g) {
        Loops::drawLoopFrame (g, {}, 0, { 0, 2, 44, 24 }, juce::Colours::red, false);
    }), { 0, 0, 44, 28 }));
}

// Frames composed ahead on the thread are the frames drawing would compose, and land in the loop's cache; a frame
// already drawn in another look keeps it; stopping drops what was still on its way.
TEST (PickerLoops, ComposingAheadGivesTheFramesDrawingWouldAndStopsOnRequest)
{
    auto store = std::make_shared<Loops> (fixture());
    store->acquire();
    ASSERT_TRUE (pumpUntil ([&] { return store->isDecoded(); }, 20000));
    const auto* eq = store->findLoop (1, -1);
    const auto* clean = store->findLoop (2, 0);
    ASSERT_NE (eq, nullptr);
    ASSERT_NE (clean, nullptr);
    const auto colour = juce::Colours::orange, background = juce::Colour (0xff21232c);

    clean->drawn.width = 10; // as if a hovered tile had drawn one frame in another look
    clean->drawn.frames.assign (clean->base.size(), {});
    clean->drawn.frames[0] = juce::Image (juce::Image::RGB, 10, 10, true);

    store->composeAhead ({ { eq, 62, 39, colour, background, false }, { clean, 62, 39, colour, background, false } });
    ASSERT_TRUE (pumpUntil ([&] { return ! store->composing() && ! eq->drawn.frames.empty() && eq->drawn.frames.back().isValid(); }, 20000));
    pumpMessages (50);
    ASSERT_EQ (eq->drawn.frames.size(), eq->base.size());
    for (size_t i = 0; i < eq->base.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (sameImage (eq->drawn.frames[i], Loops::composeFrame (*eq, i, 62, 39, colour, false, background)));
    }
    EXPECT_EQ (clean->drawn.width, 10) << "a loop drawn in another look keeps its frames";

    // Stopped at once, nothing of the run arrives later.
    clean->drawn = {};
    store->composeAhead ({ { clean, 62, 39, colour, background, false } });
    store->stopComposing();
    EXPECT_FALSE (store->composing());
    pumpMessages (100);
    EXPECT_TRUE (clean->drawn.frames.empty());

    // Freed loops take no frames: a hand-over from before the purge is dropped.
    store->composeAhead ({ { eq, 30, 20, colour, background, true } });
    while (store->composing())
        juce::Thread::sleep (2);
    store->release();
    store->timerCallback();
    pumpMessages (100);
    EXPECT_EQ (store->loopCount(), 0u);
}

// What a tick repaints: the part of the box in which the next frame differs, every differing pixel inside it and
// none of its edges idle; nothing for a repeated frame; the whole box while a frame on the way is not composed.
TEST (PickerLoops, TheChangedPartOfAFrameHoldsEveryDifferingPixelAndItsEdgesDiffer)
{
    // A square at (x, y) in 88 x 56 per frame; frame 1 repeats frame 0, the last one wraps back to the first.
    const int xs[] = { 10, 10, 40, 60, 30 }, ys[] = { 8, 8, 20, 30, 12 };
    const auto loop = Loops::sliceFrameStrip (makeStrip (5, [&] (juce::Image& strip, int f) {
        juce::Graphics g (strip);
        g.setColour (juce::Colour (255, 120, 0));
        g.fillRect (xs[f], 56 * f + ys[f], 12, 10);
    }));
    ASSERT_EQ (loop.base.size(), 5u);
    const auto colour = juce::Colours::orange, background = juce::Colour (0xff21232c);
    const Loops::DrawnLook look { &loop, 44, 28, colour, background, false };
    const juce::Rectangle<float> picture (0, 2, 44, 24);
    const auto draw = [&] (int frame) {
        return drawn (44, 28, [&] (juce::Graphics& g) { Loops::drawLoopFrame (g, loop, frame, picture, colour, false, background); });
    };

    draw (0);
    EXPECT_FALSE (Loops::changedPart (look, 0, 1).has_value()) << "frame 1 not composed yet";
    std::vector<juce::Image> frames;
    for (int f = 0; f < 5; ++f)
        frames.push_back (draw (f));

    for (int f = 1; f <= 5; ++f)
    {
        SCOPED_TRACE (f);
        const auto part = Loops::changedPart (look, f - 1, f);
        ASSERT_TRUE (part.has_value());
        const auto& a = frames[(size_t) (f - 1)];
        const auto& b = frames[(size_t) (f % 5)];
        int outside = 0;
        bool top = false, bottom = false, left = false, right = false;
        for (int y = 0; y < 28; ++y)
            for (int x = 0; x < 44; ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    outside += part->contains (x, y) ? 0 : 1;
                    top = top || y == part->getY();
                    bottom = bottom || y == part->getBottom() - 1;
                    left = left || x == part->getX();
                    right = right || x == part->getRight() - 1;
                }
        EXPECT_EQ (outside, 0);
        if (f == 1)
            EXPECT_TRUE (part->isEmpty()) << "a repeated frame repaints nothing";
        else
            EXPECT_TRUE (top && bottom && left && right) << part->toString();
    }

    // Skipped ticks take the union of the steps; a run round the whole loop, a run backwards or another look, the
    // whole box.
    const auto twoSteps = Loops::changedPart (look, 1, 3);
    ASSERT_TRUE (twoSteps.has_value());
    EXPECT_EQ (*twoSteps, Loops::changedPart (look, 1, 2)->getUnion (*Loops::changedPart (look, 2, 3)));
    EXPECT_EQ (Loops::changedPart (look, 7, 8), Loops::changedPart (look, 2, 3));
    EXPECT_FALSE (Loops::changedPart (look, 2, 7).has_value());
    EXPECT_FALSE (Loops::changedPart (look, 3, 2).has_value());
    auto hovered = look;
    hovered.background = juce::Colour (0xff2a2c36);
    EXPECT_FALSE (Loops::changedPart (hovered, 2, 3).has_value());
}

TEST (PickerLoops, AcquireDecodesReleaseAndPurgeEmptyTheLoopsAndKeepTheStills)
{
    auto store = std::make_shared<Loops> (fixture());
    store->acquire();
    EXPECT_EQ (store->stillCount(), 97u) << "the stills are sliced at once, on the message thread";
    ASSERT_NE (store->findStill (2, 0), nullptr);
    EXPECT_EQ (store->findStill (2, 0)->base.size(), 1u);
    EXPECT_FALSE (store->isDecoded());
    ASSERT_TRUE (pumpUntil ([&] { return store->isDecoded(); }, 5000));

    // Only the well-formed strips arrive; the wrong width, the cut-off file and the broken block cost only their own
    // tiles.
    EXPECT_EQ (store->loopCount(), 2u);
    ASSERT_NE (store->findLoop (1, -1), nullptr);
    EXPECT_EQ (store->findLoop (1, -1)->base.size(), 4u);
    EXPECT_EQ (store->findLoop (1, -1)->accent.size(), 4u);
    EXPECT_EQ (store->findLoop (2, 0)->accent.size(), 0u);
    EXPECT_EQ (store->findLoop (7, -1), nullptr);

    // A second picker shares the loops; only the last release starts the purge.
    store->acquire();
    EXPECT_EQ (store->userCount(), 2);
    store->release();
    EXPECT_FALSE (store->purgePending());
    store->release();
    EXPECT_EQ (store->userCount(), 0);
    EXPECT_TRUE (store->purgePending());

    // Opening again within the delay keeps the loops and stops the purge.
    store->acquire();
    EXPECT_FALSE (store->purgePending());
    EXPECT_TRUE (store->isDecoded());
    EXPECT_FALSE (store->decoderRunning()) << "decoded loops are reused";
    store->release();

    store->timerCallback();
    EXPECT_FALSE (store->purgePending());
    EXPECT_EQ (store->loopCount(), 0u);
    EXPECT_FALSE (store->isDecoded());
    EXPECT_EQ (store->stillCount(), 97u);
    store->release();
    EXPECT_EQ (store->userCount(), 0) << "never below zero";

    // The next open decodes again without reloading the stills.
    const auto* still = store->findStill (1, -1);
    store->acquire();
    EXPECT_EQ (store->findStill (1, -1), still);
    ASSERT_TRUE (pumpUntil ([&] { return store->isDecoded(); }, 5000));
    EXPECT_EQ (store->loopCount(), 2u);
    store->release();
}

TEST (PickerLoops, AStillsSheetOfTheWrongLengthLeavesNoStills)
{
    auto pictures = std::make_shared<FixturePictures>();
    pictures->add ("stills.png", png (bandStrip (96, 0)));
    Loops store (pictures);
    store.acquire();
    EXPECT_EQ (store.stillCount(), 0u);
    ASSERT_TRUE (pumpUntil ([&] { return store.isDecoded(); }, 5000));
    EXPECT_EQ (store.loopCount(), 0u) << "the stills sheet is not a strip";
    store.release();
}

TEST (PickerLoops, PurgeWaitsForARunningDecoderAndALateHandOverIsPurgedAgain)
{
    auto pictures = fixture();
    pictures->delayMs = 40;
    auto store = std::make_shared<Loops> (pictures);
    store->acquire();
    store->release();
    ASSERT_TRUE (store->decoderRunning());
    store->timerCallback();
    EXPECT_TRUE (store->purgePending()) << "the purge tries again while the decoder runs";

    // Let the decoder finish without running the message loop: its hand-over waits in the queue.
    while (store->decoderRunning())
        juce::Thread::sleep (2);
    store->timerCallback();
    EXPECT_FALSE (store->purgePending());
    EXPECT_FALSE (store->isDecoded());

    // The hand-over now arrives with no picker open: it may land, but it must not stay for good.
    ASSERT_TRUE (pumpUntil ([&] { return store->isDecoded(); }, 5000));
    EXPECT_EQ (store->loopCount(), 2u);
    EXPECT_TRUE (store->purgePending());
    store->timerCallback();
    EXPECT_EQ (store->loopCount(), 0u);
}

TEST (PickerLoops, DestroyingTheStoreMidDecodeStopsTheThreadAndDropsEveryHandOver)
{
    auto pictures = fixture();
    for (int i = 0; i < 40; ++i)
        pictures->add ("strip" + juce::String (i) + ".png", png (bandStrip (2, 0)));
    pictures->delayMs = 10;

    // Mid-decode: the thread stops within one strip.
    {
        auto store = std::make_shared<Loops> (pictures);
        store->acquire();
        juce::Thread::sleep (30);
        ASSERT_TRUE (store->decoderRunning());
        const auto start = juce::Time::getMillisecondCounter();
        store.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 500u);
    }

    // A hand-over already queued when the store goes does nothing.
    pictures->delayMs = 0;
    {
        auto store = std::make_shared<Loops> (pictures);
        store->acquire();
        while (store->decoderRunning())
            juce::Thread::sleep (2);
    }
    pumpMessages (50);

    // The process-wide store lives while someone holds it, and a new one follows.
    auto a = Loops::instance();
    EXPECT_EQ (Loops::instance(), a);
    const auto* old = a.get();
    a.reset();
    auto b = Loops::instance();
    EXPECT_NE (b, nullptr);
    juce::ignoreUnused (old);
}
