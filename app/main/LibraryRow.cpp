#include "LibraryRow.h"

#include "document/Tags.h"
#include "library/LibraryConverter.h"
#include "library/SessionName.h"
#include "ui/FocusRing.h"
#include "ui/HoverInfo.h"
#include "ui/Motion.h"
#include "ui/SongTitleText.h"
#include "ui/SymbolIcon.h"
#include "ui/SystemColors.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"
#include "ui/VersionBadge.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <array>
#include <optional>

using GuideLaneKind = ZelkModel::GuideLaneKind;

bool operator==(const ZelkModel::LibraryRow& a, const ZelkModel::LibraryRow& b)
{
    const auto versionText = [](const ZelkModel::LibraryRow& row) {
        return row.version ? std::optional<QString>(row.version->text) : std::nullopt;
    };
    return a.song == b.song && versionText(a) == versionText(b) && a.liveVersion == b.liveVersion
        && a.guideKind == b.guideKind && a.tooNew == b.tooNew && a.folder == b.folder && a.unreadable == b.unreadable;
}

namespace {

QColor rgbColor(const ZelkModel::Rgb& rgb) { return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue)); }

void setTextColorIfChanged(QWidget* widget, const QColor& color)
{
    // A palette set spreads to the widget's children and asks for a layout: only on a change.
    if (widget->palette().color(QPalette::WindowText) == color)
        return;
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    widget->setPalette(p);
}

QFont sized(int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = TextStyles::font(TextStyle::body);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

LibraryRow::LibraryRow(const ZelkModel::LibraryRow& row, QWidget* parent)
    : QWidget(parent)
    , m_row(row)
    , m_badge(new VersionBadge(QString(), QColor()))
    , m_title(new QLabel)
    , m_artist(new QLabel)
    , m_tags(new QLabel)
    , m_folderLine(new QWidget)
    , m_folder(new QLabel)
    , m_glyph(new InfoGlyph(HoverInfoContent {}))
    , m_key(new Pill(QString(), SystemColors::teal()))
    , m_tempo(new Pill(QString(), QColor()))
    , m_meter(new Pill(QString(), QColor()))
    , m_warning(new QLabel)
    , m_unreadable(new QLabel)
    , m_add(new QToolButton)
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 5, 16, 5);
    line->addWidget(m_badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title->setTextFormat(Qt::RichText);
    // No links in a title: a rich-text label's text control would take the pointer's moves after
    // a press on it, and a drag from the title would never start.
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    m_title->setWordWrap(true);
    m_title->setFont(sized(15, QFont::DemiBold));
    m_artist->setTextFormat(Qt::PlainText);
    m_artist->setFont(sized(13));
    m_tags->setTextFormat(Qt::PlainText);
    m_tags->setFont(sized(12));
    for (QLabel* label : { m_title, m_artist, m_tags }) {
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(label);
    }
    auto* folderRow = new QHBoxLayout(m_folderLine);
    folderRow->setContentsMargins(0, 0, 0, 0);
    folderRow->setSpacing(4);
    auto* folderSymbol = new QLabel;
    folderSymbol->setObjectName(QStringLiteral("folderSymbol"));
    folderRow->addWidget(folderSymbol);
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setFont(sized(12));
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderRow->addWidget(m_folder, 1);
    m_folderLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_folderLine);
    line->addLayout(texts, 1);
    line->addWidget(m_glyph);
    line->addWidget(m_key);
    line->addWidget(m_tempo);
    line->addWidget(m_meter);
    m_warning->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(14, 14), SystemColors::orange()));
    line->addWidget(m_warning);
    m_unreadable->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(14, 14), SystemColors::red()));
    line->addWidget(m_unreadable);
    m_add->setAutoRaise(true);
    m_add->setIconSize(QSize(18, 18));
    m_addFade = new QVariantAnimation(this);
    m_addFade->setDuration(350);
    m_addFade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_addFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Drawn directly: a colour per frame would fill the symbol cache.
        const QColor color = value.value<QColor>();
        QPixmap tinted(18, 18);
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        painter.drawPixmap(0, 0, SymbolIcon::pixmap(m_addSymbol, QSize(18, 18), Qt::black));
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), color);
        painter.end();
        m_add->setIcon(QIcon(tinted));
    });
    m_add->setCursor(Qt::PointingHandCursor);
    connect(m_add, &QToolButton::clicked, this, [this] {
        if (addable(m_row) && m_row.onAdd)
            m_row.onAdd();
    });
    line->addWidget(m_add);
    FocusRing::markRow(this);
    follow();
}

bool LibraryRow::setRow(const ZelkModel::LibraryRow& row)
{
    if (row == m_row) {
        // The action may be a new one all the same; keep it current.
        m_row.onAdd = row.onAdd;
        m_row.version = row.version;
        return false;
    }
    // Colours, the strike and the dimming keep the height; the song, a badge or a note may not.
    const bool shape = row.song != m_row.song || row.version.has_value() != m_row.version.has_value()
        || row.guideKind != m_row.guideKind || row.folder.has_value() != m_row.folder.has_value()
        || row.unreadable.has_value() != m_row.unreadable.has_value();
    m_row = row;
    if (isVisible())
        follow();
    else
        m_stale = true;
    return shape;
}

void LibraryRow::freshen() const
{
    if (m_stale)
        const_cast<LibraryRow*>(this)->follow();
}

QSize LibraryRow::sizeHint() const
{
    freshen();
    return QWidget::sizeHint();
}

int LibraryRow::heightForWidth(int width) const
{
    freshen();
    return heightFor(m_row, width, m_inset);
}

namespace {

// What a row's height is made of, measured once for the process on a row of every piece: a
// thousand rows are measured at a first showing, too many to make or lay out each.
struct RowMetrics {
    int spacing = 0;
    int badgeHeight = 0;
    QSize glyph;
    int pillHeight = 0;
    QSize warning;
    QSize unreadable;
    QSize add;
    QFontMetrics title { QFont() };
    int artistHeight = 0;
    int tagsHeight = 0;
    int folderHeight = 0;
    QHash<QString, int> badgeWidths;
    QHash<QString, int> pillWidths;
    // The title font's advance of each printable ASCII character.
    std::array<int, 95> asciiAdvances {};

    // Whether the title takes a second line in a column that wide. The label wraps at words or,
    // for a word longer than the line, anywhere. Its text layout breaks a pixel or two before
    // the plain width reaches the edge, so only a title near or past the edge is laid out.
    bool titleWraps(const QString& title, int textWidth) const
    {
        if (const std::optional<int> rough = roughTitleWidth(title)) {
            if (*rough + *rough / 8 + 8 < textWidth - 4)
                return false;
            if (*rough - *rough / 8 - 8 > textWidth)
                return true;
        }
        const int advance = this->title.horizontalAdvance(title);
        return advance > textWidth - 4
            && (advance > textWidth
                || this->title.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, title).height() > this->title.lineSpacing() * 1.5);
    }

    // The title's width as the sum of its characters' own, for a text of printable ASCII only:
    // kerning takes little from it, so a title well short of the line is known to fit without
    // laying it out (thousands of rows are measured at a library's arrival).
    std::optional<int> roughTitleWidth(const QString& text) const
    {
        int width = 0;
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                return std::nullopt;
            width += asciiAdvances[size_t(c.unicode() - 0x20)];
        }
        return width;
    }

    int badgeWidth(const QString& text)
    {
        auto found = badgeWidths.constFind(text);
        if (found == badgeWidths.cend())
            found = badgeWidths.insert(text, VersionBadge(text, QColor()).sizeHint().width());
        return *found;
    }
    int pillWidth(const QString& text)
    {
        auto found = pillWidths.constFind(text);
        if (found == pillWidths.cend())
            found = pillWidths.insert(text, Pill(text, QColor()).sizeHint().width());
        return *found;
    }
};

RowMetrics& rowMetrics()
{
    static RowMetrics* metrics = [] {
        Song song(QUrl(), QString(), QStringLiteral("Probe"), QStringLiteral("Probe"));
        song.coLocatedProjectCount = 2;
        song.cardTags = { QStringLiteral("probe") };
        const LibraryRow probe(ZelkModel::LibraryRow { song, ZelkModel::VersionTag { QStringLiteral("11"), {} }, LiveVersion::live11,
            GuideLaneKind::drumRack, false, {}, QStringLiteral("Probe"), QStringLiteral("probe") });
        auto* m = new RowMetrics;
        m->spacing = std::max(0, static_cast<const QBoxLayout*>(probe.layout())->spacing());
        m->badgeHeight = probe.badge()->sizeHint().height();
        m->glyph = probe.guideGlyph()->sizeHint();
        m->pillHeight = probe.keyPill()->sizeHint().height();
        m->warning = probe.warning()->sizeHint();
        m->unreadable = probe.unreadableMark()->sizeHint();
        m->add = probe.addButton()->sizeHint();
        m->title = QFontMetrics(probe.titleLabel()->font());
        for (size_t c = 0; c < m->asciiAdvances.size(); ++c)
            m->asciiAdvances[c] = m->title.horizontalAdvance(QChar(char16_t(0x20 + c)));
        // One line of plain text each, as tall as the label asks.
        m->artistHeight = probe.artistLabel()->sizeHint().height();
        m->tagsHeight = probe.tagsLabel()->sizeHint().height();
        m->folderHeight = probe.folderLine()->sizeHint().height();
        return m;
    }();
    return *metrics;
}

} // namespace

int LibraryRow::heightFor(const ZelkModel::LibraryRow& row, int width, int inset)
{
    // As the row's layout places its pieces: the text column takes what the others leave.
    RowMetrics& m = rowMetrics();
    const Song& song = row.song;
    int fixed = m.add.width() + m.spacing;
    int side = m.add.height();
    const auto piece = [&](int pieceWidth, int pieceHeight) {
        fixed += pieceWidth + m.spacing;
        side = std::max(side, pieceHeight);
    };
    if (row.version)
        piece(m.badgeWidth(row.version->text), m.badgeHeight);
    if (row.guideKind && *row.guideKind != GuideLaneKind::none)
        piece(m.glyph.width(), m.glyph.height());
    if (const auto key = song.keyLabel())
        piece(m.pillWidth(*key), m.pillHeight);
    if (song.bpm)
        piece(m.pillWidth(LibraryConverter::formatBPM(*song.bpm)), m.pillHeight);
    if (song.timeSignature)
        piece(m.pillWidth(song.timeSignature->description()), m.pillHeight);
    if (song.coLocatedProjectCount && *song.coLocatedProjectCount >= 2)
        piece(m.warning.width(), m.warning.height());
    if (row.unreadable)
        piece(m.unreadable.width(), m.unreadable.height());

    const int textWidth = std::max(20, width - 2 * inset - fixed);
    const QString title = SongTitleText::plainText(
        SongTitleText::styledText(song.titleWithSlashes(), song.nameTags, song.color(), QGuiApplication::palette()));
    int text = m.title.lineSpacing() * (m.titleWraps(title, textWidth) ? 2 : 1) + 2;
    if (song.artist && !song.artist->isEmpty())
        text += 2 + m.artistHeight;
    if (!SessionName::newTags(song.cardTags, song.nameTags).isEmpty())
        text += 2 + m.tagsHeight;
    if (row.folder)
        text += 2 + m.folderHeight;
    return 5 + 5 + std::max(text, side);
}

void LibraryRow::showEvent(QShowEvent* event)
{
    freshen();
    QWidget::showEvent(event);
}

std::optional<QString> LibraryRow::dragText(const ZelkModel::LibraryRow& row)
{
    if (!addable(row))
        return std::nullopt;
    return ZelkModel::urlText(row.song.id);
}

QMimeData* LibraryRow::dragPayload(const ZelkModel::LibraryRow& row)
{
    const auto text = dragText(row);
    if (!text)
        return nullptr;
    auto* data = new QMimeData;
    data->setText(*text);
    return data;
}

std::optional<HoverInfoContent> LibraryRow::guideNote(std::optional<GuideLaneKind> kind, const QPalette& palette)
{
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case GuideLaneKind::none: return std::nullopt;
    case GuideLaneKind::audioEmpty:
        return HoverInfoContent { QStringLiteral("Audio guide, empty"), QStringLiteral("waveform"), TextStyles::secondary(palette),
            QStringLiteral("It has an audio guide lane with nothing on it, so nothing will speak for this song.") };
    case GuideLaneKind::audio:
        return HoverInfoContent { QStringLiteral("Audio guide"), QStringLiteral("waveform"), SystemColors::orange(),
            QStringLiteral("No guide instrument. The song plays its own audio guide stem, which carries over as it is.") };
    case GuideLaneKind::drumRack:
        return HoverInfoContent { QStringLiteral("Drum rack"), QStringLiteral("square.grid.3x3.fill"), SystemColors::teal(),
            QStringLiteral("Its guide lanes host a drum rack. It carries into the set and is filled from the guide family chosen in Settings.") };
    case GuideLaneKind::ableSetCues:
        return HoverInfoContent { QStringLiteral("AbleSet Cues"), QStringLiteral("text.bubble.fill"), SystemColors::purple(),
            QStringLiteral("Its guide lanes host the AbleSet Cues plugin. They carry into the set as they are, and the plugin speaks this song's cues.") };
    }
    return std::nullopt;
}

QString LibraryRow::sharedFolderHelp(int64_t count)
{
    return QString::number(count)
        + QStringLiteral(" project files (.als) share this folder: each is listed separately. One may be a stray or backup you didn't mean to keep.");
}

QString LibraryRow::tooNewHelp()
{
    return ZelkModel::tooNewHelp();
}

void LibraryRow::setInset(int inset)
{
    m_inset = inset;
    layout()->setContentsMargins(inset, 5, inset, 5);
    update();
}

double LibraryRow::opacity() const { return m_fade ? m_fade->opacity() : 1.0; }

void LibraryRow::follow()
{
    m_stale = false;
    const Song& song = m_row.song;
    const QPalette& p = palette();

    m_badge->setVisible(m_row.version.has_value());
    if (m_row.version) {
        m_badge->setText(m_row.version->text);
        m_badge->setColor(rgbColor(m_row.version->color));
    }

    QString html = SongTitleText::toHtml(SongTitleText::styledText(song.titleWithSlashes(), song.nameTags, song.color(), p));
    if (m_row.tooNew)
        html = QStringLiteral("<s>") + html + QStringLiteral("</s>");
    m_title->setText(html);
    m_title->setToolTip(song.titleWithSlashes());
    // At most two lines.
    m_title->setMaximumHeight(QFontMetrics(m_title->font()).lineSpacing() * 2 + 2);

    m_artist->setVisible(song.artist.has_value() && !song.artist->isEmpty());
    m_artist->setText(song.artist.value_or(QString()));
    setTextColorIfChanged(m_artist, TextStyles::secondary(p));

    const QStringList extra = SessionName::newTags(song.cardTags, song.nameTags);
    m_tags->setVisible(!extra.isEmpty());
    m_tags->setText(SessionName::hashtagText(extra));
    setTextColorIfChanged(m_tags, TextStyles::tertiary(p));

    m_folderLine->setVisible(m_row.folder.has_value());
    m_folder->setText(m_row.folder.value_or(QString()));
    m_folder->setToolTip(m_row.folder ? QStringLiteral("In ") + *m_row.folder : QString());
    setTextColorIfChanged(m_folder, TextStyles::secondary(p));
    if (m_row.folder)
        if (auto* symbol = m_folderLine->findChild<QLabel*>(QStringLiteral("folderSymbol")))
            symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("folder"), QSize(11, 11), TextStyles::secondary(p)));

    const auto note = guideNote(m_row.guideKind, p);
    m_glyph->setVisible(note.has_value());
    if (note)
        m_glyph->setContent(*note);

    const auto key = song.keyLabel();
    m_key->setVisible(key.has_value());
    m_key->setText(key.value_or(QString()));
    m_tempo->setVisible(song.bpm.has_value());
    m_tempo->setText(song.bpm ? LibraryConverter::formatBPM(*song.bpm) : QString());
    m_tempo->setColor(TextStyles::secondary(p));
    m_meter->setVisible(song.timeSignature.has_value());
    m_meter->setText(song.timeSignature ? song.timeSignature->description() : QString());
    m_meter->setColor(VersionAccent::of(m_row.liveVersion));

    const bool shared = song.coLocatedProjectCount && *song.coLocatedProjectCount >= 2;
    m_warning->setVisible(shared);
    m_warning->setToolTip(shared ? sharedFolderHelp(*song.coLocatedProjectCount) : QString());

    m_unreadable->setVisible(m_row.unreadable.has_value());
    const QString unreadableHelp = m_row.unreadable ? ZelkModel::unreadableHelp(*m_row.unreadable) : QString();
    m_unreadable->setToolTip(unreadableHelp);
    if (m_unreadable->accessibleName() != unreadableHelp)
        m_unreadable->setAccessibleName(unreadableHelp);

    const QColor addColor = addable(m_row) ? VersionAccent::of(m_row.liveVersion) : TextStyles::secondary(p);
    const QString addSymbol = addable(m_row) ? QStringLiteral("plus.circle.fill") : QStringLiteral("nosign");
    const QColor shownColor = m_add->property("iconColor").value<QColor>();
    m_addFade->stop();
    if (!Motion::reduceMotion() && isVisible() && shownColor.isValid() && shownColor != addColor && addable(m_row)
        && m_addSymbol == addSymbol) {
        // A change of the Live version fades the plus to the new accent.
        m_addFade->setStartValue(shownColor);
        m_addFade->setEndValue(addColor);
        m_addFade->start();
    } else {
        m_add->setIcon(QIcon(SymbolIcon::pixmap(addSymbol, QSize(18, 18), addColor)));
    }
    m_addSymbol = addSymbol;
    m_add->setEnabled(addable(m_row));
    // Each new name is announced to accessibility, which is not cheap for a row being made.
    const QString addName = (addable(m_row) ? QStringLiteral("Add ") : QStringLiteral("Can't add ")) + song.titleWithSlashes();
    if (m_add->accessibleName() != addName)
        m_add->setAccessibleName(addName);
    m_add->setProperty("iconColor", addColor);

    setToolTip(m_row.tooNew ? tooNewHelp() : QString());
    if (m_row.tooNew && !m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        m_fade->setOpacity(0.4);
        setGraphicsEffect(m_fade);
    } else if (!m_row.tooNew && m_fade) {
        setGraphicsEffect(nullptr); // deletes the effect
        m_fade = nullptr;
    }
    updateGeometry();
}

void LibraryRow::paintEvent(QPaintEvent*)
{
    // The divider under the row, from the text's leading edge.
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12f);
    painter.fillRect(QRect(m_inset, height() - 1, width() - m_inset, 1), line);
}

void LibraryRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void LibraryRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressAt || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    if ((event->position().toPoint() - *m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressAt.reset();
    QMimeData* payload = dragPayload(m_row);
    if (!payload)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(payload);
    drag->setPixmap(grab());
    drag->exec(Qt::CopyAction);
}

void LibraryRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && addable(m_row) && m_row.onAdd)
        m_row.onAdd();
}

void LibraryRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        follow();
    QWidget::changeEvent(event);
}
