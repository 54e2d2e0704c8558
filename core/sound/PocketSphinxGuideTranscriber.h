#pragma once
// US English recognition on the machine itself with pocketsphinx and its en-us model; present
// only in builds made with TRESSOM_WITH_POCKETSPHINX.
#include "sound/GuideTranscriber.h"

class PocketSphinxGuideTranscriber final : public GuideTranscriber {
public:
    // The audio at 16 kHz decoded in one utterance; the contextual strings whose words the
    // dictionary knows are spotted as keyphrases, else the language model decodes. A missing
    // model, an unreadable file or a decoder failure gives nothing (the model warns once).
    std::optional<std::vector<SpokenToken>> transcribe(const QString& path, const QStringList& contextualStrings) override;
};
