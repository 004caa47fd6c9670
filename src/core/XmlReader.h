#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

namespace lumvar::xml
{
/** Bounds on what one document may hold. Our own fullest host blob (five states) is 2.6 MB of 51000 elements
    with 104000 attributes, nine deep at most, at most sixteen attributes on one element and well under a hundred
    distinct names; these leave room for a later version of ours while keeping the work on any hostile input
    small and linear. */
struct Limits
{
    size_t maxBytes = 16u << 20;
    int maxElements = 150000;
    int maxAllAttributes = 400000;
    int maxDepth = 64;
    int maxAttributes = 64;
    int maxNames = 1024;
};

struct Options
{
    Limits limits;
    /** Element names below the root: the children of an element at this path are checked in full but not built;
        each arrives as an empty element of its type whose property deferredText holds its text. */
    std::vector<std::string> deferBelow;
};

extern const juce::Identifier deferredText;

struct Result
{
    juce::ValueTree tree;
    /** Empty when the document was read; else why it was refused. */
    juce::String error;

    explicit operator bool() const { return error.isEmpty(); }
};

/** Reads an XML document into a value tree as ValueTree::fromXml would turn it (attributes become text
    properties, "base64:" ones binary data, text content is dropped), without recursion and in time linear in
    the text's length. Refuses document type and entity declarations, anything beyond the limits, and text that is
    not well-formed. */
Result read (const juce::String& text, const Options& options = {});
Result read (const char* utf8, size_t size, const Options& options = {});

/** A file read whole, with the size limit checked before anything is read. */
Result readFile (const juce::File& file, const Options& options = {});
} // namespace lumvar::xml
