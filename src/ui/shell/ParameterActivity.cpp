#include "ui/shell/ParameterActivity.h"

#include "processor/LumvarAudioProcessor.h"

namespace lumvar::ui
{
ParameterActivity::ParameterActivity (LumvarAudioProcessor& p) : blocks (p.blocksProcessed)
{
    for (auto* processor : { (juce::AudioProcessor*) &p, (juce::AudioProcessor*) &p.effectParameterHost })
        for (auto* parameter : processor->getParameters())
            watched.push_back (parameter);
    // Each parameter's listener list is guarded by its own lock, so adding and removing here is safe while a
    // host moves parameters on another thread.
    for (auto* parameter : watched)
        parameter->addListener (this);
}

ParameterActivity::~ParameterActivity()
{
    for (auto* parameter : watched)
        parameter->removeListener (this);
}
} // namespace lumvar::ui
