#pragma once
// The sheet that adds a section at a place in the arrangement: every section of the song's
// map (left-out ones marked), a click loop, and a reset to the song's own map. It reports the
// choice through its callbacks, then closes; the editor decides what happens.
#include "document/SectionRecords.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QPushButton;
class QLabel;

class AddSongSectionSheet : public QDialog {
    Q_OBJECT
public:
    struct Row {
        QString badge;
        QString name;
        QString bars;
        // "dropped" or "skipped"; empty for a used section.
        QString mark;
        QColor markColor;
        QColor badgeColor;
    };
    // What each map row shows.
    static std::vector<Row> rows(const std::vector<TemplateSongBuilder::MapSection>& map, const std::set<int64_t>& unused,
        const std::optional<QColor>& liveTint);

    AddSongSectionSheet(std::vector<TemplateSongBuilder::MapSection> map, std::set<int64_t> unused, QColor accent,
        std::optional<QColor> liveTint, std::function<void(int64_t)> onPick, std::function<void()> onReset, QWidget* parent = nullptr);
    // Shows the click-loop group; set before the sheet is shown.
    void setOnAddClickLoop(std::function<void()> onAddClickLoop);

    const std::vector<QPushButton*>& rowButtons() const { return m_rowButtons; }
    QPushButton* clickLoopButton() const { return m_clickLoopButton; }
    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* clickLoopHeading() const { return m_clickLoopHeading; }

private:
    std::function<void(int64_t)> m_onPick;
    std::function<void()> m_onReset;
    std::function<void()> m_onAddClickLoop;
    std::vector<QPushButton*> m_rowButtons;
    QPushButton* m_clickLoopButton = nullptr;
    QLabel* m_clickLoopHeading = nullptr;
    QPushButton* m_resetButton;
    QPushButton* m_closeButton;
    QWidget* m_list;
};
