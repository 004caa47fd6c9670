/*
 * Checks the echo chamber view against the effect it pictures: the taps it computes, its caption,
 * when it repaints and what it draws. EchoFixture writes parameters to a real processor, and the
 * view reads them from the same tree, along with the shared tempo. updateTaps turns them into taps
 * with a time in seconds and a gain for each side, which are compared with hand-worked values or
 * the effect's own functions. Pictures are checked through snapshots without a window, while the
 * repaint test needs a window and the message loop.
 */
#include "ui/scope/EchoChamberView.h"

#include "effects/echo/EchoChamberEffect.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"
#include "ui/scope/ScopeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lumvar;
using namespace lumvar::test;
using ui::EchoChamberView;

namespace
{
const juce::String prefix = effectParamPrefix (0, pid::echochamber);

/** The echo chamber of slot 0 on a real processor, its parameters set in their own units. */
struct EchoFixture
{
    EchoFixture() { p.tempo.bpm = 120.0; }

    void set (std::initializer_list<std::pair<const char*, float>> values)
    {
        for (const auto& [id, v] : values)
            setParameter (p, prefix + id, v);
    }
    /** The loop gain of the "feedback" value the tree holds. */
    float loopGain() { return juce::jmin (0.999f, EchoChamberEffect::feedbackGain (view.rawValue ("feedback"))); }
    /** Sets "feedback" to the knob position nearest a loop gain. */
    void setLoopGain (float gain)
    {
        // Halves the knob range 40 times, which relies on the gain rising with the knob: lo stays
        // below the target and hi at or above it. For a gain of 0.5 the first middle, 0.5, gives
        // about -1.9 dB and is too loud, so hi drops to 0.5 and the search goes on below.
        float lo = 0.0f, hi = 1.0f;
        for (int i = 0; i < 40; ++i)
            (EchoChamberEffect::feedbackGain (0.5f * (lo + hi)) < gain ? lo : hi) = 0.5f * (lo + hi);
        set ({ { "feedback", lo } });
    }

    std::vector<EchoChamberView::EchoTap> taps (double bpm = 120.0, float* span = nullptr)
    {
        auto t = view.updateTaps (bpm);
        if (span != nullptr)
            *span = t.span;
        // The sort must be stable: left and right echoes can share a time, and the tests rely on
        // the order in which the view made them.
        std::stable_sort (t.taps.begin(), t.taps.end(), [] (auto& a, auto& b) { return a.time < b.time; });
        return t.taps;
    }

    // The processor comes first because the view is built on its tree and tempo; members are
    // destroyed in reverse, so the view goes before them.
    LumvarAudioProcessor p;
    PaintCounting<EchoChamberView> view { p.effectTree, p.tempo, prefix };
};

struct Expected
{
    float time, left, right;
};

void expectTaps (const std::vector<EchoChamberView::EchoTap>& got, const std::vector<Expected>& want)
{
    // ASSERT leaves only this helper, not the calling test. It keeps the loop from reading past a
    // shorter list.
    ASSERT_EQ (got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        EXPECT_NEAR (got[i].time, want[i].time, 1.0e-4f) << "tap " << i;
        EXPECT_NEAR (got[i].left, want[i].left, 1.0e-4f) << "tap " << i << " at " << want[i].time;
        EXPECT_NEAR (got[i].right, want[i].right, 1.0e-4f) << "tap " << i << " at " << want[i].time;
    }
}

/** Pixels of grey text right of the dry marker: neither the teal or amber pictures nor the dark grid make them. */
int textPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 40; x < image.getWidth(); ++x)
        {
            const auto px = image.getPixelAt (x, y);
            const int r = px.getRed(), g = px.getGreen(), b = px.getBlue();
            // Text counts as a light grey with a slight blue cast. Teal fails with red 79 against
            // green 209, and amber with red 242 against green 180.
            n += r > 60 && std::abs (r - g) < 20 && b >= r && b - r < 40 ? 1 : 0;
        }
    return n;
}

int pixelsNear (const juce::Image& image, juce::Colour c)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto px = image.getPixelAt (x, y);
            n += std::abs (px.getRed() - c.getRed()) + std::abs (px.getGreen() - c.getGreen()) + std::abs (px.getBlue() - c.getBlue()) < 12 ? 1 : 0;
        }
    return n;
}
} // namespace

// Single mode at 500 ms and a loop gain of one half: both lanes carry an echo every half second, each 6 dB
// below the one before, until the span of 4.25 s ends them (the ninth would be under -48 dB anyway).
TEST (EchoChamberView, SingleModeTaps)
{
    EchoFixture f;
    f.set ({ { "mode", 0 }, { "sync", 0 }, { "time", 500 }, { "offset", 0 }, { "feel", 0.5f }, { "groove", 0.5f }, { "accent", 0.5f } });
    f.setLoopGain (0.5f);
    // The gain is read back from the tree, as the knob only comes near one half; the expected
    // levels are powers of this value.
    const float d = f.loopGain();
    ASSERT_NEAR (d, 0.5f, 0.01f);

    std::vector<Expected> want;
    for (int k = 1; k <= 8; ++k)
    {
        // The first echo has full level and the feedback acts from the second on, hence k - 1.
        const float level = std::pow (d, (float) (k - 1));
        want.push_back ({ 0.5f * (float) k, level, 0.0f });
        want.push_back ({ 0.5f * (float) k, 0.0f, level });
    }
    float span = 0.0f;
    const auto got = f.taps (120.0, &span);
    EXPECT_FLOAT_EQ (span, 4.25f);
    // Left before right at the same time: the left line's start entry comes first.
    expectTaps (got, want);

    // Accent away from the centre lowers either kind of repeat by up to 20 dB; odd repeats swing with the groove.
    f.set ({ { "accent", 1.0f }, { "groove", 0.7f } });
    const auto accented = f.taps();
    ASSERT_FALSE (accented.empty());
    // The groove is 0.2 above its middle; times 0.5 and the 0.5 s delay that makes 0.05 s, so the
    // echo lands at 0.55 s. Index 1 is its right twin, and index 2 the second left echo.
    EXPECT_NEAR (accented[0].time, 0.5f + 0.2f * 0.5f * 0.5f, 1.0e-4f) << "the first echo, odd, swung late";
    EXPECT_NEAR (accented[0].left, 0.1f, 1.0e-4f) << "odd repeats 20 dB down";
    EXPECT_NEAR (accented[2].time, 1.0f, 1.0e-4f) << "the second, even, on the beat";
    EXPECT_NEAR (accented[2].left, d, 1.0e-4f);
}

TEST (EchoChamberView, DualCrossFeedAndPingPongAlternate)
{
    EchoFixture f;
    f.setLoopGain (0.5f);
    const float d = f.loopGain();

    // Cross-feed only: an echo of the left line comes back on the right t2 later, then on the left t1 after that.
    f.set ({ { "mode", 1 }, { "time", 300 }, { "time2", 200 }, { "fbMix", 1.0f }, { "fbBal", 0.5f }, { "balance", 0.5f },
             { "feel", 0.5f }, { "groove", 0.5f }, { "accent", 0.5f }, { "accent2", 0.5f } });
    auto at = [] (const std::vector<EchoChamberView::EchoTap>& taps, float t, bool left) {
        for (const auto& tap : taps)
            if (std::abs (tap.time - t) < 1.0e-4f && (left ? tap.left : tap.right) > 0.0f)
                return left ? tap.left : tap.right;
        return 0.0f;
    };
    // The left line sounds at 0.3 s, its repeat through the right line at 0.3 + 0.2 = 0.5 s and
    // the return to the left at 0.5 + 0.3 = 0.8 s, each pass costing a factor d. A left line
    // feeding itself would sound at 0.6 s.
    const auto dual = f.taps();
    EXPECT_NEAR (at (dual, 0.3f, true), 1.0f, 1.0e-4f);
    EXPECT_NEAR (at (dual, 0.5f, false), d, 1.0e-4f);
    EXPECT_NEAR (at (dual, 0.8f, true), d * d, 1.0e-4f);
    EXPECT_EQ (at (dual, 0.6f, true), 0.0f) << "no line feeds itself";

    // Ping-Pong: left at t1, right t2 later, left t1 after that..., the left echoes moved by the swing.
    f.set ({ { "mode", 2 }, { "groove", 0.7f }, { "offset", 0 } });
    // This is 0.03 s, so the left echoes land at 0.33 and 0.83 s. The right ones stay at 0.5 and
    // 1.0 s: the swing moves an echo but is not passed on to its repeats.
    const float swing = 0.2f * 0.5f * 0.3f;
    float span = 0.0f;
    auto pingPong = f.taps (120.0, &span);
    EXPECT_FLOAT_EQ (span, 2.125f);
    ASSERT_GE (pingPong.size(), 4u);
    // The size is asserted first because resize would pad a shorter list with empty taps.
    pingPong.resize (4);
    expectTaps (pingPong, { { 0.3f + swing, 1.0f, 0.0f }, { 0.5f, 0.0f, d }, { 0.8f + swing, d * d, 0.0f }, { 1.0f, 0.0f, d * d * d } });
}

TEST (EchoChamberView, StrongFeedbackDecaysByTheCap)
{
    EchoFixture f;
    f.set ({ { "mode", 0 }, { "time", 500 }, { "feedback", 1.0f }, { "feel", 0.5f }, { "groove", 0.5f }, { "accent", 0.5f } });
    ASSERT_GT (EchoChamberEffect::feedbackGain (1.0f), 1.0f);
    const auto taps = f.taps();
    // That is eight echoes on each side. The span ends them and not the level, as 0.999 to the
    // seventh is still about 0.993.
    ASSERT_EQ (taps.size(), 16u);
    for (size_t i = 0; i < taps.size(); i += 2)
        EXPECT_NEAR (taps[i].left, std::pow (0.999f, (float) (i / 2)), 1.0e-5f);
    EXPECT_TRUE (f.view.caption().endsWith ("each repeat as loud (or louder)"));
}

TEST (EchoChamberView, Captions)
{
    struct Case
    {
        std::initializer_list<std::pair<const char*, float>> values;
        const char* text;
    };
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    // With sync off the middle part is the time in whole milliseconds, so 375.4 reads 375; with
    // sync on it is the division's name. Between feedback 0.6, at -0.6 dB, and 0.7 the words take
    // over from the figure.
    const Case cases[] {
        { { { "mode", 0 }, { "sync", 0 }, { "time", 500 }, { "feedback", 0 } }, "Single|500 ms|-26.0 dB each repeat" },
        { { { "mode", 1 }, { "sync", 1 }, { "division", 8 }, { "feedback", 1 } }, "Dual|1/4|each repeat as loud (or louder)" },
        { { { "mode", 2 }, { "sync", 0 }, { "time", 375.4f }, { "feedback", 0.5f } }, "Ping-Pong|375 ms|-1.9 dB each repeat" },
        { { { "mode", 3 }, { "sync", 1 }, { "division", 16 }, { "feedback", 0.7f } }, "Rhythm|1/64D|each repeat as loud (or louder)" },
        { { { "mode", 3 }, { "sync", 1 }, { "division", 13 }, { "feedback", 0.6f } }, "Rhythm|1/1|-0.6 dB each repeat" },
    };
    for (const auto& c : cases)
    {
        EchoFixture f;
        f.set (c.values);
        EXPECT_EQ (f.view.caption(), juce::String (c.text).replace ("|", dot));
    }

    // A tree without the effect's parameters reads every value as 0: Single, 1 ms echoes over 0.25 s.
    LumvarAudioProcessor p;
    EchoChamberView wrong (p.effectTree, p.tempo, "slot.0.nothing.");
    EXPECT_EQ (wrong.rawValue ("time"), 0.0f);
    EXPECT_EQ (wrong.caption(), "Single" + dot + "0 ms" + dot + "-26.0 dB each repeat");
    const auto taps = wrong.updateTaps (120.0);
    EXPECT_FLOAT_EQ (taps.span, 0.25f);
    // The echo is at 0 dB and its repeat at -26 dB; the next, at -52 dB, falls below the limit.
    // That makes two taps on each of the two lines.
    ASSERT_EQ (taps.taps.size(), 4u) << "a 1 ms echo and its one repeat on each line, then under -48 dB";
}

// The work of the picture is bounded whatever the settings: a 1 ms line beside a 1.2 s one shows 10 s, and with
// the loop gain capped at 0.999 its echoes would take thousands of repeats to fade.
TEST (EchoChamberView, BoundedWorkForFastLinesOverLongSpans)
{
    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, float>> values;
        size_t atMost, atLeast;
        float span;
    };
    // A 1 ms line over 10 s would give 10,000 echoes, and at 0.999 it takes about 5,500 repeats to
    // fall below -48 dB, so the count itself has to be limited. Single mode over 0.25 s has 250
    // echoes a side, 500 in all. The lower limits catch a cut that would empty the picture.
    const Case cases[] {
        { "dual, 1 ms beside 1.2 s", { { "mode", 1 }, { "time", 1 }, { "time2", 1200 }, { "fbMix", 0 } }, 600, 590, 10.0f },
        { "dual, cross-fed", { { "mode", 1 }, { "time", 1 }, { "time2", 1200 }, { "fbMix", 0.5f } }, 600, 100, 10.0f },
        { "single, 1 ms", { { "mode", 0 }, { "time", 1 } }, 600, 400, 0.25f },
        { "ping-pong, 1 ms", { { "mode", 2 }, { "time", 1 }, { "time2", 1 } }, 255, 100, 0.25f },
        { "rhythm", { { "mode", 3 }, { "sync", 0 }, { "rhythmLength", 1 }, { "repeats", 16 } }, 64 * 17, 1, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EchoFixture f;
        // The shared values go in first, so that a case can override them.
        f.set ({ { "feedback", 1.0f }, { "feel", 0.5f }, { "offset", 0 } });
        f.set (c.values);
        float span = 0.0f;
        const auto taps = f.taps (120.0, &span);
        EXPECT_LE (taps.size(), c.atMost);
        EXPECT_GE (taps.size(), c.atLeast);
        EXPECT_FLOAT_EQ (span, c.span);
    }
}

TEST (EchoChamberView, RhythmFollowsTheEffectsPattern)
{
    EchoFixture f;
    f.set ({ { "mode", 3 }, { "sync", 0 }, { "time", 250 }, { "rhythmLength", 1000 }, { "repeats", 4 }, { "feel", 0.5f },
             { "balance", 0.5f }, { "prime", 0 } });
    f.setLoopGain (0.5f);
    const float d = f.loopGain();

    // The effect's own pattern function gets the same settings, with those the test leaves alone
    // read from the view, so the picture is held to what the effect computes.
    RhythmSettings s;
    s.sync = false;
    s.lengthBeatsIndex = (int) f.view.rawValue ("lengthBeats");
    s.lengthMs = 1000.0f;
    s.repeats = 4;
    s.warp = f.view.rawValue ("warp");
    s.shape = (int) f.view.rawValue ("rhythmShape");
    s.shapeAmount = f.view.rawValue ("shapeAmount");
    s.panShape = (int) f.view.rawValue ("panShape");
    s.accent = f.view.rawValue ("accent");
    const auto pattern = EchoChamberEffect::computeRhythm (s, 120.0, 0.25f, 0.0f);
    ASSERT_GT (pattern.count, 0);

    float span = 0.0f;
    // updateTaps is called directly, since sorting by time could break the order checked below:
    // the pattern's taps first, then the second pass.
    const auto taps = f.view.updateTaps (120.0);
    span = taps.span;
    // The span covers two and a quarter loops, so a loop of 1 s would show 2.25 s.
    EXPECT_FLOAT_EQ (span, juce::jlimit (0.25f, 10.0f, pattern.loopLength * 2.25f));
    ASSERT_GT (taps.taps.size(), (size_t) pattern.count);
    for (int j = 0; j < pattern.count; ++j)
    {
        // One tap stands for both sides at the mean of their delays: 0.24 and 0.26 s would be
        // drawn at 0.25 s.
        EXPECT_NEAR (taps.taps[(size_t) j].time, (pattern.leftDelay[j] + pattern.rightDelay[j]) / 2.0f, 1.0e-5f);
        EXPECT_NEAR (taps.taps[(size_t) j].left, pattern.leftGain[j], 1.0e-5f);
    }
    // The second pass opens with the pattern coming round again, half as loud, then its taps a repeat down.
    const auto& again = taps.taps[(size_t) pattern.count];
    EXPECT_NEAR (again.time, pattern.loopLength, 1.0e-5f);
    EXPECT_NEAR (again.left, 0.5f * d, 1.0e-5f);
}

TEST (EchoChamberView, RepaintsOnlyWhenAWatchedValueOrTheTempoChanges)
{
    LUMVARA_REQUIRE_DISPLAY();
    EchoFixture f;
    auto& view = f.view;
    DesktopHost host (view, 694, 122);
    // Three poll periods run before the change, so that repaints still due are not counted, and
    // three after it, so that the poll can notice it.
    auto paintsAfter = [&] (const std::function<void()>& change) {
        pumpMessages (3 * EchoChamberView::pollMs);
        view.paints = 0;
        change();
        pumpMessages (3 * EchoChamberView::pollMs);
        return view.paints;
    };
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool repaints;
    };
    // The cases share one view and build on each other: the prime shift is tried once prime timing
    // is on, and the last case repeats the call before it. Their order matters.
    const Case cases[] {
        { "nothing", [] {}, false },
        { "feedback", [&] { f.set ({ { "feedback", 0.8f } }); }, true },
        { "tempo alone", [&] { f.p.tempo.bpm = 97.0; }, true },
        { "a band knob", [&] { f.set ({ { "midGain", 0.7f } }); }, true },
        { "a control the view does not show", [&] { f.set ({ { "saturation", 0.6f } }); }, false },
        { "rhythm with prime timing", [&] { f.set ({ { "mode", 3 }, { "prime", 1 } }); }, true },
        { "then only the prime shift", [&] { f.set ({ { "primeShift", 12.0f } }); }, true },
        { "the band picture", [&] { view.setShowBands (true); }, true },
        { "the band picture again", [&] { view.setShowBands (true); }, false },
    };
    for (const auto& c : cases)
    {
        const int paints = paintsAfter (c.change);
        if (c.repaints)
            EXPECT_GE (paints, 1) << c.name;
        else
            EXPECT_EQ (paints, 0) << c.name;
        EXPECT_LE (paints, 2) << c.name << ": once per change";
    }

    // The poll runs while the view is on screen only.
    auto& timer = (juce::Timer&) view;
    EXPECT_TRUE (timer.isTimerRunning());
    view.setVisible (false);
    EXPECT_FALSE (timer.isTimerRunning());
    f.set ({ { "feedback", 0.2f } });
    view.setVisible (true);
    EXPECT_TRUE (timer.isTimerRunning());
    view.paints = 0;
    pumpMessages (3 * EchoChamberView::pollMs);
    EXPECT_GE (view.paints, 1) << "what changed while hidden is drawn once shown";
    bool self = true, children = true;
    view.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "clicks go through the view";
}

TEST (EchoChamberView, TallViewsCaptionShortOnesShowThePlotAlone)
{
    EchoFixture f;
    f.set ({ { "mode", 0 }, { "time", 500 }, { "feel", 0.5f } });
    f.setLoopGain (0.5f);
    for (bool bands : { false, true })
    {
        SCOPED_TRACE (bands ? "bands" : "taps");
        f.view.setShowBands (bands);
        f.view.setSize (694, 122);
        const auto tall = f.view.createComponentSnapshot (f.view.getLocalBounds(), true, 1.0f);
        f.view.setSize (694, 69);
        const auto low = f.view.createComponentSnapshot (f.view.getLocalBounds(), true, 1.0f);
        DesktopHost::saveArtifact (tall, bands ? "echo-view-bands" : "echo-view-taps");
        DesktopHost::saveArtifact (low, bands ? "echo-view-bands-low" : "echo-view-taps-low");
        EXPECT_GT (textPixels (tall), 100) << "caption, labels and legend";
        EXPECT_LT (textPixels (low), 5) << "no caption, no axis labels, no legend";

        const auto teal = juce::Colour (0xff4fd1c5), amber = juce::Colour (0xfff2b46b);
        EXPECT_GT (pixelsNear (tall, teal), 50);
        EXPECT_GT (pixelsNear (low, teal), 20);
        if (bands)
            EXPECT_GT (pixelsNear (tall, amber), 50) << "the repeat curve";
        else
            EXPECT_EQ (pixelsNear (tall, amber), 0);
    }
}

TEST (EchoChamberView, TempoBelowTwentyDrawsAsTwenty)
{
    EchoFixture f;
    f.set ({ { "mode", 0 }, { "sync", 1 }, { "division", 8 } });
    f.view.setSize (694, 122);
    // The snapshot follows the tempo change with no messages run in between, so painting itself
    // has to pick up the new tempo; a kept picture would make the three images equal.
    auto drawnAt = [&] (double bpm) {
        f.p.tempo.bpm = bpm;
        return f.view.createComponentSnapshot (f.view.getLocalBounds(), true, 1.0f);
    };
    // Division 8 is a quarter note, which lasts 3 s at 20 bpm and 1.5 s at 40. At 5 bpm it would
    // be 12 s if the tempo were not held at 20.
    const auto at20 = drawnAt (20.0), at5 = drawnAt (5.0), at40 = drawnAt (40.0);
    auto same = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (same (at20, at5));
    // Without a difference at 40 bpm, the equal pictures at 20 and 5 would prove nothing.
    EXPECT_FALSE (same (at20, at40));
}
