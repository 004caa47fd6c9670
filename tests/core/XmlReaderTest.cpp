/*
 * Holds xml::read to two standards: harmless text must give the tree that JUCE's own parser gives,
 * and hostile or broken text must give no tree and an error naming the cause. Trees are not
 * compared directly; both sides go through juceText and the resulting texts are compared. Whole
 * plugin states take the same path as the hand-written snippets. Deferred reading is checked by
 * reading one state twice, once in full and once with its snapshots left as text, and then reading
 * each of those texts by itself.
 */
#include "core/XmlReader.h"
#include "support/FullState.h"
#include "support/StateTexts.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** What JUCE's own reader makes of a harmless text, as the text JUCE writes for it; empty when it refuses it. */
juce::String juceReading (const juce::String& text)
{
    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    // The parser's error is checked as well as its element, so a text it complained about does not
    // count as JUCE's reading.
    if (xml == nullptr || document.getLastParseError().isNotEmpty())
        return {};
    return juceText (juce::ValueTree::fromXml (*xml));
}

// Depth 3 gives three elements, the root counted as the first and the innermost left empty. With
// the default name each level costs 7 characters, 3 to open and 4 to close, which the deep nesting
// case further down relies on.
juce::String nested (int depth, const char* name = "A")
{
    const juce::String open = "<" + juce::String (name) + ">", close = "</" + juce::String (name) + ">";
    return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth);
}

/** Two nested entities, the classic expansion bomb in a few hundred bytes. */
const char* const entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE LumvarState [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                               "<LumvarState stateVersion=\"15\" v=\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"/>";
} // namespace

// What JUCE's reader took from harmless text, ours takes the same way: whatever spacing, quoting and escaping.
TEST (XmlReader, ReadsWhatJuceReads)
{
    LumvarAudioProcessor p;
    test::makeFullState (p, 2);
    struct Case { const char* what; juce::String text; };
    const Case cases[] = {
        { "a full state", written (p.captureState()) },
        { "every kind of attribute", written (awkwardTree()) },
        { "an empty root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <LumvarState/>" },
        { "entities and references", "<A v=\"&lt;&gt;&amp;&quot;&apos;&#233;&#10;&#x41;&#X1d11e;&AMP;\"/>" },
        { "raw controls in a value", "<A v=\"a\tb\nc\"/>" },
        { "no declaration", "<A v=\"1\"/>" },
        { "single quotes", "<A v='1\"2'/>" },
        { "spaces in a tag", "<A  v = \"1\"\n w=\"2\" ></A >" },
        { "whitespace between elements", "<?xml version=\"1.0\"?>\r\n<A>\n  <B/>\n\t<C x=\"1\"/>\n</A>\n" },
        { "text, comments, character data and instructions", "<!-- c --><?pi x?><A>text<!-- <B/> --><![CDATA[<C/>]]><?p?><D/></A>" },
        { "a duplicate attribute reads as its last", "<A v=\"1\" v=\"2\"/>" },
        { "a binary attribute", "<A base64:v=\"AAEC\" base64:w=\"!!\"/>" },
        { "raw UTF-8 in values", juce::String::fromUTF8 ("<A v=\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e\"/>") },
        { "trailing text", "<A/>junk<B/>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = xml::read (c.text);
        // A refused case ends the whole test here, so the comparison below never works on an
        // invalid tree.
        ASSERT_TRUE (read) << read.error;
        EXPECT_EQ (juceText (read.tree), juceReading (c.text));
    }
}

// Declarations, depth, size, name and attribute counts, and text that is not well-formed: refused, with a reason.
TEST (XmlReader, RefusesHostileAndBrokenTextSayingWhy)
{
    // The oversized inputs are built from the reader's default limits, so they stay just past the
    // edge when a limit is changed. Both loops include the limit itself and so write one
    // attribute, or one name, too many.
    const xml::Limits limits;
    juce::String manyAttributes ("<A");
    for (int i = 0; i <= limits.maxAttributes; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    juce::String manyNames ("<A>");
    for (int i = 0; i <= limits.maxNames; ++i)
        manyNames << "<n" << i << "/>";

    // The reason is only a fragment of the expected message, so the wording around it is free to
    // change. The self-closed nesting case starts at exactly maxDepth levels and puts an empty
    // element inside the innermost one, so an element that opens and closes in a single tag must
    // count as a level too.
    struct Case { const char* what; juce::String text; const char* reason; };
    const Case cases[] = {
        { "entities declared in a DTD", entityBomb, "declarations" },
        { "a DTD after a comment", "<!-- x --><!DOCTYPE A><A/>", "declarations" },
        { "an entity declared inside", "<A><!ENTITY a \"b\"></A>", "declarations" },
        { "a system entity", "<!DOCTYPE A [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><A v=\"&x;\"/>", "declarations" },
        { "nesting past the limit", nested (limits.maxDepth + 1), "nested deeper" },
        { "nesting ending self-closed", nested (limits.maxDepth) .replaceFirstOccurrenceOf ("</A>", "<A/></A>"), "nested deeper" },
        { "too many attributes", manyAttributes + "/>", "attributes" },
        { "too many distinct names", manyNames + "</A>", "distinct names" },
        { "a mismatched end tag", "<A><B></C></A>", "end tag" },
        { "truncated", "<A><B v=\"1\"/>", "unterminated" },
        { "an unterminated attribute", "<A v=\"1/>", "unterminated" },
        { "a zero reference", "<A v=\"&#0;\"/>", "reference" },
        { "an entity never declared", "<A v=\"a&nbsp;b\"/>", "entity" },
        { "a reference past Unicode", "<A v=\"&#x110000;\"/>", "reference" },
        { "an ampersand alone", "<A v=\"a & b\"/>", "reference" },
        { "an attribute without a value", "<A v/>", "attribute" },
        { "no root", "<?xml version=\"1.0\"?>", "no element" },
        { "text before the root", "junk<A/>", "before the root" },
        { "nothing", "", "no element" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = xml::read (c.text);
        // A refusal has to show in the result, the tree and the message together, so a caller
        // can't pick up a half-built tree.
        EXPECT_FALSE (read);
        EXPECT_FALSE (read.tree.isValid());
        EXPECT_TRUE (read.error.contains (c.reason)) << read.error;
    }

    // Our own deepest state is well inside the depth limit, and exactly the limit is taken.
    EXPECT_TRUE (xml::read (nested (limits.maxDepth)));
    // The markup around the value takes 9 bytes: 80 letters make 89 and fit the limit of 100,
    // while 100 letters make 109 and are refused.
    xml::Options small;
    small.limits.maxBytes = 100;
    EXPECT_TRUE (xml::read ("<A v=\"" + juce::String::repeatedString ("x", 80) + "\"/>", small));
    EXPECT_TRUE (xml::read ("<A v=\"" + juce::String::repeatedString ("x", 100) + "\"/>", small).error.contains ("larger"));
}

// Snapshot states can be read later: checked now, built from their text when first needed, the same trees.
TEST (XmlReader, DeferredElementsBuildTheSameTrees)
{
    LumvarAudioProcessor p;
    test::makeFullState (p, 3);
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    // The XML begins 8 bytes into the blob and ends one byte before its end, so 9 bytes are taken
    // off the size.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);

    // The first member keeps the default limits. The second is the path of element names below the
    // root whose contents stay as text.
    const xml::Options deferring { {}, { "Snapshots", "Snapshot" } };
    const auto eager = xml::read (text).tree;
    const auto deferred = xml::read (text, deferring).tree;
    ASSERT_TRUE (eager.isValid() && deferred.isValid());
    const auto eagerList = eager.getChildWithName ("Snapshots");
    const auto deferredList = deferred.getChildWithName ("Snapshots");
    ASSERT_EQ (deferredList.getNumChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        // The Snapshot element itself is built as usual. Only the state inside it is a
        // placeholder, which carries its source text in one property and has no children yet.
        const auto placeholder = deferredList.getChild (i).getChild (0);
        ASSERT_TRUE (placeholder.hasProperty (xml::deferredText));
        EXPECT_EQ (placeholder.getNumChildren(), 0);
        // The kept text must stand as a document of its own: read with default options, it gives
        // the tree the eager pass built in the same place.
        EXPECT_EQ (juceText (xml::read (placeholder[xml::deferredText].toString()).tree), juceText (eagerList.getChild (i).getChild (0)));
    }
    // Nothing outside the snapshots' states is deferred.
    EXPECT_EQ (deferred.getNumChildren(), eager.getNumChildren());
    EXPECT_EQ (juceText (deferred.getChild (0)), juceText (eager.getChild (0)));

    // A damaged or hostile snapshot state fails the whole text.
    for (const char* damage : { "<LumvarState a=\"1\" a", "<LumvarState><!DOCTYPE x>" })
    {
        // The first damage leaves an attribute without a value, the second puts a declaration
        // inside the state. Both sit in the deferred part, so deferring may put off the building
        // but not the checking.
        const auto damaged = text.replaceFirstOccurrenceOf ("<Snapshot copyOf=\"-1\"><LumvarState", juce::String ("<Snapshot copyOf=\"-1\">") + damage);
        // A replacement that finds nothing returns the text unchanged, so this stops the test if
        // the tag is ever written differently.
        ASSERT_NE (damaged, text);
        EXPECT_FALSE (xml::read (damaged, deferring));
    }
}

// Hostile inputs of up to 16 MB: each is read or refused in time proportional to its length (the figures are
// printed; the bound here only says that it finishes, also under a sanitizer).
TEST (XmlReader, HostileInputsStayLinear)
{
    const auto mb = [] (int n) { return (size_t) n << 20; };
    // Most makers divide the wanted size by the length of the piece they repeat: 15 MB is
    // 15,728,640 bytes, or 3,145,728 references of five characters.
    struct Case { const char* what; std::function<juce::String (size_t)> make; };
    const Case cases[] = {
        { "a million entities", [] (size_t n) { return "<A v=\"" + juce::String::repeatedString ("&amp;", (int) (n / 5)) + "\"/>"; } },
        { "one long attribute", [] (size_t n) { return "<A v=\"" + juce::String::repeatedString ("x", (int) n) + "\"/>"; } },
        { "many elements", [] (size_t n) { return "<A>" + juce::String::repeatedString ("<PARAM id=\"x\" value=\"1\"/>", (int) (n / 26)) + "</A>"; } },
        { "many names", [] (size_t n) {
              // The names grow longer as the number rises, so the loop watches the size instead of
              // working out a count.
              std::string s ("<A>");
              for (int i = 0; s.size() < n; ++i)
                  s += "<n" + std::to_string (i) + "/>";
              return juce::String (s + "</A>");
          } },
        { "deep nesting", [] (size_t n) { return nested ((int) (n / 7)); } },
        { "an unclosed comment", [] (size_t n) { return "<A><!--" + juce::String::repeatedString ("-", (int) n); } },
        { "ampersands without end", [] (size_t n) { return "<A v=\"" + juce::String::repeatedString ("&abcdefgh", (int) (n / 9)) + "\"/>"; } },
    };
    for (const auto& c : cases)
    {
        // The text is made before the clock starts, so only the reading is timed.
        const auto text = c.make (mb (15));
        const auto start = std::chrono::steady_clock::now();
        const auto read = xml::read (text);
        const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        std::printf ("  xml read, %-24s %5.1f MB: %7.1f ms (%s)\n", c.what, text.getNumBytesAsUTF8() / 1048576.0, ms,
                     read ? "read" : read.error.toRawUTF8());
        EXPECT_LT (ms, 30000.0) << c.what;
    }
}
