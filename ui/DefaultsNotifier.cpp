/*
 * Writes a Boolean default, then signals its key whatever the write returned, through one shared
 * object that is never deleted.
 */
#include "ui/DefaultsNotifier.h"

#include "foundation/UserDefaults.h"

DefaultsNotifier& DefaultsNotifier::instance()
{
    static DefaultsNotifier* notifier = new DefaultsNotifier;
    return *notifier;
}

bool DefaultsNotifier::setBool(const QString& key, bool value)
{
    const bool stored = tressom::UserDefaults::standard().setBool(key, value);
    emit instance().defaultsChanged(key);
    return stored;
}
