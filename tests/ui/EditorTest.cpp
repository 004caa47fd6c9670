/*
 * Creates the plugin editor twice from one processor, checking its opening size and its link back
 * to that processor, and that deleting it clears the active editor.
 */
#include "processor/LumvarAudioProcessor.h"
#include "ui/shell/LumvarAudioProcessorEditor.h"

#include <gtest/gtest.h>

using namespace lumvar;

TEST (Editor, OpensAtItsDesignSizeAndCanBeRecreated)
{
    LumvarAudioProcessor p;
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 960);
        EXPECT_EQ (editor->getHeight(), 668);
        EXPECT_EQ (&editor->processor, &p);
    }
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}
