/*
 * Turns the program's arguments into a Command: help, version, a usage problem, or at most one
 * file to start with. Arguments not starting with '-', a lone "-", and everything after "--" are
 * collected as files. Help outranks version, which outranks the file checks; an unknown option
 * stops parsing at once.
 */
#include "app/CommandLine.h"

namespace quarnel::commandline {

Command Parse(const QStringList& Arguments)
{
    Command result;
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    QStringList files;
    for (const QString& argument : Arguments) {
        if (optionsEnded || argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'))) {
            files << argument;
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
        } else if (argument == QLatin1String("--version")) {
            version = true;
        } else {
            // Returns before later arguments are seen, so "--bad --help" reports the unknown
            // option.
            result.action = Command::Action::Usage;
            result.problem = QStringLiteral("unknown option '%1'").arg(argument);
            return result;
        }
    }
    // "--version --help" gives help; either one ignores extra files.
    if (help) {
        result.action = Command::Action::Help;
    } else if (version) {
        result.action = Command::Action::Version;
    } else if (files.size() > 1) {
        result.action = Command::Action::Usage;
        result.problem = QStringLiteral("one file at a time");
    } else if (!files.isEmpty()) {
        // An empty argument, e.g. from an empty quoted string, is refused rather than taken as a
        // file.
        if (files.first().isEmpty()) {
            result.action = Command::Action::Usage;
            result.problem = QStringLiteral("an empty file name");
        } else {
            result.file = files.first();
        }
    }
    return result;
}

QString HelpText()
{
    return QStringLiteral(
        "Usage: quarnel [FILE]\n"
        "Reads FILE once and shows its MD5, SHA-1 and SHA-256 digests; with FILE it starts at once.\n"
        "A digest or checksum line pasted into the Check box is compared with the results.\n"
        "\n"
        "  -h, --help     print this help and exit\n"
        "      --version  print the version and exit\n"
        "  --             end of options: a FILE beginning with '-' follows\n");
}

QString VersionText() { return QStringLiteral("Brellin Quarnel " QUARNEL_VERSION "\n"); }

QString UsageLine(const QString& Problem)
{
    return QStringLiteral("quarnel: %1; usage: quarnel [--help | --version | [--] FILE]\n").arg(Problem);
}

}  // namespace quarnel::commandline
