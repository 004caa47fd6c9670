#include "ui/look/LookAndFeel.h"

namespace lumvar::ui
{
LookAndFeel::LookAndFeel() = default;
LookAndFeel::~LookAndFeel() = default;
} // namespace lumvar::ui
