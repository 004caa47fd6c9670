/*
 * Turns the text of one recipe into a Recipe, line by line, each told apart by its first word.
 * Order matters: a "template" line opens a template, and the slot, route, seq, curve and trim
 * lines after it belong to that one, while "set" goes to the recipe until the first template
 * opens. Setting values stay text; the builder draws numbers from them. Problems go into the
 * caller's list, and a Recipe comes back even then.
 */
#include "Recipe.h"

namespace lumvar::factory
{
namespace
{
juce::StringArray tokensOf (const juce::String& line)
{
    juce::StringArray tokens;
    tokens.addTokens (line, " \t", "");
    tokens.removeEmptyStrings();
    return tokens;
}

bool parseSettings (const juce::StringArray& tokens, int from, std::vector<Setting>& out)
{
    for (int i = from; i < tokens.size(); ++i)
    {
        const auto& t = tokens[i];
        const int eq = t.indexOfChar ('=');
        // Refuses a token with no "=", no key or no value. The first "=" splits, so a value may
        // contain another.
        if (eq <= 0 || eq == t.length() - 1)
            return false;
        out.push_back ({ t.substring (0, eq), t.substring (eq + 1) });
    }
    return true;
}
} // namespace

Recipe parseRecipe (const juce::String& text, const juce::String& fileName, juce::StringArray& errors)
{
    Recipe recipe;
    Template* current = nullptr;
    juce::StringArray lines;
    lines.addLines (text);

    for (int n = 0; n < lines.size(); ++n)
    {
        auto line = lines[n];
        // A "#" anywhere starts a comment, so no value can contain one.
        if (const int hash = line.indexOfChar ('#'); hash >= 0)
            line = line.substring (0, hash);
        const auto tokens = tokensOf (line);
        if (tokens.isEmpty())
            continue;
        const auto where = fileName + ":" + juce::String (n + 1) + ": ";
        const auto& word = tokens[0];
        bool ok = true;

        // JUCE returns an empty string for an index past the end, so tokens[1] may be read before
        // the count is checked.
        if (word == "count")
            recipe.count = tokens[1].getIntValue(), ok = tokens.size() == 2 && recipe.count > 0;
        else if (word == "words")
            for (int i = 1; i < tokens.size(); ++i)
                recipe.words.add (tokens[i]);
        else if (word == "nouns")
            for (int i = 1; i < tokens.size(); ++i)
                recipe.nouns.add (tokens[i]);
        else if (word == "template")
        {
            recipe.templates.push_back ({});
            // Growing the vector may move the templates, so the pointer is taken anew after each
            // addition.
            current = &recipe.templates.back();
            current->label = tokens[1];
            // A weight that is missing, zero or not a number counts as 1, so every template gets
            // used.
            current->weight = tokens.size() > 2 ? juce::jmax (1, tokens[2].getIntValue()) : 1;
            ok = tokens.size() >= 2;
        }
        else if (word == "set")
            ok = parseSettings (tokens, 1, current != nullptr ? current->settings : recipe.settings);
        else if (current == nullptr)
            ok = false;
        else if (word == "slot")
        {
            current->slots.push_back ({ tokens[1], {} });
            ok = tokens.size() >= 2 && parseSettings (tokens, 2, current->slots.back().settings);
        }
        else if (word == "route")
        {
            ok = tokens.size() == 5;
            current->routes.push_back ({ tokens[1], tokens[2], tokens[3], tokens[4] });
        }
        else if (word == "seq")
        {
            current->rows.push_back ({ tokens[1], {} });
            ok = tokens.size() >= 2 && parseSettings (tokens, 2, current->rows.back().settings);
        }
        else if (word == "curve")
        {
            ok = tokens.size() == 4 && (tokens[2] == "a" || tokens[2] == "b");
            current->curves.push_back ({ tokens[1].getIntValue(), tokens[2] == "b" ? 1 : 0, tokens[3] });
        }
        else if (word == "trim")
            current->trim = tokens[1], ok = tokens.size() == 2;
        else
            ok = false;

        // Parsing goes on after a bad line, so one run reports them all.
        if (! ok)
            errors.add (where + "cannot read \"" + line.trim() + "\"");
    }

    if (recipe.count <= 0)
        errors.add (fileName + ": no count");
    if (recipe.templates.empty())
        errors.add (fileName + ": no template");
    if (recipe.words.isEmpty() || recipe.nouns.isEmpty())
        errors.add (fileName + ": no words or nouns for names");
    return recipe;
}
} // namespace lumvar::factory
