#pragma once
// The Live-version colour a row draws. The first colour is drawn at once; a later change of
// version eases from the colour on screen to the new one over 0.35 s, so the whole row turns
// together. With reduce motion, or while the row is hidden, it changes at once.
#include "ui/Motion.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointer>

class QVariantAnimation;
class QWidget;

class AccentFade : public QObject {
    Q_OBJECT
public:
    explicit AccentFade(QWidget* owner);

    static Motion::Curve curve();
    // Aims at the colour and gives the one to draw now: the target when nothing fades, else the
    // colour the fade has reached.
    QColor follow(const QColor& target);
    QColor shown() const { return m_shown; }
    QColor target() const { return m_target; }
    bool fading() const;
    // The running fade, for stepping it in tests.
    QVariantAnimation* animation() const { return m_animation; }

    // A symbol in any colour, drawn fresh: a colour per frame must not go into the symbol cache.
    static QPixmap symbol(const QString& name, const QSize& size, const QColor& color);

signals:
    void changed(const QColor& shown);

private:
    QPointer<QWidget> m_owner;
    QVariantAnimation* m_animation;
    QColor m_shown;
    QColor m_target;
};
