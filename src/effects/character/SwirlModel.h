#pragma once

namespace lumvar
{
/** What the swirl's picture knows of it: the response of a style's wet path, nothing of how it processes. */
struct SwirlModel
{
    /** The magnitude in dB of the style's wet path at atHz, for the picture. Any thread. */
    static float responseCurve (int style, float centreHz, float resonanceKnob, float atHz);
};
} // namespace lumvar
