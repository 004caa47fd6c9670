#pragma once

#include "dsp/Biquad.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <type_traits>

// Wide lanes pass only between inlined functions, so GCC's note on their calling convention does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lumvar
{
/** Whether a bank passes its input through unchanged as it is now: only a BypassingSectionBank knows. */
template <typename Bank>
inline bool sectionIsFlat (const Bank&) noexcept
{
    return false;
}

template <typename T, int channels>
inline bool sectionIsFlat (const BypassingSectionBank<T, channels>& s) noexcept
{
    return s.flat;
}

/** After a run: a bypassing bank designed as the identity becomes flat once its state has drained. */
template <typename Bank>
inline void sectionRan (Bank&) noexcept
{
}

template <typename T, int channels>
inline void sectionRan (BypassingSectionBank<T, channels>& s) noexcept
{
    if (s.identity)
        s.flat = s.drained();
}

/**
    Chains of sections run on `lanes` signals at once: lane l runs the sections added to it, in order, each one
    channel of a SectionBank, so that independent chains (channels, loops) share one vector step. A stage holds
    one section of every lane as a Biquad (or FirstOrder) of lanes, so per lane the arithmetic is the bank's own,
    in the same order; a lane with nothing at some stage, or a flat bank, passes through an identity.
*/
template <typename Bank, int lanes, int capacity>
struct SectionLaneChain
{
    using V = FloatLanes<lanes>;

    /** Starts a new set of chains; add() sections to the lanes in order, then run. */
    void begin() noexcept
    {
        for (auto& n : length)
            n = 0;
    }

    void add (int lane, Bank& s, int ch) noexcept
    {
        auto& n = length[lane];
        if (n < capacity)
            list[lane][n] = &s, channel[lane][n] = ch, ++n;
    }

    template <std::size_t count>
    void add (int lane, SectionChain<Bank, count>& c, int ch) noexcept
    {
        for (int i = 0; i < c.count; ++i)
            add (lane, c.sections[(std::size_t) i], ch);
    }

    /** The lanes' sections over v[0..n), their state written back to the banks. */
    __attribute__ ((always_inline)) void run (V* v, int n) noexcept
    {
        load();
        for (int j = 0; j < stages; j += 4)
        {
            const int count = std::min (stages - j, 4);
            bool firstOrder = true;
            for (int k = j; k < j + count; ++k)
                firstOrder = firstOrder && stage[k].firstOrder;
            switch (firstOrder ? -count : count)
            {
                case -1: runGroup<1, true> (stage + j, v, n); break;
                case -2: runGroup<2, true> (stage + j, v, n); break;
                case -3: runGroup<3, true> (stage + j, v, n); break;
                case -4: runGroup<4, true> (stage + j, v, n); break;
                case 1: runGroup<1, false> (stage + j, v, n); break;
                case 2: runGroup<2, false> (stage + j, v, n); break;
                case 3: runGroup<3, false> (stage + j, v, n); break;
                default: runGroup<4, false> (stage + j, v, n); break;
            }
        }
        store();
    }

private:
    static constexpr std::size_t laneCount = (std::size_t) lanes, depth = (std::size_t) capacity;

    struct Stage
    {
        Biquad<V> section;
        Bank* owner[laneCount];
        int channel[laneCount];
        bool firstOrder;   // b2 = a2 = 0 and s2 = 0 in every lane: s2 stays a zero
    };

    Bank* list[laneCount][depth] {};
    int channel[laneCount][depth] {};
    int length[laneCount] {};
    Stage stage[depth];
    int stages = 0;

    void load() noexcept
    {
        stages = 0;
        const int deepest = *std::max_element (length, length + lanes);
        for (int j = 0; j < deepest; ++j)
        {
            Stage& st = stage[stages];
            Biquad<V>& q = st.section;
            bool any = false;
            for (int l = 0; l < lanes; ++l)
            {
                Bank* s = j < length[l] ? list[l][j] : nullptr;
                if (s != nullptr && sectionIsFlat (*s))
                    s = nullptr;   // passes samples through unchanged
                st.owner[l] = s;
                if (s == nullptr)
                {
                    q.b0[l] = 1.0f, q.b1[l] = q.b2[l] = q.a1[l] = q.a2[l] = q.s1[l] = q.s2[l] = 0.0f;
                    continue;
                }
                const int ch = channel[l][j];
                st.channel[l] = ch;
                q.b0[l] = s->b0, q.b1[l] = s->b1, q.b2[l] = s->b2, q.a1[l] = s->a1, q.a2[l] = s->a2;
                q.s1[l] = s->s1[ch], q.s2[l] = s->s2[ch];
                any = true;
            }
            if (any)
            {
                st.firstOrder = allLanes ((q.b2 == 0.0f) & (q.a2 == 0.0f) & (q.s2 == 0.0f));
                ++stages;
            }
        }
    }

    void store() noexcept
    {
        for (int j = 0; j < stages; ++j)
            for (int l = 0; l < lanes; ++l)
                if (Bank* s = stage[j].owner[l])
                {
                    const int ch = stage[j].channel[l];
                    s->s1[ch] = stage[j].section.s1[l], s->s2[ch] = stage[j].section.s2[l];
                    sectionRan (*s);
                }
    }

    /*
        Up to four stages per pass over the samples, their states in registers, so their recurrences overlap.
        First-order stages run as FirstOrder, which leaves out the zero s2 that would be added to s1: one addition
        off the recurrence that changes nothing but the sign of a zero s1.
    */
    template <std::size_t count, bool firstOrder>
    __attribute__ ((always_inline)) static void runGroup (Stage* st, V* v, int n) noexcept
    {
        std::conditional_t<firstOrder, FirstOrder<V>, Biquad<V>> s[count];
        for (std::size_t j = 0; j < count; ++j)
        {
            const Biquad<V>& q = st[j].section;
            if constexpr (firstOrder)
                s[j].setCoefficients (q.b0, q.b1, q.a1), s[j].s = q.s1;
            else
                s[j] = q;
        }
        for (int i = 0; i < n; ++i)
        {
            V x = v[i];
            for (std::size_t j = 0; j < count; ++j)
                x = s[j].process (x);
            v[i] = x;
        }
        for (std::size_t j = 0; j < count; ++j)
        {
            if constexpr (firstOrder)
                st[j].section.s1 = s[j].s;
            else
                st[j].section.s1 = s[j].s1, st[j].section.s2 = s[j].s2;
        }
    }
};
} // namespace lumvar

#pragma GCC diagnostic pop
