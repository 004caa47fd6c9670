#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

namespace lumvar::stateText
{
/** Writes value trees as the single-line XML text that juce::XmlElement writes for ValueTree::createXml, byte for
    byte, without building the XmlElement tree first. A host blob holds five whole states, ten thousand elements
    each, and is written on every project save. */
class Writer
{
public:
    explicit Writer (juce::OutputStream& stream) : out (stream) {}
    ~Writer();

    /** Hands what is buffered to the stream; the destructor does it too. */
    void flush();

    /** The XML declaration and the space that follows it on a single line. */
    void header();
    /** A whole tree as one element. */
    void element (const juce::ValueTree& tree);
    /** The start of an element with these attributes, left open for children. */
    void open (const juce::Identifier& type, const juce::NamedValueSet& properties);
    void close (const juce::Identifier& type);
    /** An element with these attributes and no children. */
    void empty (const juce::Identifier& type, const juce::NamedValueSet& properties);
    /** Text that is already an element as this writer writes it. */
    void raw (const juce::String& text);

private:
    void put (const char* bytes, size_t size)
    {
        if (used + size > sizeof (buffer))
        {
            flush();
            if (size > sizeof (buffer))
            {
                out.write (bytes, size);
                return;
            }
        }
        std::memcpy (buffer + used, bytes, size);
        used += size;
    }
    void put (const char* text) { put (text, std::strlen (text)); }
    void put (char c)
    {
        if (used == sizeof (buffer))
            flush();
        buffer[used++] = c;
    }
    void start (const juce::Identifier& type, const juce::NamedValueSet& properties);
    void attribute (const juce::Identifier& property, const juce::var& value);
    void escaped (const juce::String& text);
    void name (const juce::String& text);
    void name (const juce::Identifier& id);
    juce::String textOf (const juce::var& value);

    juce::OutputStream& out;
    // Many small writes per element: they reach the stream in large blocks.
    char buffer[1 << 16];
    size_t used = 0;
    // Most parameters sit on a handful of values; each is turned into text once per save.
    std::unordered_map<std::uint64_t, juce::String> numberTexts;
};

} // namespace lumvar::stateText
