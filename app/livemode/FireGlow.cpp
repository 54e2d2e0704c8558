/*
 * Paints a glowing frame over a target widget from two images: this widget draws the inner one,
 * and FireGlowOuter, handed to a RenderPulse, draws the outer one. setActive starts a fade whose
 * values land in m_presence, the opacity both paint with, and follow shows or hides the widget and
 * sets the pulse to match. Both images are made together in outerImage when the size or the Live
 * version has changed. An event filter on the target keeps the frame fitted and on top.
 */
#include "FireGlow.h"

#include "model/ZelkModel.h"
#include "ui/Motion.h"
#include "ui/RenderPulse.h"

#include <QConicalGradient>
#include <algorithm>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

constexpr double corner = 12;
constexpr double inset = 3;
const QColor blueL = QColor::fromRgbF(0.36f, 0.66f, 0.92f);

// Three box passes over the alpha channel come close to a Gaussian of the given radius.
void blurAlpha(QImage& alpha, double radius)
{
    // The box reaches this far to each side, at least 1. Radius 9 gives 5, since 4.5 rounds up,
    // and so a window of 11 pixels; radius 18 gives 9 and a window of 19.
    const int box = std::max(1, int(std::lround(radius / 2.0)));
    const int w = alpha.width();
    const int h = alpha.height();
    std::vector<int> line(size_t(std::max(w, h)));
    // Blurs one row or column in place. The values are copied to line first, because the results
    // overwrite pixels that later windows still need.
    auto pass = [&](uchar* start, int count, int stride) {
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = start[i * stride];
        int sum = 0;
        // Beyond the ends the edge pixel counts again, so the window holds span values everywhere
        // and the average stays within 0 to 255.
        for (int i = -box; i <= box; ++i)
            sum += line[size_t(std::clamp(i, 0, count - 1))];
        const int span = 2 * box + 1;
        for (int i = 0; i < count; ++i) {
            start[i * stride] = uchar(sum / span);
            // The window slides on: one value enters and one leaves, so a larger radius costs no
            // more per pixel.
            sum += line[size_t(std::min(i + box + 1, count - 1))] - line[size_t(std::max(i - box, 0))];
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < h; ++y)
            pass(alpha.scanLine(y), w, 1);
        // Rows may be padded, so one step down a column is bytesPerLine, not the width.
        for (int x = 0; x < w; ++x)
            pass(alpha.bits() + x, h, int(alpha.bytesPerLine()));
    }
}

QPainterPath frame(const QSize& size, double lineWidth)
{
    QPainterPath path;
    // Stroked along the inside of the inset rectangle.
    const double half = lineWidth / 2;
    // Half the line width goes into the inset, so the stroke's outer edge lies 3 from the border
    // at any width. A 2.5 line runs at 4.25 with a corner radius of 10.75, which gives its outer
    // edge a radius of 12.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(inset + half, inset + half, -inset - half, -inset - half);
    path.addRoundedRect(r, corner - half, corner - half);
    return path;
}

} // namespace

// The pulsing outer layer: its picture is the glow's, its fade the glow's too.
class FireGlowOuter : public QWidget {
public:
    explicit FireGlowOuter(FireGlow* glow)
        : m_glow(glow)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_glow->presence());
        p.drawImage(0, 0, m_glow->outerImage());
    }

private:
    FireGlow* m_glow;
};

FireGlow::FireGlow(ZelkModel& model, QWidget* target)
    : QWidget(target)
    , m_model(model)
    , m_target(target)
    , m_outer(new FireGlowOuter(this))
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("fireGlow"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    m_pulse = new RenderPulse(m_outer, this);
    m_pulse->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setDuration(400);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_presence = v.toDouble();
        update();
        m_outer->update();
    });
    // A fade-out has brought m_presence to 0 by now, so follow can hide the widget.
    connect(m_fade, &QVariantAnimation::finished, this, &FireGlow::follow);
    connect(&m_model, &ZelkModel::liveVersionChanged, this, [this] { update(); m_outer->update(); });
    target->installEventFilter(this);
    setGeometry(target->rect());
    hide();
}

// The first and last colours are equal, so the gradient closes round the frame without a seam.
std::vector<QColor> FireGlow::gradientColors(LiveVersion version)
{
    if (version == LiveVersion::live11)
        return { Qt::blue, Qt::cyan, blueL, Qt::cyan, Qt::blue, Qt::cyan, blueL, Qt::blue };
    const QColor orange(255, 149, 0);
    const QColor yellow(255, 204, 0);
    const QColor red(255, 59, 48);
    return { red, orange, yellow, orange, red, orange, yellow, red };
}

QColor FireGlow::glowColor(LiveVersion version) { return version == LiveVersion::live11 ? blueL : QColor(255, 149, 0); }

QImage FireGlow::layer(const QSize& size, LiveVersion version, double lineWidth, double shadowRadius)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (size.isEmpty())
        return out;
    const QPainterPath path = frame(size, lineWidth);
    // Two shadows of the glow colour: the given radius at 0.85, 1.6 times it at 0.55.
    for (const auto& [radius, opacity] : { std::pair { shadowRadius, 0.85 }, std::pair { shadowRadius * 1.6, 0.55 } }) {
        QImage alpha(size, QImage::Format_Alpha8);
        alpha.fill(0);
        QPainter a(&alpha);
        a.setRenderHint(QPainter::Antialiasing);
        a.setPen(QPen(QColor(0, 0, 0, 255), lineWidth));
        a.drawPath(path);
        // The painter must be done before blurAlpha works on the pixels directly.
        a.end();
        blurAlpha(alpha, radius);
        QImage tinted(size, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(glowColor(version));
        QPainter t(&tinted);
        // Keeps the flat colour only as far as the blurred mask is opaque, which makes it a soft
        // shadow.
        t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        t.drawImage(0, 0, alpha);
        t.end();
        QPainter o(&out);
        o.setOpacity(opacity);
        o.drawImage(0, 0, tinted);
    }
    QConicalGradient gradient(QRectF(QPointF(0, 0), QSizeF(size)).center(), 0);
    const std::vector<QColor> colors = gradientColors(version);
    for (size_t i = 0; i < colors.size(); ++i)
        gradient.setColorAt(double(i) / double(colors.size() - 1), colors[i]);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QBrush(gradient), lineWidth));
    p.drawPath(path);
    return out;
}

const QImage& FireGlow::outerImage()
{
    // m_drawnSize starts out invalid, so the first call draws. Both layers share this one key and
    // must be renewed together.
    if (m_drawnSize != size() || m_drawnVersion != m_model.liveVersion()) {
        m_drawnSize = size();
        m_drawnVersion = m_model.liveVersion();
        m_inner = layer(size(), m_drawnVersion, 2.5, 9);
        m_outerImage = layer(size(), m_drawnVersion, 4.5, 18);
    }
    return m_outerImage;
}

void FireGlow::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_fade->stop();
    if (Motion::reduceMotion()) {
        m_presence = active ? 1 : 0;
        follow();
        return;
    }
    if (active) {
        show();
        raise();
    }
    // Starts from the presence reached so far: switched off at 0.4, the frame fades from 0.4
    // without a jump.
    m_fade->setStartValue(m_presence);
    m_fade->setEndValue(active ? 1.0 : 0.0);
    m_fade->start();
    follow();
}

void FireGlow::follow()
{
    // During a fade-out m_active is already false, but the widget has to stay until m_presence
    // reaches 0.
    const bool there = m_active || m_presence > 0;
    if (there && isHidden()) {
        show();
        raise();
    } else if (!there && !isHidden())
        hide();
    // The spec depends on m_active alone, so it changes as a fade-out begins, not when it ends.
    const PulseSpec spec { m_active, 0.0, 1.0, 1.0 };
    if (!(m_pulse->spec() == spec))
        m_pulse->apply(spec);
    update();
}

bool FireGlow::eventFilter(QObject* watched, QEvent* event)
{
    // A child added to the target is stacked above its siblings, so the frame has to be raised
    // again.
    if (watched == m_target && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(m_target->rect());
        m_pulse->setGeometry(rect());
        if (!isHidden())
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void FireGlow::paintEvent(QPaintEvent*)
{
    // Called for its effect on m_inner, which it brings up to date.
    outerImage();
    QPainter p(this);
    p.setOpacity(m_presence);
    p.drawImage(0, 0, m_inner);
}
