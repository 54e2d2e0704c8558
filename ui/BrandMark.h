#pragma once
// The product's face: the two brand colours, the header's mark with its two-part wordmark and
// a trailing view of the caller's, and the About window's content.
#include <QColor>
#include <QWidget>
#include <optional>

class QLabel;

namespace BrandColors {
QColor ink();   // 22/23/27
QColor paper(); // 244/243/238
} // namespace BrandColors

class BrandMark : public QWidget {
    Q_OBJECT
public:
    // Takes the trailing view as a child; it sits after the wordmark, 8 px lower at its top.
    BrandMark(const QString& lead, const QString& tail, const QColor& tailColor, const QString& accessibleLabel,
        QWidget* trailing, QWidget* parent = nullptr);

    void setTailColor(const QColor& color);
    QColor tailColor() const { return m_tailColor; }
    QColor leadColor() const;
    // The image name the mark shows in the current appearance.
    QString markImageName() const;
    QString wordmarkText() const;
    QWidget* trailing() const { return m_trailing; }
    // A tight row may keep only the mark and the trailing view; the lettering's width with the
    // room before it is what hiding it frees.
    void setLetteringShown(bool shown);
    bool letteringShown() const;
    int letteringWidth() const;
    // Likewise the trailing view.
    void setTrailingShown(bool shown);
    bool trailingShown() const;
    int trailingWidth() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void follow();

    QString m_lead;
    QString m_tail;
    QColor m_tailColor;
    QLabel* m_mark;
    QLabel* m_wordmark;
    QWidget* m_trailing;
    QWidget* m_trailingHolder = nullptr;
};

class AppAboutView : public QWidget {
    Q_OBJECT
public:
    AppAboutView(const QString& lead, const QString& tail, const QColor& tailColor, const QString& tagline,
        const QString& blurb, QWidget* parent = nullptr);

    // "Version 2.1 (57)"; without a build no parentheses; without a version "1.0".
    static QString versionLine(const std::optional<QString>& shortVersion, const QString& build);
    // The line for this application: its version, and the build number it was given.
    static QString versionLine();
    // The application stores its build number under this property of the application object.
    static constexpr const char* buildNumberProperty = "tressomBuildNumber";

    QString versionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_version;
};
