#pragma once
// Shortcuts that apply the master-track and section readers to a set file or a set's root, and
// the count-in name test.
#include "document/XMLElement.h"

#include <QString>
#include <utility>
#include <vector>

namespace TemplateSongBuilder {

// (time, name) of the set file's locators; empty when the file cannot be read.
std::vector<std::pair<double, QString>> locatorsOfSetFile(const QString& setPath);
// (start, name) of the "SECTIONS +CC" clips of a set file; empty when it cannot be read.
std::vector<std::pair<double, QString>> sectionClipsOfSetFile(const QString& setPath);
std::vector<std::pair<double, QString>> sectionClips(const XMLElement& root);
// Names the section locators after their clips (editing the tree); true when one changed.
bool namedAnyLocatorFromSections(const XMLElement& root);
// (beat, "n/d") per meter event of a set file; empty when it cannot be read.
std::vector<std::pair<double, QString>> meterLabelsOfSetFile(const QString& setPath);
std::vector<std::pair<double, QString>> meterLabels(const XMLElement& root);
// Upper-cased, "-" and blanks removed, begins with "COUNTIN".
bool isCountInName(const QString& name);

} // namespace TemplateSongBuilder
