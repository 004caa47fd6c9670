#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <limits>
#include <string_view>

namespace lumvar
{
/** Calls visit (index, token) for the tokens of text split at separator, at most maxTokens of them, and stops
    early when visit returns false. Empty tokens count like any other; an empty text has none. One pass over the
    bytes, so a stored list costs no more than the tokens that are taken from it. */
template <typename Visit>
void forEachToken (const juce::String& text, char separator, int maxTokens, Visit&& visit)
{
    const auto* p = text.toRawUTF8();
    if (*p == 0)
        return;
    for (int index = 0; index < maxTokens; ++index)
    {
        const auto* end = std::strchr (p, separator);
        const std::string_view token (p, end != nullptr ? (size_t) (end - p) : std::strlen (p));
        if (! visit (index, token) || end == nullptr)
            return;
        p = end + 1;
    }
}

/** Leading white space, an optional sign, then digits up to the first other character; saturates. */
inline int readDecimal (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (p.getAndAdvance() == '-');

    juce::int64 v = 0;
    while (juce::CharacterFunctions::isDigit (*p))
        v = juce::jmin ((juce::int64) std::numeric_limits<int>::max(), v * 10 + (juce::int64) (p.getAndAdvance() - '0'));
    return (int) (negative ? -v : v);
}

inline juce::String toString (std::string_view token)
{
    return juce::String (juce::CharPointer_UTF8 (token.data()), juce::CharPointer_UTF8 (token.data() + token.size()));
}
} // namespace lumvar
