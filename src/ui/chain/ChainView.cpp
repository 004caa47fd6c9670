/*
 * Shows the effect slots as a row of tiles and turns clicks, drags and presses on them into edits.
 * A timer poll of about 30 Hz copies parameter and modulated values into the slots array, derives
 * the split spans from them and repaints when something differs; painting and mouse handling work
 * mainly from that copy, so it can lag the parameters by one poll. A separate display callback
 * advances the live pictures and repaints only their areas. A press records which tile or LED it
 * hit, a drag may turn it into a swap, and the release acts on it and clears the gesture. The
 * owner hears of selections, type changes and requests through optional callbacks, which are
 * tested before each call.
 */
#include "ui/chain/ChainView.h"

#include "core/ParameterIds.h"
#include "core/RoutingIds.h"
#include "modulation/ModulationEngine.h"
#include "ui/chain/SlotEdits.h"
#include "ui/look/LookAndFeel.h"
#include "ui/picker/EffectCategories.h"
#include "ui/picker/EffectGlyphs.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// The slots array in the class is declared with a literal 9, so numSlots must not exceed that or
// the loops here would index past its end.
constexpr int slotCount = (int) numSlots;
// In pixels, compared with the rounded distance from the press: 8.4 rounds to 8 and is still a
// click, 8.6 rounds to 9 and is a drag.
constexpr int dragThreshold = 8;
constexpr juce::uint32 tileFill = 0xff1a1b22;
constexpr juce::uint32 defaultBlue = 0xff5aa9ff;

// Branches count from 1, so k is limited to 1..3 before it becomes an index; 0 gives the first
// colour.
juce::Colour barColour (int k)
{
    static constexpr juce::uint32 colours[] = { 0xff5aa9ff, 0xfff2b46b, 0xff8fe2a8 };
    return juce::Colour (colours[juce::jlimit (1, 3, k) - 1]);
}

// A missing parameter reads as "not above". Relaxed order is enough because the value is only
// compared and no other data is published with it.
bool above (const std::atomic<float>* v, float threshold)
{
    return v != nullptr && v->load (std::memory_order_relaxed) > threshold;
}
} // namespace

// The raw value pointers are looked up once and kept for the poll, so the state and the engine
// must outlive the strip.
ChainView::ChainView (juce::AudioProcessorValueTreeState& s, ModulationEngine& e)
    : FrameTimer (this), state (s), engine (e), vblank (this, [this] { displayFrame(); })
{
    for (int n = 0; n < slotCount; ++n)
    {
        auto& slot = slots[(size_t) n];
        slot.enabledId = slotEnabledId (n);
        slot.enabledValue = state.getRawParameterValue (slot.enabledId);
        slot.typeValue = state.getRawParameterValue (slotTypeId (n));
        slot.branchValue = state.getRawParameterValue (routeBranchId (n));
        // A slot without a modulation target keeps a null pointer here, and the poll then falls
        // back to the plain parameter.
        if (auto* target = engine.findTarget (slotEnabledId (n)))
            slot.modulatedEnabled = &target->value;
        // Must follow the assignment of typeValue, which readSlotType reads through. Storing the
        // type now also means the first poll reports only types that changed since construction,
        // not every slot's starting type.
        slot.type = readSlotType (n);
        slot.splitStartValue = state.getRawParameterValue (routeStartId (n));
        slot.branch = readBranch (n);
    }
    // Needs every slot's branch and split start, so it runs after the loop. Its result can be
    // ignored since nothing has been painted yet.
    updateSplitSpans();
    updateTimer();
}

// Members are destroyed before the timer base class, so the timer is stopped first; a later
// callback would reach slots that are gone.
ChainView::~ChainView() { stopTimer(); }

//==============================================================================
void ChainView::setSelectedSlot (int slot)
{
    if (slot == selectedSlot)
        return;
    selectedSlot = juce::jlimit (0, slotCount - 1, slot);
    repaint();
    // Called after the new selection is stored, so a listener that asks for the selected slot gets
    // the new one.
    if (onSlotSelected)
        onSlotSelected (selectedSlot);
}

void ChainView::setPage (Page p)
{
    // Also ends a loop between listeners: a callback that sets the same page again returns here,
    // because the page is stored before the callback runs.
    if (p == page)
        return;
    page = p;
    repaint();
    if (onPageChanged)
        onPageChanged (page);
}

int ChainView::getSlotType (int slot) const
{
    return slot >= 0 && slot < slotCount ? slots[(size_t) slot].type : 0;
}

// Reads the live parameter, unlike getSlotType, which returns the copy from the last poll. A slot
// outside the strip is looked up by its id instead of through a cached pointer.
int ChainView::readSlotType (int slot) const
{
    const auto* raw = slot >= 0 && slot < slotCount ? slots[(size_t) slot].typeValue : state.getRawParameterValue (slotTypeId (slot));
    if (raw != nullptr)
        return juce::jlimit (0, pid::numEffectTypes, (int) raw->load (std::memory_order_relaxed));
    return 0;
}

int ChainView::readBranch (int slot) const
{
    const auto* raw = slot >= 0 && slot < slotCount ? slots[(size_t) slot].branchValue : state.getRawParameterValue (routeBranchId (slot));
    // Rounded where the type is truncated: a stored 2.6 gives branch 3, while a type of 2.6 gives
    // 2.
    if (raw != nullptr)
        return juce::jlimit (0, 3, (int) std::lround (raw->load (std::memory_order_relaxed)));
    return 0;
}

// Decides whether the row could ever hold the slot off. With a length of 4, four open steps at
// full probability give false; a closed step at index 2 gives true, but one at index 5 lies beyond
// the length and is ignored. A length of 0 gives false unless the row varies.
bool ChainView::hasActiveGateRow (int slot) const
{
    auto& sequencer = engine.getSequencer();
    const int r = sequencer.findRow (slot >= 0 && slot < slotCount ? slots[(size_t) slot].enabledId : slotEnabledId (slot));
    if (r < 0)
        return false;
    const auto row = sequencer.getRow (r, sequencer.getPlayingScene());
    if (row.muted)
        return false;
    if (row.vary > 0.0f)
        return true;
    // The limit keeps the index inside steps; probability is read with the same index, so it must
    // hold at least as many entries.
    const int length = juce::jlimit (0, (int) row.steps.size(), (int) row.length);
    for (int i = 0; i < length; ++i)
        if (row.steps[(size_t) i] <= 0.5f || row.probability[(size_t) i] < 1.0f)
            return true;
    return false;
}

// Only the parameter is written. The cached type stays as it was until the next poll sees the
// difference, which is also when onSlotTypeChanged is called.
void ChainView::writeSlotType (int slot, int type)
{
    if (auto* p = state.getParameter (slotTypeId (slot)))
    {
        p->beginChangeGesture();
        // The type is snapped to a legal value in real units first and only then converted, since
        // the host is given the normalised 0..1 value.
        p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue ((float) type)));
        p->endChangeGesture();
    }
}

juce::Rectangle<int> ChainView::slotBounds (int slot) const
{
    return slot >= 0 && slot < slotCount ? slots[(size_t) slot].bounds : juce::Rectangle<int>();
}

juce::Rectangle<int> ChainView::ledBounds (int slot) const
{
    return slot >= 0 && slot < slotCount ? slots[(size_t) slot].ledBounds : juce::Rectangle<int>();
}

// These four limit the slot instead of rejecting it, so -1 answers for the first slot, while the
// bounds getters above return an empty rectangle.
int ChainView::branchCountOf (int slot) const { return slots[(size_t) juce::jlimit (0, slotCount - 1, slot)].branchCount; }
bool ChainView::isJoinedToNext (int slot) const { return slots[(size_t) juce::jlimit (0, slotCount - 1, slot)].joinedToNext; }
bool ChainView::isSlotOn (int slot) const { return slots[(size_t) juce::jlimit (0, slotCount - 1, slot)].on; }
bool ChainView::isGateActive (int slot) const { return slots[(size_t) juce::jlimit (0, slotCount - 1, slot)].gateActive; }

juce::String ChainView::ledStepName (int slot, bool switchingOn)
{
    return "Switch slot " + juce::String (slot + 1) + (switchingOn ? " on" : " off");
}

juce::String ChainView::getTooltip()
{
    const auto p = getMouseXYRelative();
    if (slotAt (p) >= 0)
        return "Choose an effect by clicking an empty slot or right-clicking a slot; drag slots to swap";
    return {};
}

//==============================================================================
void ChainView::resized()
{
    const int w = getWidth(), h = getHeight();
    // The 16 pixels are the eight 2-pixel gaps between nine tiles. A width of 920 gives c = 904 /
    // 9 = 100: tiles start at 0, 102, 204 and so on, and the last starts at 816 and takes the
    // remaining 104, so the division's remainder never leaves a strip uncovered on the right.
    const int c = (w - 16) / slotCount;
    for (int i = 0; i < slotCount; ++i)
    {
        auto& slot = slots[(size_t) i];
        if (i < slotCount - 1)
            slot.bounds = { i * (c + 2), 0, c, h };
        else
            slot.bounds = { (slotCount - 1) * c + 16, 0, w - ((slotCount - 1) * c + 16), h };
        // An 18-pixel square set 2 pixels in from the top and right edges. It is also the LED's
        // click area, so it is larger than the dot drawn in it.
        slot.ledBounds = { slot.bounds.getRight() - 20, 2, 18, 18 };
    }
    repaint();
}

// The strip also watches the slot types for the editor, so it keeps polling while only the strip is hidden
// (the wide layout) and stops once the editor itself is off screen.
bool ChainView::shouldPoll() const
{
    auto* parent = getParentComponent();
    return parent == nullptr || parent->isShowing();
}

void ChainView::updateTimer()
{
    polling = shouldPoll();
    // The watcher has just given a fresh answer, so the poll's own check is put off by a full
    // interval.
    lastShowingCheck = juce::Time::getMillisecondCounterHiRes() * 0.001;
    if (polling)
    {
        if (! isTimerRunning())
            startTimer (33);
    }
    else
    {
        stopTimer();
    }
}

void ChainView::timerCallback()
{
    if (const double now = juce::Time::getMillisecondCounterHiRes() * 0.001; now - lastShowingCheck >= showingCheckSeconds)
    {
        lastShowingCheck = now;
        polling = shouldPoll();
    }
    // Once stopped, the timer cannot wake itself; updateTimer starts it again when the showing
    // watcher reports a change.
    if (! polling)
    {
        stopTimer();
        return;
    }

    bool changed = false;
    for (int n = 0; n < slotCount; ++n)
    {
        auto& slot = slots[(size_t) n];
        if (const int t = readSlotType (n); t != slot.type)
        {
            // Stored before the callback, so a listener calling getSlotType already gets the new
            // type.
            slot.type = t;
            changed = true;
            if (onSlotTypeChanged)
                onSlotTypeChanged (n);
        }
        // iconType starts at 88, one past the highest type, so the first poll with an iconMaker
        // asks for a picture for every slot. The type is recorded even when the maker returns
        // null, so it is not asked again on each poll and the tile falls back to a drawn glyph.
        if (iconMaker && slot.type != slot.iconType)
        {
            slot.icon = iconMaker (n, (pid::EffectType) slot.type);
            slot.iconType = slot.type;
            changed = true;
            // The pictures may be resting, and a new one would otherwise not start to move.
            frames.wake();
        }
        if (const int v = filterVariantOf ? filterVariantOf (n) : -1; v != slot.filterVariant)
        {
            slot.filterVariant = v;
            changed = true;
        }
        if (const int b = readBranch (n); b != slot.branch)
        {
            slot.branch = b;
            changed = true;
        }
        // The modulated value wins when there is one, so the LED follows what modulation makes of
        // the switch and not just its setting.
        const bool on = slot.modulatedEnabled != nullptr ? above (slot.modulatedEnabled, 0.5f)
                                                          : above (slot.enabledValue, 0.5f);
        const bool gate = hasActiveGateRow (n);
        if (on != slot.on || gate != slot.gateActive)
        {
            slot.on = on;
            slot.gateActive = gate;
            changed = true;
        }
    }
    // updateSplitSpans stands on the left because || would skip it whenever something else had
    // changed, leaving the spans out of date.
    if (updateSplitSpans() || changed)
        repaint();
}

// Groups neighbouring slots that have a branch into splits. Branches 1, 3, 0, 2, 2 with a split
// start on the fifth slot give three groups: the first two slots with 3 bars, the fourth with 2
// and the fifth with 2. Only the first slot is then joined to its next. Returns whether any slot's
// count or join changed.
bool ChainView::updateSplitSpans()
{
    std::array<int, slotCount> group;
    group.fill (-1);
    std::array<int, slotCount> counts {};
    int groups = 0, last = -1;
    for (int n = 0; n < slotCount; ++n)
    {
        const auto& slot = slots[(size_t) n];
        if (slot.branch <= 0)
            continue;
        // A group opens after a gap or at a split start, with at least two bars. The test for no
        // groups is needed for slot 0: last is -1 then, so it would look like a continuation and
        // index the counts at -1.
        if (groups == 0 || n != last + 1 || above (slot.splitStartValue, 0.5f))
            counts[(size_t) groups++] = 2;
        group[(size_t) n] = groups - 1;
        auto& count = counts[(size_t) (groups - 1)];
        count = juce::jmax (count, juce::jmin (slot.branch, 3));
        last = n;
    }

    bool changed = false;
    for (int n = 0; n < slotCount; ++n)
    {
        auto& slot = slots[(size_t) n];
        const int g = group[(size_t) n];
        const int count = g >= 0 ? counts[(size_t) g] : 0;
        const bool joined = g >= 0 && n + 1 < slotCount && group[(size_t) (n + 1)] == g;
        changed |= count != slot.branchCount || joined != slot.joinedToNext;
        slot.branchCount = count;
        slot.joinedToNext = joined;
    }
    return changed;
}

void ChainView::displayFrame()
{
    const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    // The first frame has no predecessor and is taken as 1/60 s. Later steps are held to 0.1 s, so
    // pictures do not jump after a stall.
    const double dt = lastFrameTime > 0.0 ? juce::jlimit (0.0, 0.1, now - lastFrameTime) : 1.0 / 60.0;
    // Stored before the early return, so time spent resting is not added to the first step after
    // it.
    lastFrameTime = now;
    if (! frames.shouldUpdate (now))
        return;
    bool moved = false;
    for (int i = 0; i < slotCount; ++i)
        if (auto& icon = slots[(size_t) i].icon; icon != nullptr && icon->tick ((float) dt))
        {
            repaint (pictureArea (i));
            moved = true;
        }
    frames.updated (moved);
}

juce::Rectangle<float> ChainView::pictureBox (int i) const
{
    const auto& slot = slots[(size_t) i];
    const auto tile = slot.bounds.toFloat();
    const float x = tile.getX(), y = tile.getY(), w = tile.getWidth(), h = tile.getHeight();
    const int n = slot.branchCount;
    const float bars = n > 0 ? (float) (4 * n - 1) : 0.0f;
    const float avail = juce::jmax (0.0f, juce::jmax (0.0f, h - 20.0f) - juce::jmax (bars + 4.0f, 7.0f));
    const float ph = juce::jmin (28.0f, avail);
    const float room = juce::jmax (0.0f, w - 16.0f);
    const float pw = juce::jmin (1.55f * ph, room);
    return { x + 8.0f + (room - pw) / 2.0f, y + 20.0f + (avail - ph) / 2.0f, pw, ph };
}

// Used both as the area a moving picture repaints and as its clip in drawSlot; the two must agree
// or a frame would leave stale pixels behind. It stays one pixel inside the tile, clear of the
// selection outline.
juce::Rectangle<int> ChainView::pictureArea (int i) const
{
    const auto tile = slots[(size_t) i].bounds.toFloat();
    const auto inside = juce::Rectangle<float> (tile.getX() + 1.0f, tile.getY() + 1.0f, juce::jmax (0.0f, tile.getWidth() - 2.0f),
                                                juce::jmax (0.0f, tile.getHeight() - 2.0f)).toNearestInt();
    return pictureBox (i).expanded (tilePictureReach).getSmallestIntegerContainer().getIntersection (inside);
}

void ChainView::setBackdrop (juce::Colour c)
{
    backdrop = c;
    // An opaque component must cover every pixel itself: the tiles' faces fill their bounds and
    // paint fills the gaps.
    setOpaque (true);
    repaint();
}

//==============================================================================
void ChainView::paint (juce::Graphics& g)
{
    if (backdrop.has_value())
    {
        // On whole device pixels the tiles' faces cover them exactly; on a fractional scale their edge pixels
        // blend with what lies under them, so the backdrop goes there too.
        juce::Graphics::ScopedSaveState saved (g);
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (scale == std::floor (scale))
            for (const auto& slot : slots)
                g.excludeClipRegion (slot.bounds);
        // The clip is empty when only tiles need repainting, as on a frame that moved one picture
        // at a whole scale.
        if (! g.isClipEmpty())
            g.fillAll (*backdrop);
    }

    // A frame repaints only the tiles whose pictures moved.
    for (int i = 0; i < slotCount; ++i)
        if (g.clipRegionIntersects (slots[(size_t) i].bounds))
            drawSlot (g, i);

    for (int j = 0; j < slotCount - 1; ++j)
    {
        const auto& slot = slots[(size_t) j];
        const auto& next = slots[(size_t) (j + 1)];
        const int n = slot.branchCount;
        if (n <= 0 || ! slot.joinedToNext)
            continue;
        for (int k = 1; k <= n; ++k)
        {
            const int x = slot.bounds.getRight();
            // The link is bright only when both neighbours sit on this branch; otherwise it is
            // dimmed like the unused bars.
            const bool both = slot.branch == k && next.branch == k;
            g.setColour (barColour (k).withMultipliedAlpha (both ? 1.0f : 0.28f));
            // Uses the same heights as the bars in drawTileBase, so they run on across the gap.
            // Three bars start 11, 7 and 3 pixels above the bottom.
            g.fillRect (x, slot.bounds.getBottom() - (4 * n - 1) + (k - 1) * 4, next.bounds.getX() - x, 3);
        }
    }
}

// The result is kept as an image, so whatever this reads must be part of TileKey; a setting left
// out would change without the tile being redrawn.
void ChainView::drawTileBase (juce::Graphics& g, int i) const
{
    const auto& slot = slots[(size_t) i];
    const auto tile = slot.bounds.toFloat();
    const float x = tile.getX(), y = tile.getY(), w = tile.getWidth(), h = tile.getHeight();
    const int n = slot.branchCount;

    const bool selected = i == selectedSlot && page == effectPage;
    const auto nameColour = juce::Colour (selected ? 0xffe0e2ea : 0xff7e8290);
    const auto colour = slot.type != 0 ? typeColour (slot.type) : juce::Colour (defaultBlue);

    g.setColour (juce::Colour (tileFill));
    g.fillRect (tile);
    if (selected)
    {
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.16f), x, y, colour.withAlpha (0.0f), x, y + h, false));
        g.fillRect (tile);
    }

    for (int k = 1; k <= n; ++k)
    {
        g.setColour (barColour (k).withMultipliedAlpha (k == slot.branch ? 1.0f : 0.28f));
        g.fillRect (x, y + h - (float) (4 * n - 1) + (float) ((k - 1) * 4), w, 3.0f);
    }

    if (selected)
    {
        g.setColour (colour.withAlpha (0.45f));
        if (n <= 0)
        {
            g.drawRect (tile, 1.0f);
        }
        else
        {
            // The side lines stop where the bars begin: with h = 64 and three bars, s is 64 - 11 -
            // 1 = 52, ending at 53 where the first bar starts.
            const float s = juce::jmax (0.0f, juce::jmax (0.0f, h - (float) (4 * n - 1)) - 1.0f);
            g.fillRect (x, y, w, 1.0f);
            g.fillRect (x, y + 1.0f, 1.0f, s);
            g.fillRect (x + w - 1.0f, y + 1.0f, 1.0f, s);
        }
    }

    const float inner = juce::jmax (0.0f, w - 14.0f);
    // The extra 14 pixels leave room for the LED: on a 100-pixel tile the text runs from 7 to 79
    // and the LED's box starts at 80.
    juce::Rectangle<float> text (x + 7.0f, y + 4.0f, inner - juce::jmin (inner, 14.0f),
                                 juce::jmin (juce::jmax (0.0f, h - 8.0f), 14.0f));
    const auto numberFont = uiFont (10.0f, false);
    const juce::String number (i + 1);
    g.setColour (juce::Colour (0xff7e8290));
    g.setFont (numberFont);
    g.drawText (number, text, juce::Justification::centredLeft, true);
    const float shift = juce::jmin (text.getWidth(), numberFont.getStringWidthFloat (number) + 5.0f);
    text = text.withTrimmedLeft (shift);
    g.setColour (nameColour);
    g.setFont (uiFont (11.0f, true));
    g.drawFittedText (effectDisplayName (slot.type), text.toNearestInt(), juce::Justification::centredLeft, 1, 0.8f);
}

void ChainView::drawTileLed (juce::Graphics& g, int i) const
{
    const auto& slot = slots[(size_t) i];
    const auto colour = slot.type != 0 ? typeColour (slot.type) : juce::Colour (defaultBlue);
    const auto led = slot.ledBounds.toFloat();
    const juce::Rectangle<float> dot (led.getX() + led.getWidth() / 2.0f - 4.0f, led.getY() + led.getHeight() / 2.0f - 4.0f, 8.0f, 8.0f);
    drawLed (g, dot, slot.on);
    // Tests the unmodulated switch and not slot.on, so the ring does not go out each time
    // modulation turns the slot off.
    if (slot.gateActive && (slot.enabledValue == nullptr || above (slot.enabledValue, 0.5f)))
    {
        g.setColour (colour);
        g.drawEllipse (dot.getX() - 3.0f, dot.getY() - 3.0f, 14.0f, 14.0f, 1.0f);
    }
}

// What a tile shows besides its live picture changes only with the settings it is drawn from, while the picture
// moves on every frame: the tile's face and its LED are kept as images and drawn again from there.
void ChainView::updateTileLayers (int i, float scale)
{
    auto& slot = slots[(size_t) i];
    const TileKey key { slot.bounds,
                        scale,
                        slot.type,
                        slot.branch,
                        slot.branchCount,
                        i == selectedSlot && page == effectPage,
                        slot.on,
                        slot.gateActive && (slot.enabledValue == nullptr || above (slot.enabledValue, 0.5f)) };
    if (key == slot.layerKey && slot.face.isValid())
        return;
    slot.layerKey = key;
    const int w = juce::roundToInt ((float) slot.bounds.getWidth() * scale), h = juce::roundToInt ((float) slot.bounds.getHeight() * scale);
    if (w <= 0 || h <= 0)
    {
        slot.face = slot.ledLayer = {};
        return;
    }
    // Neither cleared nor given alpha, because drawTileBase begins by filling the whole tile.
    slot.face = juce::Image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    {
        juce::Graphics lg (slot.face);
        // Moves the tile's corner to the image's origin before scaling, so the drawing code can
        // keep using strip coordinates: at scale 2, x = 110 in a tile starting at 102 lands on
        // pixel 16.
        lg.addTransform (juce::AffineTransform::translation ((float) -slot.bounds.getX(), (float) -slot.bounds.getY()).scaled (scale));
        drawTileBase (lg, i);
    }
    // The LED and its gate ring stay inside the LED's box; the picture may reach under it.
    slot.ledArea = slot.ledBounds.expanded (1).getIntersection (slot.bounds);
    const int lw = juce::roundToInt ((float) slot.ledArea.getWidth() * scale), lh = juce::roundToInt ((float) slot.ledArea.getHeight() * scale);
    // Transparent and cleared, unlike the face, since the picture underneath must show around the
    // dot.
    slot.ledLayer = lw > 0 && lh > 0 ? juce::Image (juce::Image::ARGB, lw, lh, true, juce::SoftwareImageType()) : juce::Image();
    if (slot.ledLayer.isValid())
    {
        juce::Graphics lg (slot.ledLayer);
        lg.addTransform (juce::AffineTransform::translation ((float) -slot.ledArea.getX(), (float) -slot.ledArea.getY()).scaled (scale));
        drawTileLed (lg, i);
    }
}

void ChainView::drawLayer (juce::Graphics& g, const juce::Image& layer, juce::Rectangle<int> tile, float scale)
{
    if (! layer.isValid())
        return;
    if (scale == 1.0f)
    {
        // Only the part of the tile under the clip: a frame repaints the pictures' boxes, and drawing the whole
        // layer would have the renderer cut the rest of the tile away, row by row, at every frame.
        juce::Graphics::ScopedSaveState saved (g);
        if (! g.reduceClipRegion (tile))
            return;
        const auto part = g.getClipBounds().getIntersection (tile);
        if (part == tile)
            g.drawImageAt (layer, tile.getX(), tile.getY());
        else if (! part.isEmpty())
            g.drawImageAt (layer.getClippedImage (part - tile.getPosition()), part.getX(), part.getY());
    }
    else
        g.drawImageTransformed (layer, juce::AffineTransform::scale (1.0f / scale).translated ((float) tile.getX(), (float) tile.getY()));
}

void ChainView::drawSlot (juce::Graphics& g, int i)
{
    // Below 1 the images are still made at full size, and the graphics context shrinks them.
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    updateTileLayers (i, scale);
    const auto& slot = slots[(size_t) i];
    const auto tile = slot.bounds.toFloat();
    const float x = tile.getX(), y = tile.getY(), w = tile.getWidth(), h = tile.getHeight();
    const auto colour = slot.type != 0 ? typeColour (slot.type) : juce::Colour (defaultBlue);

    drawLayer (g, slot.face, slot.bounds, scale);

    if (slot.type != 0)
    {
        const auto picture = pictureBox (i);
        const auto pictureColour = slot.on ? colour
                                           : colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.4f)));
        juce::Graphics::ScopedSaveState saved (g);
        // A live picture is clipped to what its frames repaint, so a full repaint shows the same.
        g.reduceClipRegion (slot.icon != nullptr ? pictureArea (i)
                                                 : juce::Rectangle<float> (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f),
                                                                           juce::jmax (0.0f, h - 2.0f)).toNearestInt());
        if (slot.icon != nullptr)
            slot.icon->paint (g, picture, pictureColour);
        else if (slot.filterVariant >= 0)
            drawFilterGlyph (g, slot.type, slot.filterVariant, picture, pictureColour);
        else
            drawEffectGlyph (g, slot.type, picture, pictureColour);
    }

    drawLayer (g, slot.ledLayer, slot.ledArea, scale);

    // Drag marks are drawn straight onto the strip, over the kept images, because dragging is not
    // part of TileKey.
    if (dragging && i == pressedSlot)
    {
        g.setColour (juce::Colour (tileFill).withAlpha (0.55f));
        g.fillRect (tile);
        g.setColour (juce::Colour (defaultBlue).withAlpha (0.6f));
        g.drawRect (juce::Rectangle<float> (x + 1.0f, y + 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f)), 1.5f);
    }
    if (dragging && i == dropTarget)
    {
        g.setColour (juce::Colour (defaultBlue));
        g.drawRect (tile, 2.5f);
    }
}

//==============================================================================
int ChainView::slotAt (juce::Point<int> p) const
{
    for (int i = 0; i < slotCount; ++i)
        if (slots[(size_t) i].bounds.contains (p))
            return i;
    return -1;
}

void ChainView::mouseDown (const juce::MouseEvent& e)
{
    const int slot = slotAt (e.getPosition());
    if (slot < 0)
        return;
    const bool onLed = slots[(size_t) slot].ledBounds.contains (e.getPosition());

    // A popup click leaves selection, page and gesture state alone, so its release has nothing to
    // act on.
    if (e.mods.isPopupMenu())
    {
        if (onLed)
            showGateMenu (slot);
        else if (onOpenPicker)
            onOpenPicker (slot);
        return;
    }

    if (onLed)
    {
        ledPressedSlot = slot;
        return;
    }

    setSelectedSlot (slot);
    setPage (effectPage);
    pressedSlot = slot;
}

void ChainView::mouseDrag (const juce::MouseEvent& e)
{
    const bool beyond = juce::roundToInt (e.getPosition().toFloat().getDistanceFrom (e.getMouseDownPosition().toFloat())) > dragThreshold;
    // Moving away cancels the LED click for good; coming back before the release does not restore
    // it. No drag starts either, since an LED press never sets pressedSlot.
    if (ledPressedSlot >= 0 && beyond)
        ledPressedSlot = -1;
    if (pressedSlot < 0)
        return;
    if (! dragging && beyond)
    {
        dragging = true;
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
    if (dragging)
    {
        // The pressed slot is never a target, so releasing over it, or over a gap, leaves -1 and
        // swaps nothing.
        int target = -1;
        for (int i = 0; i < slotCount; ++i)
            if (i != pressedSlot && slots[(size_t) i].bounds.contains (e.getPosition()))
            {
                target = i;
                break;
            }
        if (target != dropTarget)
        {
            dropTarget = target;
            repaint();
        }
    }
}

void ChainView::mouseUp (const juce::MouseEvent&)
{
    // After a long press the release belongs to that gesture and must not also swap, switch or
    // open anything; the state is still cleared below.
    if (! touch::LongPress::fired())
    {
        if (dragging)
        {
            if (dropTarget >= 0 && dropTarget != pressedSlot && onSwapSlots)
                onSwapSlots (pressedSlot, dropTarget);
        }
        else if (ledPressedSlot >= 0)
        {
            toggleEnabled (ledPressedSlot);
        }
        else if (pressedSlot >= 0 && slots[(size_t) pressedSlot].type == 0 && onOpenPicker)
        {
            onOpenPicker (pressedSlot);
        }
    }
    endGesture();
}

void ChainView::endGesture()
{
    dragging = false;
    pressedSlot = dropTarget = ledPressedSlot = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void ChainView::longPress (const juce::MouseEvent& e)
{
    // The finger's press already started a click gesture; the menu replaces it.
    endGesture();
    mouseDown (e);
}

void ChainView::toggleEnabled (int slot)
{
    auto* p = state.getParameter (slotEnabledId (slot));
    if (p == nullptr)
        return;
    // The value is normalised, so 1 - value flips off and on. slot.on is not touched here; the
    // next poll brings the LED up to date.
    const float next = 1.0f - p->getValue();
    setParameterAsOneStep (state, *p, next, ledStepName (slot, next > 0.5f));
    repaint();
}

void ChainView::showGateMenu (int slot)
{
    const auto id = slotEnabledId (slot);
    auto& sequencer = engine.getSequencer();
    const int r = sequencer.findRow (id);
    if (r < 0)
    {
        if (onOpenPicker)
            onOpenPicker (slot);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (1, "Show gate row");
    menu.addItem (2, "Mute gate row", true, sequencer.getRow (r).muted);
    // The menu returns at once and its callback runs later, when the strip may already have been
    // deleted; the safe pointer is then null.
    juce::Component::SafePointer<ChainView> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [safe, slot, id] (int result)
    {
        auto* view = safe.getComponent();
        if (view == nullptr)
            return;
        auto& seq = view->engine.getSequencer();
        // Looked up again by id because rows may have changed while the menu was open, so the
        // earlier index is not reused.
        const int row = seq.findRow (id);
        if (row < 0)
            return;
        if (result == 1 && view->onOpenGateRow)
            view->onOpenGateRow (slot);
        else if (result == 2)
            seq.setRowMuted (row, ! seq.getRow (row).muted);
        view->repaint();
    });
}
} // namespace lumvar::ui
