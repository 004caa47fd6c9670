#include "support/MessagePump.h"
#include "ui/icons/AnimatedIcon.h"
#include "ui/picker/PickerLoops.h"

#include "picker/PickerStrips.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using Loops = ui::PickerLoops;

namespace
{
/** The files of a folder, read into memory in file-name order, as the program embeds them. */
struct FolderPictures final : ui::PictureSource
{
    explicit FolderPictures (const juce::File& folder)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false);
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return a.getFileName().compare (b.getFileName()) < 0; });
        for (const auto& f : files)
        {
            juce::MemoryBlock block;
            f.loadFileAsData (block);
            entries.emplace_back (f.getFileName(), std::move (block));
        }
    }
    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    int size() const override { return (int) entries.size(); }
    juce::String fileName (int i) const override { return entries[(size_t) i].first; }
    const char* data (int i, int& bytes) const override
    {
        bytes = (int) entries[(size_t) i].second.getSize();
        return static_cast<const char*> (entries[(size_t) i].second.getData());
    }
};

/** Pixels whose red (coverage) differs by more than a little between two frames of a strip. */
int framesDiffer (const juce::Image& strip, int a, int b)
{
    int n = 0;
    for (int y = 0; y < strips::frameHeight; ++y)
        for (int x = 0; x < strips::frameWidth; ++x)
            n += std::abs ((int) strip.getPixelAt (x, a * strips::frameHeight + y).getRed()
                           - (int) strip.getPixelAt (x, b * strips::frameHeight + y).getRed()) > 8 ? 1 : 0;
    return n;
}

int coverage (const juce::Image& strip, int frame)
{
    int n = 0;
    for (int y = 0; y < strips::frameHeight; ++y)
        for (int x = 0; x < strips::frameWidth; ++x)
            n += strip.getPixelAt (x, frame * strips::frameHeight + y).getRed() > 0 ? 1 : 0;
    return n;
}
} // namespace

// A strip per kind of loop length and a filter response: the same bytes on every render, the loop's own length,
// ink in every frame, motion, and a seam (last frame back to the first) no larger than the steps within the loop.
TEST (PickerStrips, StripsAreRepeatableSizedAndLoopWithoutAJump)
{
    const struct { const char* key; int frames; } cases[] = {
        { "delay", 60 }, { "filterclean_bp", 90 }, { "filterladder_hp", 90 }, { "comp", 120 }, { "gain", 90 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        EXPECT_EQ (strips::stripFrames (c.key), c.frames);
        const auto strip = strips::renderStrip (c.key);
        ASSERT_TRUE (strip.isValid());
        EXPECT_FALSE (strip.hasAlphaChannel());
        EXPECT_EQ (strip.getWidth(), 88);
        ASSERT_EQ (strip.getHeight(), 56 * c.frames);
        EXPECT_EQ (strips::pngBytes (strip), strips::pngBytes (strips::renderStrip (c.key))) << "a second render";

        int largestStep = 0, distinct = 0;
        for (int f = 0; f < c.frames; ++f)
        {
            EXPECT_GT (coverage (strip, f), 20) << "frame " << f;
            if (f > 0)
            {
                const int step = framesDiffer (strip, f - 1, f);
                largestStep = std::max (largestStep, step);
                distinct += step > 0 ? 1 : 0;
            }
        }
        EXPECT_GT (distinct, 0) << "the picture moves";
        EXPECT_LE (framesDiffer (strip, c.frames - 1, 0), largestStep) << "the seam";
    }
    EXPECT_FALSE (strips::renderStrip ("nothing").isValid());
    EXPECT_FALSE (strips::renderStrip ("filterclean").isValid()) << "a filter has strips by response only";
}

// A full render into a folder, read back the way the program embeds it: the stills sheet has a frame per key,
// every strip has its length and ink in every frame, and the picker's store finds and slices all of them.
TEST (PickerStrips, TheStoreLoadsTheStillsAndPlaysEveryWrittenStrip)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("picker-strips", "");
    folder.createDirectory();
    const struct Removal { juce::File f; ~Removal() { f.deleteRecursively(); } } removal { folder };
    folder.getChildFile ("sat.png").replaceWithText ("stale");   // a strip left from an older run

    juce::StringArray lines;
    const int written = strips::writeStrips (folder, {}, [&] (const juce::String& line) { lines.add (line); });
    EXPECT_GT (written, 40);

    const auto stills = juce::ImageFileFormat::loadFrom (folder.getChildFile ("stills.png"));
    ASSERT_TRUE (stills.isValid());
    EXPECT_EQ (stills.getWidth(), 88);
    EXPECT_EQ (stills.getHeight(), 5432);
    for (int f = 0; f < 97; ++f)
        EXPECT_GT (coverage (stills, f), 20) << "still " << Loops::stillNames()[f];

    int found = 0;
    for (const auto& key : Loops::stillNames())
    {
        const auto [type, variant] = strips::typeOfKey (key);
        const auto file = folder.getChildFile (key + ".png");
        const bool hasPicture = (bool) ui::iconFactories()[(size_t) type];
        EXPECT_EQ (file.existsAsFile(), hasPicture) << key;
        if (! hasPicture)
        {
            EXPECT_TRUE (lines.joinIntoString ("\n").contains (" " + key)) << key << " is named as left out";
            continue;
        }
        ++found;
        const auto strip = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (strip.isValid()) << key;
        EXPECT_EQ (strip.getHeight(), 56 * strips::stripFrames (key)) << key;
        int distinct = 0;
        for (int f = 0; f < strip.getHeight() / 56; ++f)
        {
            EXPECT_GT (coverage (strip, f), 0) << key << " frame " << f;
            distinct += f > 0 && framesDiffer (strip, 0, f) > 0 ? 1 : 0;
        }
        EXPECT_GT (distinct, 0) << key << " has at least two different frames";
    }
    EXPECT_EQ (found, written);

    auto store = std::make_shared<Loops> (std::make_shared<FolderPictures> (folder));
    store->acquire();
    EXPECT_EQ (store->stillCount(), 97u);
    ASSERT_TRUE (pumpUntil ([&] { return store->isDecoded(); }, 20000));
    EXPECT_EQ (store->loopCount(), (size_t) written);
    for (const auto& key : Loops::stillNames())
        if (const auto [type, variant] = strips::typeOfKey (key); ui::iconFactories()[(size_t) type])
        {
            const auto* loop = store->findLoop (type, variant);
            ASSERT_NE (loop, nullptr) << key;
            EXPECT_EQ ((int) loop->base.size(), strips::stripFrames (key)) << key;
        }
    store->release();
}
