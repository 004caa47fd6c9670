#pragma once

#include "processor/ParameterHelpers.h"

namespace lumvar
{
/** One of the two modulation envelopes of a slot (A and B); each is driven by twenty host-visible parameters. */
class SlotEnvelope
{
public:
    /** The fourteen parameters that sit inside the slot's group of the host layout; envelope 0 is A, 1 is B. */
    static void addParameters (params::Layout&, int slot, int envelope);
    /** The six parameters that sit in one block near the end of the host layout. */
    static void addLaterParameters (params::Layout&, int slot, int envelope);

    /** The 38 choices of the envelope rate, shared by every envelope. */
    static const juce::StringArray& rateNames();
};
} // namespace lumvar
