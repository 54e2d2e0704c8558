#pragma once
// The shipped sound resources, made from scratch: "GuidePacks.zip" (the stock voice, spoken by
// espeak-ng and shaped here), "ClickPacks.zip" (synthesised clicks) and
// "PerfCueFingerprints.json" (the stock cues' templates, computed by this build's matcher).
#include <QString>

#include <string>

namespace resources {

// Writes the three files into `out`, reads them back and checks them; a finding is added to
// `problems` (one line each) and the files are then removed.
void makeSounds(const QString& out, const QString& espeak, std::string& problems);

} // namespace resources
