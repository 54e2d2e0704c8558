#pragma once
// The small modal questions of the cue library: a line of text, and the name of a cue. Each
// gives the text as typed, or nothing when cancelled; the sheet trims it. The dialogs are the
// application's; tests answer from a queue.
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

class CuePrompts {
public:
    virtual ~CuePrompts() = default;
    virtual std::optional<QString> text(const QString& title, const QString& message, const QString& defaultText) = 0;
    // An editable list of the known names, completing what is typed; starts with `defaultName`.
    virtual std::optional<QString> cueName(const QString& defaultName, const QStringList& knownNames) = 0;
};

class DialogCuePrompts final : public CuePrompts {
public:
    explicit DialogCuePrompts(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParentWindow(QWidget* parent) { m_parent = parent; }

    std::optional<QString> text(const QString& title, const QString& message, const QString& defaultText) override;
    std::optional<QString> cueName(const QString& defaultName, const QStringList& knownNames) override;

private:
    QWidget* m_parent;
};
