// Builds the factory preset archive from the recipes in resources/factory: every preset's state is drawn from its
// recipe, checked against the real processor's parameters and modulation targets, and written (older versions in
// their own stored form) into a stored ZIP sorted by path with case ignored. Same recipes, same bytes.
//
//   lumvara_factory_build <recipe folder> <archive.zip> <embedding.cpp>

#include "Recipe.h"

#include "core/EffectTypes.h"
#include "core/ParameterIds.h"
#include "modulation/SlotEnvelope.h"
#include "processor/LumvarAudioProcessor.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <set>

namespace lumvar::factory
{
namespace
{
//==============================================================================
/** 64-bit FNV-1a: seeds and the archive digest, the same on every machine. */
std::uint64_t fnv (const void* data, size_t size, std::uint64_t h = 0xcbf29ce484222325ull)
{
    const auto* p = static_cast<const unsigned char*> (data);
    // XOR before multiply is what makes this the 1a form. No bytes at all gives h back unchanged,
    // and passing an earlier result as h carries a hash on over more data.
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

// Hashes the UTF-8 bytes without the closing zero, so equal text gives equal seeds whatever form
// the string has in memory.
std::uint64_t fnv (const juce::String& s) { return fnv (s.toRawUTF8(), s.getNumBytesAsUTF8()); }

/** A small counter-based generator; its sequence depends on nothing but the seed. */
struct Draw
{
    std::uint64_t state;
    explicit Draw (std::uint64_t seed) : state (seed ^ 0x9e3779b97f4a7c15ull) {}
    std::uint64_t next()
    {
        // The step is odd, so the state runs through all 2^64 values before it repeats. The lines
        // below only scramble a copy; the state itself moves by this addition alone.
        state += 0x9e3779b97f4a7c15ull;
        auto z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The
    // result runs from 0 up to but not including 1.
    double unit() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }
    // Gives 0 to n - 1. With n of 0 or less no number is taken from the sequence, while n = 1
    // still takes one.
    int below (int n) { return n <= 0 ? 0 : (int) (next() % (std::uint64_t) n); }
};

// Writes the shortest text that reads back within a millionth of the value, so float noise does
// not reach the files: 0.30000001192 becomes "0.3" and 0.70710678 becomes "0.707107".
juce::String number (double v)
{
    // Whole values are written without a decimal point or exponent, 100.0 as "100". The limit of
    // 1e9 keeps the cast well inside 64 bits.
    if (std::abs (v - std::round (v)) < 1.0e-9 && std::abs (v) < 1.0e9)
        return juce::String ((juce::int64) std::llround (v));
    for (int digits = 1; digits <= 9; ++digits)
    {
        char text[40];
        std::snprintf (text, sizeof (text), "%.*g", digits, v);
        if (std::abs (std::strtod (text, nullptr) - v) <= 1.0e-6 * std::abs (v))
            return text;
    }
    // Nine significant digits satisfy the test above for every finite value, so only NaN and
    // infinity get this far.
    return juce::String (v, 9);
}

//==============================================================================
struct Entry
{
    juce::String id;
    // In the parameter's own units, not the 0..1 form that hosts use.
    double value;
};

/** One preset as it is stored: its PARAM entries in order, its modulation, its version. */
struct Built
{
    juce::String name;
    juce::String category;   // "Category/Subcategory"
    // Never stored in the preset; it goes into error messages and the optional listing.
    juce::String templateLabel;
    // Only a starting value: writeOldForms picks the version that is stored.
    int version = LumvarAudioProcessor::stateVersion;
    // Holds at most one entry per id, because after the slot types are laid down all writes go
    // through setEntry.
    std::vector<Entry> entries;
    // Stays an invalid tree when the template has no routes, rows or curves, and storedState then
    // leaves the element out.
    juce::ValueTree modulation;
};

// Makes presets from recipes and tests them against one live processor. A single Builder serves
// the whole library: build draws a preset, check puts it through the upgrade, and both report into
// the same error list. The parameter map points into the processor held here, so it must not be
// used beyond this object's life.
class Builder
{
public:
    Builder()
    {
        // Parameters come from two owners, the processor and its effect parameter host, and share
        // one map by id. A parameter without a range is left out and so counts as unknown.
        for (auto* owner : { (juce::AudioProcessor*) &processor, (juce::AudioProcessor*) &processor.effectParameterHost })
            for (auto* p : owner->getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    parameters[ranged->getParameterID()] = ranged;
        // The bound is inclusive because type 0, the empty slot, has a key as well. build looks
        // for it and refuses it as a slot's effect.
        for (int t = 0; t <= pid::numEffectTypes; ++t)
            typeOfKey[effectKey (t)] = t;
    }

    // Problems are gathered instead of stopping the work, so one run can show many of them. A
    // single one is enough for run to write no archive.
    juce::StringArray errors;

    Built build (const Recipe& recipe, const Template& tmpl, int index, const juce::String& name);
    bool check (const Built& preset);

private:
    // Turns the short key of a slot line into a full parameter id. In slot 2 with type "plate",
    // "mix" becomes the slot's own mix, "fx.mix" becomes "plate.mix" under the slot's prefix, and
    // "start" becomes "route.2.start". The "fx." form is the way to reach an effect parameter
    // whose name the slot itself also uses.
    juce::String resolveSlotKey (int slot, const juce::String& typeKey, const juce::String& key) const
    {
        static const juce::StringArray own { "mix", "gain", "stereo", "law", "glide", "drift", "enabled" };
        if (key.startsWith ("fx."))
            return slotPrefix (slot) + typeKey + "." + key.substring (3);
        if (own.contains (key) || key.startsWith ("env."))
            return slotPrefix (slot) + key;
        if (key == "branch" || key == "start")
            return "route." + juce::String (slot) + "." + key;
        return slotPrefix (slot) + typeKey + "." + key;
    }

    // Replaces each "@0", "@1" and so on with that slot's prefix; text without them passes
    // unchanged. Counting down matters once slot numbers have two digits, where "@1" would
    // otherwise eat the start of "@10".
    static juce::String expandSlots (const juce::String& text)
    {
        auto out = text;
        for (int s = numSlots - 1; s >= 0; --s)
            out = out.replace ("@" + juce::String (s), slotPrefix (s));
        return out;
    }

    /** A drawn value; a parameter's own range snaps it. */
    double drawValue (const juce::String& spec, Draw& draw, const juce::RangedAudioParameter* parameter, const juce::String& where)
    {
        // "|" parts the alternatives, each equally likely. Picking takes one number from the
        // sequence even when there is just one alternative, and a range takes a second, so
        // "0.2..0.4|1" uses one or two.
        juce::StringArray choices;
        choices.addTokens (spec, "|", "");
        const auto pick = choices[draw.below (choices.size())];
        double v = 0.0;
        // The dots must not come first: a range needs its lower end written out.
        if (const int dots = pick.indexOf (".."); dots > 0)
        {
            const double lo = pick.substring (0, dots).getDoubleValue();
            const double hi = pick.substring (dots + 2).getDoubleValue();
            v = lo + (hi - lo) * draw.unit();
        }
        else if (pick.containsOnly ("-+.0123456789eE") && pick.isNotEmpty())
            v = pick.getDoubleValue();
        else
            errors.add (where + ": not a value: " + spec);

        // Routes, trims and sequencer settings come without a parameter and are returned as drawn,
        // with neither range check nor snapping.
        if (parameter != nullptr)
        {
            const auto& range = parameter->getNormalisableRange();
            // The small tolerance absorbs the float rounding of the range's ends. After the error
            // the value is clamped and work goes on, so that later problems are found too.
            if (v < range.start - 1.0e-6 || v > range.end + 1.0e-6)
                errors.add (where + ": " + number (v) + " outside " + number (range.start) + ".." + number (range.end));
            v = juce::jlimit ((double) range.start, (double) range.end, v);
            // Steps are counted from the range's start, not from zero: with start 0 and interval
            // 0.1, 0.234 is 2.34 steps, which rounds to 2 and gives 0.2. An interval of 0 means a
            // continuous parameter.
            if (range.interval > 0.0f)
                v = range.start + std::round ((v - range.start) / range.interval) * range.interval;
            // Going through text makes the value in memory the same one the file will hold,
            // without the float error of the interval.
            v = std::stod (number (v).toStdString());
        }
        return v;
    }

    void setEntry (Built& b, const juce::String& id, double value)
    {
        // The last write wins, but the entry keeps the place of its first write. Both matter:
        // later settings override earlier ones, and the order of the entries is part of the
        // archive's bytes.
        for (auto& e : b.entries)
            if (e.id == id)
            {
                e.value = value;
                return;
            }
        b.entries.push_back ({ id, value });
    }

    // The fallback stands in for a value that no setting has named; the entries alone are
    // searched, not the parameter's default.
    double entryValue (const Built& b, const juce::String& id, double fallback) const
    {
        for (auto& e : b.entries)
            if (e.id == id)
                return e.value;
        return fallback;
    }

    void removeEntry (Built& b, const juce::String& id)
    {
        b.entries.erase (std::remove_if (b.entries.begin(), b.entries.end(), [&] (const Entry& e) { return e.id == id; }),
                         b.entries.end());
    }

    void applySettings (Built& b, const std::vector<Setting>& settings, Draw& draw, const juce::String& where)
    {
        for (const auto& s : settings)
        {
            const auto id = expandSlots (s.id);
            const auto found = parameters.find (id);
            // An unknown id is still drawn, with no parameter, so a malformed value on the same
            // line is reported in the same run.
            if (found == parameters.end())
                errors.add (where + ": no parameter " + id);
            setEntry (b, id, drawValue (s.value, draw, found != parameters.end() ? found->second : nullptr, where + " " + id));
        }
    }

    void writeOldForms (Built& b, const Template& tmpl, Draw& draw);

    LumvarAudioProcessor processor;
    std::map<juce::String, juce::RangedAudioParameter*> parameters;
    std::map<juce::String, int> typeOfKey;
};

// Lays down settings in a fixed order, each able to override the one before: recipe, slot lines,
// the template's own, then guard and trim. All draws of a preset come from one generator, so
// adding or moving a setting in a recipe changes every value drawn after it in that recipe's
// presets.
Built Builder::build (const Recipe& recipe, const Template& tmpl, int index, const juce::String& name)
{
    Built b;
    b.name = name;
    b.category = recipe.category + "/" + recipe.subcategory;
    b.templateLabel = tmpl.label;
    const auto where = b.category + " [" + tmpl.label + "]";
    // The seed is the category path and the preset's index alone, such as "Bass/Dark#2" for the
    // third preset. A new name or a change in another recipe therefore leaves the values as they
    // were.
    Draw draw (fnv (b.category + "#" + juce::String (index)));

    // Every slot's type starts empty, so a preset never inherits the processor's default chain.
    for (int slot = 0; slot < numSlots; ++slot)
        b.entries.push_back ({ slotTypeId (slot), 0.0 });
    // The loop below stops at numSlots as well, so no ids are made for slots that do not exist.
    if ((int) tmpl.slots.size() > numSlots)
        errors.add (where + ": more than nine slots");

    applySettings (b, recipe.settings, draw, where);
    for (int slot = 0; slot < (int) tmpl.slots.size() && slot < numSlots; ++slot)
    {
        const auto& line = tmpl.slots[(size_t) slot];
        const auto type = typeOfKey.find (line.type);
        if (type == typeOfKey.end() || type->second == 0)
        {
            errors.add (where + ": no effect type " + line.type);
            // Without a known type the slot's keys cannot be turned into ids, so its settings are
            // skipped instead of adding a string of follow-on errors.
            continue;
        }
        setEntry (b, slotTypeId (slot), type->second);
        for (const auto& s : line.settings)
        {
            const auto id = resolveSlotKey (slot, line.type, s.id);
            const auto found = parameters.find (id);
            if (found == parameters.end())
                errors.add (where + ": no parameter " + id);
            setEntry (b, id, drawValue (s.value, draw, found != parameters.end() ? found->second : nullptr, where + " " + id));
        }
        // A mix below 100 gets law 2 unless the slot line names a law; a slot with no mix entry
        // counts as 100. Only what has been set so far is seen, so a mix lowered by the template's
        // own settings further down does not bring the law with it.
        const bool namesLaw = std::any_of (line.settings.begin(), line.settings.end(), [] (const Setting& s) { return s.id == "law"; });
        if (! namesLaw && entryValue (b, slotMixId (slot), 100.0) < 100.0)
            setEntry (b, slotLawId (slot), 2.0);
    }
    applySettings (b, tmpl.settings, draw, where);

    // A guard at the end of every chain that does not end in a ceiling of its own: the master never clips.
    const int used = juce::jmin (numSlots, (int) tmpl.slots.size());
    // Judged by the type of the last slot line alone.
    const bool ownCeiling = used > 0 && (tmpl.slots[(size_t) used - 1].type == "limiter" || tmpl.slots[(size_t) used - 1].type == "clipper");
    // The trim is rounded to tenths, -2.37 to -2.4. An empty trim takes nothing from the sequence.
    const double trim = tmpl.trim.isNotEmpty() ? std::round (drawValue (tmpl.trim, draw, nullptr, where) * 10.0) / 10.0 : 0.0;
    // The guard needs a free slot after the chain; a template without slots gets it in slot 0.
    // When the chain has its own ceiling or fills every slot, a lowering trim is added to the last
    // slot's gain, which is then held between -24 and 0.
    if (! ownCeiling && used < numSlots)
    {
        // Raising the level goes in before the ceiling, lowering it after.
        setEntry (b, slotTypeId (used), typeOfKey["limiter"]);
        setEntry (b, slotPrefix (used) + "limiter.ceiling", -3.0);
        if (trim > 0.0)
            setEntry (b, slotPrefix (used) + "limiter.input", juce::jmin (trim, 12.0));
        else if (trim < 0.0)
            setEntry (b, slotGainId (used), juce::jmax (trim, -24.0));
    }
    else if (trim < 0.0 && used > 0)
        setEntry (b, slotGainId (used - 1), juce::jlimit (-24.0, 0.0, entryValue (b, slotGainId (used - 1), 0.0) + trim));
    else if (trim > 0.0 && used > 0 && tmpl.slots[(size_t) used - 1].type == "limiter")
    {
        // A chain ending in its own limiter is raised at that limiter's input, on top of what the
        // recipe set there: an input of 4 with a trim of 3 gives 7, and the sum stops at 24.
        const auto input = slotPrefix (used - 1) + "limiter.input";
        setEntry (b, input, juce::jmin (24.0, entryValue (b, input, 0.0) + trim));
    }

    // Modulation, in the stored form of the "ModulationState" element.
    if (! tmpl.routes.empty() || ! tmpl.rows.empty() || ! tmpl.curves.empty())
    {
        juce::ValueTree state ("ModulationState");
        state.setProperty ("version", 1, nullptr);
        juce::ValueTree routes ("Routes");
        for (const auto& r : tmpl.routes)
        {
            juce::ValueTree route ("Route");
            route.setProperty ("srcKind", r.kind, nullptr);
            // The cast drops the fraction and a range never reaches its upper end, so "0..4" gives
            // 0, 1, 2 or 3, each equally likely.
            route.setProperty ("srcIndex", (int) drawValue (r.index, draw, nullptr, where), nullptr);
            route.setProperty ("dest", expandSlots (r.dest), nullptr);
            route.setProperty ("amount", number (drawValue (r.amount, draw, nullptr, where)), nullptr);
            routes.appendChild (route, nullptr);
        }
        // Routes and Sequencer are written even when empty, as soon as the template has any
        // modulation; SlotEnvelopes only when there are curves.
        state.appendChild (routes, nullptr);
        juce::ValueTree rows ("Sequencer");
        for (const auto& line : tmpl.rows)
        {
            juce::ValueTree row ("Row");
            row.setProperty ("dest", expandSlots (line.dest), nullptr);
            for (const auto& s : line.settings)
            {
                // Steps are a comma-separated list, which drawValue would reject as a single
                // value, so they are read here.
                if (s.id == "steps")
                {
                    // Choices of whole patterns; "~" before a pattern jitters each step a little.
                    juce::StringArray choices;
                    choices.addTokens (s.value, "|", "");
                    auto pattern = choices[draw.below (choices.size())];
                    const bool jitter = pattern.startsWithChar ('~');
                    juce::StringArray steps;
                    steps.addTokens (pattern.trimCharactersAtStart ("~"), ",", "");
                    juce::String text;
                    for (int i = 0; i < steps.size(); ++i)
                    {
                        double v = steps[i].getDoubleValue();
                        // The shift is at most 0.15 either way, with one draw per step: 0.5 lands
                        // between 0.35 and 0.65. The clamp keeps a full step of 1 from going over.
                        // Patterns without "~" are neither shifted nor clamped.
                        if (jitter)
                            v = juce::jlimit (-1.0, 1.0, v + (draw.unit() - 0.5) * 0.3);
                        text << (i > 0 ? "," : "") << juce::String (v, 4);
                    }
                    row.setProperty ("steps", text, nullptr);
                }
                else
                    row.setProperty (s.id, number (drawValue (s.value, draw, nullptr, where)), nullptr);
            }
            rows.appendChild (row, nullptr);
        }
        state.appendChild (rows, nullptr);
        if (! tmpl.curves.empty())
        {
            juce::ValueTree envelopes ("SlotEnvelopes");
            for (const auto& c : tmpl.curves)
            {
                juce::ValueTree env ("SlotEnv");
                // Two envelopes per slot share one numbering, the first even and the second odd:
                // slot 3 has 6 and 7.
                env.setProperty ("i", c.slot * 2 + c.envelope, nullptr);
                env.setProperty ("nodes", c.nodes, nullptr);
                envelopes.appendChild (env, nullptr);
            }
            state.appendChild (envelopes, nullptr);
        }
        b.modulation = state;
    }

    // Has to come after the modulation is in place, since it rewrites curve nodes as well as
    // entries. Its version draw is the last of the preset and so shifts no other value.
    writeOldForms (b, tmpl, draw);

    // Empty slots whose type is empty by default need no entry: loading gives a missing entry its default.
    b.entries.erase (std::remove_if (b.entries.begin(), b.entries.end(), [this] (const Entry& e) {
                         const int slot = slotIndexOf (e.id);
                         if (slot < 0 || e.id != slotTypeId (slot) || e.value != 0.0)
                             return false;
                         // The default is held in 0..1 form and must be converted before the
                         // comparison. A slot that the processor fills by default keeps its
                         // explicit 0, or loading would bring the default effect back.
                         const auto* p = parameters.at (e.id);
                         return p->convertFrom0to1 (p->getDefaultValue()) == 0.0f;
                     }),
                     b.entries.end());
    return b;
}

/** Some presets are stored as older versions wrote them, so loading the library walks the upgrade ladder. */
void Builder::writeOldForms (Built& b, const Template& tmpl, Draw& draw)
{
    // Repeats are weights: half of the draws give 15, a fifth give 14, and 8, 9 and 10 get a tenth
    // each.
    static constexpr int versions[] = { 8, 9, 10, 14, 15, 15, 15, 15, 14, 15 };
    b.version = versions[draw.below ((int) std::size (versions))];
    juce::ignoreUnused (tmpl);

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const int type = (int) entryValue (b, slotTypeId (slot), 0.0);
        // Before version 10 the utility effect had its own gain, which the slot gain took over.
        if (b.version < 10 && type == typeOfKey["utility"])
        {
            const auto gainId = slotGainId (slot);
            // The gain is read before its entry is removed, and a slot without one counts as 0.
            const double gain = entryValue (b, gainId, 0.0);
            removeEntry (b, gainId);
            setEntry (b, slotPrefix (slot) + "utility.gain", gain);
            setEntry (b, slotPrefix (slot) + "utility.pan", 0.0);
        }
        // Older plates kept their own mix (at the equal-power law), which the slot mix took over.
        if (b.version < 15 && type == typeOfKey["plate"])
        {
            const auto mixId = slotMixId (slot);
            const double mix = entryValue (b, mixId, 100.0);
            // A plate at full mix needs no old form and keeps its entries as they are.
            if (mix < 99.9)
            {
                removeEntry (b, mixId);
                removeEntry (b, slotLawId (slot));
                // The sine turns the slot's percentage into the plate's 0..1 amount: a mix of 50
                // is sin(45 degrees), stored as 0.707107. It is rounded through text like every
                // drawn value.
                const double own = std::sin (mix / 100.0 * juce::MathConstants<double>::halfPi);
                setEntry (b, slotPrefix (slot) + "plate.mix", std::stod (number (own).toStdString()));
            }
        }
    }

    // Before version 9 the curvature of drawn curves had another scale: store the value that upgrades to ours.
    if (b.version < 9 && b.modulation.isValid())
        if (auto envelopes = b.modulation.getChildWithName ("SlotEnvelopes"); envelopes.isValid())
            for (auto env : envelopes)
            {
                juce::StringArray nodes;
                nodes.addTokens (env.getProperty ("nodes").toString(), ";", "");
                for (auto& node : nodes)
                {
                    juce::StringArray fields;
                    fields.addTokens (node, ":", "");
                    // A node without a third field has no curvature to convert and stays as
                    // written.
                    if (fields.size() < 3)
                        continue;
                    // The search works on the size of the curvature alone; the sign is put back
                    // when the field is written.
                    const float target = std::abs (fields[2].getFloatValue());
                    float lo = 0.0f, hi = 1.0f;
                    // Halves the interval 0..1 forty times, more than a float can resolve, to find
                    // the old value whose upgraded size is the target. This relies on the mapping
                    // rising with mid; if it ever fell, the search would settle on a wrong value.
                    for (int i = 0; i < 40; ++i)
                    {
                        const float mid = 0.5f * (lo + hi);
                        // At mid = 0 the logarithm is of 2 - 1, so the map receives 0; at mid = 1
                        // it is of 64 - 1, about 4.14, doubled to 8.29.
                        const float mapped = curveAmountMap (2.0f * std::log (std::pow (2.0f, 1.0f + 5.0f * mid) - 1.0f));
                        (mapped < target ? lo : hi) = mid;
                    }
                    // Tiny curvatures become exactly 0, so a straight segment stays straight.
                    const float old = target < 1.0e-4f ? 0.0f : 0.5f * (lo + hi);
                    fields.set (2, juce::String (fields[2].getFloatValue() < 0.0f ? -old : old, 4));
                    node = fields.joinIntoString (":");
                }
                // env is a handle that shares its data with the tree, so this changes the preset's
                // modulation even though the loop variable is a copy.
                env.setProperty ("nodes", nodes.joinIntoString (";"), nullptr);
            }
    juce::ignoreUnused (draw);
}

// Both check and fileText build their state here, so what is tested is what is written, down to
// the rounding of the numbers.
juce::ValueTree storedState (const Built& b)
{
    juce::ValueTree state ("LumvarState");
    state.setProperty ("stateVersion", b.version, nullptr);
    for (const auto& e : b.entries)
    {
        juce::ValueTree p ("PARAM");
        p.setProperty ("id", e.id, nullptr);
        p.setProperty ("value", number (e.value), nullptr);
        state.appendChild (p, nullptr);
    }
    if (b.modulation.isValid())
        state.appendChild (b.modulation.createCopy(), nullptr);
    return state;
}

/** The upgraded state must name only the processor's own parameters and targets, with values in range. */
bool Builder::check (const Built& preset)
{
    auto state = storedState (preset);
    // Starts from the preset's stored version, so old forms must arrive at ids that exist today.
    // The preset itself is not changed.
    LumvarAudioProcessor::migrateState (state, preset.version);
    const auto where = preset.category + "/" + preset.name;
    // The list holds the problems of earlier presets too; only growth from here on counts against
    // this one.
    const int before = errors.size();
    for (const auto& child : state)
    {
        if (! child.hasType ("PARAM"))
            continue;
        const auto id = child.getProperty ("id").toString();
        const auto found = parameters.find (id);
        if (found == parameters.end())
        {
            errors.add (where + ": unknown parameter after upgrade " + id);
            continue;
        }
        const auto& range = found->second->getNormalisableRange();
        const double v = (double) child.getProperty ("value");
        // The tolerance is wider than in drawValue, because these values have been through text
        // and the upgrade's arithmetic.
        if (! std::isfinite (v) || v < range.start - 1.0e-4 || v > range.end + 1.0e-4)
            errors.add (where + ": " + id + " = " + number (v) + " out of range");
    }
    // A missing list comes back as an invalid tree without children, so its loop simply does not
    // run.
    if (auto modulation = state.getChildWithName ("ModulationState"); modulation.isValid())
        for (const auto* list : { "Routes", "Sequencer" })
            for (const auto& child : modulation.getChildWithName (list))
                if (processor.modulation.targetIndex (child.getProperty ("dest").toString()) < 0)
                    errors.add (where + ": no modulation target " + child.getProperty ("dest").toString());
    return errors.size() == before;
}

//==============================================================================
/** A stored (uncompressed) ZIP with fixed times, so the bytes follow from the entries alone. */
juce::MemoryBlock storedZip (const std::vector<std::pair<juce::String, juce::MemoryBlock>>& files)
{
    // Two streams grow side by side: file headers with their data, and the central directory,
    // which has to follow the last file.
    juce::MemoryOutputStream out, directory;
    // JUCE writes these integers low byte first on every machine, which is the order ZIP uses.
    const auto put16 = [] (juce::OutputStream& s, int v) { s.writeShort ((short) v); };
    const auto put32 = [] (juce::OutputStream& s, juce::uint32 v) { s.writeInt ((int) v); };
    // The day sits in the low five bits, the month in the four above and the years since 1980
    // above those, so 33 means 1 January 1980.
    constexpr int dosTime = 0, dosDate = (1 << 5) | 1;   // 1980-01-01 00:00

    for (const auto& [path, data] : files)
    {
        const auto crc = (juce::uint32) crc32 (0, static_cast<const Bytef*> (data.getData()), (uInt) data.getSize());
        // Taken before the local header is written, because the directory must point at the header
        // and not at the data.
        const auto offset = (juce::uint32) out.getPosition();
        const auto size = (juce::uint32) data.getSize();
        const auto nameLength = (int) path.getNumBytesAsUTF8();
        const int flags = 1 << 11;   // names in UTF-8

        put32 (out, 0x04034b50);
        put16 (out, 10); put16 (out, flags); put16 (out, 0); put16 (out, dosTime); put16 (out, dosDate);
        // Both sizes are the same because method 0 stores the data as it is.
        put32 (out, crc); put32 (out, size); put32 (out, size);
        put16 (out, nameLength); put16 (out, 0);
        out.write (path.toRawUTF8(), (size_t) nameLength);
        out.write (data.getData(), data.getSize());

        // Repeats the local header's fields, which must agree with it, and ends with the offset
        // noted above.
        put32 (directory, 0x02014b50);
        put16 (directory, 10); put16 (directory, 10); put16 (directory, flags); put16 (directory, 0);
        put16 (directory, dosTime); put16 (directory, dosDate);
        put32 (directory, crc); put32 (directory, size); put32 (directory, size);
        put16 (directory, nameLength); put16 (directory, 0); put16 (directory, 0);
        put16 (directory, 0); put16 (directory, 0); put32 (directory, 0); put32 (directory, offset);
        directory.write (path.toRawUTF8(), (size_t) nameLength);
    }
    // Must be read before the directory is appended, since the end record gives the place where
    // the directory starts.
    const auto directoryOffset = (juce::uint32) out.getPosition();
    out.write (directory.getData(), directory.getDataSize());
    put32 (out, 0x06054b50);
    put16 (out, 0); put16 (out, 0);
    // The counts are 16-bit fields and the sizes and offsets 32-bit, so this form holds at most
    // 65535 presets and stays under 4 GiB.
    put16 (out, (int) files.size()); put16 (out, (int) files.size());
    put32 (out, (juce::uint32) directory.getDataSize()); put32 (out, directoryOffset);
    put16 (out, 0);
    return out.getMemoryBlock();
}

juce::String fileText (const Built& b)
{
    juce::ValueTree document ("LumvarPreset");
    document.setProperty ("name", b.name, nullptr);
    document.setProperty ("category", b.category, nullptr);
    // The version of this outer document, separate from the stateVersion inside it.
    document.setProperty ("version", 1, nullptr);
    document.appendChild (storedState (b), nullptr);
    auto format = juce::XmlElement::TextFormat().withoutHeader();
    // JUCE ends lines with a carriage return and a line feed by default; the fixed "\n" is part of
    // what makes the bytes repeatable.
    format.newLineChars = "\n";
    return document.createXml()->toString (format);
}

bool writeFile (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithData (data, size);
}

// Gives the C++ source that pulls the archive in through the assembler's .incbin. The path is
// written out in full, so the archive must still be there when that source is compiled. The digest
// makes the text change with the archive even when the path does not. The zero byte comes after
// the end label and is not part of the span.
juce::String embeddingSource (const juce::File& archive, std::uint64_t digest, size_t size)
{
    juce::String s;
    s << "// Written by lumvara_factory_build: the factory archive, embedded as it was built.\n"
      << "// " << juce::String (size) << " bytes, digest " << juce::String::toHexString ((juce::int64) digest) << "\n"
      << "#include <cstddef>\n#include <span>\n\n"
      << "asm (\".section .rodata\\n\"\n"
      << "     \".balign 16\\n\"\n"
      << "     \".hidden lumvaraFactoryArchiveBegin\\n.globl lumvaraFactoryArchiveBegin\\n\"\n"
      << "     \"lumvaraFactoryArchiveBegin:\\n\"\n"
      << "     \".incbin \\\"" << archive.getFullPathName() << "\\\"\\n\"\n"
      << "     \".hidden lumvaraFactoryArchiveEnd\\n.globl lumvaraFactoryArchiveEnd\\n\"\n"
      << "     \"lumvaraFactoryArchiveEnd:\\n\"\n"
      << "     \".byte 0\\n\"\n"
      << "     \".previous\\n\");\n\n"
      << "extern \"C\" const char lumvaraFactoryArchiveBegin[] __attribute__ ((visibility (\"hidden\")));\n"
      << "extern \"C\" const char lumvaraFactoryArchiveEnd[] __attribute__ ((visibility (\"hidden\")));\n\n"
      << "namespace lumvar\n{\n"
      << "std::span<const char> factoryArchiveData()\n{\n"
      << "    return { lumvaraFactoryArchiveBegin, (std::size_t) (lumvaraFactoryArchiveEnd - lumvaraFactoryArchiveBegin) };\n"
      << "}\n} // namespace lumvar\n";
    return s;
}

// Parses every recipe, builds and checks every preset, and only then writes. Returns 0 on success
// and 1 when a recipe has a problem or a file cannot be written.
int run (const juce::File& folder, const juce::File& archive, const juce::File& embedding)
{
    juce::StringArray errors;
    std::vector<Recipe> recipes;
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.recipe", juce::File::findFiles))
        files.add (entry.getFile());
    // The directory iterator promises no order, and the order decides which recipe gets a name
    // that two of them could form.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });
    for (const auto& file : files)
    {
        auto recipe = parseRecipe (file.loadFileAsString(), file.getRelativePathFrom (folder), errors);
        // The place on disk gives the category: "Bass/Dark.recipe" becomes Bass and Dark. Moving
        // or renaming a recipe therefore changes its seeds and all its presets.
        recipe.category = file.getParentDirectory().getFileName();
        recipe.subcategory = file.getFileNameWithoutExtension();
        recipes.push_back (std::move (recipe));
    }
    if (recipes.empty())
        errors.add ("no recipes in " + folder.getFullPathName());

    Builder builder;
    std::set<juce::String> usedNames;   // lower case: names are unique, letter case aside
    std::vector<Built> presets;
    for (const auto& recipe : recipes)
    {
        // parseRecipe has already reported these. Skipping them also keeps the template cycle
        // below from being empty, which would mean a division by zero.
        if (recipe.templates.empty() || recipe.words.isEmpty() || recipe.nouns.isEmpty())
            continue;
        // Names: every word pair of the recipe in an order of its own, each taken once across the library.
        std::vector<juce::String> candidates;
        for (const auto& w : recipe.words)
            for (const auto& n : recipe.nouns)
                if (w != n)
                    candidates.push_back (w + " " + n);
        // A generator of its own, with a suffix no preset seed has, so choosing names takes
        // nothing from the presets' draws.
        Draw shuffle (fnv (recipe.category + "/" + recipe.subcategory + "#names"));
        // Shuffles from the back: each place is swapped with one at or before it, itself included.
        for (size_t i = candidates.size(); i > 1; --i)
            std::swap (candidates[i - 1], candidates[(size_t) shuffle.below ((int) i)]);
        size_t nextName = 0;

        // A template appears as often as its weight: weights 2 and 1 give A A B, then A A B again.
        // The pointers lead into recipes, which no longer changes here.
        std::vector<const Template*> cycle;
        for (const auto& t : recipe.templates)
            for (int w = 0; w < t.weight; ++w)
                cycle.push_back (&t);

        for (int i = 0; i < recipe.count; ++i)
        {
            // Skips names that earlier recipes have taken. nextName only moves forward, so no
            // candidate is looked at twice.
            while (nextName < candidates.size() && usedNames.count (candidates[nextName].toLowerCase()) > 0)
                ++nextName;
            if (nextName >= candidates.size())
            {
                errors.add (recipe.category + "/" + recipe.subcategory + ": too few name words for "
                            + juce::String (recipe.count) + " presets");
                break;
            }
            const auto name = candidates[nextName++];
            usedNames.insert (name.toLowerCase());
            auto built = builder.build (recipe, *cycle[(size_t) i % cycle.size()], i, name);
            // The result can be ignored, because every failure is also in builder.errors, read
            // after the loop.
            builder.check (built);
            presets.push_back (std::move (built));
        }
    }
    errors.addArray (builder.errors);
    // Leaves before anything is written, so a failed run keeps the earlier archive and embedding
    // as they were.
    if (! errors.isEmpty())
    {
        for (int i = 0; i < juce::jmin (40, errors.size()); ++i)
            std::fprintf (stderr, "%s\n", errors[i].toRawUTF8());
        std::fprintf (stderr, "%d problems in the factory recipes\n", errors.size());
        return 1;
    }

    std::vector<std::pair<juce::String, juce::MemoryBlock>> entries;
    for (const auto& b : presets)
    {
        const auto text = fileText (b);
        entries.emplace_back (b.category + "/" + b.name + ".lumvar", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) {
        // The second comparison, by exact case, settles paths that differ in case alone. Without
        // it their order would be left to std::sort, which does not keep equal items in place.
        const int c = a.first.compareIgnoreCase (b.first);
        return c != 0 ? c < 0 : a.first.compare (b.first) < 0;
    });
    const auto zip = storedZip (entries);
    const auto digest = fnv (zip.getData(), zip.getSize());
    const auto source = embeddingSource (archive, digest, zip.getSize());
    // The archive goes first, and the embedding that refers to it is written only if that
    // succeeded.
    if (! writeFile (archive, zip.getData(), zip.getSize())
        || ! writeFile (embedding, source.toRawUTF8(), source.getNumBytesAsUTF8()))
    {
        std::fprintf (stderr, "cannot write %s\n", archive.getFullPathName().toRawUTF8());
        return 1;
    }
    // For tuning the recipes: which template each preset came from.
    if (const auto* listing = std::getenv ("LUMVARA_FACTORY_LISTING"))
    {
        juce::String text;
        for (const auto& b : presets)
            text << b.category << "/" << b.name << "\t" << b.templateLabel << "\n";
        juce::File (listing).replaceWithText (text);
    }
    std::printf ("factory archive: %d presets in %d subcategories, %d bytes\n", (int) presets.size(),
                 (int) recipes.size(), (int) zip.getSize());
    return 0;
}
} // namespace
} // namespace lumvar::factory

int main (int argc, char** argv)
{
    // The program's name plus three paths. A wrong call returns 2, apart from the 1 that run gives
    // for failures.
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: lumvara_factory_build <recipe folder> <archive.zip> <embedding.cpp>\n");
        return 2;
    }
    // JUCE has to be running before the processor is constructed and until run has destroyed it,
    // so this object spans the whole call.
    juce::ScopedJuceInitialiser_GUI juce;
    return lumvar::factory::run (juce::File (argv[1]), juce::File (argv[2]), juce::File (argv[3]));
}
