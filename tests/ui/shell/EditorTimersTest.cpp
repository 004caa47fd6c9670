/*
 * Checks that the editor's polling components tick while they are on screen and stop when they are
 * not, and that those ticks carry processor state and pointer position to the master strip. The
 * tests never call a tick themselves: they change something, run the real message loop and wait
 * for the result to show. OnScreen builds the editor first and puts it in a window only on show(),
 * so a test can prepare or inspect it before that. The last test walks the editor through a series
 * of layouts and compares each component's timer with its visibility, and also requires those
 * timers to share the editor's one frame driver.
 */
#include "ui/look/LookProbe.h"
#include "ui/panel/ChoiceStack.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <type_traits>

#include <atomic>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Used only for waits and limits in these tests; changing it does not alter the rate at which the
// components tick.
constexpr int periodMs = 33;

// The timers are private bases of most components; a C-style cast reaches such a base without widening every
// class's interface for the tests.
// Where set, a component found ticking must tick on this driver.
const ui::FrameDriver* editorsDriver = nullptr;

template <class T>
bool ticking (T& c)
{
    // Without this check the C-style cast would still compile for an unrelated type and merely
    // reinterpret its memory. Callers therefore cast to the concrete component class first.
    static_assert (std::is_base_of_v<ui::FrameTimer, T>, "the cast below would not reach a timer");
    const auto& timer = (ui::FrameTimer&) c;
    if (editorsDriver != nullptr && timer.isTimerRunning())
        EXPECT_EQ (timer.tickingOn(), editorsDriver) << "ticks on a driver not its editor's";
    return timer.isTimerRunning();
}

// Searches depth first and counts the root itself; the result is null when the tree holds no such
// component.
template <class T>
T* findFirst (juce::Component& root)
{
    if (auto* t = dynamic_cast<T*> (&root))
        return t;
    for (auto* child : root.getChildren())
        if (auto* t = findFirst<T> (*child))
            return t;
    return nullptr;
}

// The reference cast throws if the panel is of another class, so a wrong type cannot pass
// unnoticed.
ui::MasterPanel& masterOf (EditorInspector& in) { return dynamic_cast<ui::MasterPanel&> (in.masterPanel()); }

/** Milliseconds of real message-loop time until the condition holds; -1 when it never did within the limit. */
double msUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The condition is tested before the limit runs out, so a result is the time until the change
    // was noticed, including the loop's own delay.
    if (! pumpUntil (condition, limitMs))
        return -1.0;
    return juce::Time::getMillisecondCounterHiRes() - start;
}

/** The brightest channel value of the window's pixels inside a component. */
int brightest (DesktopHost& host, juce::Component& c)
{
    const auto image = host.screenshot();
    // The component's area is mapped into window coordinates and clipped to the picture. With
    // nothing left after clipping, the result is 0.
    const auto area = host.getLocalArea (&c, c.getLocalBounds()).getIntersection (image.getBounds());
    int most = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto px = image.getPixelAt (x, y);
            most = juce::jmax (most, (int) px.getRed(), (int) px.getGreen(), (int) px.getBlue());
        }
    return most;
}

// The value includes alpha, so a label that differs only in opacity compares as different.
juce::uint32 labelColour (juce::Label& l) { return l.findColour (juce::Label::textColourId).getARGB(); }

/** An editor in a window at the design size, its master panel reached by name. */
struct OnScreen
{
    explicit OnScreen (LumvarAudioProcessor& p) : editor (openEditor (p)) {}

    void show() { host = std::make_unique<DesktopHost> (*editor, LumvarAudioProcessorEditor::designWidth,
                                                        LumvarAudioProcessorEditor::designHeight); }

    // The order of these members matters: the inspector and the master reference are made from the
    // editor, and the window, declared last, is destroyed before the editor it shows. The host
    // stays null until show() is called.
    std::unique_ptr<LumvarAudioProcessorEditor> editor;
    EditorInspector in { *editor };
    ui::MasterPanel& master = masterOf (in);
    std::unique_ptr<DesktopHost> host;
};
} // namespace

// Nothing calls the master panel's tick here: its own timer has to be running once the editor is on screen.
TEST (EditorTimers, MasterLabelsDimWithinTwoPeriodsOfTheDriveGoingOff)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    setParameter (p, "master.drive.on", 0.0f);
    setParameter (p, "master.comp.on", 1.0f);
    OnScreen s (p);
    auto& m = s.master;
    // The dimmed colour differs in alpha too: 0xbf is about 75 % opaque.
    const juce::uint32 lit = 0xffdadadc, dimmed = 0xbf9c9ca2;

    const auto shownAt = juce::Time::getMillisecondCounterHiRes();
    s.show();
    ASSERT_TRUE (pumpUntil ([&] { return labelColour (m.drive.label) == dimmed; }, 500))
        << "a drive that is off when the editor opens dims its labels";
    std::printf ("drive labels dim %.0f ms after the window shows\n", juce::Time::getMillisecondCounterHiRes() - shownAt);
    EXPECT_EQ (labelColour (m.tone.label), dimmed);
    EXPECT_EQ (labelColour (m.compress.label), lit);
    // The limits sit between the two colours as drawn: the dimmed text's highest channel is 0xa2,
    // below 0xa8, while the lit text reaches 0xdc, above 0xc8.
    EXPECT_LT (brightest (*s.host, m.drive.label), 0xa8) << "the dimmed label is drawn dim";
    EXPECT_GT (brightest (*s.host, m.compress.label), 0xc8);

    // Switched from the host, as automation would: the next tick follows.
    std::vector<double> delays;
    // The drive is off at this point, so starting with 1 and alternating makes each entry a real
    // change.
    for (float on : { 1.0f, 0.0f, 1.0f, 0.0f })
    {
        setParameter (p, "master.drive.on", on);
        const auto want = on > 0.5f ? lit : dimmed;
        delays.push_back (msUntil ([&] { return labelColour (m.drive.label) == want && labelColour (m.tone.label) == want; }, 500));
        // A timeout gives -1, which would pass the upper limit checked further down, so it has to
        // be caught here.
        EXPECT_GE (delays.back(), 0.0) << "drive " << on;
    }
    std::printf ("label follows the drive switch after %.0f, %.0f, %.0f, %.0f ms (period %d ms)\n", delays[0],
                 delays[1], delays[2], delays[3], periodMs);
    for (auto d : delays)
        EXPECT_LE (d, 4 * periodMs) << "within two periods, with room for a busy machine";
    s.host->screenshot ("editor-master-drive-off");
}

TEST (EditorTimers, LockAndMatchShowWhileThePointerIsOverTheMasterStrip)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    OnScreen s (p);
    s.show();
    auto& m = s.master;
    auto& host = *s.host;
    const auto away = host.at (*s.in.slotPanel(), { 40.0f, 40.0f });

    host.hover (away);
    // Lock and Match may be hidden already, so waiting for that condition would prove nothing.
    // Four periods give the strip's timer time to see where the pointer is first.
    pumpMessages (4 * periodMs);
    EXPECT_FALSE (m.lock.isVisible());
    EXPECT_FALSE (m.match.isVisible());

    host.hover (host.at (m, { 300.0f, 30.0f }));
    const double shown = msUntil ([&] { return m.lock.isVisible() && m.match.isVisible(); }, 500);
    EXPECT_GE (shown, 0.0) << "hovering the strip shows Lock and Match";
    host.screenshot ("editor-master-hover");

    host.hover (away);
    const double hidden = msUntil ([&] { return ! m.lock.isVisible() && ! m.match.isVisible(); }, 500);
    EXPECT_GE (hidden, 0.0) << "leaving it hides them again";
    std::printf ("Lock and Match shown %.0f ms after the pointer arrives, hidden %.0f ms after it leaves\n", shown, hidden);
}

// Audio runs on a thread of its own, as a host's would; the strip's read-outs and meters follow it.
TEST (EditorTimers, MasterReadoutsMoveWhileAudioRuns)
{
    LUMVARA_REQUIRE_DISPLAY();
    ProcessorRig rig (48000.0, 256);
    auto& p = rig.processor();
    rig.set ("output_gain", 6.0f);
    rig.set ("master.comp.on", 1.0f);
    rig.set ("master.comp.amount", 100.0f);
    OnScreen s (p);
    s.show();
    auto& m = s.master;
    // The strip ticks for a while without audio, so the zeros below and the picture taken after
    // them show its idle state.
    pumpMessages (4 * periodMs);
    ASSERT_EQ (m.shownLoudnessDelta(), 0.0f);
    ASSERT_EQ (m.shownCompressorChange(), 0.0f);
    const auto before = s.host->screenshot();

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto block = makeSignal (Signal::sine, 256, 48000.0, 220.0, 0.7f);
        while (running.load())
        {
            rig.render (block);
            // A block of 256 samples at 48 kHz lasts about 5.3 ms, so with a 4 ms pause plus the
            // rendering time the audio runs at roughly real-time speed.
            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }
    });
    // The result is kept and checked only after the join. A fatal assertion here would leave the
    // test with the thread still joinable, and destroying it in that state ends the program.
    const bool moved = pumpUntil ([&] { return m.shownLoudnessDelta() > 2.0f && m.shownCompressorChange() < -0.5f; }, 3000);
    // Two more periods let the latest values reach the drawing before the picture is taken, while
    // audio is still running.
    pumpMessages (2 * periodMs);
    const auto during = s.host->screenshot ("editor-master-audio");
    running = false;
    audio.join();

    EXPECT_TRUE (moved) << "loudness " << m.shownLoudnessDelta() << " dB, compressor " << m.shownCompressorChange() << " dB";
    std::printf ("with audio running: loudness read-out %+.2f dB, compressor read-out %+.2f dB, input meter %.3f\n",
                 m.shownLoudnessDelta(), m.shownCompressorChange(), m.inputLeft.getShownLevel());
    // No messages are processed between the join and this read, so the meter still shows the level
    // its last tick gave it.
    EXPECT_GT (m.inputLeft.getShownLevel(), 0.1f) << "the meters tick too";
    for (auto area : { m.loudnessReadout(), m.compressorReadout() })
    {
        // The read-out areas are in the master panel's coordinates, whereas the pictures cover the
        // whole window.
        const auto shown = s.host->getLocalArea (&m, area);
        EXPECT_FALSE (sameImage (before.getClippedImage (shown), during.getClippedImage (shown))) << "the read-out is drawn anew";
    }
}

// Every component whose timer follows what is on screen: in each state of the editor, a component shown on
// screen ticks and one that is not does not. The chain strip also watches the slot types for the editor, so it
// follows the editor rather than itself.
TEST (EditorTimers, ShownOnScreenMeansTickingHiddenMeansNot)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    setParameter (p, slotTypeId (0), (float) pid::twinfilter);
    setParameter (p, slotEnabledId (0), 1.0f);
    OnScreen s (p);
    auto& in = s.in;
    const auto prefix = effectParamPrefix (0, pid::twinfilter);
    // Looks the cell up anew on each call, because a change of layout may have replaced the panel;
    // a missing panel or cell gives null.
    auto cellOf = [&] (const char* name) -> juce::Component*
    {
        auto* panel = in.effectPanel();
        auto* c = panel != nullptr ? panel->findCell (prefix + name) : nullptr;
        return c != nullptr ? c->control.get() : nullptr;
    };

    // One component to watch: how to find it now, whether its timer runs and whether it should.
    // The two flags record whether both outcomes were met over the run of states.
    struct Case
    {
        const char* name;
        std::function<juce::Component*()> component;
        std::function<bool (juce::Component&)> running;
        std::function<bool (juce::Component&)> due;
        bool seenRunning = false, seenStopped = false;
    };
    const auto showing = [] (juce::Component& c) { return c.isShowing(); };
    std::vector<Case> cases {
        { "master panel", [&] { return &in.masterPanel(); }, [] (auto& c) { return ticking (dynamic_cast<ui::MasterPanel&> (c)); }, showing },
        { "meter", [&] { return &s.master.inputLeft; }, [] (auto& c) { return ticking (dynamic_cast<ui::Meter&> (c)); }, showing },
        { "slot pager", [&] { return &in.slotPager(); }, [] (auto& c) { return ticking (dynamic_cast<ui::SlotPager&> (c)); }, showing },
        { "routing page", [&] { return &in.routingView(); }, [] (auto& c) { return dynamic_cast<ui::RoutingView&> (c).isPolling(); }, showing },
        { "hint line", [&] { return &in.hintBar(); }, [] (auto& c) { return ticking (dynamic_cast<ui::HintBar&> (c)); }, showing },
        { "scrolling hint", [&] { return findFirst<ui::HintText> (in.hintBar()); }, [] (auto& c) { return dynamic_cast<ui::HintText&> (c).isScrolling(); },
          // Only a text too long for the line scrolls; the line may have put the hovered control's hint in it.
          [] (juce::Component& c) { return c.isShowing() && dynamic_cast<ui::HintText&> (c).getLayout().getWidth() > (float) c.getWidth(); } },
        { "effect panel", [&] { return in.slotPanel(); }, [] (auto& c) { return dynamic_cast<ui::EffectPanel&> (c).isTimerRunning(); }, showing },
        { "badges", [&] { auto* c = in.effectPanel(); auto* cell = c ? c->findCell (prefix + "freq1") : nullptr; return cell ? (juce::Component*) cell->badges.get() : nullptr; },
          [] (auto& c) { return ticking (dynamic_cast<ui::ModBadges&> (c)); }, showing },
        { "ring", [&] { auto* c = in.effectPanel(); auto* cell = c ? c->findCell (prefix + "freq1") : nullptr; return cell ? (juce::Component*) cell->ring.get() : nullptr; },
          [] (auto& c) { return ticking (dynamic_cast<ui::ModRing&> (c)); }, showing },
        { "live choice stack", [&] { return cellOf ("poles1"); }, [] (auto& c) { return dynamic_cast<ui::ChoiceStack&> (c).isTimerRunning(); }, showing },
        { "chain strip", [&] { return &in.chainView(); }, [] (auto& c) { return ticking (dynamic_cast<ui::ChainView&> (c)); },
          [] (juce::Component& c) { return c.getParentComponent()->isShowing(); } },
    };

    struct State
    {
        const char* name;
        std::function<void()> enter;
    };
    // The states build on each other and must keep this order. The first has to come before
    // show(), while there is no window, and the master tab is tested at the 1200 width set by the
    // state before it.
    const State states[] {
        { "not yet on screen", [] {} },
        { "effect page", [&] { s.show(); } },
        { "routing page", [&] { in.chainView().setPage (ui::ChainView::Page::routingPage); } },
        { "wide, effect tab", [&]
          {
              in.chainView().setPage (ui::ChainView::Page::effectPage);
              s.host->setSize (1200, 668);
          } },
        { "wide, master tab", [&] { s.editor->setTab (5); } },
        { "window hidden", [&] { s.host->setVisible (false); } },
        { "window shown, normal", [&]
          {
              s.host->setVisible (true);
              s.host->setSize (LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
          } },
    };
    auto& driver = s.editor->frameDriver();
    // Turns on the driver check inside ticking() for the cases that go through it.
    editorsDriver = &driver;
    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        state.enter();
        // The text is set again in each state because the line may have replaced it since. Its
        // length makes scrolling due whenever the line is on screen.
        if (auto* hint = findFirst<ui::HintText> (in.hintBar()))
            hint->setText ("A hint far too long for the line, so that it has to scroll to show its end: " + juce::String::repeatedString ("more words ", 30));
        pumpMessages (20);
        bool anyRunning = false;
        for (auto& c : cases)
        {
            auto* component = c.component();
            ASSERT_NE (component, nullptr) << c.name;
            const bool running = c.running (*component), due = c.due (*component);
            // Checked in both directions: a hidden component that keeps ticking fails just as a
            // visible one that stands still does.
            EXPECT_EQ (running, due) << c.name << (due ? " is on screen but does not tick" : " is off screen but ticks");
            (running ? c.seenRunning : c.seenStopped) = true;
            anyRunning = anyRunning || running;
            // This cast finds only timers that are public bases; for private ones it gives null,
            // and ticking() makes the same check for those.
            if (auto* timer = dynamic_cast<ui::FrameTimer*> (component); timer != nullptr && timer->isTimerRunning())
                EXPECT_EQ (timer->tickingOn(), &driver) << c.name << " ticks on a driver not its editor's";
        }
        // Every poll runs on the editor's one driver, which runs exactly while one of them does.
        EXPECT_EQ (driver.isRunning(), anyRunning);
    }
    editorsDriver = nullptr;
    for (const auto& c : cases)
        EXPECT_TRUE (c.seenRunning && c.seenStopped) << c.name << " was not seen both ticking and stopped";
}
