/*
 * Shows an effect's moving picture, with an optional live spectrum, sonogram or five-second level
 * history of the audio behind it and a row of four buttons to choose between them. While the
 * component is on screen, vertical blanks drive onVBlank, which calls tick; tick copies the newest
 * audio out of the ring the audio thread writes, updates the state of the chosen view and asks for
 * a repaint where something visible moved. Painting works from that stored state and does no
 * analysis. The spectrum and the sonogram share the smoothed column levels, so a tick must analyse
 * first, then update the columns, then add sonogram rows.
 */
#include "ui/scope/FxScope.h"

#include "core/SlotRecords.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/StyleProperties.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// Matches the smallest values let into the logarithms below: an amplitude of 1e-12 and a mean
// square of 1e-24 both come out at -240 dB.
constexpr float floorDb = -240.0f;
constexpr float historySeconds = 5.0f;
constexpr int maxRowsPerUpdate = 30;
constexpr int buttonRowGap = 26;   // the view field leaves this much for the buttons under it

const char* const buttonTexts[] { "Off", "Spectrum", "Sonogram", "Level" };
const char* const buttonTips[] {
    "The picture alone, no audio under it",
    "The spectrum of the audio leaving the effect",
    "The audio leaving the effect over the last five seconds, the newest at the bottom",
    "Level: output over five seconds; bright is peak, dark is RMS, newest at the right",
};
constexpr int buttonWidths[] { 36, 68, 74, 50 };

// Runs parallel to gridLabels: the drawing loop takes its length from this array and indexes both,
// so they must grow together.
const float gridHz[] { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f };
const char* const gridLabels[] { "50", "100", "200", "500", "1k", "2k", "5k", "10k" };

// These two carry no alpha, since gridColour adds it from the opacity; the outline below is a
// complete ARGB value.
constexpr juce::uint32 gridLine = 0x24262d, gridText = 0x4b4e58;
constexpr juce::uint32 outline = 0xff2a2c36;
constexpr float cornerRadius = 4.0f;

/** The columns' frequency edges, 20 Hz to 20 kHz in equal ratios, and the display's tilt of each column:
    +4.5 dB an octave about 1 kHz, so that typical material reads level across the range. */
struct ColumnTable
{
    ColumnTable()
    {
        // Runs to columnCount inclusive, because n columns have n + 1 edges: i = 0 gives 20 Hz and
        // i = columnCount gives 20 * 1000 = 20000 Hz.
        for (int i = 0; i <= FxScope::columnCount; ++i)
            edges[(size_t) i] = 20.0 * std::pow (1000.0, (double) i / FxScope::columnCount);
        // The square root of the product is the column's geometric middle. A column centred on 2
        // kHz gets +4.5 dB, one on 500 Hz gets -4.5 dB, and one on 1 kHz is left alone.
        for (int i = 0; i < FxScope::columnCount; ++i)
            tilt[(size_t) i] = 4.5f * (float) std::log2 (std::sqrt (edges[(size_t) i] * edges[(size_t) i + 1]) / 1000.0);
    }
    std::array<double, FxScope::columnCount + 1> edges {};
    std::array<float, FxScope::columnCount> tilt {};
};

const ColumnTable& columnTable()
{
    static const ColumnTable table;
    return table;
}

/** Where a display level (dB) sits between -96 dB (0) and -6 dB (1). */
float displayPosition (float db) noexcept { return juce::jlimit (0.0f, 1.0f, (db + 96.0f) / 90.0f); }

/** A pale blue-grey ramp from black, in the sonogram's pixel format. */
const std::array<juce::PixelRGB, 256>& sonogramColours()
{
    static const auto map = [] {
        std::array<juce::PixelRGB, 256> m {};
        for (int k = 0; k < 256; ++k)
        {
            // The power above 1 keeps quiet levels dark: index 128, half way up, reaches only
            // about 31 % of full brightness, so its blue is 66 where index 255 has 215.
            const double v = std::pow (k / 255.0, 1.7);
            m[(size_t) k].setARGB (255, (juce::uint8) (int) (215.0 * v * 0.94), (juce::uint8) (int) (215.0 * v * 0.97),
                                   (juce::uint8) (int) (215.0 * v));
        }
        return m;
    }();
    return map;
}

// The position is already limited to 0..1, so the result stays within the 256 entries of the
// colour map; -51 dB sits at 0.5 and gives 128.
int colourIndex (float db) noexcept { return juce::roundToInt (displayPosition (db) * 255.0f); }

juce::Colour gridColour (juce::uint32 rgb, float opacity)
{
    return juce::Colour (rgb).withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (opacity * 255.0f)));
}
} // namespace

//==============================================================================
FxScope::Analyser::Analyser() : window ((size_t) fftSize), fftData ((size_t) fftSize * 2), bins ((size_t) binCount, floorDb)
{
    // A Hann window divided by fftSize, not fftSize - 1, so it is periodic over the transform. Its
    // mean is 0.5, which the scale in analyse relies on: another window needs another scale.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) fftSize);
}

// Turns fftSize samples, oldest first, into one dB value per bin. x must hold at least fftSize
// values. The result stays in bins and binHz, where updateColumns reads both.
void FxScope::Analyser::analyse (const float* x, float sampleRate) noexcept
{
    // The lower limit keeps binHz above zero even if the tap reports a rate of 0, as updateColumns
    // divides by it.
    binHz = juce::jmax (sampleRate, 1000.0f) / (float) fftSize;
    for (int i = 0; i < fftSize; ++i)
        fftData[(size_t) i] = window[(size_t) i] * x[i];
    // The transform works in place in a buffer of twice its size and left the last results there,
    // so the second half is cleared along with refilling the first.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftData.data(), true);
    // A full-scale sine reads 0 dB: the window halves the peak, and a real transform splits it in two.
    constexpr float scale = 4.0f / (float) fftSize;
    // A sine of amplitude 1 in the middle of a bin has a magnitude of fftSize / 4, which the scale
    // turns into 1, or 0 dB. The minimum keeps silence away from the logarithm of zero.
    for (int i = 0; i < binCount; ++i)
        bins[(size_t) i] = 20.0f * std::log10 (juce::jmax (fftData[(size_t) i] * scale, 1.0e-12f));
}

//==============================================================================
FxScope::FxScope (ScopeTap* t, std::unique_ptr<AnimatedIcon> i, juce::Colour a, int v, std::function<void (int)> cb)
    : tap (t), icon (std::move (i)), accent (a), view (juce::jlimit (0, 3, v)), onViewChanged (std::move (cb)),
      samples ((size_t) fftSize, 0.0f), columns ((size_t) columnCount, -108.0f),
      peakHistory ((size_t) historyLength, floorDb), rmsHistory ((size_t) historyLength, floorDb),
      sonogram (juce::Image::RGB, columnCount, sonogramRows, true, juce::SoftwareImageType())
{
    // Built here, so that no update is the first to build them.
    juce::ignoreUnused (sonogramColours(), columnTable());
    // A null tap is allowed: the picture and the buttons still work, and tick then leaves out the
    // audio part.
    if (tap != nullptr)
        tap->enabled.store (true, std::memory_order_relaxed);

    const auto textOn = accent.interpolatedWith (juce::Colour (0xff0a0b0e), 0.72f);
    for (int b = 0; b < 4; ++b)
    {
        auto& button = viewButtons[(size_t) b];
        button.setButtonText (buttonTexts[b]);
        button.setTooltip (buttonTips[b]);
        button.getProperties().set (style::choice, true);
        button.setColour (juce::TextButton::buttonOnColourId, accent);
        button.setColour (juce::TextButton::textColourOnId, textOn);
        button.setColour (juce::TextButton::textColourOffId, accent);
        // b is captured by value because the loop variable is gone by the time a button is
        // clicked.
        button.onClick = [this, b] { clicked (b); };
        addAndMakeVisible (button);
    }
    // Brings the buttons' toggle states in line with the starting view without calling
    // onViewChanged.
    setView (view);
}

// Still writes to the tap, so the tap must exist until this has run. The vertical blank attachment
// goes here too, as its callback holds this object's pointer and would otherwise depend on the
// order in which members are destroyed.
FxScope::~FxScope()
{
    if (tap != nullptr)
        tap->enabled.store (false, std::memory_order_relaxed);
    vblank.reset();
}

// The view is already changed when the callback runs. Clicking the button of the current view
// calls it again with the same index.
void FxScope::clicked (int index)
{
    setView (index);
    if (onViewChanged)
        onViewChanged (index);
}

// Limits the index to the four views, so 7 selects the last one. It never calls onViewChanged,
// which lets an owner set the view from its own stored state without being called back.
void FxScope::setView (int newView)
{
    view = juce::jlimit (0, 3, newView);
    // The new view may have state to catch up on.
    frames.wake();
    for (int b = 0; b < 4; ++b)
        viewButtons[(size_t) b].setToggleState (b == view, juce::dontSendNotification);
    repaint();
}

// Starts or stops the whole update chain as the component appears or disappears. Calling it again
// in the same state does no harm: an existing attachment is kept, and resetting an empty one does
// nothing.
void FxScope::followShowing()
{
    shownAtCheck = isShowing();
    framesSinceShowingCheck = 0;
    frames.wake();
    if (shownAtCheck)
    {
        if (vblank == nullptr)
            vblank = std::make_unique<juce::VBlankAttachment> (
                this, [this] { onVBlank (juce::Time::getMillisecondCounterHiRes() * 0.001); });
        if (tap != nullptr)
            tap->enabled.store (true, std::memory_order_relaxed);
        return;
    }
    vblank.reset();
    if (tap != nullptr)
        tap->enabled.store (false, std::memory_order_relaxed);
    // Zero means no previous blank, so that the first step after reappearing counts as 1/60 s and
    // not as the whole time spent hidden.
    lastVBlankSeconds = 0.0;
}

void FxScope::onVBlank (double seconds)
{
    // A minimised window still gets vertical blanks; nobody looks, so the tap is left unfed.
    if (++framesSinceShowingCheck >= showingCheckFrames)
    {
        // Asked again only once in showingCheckFrames blanks; in between, the stored answer
        // decides.
        shownAtCheck = isShowing();
        framesSinceShowingCheck = 0;
    }
    if (! shownAtCheck)
    {
        if (tap != nullptr)
            tap->enabled.store (false, std::memory_order_relaxed);
        lastVBlankSeconds = 0.0;
        return;
    }
    if (tap != nullptr)
        tap->enabled.store (true, std::memory_order_relaxed);
    // The limits keep a stall from making the picture jump: a gap of half a second counts as 0.1
    // s, and a clock that stepped back counts as 0.
    const double dt = lastVBlankSeconds > 0.0 ? juce::jlimit (0.0, 0.1, seconds - lastVBlankSeconds) : 1.0 / 60.0;
    lastVBlankSeconds = seconds;
    if (! frames.shouldUpdate (seconds))
        return;
    // Cleared before the tick so that what frames.updated hears concerns this tick and not an
    // earlier one.
    drewInTick = false;
    tick ((float) dt);
    frames.updated (drewInTick);
}

//==============================================================================
void FxScope::tick (float dt)
{
    // The picture advances in every view, before the audio is looked at. With the view off or no
    // tap, its movement alone decides whether to repaint.
    const bool pictureMoved = icon != nullptr && icon->tick (dt);
    if (view == offView || tap == nullptr)
    {
        if (pictureMoved)
            repaintField (getViewField());
        return;
    }

    // The audio thread may write while this copies; a torn window is only ever displayed. Nothing written since
    // the last copy leaves the same window.
    const std::uint32_t w = tap->writeIndex.load (std::memory_order_relaxed);
    // The copy ends at the newest sample: i = 0 reads position w - fftSize and the last i reads w
    // - 1. While w is small the unsigned subtraction wraps, and the mask brings it back into the
    // ring. updateLevels relies on the newest samples being last.
    if (w != lastWritePos)
        for (std::uint32_t i = 0; i < (std::uint32_t) fftSize; ++i)
            samples[(size_t) i] = tap->ring[(size_t) ((w + i - (std::uint32_t) fftSize) & ScopeTap::mask)].load (std::memory_order_relaxed);

    // Must come before lastWritePos is overwritten, or the comparison would always find a stall.
    stallSeconds = w == lastWritePos ? stallSeconds + dt : 0.0f;
    lastWritePos = w;

    bool moved = pictureMoved;
    if (view == levelView)
    {
        // The call stands left of the || so that it runs even when the picture has already moved;
        // the other way round, the history would stop while the picture is animated.
        moved = updateLevels (w, dt) || moved;
    }
    else
    {
        // After a short stall the same window is analysed again and the view holds. Beyond the
        // limit the bins drop to the floor, so the columns fall away instead of freezing on the
        // last sound.
        if (stallSeconds < stallLimitSeconds)
            analyser.analyse (samples.data(), tap->sampleRate.load (std::memory_order_relaxed));
        else
            std::fill (analyser.bins.begin(), analyser.bins.end(), floorDb);
        // Needed by the sonogram as well, since its rows are coloured from the columns set here.
        const bool columnsMoved = updateColumns (dt);

        if (view == spectrumView)
        {
            // A still picture over a spectrum that moved in a few places: only those places are drawn again.
            if (columnsMoved && ! pictureMoved)
            {
                repaintField (curveChangeArea());
                return;
            }
            moved = columnsMoved || moved;
        }
        else
        {
            // Rows due in this step, at a full image in five seconds: 0.1 s is worth a fiftieth of
            // the rows. The fraction left over is carried on, so the scrolling speed does not
            // depend on the frame rate.
            const float r = dt * (float) sonogramRows / historySeconds + sonogramFraction;
            const int n = (int) r;
            sonogramFraction = r - (float) n;
            // Rows beyond the limit are dropped, not made up for later, because the fraction has
            // already been taken.
            moved = addSonogramRows (juce::jmin (n, maxRowsPerUpdate)) || moved;
        }
    }
    // The buttons draw themselves; only the field changes.
    if (moved)
        repaintField (getViewField());
}

// Maps the linear bins onto the logarithmic columns and smooths them. Returns whether any column
// changed its place on the display, and records in curveChange which span and height that covered.
bool FxScope::updateColumns (float dt) noexcept
{
    bool moved = false;
    curveChange = {};
    // The share of the remaining distance a falling column covers in this step, with a time
    // constant of 140 ms whatever the frame rate: about 11 % at 1/60 s.
    const float alpha = 1.0f - std::exp (-dt * 1000.0f / 140.0f);
    const auto& bins = analyser.bins;
    const auto& table = columnTable();
    const double binHz = analyser.binHz;
    for (int i = 0; i < columnCount; ++i)
    {
        const double lo = table.edges[(size_t) i] / binHz, hi = table.edges[(size_t) i + 1] / binHz;
        float levelDb;
        if (hi - lo < 1.0)
        {
            // Narrower than a bin: read between the two bins around its middle.
            const double mid = (lo + hi) * 0.5;
            // With edges at bins 2.2 and 2.6 the middle is 2.4, so the level lies 40 % of the way
            // from bin 2 to bin 3. A column beyond the last bin reads that last bin.
            const int k = juce::jlimit (0, binCount - 1, (int) mid);
            const float frac = (float) juce::jlimit (0.0, 1.0, mid - k);
            levelDb = bins[(size_t) k] + (bins[(size_t) juce::jmin (k + 1, binCount - 1)] - bins[(size_t) k]) * frac;
        }
        else
        {
            // The loudest bin counts, so that a lone tone is not averaged away in a wide column:
            // edges at 10.3 and 12.1 take bins 11 and 12. A column wholly above the last bin has
            // first > last and stays at the floor.
            const int first = juce::jmax (0, (int) std::ceil (lo)), last = juce::jmin ((int) hi, binCount - 1);
            levelDb = floorDb;
            for (int k = first; k <= last; ++k)
                levelDb = juce::jmax (levelDb, bins[(size_t) k]);
        }
        levelDb += table.tilt[(size_t) i];

        auto& c = columns[(size_t) i];
        const float before = displayPosition (c);
        // Rises at once and falls slowly, so short peaks stay visible.
        c = levelDb > c ? levelDb : c + (levelDb - c) * alpha;
        const float after = displayPosition (c);
        // Compares places on the display, not levels: a column that goes on falling below -96 dB
        // stays at 0 and causes no repaint.
        if (after != before)
        {
            // The columns are visited in rising order, so the first one to move fixes firstColumn
            // and later ones only push lastColumn on.
            if (! moved)
                curveChange = { i, i, juce::jmin (before, after), juce::jmax (before, after) };
            curveChange.lastColumn = i;
            curveChange.low = juce::jmin (curveChange.low, before, after);
            curveChange.high = juce::jmax (curveChange.high, before, after);
            moved = true;
        }
    }
    // Every segment in the span and those to its neighbours may have moved, unmoved columns among them with
    // them: the curve there lies between the lowest and highest of all their places.
    if (moved)
        for (int i = juce::jmax (0, curveChange.firstColumn - 1); i <= juce::jmin (columnCount - 1, curveChange.lastColumn + 1); ++i)
        {
            const float p = displayPosition (columns[(size_t) i]);
            curveChange.low = juce::jmin (curveChange.low, p);
            curveChange.high = juce::jmax (curveChange.high, p);
        }
    return moved;
}

// Only meaningful after updateColumns returned true, as curveChange is empty otherwise. Its
// mapping must match drawSpectrum's, or parts of the old curve would be left standing.
juce::Rectangle<int> FxScope::curveChangeArea() const
{
    // The columns that moved and their neighbours, whose segments join them, between the lowest and highest
    // place the curve held there, widened by the stroke and its edge smoothing.
    const auto f = getViewField().toFloat();
    const float step = f.getWidth() / (float) columnCount;
    // Column i is drawn at (i + 0.5) steps. If columns 10 to 12 moved, the area runs from 9.5 to
    // 13.5 steps, the centres of columns 9 and 13, plus two pixels on either side.
    const float x0 = f.getX() + ((float) curveChange.firstColumn - 0.5f) * step - 2.0f;
    const float x1 = f.getX() + ((float) curveChange.lastColumn + 1.5f) * step + 2.0f;
    const float y0 = f.getY() + f.getHeight() * (1.0f - curveChange.high) - 2.0f;
    const float y1 = f.getY() + f.getHeight() * (1.0f - curveChange.low) + 2.0f;
    return juce::Rectangle<float>::leftTopRightBottom (x0, y0, x1, y1).getSmallestIntegerContainer().getIntersection (getViewField());
}

// Gathers peak and mean square until at least one history point is due, then writes it. Returns
// whether the plot would look different.
bool FxScope::updateLevels (std::uint32_t w, float dt) noexcept
{
    // The unsigned difference stays right when the write index wraps. It is limited to fftSize
    // because samples holds no more; after a longer gap just the newest part is measured.
    const auto n = (int) juce::jmin ((std::uint32_t) fftSize, w - lastLevelPos);
    lastLevelPos = w;
    if (n > 0)
    {
        double sum = 0.0;
        for (int i = fftSize - n; i < fftSize; ++i)
        {
            const float x = samples[(size_t) i];
            peakAccumulator = juce::jmax (peakAccumulator, std::abs (x));
            sum += (double) x * x;
        }
        // Keeps the loudest mean square of the updates since the last point, not their average.
        meanSquareAccumulator = juce::jmax (meanSquareAccumulator, (float) (sum / n));
    }

    const float h = dt * (float) historyLength / historySeconds + historyFraction;
    const int k = (int) h;
    // When no point is due yet, the return below leaves both accumulators as they are, so their
    // sound goes into the next point.
    historyFraction = h - (float) k;
    if (k == 0)
        return false;

    const float peakDb = peakAccumulator > 0.0f ? juce::jmax (floorDb, 20.0f * std::log10 (peakAccumulator)) : floorDb;
    const float rmsDb = 10.0f * std::log10 (juce::jmax (meanSquareAccumulator, 1.0e-24f));
    // Points drawn at the heights of the newest one leave a history of nothing but such points as it was.
    const int newest = (historyIndex + historyLength - 1) % historyLength;
    // The same mapping as yOf in drawLevels, and the two must stay alike. All levels from -60 dB
    // down count as equal, since they are drawn at the bottom.
    auto shown = [] (float db) { return juce::jlimit (0.0f, 1.0f, db / -60.0f); };
    const bool same = shown (peakDb) == shown (peakHistory[(size_t) newest]) && shown (rmsDb) == shown (rmsHistory[(size_t) newest]);
    // Read before the new points are written. historyLength points have historyLength - 1 steps
    // between neighbours, so that many still steps mean a flat plot.
    const bool wasUniform = stillPoints >= historyLength - 1;

    const int count = juce::jmin (k, historyLength);
    for (int j = 0; j < count; ++j)
    {
        peakHistory[(size_t) historyIndex] = peakDb;
        rmsHistory[(size_t) historyIndex] = rmsDb;
        historyIndex = (historyIndex + 1) % historyLength;
    }
    // After a change, the first new point differs from its predecessor and the others repeat it:
    // three points written give two still steps.
    stillPoints = same ? juce::jmin (stillPoints + count, historyLength) : count - 1;
    peakAccumulator = meanSquareAccumulator = 0.0f;
    return ! (same && wasUniform);
}

// Writes count equal rows from the present columns into the image, used as a ring, and returns
// whether the picture changed.
bool FxScope::addSonogramRows (int count) noexcept
{
    if (count <= 0)
        return false;
    const auto& map = sonogramColours();
    auto colourOf = [&] (int column) { return map[(size_t) colourIndex (columns[(size_t) column])]; };

    // Rows like the newest one leave an image of nothing but such rows as it was.
    bool same = true;
    {
        // sonogramRow is the next row to write, so the newest is the one before it; adding
        // sonogramRows avoids -1 at row 0. The enclosing block ends this read access before the
        // rows are opened for writing.
        const int newest = (sonogramRow + sonogramRows - 1) % sonogramRows;
        const juce::Image::BitmapData last (sonogram, 0, newest, columnCount, 1, juce::Image::BitmapData::readOnly);
        for (int j = 0; j < columnCount && same; ++j)
            same = reinterpret_cast<const juce::PixelRGB*> (last.getPixelPointer (j, 0))->getNativeARGB()
                   == colourOf (j).getNativeARGB();
    }
    const bool wasUniform = stillRows >= sonogramRows - 1;

    for (int r = 0; r < count; ++r)
    {
        const juce::Image::BitmapData row (sonogram, 0, sonogramRow, columnCount, 1, juce::Image::BitmapData::writeOnly);
        // The cast holds because the image was created as a software image in RGB format; another
        // format would need another pixel type here and in the comparison above.
        for (int j = 0; j < columnCount; ++j)
            *reinterpret_cast<juce::PixelRGB*> (row.getPixelPointer (j, 0)) = colourOf (j);
        sonogramRow = (sonogramRow + 1) % sonogramRows;
    }
    stillRows = same ? juce::jmin (stillRows + count, sonogramRows) : count - 1;
    return ! (same && wasUniform);
}

// The column whose band holds a frequency, or -1 outside 20 Hz to just under 20 kHz. The negated
// test also turns away NaN. 200 Hz lies a third of the way along, as log 10 / log 1000 = 1/3.
int FxScope::columnOf (double hz) noexcept
{
    if (! (hz >= 20.0 && hz < 20000.0))
        return -1;
    return juce::jlimit (0, columnCount - 1, (int) (std::log (hz / 20.0) / std::log (1000.0) * columnCount));
}

//==============================================================================
juce::Rectangle<int> FxScope::getViewField() const { return { 0, 0, getWidth(), juce::jmax (0, getHeight() - buttonRowGap) }; }

// The full row takes 228 pixels of buttons and 9 of gaps. In less width the rightmost buttons give
// way first: at 150 pixels the third shrinks from 74 to 40 and the fourth to 0.
void FxScope::resized()
{
    const int sh = juce::jmin (20, getHeight());
    const int y = getHeight() - sh;
    int x = 0, left = getWidth();
    for (int b = 0; b < 4; ++b)
    {
        if (b > 0)
        {
            const int gap = juce::jmin (3, left);
            x += gap;
            left -= gap;
        }
        const int w = juce::jmin (buttonWidths[b], left);
        viewButtons[(size_t) b].setBounds (x, y, w, sh);
        x += w;
        left -= w;
    }
}

// An opaque component must cover all its pixels, so the painter has to fill the button row and the
// corners; the field does the rest. An empty function makes the component see-through again.
void FxScope::setBackdrop (std::function<void (juce::Graphics&)> painter)
{
    backdrop = std::move (painter);
    setOpaque (backdrop != nullptr);
    repaint();
}

void FxScope::paint (juce::Graphics& g)
{
    const auto fieldInt = getViewField();
    const auto field = fieldInt.toFloat();
    if (backdrop != nullptr)
    {
        // Behind the button row and the field's rounded corners; on whole device pixels the field covers the
        // rest exactly, on a fractional scale its edge pixels blend with what lies under them.
        juce::Graphics::ScopedSaveState saved (g);
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (scale == std::floor (scale))
        {
            // The two reduced rectangles form a cross that leaves four 4-pixel corner squares and
            // the button row for the backdrop. If the area to repaint lies wholly inside the
            // cross, the clip is empty and the backdrop is not called.
            const int corner = (int) std::ceil (cornerRadius);
            g.excludeClipRegion (fieldInt.reduced (corner, 0));
            g.excludeClipRegion (fieldInt.reduced (0, corner));
        }
        if (! g.isClipEmpty())
            backdrop (g);
    }
    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path rounded;
        rounded.addRoundedRectangle (field, cornerRadius);
        g.reduceClipRegion (rounded);
        auto fillBlack = [&] {
            g.setColour (juce::Colours::black);
            g.fillRect (field);
        };

        switch (view)
        {
            case sonogramView:
                fillBlack();
                drawSonogram (g, fieldInt);
                drawFrequencyGrid (g, field, 0.6f, false);
                break;
            case levelView:
                fillBlack();
                drawLevels (g, field);
                break;
            default:
                // No fillBlack here: the call with onBlack set lays the black along with the grid.
                drawFrequencyGrid (g, field, 1.0f, true);
                if (view == spectrumView)
                    drawSpectrum (g, field);
                break;
        }

        if (icon != nullptr)
        {
            // The field above the bottom labels, enlarged about its centre: pictures may spill, the field clips.
            const float w = field.getWidth() / 0.9f, h = juce::jmax (0.0f, field.getHeight() - 12.0f) / 0.9f;
            // In a field 200 wide and 102 high this gives 222 by 100, placed at -11 and -5, so its
            // centre stays at 100 and 45, the middle of the area above the labels.
            icon->paint (g, { -0.05f * w, -0.05f * h, w, h }, accent);
        }
    }
    // Drawn after the rounded clip is lifted, and inset by half a pixel so that the one-pixel
    // stroke stays inside the field.
    g.setColour (juce::Colour (outline));
    g.drawRoundedRectangle (field.reduced (0.5f), cornerRadius, 1.0f);
}

void FxScope::drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> f, float opacity, bool onBlack) const
{
    // The grid and its labels stand still under everything that moves: kept as an image until the field, the
    // opacity or the display scale change. Over the plain black field the black goes into the image too, which
    // then covers the field in one copy.
    const float s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto whole = f.toNearestInt();
    // A field or scale that does not fall on whole pixels would blur a copied image, so the grid
    // is drawn directly.
    if (whole.toFloat() != f || s != std::floor (s) || whole.isEmpty())
    {
        if (onBlack)
        {
            g.setColour (juce::Colours::black);
            g.fillRect (f);
        }
        paintFrequencyGrid (g, f, opacity);
        return;
    }
    // There is one stored image, so everything its pixels depend on is compared here; a new input
    // to paintFrequencyGrid must join the test, or a stale grid would stay.
    if (! grid.image.isValid() || grid.field != whole || grid.opacity != opacity || grid.scale != s || grid.onBlack != onBlack)
    {
        grid.field = whole;
        grid.opacity = opacity;
        grid.scale = s;
        grid.onBlack = onBlack;
        // The image starts cleared, which in RGB is black and in ARGB transparent, so no separate
        // fill is needed for either case.
        grid.image = juce::Image (onBlack ? juce::Image::RGB : juce::Image::ARGB, juce::roundToInt ((float) whole.getWidth() * s),
                                  juce::roundToInt ((float) whole.getHeight() * s), true, juce::SoftwareImageType());
        juce::Graphics ig (grid.image);
        ig.addTransform (juce::AffineTransform::translation (-f.getX(), -f.getY()).scaled (s));
        paintFrequencyGrid (ig, f, opacity);
    }
    if (s == 1.0f)
        g.drawImageAt (grid.image, whole.getX(), whole.getY());
    else
        g.drawImageTransformed (grid.image, juce::AffineTransform::scale (1.0f / s).translated (f.getX(), f.getY()));
}

void FxScope::paintFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> f, float opacity)
{
    g.setFont (uiFont (8.0f, false));
    const auto line = gridColour (gridLine, opacity), text = gridColour (gridText, opacity);
    for (size_t i = 0; i < std::size (gridHz); ++i)
    {
        // The same logarithmic scale as the column edges, so lines and columns agree: 200 Hz falls
        // at a third of the width and 2 kHz at two thirds.
        const float x = f.getX() + f.getWidth() * std::log (gridHz[i] / 20.0f) / std::log (1000.0f);
        g.setColour (line);
        g.fillRect (x - 0.5f, f.getY(), 1.0f, f.getHeight());
        g.setColour (text);
        g.drawText (gridLabels[i], juce::Rectangle<float> (x - 14.0f, f.getBottom() - 11.0f, 28.0f, 10.0f),
                    juce::Justification::centred, false);
    }
}

void FxScope::drawSpectrum (juce::Graphics& g, juce::Rectangle<float> f)
{
    curve.clear();
    for (int i = 0; i < columnCount; ++i)
    {
        const float x = f.getX() + ((float) i + 0.5f) * f.getWidth() / (float) columnCount;
        const float y = f.getY() + f.getHeight() * (1.0f - displayPosition (columns[(size_t) i]));
        if (i == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
    // Copied before the outline is closed along the bottom, so that the stroke follows the curve
    // and not the sides of the filled shape.
    area = curve;
    area.lineTo (f.getX() + ((float) columnCount - 0.5f) * f.getWidth() / (float) columnCount, f.getBottom());
    area.lineTo (f.getX() + 0.5f * f.getWidth() / (float) columnCount, f.getBottom());
    area.closeSubPath();

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x33c8ccd8), f.getY(), juce::Colour (0x0ac8ccd8), f.getBottom()));
    g.fillPath (area);
    g.setColour (juce::Colour (0x61c8ccd8));
    g.strokePath (curve, juce::PathStrokeType (0.9f, juce::PathStrokeType::curved));
}

void FxScope::drawSonogram (juce::Graphics& g, juce::Rectangle<int> f) const
{
    // The ring's oldest row is the next one to be written: from there down to the end of the image goes on top.
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // With sonogramRow a quarter of the way down and a field 200 high, the older three quarters
    // fill the top 150 pixels and the newest quarter the bottom 50. At row 0 the whole image goes
    // in one piece.
    const int older = sonogramRows - sonogramRow;
    const int split = juce::roundToInt ((float) f.getHeight() * (float) older / (float) sonogramRows);
    if (split > 0)
        g.drawImage (sonogram, f.getX(), f.getY(), f.getWidth(), split, 0, sonogramRow, columnCount, older);
    if (sonogramRow > 0 && f.getHeight() - split > 0)
        g.drawImage (sonogram, f.getX(), f.getY() + split, f.getWidth(), f.getHeight() - split, 0, 0, columnCount, sonogramRow);
}

void FxScope::drawLevels (juce::Graphics& g, juce::Rectangle<float> f)
{
    const float X = f.getX(), Y = f.getY(), W = f.getWidth(), H = f.getHeight();
    const float plotH = juce::jmax (0.0f, H - 12.0f);
    // 0 dB is at the top and -60 dB at the bottom of the plot, which ends 12 pixels above the
    // field's edge: in a 112-pixel field, -12 dB lies 20 pixels down.
    auto yOf = [&] (float db) { return Y + plotH * juce::jlimit (0.0f, 1.0f, db / -60.0f); };

    g.setFont (uiFont (8.0f, false));
    for (int db : { -12, -24, -36, -48 })
    {
        const float y = yOf ((float) db);
        g.setColour (juce::Colour (0xff24262d));
        g.fillRect (X, y - 0.5f, W, 1.0f);
        g.setColour (juce::Colour (0xff4b4e58));
        g.drawText (juce::String (db), juce::Rectangle<float> (X + 3.0f, y - 10.0f, 24.0f, 9.0f),
                    juce::Justification::centredLeft, false);
    }
    for (int j = 1; j <= 4; ++j)
    {
        // The width stands for five seconds, so this 5 must follow historySeconds.
        const float x = X + W - (float) j * W / 5.0f;
        g.setColour (juce::Colour (0xff24262d));
        g.fillRect (x - 0.5f, Y, 1.0f, H);
        g.setColour (juce::Colour (0xff4b4e58));
        g.drawText ("-" + juce::String (j) + " s", juce::Rectangle<float> (x - 14.0f, Y + H - 11.0f, 28.0f, 10.0f),
                    juce::Justification::centred, false);
    }

    const float bottom = Y + plotH;
    auto history = [&] (juce::Path& p, const std::vector<float>& ring, bool closed) {
        p.clear();
        for (int i = 0; i < historyLength; ++i)
        {
            const float x = X + ((float) i + 0.5f) * W / (float) historyLength;
            // historyIndex is the oldest point, as the next to be overwritten, so i = 0 draws the
            // oldest at the left and the last i the newest at the right.
            const float y = yOf (ring[(size_t) ((i + historyIndex) % historyLength)]);
            if (i == 0)
                p.startNewSubPath (x, y);
            else
                p.lineTo (x, y);
        }
        if (closed)
        {
            p.lineTo (X + ((float) historyLength - 0.5f) * W / (float) historyLength, bottom);
            p.lineTo (X + 0.5f * W / (float) historyLength, bottom);
            p.closeSubPath();
        }
    };
    history (area, peakHistory, true);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x1fc8ccd8), Y, juce::Colour (0x08c8ccd8), bottom));
    g.fillPath (area);
    // Refills the same path, so the peak shape must have been painted by now. This fill lies over
    // the peak fill, and the area below the RMS line gets both.
    history (area, rmsHistory, true);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0x29c8ccd8), Y, juce::Colour (0x0dc8ccd8), bottom));
    g.fillPath (area);
    history (curve, peakHistory, false);
    g.setColour (juce::Colour (0x61c8ccd8));
    g.strokePath (curve, juce::PathStrokeType (0.9f, juce::PathStrokeType::mitered));
}
} // namespace lumvar::ui
