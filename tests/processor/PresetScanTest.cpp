#include "processor/LumvarAudioProcessor.h"
#include "processor/PresetFormat.h"
#include "processor/PresetManager.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::String presetDocument (const juce::String& name, const std::string& inside = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LumvarPreset name=\"" + name + "\" category=\"Scan\" version=\"1\">\n"
           "  <LumvarState stateVersion=\"15\"><PARAM id=\"output_gain\" value=\"-2\"/>" + juce::String (inside) + "</LumvarState>\n"
           "</LumvarPreset>\n";
}

/** The files of a user folder that a scan must pass over without stopping, each made here. */
struct BadFile
{
    const char* name;
    juce::String text;
};

std::vector<BadFile> badFiles()
{
    const auto big = std::string (presetFormat::maxDocumentBytes, ' ');
    return {
        { "Entities.lumvar", hostileXml::entityBomb ("LumvarPreset") },
        { "Deep.lumvar", presetDocument ("Deep", hostileXml::nesting (40000)) },
        { "Deep spaced.lumvar", presetDocument ("Deep spaced", hostileXml::nesting (30000, true)) },
        { "Huge.lumvar", presetDocument ("Huge", "<Pad v=\"" + big + "\"/>") },
        { "Garbage.lumvar", juce::String::fromUTF8 ("\x01\x02<<>>\xff\xfe garbage") },
        { "Other.lumvar", "<SomethingElse/>" },
        { "Empty.lumvar", "" },
    };
}

void writeFolder (const juce::File& folder)
{
    ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory());
    for (const auto& bad : badFiles())
        ASSERT_TRUE (folder.getChildFile (bad.name).replaceWithText (bad.text, false, false, nullptr));
    ASSERT_TRUE (folder.getChildFile ("Good.lumvar").replaceWithText (presetDocument ("Good")));
    ASSERT_TRUE (folder.getChildFile ("Sub/Also good.lumvar").replaceWithText (presetDocument ("Also good")));
}

/** HOME pointed at a folder of our own for as long as it lives, so that a processor finds its user folder there. */
struct TemporaryHome
{
    TemporaryHome() : root (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumvara-home-" + juce::Uuid().toString()))
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        root.createDirectory();
        setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        if (previous.isNotEmpty())
            setenv ("HOME", previous.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
        root.deleteRecursively();
    }

    juce::File root;
    juce::String previous;
};
} // namespace

// A user folder holding hostile, huge and broken files: the processor is still created, every bad file is passed
// over and counted as not read, and the good presets are listed.
TEST (PresetScan, HostileUserFilesAreSkippedAndCountedAndThePlugInStarts)
{
    TemporaryHome home;
    const auto folder = PresetManager::userPresetFolder (PresetManager::applicationDataFolder());
    ASSERT_TRUE (folder.isAChildOf (home.root));
    writeFolder (folder);

    const auto start = std::chrono::steady_clock::now();
    LumvarAudioProcessor processor;
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    std::printf ("  processor created over a hostile user folder in %.1f ms\n", ms);

    auto& presets = processor.presets;
    EXPECT_EQ (presets.unreadUserPresetFiles(), (int) badFiles().size());
    EXPECT_GE (presets.findByName ("Good"), 0);
    EXPECT_GE (presets.findByName ("Also good"), 0);
    for (const auto* name : { "Deep", "Deep spaced", "Huge" })
        EXPECT_LT (presets.findByName (name), 0) << name;

    // A rescan counts afresh; a good preset still loads.
    presets.rescanUserPresets();
    EXPECT_EQ (presets.unreadUserPresetFiles(), (int) badFiles().size());
    EXPECT_TRUE (presets.load (presets.findByName ("Good")));
}

// The one reader of preset documents, used by the scans and by imports, says why it refuses one.
TEST (PresetScan, OnePresetDocumentIsReadOrRefusedWithAReason)
{
    const auto good = presetFormat::readDocument (presetDocument ("Good"));
    ASSERT_TRUE (good);
    EXPECT_EQ (good.root["name"].toString(), "Good");
    EXPECT_EQ (good.root.getNumChildren(), 0);
    EXPECT_TRUE (good.state.hasType ("LumvarState"));

    struct Case { const char* what; juce::String text; const char* reason; };
    const Case cases[] = {
        { "entities", hostileXml::entityBomb ("LumvarPreset"), "declarations" },
        { "deep nesting", presetDocument ("Deep", hostileXml::nesting (100)), "nested" },
        { "another root", "<LumvarState/>", "not a preset" },
        { "no state", "<LumvarPreset name=\"x\"><Foo/></LumvarPreset>", "no state" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = presetFormat::readDocument (c.text);
        EXPECT_FALSE (read);
        EXPECT_TRUE (read.error.contains (c.reason)) << read.error;
    }
}
