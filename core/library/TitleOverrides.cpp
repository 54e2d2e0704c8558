/*
 * Puts typed titles onto the locators, title-lane clips and song groups of a loaded set. The pass
 * reads all three once, then walks the items in order with a cursor that only moves forward over
 * the locators, so repeated titles take successive locators. A set of used groups, filled even for
 * items without an override, keeps two songs from claiming one group. The overload that takes a
 * path loads the document, runs the pass and saves only when something was applied.
 */
#include "library/TitleOverrides.h"

#include "document/ALSDocument.h"
#include "document/SetTitles.h"
#include "document/TrackElements.h"
#include "foundation/Text.h"
#include "library/FolderName.h"
#include "library/SetRetitling.h"
#include "library/TitleLane.h"
#include "library/TitleTags.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

namespace SetTitles {

namespace {

QString groupName(const XMLElement& group)
{
    return tressom::qs(ALSMerger::effectiveName(group).value_or(std::string()));
}

QString tagsOut(const QString& text)
{
    return LibraryScanner::extractHashtags(text).rest;
}

QString bare(const QString& text)
{
    return LibraryScanner::extractAttributes(LibraryScanner::extractHashtags(text).rest).rest;
}

bool inCapitals(const QString& text)
{
    // The second test rules out text without cased letters: "123" equals its own upper case but is
    // not in capitals.
    return text == text.toUpper() && text != text.toLower();
}

// The top-level groups of a set and their base names, read once per pass: the search runs up to
// three times for every item.
class SongGroups {
public:
    // What is taken out of the title and the base names before they are compared.
    enum Form { asIs, withoutTags, withoutTagsOrAttributes, formCount };

    explicit SongGroups(const XMLElement& root)
    {
        const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
        if (!tracks)
            return;
        for (const XMLElement& track : tracks.childElements()) {
            if (!track.is("GroupTrack"))
                continue;
            const char* parent = track.firstChild("TrackGroupId").attributeOrNull("Value");
            // A missing parent id counts as top level just like "-1"; groups nested in another
            // group are left out.
            if (parent && std::string_view(parent) != "-1")
                continue;
            Group group { track, {} };
            const QString leading = leadingTitle(groupName(track));
            // All three forms are worked out here, so a search only has to normalise the title.
            // Lower-casing on both sides makes the prefix test ignore case.
            for (Form form : { asIs, withoutTags, withoutTagsOrAttributes })
                group.bases[form] = normalised(leading, form).toLower();
            m_groups.push_back(group);
        }
    }

    // The unused group whose base name the title begins with, the longest such name winning.
    std::optional<XMLElement> find(const QString& title, Form form, const UsedGroups& used) const
    {
        const QString wanted = normalised(title, form).toLower();
        std::optional<XMLElement> best;
        qsizetype bestLength = 0;
        for (const Group& group : m_groups) {
            const QString& base = group.bases[form];
            // An empty base name would be a prefix of every title, so it is passed over.
            if (base.isEmpty() || used.count(group.element.node()) || !wanted.startsWith(base))
                continue;
            // For the title "Intro Reprise" a group "Intro Reprise" (13 characters) beats a group
            // "Intro" (5). Only a strictly longer name replaces the best, so of two equal names
            // the first in track order wins, and the second is left for the next song of that
            // title.
            if (!best || base.size() > bestLength) {
                best = group.element;
                bestLength = base.size();
            }
        }
        return best;
    }

    std::optional<XMLElement> findAny(const QString& title, const UsedGroups& used) const
    {
        // Every group is tried in one form before the next form strips more, so a match that
        // includes the tags wins over one that ignores them.
        for (Form form : { asIs, withoutTags, withoutTagsOrAttributes })
            if (std::optional<XMLElement> group = find(title, form, used))
                return group;
        return std::nullopt;
    }

private:
    struct Group {
        XMLElement element;
        // The lower-cased base name in each form.
        std::array<QString, formCount> bases;
    };

    static QString normalised(const QString& text, Form form)
    {
        switch (form) {
        case withoutTags:
            return tagsOut(text);
        case withoutTagsOrAttributes:
            return bare(text);
        default:
            return text;
        }
    }

    std::vector<Group> m_groups;
};

} // namespace

QString titleHead(const QString& name)
{
    // Split at the first "{" only; an empty first piece is dropped.
    const qsizetype open = name.indexOf(QLatin1Char('{'));
    if (open < 0)
        return tressom::trimSpacesTabs(name);
    if (open > 0)
        return tressom::trimSpacesTabs(name.left(open));
    // The name starts with "{", so the head is all that follows it: "{Intro" gives "Intro". Any
    // later brace stays in the text.
    return tressom::trimSpacesTabs(name.mid(1));
}

std::optional<XMLElement> findSongGroup(const QString& title, const XMLElement& root, const UsedGroups& used)
{
    return SongGroups(root).find(title, SongGroups::asIs, used);
}

std::optional<XMLElement> findSongGroupWithoutTags(const QString& title, const XMLElement& root, const UsedGroups& used)
{
    return SongGroups(root).find(title, SongGroups::withoutTags, used);
}

std::optional<XMLElement> findSongGroupBare(const QString& title, const XMLElement& root, const UsedGroups& used)
{
    return SongGroups(root).find(title, SongGroups::withoutTagsOrAttributes, used);
}

void applyTitleOverrides(const QString& path, const std::vector<SetItem>& items)
{
    ALSDocument document(path);
    const XMLElement root = document.root();
    // The save depends on the count, so a set in which no override was applied is not rewritten.
    if (root && applyTitleOverrides(root, items) > 0)
        document.save(path);
}

int64_t applyTitleOverrides(const XMLElement& root, const std::vector<SetItem>& items)
{
    const std::vector<XMLElement> locators = titleLocators(root);
    std::vector<double> times;
    std::vector<QString> names;
    // Locator indices per head key, ascending, so each item's search starts at the cursor.
    std::unordered_map<QString, std::vector<size_t>> byKey;
    for (size_t m = 0; m < locators.size(); ++m) {
        times.push_back(locatorTime(locators[m]));
        names.push_back(clipName(locators[m]));
        byKey[titleMatchKey(titleHead(names.back()))].push_back(m);
    }
    const TitleLane lane(root);
    const SongGroups groups(root);

    size_t cursor = 0;
    UsedGroups used;
    int64_t count = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        const SetItem& item = items[k];
        // A click loop claims no locator, yet it still counts in k and in items.size(), which the
        // positional fallback below compares with the locators.
        if (item.isClickLoop())
            continue;
        const QString override = cleanTitle(item.titleOverride);

        std::optional<size_t> found;
        if (auto keyed = byKey.find(titleMatchKey(item.song.title)); keyed != byKey.end()) {
            // The first locator of this key at or after the cursor: with indices 2 and 7 and the
            // cursor at 3, the search gives 7.
            auto at = std::lower_bound(keyed->second.begin(), keyed->second.end(), cursor);
            if (at != keyed->second.end())
                found = *at;
        }
        // One title locator per item, in order, when the counts agree.
        if (!found && locators.size() == items.size() && k >= cursor)
            found = k;
        if (!found)
            continue;
        const size_t m = *found;
        // Moved on even when the item has no override, so a later song of the same title cannot
        // take this locator.
        cursor = m + 1;
        const XMLElement& locator = locators[m];
        const QString& name = names[m];
        const QString head = titleHead(name);

        // Both the head and the group base names were read before any renaming, so titles already
        // applied to earlier songs do not change what matches here.
        const std::optional<XMLElement> group = groups.findAny(head, used);
        // Claimed before the override is looked at: a song that keeps its title must still hold
        // its group against the next song of that name.
        if (group)
            used.insert(group->node());

        if (override.isEmpty())
            continue;

        // Attributes the override does not already say stay; hashtags do not.
        QStringList words { override };
        const QString overrideLower = override.toLower();
        // The test is a plain substring test without regard to case, so an attribute the user
        // typed in another case is not added twice.
        for (const QString& attribute : LibraryScanner::extractAttributes(tagsOut(head)).items)
            if (!overrideLower.contains(attribute.toLower()))
                words << attribute;
        const qsizetype open = name.indexOf(QLatin1Char('{'));
        // The part from the first "{" on is carried over as it stood: "Old {x}" with the override
        // "New" becomes "New {x}".
        setClipName(locator, words.join(QLatin1Char(' ')) + (open >= 0 ? QLatin1Char(' ') + name.mid(open) : QString()));

        const double from = times[m] - kLaneSlack;
        // The range ends at the next title locator, whether or not an item claims that one. Both
        // ends are moved back by the slack, so a clip that starts a hair before its locator goes
        // with it: locators at 32 and 64 give 31.999 to 63.999.
        const double to = cursor < locators.size() ? times[cursor] - kLaneSlack : std::numeric_limits<double>::max();
        lane.forEachIn(from, to, [&](const XMLElement& clip) {
            // Capitals are judged on each clip's old name, so one song's clips can differ in case.
            setClipName(clip, inCapitals(clipName(clip)) ? override.toUpper() : override);
        });

        if (group) {
            XMLElement groupNameElement = group->firstChild("Name");
            if (groupNameElement) {
                const QString old = groupName(*group);
                const qsizetype dash = old.lastIndexOf(QLatin1String(" - "));
                // Whatever follows the last " - " in the group name is kept: "Old - 120" becomes
                // "New - 120".
                const std::string renamed = tressom::ss(tressom::xmlSafe(override + (dash >= 0 ? old.mid(dash) : QString())));
                // Both are written where they exist, so neither keeps the old title; a missing one
                // is not created.
                for (const char* child : { "EffectiveName", "UserName" })
                    if (XMLElement e = groupNameElement.firstChild(child))
                        e.setAttribute("Value", renamed);
            }
        }
        // An item counts once it has a locator and an override, whether or not a group or a clip
        // was found for it.
        ++count;
    }
    return count;
}

} // namespace SetTitles
