#include "ui/look/SharedLookAndFeel.h"

namespace lumvar::ui
{
std::shared_ptr<LookAndFeel> sharedLookAndFeel()
{
    static juce::SpinLock lock;
    static std::weak_ptr<LookAndFeel> instance;

    const juce::SpinLock::ScopedLockType hold (lock);
    if (auto existing = instance.lock())
        return existing;

    // The default is cleared only when it is still ours: something else may have replaced it meanwhile.
    std::shared_ptr<LookAndFeel> made (new LookAndFeel(), [] (LookAndFeel* lf)
    {
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == lf)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        delete lf;
    });
    instance = made;
    juce::LookAndFeel::setDefaultLookAndFeel (made.get());
    return made;
}
} // namespace lumvar::ui
