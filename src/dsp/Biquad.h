#pragma once

#include <cstddef>

namespace lumvar
{
/** A section's coefficients as designed, in 64-bit floats, a0 = 1; a section stores them in its own type. */
struct SectionDesign
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** One second-order section with a0 = 1, in transposed direct form II; a new section passes its input. */
template <typename T>
struct Biquad
{
    T b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    T s1 = 0, s2 = 0;

    void setCoefficients (T nb0, T nb1, T nb2, T na1, T na2) noexcept
    {
        b0 = nb0; b1 = nb1; b2 = nb2; a1 = na1; a2 = na2;
    }

    void set (const SectionDesign& d) noexcept { setCoefficients ((T) d.b0, (T) d.b1, (T) d.b2, (T) d.a1, (T) d.a2); }

    /** Copies another section's coefficients, keeping this section's state. */
    void copyCoefficients (const Biquad& other) noexcept
    {
        setCoefficients (other.b0, other.b1, other.b2, other.a1, other.a2);
    }

    T process (T x) noexcept
    {
        const T y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = 0; }
};

/** One section's coefficients over the states of `channels` signals, each run as Biquad runs one. */
template <typename T, int channels>
struct SectionBank
{
    T b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    T s1[channels] {}, s2[channels] {};

    T run (int c, T x) noexcept
    {
        const T y = b0 * x + s1[c];
        s1[c] = b1 * x - a1 * y + s2[c];
        s2[c] = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept
    {
        for (int c = 0; c < channels; ++c)
            s1[c] = s2[c] = 0;
    }

    void set (const SectionDesign& d) noexcept
    {
        b0 = (T) d.b0, b1 = (T) d.b1, b2 = (T) d.b2, a1 = (T) d.a1, a2 = (T) d.a2;
    }

    bool isIdentity() const noexcept { return b0 == 1 && b1 == 0 && b2 == 0 && a1 == 0 && a2 == 0; }

    bool drained() const noexcept
    {
        for (int c = 0; c < channels; ++c)
            if (s1[c] != 0 || s2[c] != 0)
                return false;
        return true;
    }
};

/** A SectionBank that knows when it does nothing: designed as the identity with its states drained (flat), it
    returns its input as it is, so a band at 0 dB costs nothing and leaves every sample unchanged. */
template <typename T, int channels>
struct BypassingSectionBank : SectionBank<T, channels>
{
    bool identity = true, flat = true;

    void set (const SectionDesign& d) noexcept
    {
        SectionBank<T, channels>::set (d);
        identity = this->isIdentity();
        flat = identity && this->drained();
    }

    void clear() noexcept
    {
        SectionBank<T, channels>::clear();
        flat = identity;
    }

    T process (T x, int c) noexcept
    {
        if (flat)
            return x;
        const T y = this->run (c, x);
        if (identity)
            flat = this->drained();
        return y;
    }
};

/** Sections run in series, the first count of capacity in use, each designed as added. */
template <typename Section, std::size_t capacity>
struct SectionChain
{
    Section sections[capacity];
    int count = 0;

    void add (const SectionDesign& d) noexcept
    {
        if (count < (int) capacity)
            sections[(std::size_t) count++].set (d);
    }

    void clear() noexcept
    {
        for (auto& s : sections)
            s.clear();
    }

    /** One sample through the chain, for sections that run one signal (Biquad). */
    template <typename T>
    T process (T x) noexcept
    {
        for (int k = 0; k < count; ++k)
            x = sections[(std::size_t) k].process (x);
        return x;
    }
};
} // namespace lumvar
