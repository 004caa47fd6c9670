/*
 * Backs the real transform with FFTW or, without it, juce::dsp::FFT, chosen at compile time.
 * prepare builds a Backend that owns the buffers and plans, then points time and bins into it;
 * forward and inverse work on those buffers alone. They dereference the backend unchecked, so
 * prepare must come first, and pointers taken before a new prepare are dead after it.
 */
#include "dsp/RealFft.h"

#if LUMVARA_FFTW
 #include <fftw3.h>
 #include <mutex>
#else
 #include <juce_dsp/juce_dsp.h>
 #include <vector>
#endif

namespace lumvar
{
#if LUMVARA_FFTW
struct RealFft::Backend
{
    explicit Backend (int size)
        : time (fftwf_alloc_real ((size_t) size)), bins (fftwf_alloc_complex ((size_t) size / 2 + 1))
    {
        std::fill (time, time + size, 0.0f);
        // N / 2 + 1 complex bins are N + 2 floats: size 8 gives 5 bins, 10 floats.
        std::fill (bins[0], bins[0] + (size + 2), 0.0f);
        const std::lock_guard<std::mutex> lock (plannerLock());
        // Estimated, not measured: the same plan, and so the same rounding, on every run.
        forward = fftwf_plan_dft_r2c_1d (size, time, bins, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (size, bins, time, FFTW_ESTIMATE);
    }

    ~Backend()
    {
        {
            // Destroying a plan touches the planner's shared state too, so it takes the same lock.
            const std::lock_guard<std::mutex> lock (plannerLock());
            fftwf_destroy_plan (forward);
            fftwf_destroy_plan (inverse);
        }
        fftwf_free (time);
        fftwf_free (bins);
    }

    // FFTW's planner is not reentrant; transforms prepared on different threads take turns.
    static std::mutex& plannerLock()
    {
        static std::mutex m;
        return m;
    }

    float* time;
    fftwf_complex* bins;
    fftwf_plan forward = nullptr, inverse = nullptr;
};

RealFft::RealFft() = default;
RealFft::~RealFft() = default;

void RealFft::prepare (int order)
{
    n = 1 << order;
    backend.reset();
    backend = std::make_unique<Backend> (n);
    time = backend->time;
    bins = reinterpret_cast<std::complex<float>*> (backend->bins);
    // FFTW scales neither direction, so a round trip returns N times the input.
    gain = 1.0f / (float) n;
}

void RealFft::forward() noexcept { fftwf_execute (backend->forward); }
void RealFft::inverse() noexcept { fftwf_execute (backend->inverse); }
#else
struct RealFft::Backend
{
    // 2 << order is 2N floats, the room JUCE's real transform needs: order 3 gives N = 8 and 16
    // floats.
    explicit Backend (int order) : fft (order), work ((size_t) (2 << order), 0.0f) {}
    juce::dsp::FFT fft;
    std::vector<float> work;   // N samples in, N interleaved complex bins out
};

RealFft::RealFft() = default;
RealFft::~RealFft() = default;

void RealFft::prepare (int order)
{
    n = 1 << order;
    backend = std::make_unique<Backend> (order);
    time = backend->work.data();
    bins = reinterpret_cast<std::complex<float>*> (backend->work.data());
    // JUCE's inverse already divides by N.
    gain = 1.0f;
}

void RealFft::forward() noexcept { backend->fft.performRealOnlyForwardTransform (backend->work.data(), true); }

void RealFft::inverse() noexcept { backend->fft.performRealOnlyInverseTransform (backend->work.data()); }
#endif
} // namespace lumvar
