#pragma once

#include "ui/look/ShowingWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <vector>

namespace lumvar
{
struct TempoProvider;
}

namespace lumvar::ui
{
/**
    Pictures the echo chamber of one slot from its parameters, with the effect's own maths: the echoes its
    settings produce on a beat grid (left above the centre line, right below), or the response of its loop-tone
    bands once per echo and once per pass round the loop. Never reads audio; polls the parameters and the tempo
    while on screen and draws again only when one of them changed. Captions, axis labels and the legend need
    70 pixels of height; a lower view draws the bare plots.
*/
class EchoChamberView : public juce::Component, private juce::Timer
{
public:
    struct EchoTap
    {
        float time;          // seconds after the dry sound
        float left, right;   // linear gain in each channel, 0 where the echo is not heard
    };

    struct Taps
    {
        std::vector<EchoTap> taps;
        float span = 0.25f;   // seconds shown
    };

    static constexpr int pollMs = 66;
    static constexpr int tallHeight = 70;
    /** The most work-list entries Single and Dual go through, the most echoes Ping-Pong adds, the most passes
        of a rhythm pattern: strong feedback never runs away. */
    static constexpr int maxLineEntries = 600, maxPingPongEchoes = 255, maxRhythmPasses = 64;

    EchoChamberView (juce::AudioProcessorValueTreeState& effects, TempoProvider& tempo, const juce::String& prefix);
    ~EchoChamberView() override;

    /** The band picture instead of the echoes. */
    void setShowBands (bool show);
    bool showsBands() const noexcept { return showBands; }

    /** The raw value of prefix + id, 0 when the tree has no such parameter. */
    float rawValue (const juce::String& id) const;

    /** The echoes of the current settings at a tempo (already floored at 20) and the time span to show. */
    Taps updateTaps (double bpm) const;
    /** What the tap picture's header says: mode, time and the loss of each repeat. */
    juce::String caption() const;

    void paint (juce::Graphics&) override;

    /** One poll: reads every watched value and repaints when any differs from the last poll. */
    void poll();

private:
    void timerCallback() override { poll(); }
    void followShowing();
    void drawTaps (juce::Graphics&, juce::Rectangle<float> area) const;
    void drawBands (juce::Graphics&, juce::Rectangle<float> area) const;

    /** A watched parameter's value by its place in the watch list, 0 when missing. */
    float value (int index) const noexcept;
    double currentBpm() const noexcept;

    juce::AudioProcessorValueTreeState& effects;
    TempoProvider& tempo;
    juce::String prefix;
    bool showBands = false;
    std::vector<float> lastValues, polled;
    std::vector<const std::atomic<float>*> watched;
    ShowingWatcher showing { *this, [this] { followShowing(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoChamberView)
};
} // namespace lumvar::ui
