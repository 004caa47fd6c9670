#pragma once

#include "core/EffectTypes.h"
#include "ui/look/OverlayDismiss.h"
#include "ui/picker/DirectPixels.h"
#include "ui/picker/PickerLoops.h"
#include "ui/preset/Buttons.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumvar::ui
{
/** The overlay in which the user chooses a slot's effect from categorised tiles: every category at once when at
    least 900 px wide, else one category per tab. It reports the choice through onChoose after closing itself and
    never touches parameters. While open it animates the tiles' pictures at 30 frames a second, repainting only
    what changes in their picture boxes; closed, it runs nothing. Message thread only. */
class EffectPicker : public juce::Component
{
public:
    struct Tile
    {
        pid::EffectType type = pid::none;
        int variant = -1;
        int category = 0;
        juce::uint32 colour = 0;
        juce::Rectangle<float> bounds, picture;
    };

    struct CategoryTab
    {
        int category = 0;
        juce::Rectangle<float> bounds;
    };

    EffectPicker();
    /** A picker on its own picture store instead of the process-wide one. */
    explicit EffectPicker (std::shared_ptr<PickerLoops> store);
    ~EffectPicker() override;

    std::function<void (int slot, pid::EffectType type, int variant)> onChoose;

    void open (int slot, pid::EffectType current, int variant);
    void close();

    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void parentHierarchyChanged() override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    void paintPanel (juce::Graphics&);
    void paintHeader (juce::Graphics&, juce::Rectangle<float> header);
    void paintTile (juce::Graphics&, size_t tile, bool hovered);
    /** Draws the picture boxes the clip reaches straight from their frames and takes them out of the clip; true
        when nothing is left of it. */
    bool paintPictureBoxes (juce::Graphics&);
    /** The vertical-blank step: advances the 30 fps frame and repaints, in each animated tile's picture box, the
        part in which the new frame differs from the one on screen (the whole box when that is not known yet). */
    void tick();
    int tileAt (juce::Point<float>) const;

    bool isWide() const noexcept { return getWidth() >= wideFrom; }
    bool isOpen() const noexcept { return vblank != nullptr; }
    const std::vector<Tile>& getTiles() const noexcept { return tiles; }
    const std::vector<CategoryTab>& getTabs() const noexcept { return tabs; }
    int getHoverTile() const noexcept { return hoverTile; }
    int getSelectedCategory() const noexcept { return selectedCategory; }
    /** The panel's box in the picker's coordinates. */
    juce::Rectangle<int> panelBounds() const { return panelArea; }
    IconButton& getClearButton() noexcept { return clearButton; }
    IconButton& getCloseButton() noexcept { return closeButton; }
    /** The areas, in the panel's coordinates, that the last tick repainted, and how many ticks repainted any. */
    const std::vector<juce::Rectangle<int>>& lastTickRepaints() const noexcept { return tickRepaints; }
    int repaintingTicks() const noexcept { return ticksThatRepainted; }

    /** A tile's name: the display name, or for a filter response its flavour word and "LP", "BP" or "HP". */
    static juce::String tileName (int type, int variant);
    /** The hover hint after the name; empty for the filter types as such and for no type. */
    static juce::String tileDescription (int type, int variant);
    /** A tile is current when it shows the slot's type and, for a filter response, its variant. */
    bool isCurrent (const Tile&) const noexcept;

    static constexpr int wideFrom = 900;

private:
    /** The opaque box that holds the tiles. It lives beside the picker in the picker's parent, in front of it:
        JUCE leaves out of a repaint only the opaque siblings in front of a component, so as a child of the
        translucent picker it would have every component behind redrawn beneath each picture box. */
    struct Panel : juce::Component
    {
        explicit Panel (EffectPicker& ownerToUse);
        void paint (juce::Graphics&) override;
        EffectPicker& owner;
    };
    void placePanel();
    void takeBackdrop();
    /** How a tile draws its picture (the look's loop left empty). */
    PickerLoops::DrawnLook lookOf (const Tile&, bool hovered) const;
    /** Has the store compose every animated tile's frames ahead, once per layout and per change of the loops. */
    void composeAhead();
    /** The tiles' loops and stills, looked up once per layout and per change of the store. */
    void resolvePictures();
    const PickerLoops::Loop* loopOf (size_t tile);
    const PickerLoops::Loop* stillOf (size_t tile);
    /** What a tile's picture shows now: its loop at the clock's frame, else its still, else nothing. */
    const PickerLoops::Loop* pictureSourceOf (size_t tile, int& frame);

    void layout();
    void layoutWide (float inset, float pw, float ph, float hh);
    void layoutNarrow (float inset, float pw, float ph, float hh);
    void choose (pid::EffectType type, int variant);
    void clearSlot();
    void setHover (int tile);
    float inset() const noexcept { return isWide() ? 14.0f : 4.0f; }
    void hideWhatThePanelCovers();
    void showWhatThePanelCovered();

    std::vector<Tile> tiles;
    /** The tiles whose picture boxes share a top edge, and the box that holds those boxes. */
    struct PictureRow
    {
        juce::Rectangle<int> bounds;
        std::vector<size_t> tiles;
    };
    std::vector<PictureRow> pictureRows;
    /** Per tile, what its picture covers (pictureArea), found once per layout. */
    std::vector<juce::Rectangle<int>> pictureAreas;
    void groupPictureRows();
    /** The tile whose picture box holds a rectangle of the panel's coordinates whole, or -1. */
    int pictureBoxHolding (juce::Rectangle<int>) const;
    /** When every rectangle of the clip lies in one picture box, copies each straight from its tile's frame and
        says true; otherwise draws nothing and says false. */
    bool copyPictureBoxes (const DirectPixels&);
    struct Piece
    {
        const juce::Image* frame;
        juce::Point<int> at;
        juce::Rectangle<int> area;
    };
    std::vector<Piece> pieces;
    /** Per animated tile, the part of its frame box each frame changes from the one before, as the store found
        them for the tile's look, kept side by side so that a tick reads one entry per tile. */
    struct TileSteps
    {
        PickerLoops::DrawnLook look;
        size_t first = 0;
        int count = 0;
    };
    std::vector<TileSteps> tileSteps;
    std::vector<std::optional<juce::Rectangle<int>>> stepStore;
    int stepsLayout = -1, stepsGeneration = -1;
    /** What changes in a tile's frame box from frame `from` to frame `to`, or none when the whole box must be drawn. */
    std::optional<juce::Rectangle<int>> changedSince (size_t tile, const PickerLoops::Loop&, int from, int to);
    std::vector<const PickerLoops::Loop*> tileLoops, tileStills;
    int resolvedGeneration = -1;
    int layouts = 0, aheadLayout = -1, aheadGeneration = -1;
    std::vector<CategoryTab> tabs;
    int slot = -1;
    pid::EffectType currentType = pid::none;
    int currentVariant = -1;
    int hoverTile = -1;
    bool touchHeld = false;
    int selectedCategory = 0;
    Panel panel { *this };
    juce::Rectangle<int> panelArea;
    juce::Image backdrop;
    bool takingBackdrop = false;
    static constexpr juce::uint32 dimmingColour = 0xcc13141a;
    const juce::Colour dimming { dimmingColour };
    std::shared_ptr<PickerLoops> loops;
    std::unique_ptr<juce::VBlankAttachment> vblank;
    double clockStartMs = 0.0;
    int lastFrame = -1;
    bool clockStarted = false;
    IconButton clearButton { "Clear", true };
    IconButton closeButton { "Close", false };
    std::vector<juce::Rectangle<int>> tickRepaints;
    int ticksThatRepainted = 0;
    std::vector<juce::Component::SafePointer<juce::Component>> hiddenBeneath;
    // The editor's one way out of an overlay: it also hears Escape while the focus is elsewhere in the window.
    OverlayDismiss dismiss { *this, [this] { return panelBounds(); }, [this] { close(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPicker)
};
} // namespace lumvar::ui
