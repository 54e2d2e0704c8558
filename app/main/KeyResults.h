#pragma once
// The library's key results, shown instead of the plain list while the Key filter is on: the
// songs in the target key, and beside each other the songs below and above it with their
// distance in semitones. Row widgets are kept per song and reused.
#include "LibraryRowSet.h"
#include "model/ZelkModel.h"

#include <QHash>
#include <QWidget>

class LibraryRow;
class OffsetRow;
class QLabel;
class QScrollArea;
class RowStack;
class SectionHeader;

class KeyResults : public QWidget {
    Q_OBJECT
public:
    explicit KeyResults(ZelkModel& model, QWidget* parent = nullptr);

    // Shows the matches the model worked out for its current filters.
    void showMatches(const ZelkModel::KeyMatches& matches);

    // The target key's name, upper-cased ("DB").
    static QString keyName(int64_t pitchClass);
    static QString emptyText(int64_t tolerance, int64_t pitchClass);

    SectionHeader* inKeyHeader() const { return m_inKey; }
    SectionHeader* lowerHeader() const { return m_lowerHeader; }
    SectionHeader* higherHeader() const { return m_higherHeader; }
    QWidget* columns() const { return m_columns; }
    QLabel* emptyLabel() const { return m_empty; }
    QList<LibraryRow*> exactRows() const;
    QList<OffsetRow*> lowerRows() const;
    QList<OffsetRow*> higherRows() const;

private:
    ZelkModel& m_model;
    QScrollArea* m_scroll;
    SectionHeader* m_inKey;
    RowStack* m_exact;
    QWidget* m_columns;
    SectionHeader* m_lowerHeader;
    SectionHeader* m_higherHeader;
    RowStack* m_lower;
    RowStack* m_higher;
    QLabel* m_empty;
    LibraryRowSet m_exactRows;
    QHash<SongKey, OffsetRow*> m_lowerRows;
    QHash<SongKey, OffsetRow*> m_higherRows;
    int m_offsetHeight = 0;
};
