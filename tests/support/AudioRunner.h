#pragma once

#include "processor/LumvarAudioProcessor.h"
#include "support/ProcessorRig.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <functional>
#include <thread>

namespace lumvar::test
{
/** Plays a 440 Hz sine through the processor at the pace of real time until destroyed, on a thread of its own as
    a host's audio thread would. The amplitude may follow the block count. By default every block holds the same
    samples, so block peaks repeat exactly; a continuous sine runs on across blocks, as real audio would, and its
    peaks vary a little from block to block. */
struct AudioRunner
{
    explicit AudioRunner (LumvarAudioProcessor& proc, std::function<float (int block)> gainOfBlock = {},
                          bool continuousSine = false)
        : p (proc), gain (std::move (gainOfBlock)), continuous (continuousSine)
    {
        p.setRateAndBufferSizeDetails (48000.0, 512);
        p.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { run(); });
    }
    ~AudioRunner()
    {
        stop = true;
        thread.join();
        p.releaseResources();
    }
    void run()
    {
        const int inputs = p.getTotalNumInputChannels();
        auto signal = makeSignal (Signal::sine, 512, 48000.0, 440.0, 0.5f, inputs);
        double phase = 0.0;
        juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        while (! stop)
        {
            buffer.clear();
            const float g = gain ? gain (blocks.load()) : 1.0f;
            if (continuous)
                for (int i = 0; i < 512; ++i, phase += 440.0 / 48000.0)
                    for (int ch = 0; ch < inputs; ++ch)
                        signal.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * (phase - std::floor (phase))));
            for (int ch = 0; ch < signal.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, signal.getReadPointer (ch), 512, g);
            p.processBlock (buffer, midi);
            midi.clear();
            ++blocks;
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    }
    LumvarAudioProcessor& p;
    std::function<float (int)> gain;
    bool continuous;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace lumvar::test
