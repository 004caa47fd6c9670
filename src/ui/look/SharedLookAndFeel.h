#pragma once

#include "ui/look/LookAndFeel.h"

#include <memory>

namespace lumvar::ui
{
/** The one look-and-feel that every open editor of the process shares. Made on first use and set as the
    process-wide default look-and-feel, so that popup menus, call-outs and tooltips use it; the default is
    cleared, and the instance destroyed, only when its last holder lets go. Message thread. */
std::shared_ptr<LookAndFeel> sharedLookAndFeel();
} // namespace lumvar::ui
