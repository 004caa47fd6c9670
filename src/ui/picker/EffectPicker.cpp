/*
 * Shows an overlay on which the user picks an effect for one slot, with animated pictures on the
 * tiles. open() records the slot, brings picker and panel to the front, replaces the editor behind
 * with a dimmed still and starts a display-synced tick; close() undoes this, and choose() closes
 * before it reports the choice. layout() builds tiles and tabs in the picker's own coordinates,
 * which painting and hit-testing share, while the panel is a separate component that translates
 * into them. Cached pictures, composed frames and frame differences are tied to the picture
 * store's generation, to a layout counter or to both, so a change in either makes them stale.
 */
#include "ui/picker/EffectPicker.h"

#include "ui/picker/EffectCategories.h"
#include "ui/picker/EffectGlyphs.h"
#include "ui/touch/LongPress.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumvar::ui
{
namespace
{
// Filter and Dynamics; EQ, Utility, Distortion and Spectral; Time & Space and Modulation.
const std::vector<std::vector<int>> pickerColumnGroups { { 1, 2 }, { 0, 3, 4, 5 }, { 6, 7 } };

// tileDescription reads this table at type - 1, so the order must follow the effect type numbers.
// The texts are shown after the tile's name and a colon, hence the small first letters.
const char* const descriptions[] = {
        "four bands: a low shelf, two bells and a high shelf", // 1
        "", // 2: a filter type, described per response
        "", // 3: a filter type, described per response
        "", // 4: a filter type, described per response
        "", // 5: a filter type, described per response
        "a compressor: threshold, ratio, attack, release and makeup", // 6
        "a waveshaper: tube, tape or hard clip, with a tone tilt", // 7
        "an echo, free or synced, with ping-pong, wide and polyrhythmic stereo modes", // 8
        "a reverb with size, decay, damping and pre-delay", // 9
        "a tuned feedback comb: resonant peaks at a frequency's harmonics", // 10
        "a swept short delay that thickens and widens", // 11
        "a very short swept delay with feedback: the jet sweep", // 12
        "2 to 12 swept all-pass stages: moving notches", // 13
        "beat repeat: captures a synced slice and loops it, with gate, fade, pitch and reverse", // 14
        "a cloud of grains from the last four seconds: size, density, pitch, spray, freeze", // 15
        "fewer bits and a lower sample rate, aliasing and all", // 16
        "stereo width, mono bass and phase invert", // 17
        "shifts every frequency by the same amount: inharmonic, with barberpole echoes", // 18
        "a tape machine: wow, flutter, saturation, hiss and a tape stop", // 19
        "a level LFO, free or synced, with a stereo offset", // 20
        "an LFO moving the sound from side to side", // 21
        "multiplies the sound by a carrier: metallic sidebands", // 22
        "shapes attack and sustain, whatever the level", // 23
        "four tuned resonators playing a chord: turns hits and noise into pitched tones", // 24
        "shifts the pitch by up to two octaves, with detune and climbing feedback", // 25
        "a reverb whose tail blooms up an octave", // 26
        "one EQ band: lifts or cuts everything below its frequency", // 27
        "one EQ band: a peak or a dip around its frequency", // 28
        "one EQ band: lifts or cuts everything above its frequency", // 29
        "level only, down to silence", // 30
        "pan only, equal power", // 31
        "one-knob compression with automatic makeup", // 32
        "a noise gate: closes when the sound falls under its threshold", // 33
        "sends a MIDI CC from its Value knob, to play other plug-ins; the sound passes through", // 34
        "spectral: scales the spectrum (a pitch shift) or moves it by a fixed amount", // 35
        "spectral: flips the spectrum around a pivot", // 36
        "spectral: delays each frequency by its own random amount", // 37
        "spectral: every frequency rings out on its own, glassy; can freeze", // 38
        "spectral: the sound of a low-bitrate codec", // 39
        "spectral: moves the spectrum up or down, wrapping round at the ends", // 40
        "spectral: a brick-wall band, no slopes", // 41
        "spectral: delays frequencies by their distance from a center, fanning sounds into sweeps", // 42
        "spectral: a compressor per frequency, flattening resonances", // 43
        "spectral: spreads each frequency over its neighbours, breathy and noisy", // 44
        "spectral: pushes partials away from a center, or pulls them in", // 45
        "spectral: plays the sound up to 32 times slower", // 46
        "spectral: blurs each frequency's level over time, softening attacks", // 47
        "spectral: removes the loudest or the quietest frequencies", // 48
        "", // 49: a filter type, described per response
        "cuts one band, from a gentle dip to a full notch", // 50
        "two resonant band passes a set distance apart: a vocal, two-humped sound", // 51
        "a vowel filter, morphing through A, E, I, O, U", // 52
        "early reflections: space without a reverb tail", // 53
        "slows the sound like tape, starting again from live on the beat", // 54
        "plays synced slices backwards", // 55
        "frequency modulation by a sine: vibrato at low rates, bells at audio rates", // 56
        "the sound shapes a built-in synth playing a note or a chord", // 57
        "the sound on a turntable: speed and pitch together, down to backwards", // 58
        "a three-band compressor", // 59
        "a tape-style echo for dub throws: every repeat thinner, darker and grittier", // 60
        "a spring reverb tank, drip and all", // 61
        "folds peaks back down into bright, glassy harmonics", // 62
        "a look-ahead peak limiter: never over its ceiling", // 63
        "cuts everything over its ceiling, hard or soft", // 64
        "replays earlier slices in place of the live one, some of them backwards", // 65
        "a rotary speaker: horn and drum, slow or fast", // 66
        "a record's surface: crackle, hiss, rumble, wow and wear", // 67
        "adds octaves below and above, and a harmony voice", // 68
        "a string-machine chorus: three lines, wide", // 69
        "pumps the level down on the beat, or from the sidechain input", // 70
        "a character echo in 31 styles: tape machines, bucket-brigade units, radios", // 71
        "two resonant filters, each with its own response, moved by the slot's envelope", // 72
        "an overdrive in five styles, with tone and a punishing extra stage", // 73
        "eighteen distortion modes, with tone and low and high cuts", // 74
        "pulls quiet material up to a steady level, in four modes", // 75
        "adds a bed of noise (vinyl, tape, hum, static and more) that can follow the sound", // 76
        "worn tape: the level flutters and drops out", // 77
        "wow and flutter: slow and fast pitch drift", // 78
        "a tilt or mid tone control with low and high cuts", // 79
        "a crushing compressor: Crush, Crunch and Darkness", // 80
        "a plate reverb: five plates, pre-delay, cuts and a two-band EQ", // 81
        "a tremolo with rhythm shapes, patterns and accents", // 82
        "a phaser with dozens of stage layouts", // 83
        "two delay taps with their own times, feedback and pans, in six routings", // 84
        "a splice-pitch echo: repitched, reversed slices with feedback", // 85
        "a stereo doubler: detuned, delayed copies either side", // 86
        "a valve preamp with bass and treble, at line or mic gain", // 87
};
// Catches an entry missing or too many at compile time, but not two entries in the wrong order.
static_assert (std::size (descriptions) == pid::numEffectTypes);

// The same five types must have a case in flavourWord and flavourText; a type added in one place
// needs adding in all three.
bool isFilterType (int type) noexcept { return type == 2 || type == 3 || type == 4 || type == 5 || type == 49; }

const char* flavourWord (int type) noexcept
{
    switch (type)
    {
        case 2: return "Clean";
        case 3: return "Ladder";
        case 4: return "Diode";
        case 5: return "Sallen";
        case 49: return "101";
        default: return nullptr;
    }
}

// These texts follow "a low-pass", "a band-pass" or "a high-pass" in tileDescription, so each must
// read on from there without an article.
const char* flavourText (int type) noexcept
{
    switch (type)
    {
        case 2: return "state-variable filter, clean and exact, 12 to 48 dB/oct";
        case 3: return "transistor ladder filter, round and warm, 12 or 24 dB/oct";
        case 4: return "diode ladder filter, nonlinear, the squelch of an acid bassline";
        case 5: return "Sallen-Key filter, nonlinear, 12 dB/oct, with a screaming resonance";
        case 49: return "OTA filter, four saturating stages, round, self-oscillating at the top";
        default: return nullptr;
    }
}

bool isFinger (const juce::MouseInputSource& source) { return source.getType() == touch::LongPress::fingerSource(); }

/** The label height of a tile: the share of its inner height above the picture. */
float labelHeight (const juce::Rectangle<float>& bounds) { return juce::jmin (0.36f * juce::jmax (0.0f, bounds.getHeight() - 8.0f), 16.0f); }

// The picture keeps a 1.55 : 1 shape, centred in the space below the label. A 110 x 80 tile with
// maxHeight 24 and labelGap 2 has an inner area of 102 x 72 and a 16-pixel label, so the picture
// is 37.2 x 24 at (36.4, 36) from the tile's corner. Height alone limits the size; pictureArea
// cuts off what would stick out sideways.
juce::Rectangle<float> pictureOf (const juce::Rectangle<float>& b, float maxHeight, float labelGap)
{
    const float iw = juce::jmax (0.0f, b.getWidth() - 8.0f), ih = juce::jmax (0.0f, b.getHeight() - 8.0f);
    const float q = juce::jmin (0.36f * ih, 16.0f);
    const float p = juce::jmax (0.0f, juce::jmin (ih - q - labelGap, maxHeight));
    return { b.getX() + 4.0f + iw / 2.0f - 1.55f * p / 2.0f, b.getY() + 4.0f + q + (ih - q) / 2.0f - p / 2.0f, 1.55f * p, p };
}

/** Where a tile's picture may draw: below its label, to the label's whole-pixel bottom. */
juce::Rectangle<int> belowLabel (const EffectPicker::Tile& t)
{
    const auto b = t.bounds.getSmallestIntegerContainer();
    // Position and height are rounded separately because toNearestInt does the same for the label
    // rectangle in paintTile. Rounding their sum could differ by a pixel and let picture and label
    // overlap.
    const int top = juce::roundToInt (t.bounds.getY() + 4.0f) + juce::roundToInt (labelHeight (t.bounds));
    return b.withTop (juce::jmin (b.getBottom(), top));
}

/** The whole pixels inside a tile, less the 1-pixel outline of a hovered tile. */
juce::Rectangle<int> insideOf (const juce::Rectangle<float>& r)
{
    // Rounds inwards, so a pixel that the tile covers in part does not count. An extent of 10.4 to
    // 120.4 becomes 11 to 120, and 12 to 119 after the outline is taken off.
    const int x0 = (int) std::ceil (r.getX()), y0 = (int) std::ceil (r.getY());
    const int x1 = (int) std::floor (r.getRight()), y1 = (int) std::floor (r.getBottom());
    return juce::Rectangle<int> (x0, y0, juce::jmax (0, x1 - x0), juce::jmax (0, y1 - y0)).reduced (1);
}

/** What a tile's picture covers: its frame box within the tile, below the label. */
juce::Rectangle<int> pictureArea (const EffectPicker::Tile& t)
{
    return PickerLoops::frameBox (t.picture).getIntersection (belowLabel (t)).getIntersection (insideOf (t.bounds));
}

// Three tiles to a column, rounded up: seven entries need three columns.
int columnsOf (const EffectCategory& c) { return ((int) c.entries.size() + 2) / 3; }

juce::Colour tileColourOf (const EffectCategory& category, const CategoryEntry& entry)
{
    // An entry colour of 0 means that the entry takes its category's colour.
    return juce::Colour (entry.colour != 0 ? entry.colour : category.colour);
}
} // namespace

EffectPicker::Panel::Panel (EffectPicker& ownerToUse) : owner (ownerToUse)
{
    // Opaque promises JUCE that every pixel gets painted, which paintPanel keeps by filling
    // whatever the tiles leave over.
    setOpaque (true);
    setAlwaysOnTop (true);
    // Presses outside the buttons fall through to the picker behind, which lays out and hit-tests the tiles.
    setInterceptsMouseClicks (false, true);
}

void EffectPicker::Panel::paint (juce::Graphics& g)
{
    // While takeBackdrop photographs the window, the panel must leave no trace in the picture.
    if (owner.takingBackdrop)
        return;
    // Tiles, tabs and header are laid out in the picker's coordinates, so the panel's own offset
    // is taken off here, and paintPanel can use them unchanged.
    g.addTransform (juce::AffineTransform::translation ((float) -owner.panelArea.getX(), (float) -owner.panelArea.getY()));
    owner.paintPanel (g);
}

EffectPicker::EffectPicker() : EffectPicker (PickerLoops::instance()) {}

EffectPicker::EffectPicker (std::shared_ptr<PickerLoops> store) : loops (std::move (store))
{
    closeButton.setTooltip ("Close without changing the slot");
    clearButton.onClick = [this] { clearSlot(); };
    closeButton.onClick = [this] { close(); };
    setWantsKeyboardFocus (true);
    panel.addAndMakeVisible (clearButton);
    panel.addAndMakeVisible (closeButton);
    // Without a parent the panel starts as a child of the picker itself; parentHierarchyChanged
    // moves it next to the picker once there is a parent.
    placePanel();
}

EffectPicker::~EffectPicker()
{
    // An existing vblank stands for one acquire() not yet released, so the store gets its release
    // here only if close() has not given it already. The callback goes first, so no tick runs
    // after the release.
    if (vblank != nullptr)
    {
        vblank.reset();
        loops->release();
    }
}

juce::String EffectPicker::tileName (int type, int variant)
{
    static const char* const responses[] = { "LP", "BP", "HP" };
    // Variants 0, 1 and 2 are the filter responses; any other value yields the plain effect name.
    // Type 3 with variant 0 reads "Ladder LP".
    if (variant < 0 || variant > 2)
        return effectDisplayName (type);
    const auto* flavour = flavourWord (type);
    return juce::String (flavour != nullptr ? flavour : effectDisplayName (type)) + " " + responses[variant];
}

juce::String EffectPicker::tileDescription (int type, int variant)
{
    static const char* const responses[] = { "a low-pass", "a band-pass", "a high-pass" };
    // Type 3 with variant 0 gives "a low-pass transistor ladder filter, round and warm, 12 or 24
    // dB/oct".
    if (variant >= 0 && variant <= 2)
    {
        if (const auto* text = flavourText (type))
            return juce::String (responses[variant]) + " " + text;
        return responses[variant];
    }
    // A filter type without a response has no text of its own, and the range check keeps the table
    // index within bounds.
    if (type < 1 || type > pid::numEffectTypes || isFilterType (type))
        return {};
    return descriptions[type - 1];
}

bool EffectPicker::isCurrent (const Tile& t) const noexcept
{
    // A tile with variant -1 stands for the whole type and matches whatever variant the slot
    // holds; a filter tile must match the response as well.
    return t.type == currentType && (t.variant == -1 || t.variant == currentVariant);
}

// May be called again while already open, for instance for another slot: everything is refreshed,
// but the store is acquired only once.
void EffectPicker::open (int slotToOpen, pid::EffectType current, int variant)
{
    slot = slotToOpen;
    currentType = current;
    currentVariant = variant;
    hoverTile = -1;
    touchHeld = false;

    const auto& categories = effectCategories();
    // Picks the tab that holds the slot's effect, for the narrow layout. If no entry matches, the
    // earlier tab stays selected.
    for (size_t c = 0; c < categories.size(); ++c)
        for (const auto& e : categories[c].entries)
            if (e.type == (int) current)
                selectedCategory = (int) c;

    // The narrow layout has tiles for the selected category only, so a new selection needs new
    // tiles. The wide one already shows all its groups.
    if (! isWide())
        layout();

    clearButton.setVisible (current != pid::none);
    clearButton.setTooltip ("Clear fx slot " + juce::String (slot + 1));

    // The order matters: the picker is raised before the panel so that the panel ends up above it,
    // and the backdrop comes last, because hiding relies on the final order of the siblings.
    setVisible (true);
    toFront (false);
    placePanel();
    panel.toFront (false);
    grabKeyboardFocus();
    repaint();
    takeBackdrop();

    if (vblank != nullptr)
        return;
    loops->acquire();
    // Restarts the animation from its first frame. With lastFrame at -1 the first tick always
    // counts as a new frame and repaints whole picture boxes instead of differences.
    clockStarted = false;
    lastFrame = -1;
    vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { tick(); });
}

void EffectPicker::close()
{
    // Components hidden for speed must come back before the overlay goes, or the editor would be
    // left with holes.
    showWhatThePanelCovered();
    backdrop = {};
    setOpaque (false);
    setVisible (false);
    hoverTile = -1;
    if (vblank != nullptr)
    {
        vblank.reset();
        loops->release();
        // Forces composeAhead to ask the store again on the next open, even if neither generation
        // nor layout has moved.
        aheadGeneration = -1;
    }
}

void EffectPicker::choose (pid::EffectType type, int variant)
{
    // The slot is copied first and the picker closed before the callback, so onChoose runs with
    // the editor's components visible again and may open the picker anew without this call closing
    // it.
    const int chosenSlot = slot;
    close();
    // A negative slot means there is nothing to assign to: the picker closes without a callback.
    if (chosenSlot >= 0 && onChoose)
        onChoose (chosenSlot, type, variant);
}

void EffectPicker::clearSlot() { choose (pid::none, -1); }

// The panel is a sibling of the picker, not a child, whenever there is a parent. Its place,
// visibility and parent therefore do not follow by themselves, and each change to the picker's own
// has to end up here.
void EffectPicker::placePanel()
{
    auto* home = getParentComponent() != nullptr ? getParentComponent() : this;
    if (panel.getParentComponent() != home)
        home->addChildComponent (panel);
    // panelArea is in the picker's coordinates; as a sibling, the panel needs the parent's, hence
    // the added position.
    panel.setBounds (home == this ? panelArea : panelArea + getPosition());
    panel.setVisible (isVisible());
}

// Looks up each tile's loop and still once per store generation. The pointers belong to the store
// and hold only for that generation; layout() sets resolvedGeneration to -1 because the tile
// indices change too.
void EffectPicker::resolvePictures()
{
    if (resolvedGeneration == loops->generation() && tileLoops.size() == tiles.size())
        return;
    resolvedGeneration = loops->generation();
    tileLoops.resize (tiles.size());
    tileStills.resize (tiles.size());
    for (size_t k = 0; k < tiles.size(); ++k)
    {
        tileLoops[k] = loops->findLoop (tiles[k].type, tiles[k].variant);
        tileStills[k] = loops->findStill (tiles[k].type, tiles[k].variant);
    }
}

// Null means that the index is out of range or the store has no loop for this tile; callers then
// use a still or the drawn glyph.
const PickerLoops::Loop* EffectPicker::loopOf (size_t tile)
{
    resolvePictures();
    return tile < tileLoops.size() ? tileLoops[tile] : nullptr;
}

const PickerLoops::Loop* EffectPicker::stillOf (size_t tile)
{
    resolvePictures();
    return tile < tileStills.size() ? tileStills[tile] : nullptr;
}

void EffectPicker::moved() { placePanel(); }
void EffectPicker::parentHierarchyChanged() { placePanel(); }
void EffectPicker::visibilityChanged() { placePanel(); }

void EffectPicker::resized()
{
    // Layout comes first because what gets hidden depends on the new panelArea. A closed picker
    // takes no picture.
    layout();
    if (isVisible())
        takeBackdrop();
}

// While open, the editor behind is a still: the overlay draws a dimmed picture of it taken when it opened, and
// everything it covers is hidden meanwhile, so the meters and pictures in the margin stop drawing (their timers
// stop with them) instead of redrawing beneath the dimming at every frame.
void EffectPicker::takeBackdrop()
{
    // Starts from a clean state: components hidden by an earlier call have to be visible again, or
    // they would be missing from the new picture.
    showWhatThePanelCovered();
    backdrop = {};
    // An opaque picker would keep JUCE from painting what lies behind it, and the snapshot would
    // lack the editor.
    setOpaque (false);
    auto* top = getTopLevelComponent();
    const auto area = top->getLocalArea (this, getLocalBounds());
    if (top != this && ! area.isEmpty())
    {
        // The snapshot is taken at the display's scale so that the still is as sharp as the live
        // window; paint() fits it back into the bounds.
        const float scale = juce::Component::getApproximateScaleFactorForComponent (top);
        // Makes the paint methods of both picker and panel return at once, so the picture holds
        // only what is behind them.
        takingBackdrop = true;
        const auto shot = top->createComponentSnapshot (area, true, scale);
        takingBackdrop = false;
        if (shot.isValid())
        {
            // The image has no alpha channel and is filled before the snapshot goes on top, so
            // see-through parts of the window get a solid colour. That allows setOpaque (true)
            // below.
            juce::Image still (juce::Image::RGB, shot.getWidth(), shot.getHeight(), false);
            juce::Graphics g (still);
            g.fillAll (juce::Colour (0xff13141a));
            g.drawImageAt (shot, 0, 0);
            // The dimming is baked in here once, so paint() only has to draw one image.
            g.fillAll (dimming);
            backdrop = still;
            setOpaque (true);
        }
    }
    // Must follow the snapshot, since hidden components would not appear in it, and needs the
    // backdrop to know how large the covered area is.
    hideWhatThePanelCovers();
}

// The panel is opaque, but the window still draws whatever lies beneath a repainted picture box before the panel
// draws over it: the editor's knobs, meters and scope for every animation frame. What the panel covers entirely
// cannot be seen while it is open, so it is hidden meanwhile (its timers stop with it) and shown again on close.
void EffectPicker::hideWhatThePanelCovers()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // With a backdrop the whole overlay stands for what it covers; without one, only the opaque panel does.
    const auto covered = backdrop.isValid() ? getBounds() : panelArea + getPosition();
    // Walks down the component tree: a child wholly covered is hidden with all its contents, one
    // covered in part stays and has its own children checked, and the rest is left alone. All
    // areas are compared in the coordinates of the picker's parent.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // Components that were already invisible are not recorded, so closing the picker does
            // not bring them up by mistake.
            if (! child->isVisible())
                continue;
            const auto area = parent->getLocalArea (&c, child->getBounds());
            if (covered.contains (area))
            {
                child->setVisible (false);
                hiddenBeneath.emplace_back (child);
            }
            else if (covered.intersects (area))
            {
                visit (*child);
            }
        }
    };
    // Only what lies behind the picker: whatever the parent holds in front of it stays.
    for (auto* sibling : parent->getChildren())
    {
        // JUCE keeps children from back to front, so reaching the picker means that all siblings
        // behind it have been seen. The panel, raised above the picker, is never visited.
        if (sibling == this)
            break;
        if (! sibling->isVisible())
            continue;
        if (covered.contains (sibling->getBounds()))
        {
            sibling->setVisible (false);
            hiddenBeneath.emplace_back (sibling);
        }
        else if (covered.intersects (sibling->getBounds()))
        {
            visit (*sibling);
        }
    }
}

void EffectPicker::showWhatThePanelCovered()
{
    // A component may have been deleted or shown by someone else in the meantime, and both cases
    // are skipped. Clearing the list afterwards makes a second call do nothing.
    for (auto& c : hiddenBeneath)
        if (c != nullptr && ! c->isVisible())
            c->setVisible (true);
    hiddenBeneath.clear();
}

// Rebuilds all geometry from the current size. Lengths are held at zero or above, so a window
// smaller than the margins gives empty areas instead of negative ones.
void EffectPicker::layout()
{
    const float w = (float) getWidth(), h = (float) getHeight(), i = inset();
    const float pw = juce::jmax (0.0f, w - 2.0f * i), ph = juce::jmax (0.0f, h - 2.0f * i);
    const float hh = juce::jmin (34.0f, ph);
    panelArea = juce::Rectangle<float> (i, i, pw, ph).toNearestInt();
    placePanel();

    // The buttons are the panel's children, placed in its own coordinates.
    const auto offset = panelArea.getPosition();
    // Buttons are squares of the header height less 12, normally 22 pixels, placed from the right.
    // With pw = 900, a is 880: the close button starts at i + 868 and the clear button at i + 838,
    // which leaves 8 pixels between them.
    const float b = juce::jmax (0.0f, hh - 12.0f), a = juce::jmax (0.0f, pw - 20.0f);
    const float w1 = juce::jmin (a, b);
    closeButton.setBounds (juce::Rectangle<float> (i + 10.0f + a - w1, i + 6.0f, w1, b).toNearestInt() - offset);
    const float r = a - w1 - juce::jmin (8.0f, a - w1), w2 = juce::jmin (r, b);
    clearButton.setBounds (juce::Rectangle<float> (i + 10.0f + r - w2, i + 6.0f, w2, b).toNearestInt() - offset);

    tiles.clear();
    tabs.clear();
    // Tile indices are about to get a new meaning. The -1 drops the cached picture pointers, and
    // the higher layout count makes composeAhead and changedSince drop what they remember.
    resolvedGeneration = -1;
    ++layouts;
    if (isWide())
        layoutWide (i, pw, ph, hh);
    else
        layoutNarrow (i, pw, ph, hh);
    // Needs the finished tiles, because it stores one picture area for each of them.
    groupPictureRows();
}

void EffectPicker::layoutWide (float i, float pw, float ph, float hh)
{
    const auto& categories = effectCategories();
    const float L = i + 12.0f, CW = juce::jmax (0.0f, pw - 24.0f);
    const float T = i + hh + 8.0f, CH = juce::jmax (0.0f, ph - hh - 16.0f);

    // Finds the one tile width that fits every band, 110 at most. A band with C columns in K
    // categories has C - K gaps inside categories and K - 1 between them, 4 pixels each: 640
    // pixels, 8 columns and 2 categories give (640 - 24 - 4) / 8 = 76.5. The smallest result wins.
    float tw = 110.0f;
    for (const auto& band : pickerColumnGroups)
    {
        int C = 0;
        for (int c : band)
            C += columnsOf (categories[(size_t) c]);
        const auto K = (float) band.size();
        tw = juce::jmin (tw, (CW - 4.0f * ((float) C - K) - 4.0f * (K - 1.0f)) / (float) C);
    }
    // Nine tile rows share the height left after two 12-pixel gaps between bands and 30 fixed
    // pixels in each band: an 18-pixel heading and three gaps of 4. A content height of 600 gives
    // (600 - 24 - 90) / 9 = 54.
    const float rh = juce::jmin (80.0f, (CH - 2.0f * 12.0f - 3.0f * 30.0f) / 9.0f);
    const float bh = 3.0f * rh + 30.0f;

    for (size_t g = 0; g < pickerColumnGroups.size(); ++g)
    {
        const auto& band = pickerColumnGroups[g];
        // Where rows stop at 80 pixels, the spare height goes equally above and below: a content
        // height of 900 needs 834, so the first band starts 33 pixels down.
        const float y = T + (CH - 3.0f * bh - 2.0f * 12.0f) / 2.0f + (float) g * (bh + 12.0f);
        float BW = 4.0f * ((float) band.size() - 1.0f);
        for (int c : band)
        {
            const auto cols = (float) columnsOf (categories[(size_t) c]);
            BW += cols * tw + 4.0f * (cols - 1.0f);
        }
        // Each band is centred on its own width, so bands with fewer columns do not line up at the
        // left.
        float x = L + CW / 2.0f - BW / 2.0f;
        for (int c : band)
        {
            const auto& category = categories[(size_t) c];
            const auto cols = (float) columnsOf (category);
            const float cw = cols * tw + 4.0f * (cols - 1.0f);
            tabs.push_back ({ c, { x, y, cw, 18.0f } });
            for (size_t k = 0; k < category.entries.size(); ++k)
            {
                const auto& e = category.entries[k];
                // Fills downwards first: k / 3 is the column and k % 3 the row, so entry 4 lands
                // in the second column, second row.
                const juce::Rectangle<float> bounds (x + (float) (k / 3) * (tw + 4.0f), y + 22.0f + (float) (k % 3) * (rh + 4.0f), tw, rh);
                tiles.push_back ({ (pid::EffectType) e.type, e.variant, c, tileColourOf (category, e).getARGB(), bounds,
                                   pictureOf (bounds, 24.0f, 2.0f) });
            }
            x += cw + 4.0f;
        }
    }
}

void EffectPicker::layoutNarrow (float i, float pw, float ph, float hh)
{
    const auto& categories = effectCategories();
    const float x = i, y = i + hh, w = pw, h = ph - hh;
    // When height runs short, the tab strip takes what there is first, then the gap, and the tiles
    // get the remainder.
    const float gH = juce::jmax (0.0f, h - 8.0f), th = juce::jmin (gH, 30.0f), gp = juce::jmin (gH - th, 8.0f);
    const float ty = y + 4.0f, lx = x + 8.0f, U = juce::jmax (0.0f, w - 16.0f);

    const auto n = (int) categories.size();
    const float tb = (U - 4.0f * (float) (n - 1)) / (float) n;
    for (int k = 0; k < n; ++k)
        tabs.push_back ({ k, { lx + (float) k * (tb + 4.0f), ty, tb, th } });

    // paintPanel clamps selectedCategory in the same way, so the filled tab is always the one
    // whose tiles are shown.
    const int shown = juce::jlimit (0, n - 1, selectedCategory);
    const auto& category = categories[(size_t) shown];
    const int m = (int) category.entries.size();
    // Up to five tiles make one row, up to ten make two, more make three; columns are rounded up.
    // Seven tiles give two rows of four columns, with the last place left empty.
    const int r = m <= 5 ? 1 : m <= 10 ? 2 : 3;
    const int c = (m + r - 1) / r;
    const float ht = juce::jmin (110.0f, (gH - th - gp - 4.0f * (float) (r - 1)) / (float) r);
    const float wt = juce::jmin (150.0f, (U - 4.0f * (float) (c - 1)) / (float) c);
    const float gx = lx + U / 2.0f - ((float) c * wt + 4.0f * (float) (c - 1)) / 2.0f;
    for (int k = 0; k < m; ++k)
    {
        const auto& e = category.entries[(size_t) k];
        // Fills across first, unlike the wide layout: k % c is the column and k / c the row.
        const juce::Rectangle<float> bounds (gx + (float) (k % c) * (wt + 4.0f), ty + th + gp + (float) (k / c) * (ht + 4.0f), wt, ht);
        tiles.push_back ({ (pid::EffectType) e.type, e.variant, shown, tileColourOf (category, e).getARGB(), bounds,
                           pictureOf (bounds, 40.0f, 4.0f) });
    }
}

// Returns an index into tiles, or -1 for gaps, tabs and header. An index is only good until the
// next layout().
int EffectPicker::tileAt (juce::Point<float> p) const
{
    for (size_t t = 0; t < tiles.size(); ++t)
        if (tiles[t].bounds.contains (p))
            return (int) t;
    return -1;
}

void EffectPicker::paint (juce::Graphics& g)
{
    if (takingBackdrop)
        return;
    // The still already contains the dimming; the plain dimming is the fallback when no picture
    // could be taken.
    if (backdrop.isValid())
        g.drawImage (backdrop, getLocalBounds().toFloat());
    else
        g.fillAll (dimming);
}

void EffectPicker::paintPanel (juce::Graphics& g)
{
    const float i = inset();
    const auto box = panelArea.toFloat();
    const float pw = box.getWidth(), hh = juce::jmin (34.0f, box.getHeight());
    // An animation frame's clip lies in picture boxes alone, away from the header: those boxes come first, and the
    // rest is painted only if anything of the clip is left. A whole paint keeps the plain order and its simple clip.
    const auto header = juce::Rectangle<float> (i, i, pw, hh);
    // The shortcut may be taken only when the clip misses the header. If paintPictureBoxes returns
    // false, the boxes it drew have left the clip, and the code below paints just the remainder.
    if (! g.clipRegionIntersects (header.getSmallestIntegerContainer()) && paintPictureBoxes (g))
        return;
    {
        // Every tile fills its own background, so the panel's is not drawn beneath them first.
        juce::Graphics::ScopedSaveState saved (g);
        for (const auto& t : tiles)
            if (const auto inside = insideOf (t.bounds); g.clipRegionIntersects (inside))
                g.excludeClipRegion (inside);
        g.setColour (juce::Colour (0xff1a1b22));
        g.fillRect (box);
    }
    // The outline lies in the outermost pixel, so it is skipped when the clip stays inside that.
    if (! box.reduced (1.0f).contains (g.getClipBounds().toFloat()))
    {
        g.setColour (juce::Colour (0xff2a2c36));
        g.drawRect (box, 1.0f);
    }

    // Whatever lies outside the clip region is not laid out.
    if (g.clipRegionIntersects (header.getSmallestIntegerContainer()))
        paintHeader (g, header);

    const auto& categories = effectCategories();
    const bool wide = isWide();
    for (const auto& tab : tabs)
    {
        if (! g.clipRegionIntersects (tab.bounds.getSmallestIntegerContainer()))
            continue;
        const auto& category = categories[(size_t) tab.category];
        // In the wide layout every tab is the heading of a visible group and is filled; in the
        // narrow one only the selected tab is.
        const bool filled = wide || tab.category == juce::jlimit (0, (int) categories.size() - 1, selectedCategory);
        const auto colour = juce::Colour (category.colour).withAlpha (filled ? 0.9f : 0.6f);
        if (filled)
        {
            g.setColour (colour);
            g.fillRect (tab.bounds);
            g.setColour (juce::Colour (0xff13141a));
        }
        else
        {
            g.setColour (colour);
            g.drawRect (tab.bounds, 1.0f);
            g.setColour (juce::Colour (category.colour));
        }
        g.setFont (juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.08f));
        g.drawText (juce::String (category.name).toUpperCase(), tab.bounds, juce::Justification::centred, false);
    }

    for (size_t index = 0; index < tiles.size(); ++index)
        if (g.clipRegionIntersects (tiles[index].bounds.getSmallestIntegerContainer()))
            paintTile (g, index, (int) index == hoverTile);
}

void EffectPicker::paintHeader (juce::Graphics& g, juce::Rectangle<float> header)
{
    const float i = header.getY(), pw = header.getWidth(), hh = header.getHeight();
    g.setColour (juce::Colour (0xffe0e2ea));
    g.setFont (juce::Font (16.0f));
    g.drawText ("Slot " + juce::String (slot + 1), juce::Rectangle<float> (header.getX() + 16.0f, i, juce::jmax (0.0f, pw - 32.0f), hh),
                juce::Justification::centredLeft, true);

    // The hint line, between the slot number and the buttons.
    const float bx = (float) (panelArea.getX() + (clearButton.isVisible() ? clearButton.getX() : closeButton.getX()));
    // Leaves 80 pixels for the slot number. In a very narrow panel the start moves left to the
    // hint's end, and the width becomes zero instead of negative.
    const float x0 = juce::jmin (bx - 10.0f, i + 80.0f);
    const juce::Rectangle<float> hint (x0, i, juce::jmax (0.0f, bx - 10.0f - x0), hh);
    if (hoverTile < 0 || hoverTile >= (int) tiles.size())
    {
        g.setColour (juce::Colour (0xff7e8290));
        g.setFont (juce::Font (12.0f));
        g.drawText (isFinger (juce::Desktop::getInstance().getMainMouseSource()) ? "Choose an effect, hold fx type to see hint"
                                                                                : "Choose an effect",
                    hint, juce::Justification::centredLeft, true);
    }
    else
    {
        const auto& t = tiles[(size_t) hoverTile];
        const auto description = tileDescription (t.type, t.variant);
        const auto name = tileName (t.type, t.variant);
        const juce::Font bold (12.0f, juce::Font::bold);
        g.setColour (juce::Colour (t.colour));
        g.setFont (bold);
        g.drawText (description.isNotEmpty() ? name + ":" : name, hint, juce::Justification::centredLeft, true);
        // The description starts after the measured name and colon plus 6 pixels. The limit keeps
        // the trim from exceeding the hint's width.
        const float s = juce::jmin (hint.getWidth(), std::ceil (bold.getStringWidthFloat (name + ":")) + 6.0f);
        g.setColour (juce::Colour (0xff7e8290));
        g.setFont (juce::Font (12.0f));
        g.drawText (description, hint.withTrimmedLeft (s), juce::Justification::centredLeft, true);
    }
}

// Paints from one of three sources: an animation frame, a still frame, or the drawn glyph if the
// store has neither.
void EffectPicker::paintTile (juce::Graphics& g, size_t index, bool hovered)
{
    const auto& t = tiles[index];
    const bool current = isCurrent (t);
    const juce::Colour colour (t.colour);
    const auto look = lookOf (t, hovered);
    const auto background = look.background, pictureColour = look.colour;

    int frame = 0;
    const auto* source = pictureSourceOf (index, frame);

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (t.bounds.toNearestInt());
    // A picture is drawn on its own background, so an animation frame, whose clip lies inside the picture, needs
    // nothing else of the tile.
    const auto area = source != nullptr ? pictureArea (t) : juce::Rectangle<int>();
    // When the clip lies wholly inside the picture, the frame covers all of it with its own
    // background, so filling the tile and drawing the label would be wasted work.
    if (source != nullptr && area.contains (g.getClipBounds()))
    {
        PickerLoops::drawLoopFrame (g, *source, frame, t.picture, pictureColour, current, background);
        return;
    }

    g.setColour (background);
    g.fillRect (t.bounds);
    if (hovered && ! current)
    {
        g.setColour (colour.withAlpha (0.6f));
        g.drawRect (t.bounds, 1.0f);
    }

    const float q = labelHeight (t.bounds);
    const auto label = juce::Rectangle<float> (t.bounds.getX() + 4.0f, t.bounds.getY() + 4.0f, juce::jmax (0.0f, t.bounds.getWidth() - 8.0f), q)
                           .toNearestInt();
    if (g.clipRegionIntersects (label))
    {
        g.setColour (juce::Colour (current ? 0xff13141a : 0xffe0e2ea));
        g.setFont (juce::Font (juce::jmin (0.85f * q, 12.5f), juce::Font::bold));
        g.drawFittedText (tileName (t.type, t.variant), label, juce::Justification::centred, 1, 0.75f);
    }

    if (source != nullptr)
    {
        // Keeps the frame, which brings its own background, from painting over the label or the
        // hover outline.
        g.reduceClipRegion (area);
        PickerLoops::drawLoopFrame (g, *source, frame, t.picture, pictureColour, current, background);
    }
    else if (t.variant < 0)
        drawEffectGlyph (g, t.type, t.picture, pictureColour);
    else
        drawFilterGlyph (g, t.type, t.variant, t.picture, pictureColour);
}

// Loops are used once the tick has started the clock; before that, or where a tile has no loop,
// the still stands in as frame 0. Paint code and the direct copy both ask here, so they show the
// same frame.
const PickerLoops::Loop* EffectPicker::pictureSourceOf (size_t index, int& frame)
{
    if (const auto* loop = clockStarted ? loopOf (index) : nullptr)
    {
        frame = juce::jmax (0, lastFrame);
        return loop;
    }
    frame = 0;
    return stillOf (index);
}

// Groups the picture boxes by their top edge, so that painting and lookup can pass over whole
// rows. pictureAreas keeps an entry for each tile, even an empty one, so that it can be indexed
// like tiles; only boxes with an area join a row.
void EffectPicker::groupPictureRows()
{
    pictureRows.clear();
    pictureAreas.resize (tiles.size());
    for (size_t k = 0; k < tiles.size(); ++k)
    {
        const auto area = pictureArea (tiles[k]);
        pictureAreas[k] = area;
        if (area.isEmpty())
            continue;
        auto row = std::find_if (pictureRows.begin(), pictureRows.end(),
                                 [&] (const PictureRow& r) { return r.bounds.getY() == area.getY(); });
        if (row == pictureRows.end())
            row = pictureRows.insert (pictureRows.end(), { area, {} });
        row->bounds = row->bounds.getUnion (area);
        row->tiles.push_back (k);
    }
}

// The rectangle, in the picker's coordinates, must lie within a single box. One that spans two
// boxes gives -1, and the caller falls back to ordinary drawing.
int EffectPicker::pictureBoxHolding (juce::Rectangle<int> r) const
{
    for (const auto& row : pictureRows)
        if (row.bounds.contains (r))
            for (const auto index : row.tiles)
                if (pictureAreas[index].contains (r))
                    return (int) index;
    return -1;
}

bool EffectPicker::copyPictureBoxes (const DirectPixels& pixels)
{
    // An animation frame's clip is the parts of picture boxes the tick repainted. Each box shows its composed
    // frame alone, so those pixels are the frame's own, copied row by row. A clip that reaches anything else is
    // drawn the usual way.
    pieces.clear();
    const auto origin = pixels.origin();
    const auto bounds = pixels.targetBounds();
    for (const auto& r : pixels.clipRectangles())
    {
        // Clip rectangles are in the target's pixels; taking off the origin brings them back to
        // the picker's coordinates. It is added again below for the frame's position.
        const int index = pictureBoxHolding (r - origin);
        if (index < 0 || ! bounds.contains (r))
            return false;
        int frame = 0;
        const auto* source = pictureSourceOf ((size_t) index, frame);
        if (source == nullptr)
            return false;
        const auto& t = tiles[(size_t) index];
        const auto look = lookOf (t, index == hoverTile);
        const auto* image = PickerLoops::composedFrame (*source, frame, look.width, look.height, look.colour, look.current,
                                                        look.background);
        // A frame that is not composed yet, or that cannot be copied to the target, sends the
        // whole paint down the ordinary path.
        if (image == nullptr || ! DirectPixels::canCopy (*image))
            return false;
        pieces.push_back ({ image, PickerLoops::frameBox (t.picture).getPosition() + origin, r });
    }
    // Copying starts only after every clip rectangle has found its frame, so a false return has
    // changed no pixel and the caller can draw from scratch.
    for (const auto& piece : pieces)
        pixels.copy (*piece.frame, piece.at, piece.area);
    return true;
}

// Returns true when nothing of the clip is left to paint. On false, the boxes drawn here have been
// taken out of the clip, and the caller must paint the rest.
bool EffectPicker::paintPictureBoxes (juce::Graphics& g)
{
    if (const auto pixels = DirectPixels::of (g); pixels.has_value() && copyPictureBoxes (*pixels))
        return true;
    // A frame is opaque on its tile's background, and a picture box holds nothing else of the tile, so each box is
    // drawn from its frame alone and then taken out of the clip. An animation frame's clip holds a rectangle per
    // box: the boxes are visited a row at a time within the row's share of the clip, so each one is cut from a
    // handful of rectangles rather than from every box's.
    for (const auto& row : pictureRows)
    {
        if (! g.clipRegionIntersects (row.bounds))
            continue;
        bool rowDone = false;
        // Exclusions made inside the saved state are undone when it ends, so the drawn areas are
        // noted here and excluded once more from the outer clip.
        std::vector<juce::Rectangle<int>> drawnHere;
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (row.bounds);
            for (const auto index : row.tiles)
            {
                const auto& t = tiles[index];
                const auto area = pictureArea (t);
                if (! g.clipRegionIntersects (area))
                    continue;
                int frame = 0;
                const auto* source = pictureSourceOf (index, frame);
                // A box without a loop or still stays in the clip, and paintTile draws its glyph
                // later.
                if (source == nullptr)
                    continue;
                const auto look = lookOf (t, (int) index == hoverTile);
                PickerLoops::drawLoopFrame (g, *source, frame, t.picture, look.colour, isCurrent (t), look.background, area);
                g.excludeClipRegion (area);
                drawnHere.push_back (area);
                // Nothing is left of the clip within this row, so its remaining tiles need no
                // visit.
                if (g.isClipEmpty())
                {
                    rowDone = true;
                    break;
                }
            }
        }
        // All of the clip in the row lay in the boxes drawn: the row leaves the clip in one step.
        if (rowDone)
            g.excludeClipRegion (row.bounds);
        else
            for (const auto& area : drawnHere)
                g.excludeClipRegion (area);
        if (g.isClipEmpty())
            return true;
    }
    return false;
}

// Describes how a tile's frame is to be coloured and sized. The current tile swaps its colours, a
// dark picture on the tile's colour, and shows no hover shade. The loop is left null for
// composeAhead and changedSince to fill in.
PickerLoops::DrawnLook EffectPicker::lookOf (const Tile& t, bool hovered) const
{
    const bool current = isCurrent (t);
    const juce::Colour colour (t.colour);
    const auto box = PickerLoops::frameBox (t.picture);
    return { nullptr, box.getWidth(), box.getHeight(), current ? juce::Colour (0xff13141a) : colour,
             current ? colour : juce::Colour (hovered ? 0xff2a2c36 : 0xff21232c), current };
}

// Hands the store the looks of all tiles that have a loop, once for each combination of store
// generation and layout. Later ticks return at the comparison, and a hover change alone does not
// trigger it.
void EffectPicker::composeAhead()
{
    if (aheadGeneration == loops->generation() && aheadLayout == layouts)
        return;
    aheadGeneration = loops->generation();
    aheadLayout = layouts;
    std::vector<PickerLoops::DrawnLook> looks;
    for (size_t k = 0; k < tiles.size(); ++k)
        if (const auto* loop = loopOf (k))
        {
            auto look = lookOf (tiles[k], (int) k == hoverTile);
            look.loop = loop;
            looks.push_back (look);
        }
    loops->composeAhead (std::move (looks));
}

void EffectPicker::tick()
{
    // Until the store has decoded its loops the clock stays stopped, so the tiles show stills or
    // glyphs and the animation begins at frame 0.
    if (! loops->isDecoded())
        return;
    composeAhead();
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (! clockStarted)
    {
        clockStartMs = now;
        clockStarted = true;
    }
    // Thirty frames a second from elapsed time: 500 ms gives frame 15. On a 60 Hz display about
    // every second call ends at the comparison below. The number keeps counting past a loop's end,
    // and late ticks skip frames instead of slowing the animation.
    const int frame = (int) ((now - clockStartMs) * 0.001 * 30.0);
    if (frame == lastFrame)
        return;
    const int shown = lastFrame;
    lastFrame = frame;

    tickRepaints.clear();
    const auto origin = panelArea.getPosition();
    for (size_t k = 0; k < tiles.size(); ++k)
    {
        const auto* loop = loopOf (k);
        if (loop == nullptr)
            continue;
        // Starts from the whole picture box and narrows it to the changed part if that is known.
        // No answer from changedSince means repainting the whole box, while an empty rectangle
        // means that nothing moved and the tile is skipped.
        auto area = pictureAreas[k];
        // Only what differs from the frame on screen: most pictures move in a part of their box, some now and then.
        if (shown >= 0 && ! area.isEmpty())
            if (const auto changed = changedSince (k, *loop, shown, frame))
                area = area.getIntersection (*changed + PickerLoops::frameBox (tiles[k].picture).getPosition());
        if (area.isEmpty())
            continue;
        // pictureAreas is in the picker's coordinates, and the panel expects its own.
        panel.repaint (area - origin);
        tickRepaints.push_back (area - origin);
    }
    if (! tickRepaints.empty())
        ++ticksThatRepainted;
}

// Gives the area, relative to the frame box, in which frame "to" differs from frame "from", as the
// union of all single steps between them. No value means unknown. Steps are worked out on first
// use and kept, so later turns of the loop only read them.
std::optional<juce::Rectangle<int>> EffectPicker::changedSince (size_t tile, const PickerLoops::Loop& loop, int from, int to)
{
    // The store of steps is indexed by tile and relies on the loops' contents, so a new layout or
    // generation empties it.
    if (stepsLayout != layouts || stepsGeneration != loops->generation() || tileSteps.size() != tiles.size())
    {
        stepsLayout = layouts;
        stepsGeneration = loops->generation();
        tileSteps.assign (tiles.size(), {});
        stepStore.clear();
    }
    auto look = lookOf (tiles[tile], (int) tile == hoverTile);
    look.loop = &loop;
    auto& steps = tileSteps[tile];
    // The loop's frames are not touched while its tile keeps its look: the store moves its generation before any
    // loop changes.
    const bool sameLook = steps.look.loop == look.loop && steps.look.width == look.width && steps.look.height == look.height
                          && steps.look.colour == look.colour && steps.look.background == look.background
                          && steps.look.current == look.current;
    if (! sameLook)
    {
        // A tile that changes its look (hovered, current) keeps its place in the store; a new one is added at the end.
        const auto frames = (int) loop.base.size();
        // The same loop with the same frame count can reuse its range in stepStore; otherwise a
        // new range is appended, and the other tiles' offsets stay valid.
        if (steps.look.loop != look.loop || steps.count != frames)
        {
            steps.first = stepStore.size();
            stepStore.resize (stepStore.size() + (size_t) frames);
        }
        // Differences found for the old look do not hold for the new one, so each step is marked
        // as not yet known.
        std::fill_n (stepStore.begin() + (std::ptrdiff_t) steps.first, frames, std::nullopt);
        steps.look = look;
        steps.count = frames;
    }
    const int n = steps.count;
    // No answer for an empty loop, for going backwards, or for a jump of a whole turn or more,
    // where the caller does better to repaint the box.
    if (n == 0 || from < 0 || to < from || to - from >= n)
        return std::nullopt;
    juce::Rectangle<int> changed;
    for (int f = from + 1; f <= to; ++f)
    {
        // Slot f % n holds the change from frame f - 1 to f. With n = 60, going from 58 to 61
        // reads slots 59, 0 and 1, where slot 0 is the step from the last frame back to the first.
        auto& step = stepStore[steps.first + (size_t) (f % n)];
        if (! step.has_value())
            step = PickerLoops::changedPart (look, f - 1, f);
        // One unknown step makes the union incomplete, so the whole answer is unknown. The empty
        // slot is tried again next time.
        if (! step.has_value())
            return std::nullopt;
        changed = changed.getUnion (*step);
    }
    return changed;
}

void EffectPicker::setHover (int tile)
{
    if (tile == hoverTile)
        return;
    hoverTile = tile;
    // The whole panel is repainted because the header's hint line changes along with the tiles
    // that lose and gain the hover.
    panel.repaint();
}

void EffectPicker::mouseMove (const juce::MouseEvent& e)
{
    const int t = tileAt (e.position);
    // Cursor and repaint are touched only when the pointer crosses into another tile or a gap, not
    // on every move.
    if (t == hoverTile)
        return;
    setMouseCursor (t >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    setHover (t);
}

void EffectPicker::mouseExit (const juce::MouseEvent&)
{
    if (hoverTile >= 0)
        setHover (-1);
}

// Checks in a fixed order: tabs in the narrow layout, then a press outside the panel, then the
// tiles. A mouse chooses on the press; a finger first gets the hint and chooses on release.
void EffectPicker::mouseDown (const juce::MouseEvent& e)
{
    touchHeld = false;
    if (! isWide())
        for (const auto& tab : tabs)
            if (tab.bounds.contains (e.position))
            {
                selectedCategory = tab.category;
                // layout() replaces the tiles, so the old index would point at an unrelated one.
                hoverTile = -1;
                layout();
                panel.repaint();
                return;
            }

    if (dismiss.isOutsidePanel (e.getEventRelativeTo (this).getPosition()))
    {
        close();
        return;
    }

    if (isFinger (e.source))
    {
        touchHeld = true;
        hoverTile = tileAt (e.position);
        panel.repaint();
        return;
    }
    if (const int t = tileAt (e.position); t >= 0)
        choose (tiles[(size_t) t].type, tiles[(size_t) t].variant);
}

void EffectPicker::mouseDrag (const juce::MouseEvent& e)
{
    // A finger can slide over the tiles to read their hints; the choice falls on the tile beneath
    // it when it lifts.
    if (touchHeld)
        setHover (tileAt (e.position));
}

void EffectPicker::mouseUp (const juce::MouseEvent& e)
{
    // A mouse press was dealt with in mouseDown, so its release does nothing here.
    if (! touchHeld)
        return;
    touchHeld = false;
    if (const int t = tileAt (e.position); t >= 0)
    {
        choose (tiles[(size_t) t].type, tiles[(size_t) t].variant);
        return;
    }
    // Lifting the finger between tiles cancels: the hint goes, and the picker stays open.
    hoverTile = -1;
    panel.repaint();
}

bool EffectPicker::keyPressed (const juce::KeyPress& key)
{
    if (OverlayDismiss::isPlainEscape (key))
    {
        close();
        return true;
    }
    // Returning false tells JUCE that the key was not used, so it can go on to other components.
    return false;
}
} // namespace lumvar::ui
