#pragma once
// The top row of the main window: the wordmark with the version pill, the SONGS, OUTPUT and
// TEMPLATE folder chips, the Live version chooser and Scan. It keeps no state: everything comes
// from the model and the updater and follows their change signals.
#include "ui/ElidingLabel.h"

#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

class AppUpdater;
class BrandMark;
class QButtonGroup;
class QPushButton;
class QToolButton;
class UpdatePill;
class ZelkModel;

class FolderChip : public QWidget {
    Q_OBJECT
public:
    // Without onBrowse the Browse button stays disabled; without onClear there is no clear button.
    FolderChip(const QString& label, std::function<void()> onBrowse, std::function<void()> onClear,
        QWidget* parent = nullptr);

    // The folder or set shown: its last path component, or "—" when none.
    void setPath(const std::optional<QString>& path);
    QString shownText() const;
    ElidingLabel* nameLabel() const { return m_name; }
    QToolButton* clearButton() const { return m_clear; }
    QToolButton* browseButton() const { return m_browse; }

    static constexpr int nameMaxWidth = 110;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();

    QLabel* m_label;
    ElidingLabel* m_name;
    QToolButton* m_clear;
    QToolButton* m_browse;
    std::optional<QString> m_path;
};

class LiveVersionChooser : public QWidget {
    Q_OBJECT
public:
    explicit LiveVersionChooser(ZelkModel& model, QWidget* parent = nullptr);

    QLabel* liveLabel() const { return m_label; }
    QToolButton* segment(int index) const; // 0: "11", 1: "12"

    static QString helpText();

    // A tight header may drop the "LIVE" caption; its width with the room after it.
    void setCaptionShown(bool shown);
    int captionWidth() const;

private:
    void follow();

    ZelkModel& m_model;
    QLabel* m_label;
    QButtonGroup* m_group;
};

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    HeaderBar(ZelkModel& model, AppUpdater& updater, QWidget* parent = nullptr);

    BrandMark* brandMark() const { return m_brand; }
    UpdatePill* versionPill() const { return m_pill; }
    FolderChip* songsChip() const { return m_songs; }
    FolderChip* outputChip() const { return m_output; }
    FolderChip* templateChip() const { return m_template; }
    LiveVersionChooser* chooser() const { return m_chooser; }
    QPushButton* scanButton() const { return m_scan; }

    static QString accessibleLabel();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void fitToWidth();

    ZelkModel& m_model;
    AppUpdater& m_updater;
    BrandMark* m_brand;
    UpdatePill* m_pill;
    FolderChip* m_songs;
    FolderChip* m_output;
    FolderChip* m_template;
    LiveVersionChooser* m_chooser;
    QPushButton* m_scan;
};
