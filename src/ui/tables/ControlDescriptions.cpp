#include "ui/tables/ControlDescriptions.h"
namespace lumvar::ui { juce::String controlDescription (const juce::String&, const juce::String&) { return {}; } }
