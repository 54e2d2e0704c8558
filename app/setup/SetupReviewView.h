#pragma once
// The Set Up window: the last stop before a build. A picker chooses one review page at a time,
// each made anew when chosen; the build bar starts a plain build or one that also packs a
// transfer zip, and closes the window. Returns are prepared when the window first shows.
#include "model/ModelEnvironment.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class Pulsing;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SegmentedControl;
class ZelkModel;

class SetupReviewView : public QWidget {
    Q_OBJECT
public:
    enum class Page { templatePage, returns, control, transitions };

    // Panels ask where a transfer zip goes; none never packs.
    explicit SetupReviewView(ZelkModel& model, std::shared_ptr<ZelkModelEnvironment::Panels> panels = nullptr, QWidget* parent = nullptr);
    ~SetupReviewView() override;

    static QString pageText(Page page);
    static QColor buildTint(bool liveMode, bool live12);
    // The transfer zip's proposed name for a set name.
    static QString transferFileName(const QString& setName);

    // The pages offered, in order: Template first only on an own template with groups.
    std::vector<Page> visiblePages() const;
    // The page shown: the chosen one while offered, else Returns.
    Page page() const;
    void selectPage(Page page);
    QWidget* pageWidget() const { return m_pageWidget; }
    SegmentedControl* picker() const { return m_picker; }

    QPushButton* buildButton() const { return m_build; }
    QPushButton* transferButton() const { return m_transfer; }
    QPushButton* cancelButton() const { return m_cancel; }
    QWidget* statusGroup() const { return m_status; }
    QString statusText() const;
    bool buildPulsing() const;
    bool buildEnabled() const;

    // The main button: a build without a transfer zip.
    void buildAndOpen();
    // "Transfer…": asks where the zip goes, then builds with it; a cancelled panel keeps the
    // window open.
    void buildAndPack();
    // The return plan when there are final returns, the build, then close.
    void startBuild(const std::optional<QString>& transferZip);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void followTemplate();
    void rebuildPicker();
    void showPage();

    ZelkModel& m_model;
    std::shared_ptr<ZelkModelEnvironment::Panels> m_panels;
    Page m_page = Page::returns;
    bool m_shown = false;
    bool m_templateOffered = false;
    QVBoxLayout* m_column;
    QWidget* m_pickerRow;
    SegmentedControl* m_picker = nullptr;
    std::vector<Page> m_pickerPages;
    QWidget* m_pageWidget = nullptr;
    std::optional<Page> m_pageWidgetPage;
    QWidget* m_status;
    QLabel* m_statusText;
    QPushButton* m_cancel;
    QPushButton* m_transfer;
    QPushButton* m_build;
    Pulsing* m_pulse;
};
