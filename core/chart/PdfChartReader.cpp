/*
 * Runs a helper process per PDF, hands it the path on standard input and gathers a framed answer
 * from its standard output. The limits are set in the child before the helper program runs; the
 * wall clock and the output size are watched from here. A read ends through finish(), which lets
 * go of the process before it calls done, or through cancel(), which calls nothing. m_process
 * marks the current read, and handlers are disconnected whenever it is given up, so an old helper
 * cannot report into a new read.
 */
#include "chart/PdfChartReader.h"

#include "chart/PdfReaderProtocol.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

#include <algorithm>
#include <utility>

// AddressSanitizer reserves its shadow memory up front, far past any address-space limit.
#if defined(__SANITIZE_ADDRESS__)
#define TRESSOM_PDF_READER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRESSOM_PDF_READER_ASAN 1
#endif
#endif

namespace {

constexpr char readerName[] = "tressom_pdf_reader";

// Runs in the child between fork and exec: system calls only, nothing that allocates.
void setLimit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit current {};
    if (getrlimit(resource, &current) == 0 && current.rlim_max != RLIM_INFINITY) {
        // An unprivileged process cannot raise its hard limit; stay within it.
        hard = std::min(hard, current.rlim_max);
        // setrlimit refuses a soft limit above the hard one. Asked for 10 and 11 under an existing
        // hard limit of 8, both become 8.
        soft = std::min(soft, hard);
    }
    const rlimit wanted { soft, hard };
    setrlimit(resource, &wanted);
}

// Limits below 1 are raised to 1.
void applyLimits(const PdfReadLimits& limits)
{
#ifndef TRESSOM_PDF_READER_ASAN
    const auto space = rlim_t(std::max<qint64>(limits.addressSpaceBytes, 1));
    setLimit(RLIMIT_AS, space, space);
#endif
    // SIGXCPU at the soft limit lets the helper say so; the hard limit a second later kills it.
    const auto cpu = rlim_t(std::max(limits.cpuSeconds, 1));
    setLimit(RLIMIT_CPU, cpu, cpu + 1);
    // A refused PDF leaves no core file behind.
    setLimit(RLIMIT_CORE, 0, 0);
}

// 30000 gives "30 s" and 1500 gives "1.5 s".
QString secondsText(int ms)
{
    if (ms % 1000 == 0)
        return QString::number(ms / 1000) + QStringLiteral(" s");
    return QString::number(ms / 1000.0, 'g', 3) + QStringLiteral(" s");
}

// Whole GiB are shown as such; other sizes are in MiB, rounded down: 1.5 GiB gives "1536 MiB".
QString bytesText(qint64 bytes)
{
    constexpr qint64 gib = qint64(1) << 30;
    if (bytes >= gib && bytes % gib == 0)
        return QString::number(bytes / gib) + QStringLiteral(" GiB");
    return QString::number(bytes >> 20) + QStringLiteral(" MiB");
}

} // namespace

PdfChartReader::PdfChartReader(PdfReadLimits limits, QString program)
    : m_limits(limits)
    , m_program(std::move(program))
    , m_alive(std::make_shared<int>(0))
{
}

PdfChartReader::~PdfChartReader()
{
    cancel();
    dropPrepared();
    // The list is emptied and the handlers removed first, as waiting would otherwise run the
    // handler that erases from m_ending.
    for (QProcess* process : std::exchange(m_ending, {})) {
        process->disconnect();
        process->waitForFinished(5000); // killed already
        process->deleteLater();
    }
}

// Sets the process up without starting it, so that start() can connect its handlers first. The
// caller owns the result.
QProcess* PdfChartReader::launch()
{
    auto* process = new QProcess;
    process->setProgram(m_program);
    process->setArguments({ QLatin1String(PdfReaderProtocol::pathOnStdin) });
    // The helper's own warnings (a damaged file, for one) go where the application's go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A local copy, so the modifier holds the values and not a pointer to this reader.
    const PdfReadLimits limits = m_limits;
    process->setChildProcessModifier([limits] { applyLimits(limits); });
    return process;
}

void PdfChartReader::prepare()
{
    // A waiting helper is kept; one that has ended is replaced.
    if (m_prepared && m_prepared->state() != QProcess::NotRunning)
        return;
    dropPrepared();
    m_prepared = launch();
    m_prepared->start();
}

void PdfChartReader::dropPrepared()
{
    QProcess* process = std::exchange(m_prepared, nullptr);
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // Waits for the kill to take effect, so the object is not deleted with its process still
        // running.
        process->waitForFinished(5000);
    }
    process->deleteLater();
}

void PdfChartReader::start(const QString& path, Done done)
{
    // Clears the earlier read's process and callback before the fields below are set for the new
    // one.
    cancel();
    const uint64_t generation = ++m_generation;
    m_path = path;
    m_done = std::move(done);
    m_output.clear();
    m_timedOut = false;
    m_overflow = false;

    // A prepared helper that ended while it waited (it could not start, say) is not used.
    QProcess* process = nullptr;
    if (m_prepared && m_prepared->state() != QProcess::NotRunning)
        process = std::exchange(m_prepared, nullptr);
    // Only an ended helper can be left in m_prepared here.
    dropPrepared();
    const bool fresh = !process;
    if (fresh)
        process = launch();
    m_process = process;

    // A child of the process, so it is deleted with it; m_clock has to be cleared whenever
    // m_process is given up.
    m_clock = new QTimer(process);
    m_clock->setSingleShot(true);
    m_clock->setInterval(std::max(m_limits.wallClockMs, 1));
    // Only marks the cause and kills; the result is reported by finished() once the process has
    // ended.
    QObject::connect(m_clock, &QTimer::timeout, process, [this, process] {
        m_timedOut = true;
        process->kill();
    });
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this, process] {
        const QByteArray chunk = process->readAllStandardOutput();
        // Output that arrives between the overflow and the helper's end is read and thrown away,
        // so memory stays bounded.
        if (m_overflow)
            return;
        m_output += chunk;
        if (m_output.size() > m_limits.maxResultBytes) {
            m_overflow = true;
            m_output.clear();
            process->kill();
            return;
        }
        // The whole answer is here: it counts at once, not when the helper has wound down.
        if (const std::optional<qsizetype> size = PdfReaderProtocol::frameSize(m_output); size && m_output.size() >= *size)
            answered();
    });
    QObject::connect(process, &QProcess::finished, process, [this] { finished(); });
    QObject::connect(process, &QProcess::errorOccurred, process, [this, generation](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a kill ends in finished() as well
        // Reported later, never from inside start(): done may delete this reader.
        QTimer::singleShot(0, [this, alive = std::weak_ptr<int>(m_alive), generation] {
            // The report is dropped if the reader is gone or another start() has begun since.
            // alive is tested first because the other tests read members.
            if (!alive.expired() && m_process && m_generation == generation)
                finish(Outcome::noReader);
        });
    });
    if (fresh)
        process->start();
    // finish() and cancel() set m_clock to null, so the lines below need this process to be the
    // current one still.
    if (m_process != process)
        return;
    // Written once the helper runs; closing the channel ends the path.
    process->write(QFile::encodeName(path));
    process->closeWriteChannel();
    m_clock->start();
}

// The callback is cleared and the handlers disconnected before the kill, so waiting for the end
// cannot lead into finished().
void PdfChartReader::cancel()
{
    QProcess* process = std::exchange(m_process, nullptr);
    m_done = nullptr;
    if (!process)
        return;
    m_clock->stop();
    m_clock = nullptr;
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        // SIGKILL ends it at once; waiting reaps it, so nothing of it outlives the cancel.
        process->waitForFinished(5000);
    }
    process->deleteLater();
}

qint64 PdfChartReader::processId() const { return m_process ? m_process->processId() : 0; }

// A prepared helper that has ended stays in m_prepared until the next prepare() or start(), hence
// the check of its state.
qint64 PdfChartReader::preparedProcessId() const
{
    return m_prepared && m_prepared->state() != QProcess::NotRunning ? m_prepared->processId() : 0;
}

// Runs only for a helper that ended before its answer was complete, since finish() disconnects the
// process. The reader's own kills are tested first: they too look like a crash exit.
void PdfChartReader::finished()
{
    QProcess* process = m_process;
    // Picks up output not yet delivered by readyRead; after an overflow m_output stays empty.
    if (!m_overflow)
        m_output += process->readAllStandardOutput();
    if (m_timedOut)
        return finish(Outcome::wallClock);
    if (m_overflow)
        return finish(Outcome::badOutput);
    if (process->exitStatus() == QProcess::CrashExit) {
        // On a signal, the exit code holds its number.
        return finish(process->exitCode() == SIGXCPU ? Outcome::cpuTime : Outcome::crashed);
    }
    switch (process->exitCode()) {
    case 0:
        return answered();
    case PdfReaderProtocol::exitOutOfMemory:
        return finish(Outcome::memory);
    case PdfReaderProtocol::exitCpuTime:
        return finish(Outcome::cpuTime);
    default:
        return finish(Outcome::crashed);
    }
}

// An answer that cannot be unframed is bad output; a well-formed one without a chart means the PDF
// could not be opened.
void PdfChartReader::answered()
{
    std::optional<PdfReaderProtocol::Answer> answer = PdfReaderProtocol::unframe(m_output);
    if (!answer)
        return finish(Outcome::badOutput);
    if (!answer->chart)
        return finish(Outcome::unopenable);
    finish(Outcome::chart, std::move(answer->chart));
}

void PdfChartReader::finish(Outcome outcome, std::optional<ParsedChart> chart)
{
    // Cleared first, so running() is already false when done is called and done may start another
    // read.
    if (QProcess* process = std::exchange(m_process, nullptr)) {
        m_clock->stop();
        m_clock = nullptr;
        // Before the kill, so that this helper's end is not taken for a second result.
        process->disconnect();
        // A helper that gave its answer has nothing left to do: it ends without anyone waiting.
        if (process->state() == QProcess::NotRunning) {
            process->deleteLater();
        } else {
            process->kill();
            // Kept in the list so the destructor can still wait for it; the handler below removes
            // it once it has ended.
            m_ending.push_back(process);
            QObject::connect(process, &QProcess::finished, process, [this, process] {
                m_ending.erase(std::remove(m_ending.begin(), m_ending.end(), process), m_ending.end());
                process->deleteLater();
            });
        }
    }
    m_output.clear();
    // Built while m_path still names this read; done may start another one.
    Result result { outcome, std::move(chart), outcome == Outcome::chart ? QString() : errorText(outcome, m_path, m_limits) };
    // Last: done may delete this reader.
    if (Done done = std::exchange(m_done, nullptr))
        done(result);
}

PdfChartReader::Result PdfChartReader::read(const QString& path, const PdfReadLimits& limits, const QString& program)
{
    PdfChartReader reader(limits, program);
    Result result;
    bool done = false;
    QEventLoop loop;
    reader.start(path, [&](const Result& r) {
        result = r;
        done = true;
        loop.quit();
    });
    // quit() has no effect on a loop that is not running, so entering it after done was called
    // would wait for good.
    if (!done)
        loop.exec();
    return result;
}

QString PdfChartReader::defaultProgram()
{
    // applicationDirPath() needs an application object.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(readerName);
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef TRESSOM_PDF_READER_BUILD_PATH
    return QStringLiteral(TRESSOM_PDF_READER_BUILD_PATH);
#else
    // A bare name, which QProcess looks up along PATH.
    return QLatin1String(readerName);
#endif
}

QString PdfChartReader::errorText(Outcome outcome, const QString& path, const PdfReadLimits& limits)
{
    // Only the file name is shown, without its directory.
    const QString name = QStringLiteral("“") + QFileInfo(path).fileName() + QStringLiteral("”");
    switch (outcome) {
    case Outcome::chart:
        break;
    case Outcome::unopenable:
        return QStringLiteral("Couldn’t open ") + name + QStringLiteral(" as a PDF.");
    case Outcome::wallClock:
        return QStringLiteral("This PDF took too long to read: ") + name + QStringLiteral(" passed the ") + secondsText(limits.wallClockMs)
            + QStringLiteral(" time limit.");
    case Outcome::cpuTime:
        return QStringLiteral("This PDF took too long to read: ") + name + QStringLiteral(" used up its ")
            + secondsText(limits.cpuSeconds * 1000) + QStringLiteral(" of processor time.");
    case Outcome::memory:
        return QStringLiteral("This PDF needs more memory than a chart can: ") + name + QStringLiteral(" passed the ")
            + bytesText(limits.addressSpaceBytes) + QStringLiteral(" memory limit.");
    case Outcome::crashed:
        return QStringLiteral("Couldn’t read ") + name + QStringLiteral(": the PDF reader stopped unexpectedly.");
    case Outcome::badOutput:
        return QStringLiteral("Couldn’t read ") + name + QStringLiteral(": the PDF reader gave no usable answer.");
    case Outcome::noReader:
        return QStringLiteral("Couldn’t read ") + name + QStringLiteral(": the PDF reader (") + QLatin1String(readerName)
            + QStringLiteral(") could not be started.");
    }
    // Reached for chart, which has no error to describe.
    return QString();
}
