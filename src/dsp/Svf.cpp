#include "dsp/Svf.h"
#include "dsp/Lanes.h"

namespace lumvar
{
void TptSection::runPair (TptSection& l, TptSection* r, float* left, float* right, int n) noexcept
{
    if (r == nullptr || right == nullptr)
    {
        l.run (left, n);
        return;
    }
    // Each lane does what run does on its own channel, so the floats are the same; the two recurrences share
    // one chain of operations instead of waiting one after the other.
    using V = FloatLanes4;
    const V cg { l.g, r->g, 0.0f, 0.0f }, cgR { l.gR, r->gR, 0.0f, 0.0f }, ch { l.h, r->h, 0.0f, 0.0f };
    V a { l.s1, r->s1, 0.0f, 0.0f }, b { l.s2, r->s2, 0.0f, 0.0f };
    withType (l.type, [&] (auto t)
    {
        for (int i = 0; i < n; ++i)
        {
            const V y = step<decltype (t)::value> (V { left[i], right[i], 0.0f, 0.0f }, cg, cgR, ch, a, b);
            left[i] = y[0];
            right[i] = y[1];
        }
    });
    l.s1 = a[0];
    l.s2 = b[0];
    r->s1 = a[1];
    r->s2 = b[1];
}
} // namespace lumvar
