#pragma once
// Reading song folder names. Tags: words after "#", kept in a normal form and compared
// without regard to case.
#include "document/Tags.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace SessionName {

struct TrailingHashtags {
    QString rest;
    QStringList tags;
};

// The song name a session carries: its file name without the hashtags that follow the song
// name, where the song name comes from the project folder or a summary-style song folder name.
QString songName(const QString& sessionPath);
// The hashtags after the song name in the session's file name.
QStringList sessionTags(const QString& sessionPath);
// The short name ("Amazing Grace - HL") a folder name like "Amazing Grace - Harbor Lane | G"
// implies; nothing without " | " or a title.
std::optional<QString> folderSongName(const QString& folderName);
// The name without its trailing "#tag" words, and those tags in name order.
TrailingHashtags trailingHashtags(const QString& name);
// "#a #b"; an empty list gives "".
QString hashtagText(const QStringList& tags);
QStringList tagsFromText(const QString& text);


} // namespace SessionName
