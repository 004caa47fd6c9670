/*
 * Draws a picture of what an echo effect will play, from the effect's parameters and the tempo.
 * While the view is showing, a poll gathers the watched values in a fixed order and asks for a
 * repaint when one differs from the last set. Painting then reads the parameters afresh and takes
 * one of two paths. The echo picture first has the settings turned into a list of timed left and
 * right levels, with the time span to show, and then scales that list to bars over a beat grid.
 * The band picture plots two tone response curves instead. Both paths address parameters by
 * position, so the enum, the id list and the pointer list must keep the same order.
 */
#include "ui/scope/EchoChamberView.h"

#include "core/TempoProvider.h"
#include "effects/echo/EchoChamberModel.h"
#include "ui/look/LookAndFeel.h"
#include "ui/sequencer/Polling.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// The effect's own maths, so that the pictures show what it plays: pure functions, callable from here.
using Maths = EchoChamberModel;

// The watched parameters, in the order of the poll's list; the tempo follows them.
enum Watched
{
    mode, sync, time, time2, division, division2, feedback, groove, feel, offset, accent, accent2, balance, fbMix,
    fbBal, prime, rhythmShape, shapeAmount, repeats, rhythmLength, lengthBeats, panShape, warp, primeShift, pattern,
    step1,
    // The jump of 16 leaves room for the step parameters: step1 is 25, the steps take 25 to 40,
    // lowFreq is 41 and watchedCount comes to 51. Code below adds an offset to step1 or lowFreq,
    // so the entries of each group must stay consecutive.
    lowFreq = step1 + 16, lowGain, lowDecay, midFreq, midRes, midGain, midDecay, highFreq, highGain, highDecay,
    watchedCount
};

// Builds the ids in the order of Watched, as position is the sole link between an id and its
// index. A new parameter needs its place in both lists.
juce::StringArray watchedIds()
{
    juce::StringArray ids { "mode", "sync", "time", "time2", "division", "division2", "feedback", "groove", "feel",
                            "offset", "accent", "accent2", "balance", "fbMix", "fbBal", "prime", "rhythmShape",
                            "shapeAmount", "repeats", "rhythmLength", "lengthBeats", "panShape", "warp",
                            "primeShift", "pattern" };
    for (int s = 1; s <= 16; ++s)
        ids.add ("step" + juce::String (s));
    ids.addArray ({ "lowFreq", "lowGain", "lowDecay", "midFreq", "midRes", "midGain", "midDecay", "highFreq",
                    "highGain", "highDecay" });
    // Compares the counts (25 + 16 + 10 = 51) and does so in debug builds only. Two ids in swapped
    // places would pass unnoticed.
    jassert (ids.size() == watchedCount);
    return ids;
}

// Indexed by the mode value, so the order must match the Mode enum below.
const char* const modeNames[] { "Single", "Dual", "Ping-Pong", "Rhythm" };
enum Mode
{
    single = 0,
    dual,
    pingPong,
    rhythm
};

constexpr float floorLevel = 0.003981071705534972f;   // 10^-2.4, about -48 dB: echoes below it are not drawn
constexpr float tallHeader = 14.0f, bottomStrip = 12.0f;

constexpr juce::uint32 background = 0xff1a1b22, line = 0xff2a2c36, dimText = 0xff7e8290;
constexpr juce::uint32 echoColour = 0xff4fd1c5, repeatColour = 0xfff2b46b;

/** Strips of a picture's area: header on top, bottom strip, left strip; the rest is the plot. */
struct Frame
{
    juce::Rectangle<float> header, bottom, left, plot;
};

// Cuts the strips from the area in turn. Header and bottom go first and keep the full width, so
// the left strip is only as high as the plot. With tall set, 300 x 100 and a left width of 14
// leave a plot of 286 x 74. Without it the strips stay empty and the plot takes the whole area.
Frame frame (juce::Rectangle<float> a, bool tall, float leftWidth)
{
    Frame f;
    if (! tall)
    {
        f.plot = a;
        return f;
    }
    f.header = a.removeFromTop (juce::jmin (a.getHeight(), tallHeader));
    f.bottom = a.removeFromBottom (juce::jmin (a.getHeight(), bottomStrip));
    f.left = a.removeFromLeft (juce::jmin (a.getWidth(), leftWidth));
    f.plot = a;
    return f;
}

// Cuts off the fraction instead of rounding: 1500 would read "1k". The grid frequencies from 1000
// up are whole thousands, so they lose nothing.
juce::String frequencyLabel (float hz) { return hz >= 1000.0f ? juce::String ((int) (hz / 1000.0f)) + "k" : juce::String ((int) hz); }

const float gridHz[] { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };
} // namespace

//==============================================================================
EchoChamberView::EchoChamberView (juce::AudioProcessorValueTreeState& e, TempoProvider& t, const juce::String& p)
    : effects (e), tempo (t), prefix (p)
{
    // The picture takes no mouse input, so clicks reach whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
    // The raw value pointers are looked up once, so that a poll needs no string search. An unknown
    // id leaves a null entry, which keeps the later indices in step and reads as 0.
    for (const auto& id : watchedIds())
        watched.push_back (effects.getRawParameterValue (prefix + id));
    // One place more than the parameters, for the tempo. Both vectors get the room because poll()
    // swaps them.
    polled.reserve ((size_t) watchedCount + 1);
    lastValues.reserve ((size_t) watchedCount + 1);
}

EchoChamberView::~EchoChamberView() = default;

void EchoChamberView::setShowBands (bool show)
{
    if (show == showBands)
        return;
    showBands = show;
    repaint();
}

// Searches by id on each call, unlike value(), which uses the pointers kept by the constructor. An
// unknown id gives 0.
float EchoChamberView::rawValue (const juce::String& id) const
{
    const auto* v = effects.getRawParameterValue (prefix + id);
    return v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
}

// The index must be a Watched entry below watchedCount, since the vector access is unchecked.
float EchoChamberView::value (int index) const noexcept
{
    const auto* v = watched[(size_t) index];
    return v != nullptr ? v->load (std::memory_order_relaxed) : 0.0f;
}

double EchoChamberView::currentBpm() const noexcept { return tempo.bpm.load (std::memory_order_relaxed); }

//==============================================================================
void EchoChamberView::followShowing() { pollWhileShowing (*this, *this, pollMs, [this] { poll(); }); }

// Takes a fresh snapshot and compares it with the last one. On the first call lastValues is empty,
// so the sizes differ and the view draws.
void EchoChamberView::poll()
{
    polled.clear();
    for (int i = 0; i < watchedCount; ++i)
        polled.push_back (value (i));
    polled.push_back ((float) currentBpm());

    bool same = polled.size() == lastValues.size();
    for (size_t i = 0; same && i < polled.size(); ++i)
        same = polled[i] == lastValues[i];   // a NaN never equals, so it always draws again
    if (same)
        return;
    // The swap makes the new snapshot the reference and hands the old buffer back to be cleared
    // and refilled, so polling does not allocate.
    std::swap (polled, lastValues);
    repaint();
}

//==============================================================================
EchoChamberView::Taps EchoChamberView::updateTaps (double bpm) const
{
    // Times are in seconds and levels are linear gains. The tempo is a divisor here, so bpm must
    // be above zero; drawTaps passes at least 20.
    Taps out;
    auto& taps = out.taps;
    const int m = juce::jlimit (0, 3, (int) value (mode));
    const bool synced = value (sync) > 0.5f;
    // A row of one beat at 120 bpm gives 60 / 120 = 0.5 s. Negative rows are taken as row 0.
    auto divisionSeconds = [&] (float row) {
        return (double) Maths::divisionRow (juce::jmax (0, (int) row)).beats * 60.0 / bpm;
    };

    // The floor of 1 ms keeps both delays above zero, so that following an echo to its repeat
    // always moves forward in time.
    double t1 = juce::jmax (0.001, synced ? divisionSeconds (value (division)) : value (time) * 0.001);
    double t2 = juce::jmax (0.001, synced ? divisionSeconds (value (division2)) : value (time2) * 0.001);
    double off = value (offset) * 0.001;

    // Rhythm hands its prime switch on in its settings further down, and Ping-Pong leaves the
    // times alone. In the other two modes 250 ms becomes 245.125 ms, still with the 1 ms floor.
    if (value (prime) > 0.5f && (m == single || m == dual))
    {
        // Prime timing pulls the lines a little earlier, as the effect plays them.
        t1 = juce::jmax (t1 - 0.004875, 0.001);
        if (m == single)
        {
            t2 = t1;
            off *= 0.757;
        }
        else
        {
            t2 = juce::jmax (t2 - 0.004875, 0.001);
        }
    }
    else if (m == single)
    {
        // Single has one delay time, used for both sides; the offset can still set them apart.
        t2 = t1;
    }

    // Kept below 1 so that levels fall from pass to pass even at a feedback gain of 1 or more. At
    // 0.999 it would take over 5000 passes to reach floorLevel, so there the span or the pass
    // limits end the loops.
    const double d = juce::jmin (0.999f, Maths::feedbackGain (value (feedback)));
    const double push = Maths::feelSeconds (value (feel), bpm);
    const double b = m == single ? 0.5 : (double) value (balance);
    // An equal-power balance scaled to be neutral in the middle: 0.5 gives a gain of 1 on both
    // sides, 0 gives about 1.414 left and nothing right. Single is fixed at the middle.
    const double gL = std::cos (b * juce::MathConstants<double>::halfPi) * juce::MathConstants<double>::sqrt2;
    const double gR = std::sin (b * juce::MathConstants<double>::halfPi) * juce::MathConstants<double>::sqrt2;

    // Room for about eight echoes: with both times at 0.5 s and no offset the span is 4.25 s.
    // Ping-Pong uses the mean of its two legs, the other modes the longer time. Rhythm replaces
    // this value once its loop length is known.
    double span = m == pingPong ? (t1 + t2 + off) / 2.0 * 8.5 : juce::jmax (t1, t2) * 8.5;
    span = juce::jlimit (0.25, 10.0, span);
    auto add = [&] (double t, double left, double right) { taps.push_back ({ (float) t, (float) left, (float) right }); };

    if (m == rhythm)
    {
        RhythmSettings s;
        s.sync = synced;
        s.lengthBeatsIndex = (int) value (lengthBeats);
        s.lengthMs = value (rhythmLength);
        s.repeats = (int) std::nearbyint (value (repeats));   // halves to even
        s.warp = value (warp);
        s.shape = (int) value (rhythmShape);
        s.shapeAmount = value (shapeAmount);
        s.panShape = (int) value (panShape);
        s.accent = value (accent);
        s.prime = value (prime) > 0.5f;
        // Milliseconds become seconds, but a negative value becomes exactly -1. Scaled like the
        // others, -1 would turn into -0.001.
        s.primeShiftSeconds = value (primeShift) >= 0.0f ? value (primeShift) * 0.001f : -1.0f;
        s.patternOn = value (pattern) > 0.5f;
        for (int k = 0; k < 16; ++k)
            s.steps[k] = value (step1 + k);

        const auto shape = Maths::computeRhythm (s, bpm, (float) t1, (float) off);
        const double loop = shape.loopLength;
        // Shows two and a quarter loops, so that the repeats can be seen: a loop of 2 s gives 4.5
        // s. Very short or long loops meet the limits instead.
        span = juce::jlimit (0.25, 10.0, loop * 2.25);
        // Bounds the reads of the delay and gain arrays below.
        const int n = juce::jlimit (0, 16, (int) shape.count);
        taps.reserve ((size_t) maxRhythmPasses * (size_t) (n + 1));
        double level = 1.0;
        for (int i = 0; i < maxRhythmPasses; ++i)
        {
            if (level <= floorLevel)
                break;
            // A pass that begins beyond the span ends the loop, as later ones begin later still.
            // Should the loop length be 0, the start never moves and the level or the pass limit
            // ends it.
            const double start = i * loop + push;
            if (start > span)
                break;
            if (i > 0)
                add (start, level * gL * 0.5, level * gR * 0.5);   // the pattern coming round again
            // A tap has a single time for both sides, so it stands at the mean of the left and
            // right delays while their gains stay separate.
            for (int j = 0; j < n; ++j)
                add ((shape.leftDelay[j] + shape.rightDelay[j]) / 2.0 + start, level * shape.leftGain[j] * gL,
                     level * shape.rightGain[j] * gR);
            level *= d;
        }
    }
    else if (m == pingPong)
    {
        // A groove of 0.5 gives no swing; 0.75 with t1 at 400 ms gives 50 ms.
        const double swing = (value (groove) - 0.5) * 0.5 * t1;
        double t = push, level = 1.0;
        taps.reserve (maxPingPongEchoes);
        for (int i = 1; i <= maxPingPongEchoes; ++i)
        {
            if (level <= floorLevel)
                break;
            // Odd echoes are left, even ones right. With t1 at 300 ms, t2 at 200 ms and no offset
            // or push they fall at 300, 500, 800 and 1000 ms.
            const bool leftEcho = (i % 2) == 1;
            t += leftEcho ? t1 : t2 + off;
            if (t > span)
                break;
            // Swing moves the drawn left echo but is not added to t, so it does not shift the
            // echoes that follow.
            if (leftEcho)
                add (t + swing, gL * level, 0.0);
            else
                add (t, 0.0, gR * level);
            level *= d;
        }
    }
    else
    {
        // Two lines (in Single both at t1, each feeding only itself), their echoes worked through first in first
        // out. The bound counts entries taken, not entries waiting: a single line's list never grows, so a
        // waiting-list bound would let a 1 ms line run until its level fades, thousands of echoes on.
        struct Accent
        {
            double odd, even;
        };
        // At 0.5 both gains are 1. Above it the odd repeats get softer, below it the even ones:
        // 1.0 gives odd 0.1 (-20 dB) and even 1, while 0 gives the reverse.
        auto accentGains = [] (double x) {
            return Accent { std::pow (10.0, -2.0 * juce::jmax (x - 0.5, 0.0)), std::pow (10.0, -2.0 * juce::jmax (0.5 - x, 0.0)) };
        };
        const Accent accents[2] { accentGains (value (accent)), accentGains (value (m == dual ? accent2 : accent)) };
        // Splits the feedback between a line and its neighbour at equal power: 0 feeds only the
        // line itself, 0.5 gives about 0.707 to each, 1 feeds only the other line.
        const double mix = value (fbMix) * juce::MathConstants<double>::halfPi;
        const double self = m == dual ? std::cos (mix) : 1.0, cross = m == dual ? std::sin (mix) : 0.0;
        const double fb = m == dual ? (double) value (fbBal) : 0.5;
        // At most one line is reduced at a time: 0.5 leaves both at 1, 0.75 gives 0.5 and 1.
        const double factors[2] { juce::jmin (2.0 * (1.0 - fb), 1.0), juce::jmin (2.0 * fb, 1.0) };
        const double times[2] { t1, t2 };
        const double lineGain[2] { gL, gR };
        const double swing = value (groove) - 0.5;

        struct Entry
        {
            double time;
            int line, repeat;
            double level;
        };
        std::vector<Entry> list;
        // Room for the two first echoes and two children of each entry taken, so the list does not
        // reallocate while it grows under the loop.
        list.reserve (2 + 2 * (size_t) maxLineEntries);
        // The offset is shared between the lines: 20 ms puts the first left echo 10 ms earlier and
        // the first right one 10 ms later.
        list.push_back ({ t1 - off / 2.0, 0, 1, 1.0 });
        list.push_back ({ t2 + off / 2.0, 1, 1, 1.0 });
        taps.reserve (maxLineEntries);
        for (size_t next = 0; next < list.size() && next < (size_t) maxLineEntries; ++next)
        {
            const auto e = list[next];
            // Skipping an entry drops its descendants as well. That loses nothing, since children
            // come later and are quieter than their parent. A skipped entry still counts towards
            // the bound.
            if (e.time > span || e.level < floorLevel)
                continue;
            const bool odd = (e.repeat % 2) == 1;
            // Accent, line gain and swing shape only the drawn tap. The children below are built
            // from the plain time and level, so these effects do not pile up from repeat to
            // repeat.
            const double gain = odd ? accents[e.line].odd : accents[e.line].even;
            const double shift = odd ? swing * 0.5 * times[e.line] : 0.0;
            const double factor = odd ? factors[e.line] : 1.0;
            const double v = e.level * gain * lineGain[e.line];
            add (e.time + push + shift, e.line == 0 ? v : 0.0, e.line == 0 ? 0.0 : v);
            // Paths with less than a hundredth of the feedback are not followed. This also stops
            // the tiny rounding remainder of the cosine when the mix is fully crossed.
            if (self > 0.01)
                list.push_back ({ e.time + times[e.line], e.line, e.repeat + 1, e.level * d * self * factor });
            // An echo that crosses over takes the delay time of the line it enters, not of the one
            // it leaves.
            if (cross > 0.01)
                list.push_back ({ e.time + times[1 - e.line], 1 - e.line, e.repeat + 1, e.level * d * cross * factor });
        }
    }
    out.span = (float) span;
    return out;
}

// Names the first line's time even when the mode has two. The feedback gain is used without the
// 0.999 limit of updateTaps, so the words can tell when repeats do not fade.
juce::String EchoChamberView::caption() const
{
    // The limits keep the index within modeNames.
    const int m = juce::jlimit (0, 3, (int) value (mode));
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    const auto timeText = value (sync) > 0.5f ? juce::String (Maths::divisionRow (juce::jmax (0, (int) value (division))).name)
                                              : juce::String (juce::roundToInt (value (time))) + " ms";
    const float gain = Maths::feedbackGain (value (feedback));
    // Guards the logarithm against a gain of 0, which reads as -100 dB. A gain of 0.5 reads "-6.0
    // dB each repeat".
    const float r = gain > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (gain)) : -100.0f;
    // Losses under 0.05 dB would round to zero at one decimal, so they get words instead.
    const auto loss = r >= -0.05f ? juce::String ("each repeat as loud (or louder)") : juce::String (r, 1) + " dB each repeat";
    return modeNames[m] + dot + timeText + dot + loss;
}

//==============================================================================
void EchoChamberView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (background));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
    g.setColour (juce::Colour (line));
    // The half-pixel inset centres the 1 px stroke inside the edge; on the bounds themselves half
    // of it would be clipped.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 4.0f, 1.0f);

    const bool tall = getHeight() >= tallHeight;
    const float mx = tall ? 12.0f : 6.0f, my = tall ? 8.0f : 4.0f;
    // The size is held at zero or more, so a view smaller than its margins gives an empty area.
    const juce::Rectangle<float> inner (mx, my, juce::jmax (0.0f, w - 2.0f * mx), juce::jmax (0.0f, h - 2.0f * my));
    if (showBands)
        drawBands (g, inner);
    else
        drawTaps (g, inner);
}

void EchoChamberView::drawTaps (juce::Graphics& g, juce::Rectangle<float> a) const
{
    const bool tall = getHeight() >= tallHeight;
    // Keeps the divisions by the tempo finite when none is reported; a tempo of 0 is drawn as 20
    // bpm.
    const double bpm = juce::jmax (currentBpm(), 20.0);
    const auto picture = updateTaps (bpm);
    const float span = picture.span;

    const auto f = frame (a, tall, 14.0f);
    const auto& p = f.plot;
    const float cy = p.getY() + p.getHeight() / 2.0f;
    // Each lane is half the plot less 2 px, so that a full bar stops short of the edge.
    const float lh = p.getHeight() / 2.0f - 2.0f;
    auto xOf = [&] (double t) { return p.getX() + (float) t * p.getWidth() / span; };
    const double beat = 60.0 / bpm;
    // Decides how much of the grid is drawn. At 120 bpm, a 400 px plot and a 4 s span a beat is 50
    // px, so quarter beats are 12.5 px apart and pass the 8 px test below.
    const float pxBeat = (float) beat * p.getWidth() / span;
    g.setFont (uiFont (9.0f, false));

    if (pxBeat / 4.0f >= 8.0f)
    {
        g.setColour (juce::Colour (line).withMultipliedAlpha (0.5f));
        for (int q = 0; q * beat / 4.0 <= span; ++q)
            g.fillRect (xOf (q * beat / 4.0), p.getY(), 1.0f, p.getHeight());
    }

    // The small tolerance keeps a beat that falls right on the end of the span from being lost to
    // rounding.
    for (int k = 0; k * beat <= span + 0.000001; ++k)
    {
        const float x = xOf (k * beat);
        const bool bar = k % 4 == 0;   // four beats to a bar, whatever the host's metre
        if (bar)
        {
            g.setColour (juce::Colour (line));
            g.fillRect (x, p.getY(), 1.5f, p.getHeight());
        }
        else if (pxBeat >= 6.0f)
        {
            g.setColour (juce::Colour (line).withMultipliedAlpha (0.9f));
            g.fillRect (x, p.getY(), 1.0f, p.getHeight());
        }
        // Bars are labelled whenever the view is tall, the beats between them only from 28 px
        // apart. Beat k = 4 reads "2" and k = 5 reads "2.2".
        if (tall && (bar || pxBeat >= 28.0f))
        {
            const auto label = bar ? juce::String (k / 4 + 1) : juce::String (k / 4 + 1) + "." + juce::String (k % 4 + 1);
            g.setColour (juce::Colour (dimText));
            g.drawText (label, juce::Rectangle<float> (x + 2.0f, f.bottom.getY(), 30.0f, f.bottom.getHeight()),
                        juce::Justification::centredLeft, false);
        }
    }

    g.setColour (juce::Colour (line));
    g.fillRect (p.getX(), cy - 0.5f, p.getWidth(), 1.0f);
    if (tall)
    {
        g.setColour (juce::Colour (dimText));
        g.drawText ("L", juce::Rectangle<float> (f.left.getX(), p.getY(), f.left.getWidth(), cy - p.getY()), juce::Justification::centred, false);
        g.drawText ("R", juce::Rectangle<float> (f.left.getX(), cy, f.left.getWidth(), p.getBottom() - cy), juce::Justification::centred, false);
    }

    // Bars get thinner as taps grow in number: at 400 px, 20 taps reach the 6 px limit and 100
    // taps give 2.5 px. The 24 keeps the divisor above zero for an empty list.
    const float bw = juce::jlimit (2.0f, 6.0f, p.getWidth() / juce::jmax (1.6f * (float) picture.taps.size(), 24.0f));
    // -48 dB is no bar, 0 dB 48/54 of the lane, +6 dB all of it.
    auto barHeight = [&] (float level) {
        // The logarithm needs a level above zero, and a side without an echo has 0.
        if (level <= 0.0f)
            return 0.0f;
        return lh * juce::jlimit (0.0f, 1.0f, (juce::jmax (20.0f * std::log10 (level), -49.0f) + 48.0f) / 54.0f);
    };

    // The dry sound stands at time 0 with full level in both lanes, as the measure for the echoes.
    const float dry = barHeight (1.0f);
    g.setColour (juce::Colour (dimText).withMultipliedAlpha (0.6f));
    g.fillRoundedRectangle (xOf (0.0) - bw / 2.0f, cy - dry, bw, 2.0f * dry, 1.0f);

    const auto leftColour = juce::Colour (echoColour), rightColour = juce::Colour (echoColour).withMultipliedBrightness (0.8f);
    for (const auto& t : picture.taps)
    {
        // updateTaps checks the span before it adds swing or step delays, so a tap can still land
        // outside the plot.
        if (t.time < 0.0f || t.time > span)
            continue;
        const float x = xOf (t.time) - bw / 2.0f;
        const float hl = barHeight (t.left), hr = barHeight (t.right);
        if (hl > 0.5f)
        {
            g.setColour (leftColour);
            g.fillRoundedRectangle (x, cy - hl, bw, hl, 1.0f);
        }
        if (hr > 0.5f)
        {
            g.setColour (rightColour);
            g.fillRoundedRectangle (x, cy, bw, hr, 1.0f);
        }
    }

    if (tall)
    {
        g.setColour (juce::Colour (dimText));
        g.setFont (uiFont (10.5f, false));
        g.drawText (caption(), juce::Rectangle<float> (a.getX() + 14.0f, f.header.getY(), juce::jmax (a.getWidth() - 14.0f, 0.0f), f.header.getHeight()),
                    juce::Justification::centredLeft, true);
    }
}

void EchoChamberView::drawBands (juce::Graphics& g, juce::Rectangle<float> a) const
{
    const bool tall = getHeight() >= tallHeight;
    const auto f = frame (a, tall, 26.0f);
    const auto& p = f.plot;
    // Limits the response to 24 dB either way, so a curve beyond that runs flat along the edge. 0
    // dB lies in the middle and +12 dB a quarter of the way down.
    auto yOf = [&] (double db) { return p.getY() + (1.0f - ((float) juce::jlimit (-24.0, 24.0, db) + 24.0f) / 48.0f) * p.getHeight(); };
    // A logarithmic axis from 20 Hz to 20 kHz, three decades of equal width: 200 Hz lies at one
    // third, 2 kHz at two thirds.
    auto xOf = [&] (double hz) { return p.getX() + (float) (std::log (hz / 20.0) / std::log (1000.0)) * p.getWidth(); };
    g.setFont (uiFont (9.0f, false));

    for (int db : { -24, -12, 0, 12, 24 })
    {
        const float y = yOf (db);
        g.setColour (juce::Colour (line));
        g.fillRect (p.getX(), y - 0.5f, p.getWidth(), 1.0f);
        if (tall)
        {
            g.setColour (juce::Colour (dimText));
            // Starts at the left strip's edge, so the 26 must match the width given to frame().
            // The labels end 4 px before the plot.
            g.drawText (juce::String (db), juce::Rectangle<float> (p.getX() - 26.0f, y - 6.0f, 22.0f, 12.0f),
                        juce::Justification::centredRight, false);
        }
    }
    for (float hz : gridHz)
    {
        const float x = xOf (hz);
        g.setColour (juce::Colour (line));
        g.fillRect (x - 0.5f, p.getY(), 1.0f, p.getHeight());
        if (tall)
        {
            g.setColour (juce::Colour (dimText));
            g.drawText (frequencyLabel (hz), juce::Rectangle<float> (x - 15.0f, f.bottom.getY(), 30.0f, f.bottom.getHeight()),
                        juce::Justification::centred, false);
        }
    }

    // The ten tone values, lowFreq to highDecay, are copied in enum order, which is the order
    // toneResponseDb receives them in.
    float knobs[10];
    for (int k = 0; k < 10; ++k)
        knobs[k] = value (lowFreq + k);
    // About one segment for two pixels, and at least 64 so that a narrow curve stays smooth.
    const int n = juce::jmax ((int) p.getWidth() / 2, 64);
    const juce::PathStrokeType strokes[2] { { 2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt },
                                            { 1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt } };
    const juce::uint32 colours[2] { echoColour, repeatColour };
    for (int set = 0; set < 2; ++set)
    {
        juce::Path curve;
        // A path stores three numbers for each point: a marker, x and y.
        curve.preallocateSpace (3 * (n + 1));
        for (int j = 0; j <= n; ++j)
        {
            // Frequencies rise by a constant ratio, which gives even steps across the logarithmic
            // axis: j = 0 is 20 Hz and j = n is 20 kHz.
            const double hz = 20.0 * std::pow (1000.0, (double) j / n);
            const auto pt = juce::Point<float> (xOf (hz), yOf (Maths::toneResponseDb (knobs, set, hz, 48000.0)));
            if (j == 0)
                curve.startNewSubPath (pt);
            else
                curve.lineTo (pt);
        }
        g.setColour (juce::Colour (colours[set]));
        g.strokePath (curve, strokes[set]);
    }

    if (! tall)
        return;
    // The legend: a swatch and its words for each curve, laid out while room remains.
    const juce::Font font = uiFont (10.5f, false);
    g.setFont (font);
    const auto& header = f.header;
    // x is the writing position and left the width that remains. Each piece is cut to what is left
    // before both move on, so left never falls below zero.
    float x = a.getX() + 26.0f, left = juce::jmax (a.getWidth() - 26.0f, 0.0f);
    const char* const texts[2] { "Echo: every echo, once", "Repeat: added on each pass round" };
    for (int e = 0; e < 2; ++e)
    {
        const float slot = juce::jmin (left, 14.0f);
        g.setColour (juce::Colour (colours[e]));
        g.fillRect (x + (slot - 12.0f) / 2.0f, header.getY() + (header.getHeight() - 2.0f) / 2.0f, 12.0f, 2.0f);
        x += slot;
        left -= slot;
        const float gap = juce::jmin (left, 5.0f);
        x += gap;
        left -= gap;
        // The extra 4 px keep rounding from shortening a text that does fit.
        const float tw = juce::jmin (font.getStringWidthFloat (texts[e]) + 4.0f, left);
        g.setColour (juce::Colour (dimText));
        g.drawText (texts[e], juce::Rectangle<float> (x, header.getY(), tw, header.getHeight()), juce::Justification::centredLeft, true);
        x += tw;
        left -= tw;
        if (e == 0)
        {
            const float after = juce::jmin (left, 18.0f);
            x += after;
            left -= after;
        }
    }
}
} // namespace lumvar::ui
