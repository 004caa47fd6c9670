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
    for (const char c : std::string_view (" .,;:-()_+=?!$#@[]/|*%~{}'\\"))
        legal[(size_t) c] = true;
    return legal;
}

constexpr auto legalInText = makeLegalTable();

/** The ASCII characters juce::XmlDocument takes into element and attribute names. */
bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.';
}

bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

/** Element and attribute names repeat ten thousand times over; each is looked up in the string pool once. */
class NameCache
{
public:
    const juce::Identifier& get (const char* start, size_t length)
    {
        for (auto& [text, id] : names)
            if (text.size() == length && std::memcmp (text.data(), start, length) == 0)
                return id;
        names.emplace_back (std::string (start, length),
                            juce::Identifier (juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + length))));
        return names.back().second;
    }

private:
    std::vector<std::pair<std::string, juce::Identifier>> names;
};

class Reader
{
public:
    Reader (const char* text, size_t size, bool deferSnapshots) : p (text), end (text + size), defer (deferSnapshots) {}

    bool document (juce::ValueTree& result)
    {
        static constexpr std::string_view declaration ("<?xml");
        if ((size_t) (end - p) < declaration.size() || std::memcmp (p, declaration.data(), declaration.size()) != 0)
            return false;
        const auto* close = std::strstr (p, "?>");
        if (close == nullptr || close >= end)
            return false;
        p = close + 2;
        while (p < end && isSpace (*p))
            ++p;
        return element (result);
    }

    /** One element and nothing before it, as the writer wrote it. */
    bool bare (juce::ValueTree& result) { return element (result); }

private:
    struct Open
    {
        juce::ValueTree tree;   // invalid inside a deferred state: only checked, not built
        const char* name;
        size_t length;
    };

    /** The state of a snapshot lies at root/Snapshots/Snapshot; it is only checked here and kept as text. */
    bool defersNext (const std::vector<Open>& stack) const
    {
        const auto is = [&stack] (size_t i, std::string_view name)
        { return stack[i].length == name.size() && std::memcmp (stack[i].name, name.data(), name.size()) == 0; };
        return defer && stack.size() == 3 && stack[2].tree.isValid() && is (1, "Snapshots") && is (2, "Snapshot");
    }

    /** Reads the element at p and everything inside it, without recursion. */
    bool element (juce::ValueTree& result)
    {
        std::vector<Open> stack;
        const char* deferredStart = nullptr;
        size_t deferredDepth = 0;

        // A deferred state, now closed: its parent gets an empty element of its type holding the text.
        const auto finishDeferred = [&] (const Open& state)
        {
            juce::ValueTree placeholder (names.get (state.name, state.length));
            placeholder.setProperty (deferredText, juce::String (juce::CharPointer_UTF8 (deferredStart), juce::CharPointer_UTF8 (p)), nullptr);
            stack.back().tree.appendChild (placeholder, nullptr);
            deferredStart = nullptr;
        };

        for (;;)
        {
            // At the '<' of a start tag.
            const bool deferring = deferredStart == nullptr && defersNext (stack);
            if (deferring)
            {
                deferredStart = p;
                deferredDepth = stack.size();
            }
            Open open;
            if (! startTag (open, deferredStart == nullptr))
                return false;
            const bool hasChildren = *p == '>';
            p += hasChildren ? 1 : 2;
            // Attached while still empty: attaching a finished subtree would tell each of its nodes in turn.
            if (! stack.empty() && open.tree.isValid())
                stack.back().tree.appendChild (open.tree, nullptr);
            if (hasChildren)
            {
                stack.push_back (std::move (open));
            }
            else if (stack.empty())
            {
                result = open.tree;
                return true;
            }
            else if (deferring)
            {
                finishDeferred (open);
            }

            // Close every element whose end tag follows, until a child starts.
            for (;;)
            {
                if (p + 1 >= end || *p != '<')
                    return false;
                if (p[1] != '/')
                    break;
                auto& top = stack.back();
                p += 2;
                if ((size_t) (end - p) <= top.length || std::memcmp (p, top.name, top.length) != 0 || p[top.length] != '>')
                    return false;
                p += top.length + 1;
                auto done = std::move (top);
                stack.pop_back();
                if (stack.empty())
                {
                    result = done.tree;
                    return true;
                }
                if (deferredStart != nullptr && stack.size() == deferredDepth)
                    finishDeferred (done);
            }
        }
    }

    /** A start tag with double-quoted attributes, each after one space; leaves p at its '>' or "/>". Without
        build it only checks what building would take. */
    bool startTag (Open& open, bool build)
    {
        if (p >= end || *p != '<')
            return false;
        ++p;
        open.name = p;
        while (p < end && isNameChar (*p))
            ++p;
        open.length = (size_t) (p - open.name);
        if (open.length == 0)
            return false;
        if (build)
            open.tree = juce::ValueTree (names.get (open.name, open.length));
        seen.clear();

        for (;;)
        {
            if (p >= end)
                return false;
            if (*p == '>' || (*p == '/' && p + 1 < end && p[1] == '>'))
                return true;
            if (*p != ' ')
                return false;
            ++p;

            const auto* nameStart = p;
            while (p < end && isNameChar (*p))
                ++p;
            const auto nameLength = (size_t) (p - nameStart);
            // ValueTree::fromXml turns "base64:" attributes into binary data; JUCE's own reader handles those.
            if (nameLength == 0 || p + 1 >= end || p[0] != '=' || p[1] != '"'
                || (nameLength >= 7 && std::memcmp (nameStart, "base64:", 7) == 0))
                return false;
            p += 2;

            const std::string_view attribute (nameStart, nameLength);
            if (std::find (seen.begin(), seen.end(), attribute) != seen.end())
                return false;
            seen.push_back (attribute);

            juce::String value;
            if (! quoted (value, build))
                return false;
            if (build)
                open.tree.setProperty (names.get (nameStart, nameLength), std::move (value), nullptr);
        }
    }

    /** An attribute value after its opening quote, with p left after the closing one. */
    bool quoted (juce::String& value, bool build)
    {
        const auto* start = p;
        while (p < end && *p != '"' && *p != '&' && (unsigned char) *p < 0x80)
            ++p;
        if (p < end && *p == '"')
        {
            if (build)
                value = juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (p));
            ++p;
            return true;
        }

        std::string text (start, p);
        while (p < end)
        {
            const char c = *p;
            if (c == '"')
            {
                ++p;
                if (build)
                    value = juce::String::fromUTF8 (text.data(), (int) text.size());
                return true;
            }
            // Other text goes to juce::XmlDocument, which decodes it as it always did.
            if ((unsigned char) c >= 0x80)
                return false;
            if (c != '&')
            {
                text += c;
                ++p;
                continue;
            }
            if (! entity (text))
                return false;
        }
        return false;
    }

    bool entity (std::string& text)
    {
        static constexpr std::pair<std::string_view, char> named[] = {
            { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&lt;", '<' }, { "&gt;", '>' },
        };
        for (const auto& [form, c] : named)
            if ((size_t) (end - p) >= form.size() && std::memcmp (p, form.data(), form.size()) == 0)
            {
                text += c;
                p += form.size();
                return true;
            }

        if ((size_t) (end - p) < 4 || p[1] != '#')
            return false;
        const auto* q = p + 2;
        std::uint32_t code = 0;
        int digits = 0;
        while (q < end && *q >= '0' && *q <= '9' && digits < 8)
        {
            code = code * 10 + (std::uint32_t) (*q - '0');
            ++q;
            ++digits;
        }
        if (digits == 0 || q >= end || *q != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        char encoded[8] {};
        juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) code);
        text += encoded;
        p = q + 1;
        return true;
    }

    const char* p;
    const char* end;
    const bool defer;
    NameCache names;
    std::vector<std::string_view> seen;
};

} // namespace

//==============================================================================
Writer::~Writer() { flush(); }

void Writer::flush()
{
    if (used > 0)
        out.write (buffer, used);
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
        if (c != 0 && c < 0x80 && legalInText[c])
        {
            ++p;
            continue;
        }
        if (p > runStart)
            put (runStart, (size_t) (p - runStart));
        if (c == 0)
            return;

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
    std::uint64_t bits;
    std::memcpy (&bits, &number, sizeof (bits));
    auto found = numberTexts.find (bits);
    if (found == numberTexts.end())
        found = numberTexts.emplace (bits, value.toString()).first;
    return found->second;
}

const juce::Identifier deferredText ("deferredStateText");

bool read (const juce::String& text, juce::ValueTree& result, bool deferSnapshotStates)
{
    // The text's own length walk is slow for megabytes; its bytes end with a zero like any C string.
    const auto* bytes = text.toRawUTF8();
    Reader reader (bytes, std::strlen (bytes), deferSnapshotStates);
    juce::ValueTree tree;
    if (! reader.document (tree))
        return false;
    result = std::move (tree);
    return true;
}

juce::ValueTree readElement (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    Reader reader (bytes, std::strlen (bytes), false);
    juce::ValueTree tree;
    return reader.bare (tree) ? tree : juce::ValueTree();
}
} // namespace lumvar::stateText
