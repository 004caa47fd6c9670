#pragma once

namespace lumvar
{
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
};
} // namespace lumvar
