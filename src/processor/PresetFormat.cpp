#include "processor/PresetFormat.h"

#include "core/XmlReader.h"
#include "processor/LumvarAudioProcessor.h"

namespace lumvar::presetFormat
{
namespace
{
xml::Options documentOptions()
{
    xml::Options options;
    options.limits.maxBytes = maxDocumentBytes;
    return options;
}

Document fromResult (xml::Result read)
{
    if (! read)
        return { {}, {}, read.error };
    if (! read.tree.hasType (presetType))
        return { {}, {}, "not a preset document" };
    // Only a state is a preset's content: anything else would replace the live state on loading and rename it.
    const auto first = read.tree.getChild (0);
    auto state = LumvarAudioProcessor::asStateTree (first);
    if (! state.isValid())
        return { {}, {}, "no state in the preset document" };
    read.tree.removeChild (first, nullptr);
    return { std::move (read.tree), std::move (state), {} };
}
} // namespace

Document readDocument (const juce::String& text) { return fromResult (xml::read (text, documentOptions())); }

Document readDocumentFile (const juce::File& file) { return fromResult (xml::readFile (file, documentOptions())); }
} // namespace lumvar::presetFormat
