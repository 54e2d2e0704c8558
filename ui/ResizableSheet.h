#pragma once
// Makes a sheet (a dialog) resizable with a minimum size, opens it at the size the user last
// dragged it to (cut to the screen) and remembers a new one, per sheet name, in the user
// defaults under "resizableSheet.<name>" as "{w, h}". Only sizes the user drags to are stored:
// sizes the code sets, the restore included, are never written back.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QTimer;
class QWidget;

class ResizableSheet : public QObject {
    Q_OBJECT
public:
    // Lives as a child of the sheet. A new name or minimum later has no effect.
    static ResizableSheet* attach(QWidget* sheet, const QString& autosave, const QSize& minSize);

    static QString defaultsKey(const QString& autosave);
    // "{w, h}"; a text that does not parse reads as a zero size.
    static QSize parseSize(const QString& text);
    static QString sizeText(const QSize& size);
    // The size to open at: the stored one cut to the screen's visible frame, each dimension on
    // its own; nothing when there is no stored text or the cut size falls below the minimum.
    static std::optional<QSize> restoredSize(
        const std::optional<QString>& stored, const QSize& minSize, const std::optional<QRect>& screenFrame);

    // Quiet time after the last user resize before the size is stored, standing in for the
    // end of a live resize, which the platform does not report.
    static constexpr int settleMilliseconds = 300;

    const QString& autosave() const { return m_autosave; }
    const QSize& minSize() const { return m_minSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ResizableSheet(QWidget* sheet, const QString& autosave, const QSize& minSize);
    void prepare();
    void store();

    QPointer<QWidget> m_sheet;
    QString m_autosave;
    QSize m_minSize;
    QTimer* m_settle;
};
