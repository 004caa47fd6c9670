#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

// The section family: second-order and first-order sections over a sample type T, float or double for one
// signal, or a lane type (dsp/Lanes.h) for one signal per lane, each lane computing the scalar form's floats.

namespace lumvar
{
/** x rounded to T's element type, on every lane of a lane type; subtracting a zero keeps a negative zero. */
template <typename T, typename S>
inline T sectionValue (S x) noexcept
{
    if constexpr (std::is_arithmetic_v<T>)
        return (T) x;
    else
        return (std::remove_cv_t<std::remove_reference_t<decltype (T {}[0])>>) x - T {};
}

/** A section's coefficients as designed, in 64-bit floats, a0 = 1; a section stores them in its own type. */
struct SectionDesign
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

/** One second-order section with a0 = 1, in transposed direct form II; a new section passes its input. */
template <typename T>
struct Biquad
{
    T b0 = T {} + 1, b1 {}, b2 {}, a1 {}, a2 {};
    T s1 {}, s2 {};

    void setCoefficients (T nb0, T nb1, T nb2, T na1, T na2) noexcept
    {
        b0 = nb0; b1 = nb1; b2 = nb2; a1 = na1; a2 = na2;
    }

    /** b0, b1, b2, a1, a2 of a design, rounded to T's precision, the same on every lane. */
    template <typename D>
    void setCoefficients (const std::array<D, 5>& c) noexcept
    {
        setCoefficients (sectionValue<T> (c[0]), sectionValue<T> (c[1]), sectionValue<T> (c[2]), sectionValue<T> (c[3]),
                         sectionValue<T> (c[4]));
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

    void clear() noexcept { s1 = s2 = T {}; }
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

    /** b0, b1, b2, a1, a2, keeping every channel's state. */
    void setCoefficients (const std::array<T, 5>& c) noexcept
    {
        b0 = c[0]; b1 = c[1]; b2 = c[2]; a1 = c[3]; a2 = c[4];
    }

    /** Channel c as a section of its own, for a loop to keep in registers; keepState takes its state back. */
    Biquad<T> section (int c) const noexcept
    {
        Biquad<T> s;
        s.setCoefficients (b0, b1, b2, a1, a2);
        s.s1 = s1[c];
        s.s2 = s2[c];
        return s;
    }

    void keepState (int c, const Biquad<T>& s) noexcept
    {
        s1[c] = s.s1;
        s2[c] = s.s2;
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

/** One first-order section with a0 = 1 in transposed form, y = b0 x + s; s = b1 x - a1 y; a new one passes its
    input. */
template <typename T>
struct FirstOrder
{
    T b0 = T {} + 1, b1 {}, a1 {};
    T s {};

    void setCoefficients (T nb0, T nb1, T na1) noexcept
    {
        b0 = nb0; b1 = nb1; a1 = na1;
    }

    /** b0, b1, a1 of a design, the same on every lane. */
    template <typename D>
    void setCoefficients (const std::array<D, 3>& c) noexcept
    {
        setCoefficients (sectionValue<T> (c[0]), sectionValue<T> (c[1]), sectionValue<T> (c[2]));
    }

    T process (T x) noexcept
    {
        const T y = b0 * x + s;
        s = b1 * x - a1 * y;
        return y;
    }

    void clear() noexcept { s = T {}; }
};

/** One first-order section with a0 = 1 in direct form I, y = b0 x + b1 x[-1] - a1 y[-1]; a new one passes its
    input. */
template <typename T>
struct FirstOrderDirect
{
    T b0 = T {} + 1, b1 {}, a1 {};
    T x1 {}, y1 {};

    T process (T x) noexcept
    {
        const T y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void clear() noexcept { x1 = y1 = T {}; }
};

/** Group delay at 0 Hz in samples. */
template <typename T>
T groupDelayAtDc (const Biquad<T>& s) noexcept
{
    return (s.b1 + T (2) * s.b2) / (s.b0 + s.b1 + s.b2) - (s.a1 + T (2) * s.a2) / (T (1) + s.a1 + s.a2);
}

template <typename T>
T groupDelayAtDc (const FirstOrderDirect<T>& s) noexcept
{
    return s.b1 / (s.b0 + s.b1) - s.a1 / (T (1) + s.a1);
}
} // namespace lumvar
