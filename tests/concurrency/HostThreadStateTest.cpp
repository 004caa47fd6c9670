// A host's own thread saving, restoring and choosing programs while the message thread runs the parameter trees'
// timers (and opens and closes the editor), another thread automates parameters and audio runs. In the suite
// "Concurrency", so the test command runs it again under ThreadSanitizer.

#include "processor/LumvarAudioProcessor.h"
#include "processor/MessageThreadCall.h"
#include "support/FullState.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// What the automation thread moves; a state's values for these are not compared. Slot 8's control forwards to
// whatever effect parameter it is bound to, so that slot's effect entries are left out too.
const juce::StringArray automatedIds { "output_gain", "master.mix", "slot.8.ctl.0" };

bool isAutomated (const juce::String& id)
{
    return automatedIds.contains (id) || (id.startsWith ("slot.8.") && id.substring (7).containsChar ('.'));
}

juce::MemoryBlock save (LumvarAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

void restore (LumvarAudioProcessor& p, const juce::MemoryBlock& blob) { p.setStateInformation (blob.getData(), (int) blob.getSize()); }

/** A saved state as text, without the snapshot list (its current entry is a second copy of the live state) and
    without the automated values: what must equal the state that was set. Empty for a blob that does not read. */
juce::String signature (const juce::MemoryBlock& blob)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    if (xml == nullptr)
        return {};
    if (auto* list = xml->getChildByName ("Snapshots"))
        xml->removeChildElement (list, true);
    for (auto* child = xml->getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName ("PARAM") && isAutomated (child->getStringAttribute ("id")))
            xml->removeChildElement (child, true);
        child = next;
    }
    return xml->toString (juce::XmlElement::TextFormat().singleLine());
}

/** Two full states that differ in slot types, many values and their modulation; slot 8 holds an effect in one. */
std::vector<juce::MemoryBlock> makeStates()
{
    std::vector<juce::MemoryBlock> blobs;
    {
        LumvarAudioProcessor p;
        makeFullState (p, 2);
        setParameter (p, "slot.8.type", 8.0f);
        p.rebuild();
        blobs.push_back (save (p));
    }
    {
        LumvarAudioProcessor p;
        makeFullState (p, 1);
        for (const auto& [id, value] : { std::pair<const char*, float> { "input_gain", 4.5f }, { "slot.1.type", 81.0f },
                                         { "slot.4.type", 0.0f }, { "slot.6.type", 72.0f }, { "lfo2.rate", 9.0f } })
            setParameter (p, id, value);
        p.rebuild();
        blobs.push_back (save (p));
    }
    return blobs;
}

/** What a processor that took the blob on the message thread saves. */
juce::String expectedAfter (const juce::MemoryBlock& blob)
{
    LumvarAudioProcessor reference;
    restore (reference, blob);
    pumpMessages (20);
    return signature (save (reference));
}

/** Audio blocks on one thread and parameter automation on another, for as long as the object lives. */
class HostTraffic
{
public:
    explicit HostTraffic (LumvarAudioProcessor& p) : processor (p)
    {
        audio = std::thread ([this]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            juce::Random random (3);
            while (! stop.load())
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        buffer.setSample (ch, i, 0.5f * (random.nextFloat() - 0.5f));
                processor.processBlock (buffer, midi);
                midi.clear();
                ++blocks;
            }
        });
        automation = std::thread ([this]
        {
            std::vector<juce::AudioProcessorParameter*> moved;
            for (const auto& id : automatedIds)
                moved.push_back (findParameter (processor, id));
            for (int k = 0; ! stop.load(); ++k)
            {
                for (auto* param : moved)
                    param->setValueNotifyingHost (0.5f + 0.4f * std::sin (0.05f * (float) k));
                ++moves;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    ~HostTraffic() { finish(); }

    void finish()
    {
        stop = true;
        if (audio.joinable())
            audio.join();
        if (automation.joinable())
            automation.join();
    }

    std::atomic<int> blocks { 0 }, moves { 0 };

private:
    LumvarAudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread audio, automation;
};

/** Runs the host's calls on a thread of its own while this, the message thread, keeps pumping (and does
    whatever else meanwhile asks for between pumps). */
void runOnHostThread (const std::function<void()>& calls, const std::function<void()>& meanwhile = {})
{
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        calls();
        done = true;
    });
    while (! done.load())
    {
        if (meanwhile)
            meanwhile();
        pumpMessages (5);
    }
    host.join();
}

/** Sets HOME for the processors made while it lives, so they read their user presets from a folder of the test. */
class TemporaryHome
{
public:
    TemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("lumvara-host-thread-" + juce::Uuid().toString()))
    {
        const char* home = std::getenv ("HOME");
        hadHome = home != nullptr;
        savedHome = home != nullptr ? home : "";
        folder.getChildFile (".config").createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        restoreHome();
        folder.deleteRecursively();
    }

    void restoreHome()
    {
        if (hadHome)
            setenv ("HOME", savedHome.c_str(), 1);
        else
            unsetenv ("HOME");
    }

    juce::File dataFolder() const { return folder.getChildFile (".config"); }

private:
    juce::File folder;
    std::string savedHome;
    bool hadHome = false;
};

/** Writes user presets "P0".. whose states differ, into the data folder. */
void writeUserPresets (const juce::File& dataFolder, int count)
{
    LumvarAudioProcessor source;
    PresetManager writer (source, source.stateTree, dataFolder);
    for (int i = 0; i < count; ++i)
    {
        setParameter (source, "slot.2.type", (float) (8 + 9 * i));
        setParameter (source, "input_gain", -2.0f * (float) i);
        setParameter (source, "lfo1.rate", 1.0f + (float) i);
        source.rebuild();
        ASSERT_TRUE (writer.saveUserPreset ("P" + juce::String (i), ""));
    }
}

/** The editor in a window of its own, well off the visible screen so it never sits under the pointer that the
    editor tests share. */
class EditorWindow
{
public:
    explicit EditorWindow (LumvarAudioProcessor& p) : editor (p.createEditorIfNeeded())
    {
        window.addAndMakeVisible (*editor);
        window.setBounds (2400, 2400, juce::jmax (1, editor->getWidth()), juce::jmax (1, editor->getHeight()));
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~EditorWindow()
    {
        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

private:
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace

TEST (Concurrency, MessageThreadCallRunsThereAndNeverWaitsWhereWaitingWouldDeadlock)
{
    const auto onMessageThread = [] { return juce::MessageManager::getInstance()->isThisTheMessageThread(); };
    bool there = false;
    callOnMessageThread ([&] { there = onMessageThread(); });
    EXPECT_TRUE (there) << "on the message thread itself it runs at once";

    // From a thread of its own while this one pumps, it runs here; from a thread that holds the message
    // manager's lock it runs on that thread, while this one is blocked inside its pump.
    for (const bool holdingTheLock : { false, true })
    {
        std::atomic<int> ranOnMessageThread { -1 };
        std::atomic<bool> done { false };
        std::thread host ([&]
        {
            std::unique_ptr<juce::MessageManagerLock> lock;
            if (holdingTheLock)
                lock = std::make_unique<juce::MessageManagerLock>();
            callOnMessageThread ([&] { ranOnMessageThread = onMessageThread() ? 1 : 0; });
            done = true;
        });
        EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 10000)) << holdingTheLock;
        host.join();
        EXPECT_EQ (ranOnMessageThread.load(), holdingTheLock ? 0 : 1);
    }
}

TEST (Concurrency, HostThreadStateCallsLandWhileTimersAutomationAndAudioRun)
{
    const auto blobs = makeStates();
    const std::vector<juce::String> expected { expectedAfter (blobs[0]), expectedAfter (blobs[1]) };
    ASSERT_NE (expected[0], expected[1]);

    LumvarAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    HostTraffic traffic (p);

    constexpr int rounds = 8;
    int unreadable = 0, wrong = 0;
    runOnHostThread ([&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            restore (p, blobs[(size_t) (i % 2)]);
            const auto saved = signature (save (p));
            unreadable += saved.isEmpty();
            wrong += saved != expected[(size_t) (i % 2)];
        }
    });
    traffic.finish();
    pumpMessages (100);

    EXPECT_EQ (unreadable, 0);
    EXPECT_EQ (wrong, 0);
    EXPECT_GT (traffic.blocks.load(), 0);
    EXPECT_GT (traffic.moves.load(), 0);
    // The last state set is the one that stays.
    EXPECT_EQ (signature (save (p)), expected[(rounds - 1) % 2]);
    p.releaseResources();
}

TEST (Concurrency, HostThreadProgramChangesLandWhileTimersAutomationAndAudioRun)
{
    constexpr int numPresets = 3;
    TemporaryHome home;
    writeUserPresets (home.dataFolder(), numPresets);
    const auto blobs = makeStates();
    LumvarAudioProcessor p, reference;
    home.restoreHome();
    ASSERT_EQ (p.getNumPrograms(), numPresets + 1);

    // Every program as a processor that chose it on the message thread saves it; the last is "Init".
    std::vector<juce::String> programs;
    for (int k = 0; k <= numPresets; ++k)
    {
        reference.setCurrentProgram (k);
        pumpMessages (20);
        programs.push_back (signature (save (reference)));
    }
    const std::vector<juce::String> states { expectedAfter (blobs[0]), expectedAfter (blobs[1]) };

    p.prepareToPlay (48000.0, 256);
    HostTraffic traffic (p);

    // Program changes with a state restore between some of them, as a host loading a project does.
    constexpr int rounds = 9;
    int wrongProgram = 0, wrong = 0;
    juce::String last;
    runOnHostThread ([&]
    {
        for (int i = 0; i < rounds; ++i)
        {
            if (i % 3 == 2)
            {
                restore (p, blobs[(size_t) (i % 2)]);
                last = states[(size_t) (i % 2)];
            }
            else
            {
                const int k = (i * 2) % (numPresets + 1);
                p.setCurrentProgram (k);
                wrongProgram += p.getCurrentProgram() != k;
                last = programs[(size_t) k];
            }
            wrong += signature (save (p)) != last;
        }
    });
    traffic.finish();
    pumpMessages (100);

    EXPECT_EQ (wrongProgram, 0);
    EXPECT_EQ (wrong, 0);
    EXPECT_EQ (signature (save (p)), last);
    p.releaseResources();
}

TEST (Concurrency, HostThreadStateCallsStaySafeWhileTheEditorOpensAndCloses)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";

    const auto blobs = makeStates();
    const std::vector<juce::String> expected { expectedAfter (blobs[0]), expectedAfter (blobs[1]) };

    LumvarAudioProcessor p;
    p.prepareToPlay (48000.0, 256);
    HostTraffic traffic (p);

    // At least six rounds, and on until the editor has opened twice: on a slow (sanitized) build one editor can
    // take longer to open than six rounds.
    constexpr int rounds = 6, mostRounds = 400;
    int wrong = 0;
    std::atomic<int> opened { 0 };
    std::unique_ptr<EditorWindow> editor;
    runOnHostThread ([&]
    {
        for (int i = 0; i < rounds || (opened.load() < 2 && i < mostRounds); ++i)
        {
            restore (p, blobs[(size_t) (i % 2)]);
            wrong += signature (save (p)) != expected[(size_t) (i % 2)];
            p.setCurrentProgram (p.getNumPrograms() - 1);
            juce::ignoreUnused (save (p));
        }
    },
    [&]
    {
        // Each pass of the message thread opens the editor or closes it again.
        if (editor == nullptr)
        {
            editor = std::make_unique<EditorWindow> (p);
            ++opened;
        }
        else
        {
            editor.reset();
        }
    });
    editor.reset();
    traffic.finish();
    pumpMessages (100);

    EXPECT_EQ (wrong, 0);
    EXPECT_GT (opened.load(), 1);
    restore (p, blobs[1]);
    EXPECT_EQ (signature (save (p)), expected[1]);
    p.releaseResources();
}
