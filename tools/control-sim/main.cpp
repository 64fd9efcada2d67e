// control-sim: the control server on the other end of the station's control link, for a person
// at a console, for scripted missions and for tests.
#include "tools/control-sim/ConsoleCommand.h"
#include "tools/control-sim/ControlSimulator.h"
#include "tools/control-sim/ScriptRunner.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

namespace {

// Prints the message on standard error after the program name and returns 2, the status the help
// text gives for a bad argument or script line, so callers can return its result from main
// directly.
int Fail(const QString& message) {
    std::fprintf(stderr, "control-sim: %s\n", message.toUtf8().constData());
    return 2;
}

// Joins three parts into the --help text: the server summary, the console command help from
// ConsoleCommandParser, and the script, stop and exit-status rules. The script syntax described
// here has to stay in step with what ScriptRunner::Parse accepts.
QString Description() {
    return QStringLiteral(
               "Control server for the station's control link (framed XML, code page 949). It "
               "listens for\nthe station, one at a time (a new connection replaces the old one), "
               "and prints every\nframe both ways: direction, object id, version, length, CMD_ID, "
               "then the XML. The station's\nEQUIPMENT_STATUS is printed on one line. It answers "
               "UGV_INFOR_REQUEST with UGV_INFOR_RESPONSE.\nWith --port 0 it takes a free port; "
               "it always prints 'listening on ADDRESS:PORT'.\n\n") +
           ConsoleCommandParser::HelpText() +
           QStringLiteral(
               "\n\nScript (--script FILE), one step a line; blank lines and lines starting with "
               "# are skipped:\n"
               "  send COMMAND           any command above but help and quit; {n} becomes the "
               "pass number\n"
               "                         (1, 2, ...) so a looping mission gets fresh ids\n"
               "  wait CMD_ID [SECONDS]  wait (60 s unless given) for a station message with "
               "that CMD_ID that\n"
               "                         came after the one the previous wait matched (or after "
               "the start)\n"
               "  wait-connect [SECONDS] wait (60 s unless given) until a station is connected\n"
               "  sleep SECONDS          pause; fractions allowed\n"
               "The whole file is checked before anything runs. A looping script needs a wait "
               "for a CMD_ID or\na sleep above 0. Standard input keeps working while a script "
               "runs.\n"
               "A step that fails (a wait that runs out, a send with no station connected) prints "
               "one line on\nstandard error, 'control-sim: script line N: ...'. A script without "
               "--loop then ends with\nstatus 3 when it was a wait; with --loop the next step "
               "runs.\n\n"
               "Stop (quit, SIGINT or SIGTERM, or the end of a script without --stay): no new "
               "station is taken,\nour side of the link is shut for writing (the station sees its "
               "end), and every frame the\nstation still sends is printed until it closes its "
               "side or 3 s pass. Every printed line is\nflushed at once, so the output holds "
               "each frame read even after a kill.\n\n"
               "Exit status: 0 after quit, SIGINT, SIGTERM or the end of the script; 1 when it "
               "cannot listen;\n2 for a bad argument or script line; 3 when a script wait runs "
               "out of time (without --loop).");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("control-sim"));
    // With SIGPIPE ignored, writing to a station that has already closed its side makes the write
    // fail with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    QCommandLineParser parser;
    parser.setApplicationDescription(Description());
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption bind("bind", "Address to listen on (default 127.0.0.1).", "address",
                                  "127.0.0.1");
    const QCommandLineOption port({"p", "port"}, "TCP port (default 13307; 0 = any free port).",
                                  "port", "13307");
    const QCommandLineOption ugvCode(
        "ugv-code", "UGV_CODE of the automatic UGV_INFOR_RESPONSE (default UGV-01).", "code",
        "UGV-01");
    const QCommandLineOption ugvName(
        "ugv-name", "UGV_NAME of the automatic UGV_INFOR_RESPONSE (default \"UGV 01\").", "name",
        "UGV 01");
    const QCommandLineOption noUgv("no-ugv-response", "Leave UGV_INFOR_REQUEST unanswered.");
    const QCommandLineOption quietStatus("quiet-status", "Do not print EQUIPMENT_STATUS.");
    const QCommandLineOption script("script", "Run the steps in FILE (see above).", "file");
    const QCommandLineOption loop("loop", "Repeat the script forever.");
    const QCommandLineOption stay("stay", "Keep serving after the script has ended.");
    parser.addOptions({bind, port, ugvCode, ugvName, noUgv, quietStatus, script, loop, stay});
    // parse() only reports an error and does not exit, so an unknown option or a missing value
    // ends here through Fail with status 2.
    if (!parser.parse(QCoreApplication::arguments())) {
        return Fail(parser.errorText());
    }
    if (parser.isSet(help)) {
        // showHelp prints the description and options and ends the process with status 0, so
        // nothing below runs.
        parser.showHelp(0);
    }
    // The script comes only through --script, so any bare word on the command line is an error.
    if (!parser.positionalArguments().isEmpty()) {
        return Fail(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));
    }

    ControlSimOptions options;
    // setAddress accepts only a literal IPv4 or IPv6 address; a host name such as localhost fails
    // here.
    if (!options.server.bind.setAddress(parser.value(bind))) {
        return Fail(QStringLiteral("--bind takes an IP address, not '%1'").arg(parser.value(bind)));
    }
    bool portOk = false;
    // toUInt rejects signs and non-digits, and the range check then catches values like 70000 that
    // fit a uint but not a quint16. A value of 0 passes and asks for any free port.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    if (!portOk || portNumber > 65535) {
        return Fail(QStringLiteral("--port takes 0 to 65535, not '%1'").arg(parser.value(port)));
    }
    options.server.port = static_cast<quint16>(portNumber);
    options.server.ugvCode = parser.value(ugvCode);
    options.server.ugvName = parser.value(ugvName);
    options.server.answerUgvRequest = !parser.isSet(noUgv);
    options.server.quietStatus = parser.isSet(quietStatus);
    options.loop = parser.isSet(loop);
    options.stay = parser.isSet(stay);
    // Both flags only change how a script ends, so without --script they are refused rather than
    // ignored.
    if ((options.loop || options.stay) && !parser.isSet(script)) {
        return Fail(QStringLiteral("--loop and --stay go with --script"));
    }
    if (parser.isSet(script)) {
        const QString path = parser.value(script);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return Fail(
                QStringLiteral("cannot read the script %1: %2").arg(path, file.errorString()));
        }
        // The whole file is parsed before the simulator is built, so a bad step on a late line
        // stops the program before any frame is sent.
        const ScriptRunner::Parsed parsed =
            ScriptRunner::Parse(QString::fromUtf8(file.readAll()), options.loop);
        // A positive errorLine points at one script line; an error text with errorLine 0 is
        // reported against the script as a whole.
        if (parsed.errorLine > 0) {
            return Fail(QStringLiteral("script %1 line %2: %3")
                            .arg(path)
                            .arg(parsed.errorLine)
                            .arg(parsed.error));
        }
        if (!parsed.error.isEmpty()) {
            return Fail(QStringLiteral("script %1: %2").arg(path, parsed.error));
        }
        options.hasScript = true;
        options.script = parsed.steps;
    }

    // The queued connection posts the exit to the event loop, so a request emitted before
    // app.exec() starts still ends the loop once it runs, with the status passed along.
    ControlSimulator simulator(options, StandardOutput());
    QObject::connect(&simulator, &ControlSimulator::exitRequested, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    // When listening fails, the message shows the port as it was asked for, so with --port 0 it
    // reads 0; the exit status is 1.
    if (!simulator.start()) {
        std::fprintf(stderr, "control-sim: cannot listen on %s:%u: %s\n",
                     qPrintable(parser.value(bind)), portNumber,
                     qPrintable(simulator.errorString()));
        return 1;
    }
    // exec returns the status that exitRequested handed to QCoreApplication::exit.
    return app.exec();
}
