#include "processor/StateText.h"
#include "support/FullState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lumvar;

namespace
{
juce::String written (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    stateText::Writer writer (out);
    writer.header();
    writer.element (tree);
    writer.flush();
    return out.toUTF8();
}

juce::String juceText (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine());
}

/** What JUCE's own reader makes of a text, as the text JUCE writes for it; empty when it refuses it. */
juce::String juceReading (const juce::String& text)
{
    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};
    return juceText (juce::ValueTree::fromXml (*xml));
}

/** Texts, numbers and shapes that an attribute or a tree can hold. */
juce::ValueTree awkwardTree (bool withBinary = true)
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
    if (withBinary)
        nested.setProperty ("blob", bytes, nullptr);
    juce::ValueTree inner ("Inner");
    inner.appendChild (juce::ValueTree ("Empty"), nullptr);
    nested.appendChild (inner, nullptr);
    root.appendChild (nested, nullptr);
    return root;
}
} // namespace

TEST (StateText, WritesWhatXmlElementWrites)
{
    EXPECT_EQ (written (awkwardTree()), juceText (awkwardTree()));
    EXPECT_EQ (written (juce::ValueTree ("Alone")), juceText (juce::ValueTree ("Alone")));

    LumvarAudioProcessor p;
    test::makeFullState (p, 2);
    const auto state = p.captureState();
    EXPECT_EQ (written (state), juceText (state));
}

TEST (StateText, ReadsWhatJuceReadsOrLeavesItToJuce)
{
    LumvarAudioProcessor p;
    test::makeFullState (p, 2);
    const auto full = written (p.captureState());
    const auto awkward = written (awkwardTree (false));

    struct Case { const char* what; juce::String text; bool direct; };
    const Case cases[] = {
        { "a full state", full, true },
        { "every kind of attribute", awkward, true },
        { "an empty root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <LumvarState/>", true },
        { "entities and references", "<?xml version=\"1.0\"?><A v=\"&lt;&gt;&amp;&quot;&apos;&#233;&#10;\"/>", true },
        { "raw controls in a value", "<?xml version=\"1.0\"?><A v=\"a\tb\nc\"/>", true },
        // Forms the writer never makes go to JUCE's reader.
        { "no declaration", "<A v=\"1\"/>", false },
        { "single quotes", "<?xml version=\"1.0\"?><A v='1'/>", false },
        { "spaces in a tag", "<?xml version=\"1.0\"?><A  v = \"1\" />", false },
        { "whitespace between elements", "<?xml version=\"1.0\"?><A>\n  <B/>\n</A>", false },
        { "text content", "<?xml version=\"1.0\"?><A>text</A>", false },
        { "a comment", "<?xml version=\"1.0\"?><!-- c --><A/>", false },
        { "a mismatched end tag", "<?xml version=\"1.0\"?><A><B></C></A>", false },
        { "a duplicate attribute", "<?xml version=\"1.0\"?><A v=\"1\" v=\"2\"/>", false },
        { "a binary attribute", "<?xml version=\"1.0\"?><A base64:v=\"AAEC\"/>", false },
        { "a written binary attribute", written (awkwardTree()), false },
        { "an unknown entity", "<?xml version=\"1.0\"?><A v=\"&nbsp;\"/>", false },
        { "a hexadecimal reference", "<?xml version=\"1.0\"?><A v=\"&#x41;\"/>", false },
        { "a zero reference", "<?xml version=\"1.0\"?><A v=\"&#0;\"/>", false },
        { "raw UTF-8", juce::String::fromUTF8 ("<?xml version=\"1.0\"?><A v=\"caf\xc3\xa9\"/>"), false },
        { "truncated", full.dropLastCharacters (40), false },
        { "an unclosed root", "<?xml version=\"1.0\"?><A><B/>", false },
        { "no root", "<?xml version=\"1.0\"?>", false },
        { "trailing text", "<?xml version=\"1.0\"?><A/>junk<B/>", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree tree;
        const bool direct = stateText::read (c.text, tree);
        EXPECT_EQ (direct, c.direct);
        if (direct)
        {
            EXPECT_EQ (juceText (tree), juceReading (c.text));
        }
    }
}

// Snapshot states can be read later: checked now, built from their text when first needed, the same trees.
TEST (StateText, DeferredSnapshotStatesBuildTheSameTrees)
{
    LumvarAudioProcessor p;
    test::makeFullState (p, 3);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);

    juce::ValueTree eager, deferred;
    ASSERT_TRUE (stateText::read (text, eager));
    ASSERT_TRUE (stateText::read (text, deferred, true));
    const auto eagerList = eager.getChildWithName ("Snapshots");
    const auto deferredList = deferred.getChildWithName ("Snapshots");
    ASSERT_EQ (deferredList.getNumChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto placeholder = deferredList.getChild (i).getChild (0);
        ASSERT_TRUE (placeholder.hasProperty (stateText::deferredText));
        EXPECT_EQ (placeholder.getNumChildren(), 0);
        EXPECT_EQ (juceText (stateText::readElement (placeholder[stateText::deferredText])),
                   juceText (eagerList.getChild (i).getChild (0)));
    }
    // Nothing outside the snapshots' states is deferred.
    EXPECT_EQ (deferred.getNumChildren(), eager.getNumChildren());
    EXPECT_EQ (juceText (deferred.getChild (0)), juceText (eager.getChild (0)));

    // A damaged snapshot state fails the whole text, as it does for JUCE's reader.
    const auto damaged = text.replaceFirstOccurrenceOf ("<Snapshot copyOf=\"-1\"><LumvarState", "<Snapshot copyOf=\"-1\"><LumvarState a=\"1\" a");
    ASSERT_NE (damaged, text);
    EXPECT_FALSE (stateText::read (damaged, deferred, true));
}
