/*
 * Links each attached slider to one shared bubble and decides when that bubble appears and
 * disappears. A Binding per slider tracks drags, wheel steps and key presses, and the slider's two
 * callbacks consult it before calling show(). show() puts the Popup in a layer near the window's
 * root, fills in its text, owner and colour, and starts its timer. From then on the Popup hides
 * itself, polling the owner slider on each tick.
 */
#include "ui/panel/ValueTag.h"

#include "ui/touch/LongPress.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr int bubbleHeight = 16;
constexpr int padding = 12;
constexpr int gap = 1;
constexpr int tickMs = 60;
// With a pointer resting on the slider the bubble goes at the 17th idle tick, 17 * 60 = 1020 ms;
// otherwise at the first.
constexpr int hoveredTicks = 16;

juce::Font bubbleFont() { return juce::Font (juce::Font::getDefaultSansSerifFontName(), 11.5f, juce::Font::plain); }

/** A mouse or pen resting on the component; a finger only counts while it presses. */
bool pointerOver (const juce::Component& c)
{
    // A lifted finger can still be reported over the component it last touched, so a finger source
    // needs isDragging() as well.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getComponentUnderMouse() == &c && (source.isDragging() || ! touch::isFinger (source)))
            return true;
    return false;
}
} // namespace

struct ValueTag::Popup : juce::Component,
                         juce::Timer
{
    Popup()
    {
        setInterceptsMouseClicks (false, false);
        setAlwaysOnTop (true);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xeb0a0b0e));
        g.setColour (textColour);
        g.setFont (bubbleFont());
        g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
    }

    void timerCallback() override
    {
        auto* slider = ownerSlider.getComponent();
        if (slider != nullptr && slider->isMouseButtonDown())
        {
            // Holding the button keeps the count at zero, so the countdown starts only at release.
            idleTicks = 0;
            return;
        }
        // Worked out afresh at each tick: once the pointer leaves, or the slider is deleted, the
        // limit drops to 0 and that tick hides the bubble.
        const int limit = slider != nullptr && pointerOver (*slider) ? hoveredTicks : 0;
        if (++idleTicks <= limit)
            return;
        stopTimer();
        setVisible (false);
    }

    juce::String text;
    juce::Colour textColour;
    juce::Component::SafePointer<juce::Slider> ownerSlider;
    int idleTicks = 0;
};

/** Tells changes the user makes at one slider from changes that merely arrive there. */
struct ValueTag::Binding : juce::Slider::Listener,
                           juce::KeyListener
{
    Binding (juce::Slider& s) : slider (&s)
    {
        s.addListener (this);
        s.addKeyListener (this);
    }

    ~Binding() override
    {
        // The slider may be gone before its binding. If it still lives, its callbacks must be
        // cleared too, as they capture the ValueTag and this Binding.
        if (auto* s = slider.getComponent())
        {
            s->removeListener (this);
            s->removeKeyListener (this);
            s->onDragStart = nullptr;
            s->onValueChange = nullptr;
        }
    }

    // The wheel also brackets its step in a drag notification, so this covers drags and wheel turns.
    void sliderDragStarted (juce::Slider*) override { ++dragDepth; }
    // Clamped so that an end without a counted start cannot make the depth negative and hide the
    // next drag.
    void sliderDragEnded (juce::Slider*) override { dragDepth = juce::jmax (0, dragDepth - 1); }
    void sliderValueChanged (juce::Slider*) override {}

    // Listeners hear a key before the slider does: the slider's own handling runs here, marked as the user's.
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        auto* s = slider.getComponent();
        if (s == nullptr)
            return false;
        // The flag holds just while the slider handles the key, so value changes sent
        // synchronously from there count as the user's. Returning true stops JUCE from giving the
        // slider the same key again.
        const juce::ScopedValueSetter<bool> marked (fromKeys, true);
        return s->keyPressed (key);
    }

    bool userIsChanging() const
    {
        auto* s = slider.getComponent();
        return s != nullptr && (dragDepth > 0 || fromKeys || s->isMouseButtonDown());
    }

    juce::Component::SafePointer<juce::Slider> slider;
    int dragDepth = 0;
    bool fromKeys = false;
};

ValueTag::ValueTag() = default;

ValueTag::~ValueTag()
{
    bindings.clear();
    bubble.reset();
}

void ValueTag::attach (juce::Slider& slider, juce::Component& host, std::function<juce::Colour()> colour)
{
    // Must run before the new callbacks are set: destroying an old Binding of this slider clears
    // both of them.
    std::erase_if (bindings, [&] (const auto& b) { return b->slider == nullptr || b->slider == &slider; });
    // The Binding is held by pointer, so the reference captured below stays valid when the vector
    // grows.
    auto& binding = *bindings.emplace_back (std::make_unique<Binding> (slider));

    juce::Component::SafePointer<juce::Component> hostRef (&host);
    slider.onDragStart = [this, &slider, hostRef, colour] {
        if (auto* h = hostRef.getComponent())
            show (slider, *h, colour ? colour() : juce::Colours::white);
    };
    slider.onValueChange = [this, &slider, &binding, hostRef, colour] {
        if (auto* h = hostRef.getComponent(); h != nullptr && binding.userIsChanging())
            show (slider, *h, colour ? colour() : juce::Colours::white);
    };
}

void ValueTag::show (juce::Slider& slider, juce::Component& host, juce::Colour colour)
{
    auto* layer = host.getParentComponent();
    if (layer == nullptr || layer->getParentComponent() == nullptr)
        return;
    // Climbs to the direct child of the root. With root > A > B > host it starts at B and stops at
    // A.
    while (layer->getParentComponent()->getParentComponent() != nullptr)
        layer = layer->getParentComponent();

    if (bubble == nullptr)
        bubble = std::make_unique<Popup>();
    if (bubble->getParentComponent() != layer)
    {
        bubble->setVisible (false);
        layer->addChildComponent (*bubble);
    }

    bubble->text = slider.getTextFromValue (slider.getValue());
    const int w = (int) std::ceil (bubbleFont().getStringWidthFloat (bubble->text)) + padding;
    const auto area = layer->getLocalArea (&host, host.getLocalBounds());
    // Centres the bubble under the host, then pushes it inside the layer. The inner jmax keeps the
    // limits in order when the bubble is wider than the layer.
    const int x = juce::jlimit (0, juce::jmax (0, layer->getWidth() - w), area.getX() + area.getWidth() / 2 - w / 2);
    const int y = juce::jlimit (0, juce::jmax (0, layer->getHeight() - bubbleHeight), area.getBottom() + gap);
    bubble->setBounds (x, y, juce::jmin (layer->getWidth(), w), juce::jmin (layer->getHeight(), bubbleHeight));

    bubble->textColour = colour;
    bubble->ownerSlider = &slider;
    bubble->idleTicks = 0;
    bubble->setVisible (true);
    bubble->toFront (false);
    bubble->repaint();
    bubble->startTimer (tickMs);
}

const juce::Component* ValueTag::getBubble() const { return bubble.get(); }
juce::String ValueTag::getText() const { return bubble != nullptr ? bubble->text : juce::String(); }
juce::Colour ValueTag::getTextColour() const { return bubble != nullptr ? bubble->textColour : juce::Colour(); }
} // namespace lumvar::ui
