/*
 * Streams value trees as XML text through a fixed buffer. element() walks a tree recursively and
 * sends each property through attribute(), which turns the value into text and escapes it; open(),
 * close(), empty() and raw() let a caller build an enclosing element by hand around such trees.
 * Output reaches the stream when the buffer fills, on flush() or on destruction, so the stream
 * must outlive the writer.
 */
#include "processor/StateText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace lumvar::stateText
{
namespace
{
/** The characters juce::XmlElement writes as they are inside attribute values; everything else is escaped. */
constexpr std::array<bool, 128> makeLegalTable()
{
    std::array<bool, 128> legal {};
    for (int c = 0; c < 128; ++c)
        legal[(size_t) c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The ampersand, double quote and angle brackets are left out on purpose, as they would break
    // the markup. Others left out, such as '^' and control characters, become numeric references.
    for (const char c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
        legal[(size_t) c] = true;
    return legal;
}

constexpr auto legalInText = makeLegalTable();

} // namespace

//==============================================================================
Writer::~Writer() { flush(); }

void Writer::flush()
{
    if (used > 0)
        out.write (buffer, used);
    // Without this reset the destructor would write the same bytes a second time.
    used = 0;
}

void Writer::header() { put ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> "); }

void Writer::element (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;
    const auto type = tree.getType();
    put ('<');
    name (type);
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto property = tree.getPropertyName (i);
        attribute (property, *tree.getPropertyPointer (property));
    }
    // A childless element takes the short closing form; one with children gets a separate end tag
    // after them.
    if (tree.getNumChildren() == 0)
    {
        put ("/>");
        return;
    }
    put ('>');
    for (const auto& child : tree)
        element (child);
    close (type);
}

void Writer::start (const juce::Identifier& type, const juce::NamedValueSet& properties)
{
    put ('<');
    name (type);
    for (int i = 0; i < properties.size(); ++i)
        attribute (properties.getName (i), properties.getValueAt (i));
}

// Nothing records which elements are open, so the caller must close each with the same type,
// innermost first.
void Writer::open (const juce::Identifier& type, const juce::NamedValueSet& properties)
{
    start (type, properties);
    put ('>');
}

void Writer::close (const juce::Identifier& type)
{
    put ("</");
    name (type);
    put ('>');
}

void Writer::empty (const juce::Identifier& type, const juce::NamedValueSet& properties)
{
    start (type, properties);
    put ("/>");
}

void Writer::attribute (const juce::Identifier& property, const juce::var& value)
{
    put (' ');
    if (const auto* binary = value.getBinaryData())
    {
        // The prefix on the name tells ValueTree's XML reader to decode the value back into binary
        // data.
        name ("base64:" + property.toString());
        put ("=\"");
        escaped (binary->toBase64Encoding());
    }
    else
    {
        name (property);
        put ("=\"");
        escaped (textOf (value));
    }
    put ('"');
}

// Nothing is escaped here, so the text must already be well-formed markup.
void Writer::raw (const juce::String& text) { put (text.toRawUTF8(), std::strlen (text.toRawUTF8())); }

void Writer::name (const juce::String& text) { put (text.toRawUTF8()); }

void Writer::name (const juce::Identifier& id) { put (id.getCharPointer().getAddress()); }

void Writer::escaped (const juce::String& text)
{
    const auto* p = text.toRawUTF8();
    const auto* runStart = p;
    for (;;)
    {
        const auto c = (unsigned char) *p;
        // The 0x80 test must precede the lookup, as the table covers only ASCII. Legal characters
        // are just stepped over and later written as one run.
        if (c != 0 && c < 0x80 && legalInText[c])
        {
            ++p;
            continue;
        }
        if (p > runStart)
            put (runStart, (size_t) (p - runStart));
        if (c == 0)
            return;

        // Decodes a whole character rather than one byte, so a two-byte é gives the single
        // reference &#233; and the next run starts after it.
        juce::CharPointer_UTF8 character (p);
        const auto code = character.getAndAdvance();
        p = character.getAddress();
        runStart = p;
        switch (code)
        {
            case '&': put ("&amp;"); break;
            case '"': put ("&quot;"); break;
            case '>': put ("&gt;"); break;
            case '<': put ("&lt;"); break;
            default:  put ("&#"); put (juce::String ((int) code).toRawUTF8()); put (';'); break;
        }
    }
}

juce::String Writer::textOf (const juce::var& value)
{
    if (! value.isDouble())
        return value.toString();
    const auto number = (double) value;
    // The cache is keyed by the bit pattern, not by comparing doubles: 0.0 and -0.0 keep separate
    // texts, and a NaN can still find its own entry.
    std::uint64_t bits;
    std::memcpy (&bits, &number, sizeof (bits));
    auto found = numberTexts.find (bits);
    if (found == numberTexts.end())
        found = numberTexts.emplace (bits, value.toString()).first;
    return found->second;
}

} // namespace lumvar::stateText
