#pragma once

#include "modulation/Sequencer.h"

#include <initializer_list>

namespace lumvar::test
{
/** A row added to a bare sequencer, with the kind and length a test needs. */
inline int addTestRow (Sequencer& seq, const juce::String& dest, bool gate, int length)
{
    const int row = seq.addRow (dest, -1);
    auto r = seq.getRow (row);
    r.gate = gate;
    r.length = length;
    seq.setRow (row, r, -1);
    return row;
}

/** The steps that are on (above 0.5) among the first n. */
inline std::vector<int> onSteps (const Sequencer::Row& r, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        if (r.steps[(size_t) i] > 0.5f)
            out.push_back (i);
    return out;
}

inline void setCells (Sequencer& seq, int row, std::initializer_list<int> on)
{
    for (int i = 0; i < Sequencer::maxSteps; ++i)
        seq.setStepValue (row, i, 0.0f);
    for (int i : on)
        seq.setStepValue (row, i, 1.0f);
}
} // namespace lumvar::test
