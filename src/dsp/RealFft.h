#pragma once

#include <complex>
#include <memory>

namespace lumvar
{
/**
    A real transform of one power-of-two length on buffers of its own: `timeData` (N samples) to `spectrum`
    (bins 0 to N / 2) and back. With FFTW it runs out of place on aligned buffers, the one layout in which FFTW
    neither copies through scratch buffers nor allocates while it runs; without it, on juce::dsp::FFT in place.
    A forward pass leaves `timeData` undefined, an inverse one `spectrum`: the two may share memory.
*/
class RealFft
{
public:
    RealFft();
    ~RealFft();

    /** Allocates and plans; never on the audio thread. */
    void prepare (int order);

    int size() const noexcept { return n; }
    float* timeData() noexcept { return time; }
    std::complex<float>* spectrum() noexcept { return bins; }
    /** The factor the inverse leaves to the caller: 1 / N, or 1 where the backend scales itself. */
    float inverseGain() const noexcept { return gain; }

    void forward() noexcept;
    void inverse() noexcept;

private:
    struct Backend;
    std::unique_ptr<Backend> backend;
    int n = 0;
    float* time = nullptr;
    std::complex<float>* bins = nullptr;
    float gain = 1.0f;
};
} // namespace lumvar
