/*
 * Chooses which instruction-set build runKernel dispatches to and holds it in one process-wide
 * atomic, kernelchoice::current. The environment and the processor set it at load; forceKernel
 * replaces it after a support check, and releaseKernel computes it again. Relaxed order is enough,
 * since the value publishes no other data.
 */
#include "dsp/Kernels.h"

#include <cstdlib>
#include <cstring>

namespace lumvar
{
namespace
{
Kernel chosenAtStart() noexcept
{
    // The widest supported kernel no wider than the one named.
    Kernel named = Kernel::avx512;
    // An unset or unknown name leaves avx512, so the search below starts from the widest.
    if (const char* e = std::getenv ("LUMVARA_KERNEL"))
        for (auto k : allKernels)
            if (std::strcmp (e, kernelName (k)) == 0)
                named = k;
    // Needs Kernel's values to run from narrowest to widest: avx512 (2) on a processor with only
    // x86-64-v3 fails its check and falls to avx2 (1).
    for (int k = (int) named; k > 0; --k)
        if (kernelSupported ((Kernel) k))
            return (Kernel) k;
    return Kernel::baseline;
}
} // namespace

namespace kernelchoice
{
// Set while the library loads, before any audio runs.
std::atomic<Kernel> current { chosenAtStart() };
}

const char* kernelName (Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Kernel::avx2: return "avx2";
        case Kernel::avx512: return "avx512";
        case Kernel::baseline: break;
    }
    return "baseline";
}

bool kernelSupported (Kernel kernel) noexcept
{
#if LUMVARA_KERNEL_TARGETS
    __builtin_cpu_init();   // valid before the runtime's own constructors ran too
    switch (kernel)
    {
        case Kernel::baseline: return true;
        case Kernel::avx2: return __builtin_cpu_supports ("x86-64-v3");
        case Kernel::avx512: return __builtin_cpu_supports ("x86-64-v4");
    }
    return false;
#else
    return kernel == Kernel::baseline;
#endif
}

Kernel bestKernel() noexcept
{
    for (auto k : { Kernel::avx512, Kernel::avx2 })
        if (kernelSupported (k))
            return k;
    return Kernel::baseline;
}

bool forceKernel (Kernel kernel) noexcept
{
    if (! kernelSupported (kernel))
        return false;
    kernelchoice::current.store (kernel, std::memory_order_relaxed);
    return true;
}

void releaseKernel() noexcept { kernelchoice::current.store (chosenAtStart(), std::memory_order_relaxed); }
} // namespace lumvar
