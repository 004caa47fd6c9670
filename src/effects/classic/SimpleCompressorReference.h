#pragma once

#include "effects/ExactLevelsReference.h"
#include "effects/classic/SimpleCompressor.h"

namespace lumvar
{
using SimpleCompressorReference = ExactLevelsReference<SimpleCompressor>;
} // namespace lumvar
