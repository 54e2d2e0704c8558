/*
 * Narrows a list of voice names to those offered to the user and picks a default from them. Both
 * steps keep the given order, and the Pack overloads only pass on the pack's own list. Because the
 * default comes from the narrowed list, a guide voice that was left out cannot become the default.
 */
#include "sound/GuideVoices.h"

#include "sound/CueWords.h"

#include <algorithm>

namespace GuidePack {

namespace {

bool isGuideVoice(const QString& voice)
{
    return voice.toLower().endsWith(QLatin1String(" guide"));
}

} // namespace

QStringList selectableVoices(const QStringList& voices)
{
    QStringList out;
    for (const QString& voice : voices) {
        if (!isGuideVoice(voice)) {
            out << voice;
            continue;
        }
        const QString language = pathLanguage(voice);
        // "English Guide" goes when "English Female" has the same pathLanguage; a guide voice that
        // is alone in its language stays.
        const bool plainOfLanguage = std::any_of(voices.begin(), voices.end(), [&](const QString& other) {
            return other != voice && !isGuideVoice(other) && pathLanguage(other) == language;
        });
        if (!plainOfLanguage)
            out << voice;
    }
    return out;
}

QStringList selectableVoices(const Pack& pack)
{
    return selectableVoices(pack.voices());
}

QString defaultVoice(const QStringList& voices)
{
    const QStringList selectable = selectableVoices(voices);
    for (const QString& voice : selectable)
        if (voice.compare(QLatin1String("English Female"), Qt::CaseInsensitive) == 0)
            return voice;
    for (const QString& voice : selectable)
        if (voice.toLower().startsWith(QLatin1String("english")))
            return voice;
    return selectable.isEmpty() ? QString() : selectable.front();
}

QString defaultVoice(const Pack& pack)
{
    return defaultVoice(pack.voices());
}

} // namespace GuidePack
