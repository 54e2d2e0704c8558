#pragma once
// Children left to right at their own size hints, wrapping into a new row like words when the
// next one would pass the width; rows left-aligned, children of a row sharing its top edge.
#include <QLayout>
#include <QList>
#include <optional>

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, double spacing = 4, double rowSpacing = 4);
    ~FlowLayout() override;

    std::optional<double> maxWidth() const { return m_maxWidth; }
    void setMaxWidth(std::optional<double> width);
    double horizontalSpacing() const { return m_spacing; }
    void setHorizontalSpacing(double spacing);
    double rowSpacing() const { return m_rowSpacing; }
    void setRowSpacing(double spacing);

    // The size the children need against the limit: maxWidth, else the proposed width, else 600.
    QSizeF sizeThatFits(std::optional<double> proposedWidth) const;
    // Top-left corner of each child placed in the bounds.
    QList<QPointF> positions(const QRectF& bounds) const;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> m_items;
    std::optional<double> m_maxWidth;
    double m_spacing;
    double m_rowSpacing;
};
