#pragma once
// A layout that keeps its items in a plain list, owns them and leaves the placing to its
// subclass: the bookkeeping every hand-made row layout shares.
#include <QLayout>
#include <QList>

class ItemListLayout : public QLayout {
public:
    explicit ItemListLayout(QWidget* parent = nullptr)
        : QLayout(parent)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~ItemListLayout() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    QLayoutItem* itemAt(int index) const override { return index >= 0 && index < m_items.size() ? m_items[index] : nullptr; }
    QLayoutItem* takeAt(int index) override { return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr; }
    int count() const override { return int(m_items.size()); }

protected:
    QList<QLayoutItem*> m_items;
};
