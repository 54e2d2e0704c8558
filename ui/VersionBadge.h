#pragma once
// The solid Live-version badge ("12", "MT") and the tinted monospaced pill for keys, tempi and
// meters. Both show their text as given.
#include <QColor>
#include <QWidget>

class VersionBadge : public QWidget {
    Q_OBJECT
public:
    VersionBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    // Black on light colours (luminance above 0.6), white otherwise; a colour that has no sRGB
    // form counts as white.
    static QColor labelColor(const QColor& color);
    // The faint dark outline black text gets; transparent with white text.
    static QColor outlineColor(const QColor& color);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    // A line through the badge: a song the chosen Live can't take.
    bool struck() const { return m_struck; }
    void setStruck(bool struck);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
    bool m_struck = false;
};

class Pill : public QWidget {
    Q_OBJECT
public:
    Pill(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor fillColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};
