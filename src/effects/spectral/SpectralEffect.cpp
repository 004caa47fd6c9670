#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
juce::NormalisableRange<float> SpectralEffect::centredFrequencyRange (float centre)
{
    return params::centredRange (20.0f, 20000.0f, 0.01f, centre);
}
} // namespace lumvar
