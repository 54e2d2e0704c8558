/*
 * Hands out the object that recognises speech. make asks the process-wide override first and falls
 * back on what the build offers for the locale. One mutex guards the slot for reading and
 * replacing; make works on a copy, so the lock is free while the maker runs.
 */
#include "sound/GuideTranscriber.h"

#include "sound/PocketSphinxGuideTranscriber.h"

#include <mutex>

std::optional<std::vector<SpokenToken>> NullGuideTranscriber::transcribe(const QString&, const QStringList&)
{
    return std::nullopt;
}

namespace GuideTranscriberFactory {

namespace {

std::mutex& overrideLock()
{
    static std::mutex lock;
    return lock;
}

Override& overrideSlot()
{
    static Override slot;
    return slot;
}

} // namespace

Override override()
{
    std::lock_guard guard(overrideLock());
    return overrideSlot();
}

void setOverride(Override maker)
{
    std::lock_guard guard(overrideLock());
    overrideSlot() = std::move(maker);
}

std::shared_ptr<GuideTranscriber> make(const QString& locale)
{
    // A maker that returns null falls through to the built-in choice.
    if (const Override maker = override())
        if (std::shared_ptr<GuideTranscriber> made = maker())
            return made;
#ifdef TRESSOM_WITH_POCKETSPHINX
    if (locale == QLatin1String("en_US"))
        return std::make_shared<PocketSphinxGuideTranscriber>();
    return nullptr;
#else
    Q_UNUSED(locale);
    return std::make_shared<NullGuideTranscriber>();
#endif
}

} // namespace GuideTranscriberFactory
