#include "processor/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace lumvar
{
void callOnMessageThread (const std::function<void()>& fn)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
    {
        fn();
        return;
    }

    // Owned by the message too: signal() may still touch the event after the waiter below has woken and left.
    auto done = std::make_shared<juce::WaitableEvent> (true);
    if (! juce::MessageManager::callAsync ([done, &fn]
                                           {
                                               fn();
                                               done->signal();
                                           }))
    {
        fn();
        return;
    }
    done->wait (-1);
}
} // namespace lumvar
