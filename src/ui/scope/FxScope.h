#pragma once

#include "ui/look/RestingFrames.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/icons/AnimatedIcon.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumvar
{
struct ScopeTap;
}

namespace lumvar::ui
{
/**
    The selected slot's animated picture on a black rounded field, over a live view of the audio leaving the
    slot's effect: nothing ("Off"), its spectrum, a five-second sonogram or a five-second level history. Follows
    the display's vertical blank while it is on screen and feeds from the slot's tap without locking; the tap is
    only fed while a scope is looking at it.
*/
class FxScope : public juce::Component
{
public:
    enum View
    {
        offView = 0,
        spectrumView,
        sonogramView,
        levelView
    };

    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int binCount = fftSize / 2;
    static constexpr int columnCount = 472;
    static constexpr int historyLength = 236;
    static constexpr int sonogramRows = 300;
    /** Spectrum and sonogram keep showing the last window this long after the tap stops, then sink. */
    static constexpr float stallLimitSeconds = 0.15f;

    /** tap and icon may be null; view is clamped to Off .. Level. */
    FxScope (ScopeTap* tap, std::unique_ptr<AnimatedIcon> icon, juce::Colour accent, int view,
             std::function<void (int)> onViewChanged);
    ~FxScope() override;

    /** Shows a view without reporting it (the buttons report through onViewChanged). */
    void setView (int newView);
    int getView() const noexcept { return view; }

    /** One vertical blank at a monotonic time in seconds. */
    void onVBlank (double seconds);
    /** One update, dt seconds after the previous one. */
    void tick (float dt);

    /** A stamp that changes whenever audio or a parameter moves. Given one, the scope stops updating once its
        picture and view have shown nothing moving for a while and the stamp stands still, and goes on at the
        first blank after it moves. */
    void setActivityStamp (std::function<std::uint64_t()> stamp) { frames.stamp = std::move (stamp); }
    bool isResting() const noexcept { return frames.resting(); }

    /** Paints, in the scope's coordinates, what lies behind it. Once given, the scope draws its own corners and
        button row from it and is opaque, so the moving field repaints without the window under it. */
    void setBackdrop (std::function<void (juce::Graphics&)> painter);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where the views draw: the scope without its button row. */
    juce::Rectangle<int> getViewField() const;
    juce::TextButton& getViewButton (int index) { return viewButtons[(size_t) juce::jlimit (0, 3, index)]; }

    // What the views show, as the last update left it.
    float columnLevel (int column) const noexcept { return columns[(size_t) juce::jlimit (0, columnCount - 1, column)]; }
    float getStallSeconds() const noexcept { return stallSeconds; }
    int getSonogramRow() const noexcept { return sonogramRow; }
    const juce::Image& getSonogram() const noexcept { return sonogram; }
    /** History point i, 0 the oldest, in dB. */
    float peakPoint (int i) const noexcept { return peakHistory[historyPlace (i)]; }
    float rmsPoint (int i) const noexcept { return rmsHistory[historyPlace (i)]; }

    /** Where the spectrum curve moved in the last update: all the spectrum view draws again while the picture
        stands still. */
    juce::Rectangle<int> curveChangeArea() const;

    /** The display column whose span holds a frequency, -1 outside 20 Hz .. 20 kHz. */
    static int columnOf (double hz) noexcept;

private:
    struct Analyser
    {
        Analyser();
        /** The spectrum of samples at a sample rate, into bins. */
        void analyse (const float* samples, float sampleRate) noexcept;

        juce::dsp::FFT fft { fftOrder };
        std::vector<float> window, fftData, bins;
        float binHz = 48000.0f / (float) fftSize;
    };

    size_t historyPlace (int i) const noexcept { return (size_t) ((historyIndex + juce::jlimit (0, historyLength - 1, i)) % historyLength); }
    void clicked (int index);
    void followShowing();
    // Each returns whether what its view draws changed.
    bool updateColumns (float dt) noexcept;
    bool updateLevels (std::uint32_t written, float dt) noexcept;
    bool addSonogramRows (int count) noexcept;

    void drawFrequencyGrid (juce::Graphics&, juce::Rectangle<float> field, float opacity, bool onBlack) const;
    static void paintFrequencyGrid (juce::Graphics&, juce::Rectangle<float> field, float opacity);
    void drawSpectrum (juce::Graphics&, juce::Rectangle<float> field);
    void drawSonogram (juce::Graphics&, juce::Rectangle<int> field) const;
    void drawLevels (juce::Graphics&, juce::Rectangle<float> field);

    ScopeTap* tap;
    std::unique_ptr<AnimatedIcon> icon;
    juce::Colour accent;
    int view;
    std::function<void (int)> onViewChanged;
    std::array<juce::TextButton, 4> viewButtons;

    Analyser analyser;
    std::vector<float> samples, columns;
    // Counters of the tap: unsigned, so their differences stay right across the counter's wrap.
    std::uint32_t lastWritePos = 0;
    float stallSeconds = 1.0f;
    std::vector<float> peakHistory, rmsHistory;
    int historyIndex = 0;
    float historyFraction = 0.0f;
    float peakAccumulator = 0.0f, meanSquareAccumulator = 0.0f;
    std::uint32_t lastLevelPos = 0;
    juce::Image sonogram;
    int sonogramRow = 0;
    float sonogramFraction = 0.0f;
    double lastVBlankSeconds = 0.0;
    RestingFrames frames;
    bool drewInTick = false;
    void repaintField (juce::Rectangle<int> field)
    {
        drewInTick = true;
        repaint (field);
    }
    // Whether the scope is on screen costs a round trip to the display server (a minimised window still gets
    // blanks): asked again every so many blanks, and on every change the showing watcher sees.
    static constexpr int showingCheckFrames = 30;
    int framesSinceShowingCheck = 0;
    bool shownAtCheck = false;

    // How many of the newest rows and history points draw just like the one before them (the cleared image and
    // the empty history start uniform): a uniform picture given more of the same needs no drawing.
    int stillRows = sonogramRows - 1, stillPoints = historyLength - 1;

    struct CurveChange
    {
        int firstColumn = 0, lastColumn = 0;
        float low = 0.0f, high = 0.0f;   // display positions, 0 at the bottom of the field, 1 at the top
    } curveChange;

    juce::Path curve, area;   // kept so that drawing reuses their storage

    struct KeptGrid
    {
        juce::Image image;
        juce::Rectangle<int> field;
        float opacity = -1.0f, scale = 0.0f;
        bool onBlack = false;
    };
    mutable KeptGrid grid;
    std::function<void (juce::Graphics&)> backdrop;
    std::unique_ptr<juce::VBlankAttachment> vblank;
    ShowingWatcher showing { *this, [this] { followShowing(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxScope)
};
} // namespace lumvar::ui
