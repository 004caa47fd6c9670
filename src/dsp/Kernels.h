#pragma once

#include <atomic>
#include <type_traits>

// The one fast-path layer: which instruction-set build of a kernel runs, and how a function gets those builds.
//
// A kernel is a function built once per instruction set: the baseline (x86-64, or whatever the target is), 256-bit
// (x86-64-v3: AVX2, FMA) and 512-bit (x86-64-v4: AVX-512). One choice, read by every kernel at its call, picks
// the build: the best the processor runs, unless the LUMVARA_KERNEL environment variable (baseline, avx2, avx512)
// or a test (ScopedKernel) forces a lower one. Explicit dispatch rather than load-time resolvers, so the choice can
// be forced and sanitized builds run every build too.
//
// Declaring one: the function's body becomes a lambda handed to runKernel, capturing the function's by-value
// parameters by value and the rest by reference,
//
//     void Thing::run (float* x, int n, const Settings& s) noexcept
//     {
//         runKernel ([&, x, n] (auto kernel) { ... });
//     }
//
// and runKernel inlines it into one target build per instruction set. A value captured by reference lives in the
// caller's frame, so the build must read it again after every store that might alias it, which stops loops from
// vectorising; by value it is the build's own. The inlining rule: each wider build is flattened, so the body and
// whatever it calls that the source defines are inlined into it; a call into another source runs that source's
// baseline code. A body left to the vectoriser is not marked always_inline: GCC 12 then inlines it too early for
// the vectoriser, which leaves its loops scalar in the wider builds; one written in lane types is
// (LUMVARA_LANES_BODY below). The one target spelling is arch=
// x86-64-vN: a function built for another architecture (arch=haswell, say) inlines nothing of the baseline's.
// `kernel` is a KernelTag whose `value` is the build's Kernel, for bodies that pick a vector width or a
// hand-written path at compile time; a body may also take no argument.
//
// Sources holding kernels are listed with lumvara_kernel_sources (src/dsp/Kernels.cmake): no contraction into fused
// multiply-adds, so every build gives the baseline's floats unless the source writes a fused step itself.

#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
    #define LUMVARA_KERNEL_TARGETS 1
    #define LUMVARA_TARGET_AVX2 __attribute__ ((target ("arch=x86-64-v3")))
    #define LUMVARA_TARGET_AVX512 __attribute__ ((target ("arch=x86-64-v4")))
#else
    #define LUMVARA_KERNEL_TARGETS 0
    #define LUMVARA_TARGET_AVX2
    #define LUMVARA_TARGET_AVX512
#endif

// For a body whose loops are written in lane types and forcedinline helpers (nothing left to the vectoriser):
// flatten does not inline such a body into the builds, so it is marked always inlined instead.
#define LUMVARA_LANES_BODY __attribute__ ((always_inline))

namespace lumvar
{
enum class Kernel { baseline, avx2, avx512 };

inline constexpr Kernel allKernels[] = { Kernel::baseline, Kernel::avx2, Kernel::avx512 };

template <Kernel K>
struct KernelTag
{
    static constexpr Kernel value = K;
};

/** "baseline", "avx2", "avx512". */
const char* kernelName (Kernel kernel) noexcept;

/** Whether this build has the kernel and the processor (and its system) runs it. */
bool kernelSupported (Kernel kernel) noexcept;

/** The widest kernel the processor runs. */
Kernel bestKernel() noexcept;

namespace kernelchoice
{
extern std::atomic<Kernel> current;
}

/** The build every kernel runs now. */
inline Kernel activeKernel() noexcept { return kernelchoice::current.load (std::memory_order_relaxed); }

/** Makes every kernel run the given build from now on; false (and no change) where it is not supported. */
bool forceKernel (Kernel kernel) noexcept;

/** Back to the build chosen at start: the best one, or the one LUMVARA_KERNEL names where supported. */
void releaseKernel() noexcept;

/** Forces a kernel for its lifetime (tests); supported() says whether it took. */
class ScopedKernel
{
public:
    explicit ScopedKernel (Kernel kernel) noexcept : previous (activeKernel()), taken (forceKernel (kernel)) {}
    ~ScopedKernel() { forceKernel (previous); }
    ScopedKernel (const ScopedKernel&) = delete;
    ScopedKernel& operator= (const ScopedKernel&) = delete;
    bool supported() const noexcept { return taken; }

private:
    Kernel previous;
    bool taken;
};

namespace kernelbuilds
{
template <Kernel K, typename Body>
__attribute__ ((always_inline)) inline decltype (auto) call (Body& body)
{
    if constexpr (std::is_invocable_v<Body&, KernelTag<K>>)
        return body (KernelTag<K> {});
    else
        return body();
}

#if LUMVARA_KERNEL_TARGETS
// The body comes by value: what it captures by value is then the build's own, kept in registers rather than
// read again through a pointer after every store that might alias it. Each build is flattened: everything the
// body calls whose definition the source sees is inlined into it and built for its instruction set.
template <typename Body>
LUMVARA_TARGET_AVX512 __attribute__ ((noinline, flatten)) decltype (auto) avx512 (Body body)
{
    return call<Kernel::avx512> (body);
}

template <typename Body>
LUMVARA_TARGET_AVX2 __attribute__ ((noinline, flatten)) decltype (auto) avx2 (Body body)
{
    return call<Kernel::avx2> (body);
}
#endif
} // namespace kernelbuilds

/** Runs body as the active kernel's build (see above). */
template <typename Body>
__attribute__ ((always_inline)) inline decltype (auto) runKernel (Body&& body)
{
#if LUMVARA_KERNEL_TARGETS
    switch (activeKernel())
    {
        case Kernel::avx512: return kernelbuilds::avx512 (body);
        case Kernel::avx2: return kernelbuilds::avx2 (body);
        case Kernel::baseline: break;
    }
#endif
    return kernelbuilds::call<Kernel::baseline> (body);
}
} // namespace lumvar
