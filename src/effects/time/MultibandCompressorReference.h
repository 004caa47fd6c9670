#pragma once

#include "effects/ExactLevelsReference.h"
#include "effects/time/MultibandCompressor.h"

namespace lumvar
{
using MultibandCompressorReference = ExactLevelsReference<MultibandCompressor>;
} // namespace lumvar
