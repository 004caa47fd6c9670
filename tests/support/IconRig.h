#pragma once

#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/ProcessorRig.h"
#include "ui/icons/AnimatedIcon.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace lumvar::test
{
/** A processor's trees and its real modulation engine, with the rig writing by hand what the audio side would
    publish (targets' display values, slot indicators and levels, the transport), and pictures painted into
    software images. Geometry is checked with coverage probes, never against golden images. */
class IconRig
{
public:
    explicit IconRig (int slotIndex = 0) : slot (slotIndex) {}

    std::unique_ptr<ui::AnimatedIcon> make (int type) { return ui::makeIcon (type, slot, p.effectTree, p.modulation); }

    juce::String id (int type, const juce::String& name) const { return effectParamPrefix (slot, (EffectType) type) + name; }

    /** Sets a parameter as the host would, and its target's display value with it, as an unmodulated pass would. */
    void set (int type, const juce::String& name, float value)
    {
        const auto full = id (type, name);
        setParameter (p, full, value);
        if (auto* display = p.modulation.displayValuePointer (full))
            display->store (parameterValue (p, full), std::memory_order_relaxed);
    }
    /** The display value alone: the parameter as modulated. */
    void setDisplay (int type, const juce::String& name, float value)
    {
        auto* display = p.modulation.displayValuePointer (id (type, name));
        ASSERT_NE (display, nullptr) << id (type, name);
        display->store (value, std::memory_order_relaxed);
    }
    void setStereo (int type, const juce::String& name, float left, float right)
    {
        auto* pair = p.modulation.stereoValues (id (type, name));
        ASSERT_NE (pair, nullptr) << id (type, name);
        (*pair)[0].store (left, std::memory_order_relaxed);
        (*pair)[1].store (right, std::memory_order_relaxed);
    }
    void setIndicator (int index, float value)
    {
        p.modulation.indicators[(size_t) slot].values[(size_t) index].store (value, std::memory_order_relaxed);
    }
    void setLevels (float inDb, float outDb)
    {
        auto& l = p.modulation.levels[(size_t) slot];
        l.inputDb.store (inDb, std::memory_order_relaxed);
        l.outputDb.store (outDb, std::memory_order_relaxed);
    }
    void setTempo (double bpm, bool playing = false, std::optional<double> ppq = {})
    {
        p.tempo.bpm.store (bpm);
        p.tempo.playing.store (playing);
        p.tempo.ppqValid.store (ppq.has_value());
        p.tempo.ppq.store (ppq.value_or (0.0));
    }

    /** Ticks frames at dt; how many of them asked for a repaint. */
    static int tick (ui::AnimatedIcon& icon, int frames, float dt = 1.0f / 60.0f)
    {
        int repaints = 0;
        for (int i = 0; i < frames; ++i)
            repaints += icon.tick (dt) ? 1 : 0;
        return repaints;
    }
    /** Ticks until a frame asks for no repaint; false when it is still moving after maxFrames. */
    static bool settle (ui::AnimatedIcon& icon, int maxFrames = 600, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < maxFrames; ++i)
            if (! icon.tick (dt))
                return true;
        return false;
    }

    /** The picture painted into a transparent w x h image filling it, in opaque white unless told. */
    static juce::Image paint (ui::AnimatedIcon& icon, int w, int h, juce::Colour colour = juce::Colours::white)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        icon.paint (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), colour);
        return image;
    }

    /** The image on black, kept as a CI artefact. */
    static void saveArtifact (const juce::Image& image, const juce::String& name)
    {
#ifdef LUMVARA_ARTIFACT_DIR
        juce::Image shown (juce::Image::RGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (shown);
            g.fillAll (juce::Colours::black);
            g.drawImageAt (image, 0, 0);
        }
        auto dir = juce::File (LUMVARA_ARTIFACT_DIR).getChildFile ("icons");
        dir.createDirectory();
        auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shown, out);
#else
        juce::ignoreUnused (image, name);
#endif
    }

    LumvarAudioProcessor p;
    const int slot;
};

//==============================================================================
// Coverage probes: what is drawn where, with the tolerance a stroke's anti-aliasing needs.

/** Alpha 0..1 of one pixel; 0 outside the image. */
inline float inkAt (const juce::Image& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.getWidth() || y >= image.getHeight())
        return 0.0f;
    return image.getPixelAt (x, y).getFloatAlpha();
}

/** Some pixel within radius px of (x, y) has at least the given alpha. */
inline bool inkNear (const juce::Image& image, float x, float y, float minAlpha = 0.5f, float radius = 1.5f)
{
    const int r = (int) std::ceil (radius);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
        {
            const int px = (int) std::floor (x) + dx, py = (int) std::floor (y) + dy;
            const float cx = (float) px + 0.5f - x, cy = (float) py + 0.5f - y;
            if (cx * cx + cy * cy <= (radius + 0.71f) * (radius + 0.71f) && inkAt (image, px, py) >= minAlpha)
                return true;
        }
    return false;
}

/** The alpha-weighted centre of the pixels in column x whose alpha is at least minAlpha; NaN when none. */
inline float inkCentreInColumn (const juce::Image& image, int x, float minAlpha = 0.5f, int fromY = 0, int toY = -1)
{
    if (toY < 0)
        toY = image.getHeight();
    double sum = 0.0, weight = 0.0;
    for (int y = fromY; y < toY; ++y)
        if (const float a = inkAt (image, x, y); a >= minAlpha)
        {
            sum += a * ((double) y + 0.5);
            weight += a;
        }
    return weight > 0.0 ? (float) (sum / weight) : std::nanf ("");
}

/** Pixels in the area with at least the given alpha. */
inline int inkCount (const juce::Image& image, juce::Rectangle<int> area, float minAlpha = 0.5f)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += inkAt (image, x, y) >= minAlpha ? 1 : 0;
    return n;
}
} // namespace lumvar::test
