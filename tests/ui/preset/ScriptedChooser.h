#pragma once

#include "ui/preset/PresetFileChooser.h"

#include <vector>

namespace lumvar::test
{
/** Plays the user at the file dialogs: every request is kept, and the test answers it when it likes. */
class ScriptedChooser : public ui::PresetFileChooser
{
public:
    struct Request
    {
        bool save = false;
        juce::String title;
        juce::File start;
        juce::String patterns;
        Answer answer;
    };

    void chooseFilesToOpen (juce::Component&, const juce::String& title, const juce::File& start,
                            const juce::String& patterns, Answer answer) override
    {
        requests.push_back ({ false, title, start, patterns, std::move (answer) });
    }

    void chooseFileToSave (juce::Component&, const juce::String& title, const juce::File& start,
                           const juce::String& patterns, Answer answer) override
    {
        requests.push_back ({ true, title, start, patterns, std::move (answer) });
    }

    /** Answers the latest request with these files; none is a cancel. */
    void answer (const std::vector<juce::File>& files)
    {
        juce::Array<juce::URL> urls;
        for (const auto& f : files)
            urls.add (juce::URL (f));
        auto done = requests.back().answer;
        done (urls);
    }

    const Request& last() const { return requests.back(); }

    std::vector<Request> requests;
};
} // namespace lumvar::test
