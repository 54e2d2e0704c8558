#pragma once
// Reads one chart PDF in the helper program (tressom_pdf_reader) under the limits of
// PdfReadLimits, without blocking the thread that starts it: the answer comes back through the
// event loop. One helper reads one PDF. prepare() starts the next helper ahead, waiting for its
// path, so that the import does not wait for the program to load. The application never opens a
// PDF the helper refused or crashed on.
#include "chart/ParsedChart.h"
#include "chart/PdfReadLimits.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcess;
class QTimer;

class PdfChartReader {
public:
    enum class Outcome {
        chart, // read; the result holds the chart
        unopenable, // not a PDF, damaged or locked
        wallClock, // still reading when the wall-clock limit ran out
        cpuTime, // used up its processor time
        memory, // an allocation failed under the address-space limit
        crashed, // ended by a signal or an unexpected exit code
        badOutput, // exited but its answer was not one well-formed frame (or was too long)
        noReader, // the helper program could not be started
    };

    struct Result {
        Outcome outcome = Outcome::noReader;
        std::optional<ParsedChart> chart;
        // The text for the user, naming the file and, for a limit, which one; empty with a chart.
        QString error;
    };

    using Done = std::function<void(const Result&)>;

    explicit PdfChartReader(PdfReadLimits limits = {}, QString program = defaultProgram());
    // Ends a read still under way, as cancel() does.
    ~PdfChartReader();
    PdfChartReader(const PdfChartReader&) = delete;
    PdfChartReader& operator=(const PdfChartReader&) = delete;

    // Starts a helper that waits for its path, unless one already waits. Its limits hold from
    // its start; the time limit counts from start().
    void prepare();
    // Starts reading path, in the prepared helper when there is one; a read already under way
    // is cancelled first. done is called once, from the event loop, unless the read is
    // cancelled. done may delete this reader.
    void start(const QString& path, Done done);
    // Kills the helper; done is never called for that read and nothing of it is kept.
    void cancel();
    bool running() const { return m_process != nullptr; }
    // The reading helper's process id while it reads, else 0.
    qint64 processId() const;
    // The prepared helper's process id while it waits, else 0.
    qint64 preparedProcessId() const;

    // Reads path and waits for the answer in a local event loop (for tools and tests; the
    // windows use start()).
    static Result read(const QString& path, const PdfReadLimits& limits = {}, const QString& program = defaultProgram());

    // The helper beside the running program when it is there (an installed application), else
    // the one in the build tree.
    static QString defaultProgram();
    // The user's text for an outcome other than chart, for the file at path.
    static QString errorText(Outcome outcome, const QString& path, const PdfReadLimits& limits);

private:
    QProcess* launch();
    void dropPrepared();
    void finish(Outcome outcome, std::optional<ParsedChart> chart = std::nullopt);
    void finished();
    void answered();

    PdfReadLimits m_limits;
    QString m_program;
    QString m_path;
    Done m_done;
    QProcess* m_process = nullptr; // owned while a read runs; deleted later, never inside its own signal
    QProcess* m_prepared = nullptr; // owned; waits for a path
    std::vector<QProcess*> m_ending; // owned; answered and killed, not yet reaped
    QTimer* m_clock = nullptr; // child of m_process
    QByteArray m_output;
    bool m_timedOut = false;
    bool m_overflow = false;
    uint64_t m_generation = 0; // which start() a late report belongs to
    std::shared_ptr<int> m_alive; // expires with the reader, for reports posted to the event loop
};
