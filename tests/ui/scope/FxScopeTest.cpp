/*
 * Feeds a scope by hand and checks what it shows. Samples go into the ring of a FedTap, tick or
 * onVBlank then moves the scope on, and the tests read levels, rows, snapshots or paint counts.
 * Feeding comes before the tick, because a tick takes up what was written since the previous one.
 * Time comes from the seconds or blank times passed in, so frame rates, stalls and long gaps can
 * be staged without waiting. Tests that click, count paints or depend on showing need a real
 * window and ask for a display first.
 */
#include "ui/scope/ScopeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumvar;
using namespace lumvar::test;
using ui::FxScope;

namespace
{
constexpr juce::uint32 teal = 0xff4fd1c5;

/** A picture that moves when told to and paints its whole area in one colour. */
struct FakeIcon : ui::AnimatedIcon
{
    // The scope takes the returned flag as the sign that the picture must be drawn again. With it
    // false, a tick alone causes no paint, which the paint-counting test relies on.
    bool tick (float dt) override
    {
        ++ticks;
        lastDt = dt;
        return moving;
    }
    void paint (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour c) override
    {
        area = r;
        colour = c;
        // Filled in red and not in the colour handed over, so a pixel check can tell the picture
        // from anything drawn in teal. The handed colour is kept and compared separately.
        g.setColour (juce::Colours::red);
        g.fillRect (r);
    }
    bool moving = false;
    int ticks = 0;
    float lastDt = 0.0f;
    juce::Rectangle<float> area;
    juce::Colour colour;
};

// The scope keeps a raw pointer to the tap and switches the tap off when it is destroyed, so the
// FedTap must outlive it. The tests declare the tap first for that reason. The size of 236 by 188
// leaves a view field 162 high.
std::unique_ptr<FxScope> makeScope (FedTap& tap, int view, std::unique_ptr<ui::AnimatedIcon> icon = {})
{
    auto scope = std::make_unique<FxScope> (tap.tap.get(), std::move (icon), juce::Colour (teal), view, [] (int) {});
    scope->setSize (236, 188);
    return scope;
}

// The row index runs round a ring, so a plain difference turns negative at the wrap. Adding the
// ring length first repairs that: with N rows, from N - 1 to 1 gives 2. A whole lap reads as 0, so
// the two readings must lie less than a lap apart.
int rowsBetween (int before, int after) { return (after - before + FxScope::sonogramRows) % FxScope::sonogramRows; }
} // namespace

TEST (FxScope, ViewIsClampedAndEveryClickReportsItsView)
{
    FedTap tap;
    for (auto [asked, shown] : { std::pair { 7, 3 }, std::pair { -1, 0 }, std::pair { 2, 2 } })
        EXPECT_EQ (FxScope (tap.tap.get(), nullptr, juce::Colour (teal), asked, {}).getView(), shown) << asked;

    // The clamping above needs no window and is checked first, while the clicks below need one.
    LUMVARA_REQUIRE_DISPLAY();
    std::vector<int> reported;
    FxScope scope (tap.tap.get(), nullptr, juce::Colour (teal), 1, [&] (int v) { reported.push_back (v); });
    DesktopHost host (scope, 240, 188);
    // View 2 is clicked twice in a row: the second click must leave its button on instead of
    // toggling it off, and must still be reported.
    for (int b : { 3, 0, 2, 2, 1 })
    {
        host.click (host.centreOf (scope.getViewButton (b)));
        EXPECT_EQ (scope.getView(), b);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (scope.getViewButton (i).getToggleState(), i == b) << "button " << i << " after " << b;
    }
    EXPECT_EQ (reported, (std::vector<int> { 3, 0, 2, 2, 1 })) << "a click on the view shown reports too";

    // The view is 1 after the last click, so this is a real change and not a repeat, and the count
    // of reports still stays at five.
    scope.setView (3);
    EXPECT_EQ (reported.size(), 5u) << "setting a view does not report it";
}

TEST (FxScope, ButtonRowAndViewField)
{
    FedTap tap;
    auto scope = makeScope (tap, 1);
    struct Case
    {
        int width, height;
        int widths[4], xs[4];
        int buttonHeight;
    };
    // Buttons stand 3 pixels apart and are cut at the right edge. At width 240 they start at 0, 36
    // + 3 = 39, 39 + 68 + 3 = 110 and 110 + 74 + 3 = 187. At 236 the last one has 236 - 187 = 49
    // pixels left of its 50. At 100 the second is cut to 61 and the others collapse to zero width
    // at the edge. A height of 15 also cuts the usual 20.
    const Case cases[] {
        { 100, 188, { 36, 61, 0, 0 }, { 0, 39, 100, 100 }, 20 },
        { 240, 188, { 36, 68, 74, 50 }, { 0, 39, 110, 187 }, 20 },
        { 236, 15, { 36, 68, 74, 49 }, { 0, 39, 110, 187 }, 15 },
    };
    const char* texts[] { "Off", "Spectrum", "Sonogram", "Level" };
    for (const auto& c : cases)
    {
        scope->setSize (c.width, c.height);
        for (int b = 0; b < 4; ++b)
        {
            const auto r = scope->getViewButton (b).getBounds();
            EXPECT_EQ (r.getWidth(), c.widths[b]) << c.width << " button " << b;
            EXPECT_EQ (r.getX(), c.xs[b]) << c.width << " button " << b;
            EXPECT_EQ (r.getHeight(), c.buttonHeight);
            EXPECT_EQ (r.getBottom(), c.height);
            EXPECT_EQ (scope->getViewButton (b).getButtonText(), texts[b]);
            EXPECT_TRUE (scope->getViewButton (b).getTooltip().isNotEmpty());
        }
        // The row takes 20 pixels and a gap of 6 lies above it, hence 26. At a height of 15 the
        // field would be -11 high, so it is held at 0.
        EXPECT_EQ (scope->getViewField(), juce::Rectangle<int> (0, 0, c.width, juce::jmax (0, c.height - 26)));
    }
}

// A full-scale sine at 48 kHz, as the slot's output: the column whose span holds the tone peaks, lifted by the
// display's 4.5 dB an octave about 1 kHz.
TEST (FxScope, SineTonePeaksInItsColumn)
{
    struct Case
    {
        double hz;
        float db;
        std::uint32_t startCount;
    };
    // The lift in numbers: 10 kHz lies log2 (10) = 3.32 octaves above 1 kHz, and 3.32 times 4.5 dB
    // is 14.9, taken as 15. At 1 kHz the lift is zero and a full-scale sine reads 0 dB.
    const Case cases[] {
        { 1000.0, 0.0f, 0 },
        { 10000.0, 15.0f, 0 },
        // Fed across the counter's wrap: the ring is read at the right places on both sides of it.
        { 1000.0, 0.0f, std::numeric_limits<std::uint32_t>::max() - 20000u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz from count " + juce::String (c.startCount));
        FedTap tap (c.startCount);
        auto scope = makeScope (tap, FxScope::spectrumView);
        // Half a second is 30 frames of 800 samples, 24000 in all. From the third start count,
        // 20001 samples bring the counter to zero and it ends at 3999, so the newest samples lie
        // on both sides of the wrap.
        run (*scope, tap, 0.5, 60.0, [&] (int n) { tap.sine (n, c.hz); });

        const auto peak = loudestColumn (*scope);
        EXPECT_EQ (peak.column, FxScope::columnOf (c.hz));
        EXPECT_NEAR (peak.db, c.db, 1.5f);
        // Three columns to either side the level must already be 20 dB down. A smeared peak would
        // pass the check of the loudest column but fail here.
        EXPECT_LT (scope->columnLevel (peak.column - 3), peak.db - 20.0f);
        EXPECT_LT (scope->columnLevel (peak.column + 3), peak.db - 20.0f);
    }
    EXPECT_EQ (FxScope::columnOf (1000.0), 267);
    EXPECT_NEAR ((FxScope::columnOf (1000.0) + 0.5) / FxScope::columnCount, 0.566, 0.002) << "where it is drawn";
}

TEST (FxScope, SpectrumHoldsForAStallThenFallsWithItsRelease)
{
    FedTap tap;
    auto scope = makeScope (tap, FxScope::spectrumView);
    run (*scope, tap, 0.5, 60.0, [&] (int n) { tap.sine (n, 1000.0); });
    const int column = FxScope::columnOf (1000.0);
    const float held = scope->columnLevel (column);

    // The audio stops: for 0.15 s the last window is analysed again, then every bin sinks to -240 dB and the
    // column follows with a 140 ms release.
    const float dt = 1.0f / 60.0f;
    // Negative means the fall has not begun. A stall time cannot be negative, so the mark cannot
    // be mistaken for a reading.
    float stalledWhenFalling = -1.0f;
    int fallingTicks = 0;
    for (int k = 0; k < 40; ++k)
    {
        scope->tick (dt);
        const float level = scope->columnLevel (column);
        if (stalledWhenFalling < 0.0f)
        {
            // The margin only absorbs rounding. From a held level near 0 dB the first falling tick
            // already drops to about -240 + 240 * exp (-0.119) = -27 dB, so the start of the fall
            // cannot be missed.
            if (level < held - 0.01f)
                stalledWhenFalling = scope->getStallSeconds();
            else
                continue;
        }
        // Counted before the comparison, since the tick that revealed the fall has already taken
        // one step of the release.
        ++fallingTicks;
        const float expected = -240.0f + (held + 240.0f) * std::exp (-(float) fallingTicks * dt / 0.14f);
        EXPECT_NEAR (level, expected, 0.05f) << "tick " << fallingTicks << " of the fall";
    }
    // Half a tick of tolerance admits just the ninth tick: 9/60 is 0.15 s, while 8/60 = 0.133 and
    // 10/60 = 0.167 are both too far off.
    EXPECT_NEAR (stalledWhenFalling, 0.15f, 0.5f * dt) << "the spectrum stays while the tap stalls 0.15 s";
    // Without this the loop could pass by never seeing a fall, as the level is compared only once
    // it has begun.
    EXPECT_GT (fallingTicks, 20);
}

TEST (FxScope, SonogramGainsRowsAtSixtyASecond)
{
    struct Case
    {
        double frameHz, seconds;
        int rows;
    };
    const Case cases[] {
        { 60.0, 1.0, 60 },
        { 30.0, 1.0, 60 },
        { 144.0, 1.0, 60 },
        { 1.0, 1.0, 30 },   // one long step adds no more than 30 rows
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frameHz) + " frames a second");
        FedTap tap;
        auto scope = makeScope (tap, FxScope::sonogramView);
        int rows = 0, most = 0;
        const int frames = (int) std::lround (c.seconds * c.frameHz);
        for (int f = 0; f < frames; ++f)
        {
            const int before = scope->getSonogramRow();
            // The same 480 samples at each frame rate, although they are a frame's worth only at
            // 100 frames a second: rows follow the seconds given to tick and not the amount of
            // audio.
            tap.sine (480, 1000.0);
            scope->tick ((float) (1.0 / c.frameHz));
            // Summed tick by tick, because a difference between the first and last index would
            // lose whole laps of the ring.
            const int added = rowsBetween (before, scope->getSonogramRow());
            rows += added;
            most = juce::jmax (most, added);
        }
        // One row of slack, since the steps are rounded to float and their sum can end a hair
        // short of the next row. At 144 frames a second each step is worth 0.417 of a row, so the
        // fraction must be carried from tick to tick to reach 60.
        EXPECT_NEAR (rows, c.rows, 1);
        // Only these two rates divide into whole rows: 60/60 = 1 and 60/30 = 2. At 144 a tick adds
        // either no row or one.
        if (c.frameHz == 60.0 || c.frameHz == 30.0)
        {
            EXPECT_EQ (most, (int) std::lround (60.0 / c.frameHz)) << "evenly, a whole number of rows a frame";
        }
    }

    // The rows are the columns in the colour ramp: the 1 kHz column bright, the 100 Hz one dark.
    FedTap tap;
    auto scope = makeScope (tap, FxScope::sonogramView);
    run (*scope, tap, 0.5, 60.0, [&] (int n) { tap.sine (n, 1000.0); });
    // getSonogramRow gives the row to be written next, so the newest lies one before it. The ring
    // length is added to keep the index from becoming -1 when the next row is 0.
    const int newest = (scope->getSonogramRow() + FxScope::sonogramRows - 1) % FxScope::sonogramRows;
    const auto& image = scope->getSonogram();
    // Half a second has written about 30 rows, so the row after the newest has not been touched
    // yet and must still hold the black it started with.
    EXPECT_GT (image.getPixelAt (FxScope::columnOf (1000.0), newest).getBrightness(), 0.7f);
    EXPECT_EQ (image.getPixelAt (FxScope::columnOf (100.0), newest).getARGB(), 0xff000000u);
    EXPECT_EQ (image.getPixelAt (FxScope::columnOf (1000.0), (newest + 1) % FxScope::sonogramRows).getARGB(), 0xff000000u)
        << "rows not yet written stay black";
}

TEST (FxScope, LevelHistoryPeakAndRms)
{
    struct Case
    {
        const char* name;
        std::function<void (FedTap&, int)> feed;
        float peakDb, rmsDb;
    };
    // Half scale is 20 * log10 (0.5) = -6.02 dB, and the RMS of a sine lies 3.01 dB below its
    // peak, giving -9.03. Zero samples read -240 dB instead of minus infinity. At 997 Hz the
    // nearest sample is at most half a sample off the crest, which costs about 0.02 dB and fits
    // the peak tolerance.
    const Case cases[] {
        { "constant one", [] (FedTap& t, int n) { t.constant (n, 1.0f); }, 0.0f, 0.0f },
        { "silence", [] (FedTap& t, int n) { t.constant (n, 0.0f); }, -240.0f, -240.0f },
        { "sine at half scale", [] (FedTap& t, int n) { t.sine (n, 997.0, 0.5f); }, -6.02f, -9.03f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FedTap tap;
        auto scope = makeScope (tap, FxScope::levelView);
        // Six seconds is longer than the five the history spans, so each point has been written
        // from this feed and none is left from construction.
        run (*scope, tap, 6.0, 60.0, [&] (int n) { c.feed (tap, n); });
        for (int i = 0; i < FxScope::historyLength; ++i)
        {
            ASSERT_NEAR (scope->peakPoint (i), c.peakDb, 0.05f) << "point " << i;
            ASSERT_NEAR (scope->rmsPoint (i), c.rmsDb, 0.1f) << "point " << i;
        }
    }

    // Oldest at the left: a second of silence after the ones fills the newest 47 points.
    FedTap tap;
    auto scope = makeScope (tap, FxScope::levelView);
    run (*scope, tap, 6.0, 60.0, [&] (int n) { tap.constant (n, 1.0f); });
    run (*scope, tap, 1.0, 60.0, [&] (int n) { tap.constant (n, 0.0f); });
    EXPECT_EQ (scope->peakPoint (0), 0.0f);
    // The point between these two, historyLength - 47, is left unchecked. A fraction of a point
    // can be carried over from the first run, so the edge between ones and silence may fall on
    // either side of it.
    EXPECT_EQ (scope->peakPoint (FxScope::historyLength - 48), 0.0f);
    EXPECT_EQ (scope->peakPoint (FxScope::historyLength - 46), -240.0f);
    EXPECT_EQ (scope->rmsPoint (FxScope::historyLength - 1), -240.0f);

    // One long step writes the whole history once, not more.
    tap.constant (4096, 0.5f);
    // Ten seconds is twice the span of the history. The step must stop at one full pass, and the
    // single batch of new samples supplies the level for all the points it writes.
    scope->tick (10.0f);
    for (int i = 0; i < FxScope::historyLength; ++i)
        ASSERT_NEAR (scope->peakPoint (i), -6.02f, 0.01f) << "point " << i;
}

// The write counter wraps through zero: the new samples are the counter's unsigned difference, so the level
// update reads exactly the samples written since the last one, across the wrap too.
TEST (FxScope, LevelCountsNewSamplesAcrossTheCounterWrap)
{
    FedTap tap (std::numeric_limits<std::uint32_t>::max() - 4999u);
    auto scope = makeScope (tap, FxScope::levelView);
    // The history spans five seconds, so a step of this length completes one point. Each tick
    // below therefore writes one new value at the right end.
    const float oneHistoryPoint = 5.0f / FxScope::historyLength;

    tap.constant (4096, 1.0f);
    scope->tick (oneHistoryPoint);
    EXPECT_NEAR (scope->peakPoint (FxScope::historyLength - 1), 0.0f, 1.0e-4f);

    // The start is 2^32 - 5000. After 4096 samples the counter stands at 2^32 - 904, and 1024 more
    // take it to 120. A signed or plain comparison of old and new would see it run backwards.
    tap.constant (1024, 0.5f);   // the counter passes zero here
    ASSERT_LT (tap.tap->writeIndex.load(), 1024u);
    scope->tick (oneHistoryPoint);
    // The ones written before the last tick sit directly ahead of these samples in the ring.
    // Reading even one of them would lift the peak to 0 dB instead of 20 * log10 (0.5) = -6.02.
    EXPECT_NEAR (scope->peakPoint (FxScope::historyLength - 1), -6.02f, 0.01f) << "only the new quarter-scale samples count";
    EXPECT_NEAR (scope->rmsPoint (FxScope::historyLength - 1), -6.02f, 0.01f);
    EXPECT_EQ (scope->getStallSeconds(), 0.0f);

    // Unlike the spectrum, which holds for 0.15 s, the level drops at the first tick without new
    // samples, and the stall time starts to count from that tick.
    scope->tick (oneHistoryPoint);
    EXPECT_EQ (scope->peakPoint (FxScope::historyLength - 1), -240.0f) << "no new samples, no level";
    EXPECT_NEAR (scope->getStallSeconds(), oneHistoryPoint, 1.0e-6f);
}

TEST (FxScope, WithoutTapOnlyThePictureMoves)
{
    auto icon = std::make_unique<FakeIcon>();
    // Taken before the move, since the scope then owns the picture. The pointer stays good for as
    // long as the scope lives.
    auto* picture = icon.get();
    FxScope scope (nullptr, std::move (icon), juce::Colour (teal), FxScope::spectrumView, {});
    scope.setSize (236, 188);
    for (int i = 0; i < 5; ++i)
        scope.tick (0.02f);
    EXPECT_EQ (picture->ticks, 5);
    EXPECT_FLOAT_EQ (picture->lastDt, 0.02f);
    // -108 dB is what a column reads before any analysis. The spectrum view is chosen so that an
    // analysis, if one ran, would show here.
    EXPECT_EQ (scope.columnLevel (100), -108.0f) << "no tap, no analysis";
    EXPECT_EQ (scope.getSonogramRow(), 0);
}

TEST (FxScope, PictureFillsTheFieldAboveItsLabelsEnlargedAndClipped)
{
    FedTap tap;
    auto icon = std::make_unique<FakeIcon>();
    auto* picture = icon.get();
    auto scope = makeScope (tap, FxScope::offView, std::move (icon));
    scope->setSize (236, 188);
    const auto image = scope->createComponentSnapshot (scope->getLocalBounds(), true, 1.0f);

    // Of the 162 pixels of field, 12 are kept for labels, leaving 150. Dividing by 0.9 makes the
    // picture 262.2 by 166.7, and it starts at -13.1 and -8.3, so it overhangs by the same amount
    // on opposite sides and its middle nine tenths fill the space.
    const float W = 236.0f, H = 188.0f - 26.0f - 12.0f;
    EXPECT_EQ (picture->area, juce::Rectangle<float> (-0.05f * W / 0.9f, -0.05f * H / 0.9f, W / 0.9f, H / 0.9f));
    EXPECT_EQ (picture->colour, juce::Colour (teal));
    EXPECT_EQ (image.getPixelAt (118, 80).getARGB(), juce::Colours::red.getARGB());
    EXPECT_NE (image.getPixelAt (0, 0).getARGB(), juce::Colours::red.getARGB()) << "the rounded corner clips";
    // The button row starts at 188 - 20 = 168, so row 170 lies inside it.
    EXPECT_NE (image.getPixelAt (118, 170).getRed(), 255) << "the picture stays out of the button row";
}

TEST (FxScope, SpectrumCurveIsDrawnWhereTheToneIs)
{
    FedTap tap;
    auto scope = makeScope (tap, FxScope::spectrumView);
    // At this width a column is about one pixel wide, which lets the column numbers below serve
    // directly as x positions. The field is 226 - 26 = 200 high, and y = 8 is close to its top,
    // where only a loud column reaches.
    scope->setSize (472, 226);
    run (*scope, tap, 0.5, 60.0, [&] (int n) { tap.sine (n, 1000.0); });
    const auto image = scope->createComponentSnapshot (scope->getLocalBounds(), true, 1.0f);
    DesktopHost::saveArtifact (image, "scope-spectrum-1khz");

    const int toneX = FxScope::columnOf (1000.0), quietX = FxScope::columnOf (150.0);
    const float filledTone = image.getPixelAt (toneX, 8).getBrightness();
    const float filledQuiet = image.getPixelAt (quietX, 8).getBrightness();
    EXPECT_GT (filledTone, filledQuiet + 0.05f) << "under the curve at the tone, black where nothing sounds";
}

// A still picture over a moving spectrum draws only where the curve moved: every pixel that changed lies there.
TEST (FxScope, SpectrumRedrawsWhereTheCurveMoved)
{
    FedTap tap;
    auto scope = makeScope (tap, FxScope::spectrumView);
    run (*scope, tap, 0.3, 60.0, [&] (int n) { tap.sine (n, 1000.0); });
    auto snapshot = [&] { return scope->createComponentSnapshot (scope->getLocalBounds(), true, 1.0f); };

    struct Step
    {
        const char* name;
        std::function<void()> feed;
    };
    // The steps run in order on the same scope, so each starts from the curve the previous one
    // left. That covers a steady curve, a rise, a fall to silence and a tap that delivers nothing.
    const Step steps[] {
        { "the tone goes on", [&] { tap.sine (800, 1000.0); } },
        { "a second tone joins", [&] { tap.write (800, [] (std::uint64_t n) {
              // 0.1309 is 2 * pi * 1000 / 48000 and 1.309 is ten times that: 1 kHz at half scale
              // with 10 kHz at a tenth of it. The index n counts on from the tap's first sample,
              // so the 1 kHz wave continues nearly in phase from the step before.
              return 0.5f * (float) (std::sin (0.1309 * (double) n) + 0.1 * std::sin (1.309 * (double) n)); }); } },
        { "silence", [&] { tap.constant (800, 0.0f); } },
        { "stalled", [] {} },
    };
    int checked = 0;
    for (const auto& step : steps)
        for (int k = 0; k < 20; ++k)
        {
            SCOPED_TRACE (juce::String (step.name) + ", tick " + juce::String (k));
            const auto before = snapshot();
            step.feed();
            scope->tick (1.0f / 60.0f);
            const auto after = snapshot();
            // Read after the tick, as it describes the change that tick made. Pixels that changed
            // outside it would stay stale on screen.
            const auto area = scope->curveChangeArea();
            int outside = 0, changed = 0;
            for (int y = 0; y < after.getHeight(); ++y)
                for (int x = 0; x < after.getWidth(); ++x)
                    if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    {
                        ++changed;
                        outside += area.contains (x, y) ? 0 : 1;
                    }
            ASSERT_EQ (outside, 0) << changed << " pixels changed, area " << area.toString();
            checked += changed > 0 ? 1 : 0;
        }
    // If no pixel ever changed, the check above would pass for nothing, so more than 20 of the 80
    // ticks must have altered the image.
    EXPECT_GT (checked, 20) << "the curve did move";
}

// On screen: the frame clock, the tap's feeding and drawing only when something changed.
TEST (FxScope, FrameClockFollowsShowing)
{
    LUMVARA_REQUIRE_DISPLAY();
    FedTap tap;
    // Switched off beforehand, so that finding it on below proves the constructor did it, even
    // before the scope is shown.
    tap.tap->enabled = false;
    auto scope = makeScope (tap, FxScope::sonogramView);
    EXPECT_TRUE (tap.tap->enabled.load()) << "a new scope asks for audio";
    juce::Component parent;
    parent.addAndMakeVisible (*scope);
    DesktopHost host (parent, 236, 188);
    EXPECT_TRUE (tap.tap->enabled.load());

    struct Step
    {
        double at;
        int rows;
    };
    // The display's own blanks have run while the window opened; showing the scope again starts its clock anew.
    scope->setVisible (false);
    scope->setVisible (true);
    // Times are made up from here on, starting 1000 s ahead of the real clock. No messages are
    // pumped while they are used, so the blanks given by hand are the ones that count.
    const double t0 = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0;
    auto rowsAt = [&] (double t) {
        const int before = scope->getSonogramRow();
        scope->onVBlank (t);
        return rowsBetween (before, scope->getSonogramRow());
    };
    EXPECT_EQ (rowsAt (t0), 1) << "the first blank counts 1/60 s";
    // The gap since the previous blank is 1/30 s, worth two rows. The next gap is nearly 5 s and
    // is cut to 0.1 s, worth six.
    EXPECT_EQ (rowsAt (t0 + 1.0 / 30.0), 2);
    EXPECT_EQ (rowsAt (t0 + 5.0), 6) << "a long gap counts 0.1 s";

    scope->setVisible (false);
    EXPECT_FALSE (tap.tap->enabled.load()) << "nobody looks: the audio thread stops feeding";
    EXPECT_EQ (rowsAt (t0 + 5.2), 0);
    scope->setVisible (true);
    EXPECT_TRUE (tap.tap->enabled.load());
    // The 0.3 s since the last blank would be cut to 0.1 s and give six rows if the old time were
    // still remembered. One row shows that hiding forgets it.
    EXPECT_EQ (rowsAt (t0 + 5.5), 1) << "shown again, the next blank counts 1/60 s";

    // The scope's own visible flag stays true here. What counts is whether it is really showing,
    // which depends on its parents as well.
    parent.setVisible (false);
    EXPECT_FALSE (tap.tap->enabled.load()) << "a hidden parent hides the scope";
    parent.setVisible (true);
    EXPECT_TRUE (tap.tap->enabled.load());

    // The tap was on just before, so the destructor itself must switch it off. JUCE removes a
    // destroyed child from its parent, which is still alive here.
    scope.reset();
    EXPECT_FALSE (tap.tap->enabled.load()) << "a scope gone leaves the tap unfed";
}

TEST (FxScope, DrawsOnlyWhatChanged)
{
    LUMVARA_REQUIRE_DISPLAY();
    for (int view : { FxScope::offView, FxScope::spectrumView, FxScope::sonogramView, FxScope::levelView })
    {
        SCOPED_TRACE (view);
        FedTap tap;
        auto icon = std::make_unique<FakeIcon>();
        auto* picture = icon.get();
        PaintCounting<FxScope> scope (tap.tap.get(), std::move (icon), juce::Colour (teal), view, {});
        DesktopHost host (scope, 236, 188);
        auto paintsOver = [&] (const std::function<void()>& frame) {
            // Paints still pending from opening the window or from the previous round are let
            // through first, so the count starts clean.
            pumpMessages (50);
            scope.paints = 0;
            for (int i = 0; i < 10; ++i)
            {
                frame();
                scope.tick (1.0f / 60.0f);
                pumpMessages (20);
            }
            return scope.paints;
        };
        const auto nothing = [] {};
        const auto tone = [&] { tap.sine (800, 1000.0); };

        EXPECT_EQ (paintsOver (nothing), 0) << "no audio ever arrived and a still picture: nothing to draw";
        picture->moving = true;
        EXPECT_GT (paintsOver (nothing), 0) << "a moving picture";
        picture->moving = false;
        if (view == FxScope::offView)
        {
            EXPECT_EQ (paintsOver (tone), 0) << "Off shows no audio";
            continue;
        }
        // Several repaints may be merged into one paint, so a little more than half of the ten
        // frames is enough.
        EXPECT_GT (paintsOver (tone), 5) << "live audio";
        if (view == FxScope::spectrumView)
        {
            // The tone stops: the spectrum holds, sinks below the field and then stays.
            paintsOver (nothing);
            // Two rounds are 20 ticks: the hold ends at the ninth and about twelve fall, taking a
            // tone near 0 dB to roughly -182 dB, far under the -108 of an untouched column.
            paintsOver (nothing);
            EXPECT_EQ (paintsOver (nothing), 0) << "stalled";
            // Silence arrives: once the tone has left the analysis window, nothing changes any more.
            const auto silence = [&] { tap.constant (800, 0.0f); };
            paintsOver (silence);
            paintsOver (silence);
            EXPECT_EQ (paintsOver (silence), 0) << "silence";
        }
    }
}

// With a backdrop the scope is opaque: the moving field is drawn without the window under it, and the corners
// and the button row show the backdrop the window would have drawn there.
TEST (FxScope, BackdropMakesTheMovingFieldRepaintAlone)
{
    LUMVARA_REQUIRE_DISPLAY();
    constexpr juce::uint32 behind = 0xff203040;
    for (bool withBackdrop : { false, true })
    {
        SCOPED_TRACE (withBackdrop);
        FedTap tap;
        auto icon = std::make_unique<FakeIcon>();
        auto* picture = icon.get();
        auto scope = makeScope (tap, FxScope::spectrumView, std::move (icon));
        int backdrops = 0;
        if (withBackdrop)
            scope->setBackdrop ([&] (juce::Graphics& g) {
                ++backdrops;
                g.fillAll (juce::Colour (behind));
            });
        PaintCounting<juce::Component> parent;
        parent.addAndMakeVisible (*scope);
        DesktopHost host (parent, 236, 188);
        // The first full paint draws the parent too, so it has to be over before the count is set
        // to zero.
        pumpMessages (80);
        EXPECT_EQ (scope->isOpaque(), withBackdrop);

        picture->moving = true;
        parent.paints = 0;
        for (int i = 0; i < 6; ++i)
        {
            scope->tick (1.0f / 60.0f);
            pumpMessages (20);
        }
        // JUCE draws what lies beneath a component again unless that component is opaque. An
        // opaque scope must therefore cover all its pixels itself, which the colour checks below
        // confirm.
        if (withBackdrop)
            EXPECT_EQ (parent.paints, 0) << "the window under the scope is not drawn again";
        else
            EXPECT_GT (parent.paints, 0);

        if (! withBackdrop)
            continue;
        EXPECT_GT (backdrops, 0);
        const auto shot = scope->createComponentSnapshot (scope->getLocalBounds(), true, 1.0f);
        const auto field = scope->getViewField();
        EXPECT_EQ (shot.getPixelAt (0, 0), juce::Colour (behind)) << "a rounded corner";
        EXPECT_EQ (shot.getPixelAt (field.getRight() - 1, field.getBottom() - 1), juce::Colour (behind));
        // The field ends at 162 and the buttons start at 168, so this pixel at 164 belongs to
        // neither.
        EXPECT_EQ (shot.getPixelAt (field.getCentreX(), field.getBottom() + 2), juce::Colour (behind)) << "between field and buttons";
        EXPECT_EQ (shot.getPixelAt (field.getCentreX(), 3), juce::Colours::red) << "the picture inside the field";
    }
}

// Given an activity stamp, a scope whose picture and view draw nothing stops updating, except for a look every
// quarter second; the first blank after the stamp moves updates again, and so does a picture that moves by itself.
TEST (FxScope, RestsWhileNothingMovesAndWakesAtTheFirstChange)
{
    LUMVARA_REQUIRE_DISPLAY();
    for (const int view : { (int) FxScope::offView, (int) FxScope::spectrumView, (int) FxScope::sonogramView,
                            (int) FxScope::levelView })
    {
        SCOPED_TRACE (view);
        FedTap tap;
        auto icon = std::make_unique<FakeIcon>();
        auto* picture = icon.get();
        auto scope = makeScope (tap, view, std::move (icon));
        std::uint64_t stamp = 1;
        scope->setActivityStamp ([&stamp] { return stamp; });
        DesktopHost host (*scope, 236, 188);

        double t = juce::Time::getMillisecondCounterHiRes() * 0.001 + 1000.0;
        // The time is carried from one call to the next, so consecutive blanks stay 1/60 s apart
        // and no call begins with a long gap.
        auto blanks = [&] (int count) {
            for (int i = 0; i < count; ++i)
                scope->onVBlank (t += 1.0 / 60.0);
        };
        // Audio plays for a second, then stops: the views draw it and then sink.
        for (int i = 0; i < 60; ++i)
        {
            tap.sine (800, 1000.0, 0.5f);
            ++stamp;
            blanks (1);
        }
        // Six seconds outlast the five of the level history, so the last audible points have
        // scrolled out and the view has nothing left to move.
        blanks (60 * 6);
        ASSERT_TRUE (scope->isResting());

        const int ticks0 = picture->ticks;
        // 120 blanks are two seconds, or eight looks a quarter second apart. One more or less is
        // allowed, depending on where in that interval the count starts.
        blanks (120);
        EXPECT_LE (picture->ticks - ticks0, 9) << "two seconds at rest: a look every quarter second";
        EXPECT_GE (picture->ticks - ticks0, 7);

        // A parameter moved (the stamp): the very next blank updates.
        ++stamp;
        const int ticks1 = picture->ticks;
        blanks (1);
        EXPECT_EQ (picture->ticks, ticks1 + 1);
        EXPECT_FALSE (scope->isResting());
        // The stamp moved but nothing visible did, so two thirds of a second is enough for the
        // scope to settle again.
        blanks (40);
        ASSERT_TRUE (scope->isResting());

        // Audio arriving moves the stamp too; the views take it up at once.
        tap.sine (800, 1000.0, 0.5f);
        ++stamp;
        blanks (1);
        EXPECT_FALSE (scope->isResting());
        blanks (60 * 6);
        ASSERT_TRUE (scope->isResting());

        // A picture that starts moving on its own is seen within a quarter second, and keeps being ticked.
        picture->moving = true;
        const int ticks2 = picture->ticks;
        // 16 blanks are 0.267 s, just past the quarter second, so at least one look falls among
        // them. The stamp is left alone: the picture's own answer to tick has to wake the scope.
        blanks (16);
        EXPECT_FALSE (scope->isResting());
        blanks (10);
        EXPECT_GE (picture->ticks - ticks2, 10);
    }
}
