#pragma once
// A click loop in the running order: its name typed in place, a summary of its meter, tempo,
// count-in, key and lyrics, "Edit…" for the rest, and its remove button. Every change goes
// through the item binding; in Live mode a change marks the item for a rebuild, or, in the Live
// inspector, a change of only the name or key goes to Live.
#include "ui/arrangement/ClickLoopSheet.h"
#include "document/SetItem.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class ZelkModel;

class ClickLoopCard : public QWidget {
    Q_OBJECT
public:
    using Section = TemplateSongBuilder::ArrangedSection;
    struct Binding {
        std::function<SetItem()> read;
        std::function<void(const SetItem&)> write;
    };
    ClickLoopCard(Binding item, int number, bool allowsRemove, std::function<void()> onRemove,
        std::function<void(const QString&, const QString&)> onLiveNameKey, ZelkModel& versionModel, QWidget* parent = nullptr);

    static QString summary(const SetItem& item);
    static QString loopName(const SetItem& item);
    static QString tempoText(double bpm);

    void renameLoop(const QString& name);
    // The name (and in "Edit…" the key) can't change here; the reason is their tooltip.
    void lockName(const QString& reason);
    const QString& nameLock() const { return m_nameLock; }
    // Shows a changed item in place: the name field keeps its focus and what is being typed.
    void refresh(const SetItem& item, int number);
    void updateLoop(const std::function<void(Section&)>& change);
    void openEditor();

    // The working copy the sheet edits.
    struct Working {
        QString name;
        QString bpm;
        QString meter;
        bool countIn = false;
        int64_t countInBars = 1;
        QString key;
        std::optional<TemplateSongBuilder::LoopLyrics> lyrics;
    };
    const Working& working() const { return m_working; }
    bool editing() const { return m_editing; }
    ClickLoopSheet* sheet() const { return m_sheet; }
    QLineEdit* nameField() const { return m_name; }
    QLabel* summaryLabel() const { return m_summary; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* removeButton() const { return m_remove; }
    // The border and the loop mark follow the model's Live version unless a row fading its
    // colour sets it.
    QColor accent() const;
    void setAccent(const QColor& accent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Binding m_item;
    std::function<void(const QString&, const QString&)> m_onLiveNameKey;
    ZelkModel& m_model;
    Working m_working;
    bool m_editing = false;
    QPointer<ClickLoopSheet> m_sheet;
    QLineEdit* m_name = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_remove = nullptr;
    QLabel* m_mark = nullptr;
    QLabel* m_number = nullptr;
    QColor m_accent;
    QString m_nameLock;
};
