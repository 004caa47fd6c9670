#pragma once

// What the effect panel places and draws with, in one spot: the switches, value tag, badges and route menu,
// the look-and-feel's accent, hint, fade and background helpers, and the live modulation ring.

#include "ui/look/Accent.h"
#include "ui/look/HoverFades.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/MenuHints.h"
#include "ui/modulation/ModRing.h"
#include "ui/panel/ModBadges.h"
#include "ui/panel/RouteMenu.h"
#include "ui/panel/SegmentedSwitch.h"
#include "ui/panel/ValueTag.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
using PanelModRing = ModRing;
} // namespace lumvar::ui
