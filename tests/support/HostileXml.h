#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace lumvar::test
{
/** Small generators of hostile XML, made where a test needs them instead of being stored as files. */
namespace hostileXml
{
/** A document type with two nested entities, the whole root's text expanding a hundred-thousand-fold. */
inline juce::String entityBomb (const juce::String& root, const juce::String& attributes = {})
{
    return "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
           "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
           "<" + root + attributes + " v=\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"/>";
}

/** levels elements, each inside the last; spaced adds the white space and non-ASCII text that our own writer
    never makes. */
inline std::string nesting (int levels, bool spaced = false)
{
    const std::string open = spaced ? "<Deep n=\"\xc3\xa9\">\n " : "<Deep>", close = spaced ? "</Deep>\n" : "</Deep>";
    std::string text;
    text.reserve ((open.size() + close.size()) * (size_t) levels);
    for (int i = 0; i < levels; ++i)
        text += open;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

/** A list attribute of n separators around a few real entries. */
inline std::string longList (size_t n, char separator, const std::string& entry = {})
{
    std::string text = entry + separator + entry;
    text.append (n, separator);
    return text + entry;
}

/** One attribute holding n escaped ampersands. */
inline std::string manyEntities (size_t n)
{
    std::string text;
    text.reserve (n * 5);
    for (size_t i = 0; i < n; ++i)
        text += "&amp;";
    return text;
}

/** Unknown parameters, elements and attributes, about bytes of them, in groups of three elements. */
inline std::string junk (size_t bytes, size_t noteLength = 300)
{
    std::string text;
    text.reserve (bytes + 256);
    for (int i = 0; text.size() < bytes; ++i)
    {
        const auto n = std::to_string (i);
        text += "<PARAM id=\"later.parameter." + n + "\" value=\"0.5\"/>";
        text += "<LaterElement n=\"" + n + "\" note=\"caf\xc3\xa9 \xe2\x82\xac " + std::string (noteLength, 'x') + "\"><Inner/></LaterElement>";
    }
    return text;
}
/** Exactly n small unknown parameters. */
inline std::string unknownParameters (int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "<PARAM id=\"later." + std::to_string (i) + "\" value=\"1\"/>";
    return text;
}
} // namespace hostileXml
} // namespace lumvar::test
