// tressom_playback SET: prints what a Live set plays: tempo and meter, each track's route and one
// line per clip segment, then what could not be read. Never writes.
// Exit status: 0 when everything read, 1 when something was left out (the notes), 2 when the set
// cannot be read at all or the arguments are wrong.
// tressom_playback --check PROJECT: compares a built project's set with the songs its set card
// names (their copies below ZelkCore/Songs) and prints where it plays otherwise. Exit 0 clean,
// 1 with findings, 2 when the project, its card or its set cannot be read.
#include "support/PlaybackEquivalence.h"
#include "support/PlaybackModel.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <string>

namespace {

constexpr int kClean = 0;
constexpr int kFindings = 1;
constexpr int kUnreadable = 2;

void usage()
{
    std::fprintf(stderr, "usage: tressom_playback SET.als\n       tressom_playback --check PROJECT\n");
}

int printSet(const QString& path)
{
    std::string error;
    const std::optional<playback::PlaybackModel> model = playback::PlaybackModel::fromFile(path, &error);
    if (!model) {
        std::fprintf(stderr, "tressom_playback: %s\n", error.c_str());
        return kUnreadable;
    }
    const std::string text = playback::printed(*model);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return model->notes().empty() ? kClean : kFindings;
}

int checkProject(const QString& project)
{
    std::string error;
    const std::optional<playback::ProjectChoices> choices = playback::choicesOfProject(project, &error);
    if (!choices) {
        std::fprintf(stderr, "tressom_playback: %s\n", error.c_str());
        return kUnreadable;
    }
    const std::optional<playback::PlaybackModel> built = playback::PlaybackModel::fromFile(choices->builtSet, &error);
    if (!built) {
        std::fprintf(stderr, "tressom_playback: %s\n", error.c_str());
        return kUnreadable;
    }
    const playback::Report report = playback::checkEquivalence(*built, choices->choices);
    const std::string text = report.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return report.clean() ? kClean : kFindings;
}

} // namespace

int main(int argc, char** argv)
{
    // Paths are decoded as the system's file names are.
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--check"))
        return checkProject(arguments[1]);
    if (arguments.size() != 1 || arguments[0].startsWith(QLatin1String("--"))) {
        usage();
        return kUnreadable;
    }
    return printSet(arguments[0]);
}
