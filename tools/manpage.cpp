// Build tool: writes a manual page (roff) from a help text, so that the page says what the
// program's "--help" says and an option added to the program reaches both.
//
//   manpage --output FILE --date YYYY-MM-DD --source TEXT --manual TEXT --summary TEXT
//           [--see-also NAME(SECTION)]... (--program EXECUTABLE | --help-file FILE)
//
// --program takes the text that "EXECUTABLE --help" prints; --help-file a text of the same
// layout, for a program without a help option. The layout is QCommandLineParser's:
//
//   Usage: PROGRAM ARGUMENTS   the synopsis
//   Prose.                     the description; a blank line starts a new paragraph
//   Heading:                   after a blank line, a section named in capitals on the page
//     TERM  TEXT               an entry of the section: two or more spaces end the term
//     TERM                     an entry whose text starts on the next line
//         more text            a line indented deeper continues the entry's text
//
// Anything else in a section is an error, so that a help text the page cannot show fails
// the build instead of shipping a garbled page.

#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace
{

constexpr int HelpTimeoutMs = 60000;

struct Entry
{
    QString term;
    QStringList text;
};

struct Section
{
    QString heading;
    QList<Entry> entries;
};

struct HelpText
{
    QString program;
    QString synopsis;
    QList<QStringList> description; // paragraphs of lines
    QList<Section> sections;
};

int fail(const QString &message)
{
    std::fprintf(stderr, "manpage: %s\n", qPrintable(message));
    return 1;
}

// TEXT as roff input: backslashes shown as such, every "-" a minus sign so that options
// and commands copied from the page work, and a line that would start with a control
// character made plain text.
QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'\\')
            result += u"\\e"_s;
        else if (c == u'-')
            result += u"\\-"_s;
        else
            result += c;
    }
    if (result.startsWith(u'.') || result.startsWith(u'\''))
        result.prepend(u"\\&"_s);
    return result;
}

QString bold(const QString &word)
{
    return u"\\fB"_s + escaped(word) + u"\\fR"_s;
}

QString italic(const QString &word)
{
    return u"\\fI"_s + escaped(word) + u"\\fR"_s;
}

// The term of an entry: options and names in bold, "<VALUE>" placeholders in italics. In
// a command line that starts with PROGRAM only the program and its options are bold. No
// word of a term is hyphenated at a line break.
QString formattedTerm(const QString &term, const QString &program)
{
    const QStringList words = term.split(u' ', Qt::SkipEmptyParts);
    const bool isCommand = !words.isEmpty() && words.first() == program;
    QStringList formatted;
    for (QString word : words) {
        QString tail;
        if (word.endsWith(u',')) {
            word.chop(1);
            tail = u","_s;
        }
        QString shown;
        if (word.size() > 2 && word.startsWith(u'<') && word.endsWith(u'>'))
            shown = u'<' + italic(word.mid(1, word.size() - 2)) + u'>';
        else if (!isCommand || word == program || word.startsWith(u'-'))
            shown = bold(word);
        else
            shown = escaped(word);
        formatted << u"\\%"_s + shown + tail;
    }
    return formatted.join(u' ');
}

// The arguments of the synopsis: options in bold, names of values in italics, brackets and
// ellipses as they are.
QString formattedSynopsis(const QString &arguments)
{
    static const QRegularExpression word(u"^([\\[(]*)(.*?)([\\])]*(?:\\.\\.\\.)?)$"_s);
    QStringList formatted;
    for (const QString &part : arguments.split(u' ', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = word.match(part);
        const QString core = match.captured(2);
        const QString shown = core.isEmpty() ? QString() : core.startsWith(u'-') ? bold(core) : italic(core);
        formatted << escaped(match.captured(1)) + shown + escaped(match.captured(3));
    }
    return formatted.join(u' ');
}

std::optional<HelpText> parseHelp(const QString &text, QString &error)
{
    static const QRegularExpression usage(u"^Usage: (\\S+) ?(.*)$"_s);
    static const QRegularExpression heading(u"^([A-Z][a-z]*(?: [a-z]+){0,2}):$"_s);
    static const QRegularExpression entry(u"^  (\\S.*?)(?: {2,}(\\S.*))?$"_s);
    static const QRegularExpression continuation(u"^ {3,}(\\S.*)$"_s);

    QStringList lines = text.split(u'\n');
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    const QRegularExpressionMatch usageMatch = usage.match(lines.value(0));
    if (!usageMatch.hasMatch()) {
        error = u"the help text does not start with \"Usage: PROGRAM\""_s;
        return std::nullopt;
    }
    HelpText help;
    help.program = QFileInfo(usageMatch.captured(1)).fileName();
    help.synopsis = usageMatch.captured(2);

    bool paragraphOpen = false;
    bool afterBlank = false;
    for (qsizetype number = 1; number < lines.size(); ++number) {
        QString line = lines[number];
        while (line.endsWith(u' ') || line.endsWith(u'\r'))
            line.chop(1);
        // A heading stands after a blank line, so that prose ending in a colon stays prose.
        const bool isHeading = afterBlank && heading.match(line).hasMatch();
        afterBlank = line.isEmpty();
        if (isHeading) {
            help.sections.append({line.chopped(1), {}});
            continue;
        }
        if (help.sections.isEmpty()) {
            if (line.isEmpty()) {
                paragraphOpen = false;
            } else {
                if (!paragraphOpen)
                    help.description.append(QStringList());
                help.description.last().append(line.trimmed());
                paragraphOpen = true;
            }
            continue;
        }
        if (line.isEmpty())
            continue;
        QList<Entry> &entries = help.sections.last().entries;
        const QRegularExpressionMatch more = continuation.match(line);
        const QRegularExpressionMatch next = entry.match(line);
        if (more.hasMatch() && !entries.isEmpty()) {
            entries.last().text.append(more.captured(1));
        } else if (next.hasMatch()) {
            Entry added{next.captured(1), {}};
            if (next.hasCaptured(2))
                added.text.append(next.captured(2));
            entries.append(added);
        } else {
            error = u"line %1 of the help text fits no part of a manual page: %2"_s.arg(number + 1).arg(line);
            return std::nullopt;
        }
    }
    return help;
}

struct PageDetails
{
    QString date;
    QString source;
    QString manual;
    QString summary;
    QString madeFrom;
    QStringList seeAlso;
};

QString manualPage(const HelpText &help, const PageDetails &details)
{
    QStringList page;
    page << u".\\\" Made by the build from %1; change that text, not this page."_s.arg(details.madeFrom);
    page << u".TH \"%1\" \"1\" \"%2\" \"%3\" \"%4\""_s.arg(
        help.program.toUpper(), details.date, details.source, details.manual);
    page << u".SH NAME"_s << escaped(help.program) + u" \\- "_s + escaped(details.summary);
    page << u".SH SYNOPSIS"_s << u".B "_s + escaped(help.program);
    if (!help.synopsis.isEmpty())
        page << formattedSynopsis(help.synopsis);
    if (!help.description.isEmpty()) {
        page << u".SH DESCRIPTION"_s;
        for (qsizetype i = 0; i < help.description.size(); ++i) {
            if (i > 0)
                page << u".PP"_s;
            for (const QString &line : help.description[i])
                page << escaped(line);
        }
    }
    for (const Section &section : help.sections) {
        page << u".SH \"%1\""_s.arg(section.heading.toUpper());
        for (const Entry &entry : section.entries) {
            page << u".TP"_s << formattedTerm(entry.term, help.program);
            for (const QString &line : entry.text)
                page << escaped(line);
        }
    }
    if (!details.seeAlso.isEmpty()) {
        page << u".SH \"SEE ALSO\""_s;
        for (qsizetype i = 0; i < details.seeAlso.size(); ++i) {
            const QString &reference = details.seeAlso[i];
            const qsizetype open = reference.indexOf(u'(');
            const QString comma = i + 1 < details.seeAlso.size() ? u","_s : QString();
            page << u".BR %1 %2%3"_s.arg(escaped(reference.left(open)), reference.mid(open), comma);
        }
    }
    return page.join(u'\n') + u'\n';
}

std::optional<QString> helpOfProgram(const QString &program, QString &error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {u"--help"_s});
    if (!process.waitForFinished(HelpTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        error = u"\"%1 --help\" failed: %2"_s.arg(program, process.errorString());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);

    QString output;
    QString program;
    QString helpFile;
    PageDetails details;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        if (arguments.isEmpty())
            return fail(u"%1 needs a value"_s.arg(argument));
        const QString value = arguments.takeFirst();
        if (argument == u"--output")
            output = value;
        else if (argument == u"--program")
            program = value;
        else if (argument == u"--help-file")
            helpFile = value;
        else if (argument == u"--date")
            details.date = value;
        else if (argument == u"--source")
            details.source = value;
        else if (argument == u"--manual")
            details.manual = value;
        else if (argument == u"--summary")
            details.summary = value;
        else if (argument == u"--see-also" && value.indexOf(u'(') > 0 && value.endsWith(u')'))
            details.seeAlso << value;
        else
            return fail(u"unknown or malformed argument %1 %2"_s.arg(argument, value));
    }
    if (output.isEmpty() || program.isEmpty() == helpFile.isEmpty() || details.summary.isEmpty())
        return fail(u"needs --output, --summary and one of --program and --help-file"_s);

    QString error;
    std::optional<QString> text;
    if (!program.isEmpty()) {
        text = helpOfProgram(program, error);
        details.madeFrom = u"the help text of "_s + QFileInfo(program).fileName();
    } else {
        QFile file(helpFile);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        else
            error = u"cannot read %1: %2"_s.arg(helpFile, file.errorString());
        details.madeFrom = QFileInfo(helpFile).fileName();
    }
    if (!text)
        return fail(error);
    const std::optional<HelpText> help = parseHelp(*text, error);
    if (!help)
        return fail(error);

    QSaveFile page(output);
    if (!page.open(QIODevice::WriteOnly) || page.write(manualPage(*help, details).toUtf8()) < 0
        || !page.commit())
        return fail(u"cannot write %1: %2"_s.arg(output, page.errorString()));
    return 0;
}
