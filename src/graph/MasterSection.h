#pragma once

#include "processor/ParameterHelpers.h"

namespace lumvar
{
/** The last stage of the signal path: master drive, compressor, output gain, Clean Bass and master mix. */
class MasterSection
{
public:
    /** The fourteen master parameters of the host layout, "magnitude" last. */
    static void addParameters (params::Layout&);
};
} // namespace lumvar
