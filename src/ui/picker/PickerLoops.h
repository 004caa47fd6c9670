#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lumvar::ui
{
/** Where the store finds its pictures: a fixed list of named data blocks, readable from any thread. */
struct PictureSource
{
    virtual ~PictureSource() = default;
    virtual int size() const = 0;
    virtual juce::String fileName (int index) const = 0;
    /** The data of entry index, or null with bytes 0. */
    virtual const char* data (int index, int& bytes) const = 0;

    /** The pictures embedded in the program. */
    static std::shared_ptr<const PictureSource> embedded();
};

/** The picker's decoded pictures, shared by every picker of the process. Stills are sliced on the message thread
    at the first use; the strips are decoded on a low-priority thread and handed over to the message thread in one
    piece. The decoded strips are freed 30 s after the last picker closed; the stills stay. Message thread only. */
class PickerLoops : private juce::Timer
{
public:
    /** The frames of one picture: single-channel 88 x 56 images, coverage and (optionally) the lighter part. */
    struct Loop
    {
        std::vector<juce::Image> base;
        std::vector<juce::Image> accent; // empty when nothing is drawn lighter

        /** The frames as last drawn (size, colour, current or not), composed on first use: drawing one is a plain
            image copy, where tinting masks through a scale costs an edge table and a fill per layer at every paint. */
        struct Drawn
        {
            int width = 0, height = 0;
            juce::uint32 colour = 0, background = 0;
            bool current = false;
            std::vector<juce::Image> frames;
            /** Per frame, the part of the box in which it differs from the frame before it (wrapping), found once
                both are composed; empty when the two are the same. */
            std::vector<std::optional<juce::Rectangle<int>>> differences;
        };
        mutable Drawn drawn;
    };

    /** One picture as a tile will draw it: every frame of a loop at a box size, in a colour on a background. */
    struct DrawnLook
    {
        const Loop* loop = nullptr;
        int width = 0, height = 0;
        juce::Colour colour, background;
        bool current = false;
    };

    static constexpr int frameWidth = 88, frameHeight = 56, purgeDelayMs = 30000;

    /** The process-wide store: the live one while any picker holds it, else a new one. */
    static std::shared_ptr<PickerLoops> instance();

    explicit PickerLoops (std::shared_ptr<const PictureSource> source = PictureSource::embedded());
    ~PickerLoops() override;

    /** One more open picker: loads the stills if needed, stops the purge, starts decoding unless done or running. */
    void acquire();
    /** One open picker less; the last one starts the purge timer. */
    void release();

    const Loop* findLoop (int type, int variant) const;
    const Loop* findStill (int type, int variant) const;
    bool isDecoded() const noexcept { return decoded; }
    /** Moves whenever the loops or stills are replaced or freed, so a holder of their addresses knows to look again. */
    int generation() const noexcept { return changes; }

    void loadStills();

    /** Composes, on a low-priority thread, every frame of each look that is not drawn yet, and hands each look's
        frames to its loop on the message thread, so the first pass of an opened picker only copies them. Replaces
        any earlier run; the looks' loops must be this store's current ones. */
    void composeAhead (std::vector<DrawnLook>);
    /** Stops composing ahead: back within one frame; nothing it made after this lands. */
    void stopComposing();
    bool composing() const;

    /** One frame composed for drawing: the base mask in the colour and, unless current, the lighter part in white
        over it, on the background (transparent unless opaque). Any thread: software images only. */
    static juce::Image composeFrame (const Loop&, size_t index, int width, int height, juce::Colour colour, bool current,
                                     juce::Colour background);

    /** The purge: waits while the decoder runs, else frees the decoded strips. Run by the timer. */
    void timerCallback() override;

    int userCount() const noexcept { return users; }
    bool purgePending() const { return isTimerRunning(); }
    bool decoderRunning() const;
    size_t loopCount() const noexcept { return loops.size(); }
    size_t stillCount() const noexcept { return stills.size(); }

    static juce::String pictureName (int type, int variant);
    /** The 97 picture keys in the order of the stills sheet. */
    static const juce::StringArray& stillNames();
    /** Cuts an 88-wide strip of 56-high frames; anything else gives an empty loop. */
    static Loop sliceFrameStrip (const juce::Image&);
    /** One frame (wrapping either way) as colour-filled masks, 44 e x 28 e centred on the picture (e = height / 24).
        An opaque background fills the whole box first, so the frame alone repaints it. Given `within`, only the
        part of the box inside it is drawn. */
    static void drawLoopFrame (juce::Graphics&, const Loop&, int frame, juce::Rectangle<float> picture, juce::Colour colour,
                               bool current, juce::Colour background = {},
                               std::optional<juce::Rectangle<int>> within = std::nullopt);
    /** The image drawLoopFrame shows for a frame (wrapping either way) in a frame box of a size, composed on first
        use; null when the loop has no frames or the box is empty. */
    static const juce::Image* composedFrame (const Loop&, int frame, int width, int height, juce::Colour colour, bool current,
                                             juce::Colour background);
    /** What differs on screen when a look moves on from frame `from` to frame `to` (neither negative, `to` not
        before `from`), in the pixels of its frame box: the union of the changes from each frame to the next, or
        none when a frame on the way is not composed in that look yet or the run goes round the whole loop, and
        then the whole box has to be drawn again. Message thread only: it keeps what it finds in the loop. */
    static std::optional<juce::Rectangle<int>> changedPart (const DrawnLook&, int from, int to);
    /** The whole-pixel box that drawLoopFrame covers for a picture rectangle. */
    static juce::Rectangle<int> frameBox (juce::Rectangle<float> picture);

    /** The embedded data named by file name, or null. */
    static const char* resourceByFileName (const char* fileName, int& bytes);
    /** The embedded data named by symbol name, or null with bytes 0 for any name not in the list. */
    static const char* getNamedResource (const char* symbolName, int& bytes);

private:
    class Decoder;
    class Composer;
    using LoopMap = std::map<juce::String, Loop>;

    void deliver (LoopMap&&);
    void install (const DrawnLook&, std::vector<juce::Image>&&, int generationWhenAsked);

    std::shared_ptr<const PictureSource> source;
    LoopMap loops;
    LoopMap stills;
    std::shared_ptr<std::atomic<bool>> alive;
    std::unique_ptr<Decoder> decoder;
    std::unique_ptr<Composer> composer;
    bool decoded = false;
    int users = 0;
    int changes = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PickerLoops)
};
} // namespace lumvar::ui
