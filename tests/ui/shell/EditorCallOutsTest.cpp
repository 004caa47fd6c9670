#include "core/RoutingIds.h"
#include "ui/routing/RoutingView.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** An editor on screen with effects in most slots and a three-band Frequency split over slots 4 to 6, so that
    whatever a call-out covers is busy. */
struct BusyEditor
{
    BusyEditor()
    {
        const std::pair<int, pid::EffectType> types[] { { 0, pid::twinfilter }, { 1, pid::chorus }, { 2, pid::delay },
                                                        { 4, pid::plate }, { 5, pid::eq }, { 6, pid::twintap } };
        for (auto [slot, type] : types)
        {
            setParameter (p, slotTypeId (slot), (float) type);
            setParameter (p, slotEnabledId (slot), 1.0f);
        }
        for (auto [slot, branch] : { std::pair { 4, 1 }, { 5, 2 }, { 6, 3 } })
            setParameter (p, routeBranchId (slot), (float) branch);
        setParameter (p, splitModeId (4), 1.0f);
        editor = openEditor (p);
        host = std::make_unique<DesktopHost> (*editor, LumvarAudioProcessorEditor::designWidth,
                                              LumvarAudioProcessorEditor::designHeight);
        pumpMessages (50);
    }
    ~BusyEditor() { closeCallOuts(); }

    EditorInspector in() { return { *editor }; }
    ui::LookAndFeel& look() { return *in().lookAndFeel().lock(); }

    juce::CallOutBox* openCallOut() const
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* box = findBox (*desktop.getComponent (i)))
                return box;
        return nullptr;
    }

    static juce::CallOutBox* findBox (juce::Component& c)
    {
        if (auto* box = dynamic_cast<juce::CallOutBox*> (&c))
            return box;
        for (auto* child : c.getChildren())
            if (auto* box = findBox (*child))
                return box;
        return nullptr;
    }

    void closeCallOuts()
    {
        if (auto* box = openCallOut())
            box->exitModalState (0);
        pumpUntil ([this] { return openCallOut() == nullptr; }, 1000);
    }

    LumvarAudioProcessor p;
    std::unique_ptr<LumvarAudioProcessorEditor> editor;
    std::unique_ptr<DesktopHost> host;
};

/** Where a call-out's face lies in the window: its content, inside the 4.5 pixel gap the box leaves around it,
    so clear of the rounded corners and the outline. */
juce::Rectangle<int> faceInWindow (DesktopHost& host, juce::CallOutBox& box)
{
    auto& content = *box.getChildComponent (0);
    return host.getLocalArea (&content, content.getLocalBounds());
}

juce::Colour pixel (const juce::Image& image, juce::Point<int> p) { return image.getPixelAt (p.x, p.y); }

/** Pixels of two screenshots that differ inside an area. */
int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

/** Probes one open call-out: its face is the look's solid colour and hides the page behind it (a change of
    the page leaves the face's pixels as they were), and a filled arrow leads from the face to the target. */
void probeCallOut (BusyEditor& e, juce::Rectangle<int> targetInWindow, const std::function<void()>& changePageBehind,
                   const juce::String& artefact)
{
    auto* box = e.openCallOut();
    ASSERT_NE (box, nullptr);
    pumpMessages (20);
    auto& host = *e.host;
    const auto face = faceInWindow (host, *box);
    const auto faceColour = e.look().callOutFace();
    ASSERT_TRUE (faceColour.isOpaque());

    const auto first = host.screenshot (artefact);
    auto& content = *box->getChildComponent (0);
    // The content's own margin, where none of its children draw.
    for (auto corner : { juce::Point<int> (2, 2), juce::Point<int> (content.getWidth() - 3, content.getHeight() - 3) })
        EXPECT_EQ (pixel (first, host.getLocalPoint (&content, corner)), faceColour) << "face at " << corner.toString();

    // The arrow: on a line beyond the face's edge that faces the target (the face ends 4.5 pixels beyond the
    // content), solid face-coloured pixels within the target's own extent.
    const auto t = targetInWindow;
    const bool above = t.getBottom() <= face.getY(), below = t.getY() >= face.getBottom();
    ASSERT_TRUE (above || below || t.getRight() <= face.getX() || t.getX() >= face.getRight()) << "the target lies off the face";
    for (int out : { 7, 9 })
    {
        int solid = 0;
        juce::Point<int> first0;
        const int span = above || below ? t.getWidth() : t.getHeight();
        for (int i = 0; i < span; ++i)
        {
            const auto p = above ? juce::Point<int> (t.getX() + i, face.getY() - out)
                         : below ? juce::Point<int> (t.getX() + i, face.getBottom() - 1 + out)
                         : t.getRight() <= face.getX() ? juce::Point<int> (face.getX() - out, t.getY() + i)
                                                       : juce::Point<int> (face.getRight() - 1 + out, t.getY() + i);
            if (pixel (first, p) == faceColour && solid++ == 0)
                first0 = p;
        }
        EXPECT_GE (solid, 3) << "an arrow crosses the line " << out << " px beyond the content, towards the target";
        if (solid > 0)
            std::printf ("%s: arrow %d px wide, %d px beyond the content, from %s\n", artefact.toRawUTF8(), solid, out,
                         first0.toString().toRawUTF8());
    }

    // The page alone (the box is no part of the content) before and after it changes under the call-out; at the
    // design size the content's coordinates are the window's.
    auto& page = e.editor->getContent();
    ASSERT_EQ (host.getLocalArea (&page, page.getLocalBounds()), page.getLocalBounds());
    const auto underBefore = page.createComponentSnapshot (page.getLocalBounds());
    changePageBehind();
    pumpMessages (40);
    ASSERT_EQ (e.openCallOut(), box);
    const auto second = host.screenshot();
    const auto underAfter = page.createComponentSnapshot (page.getLocalBounds());
    const int changedUnder = differingPixels (underBefore, underAfter, face);
    EXPECT_GT (changedUnder, 100) << "the page under the face did change";
    EXPECT_EQ (differingPixels (first, second, face), 0) << "yet nothing of it shows through the face";
    std::printf ("%s: face 0x%08x over %d changed pixels of the page; none of them show\n", artefact.toRawUTF8(),
                 (unsigned) faceColour.getARGB(), changedUnder);
}
} // namespace

TEST (EditorCallOuts, SettingsCallOutIsSolidAndPointsAtTheMenuButton)
{
    LUMVARA_REQUIRE_DISPLAY();
    BusyEditor e;
    auto& button = e.in().presetBar().getMenuButton();
    const auto target = e.host->getLocalArea (&button, button.getLocalBounds());
    e.in().mainMenu().showSettings();
    probeCallOut (e, target, [&] { e.in().chainView().setSelectedSlot (1); }, "settings-callout");
}

TEST (EditorCallOuts, CrossoverCallOutIsSolidAndPointsAtTheSplit)
{
    LUMVARA_REQUIRE_DISPLAY();
    BusyEditor e;
    e.in().chainView().setPage (ui::ChainView::Page::routingPage);
    pumpMessages (50);
    auto& view = dynamic_cast<ui::RoutingView&> (e.in().routingView());
    ASSERT_EQ (view.model().groups().size(), 1u);
    const auto& split = view.model().groups()[0];
    const auto square = juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ view.splitEndX (split.last), view.getRowTop() });
    const auto target = e.host->getLocalArea (&view, square.toNearestInt());
    view.openCrossoverPanel (0);
    // The call-out lives in the window, so it stays while the effect page takes the routing page's place.
    probeCallOut (e, target, [&] { e.in().chainView().setPage (ui::ChainView::Page::effectPage); }, "crossover-callout");
}
