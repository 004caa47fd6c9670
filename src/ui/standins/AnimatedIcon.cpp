/*
 * Gives a null icon for every type and slot, whatever the arguments.
 */
#include "ui/standins/AnimatedIcon.h"

namespace lumvar::ui
{
std::unique_ptr<AnimatedIcon> makeIcon (int, int, juce::AudioProcessorValueTreeState&, ModulationEngine&)
{
    return {};
}
} // namespace lumvar::ui
