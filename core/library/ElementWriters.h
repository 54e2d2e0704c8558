#pragma once
// Writers for elements a conversion or a render adds to a set: fresh Ids for copied or new
// subtrees that can collide with nothing already in the set, file references, unwarped audio
// clips, locators, number texts and the beat at which a time in seconds falls. Every writer
// sets only elements that exist, unless it says otherwise.
#include "document/TrackElements.h"
#include "document/XMLElement.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MultiTracksImporter {

// One point of an automation lane or a tempo map: (time or beat, value or tempo).
struct Event {
    double time = 0;
    double value = 0;
    friend bool operator==(const Event&, const Event&) = default;
};
using Events = std::vector<Event>;

using ALSMerger::setExistingValue;

// A whole number as an integer ("3", "0" for -0), any other value in the shortest text that
// reads back (2.5, 0.1, 1e-05 below 0.0001).
std::string numberText(double value);
// The shortest text that reads back, whole numbers keeping ".0" (16.0, 18.5): the form in which
// a download's own locator times are written.
std::string locatorTimeText(double value);

// Elements Live numbers by their position in their list (clip slots, group slots, send holders,
// expression and automation lanes): a copy keeps their Ids, and a send holder's must match its
// SendPreBool's.
bool isListIdElement(std::string_view name);

// The element and its descendants that carry an Id, in stack order: the element, then the
// subtree of its last child, then that of the child before it, and so on.
std::vector<XMLElement> idElements(const XMLElement& element);

// Renumbers the Ids below the given elements from one above both LiveSet/NextPointeeId and the
// set's highest Id, and moves NextPointeeId past the last one given. List Ids (above) keep their
// values, and a reference inside a given element that named a renumbered Id of that element
// follows it.
void assignFreshIds(const std::vector<XMLElement>& elements, const XMLElement& root);
// The same, handing every element below the root to `alsoVisit` in the walk that looks for the
// highest Id, before any Id changes: a caller with its own work on the whole set saves a walk.
void assignFreshIds(const std::vector<XMLElement>& elements, const XMLElement& root,
    const std::function<void(const XMLElement&)>& alsoVisit);

// Writes every FileRef below the element: RelativePath, Path and OriginalFileSize where they
// exist; with a type, RelativePathType too, appended to the FileRef when missing. True when a
// path held characters XML cannot carry, which were left out: the reference then names no file.
bool setFileRef(const XMLElement& element, const QString& relativePath, const QString& path, int64_t fileSize,
                const std::optional<QString>& relativePathType = std::nullopt);

// Sets up the first AudioClip below the element as an unwarped clip from beat 0 to the end
// beat that plays its whole file once (duration in seconds, file length in frames).
void configureAudioClip(const XMLElement& element, const QString& clipName, int64_t color, double endBeat,
                        double durationSeconds, double sampleRate);

// Appends a Locator with the counter as its Id (the counter moves on by one), at the time text.
void addLocator(const std::string& time, const QString& name, const XMLElement& locators, int64_t& counter);

// The beat at a time in seconds over a tempo map of (beat, tempo) points, to 0.001 beat: beats
// at or below 0 count as 0, of two points at one beat the later wins, and segments of tempo 0
// take no time. Nothing for an empty map or a time no segment reaches.
std::optional<double> beatAtSeconds(const Events& tempoMap, double seconds);
// Nothing for a time not above 0; else beatAtSeconds, or failing that the time at the tempo
// (the default tempo when there is none), to 0.001 beat.
std::optional<double> beatAtSecondsOrTempo(const Events& tempoMap, std::optional<double> tempo, double seconds,
                                           double defaultTempo);
// The bar length in quarter-note beats of Live's time-signature id (201 is 4/4 → 4, 302 is
// 6/8 → 3); 4 for an absent, unreadable or unknown id.
double beatsPerBar(const std::optional<std::string>& timeSignatureId);

// A MidiTrack whose TrackGroupId is "-1".
bool isTopLevelMidiTrack(const XMLElement& element);

// The events at or before 0, before 0, after 0, in their order; a time that is not a number
// belongs to none.
Events eventsAtOrBeforeZero(const Events& events);
Events eventsBeforeZero(const Events& events);
Events eventsAfterZero(const Events& events);

} // namespace MultiTracksImporter
