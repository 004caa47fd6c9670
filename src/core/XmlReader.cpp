/*
 * Turns XML text into a juce::ValueTree with one cursor that only moves forward and an explicit
 * stack of open elements. The file overload checks the file and decodes its bytes, the string
 * overload measures the text, and both end in the pointer overload, which runs a Reader made for
 * that one call. Each parsing step starts where the last one left the cursor; a step that fails
 * stores a message, which run() hands back with an invalid tree. Elements at the deferred path
 * pass through the same checks but are kept as raw text.
 */
#include "core/XmlReader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string_view>
#include <unordered_map>

namespace lumvar::xml
{
const juce::Identifier deferredText ("deferredStateText");

namespace
{
bool isSpace (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

/** The characters juce::XmlDocument takes into names; bytes of non-ASCII characters are taken whole. */
bool isNameChar (char c) noexcept
{
    // The cast matters where char is signed: a byte such as 0xC3 is negative there and would fail
    // the comparison.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.' || (unsigned char) c >= 0x80;
}

juce::String utf8 (const char* start, const char* end)
{
    return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
}

/** Names repeat ten thousand times over; each distinct one is looked up in the string pool once. The count is
    bounded, since every new name costs the pool an insertion. */
class NameCache
{
public:
    explicit NameCache (int limit) : maxNames ((size_t) limit) {}

    // Null means that the name is new and the cache is full; names already stored are still found
    // then. The returned pointer stays good while the cache lives, because a rehash of the map
    // does not move its elements.
    const juce::Identifier* get (const char* start, size_t length)
    {
        const std::string_view key (start, length);
        if (const auto found = names.find (key); found != names.end())
            return &found->second;
        if (names.size() >= maxNames)
            return nullptr;
        // The map's keys are views into these strings, so they must not move. A deque leaves its
        // elements in place when it grows at the end; a vector would move short strings together
        // with their characters.
        const auto& stored = storage.emplace_back (key);
        return &names.emplace (std::string_view (stored), juce::Identifier (utf8 (start, start + length))).first->second;
    }

private:
    size_t maxNames;
    std::deque<std::string> storage;
    std::unordered_map<std::string_view, juce::Identifier> names;
};

// Keeps a pointer to the text and references to the options, so both must outlive it. The cursor
// and the counters are never reset, so one Reader serves one run().
class Reader
{
public:
    Reader (const char* text, size_t size, const Options& o)
        : p (text), end (text + size), options (o), limits (o.limits), names (o.limits.maxNames)
    {
    }

    Result run()
    {
        if ((size_t) (end - p) > limits.maxBytes)
            return failed ("larger than " + juce::String ((juce::int64) limits.maxBytes) + " bytes");
        if (end - p >= 3 && std::memcmp (p, "\xef\xbb\xbf", 3) == 0)
            p += 3;

        // The prolog: the declaration, processing instructions, comments and white space.
        for (;;)
        {
            while (p < end && isSpace (*p))
                ++p;
            if (p >= end)
                return failed ("no element");
            if (*p != '<')
                return failed ("text before the root element");
            if (startsWith ("<?"))
            {
                if (! skipPast ("?>"))
                    return failed ("unterminated processing instruction");
                continue;
            }
            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->"))
                    return failed ("unterminated comment");
                continue;
            }
            // Must follow the comment test, since a comment begins with the same two characters.
            if (startsWith ("<!"))
                return failed ("document type and entity declarations are not accepted");
            break;
        }

        Result result;
        if (! element (result.tree))
            return failed (error);
        return result;
    }

private:
    // The name points into the source text, so an end tag can be compared byte for byte without a
    // copy, also for deferred elements that have no tree.
    struct Open
    {
        juce::ValueTree tree; // invalid inside a deferred element: only checked, not built
        const char* name;
        size_t length;
    };

    // Puts a general message in place of an empty one, because a Result with an empty error counts
    // as success.
    Result failed (const juce::String& why) const { return { {}, why.isEmpty() ? juce::String ("not well-formed") : why }; }

    bool fail (const juce::String& why)
    {
        error = why;
        return false;
    }

    // The length is compared first, so nothing beyond the end is read.
    bool startsWith (std::string_view text) const
    {
        return (size_t) (end - p) >= text.size() && std::memcmp (p, text.data(), text.size()) == 0;
    }

    /** Moves p past the next occurrence of the marker; false when there is none. Looks for the marker's last
        character, which none of ours repeats, so a long run of its other characters costs one scan. */
    bool skipPast (std::string_view marker)
    {
        const char last = marker.back();
        // Starts where the marker's last character could first stand, so the comparison below
        // never reaches back before p. With "-->" in "x->-->", the hit at index 2 compares "x->"
        // and fails; the hit at index 5 compares indices 3 to 5 and leaves p at 6.
        for (auto* q = p + marker.size() - 1; q < end;)
        {
            const auto* hit = static_cast<const char*> (std::memchr (q, last, (size_t) (end - q)));
            if (hit == nullptr)
                return false;
            if (std::memcmp (hit + 1 - marker.size(), marker.data(), marker.size()) == 0)
            {
                p = hit + 1;
                return true;
            }
            q = hit + 1;
        }
        return false;
    }

    // True when the next start tag is a child of the element at the deferred path. The stack also
    // holds the root, which the path leaves out: a path of two names needs three open elements.
    bool defersNext (const std::vector<Open>& stack) const
    {
        const auto& path = options.deferBelow;
        if (path.empty() || stack.size() != path.size() + 1 || ! stack.back().tree.isValid())
            return false;
        for (size_t i = 0; i < path.size(); ++i)
            if (std::string_view (stack[i + 1].name, stack[i + 1].length) != path[i])
                return false;
        return true;
    }

    /** The element at p and everything inside it, without recursion. */
    bool element (juce::ValueTree& result)
    {
        std::vector<Open> stack;
        const char* deferredStart = nullptr;
        // The stack size just before the deferred element was opened; the element is complete when
        // the stack is back at this size. deferredStart is non-null exactly while such an element
        // is being read.
        size_t deferredDepth = 0;

        // Relies on three things: p is already past the element's end, since the stored text runs
        // up to p; the stack's top is the parent again; and the caller has seen names.get()
        // succeed for this name, as its result is dereferenced here unchecked.
        const auto finishDeferred = [&] (const Open& closed)
        {
            juce::ValueTree placeholder (*names.get (closed.name, closed.length));
            placeholder.setProperty (deferredText, utf8 (deferredStart, p), nullptr);
            stack.back().tree.appendChild (placeholder, nullptr);
            deferredStart = nullptr;
        };

        // Each turn reads one start tag and then the content up to the next one. The depth and
        // element limits are tested before the tag is read and count deferred elements too.
        for (;;)
        {
            // At the '<' of a start tag.
            if ((int) stack.size() >= limits.maxDepth)
                return fail ("nested deeper than " + juce::String (limits.maxDepth) + " levels");
            const bool deferring = deferredStart == nullptr && defersNext (stack);
            if (deferring)
            {
                // Taken at the '<', so that the stored text includes the element's own start tag.
                deferredStart = p;
                deferredDepth = stack.size();
            }
            if (++elements > limits.maxElements)
                return fail ("more than " + juce::String (limits.maxElements) + " elements");
            Open open;
            // deferredStart has just been set for a deferred element, so that element itself is
            // already read without building.
            if (! startTag (open, deferredStart == nullptr))
                return false;
            const bool selfClosing = *p == '/';
            // startTag() stops before the closing characters: two for "/>", one for '>'.
            p += selfClosing ? 2 : 1;
            // Attached while still empty: attaching a finished subtree would tell each of its nodes in turn.
            if (! stack.empty() && open.tree.isValid())
                stack.back().tree.appendChild (open.tree, nullptr);
            if (! selfClosing)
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
                // A self-closing element is never pushed, so the stack's top is already its parent
                // and the placeholder can be attached at once.
                if (names.get (open.name, open.length) == nullptr)
                    return fail ("too many distinct names");
                finishDeferred (open);
            }

            // Content up to the next start tag; text is dropped, as ValueTree::fromXml drops it.
            for (;;)
            {
                const auto* next = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
                // Also refuses a '<' that is the last byte, so that p[1] can be read in all the
                // tests below.
                if (next == nullptr || next + 1 >= end)
                    return fail ("unterminated element");
                p = next;
                if (p[1] == '/')
                {
                    auto& top = stack.back();
                    p += 2;
                    if ((size_t) (end - p) < top.length || std::memcmp (p, top.name, top.length) != 0)
                        return fail ("mismatched end tag");
                    p += top.length;
                    while (p < end && isSpace (*p))
                        ++p;
                    // Completes the name comparison, which only tested a prefix: with "a" open,
                    // "</ab>" passes that test and fails here at the 'b'.
                    if (p >= end || *p != '>')
                        return fail ("mismatched end tag");
                    ++p;
                    // Moved out first, because pop_back() ends the life of the element that top
                    // refers to.
                    auto done = std::move (top);
                    stack.pop_back();
                    if (stack.empty())
                    {
                        result = done.tree;
                        return true;
                    }
                    // With a path of one name, the deferred element opens at stack size 2 and is
                    // pushed as the third. A child inside it goes from 3 to 4 and back to 3, which
                    // does not match; only its own end tag returns to 2.
                    if (deferredStart != nullptr && stack.size() == deferredDepth)
                    {
                        if (names.get (done.name, done.length) == nullptr)
                            return fail ("too many distinct names");
                        finishDeferred (done);
                    }
                    continue;
                }
                if (startsWith ("<!--"))
                {
                    if (! skipPast ("-->"))
                        return fail ("unterminated comment");
                    continue;
                }
                // Skipped as a whole, since character data may contain '<' that starts no tag.
                if (startsWith ("<![CDATA["))
                {
                    if (! skipPast ("]]>"))
                        return fail ("unterminated character data");
                    continue;
                }
                if (p[1] == '!')
                    return fail ("document type and entity declarations are not accepted");
                if (p[1] == '?')
                {
                    if (! skipPast ("?>"))
                        return fail ("unterminated processing instruction");
                    continue;
                }
                break;
            }
        }
    }

    /** A start tag; leaves p at its '>' or "/>". Without build it only checks what building would take. */
    bool startTag (Open& open, bool build)
    {
        ++p;
        while (p < end && isSpace (*p))
            ++p;
        open.name = p;
        while (p < end && isNameChar (*p))
            ++p;
        open.length = (size_t) (p - open.name);
        if (open.length == 0)
            return fail ("element without a name");
        // Names reach the cache only when building, so the names inside a deferred element do not
        // count towards maxNames. Its own name does, through the placeholder.
        if (build)
        {
            const auto* type = names.get (open.name, open.length);
            if (type == nullptr)
                return fail ("too many distinct names");
            open.tree = juce::ValueTree (*type);
        }

        for (int attributes = 0;;)
        {
            while (p < end && isSpace (*p))
                ++p;
            if (p >= end)
                return fail ("unterminated start tag");
            // A '/' without '>' behind it falls through and is refused as an attribute with an
            // empty name.
            if (*p == '>' || (*p == '/' && p + 1 < end && p[1] == '>'))
                return true;

            const auto* nameStart = p;
            while (p < end && isNameChar (*p))
                ++p;
            const auto nameLength = (size_t) (p - nameStart);
            while (p < end && isSpace (*p))
                ++p;
            if (nameLength == 0 || p >= end || *p != '=')
                return fail ("malformed attribute");
            ++p;
            while (p < end && isSpace (*p))
                ++p;
            if (p >= end || (*p != '"' && *p != '\''))
                return fail ("malformed attribute");
            if (++attributes > limits.maxAttributes)
                return fail ("more than " + juce::String (limits.maxAttributes) + " attributes on one element");
            // Unlike the counter above, this one runs over the whole document. Both also count
            // attributes that are checked but not built.
            if (++allAttributes > limits.maxAllAttributes)
                return fail ("more than " + juce::String (limits.maxAllAttributes) + " attributes");

            juce::String value;
            // Without build the value stays empty, but its closing quote and its references are
            // still checked.
            if (! quoted (value, build))
                return false;
            if (build && ! setAttribute (open.tree, nameStart, nameLength, std::move (value)))
                return false;
        }
    }

    bool setAttribute (juce::ValueTree& tree, const char* name, size_t length, juce::String value)
    {
        // As ValueTree::fromXml: a "base64:" attribute that decodes is binary data under the rest of its name, and
        // a repeated attribute holds its last value.
        constexpr std::string_view binaryPrefix ("base64:");
        // The name must be longer than the prefix, so "base64:" alone is an ordinary attribute.
        // "base64:data" becomes binary data under "data"; if the value does not decode, it is
        // stored as text under the full name below.
        if (length > binaryPrefix.size() && std::memcmp (name, binaryPrefix.data(), binaryPrefix.size()) == 0)
        {
            juce::MemoryBlock block;
            if (block.fromBase64Encoding (value))
            {
                const auto* id = names.get (name + binaryPrefix.size(), length - binaryPrefix.size());
                if (id == nullptr)
                    return fail ("too many distinct names");
                tree.setProperty (*id, juce::var (std::move (block)), nullptr);
                return true;
            }
        }
        const auto* id = names.get (name, length);
        if (id == nullptr)
            return fail ("too many distinct names");
        tree.setProperty (*id, std::move (value), nullptr);
        return true;
    }

    /** An attribute value at its opening quote; p is left after the closing one. */
    bool quoted (juce::String& value, bool build)
    {
        // The opening quote is remembered because only the same kind closes the value; the other
        // kind may stand inside it.
        const char quote = *p++;
        const auto* start = p;
        while (p < end && *p != quote && *p != '&')
            ++p;
        if (p >= end)
            return fail ("unterminated attribute");
        // The short way: a value without references is converted straight from the source bytes.
        if (*p == quote)
        {
            if (build)
                value = utf8 (start, p);
            ++p;
            return true;
        }

        // From the first '&' on, the value is collected in a buffer. For a&lt;b this holds "a",
        // reference() adds '<' and the next run adds "b". Decoded characters are not read again,
        // so &amp;lt; gives the text &lt; and not '<'.
        std::string text (start, p);
        while (p < end)
        {
            if (*p == quote)
            {
                if (build)
                    value = utf8 (text.data(), text.data() + text.size());
                ++p;
                return true;
            }
            if (*p != '&')
            {
                const auto* run = p;
                while (p < end && *p != quote && *p != '&')
                    ++p;
                text.append (run, p);
                continue;
            }
            if (! reference (text))
                return false;
        }
        return fail ("unterminated attribute");
    }

    /** An entity or character reference at p, appended decoded. */
    bool reference (std::string& text)
    {
        const auto* q = p + 1;
        if (q < end && *q == '#')
        {
            ++q;
            const bool hex = q < end && (*q == 'x' || *q == 'X');
            q += hex ? 1 : 0;
            std::uint32_t code = 0;
            int digits = 0;
            // Eight digits cannot overflow 32 bits in either base; a ninth is left unread and
            // fails the ';' test below. For &#x41; the code becomes 4 * 16 + 1 = 65, the letter A.
            for (; q < end && digits < 8; ++q, ++digits)
            {
                const char c = *q;
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))
                    digit = (c | 0x20) - 'a' + 10;
                if (digit < 0)
                    break;
                code = code * (hex ? 16u : 10u) + (std::uint32_t) digit;
            }
            // Zero would end the text early, and surrogates and values above 0x10ffff are not
            // characters that UTF-8 can encode.
            if (digits == 0 || q >= end || *q != ';' || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return fail ("bad character reference");
            // A character takes at most four bytes, so the zeros behind it end the string for the
            // append below.
            char encoded[8] {};
            juce::CharPointer_UTF8 (encoded).write ((juce::juce_wchar) code);
            text += encoded;
            p = q + 1;
            return true;
        }

        // Bounds the scan after a stray '&'. A name cut off at 64 characters is not followed by
        // ';' or matches no known form, so it fails either way.
        constexpr size_t longestName = 64;
        while (q < end && isNameChar (*q) && (size_t) (q - p) <= longestName)
            ++q;
        if (q == p + 1 || q >= end || *q != ';')
            return fail ("bad entity reference");
        // Letter case is ignored, as juce::XmlDocument ignores it.
        static constexpr std::pair<std::string_view, char> named[] = {
            { "amp", '&' }, { "quot", '"' }, { "apos", '\'' }, { "lt", '<' }, { "gt", '>' },
        };
        const std::string_view name (p + 1, (size_t) (q - p - 1));
        for (const auto& [form, c] : named)
            if (name.size() == form.size()
                && std::equal (name.begin(), name.end(), form.begin(), [] (char a, char b) { return (a | 0x20) == b; }))
            {
                text += c;
                p = q + 1;
                return true;
            }
        // Declarations are refused, so nothing else is an entity.
        return fail ("unknown entity");
    }

    // Never passes end. After a failure it stays wherever the failing step left it, so reading
    // cannot go on from there.
    const char* p;
    const char* end;
    const Options& options;
    const Limits& limits;
    NameCache names;
    int elements = 0, allAttributes = 0;
    juce::String error;
};
} // namespace

Result read (const char* utf8Text, size_t size, const Options& options)
{
    if (utf8Text == nullptr)
        return { {}, "no text" };
    return Reader (utf8Text, size, options).run();
}

Result read (const juce::String& text, const Options& options)
{
    // The text's own length walk is slow for megabytes; its bytes end with a zero like any C string.
    const auto* bytes = text.toRawUTF8();
    // Refuses no size itself; the limit is tested in run(), on the UTF-8 bytes counted here.
    return read (bytes, std::strlen (bytes), options);
}

// The size limit holds for the file's bytes here and again for the decoded text in read(), which
// can be longer: a UTF-16 character of two bytes may take three in UTF-8.
Result readFile (const juce::File& file, const Options& options)
{
    // Only a regular file is opened: a device or a pipe named like a preset would never end or never answer.
    std::error_code failure;
    // The overload with an error code reports a missing or unreachable path as false instead of
    // throwing.
    if (! std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), failure))
        return { {}, "not a readable file" };
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return { {}, "not a readable file" };
    // The cast turns a negative length into a huge one, which is refused as well.
    if ((juce::uint64) stream.getTotalLength() > (juce::uint64) options.limits.maxBytes)
        return { {}, "larger than " + juce::String ((juce::int64) options.limits.maxBytes) + " bytes" };

    // Read no further than the limit, whatever the length said when the file was opened.
    juce::MemoryBlock bytes;
    // Asks for one byte more than allowed, so that a file over the limit shows as a count above
    // it, while one of exactly maxBytes passes.
    const auto got = stream.readIntoMemoryBlock (bytes, (ssize_t) options.limits.maxBytes + 1);
    if (got > options.limits.maxBytes)
        return { {}, "larger than " + juce::String ((juce::int64) options.limits.maxBytes) + " bytes" };
    // Byte-order marks and UTF-16 are decoded as juce::File::loadFileAsString decodes them.
    return read (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()), options);
}
} // namespace lumvar::xml
