// trawlix-service: the stand-in for the maker's web service as a program, so that a person can
// try the update check and the feedback dialog of a build pointed at it.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include "tests/support/standinservice.h"

using namespace Qt::StringLiterals;
using testsupport::StandInService;

namespace
{

// This is the --help text. It describes the defaults and behaviours that the options below
// implement, so a changed default should be changed here too.
const QString Description =
    uR"(Stands in for the maker's web service on 127.0.0.1 and prints every request it receives.

It answers POST /php/check2.php with a version reply and POST /php/feedback.php with
"OK", over HTTP and over HTTPS on the same port, and serves GET /download/ as the
download page the update notice links to.

Point a build of Trawlix at it with
    cmake -S . -B build-service -DTRAWLIX_SERVICE_HOST=127.0.0.1:PORT
and start build-service/bin/trawlix: about a second later it asks for updates.

Trawlix posts over HTTPS only and verifies the server's certificate against the
system's trusted authorities. The certificate this program makes for itself is trusted
by nobody, so the request fails; to see it answered, give --cert and --key a
certificate for 127.0.0.1 that the system trusts (e.g. from a local authority added to
/etc/ssl/certs). Trawlix never falls back to HTTP: --https silence or --https reset
shows the check staying quiet and the feedback failing, and the HTTP side of this
program receives nothing.

The update check counts its answered checks per day in ~/.config/ZELMORA/Trawlix.conf:
from the sixth start of a day on it asks no more. Delete that file to start afresh.)"_s;

// Reads a whole file or ends the program, so an unreadable --cert, --key or --check-reply-file is
// fatal rather than silently empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

// Maps a --https or --http value to a behaviour. Any other word is fatal, so a misspelt value
// never quietly falls back to answering.
StandInService::Behaviour behaviourNamed(const QString &name)
{
    if (name == u"silence")
        return StandInService::Behaviour::Silence;
    if (name == u"reset")
        return StandInService::Behaviour::Reset;
    if (name != u"answer")
        qFatal("unknown behaviour %s: answer, silence or reset", qPrintable(name));
    return StandInService::Behaviour::Answer;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"trawlix-service"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(Description);
    parser.addHelpOption();
    const QCommandLineOption port(
        u"port"_s, u"Port on 127.0.0.1 (default: any free one)."_s, u"port"_s, u"0"_s);
    const QCommandLineOption latest(
        u"latest"_s, u"Version the update check reports (default 9.0)."_s, u"version"_s, u"9.0"_s);
    const QCommandLineOption url(
        u"url"_s, u"Download address the reply names (default: this service's /download/)."_s, u"address"_s);
    const QCommandLineOption result(
        u"result"_s, u"Result mark of the version reply (default 1)."_s, u"mark"_s, u"1"_s);
    const QCommandLineOption important(u"important"_s, u"Text of the reply's IMPORTANT line."_s, u"text"_s);
    const QCommandLineOption checkReply(
        u"check-reply-file"_s, u"Answer the update check with this file's bytes."_s, u"file"_s);
    const QCommandLineOption checkStatus(
        u"check-status"_s, u"Answer the update check with this HTTP status."_s, u"status"_s, u"200"_s);
    const QCommandLineOption feedbackReply(
        u"feedback-reply"_s, u"Answer to feedback (default OK)."_s, u"text"_s, u"OK"_s);
    const QCommandLineOption https(
        u"https"_s, u"What HTTPS connections meet: answer, silence or reset."_s, u"behaviour"_s, u"answer"_s);
    const QCommandLineOption http(
        u"http"_s, u"What HTTP connections meet: answer, silence or reset."_s, u"behaviour"_s, u"answer"_s);
    const QCommandLineOption certificate(u"cert"_s, u"PEM certificate for the HTTPS side."_s, u"file"_s);
    const QCommandLineOption key(u"key"_s, u"PEM private key of --cert."_s, u"file"_s);
    parser.addOptions({port,
                       latest,
                       url,
                       result,
                       important,
                       checkReply,
                       checkStatus,
                       feedbackReply,
                       https,
                       http,
                       certificate,
                       key});
    parser.process(application);

    bool portOk = false;
    // Port 0, the default, lets the service pick a free port. A non-number or anything above 65535
    // is fatal before the quint16 cast could wrap it (70000 would become 4464).
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535)
        qFatal("not a port: %s", qPrintable(parser.value(port)));
    // Without --cert, a fresh certificate is made, valid from a minute before now for 365 days.
    // --key is read only together with --cert.
    const testsupport::Certificate serverCertificate =
        parser.isSet(certificate)
            ? testsupport::Certificate{readFile(parser.value(certificate)), readFile(parser.value(key))}
            : testsupport::makeSelfSignedCertificate(std::chrono::seconds(-60), std::chrono::hours(24 * 365));
    // The service is built before the download address is formed because host() then reports the
    // port actually bound, which with --port 0 is known only after listening.
    StandInService service(serverCertificate, quint16(portNumber));

    const QByteArray downloadUrl = parser.isSet(url) ? parser.value(url).toUtf8()
                                                     : u"http://%1/download/"_s.arg(service.host()).toUtf8();
    // A reply file replaces the whole built reply, so --url, --result and --important then have no
    // effect, and --latest only names the download page.
    QByteArray checkBody = parser.isSet(checkReply)
                               ? readFile(parser.value(checkReply))
                               : testsupport::versionReply(parser.value(latest).toUtf8(),
                                                           downloadUrl,
                                                           parser.value(result).toUtf8(),
                                                           parser.value(important).toUtf8());
    testsupport::Route checkRoute = testsupport::Route::page(checkBody, "text/plain; charset=utf-8");
    // This overrides only the status; the check route keeps the body chosen above.
    checkRoute.status = parser.value(checkStatus).toInt();
    service.answer(StandInService::CheckPath, checkRoute);
    // Each answer() here sets its route on both schemes, so HTTP and HTTPS answer alike.
    service.answer(
        StandInService::FeedbackPath,
        testsupport::Route::page(parser.value(feedbackReply).toUtf8(), "text/plain; charset=utf-8"));
    service.answer("/download/",
                   testsupport::Route::page("<html><body><h1>Trawlix " + parser.value(latest).toUtf8()
                                            + "</h1><p>The download would start here.</p></body></html>"));
    service.setBehaviour(StandInService::Scheme::Https, behaviourNamed(parser.value(https)));
    service.setBehaviour(StandInService::Scheme::Http, behaviourNamed(parser.value(http)));

    QTextStream out(stdout);
    out << "Stand-in service on " << service.host() << " (HTTP and HTTPS)\n"
        << "Build Trawlix with -DTRAWLIX_SERVICE_HOST=" << service.host() << Qt::endl;

    // Prints what arrived since the last look, each request with its form fields in order.
    qsizetype shown[2] = {0, 0};
    // Every 200 ms the timer copies each scheme's full request list and prints only the entries
    // past shown[i] (0 for HTTPS, 1 for HTTP). Nothing here clears the records, so each count
    // stays a valid index into the next copy.
    QTimer printer;
    QObject::connect(&printer, &QTimer::timeout, [&] {
        const StandInService::Scheme schemes[2] = {StandInService::Scheme::Https,
                                                   StandInService::Scheme::Http};
        for (int i = 0; i < 2; ++i) {
            const QList<testsupport::RecordedRequest> requests = service.requests(schemes[i]);
            for (; shown[i] < requests.size(); ++shown[i]) {
                const testsupport::RecordedRequest &request = requests.at(shown[i]);
                out << (i == 0 ? "https " : "http  ") << request.method << ' ' << request.target << '\n';
                // Form fields arrive decoded, and a carriage return is printed as the two
                // characters \r so that line endings stay visible.
                for (const auto &[name, value] : request.formFields())
                    out << "      " << name << " = " << QString(value).replace(u'\r', u"\\r"_s) << '\n';
                out.flush();
            }
        }
    });
    printer.start(200);
    // Runs until the process is killed, since nothing calls quit; the service threads accept
    // connections all the while.
    return QCoreApplication::exec();
}
