#include "ui/picker/DirectPixels.h"

#include <cstring>

namespace lumvar::ui
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using Renderer = juce::RenderingHelpers::StackBasedLowLevelGraphicsContext<SavedState>;
using Regions = juce::RenderingHelpers::ClipRegions<SavedState>;

/** One row of RGB pixels as opaque ARGB: where both store their bytes in the same order (blue, green, red, then
    alpha), four pixels are three words read and four written. */
void rgbRowToArgb (const juce::uint8* in, juce::uint8* out, int width) noexcept
{
    int x = 0;
   #if JUCE_LITTLE_ENDIAN && ! JUCE_MAC && ! JUCE_ANDROID
    for (; x + 4 <= width; x += 4, in += 12, out += 16)
    {
        juce::uint32 a, b, c;
        std::memcpy (&a, in, 4);
        std::memcpy (&b, in + 4, 4);
        std::memcpy (&c, in + 8, 4);
        const juce::uint32 opaque = 0xff000000u;
        const juce::uint32 four[] = { a | opaque, (a >> 24) | (b << 8) | opaque, (b >> 16) | (c << 16) | opaque, (c >> 8) | opaque };
        std::memcpy (out, four, sizeof (four));
    }
   #endif
    const auto* rgb = reinterpret_cast<const juce::PixelRGB*> (in);
    auto* argb = reinterpret_cast<juce::PixelARGB*> (out);
    for (int k = 0; x < width; ++x, ++k)
        argb[k].set (rgb[k]);
}

// The renderer keeps its state to itself and its subclasses; a pointer to the member reaches it from outside.
struct StateAccess : Renderer
{
    static auto stackMember() noexcept { return &StateAccess::stack; }
};
} // namespace

std::optional<DirectPixels> DirectPixels::of (juce::Graphics& g)
{
    auto* software = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (software == nullptr)
        return std::nullopt;
    const Renderer& renderer = *software;
    const SavedState& state = *(renderer.*StateAccess::stackMember());
    // Anything but a whole-pixel move, a blend below full opacity or a clip that is not made of rectangles is left
    // to JUCE.
    if (! state.transform.isOnlyTranslated || ! state.fillType.isColour() || state.fillType.colour.getAlpha() != 255)
        return std::nullopt;
    const auto* rectangles = dynamic_cast<const Regions::RectangleListRegion*> (state.clip.get());
    const auto format = state.image.getFormat();
    if (rectangles == nullptr || (format != juce::Image::RGB && format != juce::Image::ARGB))
        return std::nullopt;
    DirectPixels pixels;
    pixels.target = state.image;
    pixels.clip = &rectangles->clip;
    pixels.offset = state.transform.offset;
    return pixels;
}

bool DirectPixels::canCopy (const juce::Image& image) noexcept { return image.isValid() && image.getFormat() == juce::Image::RGB; }

void DirectPixels::copy (const juce::Image& source, juce::Point<int> at, juce::Rectangle<int> area) const
{
    jassert (canCopy (source));
    jassert (source.getBounds().contains (area - at) && target.getBounds().contains (area));
    if (area.isEmpty())
        return;
    const int w = area.getWidth();
    // BitmapData wants images it may write to; these handles share the pixels.
    auto in = source;
    auto out = target;
    const juce::Image::BitmapData from (in, area.getX() - at.x, area.getY() - at.y, w, area.getHeight(),
                                        juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (out, area.getX(), area.getY(), w, area.getHeight(), juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        const auto* s = from.getLinePointer (y);
        auto* d = to.getLinePointer (y);
        if (to.pixelFormat == juce::Image::RGB && to.pixelStride == from.pixelStride)
        {
            std::memcpy (d, s, (size_t) (w * from.pixelStride));
        }
        else if (to.pixelFormat == juce::Image::ARGB && to.pixelStride == (int) sizeof (juce::PixelARGB)
                 && from.pixelStride == (int) sizeof (juce::PixelRGB))
        {
            rgbRowToArgb (s, d, w);
        }
        else
        {
            for (int x = 0; x < w; ++x, s += from.pixelStride, d += to.pixelStride)
            {
                const auto& rgb = *reinterpret_cast<const juce::PixelRGB*> (s);
                if (to.pixelFormat == juce::Image::ARGB)
                    reinterpret_cast<juce::PixelARGB*> (d)->set (rgb);
                else
                    reinterpret_cast<juce::PixelRGB*> (d)->set (rgb);
            }
        }
    }
}
} // namespace lumvar::ui
