#include "effects/character/TwinFilterCascade.h"

#include <algorithm>
#include <type_traits>

namespace lumvar
{
void runCascade (CascadeState& state, const float* in, float* out, int len, const CascadeCoefficients* c,
                 const float* trim, const float* makeUp, int stages, int shape, float clip, bool leak) noexcept
{
    const auto each = [&] (auto shapeOf, auto stagesOf)
    {
        for (int r = 0, i0 = 0; i0 < len; ++r, i0 += cascadeRun)
        {
            const int end = std::min (i0 + cascadeRun, len);
            const auto cr = c[r];
            const float tr = trim[r], mr = makeUp[r];
            for (int i = i0; i < end; ++i)
                out[i] = processCascadeOf<decltype (shapeOf)::value> (state, in[i] * tr, cr, decltype (stagesOf)::value,
                                                                      clip, leak)
                         * mr;
        }
    };
    const auto withStages = [&] (auto shapeOf)
    {
        switch (stages)
        {
            case 1:  each (shapeOf, std::integral_constant<int, 1>()); break;
            case 2:  each (shapeOf, std::integral_constant<int, 2>()); break;
            case 3:  each (shapeOf, std::integral_constant<int, 3>()); break;
            default: each (shapeOf, std::integral_constant<int, 4>()); break;
        }
    };
    switch (shape)
    {
        case lowPassShape:   withStages (std::integral_constant<int, lowPassShape>()); break;
        case bandPassShape:  withStages (std::integral_constant<int, bandPassShape>()); break;
        case highPassShape:  withStages (std::integral_constant<int, highPassShape>()); break;
        default:             withStages (std::integral_constant<int, bandRejectShape>()); break;
    }
}
} // namespace lumvar
