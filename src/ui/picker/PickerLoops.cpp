/*
 * Turns PNG strips into per-frame coverage masks and keeps them, with tinted and scaled copies
 * ready for drawing, in a store that pickers share. acquire() slices the stills at once and starts
 * a Decoder thread, whose finished map reaches deliver() through the message queue; a Composer
 * thread can likewise prepare tinted frames, which land in install(). Neither thread writes to the
 * store: the posted lambdas check the shared `alive` flag first and then change it on the message
 * thread. `changes` moves whenever loop addresses may have gone stale. The last release() stops
 * the composer and starts the timer that frees the loops, and the destructor waits for both
 * threads.
 */
#include "ui/picker/PickerLoops.h"

#include "core/EffectTypes.h"

#include <PickerPictures.h>
#include <png.h>

#include <cstring>

namespace lumvar::ui
{
namespace
{
// The generated name lists run in parallel, so one index picks both a file name and its symbol.
// The index is not checked here; callers stay below size().
struct EmbeddedPictures final : PictureSource
{
    int size() const override { return PickerPictures::namedResourceListSize; }
    juce::String fileName (int index) const override { return PickerPictures::originalFilenames[index]; }
    const char* data (int index, int& bytes) const override
    {
        return PickerLoops::getNamedResource (PickerPictures::namedResourceList[index], bytes);
    }
};

/** Decodes a PNG strip through libpng's simplified reader, which reports a malformed file as a failure; JUCE's own
    PNG loader, built against the system's libpng, returns from libpng's error handler and crashes on such a file.
    Fewer than 5 bytes cannot hold a signature; a picture of another width is no strip, and is not unpacked. */
juce::Image decodeStrip (const char* data, int bytes)
{
    if (data == nullptr || bytes < 5)
        return {};
    png_image png {};
    // libpng checks the version field before it reads anything, so it has to be set on the zeroed
    // struct first.
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, (size_t) bytes) == 0)
        return {};
    // This has to follow the begin call, which fills in the file's own format. Asking for RGB
    // makes libpng convert palette, grey or alpha pictures to 3 bytes per pixel, and
    // PNG_IMAGE_SIZE below is worked out from it.
    png.format = PNG_FORMAT_RGB;
    if (png.width != PickerLoops::frameWidth || png.height == 0)
    {
        // The begin call allocated reader state that only a finished read or this call gives back,
        // so an early return needs it.
        png_image_free (&png);
        return {};
    }
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (png));
    // A row stride of 0 means tightly packed rows, which the y * w * 3 offset below relies on: in
    // an 88-wide strip, row 2 starts at byte 528.
    if (png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) == 0)
    {
        png_image_free (&png);
        return {};
    }
    const int w = (int) png.width, h = (int) png.height;
    // The image is left uncleared because the loops below write every pixel.
    juce::Image image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        const auto* in = pixels.data() + (size_t) y * (size_t) w * 3;
        for (int x = 0; x < w; ++x, in += 3)
            out.setPixelColour (x, y, juce::Colour (in[0], in[1], in[2]));
    }
    return image;
}

/** Whether a loop's drawn frames are those of a look at a box size. */
bool holdsLook (const PickerLoops::Loop::Drawn& cache, int w, int h, juce::Colour colour, juce::Colour background, bool current,
                size_t frames)
{
    // The frame count is part of the match, so a cache that was never started, with no frames,
    // cannot pass for a look of a loop that has some.
    return cache.width == w && cache.height == h && cache.colour == colour.getARGB() && cache.background == background.getARGB()
           && cache.current == current && cache.frames.size() == frames;
}

// Turns the cache over to a new look. Frames and differences are reset together because a
// difference describes the pixels of the frames it was measured on. Pointers handed out earlier by
// composedFrame() no longer point to a usable image after this.
void startLook (PickerLoops::Loop::Drawn& cache, int w, int h, juce::Colour colour, juce::Colour background, bool current,
                size_t frames)
{
    cache.width = w;
    cache.height = h;
    cache.colour = colour.getARGB();
    cache.background = background.getARGB();
    cache.current = current;
    cache.frames.assign (frames, {});
    cache.differences.assign (frames, std::nullopt);
}

/** The smallest rectangle outside which two images of one size and format are the same; empty when they are. */
juce::Rectangle<int> differingPart (const juce::Image& a, const juce::Image& b)
{
    // Images of unlike size or format cannot be compared byte by byte, so the whole area counts as
    // changed.
    if (a.getBounds() != b.getBounds() || a.getFormat() != b.getFormat())
        return a.getBounds().getUnion (b.getBounds());
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    const int w = a.getWidth(), stride = da.pixelStride;
    const auto rowBytes = (size_t) (w * stride);
    // The bounds start inside out, so the first differing row sets them; y0 staying at -1 means
    // that no row differed.
    int x0 = w, x1 = -1, y0 = -1, y1 = -1;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* ra = da.getLinePointer (y);
        const auto* rb = db.getLinePointer (y);
        if (std::memcmp (ra, rb, rowBytes) == 0)
            continue;
        if (y0 < 0)
            y0 = y;
        y1 = y;
        int first = 0, last = w - 1;
        // Neither scan needs a bounds check: the row comparison above found a difference, so both
        // stop at a differing pixel within the row.
        while (std::memcmp (ra + first * stride, rb + first * stride, (size_t) stride) == 0)
            ++first;
        while (std::memcmp (ra + last * stride, rb + last * stride, (size_t) stride) == 0)
            --last;
        x0 = juce::jmin (x0, first);
        x1 = juce::jmax (x1, last);
    }
    // The last row and column are inclusive, hence the + 1: differences in columns 5 to 20 of rows
    // 10 to 12 give x 5, y 10, width 16, height 3.
    return y0 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// The comparison is exact, case included, and the first match wins.
const char* findByFileName (const PictureSource& source, const juce::String& name, int& bytes)
{
    for (int i = 0; i < source.size(); ++i)
        if (source.fileName (i) == name)
            return source.data (i, bytes);
    bytes = 0;
    return nullptr;
}
} // namespace

// The function-local static is built once, even when threads race for it, and every later call
// shares that object.
std::shared_ptr<const PictureSource> PictureSource::embedded()
{
    static const auto pictures = std::make_shared<const EmbeddedPictures>();
    return pictures;
}

/** Decodes every strip of the source into a map of its own and posts it to the message thread. Touches no member
    of the store: the store pointer travels only to be used on the message thread while `alive` says it exists. */
class PickerLoops::Decoder final : public juce::Thread
{
public:
    // Copies the shared flag and shares ownership of the source, so neither depends on the store's
    // lifetime once the thread runs.
    Decoder (PickerLoops& ownerToUse, std::shared_ptr<const PictureSource> sourceToUse)
        : juce::Thread ("Picker loops"), owner (&ownerToUse), alive (ownerToUse.alive), source (std::move (sourceToUse))
    {
    }

    void run() override
    {
        // Held by shared pointer so that the lambda posted below can be copied without copying the
        // map, yet can still move the contents out at the end.
        auto map = std::make_shared<LoopMap>();
        for (int i = 0; i < source->size(); ++i)
        {
            if (threadShouldExit())
                return;
            const auto name = source->fileName (i);
            // The stills sheet is skipped because loadStills() slices it separately on the message
            // thread.
            if (! name.endsWithIgnoreCase (".png") || name == "stills.png")
                continue;
            int bytes = 0;
            const auto* data = source->data (i, bytes);
            if (data == nullptr)
                continue;
            // A strip that fails to decode arrives as an invalid image and gives an empty loop. It
            // is left out, so findLoop() answers null for it and the other strips still load.
            auto loop = sliceFrameStrip (decodeStrip (data, bytes));
            if (loop.base.empty())
                continue;
            // The key is the file name up to its last dot, and must equal what pictureName()
            // builds or the loop is never found: "x_lp.png" is stored as "x_lp".
            const int dot = name.lastIndexOfChar ('.');
            (*map)[dot < 0 ? name : name.substring (0, dot)] = std::move (loop);
        }
        if (threadShouldExit())
            return;
        // The flag is tested when the lambda runs, not when it is posted. With the store also
        // destroyed on the message thread, it cannot vanish between the test and deliver().
        juce::MessageManager::callAsync ([target = owner, isAlive = alive, map] {
            if (isAlive->load())
                target->deliver (std::move (*map));
        });
    }

private:
    PickerLoops* const owner;
    const std::shared_ptr<std::atomic<bool>> alive;
    const std::shared_ptr<const PictureSource> source;
};

/** Composes the frames of a list of looks, one look at a time, and posts each look's frames to the message thread.
    Reads only the loops' masks, which stay unchanged while the store holds them; writes nothing of the store. */
class PickerLoops::Composer final : public juce::Thread
{
public:
    // Must run on the message thread, since it reads `changes`. The number is kept so that
    // install() can tell whether the loop addresses in the looks still hold.
    Composer (PickerLoops& ownerToUse, std::vector<DrawnLook> looksToCompose)
        : juce::Thread ("Picker frames"), owner (&ownerToUse), alive (ownerToUse.alive), looks (std::move (looksToCompose)),
          generation (ownerToUse.changes)
    {
    }

    void run() override
    {
        for (const auto& look : looks)
        {
            // A look without a loop has no frames to compose; install() drops its empty result.
            const auto n = look.loop != nullptr ? look.loop->base.size() : 0;
            std::vector<juce::Image> frames;
            frames.reserve (n);
            for (size_t i = 0; i < n; ++i)
            {
                if (threadShouldExit())
                    return;
                frames.push_back (composeFrame (*look.loop, i, look.width, look.height, look.colour, look.current, look.background));
            }
            // Everything is captured by value, because the Composer may already be destroyed when
            // this runs. Posting after each look lets finished looks be used while later ones are
            // still being composed.
            juce::MessageManager::callAsync ([target = owner, isAlive = alive, look, generation = generation,
                                              made = std::make_shared<std::vector<juce::Image>> (std::move (frames)),
                                              cancelled = cancelled] {
                if (isAlive->load() && ! cancelled->load())
                    target->install (look, std::move (*made), generation);
            });
        }
    }

    /** Set when the store stops this run: hand-overs already queued then do nothing. */
    const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);

private:
    PickerLoops* const owner;
    const std::shared_ptr<std::atomic<bool>> alive;
    const std::vector<DrawnLook> looks;
    const int generation;
};

// The static pointer is weak, so it does not keep the store alive: when the last holder lets go,
// the store dies and the next call builds a fresh one. The lock covers both the check and the
// creation, so two callers cannot each make one.
std::shared_ptr<PickerLoops> PickerLoops::instance()
{
    static juce::SpinLock lock;
    static std::weak_ptr<PickerLoops> current;
    const juce::SpinLock::ScopedLockType held (lock);
    if (auto live = current.lock())
        return live;
    auto made = std::make_shared<PickerLoops>();
    current = made;
    return made;
}

PickerLoops::PickerLoops (std::shared_ptr<const PictureSource> sourceToUse)
    : source (std::move (sourceToUse)), alive (std::make_shared<std::atomic<bool>> (true))
{
}

PickerLoops::~PickerLoops()
{
    // Cleared before anything else, so that hand-overs already in the message queue, which outlive
    // this object, do nothing.
    alive->store (false);
    stopTimer();
    stopComposing();
    if (decoder != nullptr)
    {
        // The decoder checks for exit before every strip, so waiting for it is short; a juce::Thread must never be
        // destroyed while it still runs.
        decoder->signalThreadShouldExit();
        decoder->waitForThreadToExit (-1);
        decoder.reset();
    }
}

void PickerLoops::acquire()
{
    // Stills are kept for the store's lifetime, so this normally loads them once; if the sheet
    // could not be used, each later call tries again.
    if (stills.empty())
        loadStills();
    ++users;
    stopTimer();
    if (decoded || decoderRunning())
        return;
    // Only a thread that has ended gets here, so the old object can be destroyed without waiting.
    decoder.reset();
    decoder = std::make_unique<Decoder> (*this, source);
    decoder->startThread (juce::Thread::Priority::low);
}

void PickerLoops::release()
{
    // The count never drops below 0: from 3 it goes to 2, while from 1, or from 0 after a surplus
    // call, it ends at 0 and the purge countdown starts afresh.
    if (users >= 2)
    {
        --users;
        return;
    }
    users = 0;
    // The composer reads masks through plain pointers into the loops, so it is stopped before the
    // timer that will free them is started.
    stopComposing();
    startTimer (purgeDelayMs);
}

void PickerLoops::composeAhead (std::vector<DrawnLook> looks)
{
    // The earlier run has to end before `composer` is reassigned, since that destroys the thread
    // object. It also makes an empty list simply a way to stop.
    stopComposing();
    if (looks.empty())
        return;
    composer = std::make_unique<Composer> (*this, std::move (looks));
    composer->startThread (juce::Thread::Priority::low);
}

void PickerLoops::stopComposing()
{
    if (composer == nullptr)
        return;
    // Two signals are needed: this flag voids looks already posted to the message queue, and the
    // exit request ends the composing itself.
    composer->cancelled->store (true);
    // The composer checks for exit before every frame, so this waits for one frame at most.
    composer->signalThreadShouldExit();
    composer->waitForThreadToExit (-1);
    composer.reset();
}

bool PickerLoops::composing() const { return composer != nullptr && composer->isThreadRunning(); }

// Takes over one look's frames on the message thread. The generation is compared first and the
// test stops there on a mismatch, so a stale loop pointer is never followed: a run started at
// generation 2 is dropped once deliver() or the purge has made it 3.
void PickerLoops::install (const DrawnLook& look, std::vector<juce::Image>&& frames, int generationWhenAsked)
{
    // The loops were freed or replaced meanwhile: the look's loop is gone.
    if (generationWhenAsked != changes || look.loop == nullptr || frames.size() != look.loop->base.size())
        return;
    auto& cache = look.loop->drawn;
    if (! holdsLook (cache, look.width, look.height, look.colour, look.background, look.current, frames.size()))
    {
        // Drawn meanwhile in another look (a hovered tile): what is on screen keeps its frames.
        for (const auto& f : cache.frames)
            if (f.isValid())
                return;
        // Reached only when the cache holds no drawn frame, so nothing in use is lost.
        startLook (cache, look.width, look.height, look.colour, look.background, look.current, frames.size());
    }
    // Only gaps are filled. If frames 0 to 3 were composed by painting in the meantime, they stay
    // as they are, along with pointers to them, and the rest are moved in.
    for (size_t i = 0; i < frames.size(); ++i)
        if (! cache.frames[i].isValid())
            cache.frames[i] = std::move (frames[i]);
}

bool PickerLoops::decoderRunning() const { return decoder != nullptr && decoder->isThreadRunning(); }

void PickerLoops::timerCallback()
{
    // Returns with the timer still running, so the purge is tried again one interval later.
    if (decoderRunning())
        return;
    stopTimer();
    // Frees the masks and the tinted frames cached inside each loop. Addresses from findLoop() and
    // composedFrame() for these loops are dead from here on, which the step in `changes` tells
    // their holders; clearing `decoded` makes the next acquire() decode again.
    loops.clear();
    decoded = false;
    ++changes;
}

void PickerLoops::deliver (LoopMap&& map)
{
    // Any loops held before are destroyed here, so `changes` has to move in the same call.
    loops = std::move (map);
    decoded = true;
    ++changes;
    // A hand-over that lands after the purge while no picker is open would otherwise keep every decoded strip
    // for good; the purge runs again instead.
    if (users == 0 && ! isTimerRunning())
        startTimer (purgeDelayMs);
}

// Answers null until the strips are delivered, and again after a purge. Map entries do not move,
// so the address holds until the map is replaced or cleared; compare generation() before reusing
// one.
const PickerLoops::Loop* PickerLoops::findLoop (int type, int variant) const
{
    const auto found = loops.find (pictureName (type, variant));
    return found == loops.end() ? nullptr : &found->second;
}

const PickerLoops::Loop* PickerLoops::findStill (int type, int variant) const
{
    const auto found = stills.find (pictureName (type, variant));
    return found == stills.end() ? nullptr : &found->second;
}

// Splits the sheet into single-frame loops, so that a still can be drawn by the same calls as a
// moving loop. Frame j belongs to the j-th name of stillNames().
void PickerLoops::loadStills()
{
    int bytes = 0;
    const auto* data = findByFileName (*source, "stills.png", bytes);
    if (data == nullptr)
        return;
    const auto sheet = sliceFrameStrip (decodeStrip (data, bytes));
    const auto& names = stillNames();
    // With a different number of frames the pairing by position could give names the wrong
    // pictures, so no still is taken. For 97 names the sheet must be 97 x 56 = 5432 pixels high.
    if ((int) sheet.base.size() != names.size())
        return;
    for (int j = 0; j < names.size(); ++j)
    {
        Loop still;
        // A juce::Image is a counted reference, so this shares the sheet's frame instead of
        // copying its pixels.
        still.base.push_back (sheet.base[(size_t) j]);
        // Accent masks exist for all frames of the sheet or for none, so one check covers index j.
        if (! sheet.accent.empty())
            still.accent.push_back (sheet.accent[(size_t) j]);
        stills[names[j]] = std::move (still);
    }
    ++changes;
}

juce::String PickerLoops::pictureName (int type, int variant)
{
    static const char* const passes[] = { "_lp", "_bp", "_hp" };
    juce::String key (effectKey (type));
    // Any other variant, such as the -1 used by stillNames(), leaves the plain key: for a key "x",
    // variant 1 gives "x_bp" and -1 gives "x".
    if (variant >= 0 && variant <= 2)
        key << passes[variant];
    return key;
}

const juce::StringArray& PickerLoops::stillNames()
{
    // Built once, in sheet order. Changing the order or the set of types here without changing the
    // sheet shifts names against pictures.
    static const juce::StringArray names = [] {
        juce::StringArray list;
        for (int type = 1; type <= pid::numEffectTypes; ++type)
        {
            // These types take three frames in a row, one per variant: type 1 is frame 0, type 2
            // is frames 1 to 3, type 5 is frames 10 to 12 and type 6 is frame 13.
            if (type == 2 || type == 3 || type == 4 || type == 5 || type == 49)
                for (int v = 0; v < 3; ++v)
                    list.add (pictureName (type, v));
            else
                list.add (pictureName (type, -1));
        }
        return list;
    }();
    return names;
}

// Splits the colour channels into two masks per frame: red becomes the coverage in `base`, green
// the lighter part in `accent`, and blue is ignored. A strip 5600 pixels high gives 100 frames.
PickerLoops::Loop PickerLoops::sliceFrameStrip (const juce::Image& strip)
{
    Loop loop;
    if (! strip.isValid() || strip.getWidth() != frameWidth || strip.getHeight() % frameHeight != 0)
        return loop;
    const int n = strip.getHeight() / frameHeight;
    const juce::Image::BitmapData source (strip, juce::Image::BitmapData::readOnly);
    bool anyAccent = false;
    std::vector<juce::Image> accent;
    for (int f = 0; f < n; ++f)
    {
        // Software images: the decoder slices off the message thread.
        juce::Image base (juce::Image::SingleChannel, frameWidth, frameHeight, true, juce::SoftwareImageType());
        juce::Image light (juce::Image::SingleChannel, frameWidth, frameHeight, true, juce::SoftwareImageType());
        const juce::Image::BitmapData b (base, juce::Image::BitmapData::writeOnly);
        const juce::Image::BitmapData l (light, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < frameHeight; ++y)
        {
            auto* baseRow = b.getLinePointer (y);
            auto* lightRow = l.getLinePointer (y);
            for (int x = 0; x < frameWidth; ++x)
            {
                const auto c = source.getPixelColour (x, frameHeight * f + y);
                baseRow[x * b.pixelStride] = c.getRed();
                lightRow[x * l.pixelStride] = c.getGreen();
                // Green values up to 2 count as none. A single pixel of 3 or more anywhere keeps
                // the accent masks of all frames.
                anyAccent = anyAccent || c.getGreen() > 2;
            }
        }
        loop.base.push_back (std::move (base));
        accent.push_back (std::move (light));
    }
    // So `accent` is either empty or as long as `base`, which loadStills() depends on when
    // indexing it.
    if (anyAccent)
        loop.accent = std::move (accent);
    return loop;
}

juce::Rectangle<int> PickerLoops::frameBox (juce::Rectangle<float> picture)
{
    // 44 e x 28 e, e = picture height / 24, centred on the picture, taken to whole pixels.
    const float e = picture.getHeight() / 24.0f;
    // The box is taller than the picture, 28 e against 24 e, and so overhangs it above and below.
    // A 200 x 72 picture at (10, 10) has e = 3 and gives a 132 x 84 box at (44, 4).
    return { juce::roundToInt (picture.getX() + (picture.getWidth() - 44.0f * e) * 0.5f),
             juce::roundToInt (picture.getY() + (picture.getHeight() - 28.0f * e) * 0.5f), juce::roundToInt (44.0f * e),
             juce::roundToInt (28.0f * e) };
}

void PickerLoops::drawLoopFrame (juce::Graphics& g, const Loop& loop, int frame, juce::Rectangle<float> picture,
                                 juce::Colour colour, bool current, juce::Colour background,
                                 std::optional<juce::Rectangle<int>> within)
{
    const auto box = frameBox (picture);
    const auto* composed = composedFrame (loop, frame, box.getWidth(), box.getHeight(), colour, current, background);
    if (composed == nullptr)
        return;
    const auto& image = *composed;
    // Only the part inside the clip: drawn at the clip's own size, JUCE's blit needs no edge-table cut-outs.
    auto visible = box.getIntersection (g.getClipBounds());
    // `within` is in the same coordinates as the picture. A rectangle from changedPart() is
    // relative to the frame box, so it has to be moved by the box's position before it is passed
    // here.
    if (within.has_value())
        visible = visible.getIntersection (*within);
    // A partly visible box draws just that section: with the box at (44, 4) and a visible area
    // starting at (50, 10), the section starts at (6, 6) in the image.
    if (visible == box)
        g.drawImageAt (image, box.getX(), box.getY());
    else if (! visible.isEmpty())
        g.drawImageAt (image.getClippedImage (visible - box.getPosition()), visible.getX(), visible.getY());
}

// Each loop caches one look at a time, so asking for another size, colour or state drops all
// frames of the previous one. The returned pointer is good only until that happens or the loop is
// freed.
const juce::Image* PickerLoops::composedFrame (const Loop& loop, int frame, int w, int h, juce::Colour colour, bool current,
                                               juce::Colour background)
{
    const int n = (int) loop.base.size();
    if (n == 0 || w <= 0 || h <= 0)
        return nullptr;
    auto& cache = loop.drawn;
    if (! holdsLook (cache, w, h, colour, background, current, loop.base.size()))
        startLook (cache, w, h, colour, background, current, loop.base.size());

    // Adding n before the second remainder brings negative frames into range: with n = 100, frame
    // -1 becomes 99 and frame 205 becomes 5.
    const auto index = (size_t) ((n + frame % n) % n);
    auto& image = cache.frames[index];
    if (! image.isValid())
        image = composeFrame (loop, index, w, h, colour, current, background);
    return &image;
}

// An empty rectangle and no value mean different things: the first says that nothing needs
// redrawing, as when `from` equals `to`, the second that the answer is unknown.
std::optional<juce::Rectangle<int>> PickerLoops::changedPart (const DrawnLook& look, int from, int to)
{
    if (look.loop == nullptr || from < 0 || to < from)
        return std::nullopt;
    const auto n = (int) look.loop->base.size();
    auto& cache = look.loop->drawn;
    if (n == 0 || to - from >= n
        || ! holdsLook (cache, look.width, look.height, look.colour, look.background, look.current, (size_t) n))
        return std::nullopt;
    if (cache.differences.size() != (size_t) n)
        cache.differences.assign ((size_t) n, std::nullopt);
    // An empty rectangle adds nothing to a union, so starting from one does not pull in the box's
    // corner.
    juce::Rectangle<int> changed;
    for (int f = from + 1; f <= to; ++f)
    {
        // Each step compares a frame with its predecessor, wrapping at the end: with n = 100,
        // going from 98 to 101 uses the pairs 98-99, 99-0 and 0-1.
        const auto index = (size_t) (f % n), before = (size_t) ((f - 1) % n);
        // Taken by reference so that the result is kept in the cache and each pair is compared
        // only once per look.
        auto& known = cache.differences[index];
        if (! known.has_value())
        {
            if (! cache.frames[before].isValid() || ! cache.frames[index].isValid())
                return std::nullopt;
            known = differingPart (cache.frames[before], cache.frames[index]);
        }
        changed = changed.getUnion (*known);
    }
    return changed;
}

juce::Image PickerLoops::composeFrame (const Loop& loop, size_t index, int w, int h, juce::Colour colour, bool current,
                                      juce::Colour background)
{
    if (index >= loop.base.size() || w <= 0 || h <= 0)
        return {};
    // Width and height scale separately, so the frame fills the box even after rounding; a 132 x
    // 84 box scales both by 1.5.
    const auto transform = juce::AffineTransform::scale ((float) w / (float) frameWidth, (float) h / (float) frameHeight);
    // A background that is not fully opaque is not painted at all; the image then starts cleared
    // and keeps an alpha channel for whatever lies beneath.
    juce::Image image (background.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics composed (image);
    if (background.isOpaque())
        composed.fillAll (background);
    composed.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    composed.setColour (colour);
    // The last argument makes JUCE use the image as a mask for the current colour, so setColour()
    // has to come before each of these draws.
    composed.drawImageTransformed (loop.base[index], transform, true);
    // The index test also covers loops without accent masks, where the list is empty.
    if (! current && index < loop.accent.size())
    {
        composed.setColour (juce::Colours::white);
        composed.drawImageTransformed (loop.accent[index], transform, true);
    }
    return image;
}

// Finds the symbol that shares the file name's position in the lists and fetches its data. The
// match is case-sensitive, and fileName must not be null because it goes straight to strcmp.
const char* PickerLoops::resourceByFileName (const char* fileName, int& bytes)
{
    for (int i = 0; i < PickerPictures::namedResourceListSize; ++i)
        if (std::strcmp (PickerPictures::originalFilenames[i], fileName) == 0)
            return getNamedResource (PickerPictures::namedResourceList[i], bytes);
    bytes = 0;
    return nullptr;
}

// A null or unlisted name ends with null and bytes set to 0, so callers may test either one.
const char* PickerLoops::getNamedResource (const char* symbolName, int& bytes)
{
    // The generated lookup goes by the name's hash alone, so a name that is not in the list but collides with one
    // would get that one's data: only names in the list reach it.
    if (symbolName != nullptr)
        for (int i = 0; i < PickerPictures::namedResourceListSize; ++i)
            if (std::strcmp (PickerPictures::namedResourceList[i], symbolName) == 0)
                return PickerPictures::getNamedResource (symbolName, bytes);
    bytes = 0;
    return nullptr;
}
} // namespace lumvar::ui
