#pragma once
// One song of the library: its Live-version badge, its title with colour dot and tags, artist
// and extra tags, its folder when another song has the same title, a note on its guide lane, key, tempo and meter pills, a warning when its
// folder holds more sets, and its add button. A too-new song is dimmed, struck through and
// cannot be added, double-clicked or dragged; a song whose set can't be read shows a red mark
// that says why, and cannot be added, double-clicked or dragged either.
#include "model/ZelkModel.h"

#include <QPoint>
#include <QWidget>
#include <optional>

class InfoGlyph;
class Pill;
class QGraphicsOpacityEffect;
class QLabel;
class QMimeData;
class QToolButton;
class QVariantAnimation;
class VersionBadge;
struct HoverInfoContent;

// Rows compare by what they show: the version colour and the add action are not compared.
bool operator==(const ZelkModel::LibraryRow& a, const ZelkModel::LibraryRow& b);

class LibraryRow : public QWidget {
    Q_OBJECT
public:
    explicit LibraryRow(const ZelkModel::LibraryRow& row, QWidget* parent = nullptr);

    // Takes a new value; an unequal one is drawn at once while the row shows, else when it next
    // shows or is measured. Returns whether its height may have changed.
    bool setRow(const ZelkModel::LibraryRow& row);
    const ZelkModel::LibraryRow& row() const { return m_row; }
    // Left and right padding, 16 by default (the key results pad their column themselves).
    void setInset(int inset);

    // The text a drag of the song carries: its file URL; nothing for a song that can't be added.
    static std::optional<QString> dragText(const ZelkModel::LibraryRow& row);
    static QMimeData* dragPayload(const ZelkModel::LibraryRow& row);
    static std::optional<HoverInfoContent> guideNote(std::optional<ZelkModel::GuideLaneKind> kind, const QPalette& palette);
    static QString sharedFolderHelp(int64_t count);
    static QString tooNewHelp();
    // The height a row of that value takes at a width, worked out from the fonts and the sizes
    // of its fixed pieces without making the row; heightForWidth gives the same.
    static int heightFor(const ZelkModel::LibraryRow& row, int width, int inset = 16);

    QLabel* titleLabel() const { return m_title; }
    QLabel* artistLabel() const { return m_artist; }
    QLabel* tagsLabel() const { return m_tags; }
    // The folder line: a folder symbol and the row's folder text.
    QWidget* folderLine() const { return m_folderLine; }
    QLabel* folderLabel() const { return m_folder; }
    VersionBadge* badge() const { return m_badge; }
    InfoGlyph* guideGlyph() const { return m_glyph; }
    Pill* keyPill() const { return m_key; }
    Pill* tempoPill() const { return m_tempo; }
    Pill* meterPill() const { return m_meter; }
    QLabel* warning() const { return m_warning; }
    // The mark of a set that can't be read; its tooltip says why.
    QLabel* unreadableMark() const { return m_unreadable; }
    QToolButton* addButton() const { return m_add; }
    double opacity() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void freshen() const;
    static bool addable(const ZelkModel::LibraryRow& row) { return !row.tooNew && !row.unreadable; }

    ZelkModel::LibraryRow m_row;
    bool m_stale = false;
    QVariantAnimation* m_addFade;
    QString m_addSymbol;
    VersionBadge* m_badge;
    QLabel* m_title;
    QLabel* m_artist;
    QLabel* m_tags;
    QWidget* m_folderLine;
    QLabel* m_folder;
    InfoGlyph* m_glyph;
    Pill* m_key;
    Pill* m_tempo;
    Pill* m_meter;
    QLabel* m_warning;
    QLabel* m_unreadable;
    QToolButton* m_add;
    QGraphicsOpacityEffect* m_fade = nullptr;
    std::optional<QPoint> m_pressAt;
    int m_inset = 16;
};
