// The Cues section: the family notice and controls, the template rack check, the cue order
// sheet and the guide test set.
#include "settings/SettingsView.h"

#include "document/TemplateResources.h"
#include "model/ZelkModel.h"
#include "settings/SettingsKit.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Connects the cue controls to the model and runs two background jobs for them: the template rack
// check and the test set build. Both jobs store their result in a member, m_familyHasNoRack or
// m_guideStatus, and then call refreshCues(), which redraws the notice and controls from those
// members. Choosing a family writes the model's guide voice and redraws the same way. A change to
// the family folders also starts a new guide-choice read.
const QString noRackNotice = QStringLiteral(
    "Your template has no drum rack guide, so there's no rack for a family to fill. Its guide lanes come over as they are.");
const QString oneFamilyNotice = QStringLiteral(
    "One family for both: it fills a drum rack guide's pads, and its recordings go in the set's AbleSet/Cues/Custom folder, where "
    "AbleSet Cues speaks from. Every guide lane comes over from Song 1 or the template as it is.");

// Carries a build's result from the pool to the GUI thread. An empty written means failure, and
// error then holds the text to show.
struct BuildOutcome {
    std::optional<QString> written;
    QString error;
};

} // namespace

void SettingsView::buildCuesSection()
{
    SettingsSection* section = addSection(QStringLiteral("Cues"), QStringLiteral("waveform"));
    m_cuesNotice = SettingsKit::caption(oneFamilyNotice, SettingsKit::secondary());
    section->card()->addWidget(m_cuesNotice);
    m_familyControls = new CueFamilyControls(m_services.cues);
    section->card()->addWidget(m_familyControls);
    m_familyControls->setBuildingTest(false);
    m_familyControls->onOrderCues = [this] { openOrderCues(); };
    m_familyControls->onBuildTestSet = [this] { buildGuideTestSet(); };
    m_familyControls->onFamiliesChanged = [this](const std::optional<QString>& family) { guideFamiliesChanged(family); };
    connect(m_familyControls, &CueFamilyControls::familyChosen, this, &SettingsView::chooseGuideFamily);
    connect(&m_model, &ZelkModel::guideVoiceChanged, this, &SettingsView::refreshCues);
    connect(&m_model, &ZelkModel::soundPackPathChanged, this, &SettingsView::refreshCues);
    // The check follows the own template: it runs again whenever that key changes.
    auto rerun = [this] {
        const std::optional<QString> key = m_model.setBase() == ZelkModel::SetBase::own ? m_model.ownTemplate() : std::nullopt;
        // m_rackKey starts empty, which is also the key when the base is not the user's own
        // template. m_rackChecked tells "checked, no template" from "not checked yet". The
        // comparison also saves a second check when both signals fire with the same key.
        if (m_rackChecked && key == m_rackKey)
            return;
        checkTemplateRack();
    };
    connect(&m_model, &ZelkModel::setBaseChanged, this, rerun);
    connect(&m_model, &ZelkModel::ownTemplateChanged, this, rerun);
    refreshCues();
}

// An empty path, or one no longer on disk, counts as no library. The disk is asked at each
// refresh, so a folder that has disappeared is noticed at the next one.
std::optional<QString> SettingsView::libraryRoot() const
{
    const std::optional<QString>& path = m_model.soundPackPath();
    if (path && !path->isEmpty() && QFileInfo::exists(*path))
        return path;
    return std::nullopt;
}

// Draws from the stored state and can be called at any time after buildCuesSection() has made the
// widgets. It passes on to the AbleSet section because whatever changed here may have changed the
// effective family.
void SettingsView::refreshCues()
{
    m_cuesNotice->setText(m_familyHasNoRack ? noRackNotice : oneFamilyNotice);
    SettingsKit::setTextColor(m_cuesNotice, m_familyHasNoRack ? SettingsKit::orange() : SettingsKit::secondary());
    m_familyControls->setFamilies(m_familyList);
    m_familyControls->setFamily(effectiveGuideFamily());
    m_familyControls->setLibraryRoot(libraryRoot());
    m_familyControls->setStatus(m_guideStatus);
    m_familyControls->setEnabled(!m_familyHasNoRack);
    refreshAbleSet();
}

void SettingsView::checkTemplateRack()
{
    m_rackChecked = true;
    // Stored before the read starts, so a signal with the same key during the read does not start
    // another.
    m_rackKey = m_model.setBase() == ZelkModel::SetBase::own ? m_model.ownTemplate() : std::nullopt;
    // Raised before the early return on purpose: if the user leaves their own template while its
    // check is running, the late answer is dropped and cannot bring the notice back.
    const uint64_t generation = ++m_rackGeneration;
    // With no template of the user's own there is nothing to read, so the controls stay enabled
    // and the signal is emitted within this call.
    if (!m_rackKey) {
        m_familyHasNoRack = false;
        refreshCues();
        emit rackCheckApplied();
        return;
    }
    auto load = m_services.loadGuideLanes;
    const QString path = *m_rackKey;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_rackGeneration)
            return;
        m_familyHasNoRack = !watcher->result();
        refreshCues();
        emit rackCheckApplied();
    });
    // True means "keep the controls", not strictly "has a rack". One lane with a rack is enough,
    // while a readable template with no lanes gives false and so shows the notice.
    watcher->setFuture(QtConcurrent::run([load, path] {
        const std::optional<GuideLaneReport> report = load(path);
        // A template that cannot be read keeps the controls.
        if (!report)
            return true;
        for (const GuideLaneReport::Lane& lane : report->lanes)
            if (lane.hostsRack)
                return true;
        return false;
    }));
}

void SettingsView::chooseGuideFamily(const QString& family)
{
    // The model saves the sound settings and recomputes the guide conflicts on the change.
    m_model.setGuideVoice(family);
    // Redraws even if the model sends no guideVoiceChanged, for example when the family chosen is
    // the one already set.
    refreshCues();
}

void SettingsView::guideFamiliesChanged(const std::optional<QString>& family)
{
    if (family)
        chooseGuideFamily(*family);
    // Queued so that the controls' callback returns before the reload starts. A newly added family
    // can be missing from m_familyList until that read is applied.
    QMetaObject::invokeMethod(this, &SettingsView::loadGuideChoices, Qt::QueuedConnection);
}

OrderCuesView* SettingsView::openOrderCues()
{
    // The QPointer clears itself when the sheet is deleted on close, so a second request returns
    // the open sheet and a request after closing makes a new one.
    if (m_orderCues)
        return m_orderCues;
    m_orderCues = new OrderCuesView(m_model, m_services.confirm, this);
    m_orderCues->setAttribute(Qt::WA_DeleteOnClose);
    m_orderCues->setWindowModality(Qt::WindowModal);
    m_orderCues->show();
    return m_orderCues;
}

// Shows a progress status, builds on the pool and then reports the outcome. Closing the settings
// sheet drops the status and the reveal, but a build already running goes on writing its file.
void SettingsView::buildGuideTestSet()
{
    const std::optional<QString> desktop = m_services.desktopFolder ? m_services.desktopFolder() : std::nullopt;
    const QString folder = desktop.value_or(QDir::tempPath());
    const QString destination = QDir(folder).filePath(QStringLiteral("Guide Test Set.als"));
    m_guideStatus = QStringLiteral("Building test set…");
    refreshCues();
    auto build = m_services.buildTestSet;
    const QString templatePath = MultiTracksImporter::tracksTemplateURL();
    auto* watcher = new QFutureWatcher<BuildOutcome>(this);
    connect(watcher, &QFutureWatcher<BuildOutcome>::finished, this, [this, watcher, desktop] {
        watcher->deleteLater();
        const BuildOutcome outcome = watcher->result();
        if (outcome.written) {
            const QFileInfo written(*outcome.written);
            const QString name = QStringLiteral("\u2705 Built \u201c") + written.fileName() + QStringLiteral("\u201d");
            // Only a set that went to the Desktop is said to be there.
            if (desktop && QDir::cleanPath(written.absolutePath()) == QDir::cleanPath(*desktop))
                m_guideStatus = name + QStringLiteral(" on the Desktop.");
            else
                m_guideStatus = name + QStringLiteral(" in ") + written.absolutePath() + QStringLiteral(".");
            if (m_services.workspace)
                m_services.workspace->reveal(*outcome.written);
        } else {
            m_guideStatus = QStringLiteral("\u26a0\ufe0f ") + outcome.error;
        }
        refreshCues();
        emit testSetSettled();
    });
    watcher->setFuture(QtConcurrent::run([build, templatePath, destination] {
        BuildOutcome outcome;
        // Caught on the worker because Qt would otherwise store the exception and throw it again
        // from result() on the GUI thread.
        try {
            outcome.written = build(templatePath, destination);
        } catch (const std::exception& error) {
            outcome.error = QString::fromUtf8(error.what());
        }
        return outcome;
    }));
}
