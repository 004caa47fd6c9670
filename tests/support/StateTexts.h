#pragma once

#include "processor/StateText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <limits>
#include <string>

namespace lumvar::test
{
/** A tree as our own writer writes it, declaration included. */
inline juce::String written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    stateText::Writer writer (out);
    writer.header();
    writer.element (tree);
    writer.flush();
    return out.toUTF8();
}

/** The text JUCE writes for a tree, on one line. */
inline juce::String juceText (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
}

/** Texts, numbers and shapes that an attribute or a tree can hold. */
inline juce::ValueTree awkwardTree()
{
    juce::ValueTree root ("LumvarState");
    root.setProperty ("stateVersion", 15, nullptr);
    juce::String everyAscii;
    for (int c = 1; c < 128; ++c)
        everyAscii += juce::String::charToString ((juce::juce_wchar) c);
    const juce::var values[] = {
        everyAscii, juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9d\x84\x9e \xe2\x82\xac"), "", "&amp;<>\"'", "line\nbreak\r\ttab",
        0.0, -0.0, 1.0, 0.5, 1.0 / 3.0, -123.456, 1.0e-7, 2.5e-5, 1.0e6, 123456789.0, 1.0e300, std::nan (""),
        std::numeric_limits<double>::infinity(), 3, -7, (juce::int64) 1 << 40, true, false,
    };
    int n = 0;
    for (const auto& v : values)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", "p" + juce::String (n++), nullptr);
        param.setProperty ("value", v, nullptr);
        root.appendChild (param, nullptr);
    }
    juce::MemoryBlock bytes ("\x00\x01\x02\xff", 4);
    juce::ValueTree nested ("Outer");
    nested.setProperty ("blob", bytes, nullptr);
    juce::ValueTree inner ("Inner");
    inner.appendChild (juce::ValueTree ("Empty"), nullptr);
    nested.appendChild (inner, nullptr);
    root.appendChild (nested, nullptr);
    return root;
}

/** A host blob around the text: magic, length, the text and its zero byte. */
inline juce::MemoryBlock hostBlob (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blob;
}
} // namespace lumvar::test
