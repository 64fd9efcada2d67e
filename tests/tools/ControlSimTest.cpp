// The control-server simulator: the texts its short commands send, its server against a station
// played by a real socket on loopback, and the built program running scripts.

#include "app/Cp949.h"
#include "remote/ControlFrame.h"
#include "tools/control-sim/ConsoleCommand.h"
#include "tools/control-sim/ControlCommandText.h"
#include "tools/control-sim/ControlConsole.h"
#include "tools/control-sim/ControlServer.h"
#include "tools/control-sim/ScriptRunner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Upper limit for every wait in this file; a wait returns as soon as its condition holds, so
// passing runs never spend the full ten seconds.
constexpr int kWaitMs = 10000;

// Encodes the text as code page 949 and frames it with the given object id and the current time in
// seconds. The encoder's result is dereferenced directly, so callers pass only the short texts
// these tests build.
QByteArray StationFrame(const QString& text, uint16_t objectId = ControlFrame::kControlObjectId) {
    return *EncodeControlFrame(objectId, ToCp949(text),
                               static_cast<uint32_t>(QDateTime::currentSecsSinceEpoch()));
}

// Builds the smallest station message, holding only a CMD_ID, with CRLF line ends and a two-space
// indent. The fixed part is 42 bytes, so its length is 42 plus the command's length:
// "TILT_DOWN_ACK" (13) gives the "len 55" checked later.
QString StationMessage(const QString& command) {
    return QStringLiteral("<ELEMENT>\r\n  <CMD_ID>") + command +
           QStringLiteral("</CMD_ID>\r\n</ELEMENT>");
}

// The station's end of the link: a plain socket that collects the server's frames.
class FakeStation {
  public:
    // One frame as the station saw it: the parsed header, the raw payload bytes, that payload
    // decoded from code page 949, and the CMD_ID taken from the decoded text.
    struct Received {
        ControlFrameHeader header;
        QByteArray payload;
        QString text;
        QString command;
    };

    // Each readyRead hands all available bytes to the reader, then takes every complete frame. A
    // frame cut across reads stays in the reader until its remaining bytes arrive.
    FakeStation() {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            m_reader.Append(bytes.constData(), bytes.size());
            while (const std::optional<ControlFrameReader::Item> item = m_reader.TakeNext()) {
                // Anything the reader yields that is not a frame fails the test, and the ASSERT
                // returns from this handler, dropping the rest of this read.
                ASSERT_EQ(item->kind, ControlFrameReader::Item::Frame);
                // The command is left empty here and filled in on the next line, because it is
                // derived from the decoded text.
                Received frame{item->header, item->payload, FromCp949(item->payload), {}};
                frame.command = ControlCommandText::CommandIdOf(frame.text);
                frames.push_back(frame);
                // The hook runs after the frame is stored, so a handler already sees it in
                // `frames`. Handlers may write answers from inside this read handler.
                if (onFrame) {
                    onFrame(frame);
                }
            }
        });
    }

    // Connects over loopback and blocks for up to kWaitMs. It returns false if the connection is
    // not made in time.
    bool connectTo(quint16 port) {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return socket.waitForConnected(kWaitMs);
    }
    // flush sends the bytes at once instead of on a later event-loop pass. Two frames joined into
    // one QByteArray therefore go out as a single write, which the tests rely on.
    void write(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // qWaitFor keeps the event loop running, so readyRead can fire while waiting. It returns false
    // if fewer than `count` frames have arrived after kWaitMs.
    bool waitForFrames(size_t count) {
        return QTest::qWaitFor([&] { return frames.size() >= count; }, kWaitMs);
    }

    QTcpSocket socket;
    // Every frame received, in arrival order; it is never cleared.
    std::vector<Received> frames;
    // Optional per-frame hook, used to make the station answer what the server sends.
    std::function<void(const Received&)> onFrame;

  private:
    // Holds bytes of an incomplete frame between reads.
    ControlFrameReader m_reader;
};

// What the simulator printed, kept apart by channel.
struct Printed {
    // Lines printed on the Out channel.
    QStringList out;
    // Lines printed on the Err channel; tests count these to check how many mistakes were
    // reported.
    QStringList err;

    // The returned lambda captures `this`, so a Printed must outlive every server, console or
    // runner given it. The tests declare it first, so it is destroyed last.
    OutputFunction function() {
        return [this](OutputChannel channel, const QString& text) {
            (channel == OutputChannel::Out ? out : err) << text;
        };
    }
    // Matches a substring within a single printed piece; text split across two pieces is not
    // found.
    bool outContains(const QString& part) const {
        return std::any_of(out.begin(), out.end(),
                           [&](const QString& line) { return line.contains(part); });
    }
    // Runs the event loop until some Out piece contains `part`, or kWaitMs passes.
    bool waitForOut(const QString& part) const {
        return QTest::qWaitFor([&] { return outContains(part); }, kWaitMs);
    }
};

// Port 0 lets the system choose a free port, so suites never collide; tests read the chosen port
// with server.port() after listen().
ControlServerOptions AnyPort() {
    ControlServerOptions options;
    options.port = 0;
    return options;
}

// ---------------------------------------------------------------------------------------------
// The short forms

struct TextCase {
    // The typed console line, given as UTF-8.
    const char* line;
    // The exact text expected on the wire, compared as UTF-8 bytes.
    const char* text;
};

// A fresh parser per case keeps one case's mission from leaking into the next. Note that the
// output puts INSPECTION_ID before ENGINE_ID whatever order they are typed in. A missing sensor
// index becomes 0, &, < and > are escaped, and raw trims only the outer spaces.
TEST(ControlSimCommandTextTest, ShortFormsSendTheseTextsByteForByte) {
    const TextCase cases[] = {
        {"start \"엔진 A\" 12 M-7 1",
         "<ELEMENT>\r\n  <CMD_ID>INSPECTION_START</CMD_ID>\r\n  "
         "<INSPECTION_ID>12</INSPECTION_ID>\r\n"
         "  <ENGINE_ID>엔진 A</ENGINE_ID>\r\n  <SENSOR_INDEX>1</SENSOR_INDEX>\r\n"
         "  <MISSION_ID>M-7</MISSION_ID>\r\n</ELEMENT>"},
        {"start A&B<1> 3 M-1",
         "<ELEMENT>\r\n  <CMD_ID>INSPECTION_START</CMD_ID>\r\n  "
         "<INSPECTION_ID>3</INSPECTION_ID>\r\n"
         "  <ENGINE_ID>A&amp;B&lt;1&gt;</ENGINE_ID>\r\n  <SENSOR_INDEX>0</SENSOR_INDEX>\r\n"
         "  <MISSION_ID>M-1</MISSION_ID>\r\n</ELEMENT>"},
        {"stop M-7",
         "<ELEMENT>\r\n  <CMD_ID>INSPECTION_STOP</CMD_ID>\r\n  <MISSION_ID>M-7</MISSION_ID>\r\n"
         "</ELEMENT>"},
        {"pan -12.5 M-8",
         "<ELEMENT>\r\n  <CMD_ID>SET_PAN</CMD_ID>\r\n  <PAN>-12.5</PAN>\r\n"
         "  <MISSION_ID>M-8</MISSION_ID>\r\n</ELEMENT>"},
        {"tilt 30 M-8",
         "<ELEMENT>\r\n  <CMD_ID>SET_TILT</CMD_ID>\r\n  <TILT>30</TILT>\r\n"
         "  <MISSION_ID>M-8</MISSION_ID>\r\n</ELEMENT>"},
        {"pantilt 10 330.25 M-9",
         "<ELEMENT>\r\n  <CMD_ID>SET_PAN_TILT</CMD_ID>\r\n  <PAN>10</PAN>\r\n"
         "  <TILT>330.25</TILT>\r\n  <MISSION_ID>M-9</MISSION_ID>\r\n</ELEMENT>"},
        {"get-pantilt M-3",
         "<ELEMENT>\r\n  <CMD_ID>GET_PAN_TILT</CMD_ID>\r\n  <MISSION_ID>M-3</MISSION_ID>\r\n"
         "</ELEMENT>"},
        {"up", "<ELEMENT>\r\n  <CMD_ID>TILT_UP</CMD_ID>\r\n</ELEMENT>"},
        {"right", "<ELEMENT>\r\n  <CMD_ID>PAN_RIGHT</CMD_ID>\r\n</ELEMENT>"},
        {"halt M-4",
         "<ELEMENT>\r\n  <CMD_ID>PAN_TILT_STOP</CMD_ID>\r\n  <MISSION_ID>M-4</MISSION_ID>\r\n"
         "</ELEMENT>"},
        {"init", "<ELEMENT>\r\n  <CMD_ID>INIT_PAN_TILT</CMD_ID>\r\n</ELEMENT>"},
        {"sync-response",
         "<ELEMENT>\r\n  <CMD_ID>EQUIPMENT_ENGINE_DB_SYNC_RESPONSE</CMD_ID>\r\n</ELEMENT>"},
        {"ugv 차량01 UGV 01",
         "<ELEMENT>\r\n  <CMD_ID>UGV_INFOR_RESPONSE</CMD_ID>\r\n  <UGV_CODE>차량01</UGV_CODE>\r\n"
         "  <UGV_NAME>UGV 01</UGV_NAME>\r\n</ELEMENT>"},
        {"  raw <A> <CMD_ID>X</CMD_ID>  \"q\" </A>  ", "<A> <CMD_ID>X</CMD_ID>  \"q\" </A>"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleCommandParser parser;
        const ConsoleCommand command = parser.parse(QString::fromUtf8(c.line));
        // On failure this prints the produced text, which for an invalid line is the parser's
        // explanation.
        EXPECT_EQ(command.kind, ConsoleCommand::Send) << command.text.toStdString();
        EXPECT_EQ(command.text.toStdString(), std::string(c.text));
    }
}

// Parser state carries between lines: the mission of the last start fills in commands that omit
// one, and the configured name fills in ugv without a name.
TEST(ControlSimCommandTextTest, LeftOutMissionIsTheLastStartsAndLeftOutNameTheConfiguredOne) {
    ConsoleCommandParser parser;
    parser.setUgvName(QStringLiteral("Vehicle 9"));
    // Before any start there is no mission to reuse, so the element is sent empty.
    EXPECT_TRUE(parser.parse(QStringLiteral("stop")).text.contains("<MISSION_ID></MISSION_ID>"));
    parser.parse(QStringLiteral("start E 1 M-5"));
    // A mission given to a pan/tilt command does not replace the start's.
    EXPECT_TRUE(parser.parse(QStringLiteral("pan 3 P-1")).text.contains("<MISSION_ID>P-1<"));
    // Each of these omits its mission and gets M-5 from the start. That includes pan right after
    // "pan 3 P-1", which shows the P-1 was not kept.
    for (const char* line : {"stop", "get-pan", "get-tilt", "halt", "pan 1", "pantilt 1 2"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(parser.parse(QString::fromLatin1(line)).text.contains("<MISSION_ID>M-5<"));
    }
    // A later start replaces the remembered mission.
    parser.parse(QStringLiteral("start E 2 M-6"));
    EXPECT_TRUE(parser.parse(QStringLiteral("stop")).text.contains("<MISSION_ID>M-6<"));
    // ugv with only a code takes its name from setUgvName.
    EXPECT_TRUE(
        parser.parse(QStringLiteral("ugv X")).text.contains("<UGV_NAME>Vehicle 9</UGV_NAME>"));
}

TEST(ControlSimCommandTextTest, MistakesAreExplainedAndSendNothing) {
    // Each pair is a bad line and a fragment of the explanation it must produce. Cases cover too
    // few or too many arguments, a negative sensor index, an unclosed quote, a decimal comma, and
    // pause times outside 0 to 3600.
    const std::pair<const char*, const char*> cases[] = {
        {"bogus 1", "unknown command 'bogus'"},
        {"start E x M", "IID 'x'"},
        {"start E 1", "usage: start ENGINE IID MISSION [SENSOR_INDEX]"},
        {"start E 1 M 0 extra", "usage: start"},
        {"start E 1 M -1", "SENSOR_INDEX '-1'"},
        {"start \"E 1 M", "double quote"},
        {"pan", "usage: pan N [MISSION]"},
        {"tilt 1,5", "'1,5' is not a number"},
        {"pantilt 1 x", "P and T"},
        {"up now", "usage: up"},
        {"raw   ", "usage: raw XML"},
        {"ugv", "usage: ugv CODE [NAME]"},
        {"pause-reads", "usage: pause-reads SECONDS"},
        {"pause-reads soon", "'soon' is not 0 to 3600 seconds"},
        {"pause-reads -1", "'-1' is not 0 to 3600 seconds"},
    };
    for (const auto& [line, message] : cases) {
        SCOPED_TRACE(line);
        ConsoleCommandParser parser;
        const ConsoleCommand command = parser.parse(QString::fromUtf8(line));
        // A mistake yields the Invalid kind; its explanation is carried in `text`.
        EXPECT_EQ(command.kind, ConsoleCommand::Invalid);
        EXPECT_TRUE(command.text.contains(QString::fromUtf8(message)))
            << command.text.toStdString();
    }
    ConsoleCommandParser parser;
    // A line of only blanks is Nothing, not a mistake.
    EXPECT_EQ(parser.parse(QStringLiteral("   ")).kind, ConsoleCommand::Nothing);
    EXPECT_EQ(parser.parse(QStringLiteral("close")).kind, ConsoleCommand::Close);
    EXPECT_EQ(parser.parse(QStringLiteral("quit")).kind, ConsoleCommand::Quit);
    EXPECT_EQ(parser.parse(QStringLiteral("help")).kind, ConsoleCommand::Help);
    const ConsoleCommand pause = parser.parse(QStringLiteral("pause-reads 2.5"));
    EXPECT_EQ(pause.kind, ConsoleCommand::PauseReads);
    // Exact comparison holds because 2.5 is exactly representable as a double.
    EXPECT_EQ(pause.seconds, 2.5);
}

// ---------------------------------------------------------------------------------------------
// Scripts, checked before they run

TEST(ControlSimScriptTest, ReadsStepsWithTheirDefaults) {
    // The script mixes CRLF and LF endings, a comment and a blank line. Only five lines become
    // steps. The second argument, true, parses it as a looping script.
    const ScriptRunner::Parsed parsed = ScriptRunner::Parse(
        QStringLiteral("# mission\r\n\nwait-connect\nsend start E {n} M-{n}\r\n"
                       "wait INSPECTION_START_ACK 2.5\nwait INSPECTION_COMPLETE\nsleep 0.25\n"),
        true);
    ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
    ASSERT_EQ(parsed.steps.size(), 5);
    EXPECT_EQ(parsed.steps[0].kind, ScriptStep::WaitConnect);
    // A wait-connect without a limit gets kDefaultWaitSeconds.
    EXPECT_EQ(parsed.steps[0].seconds, ScriptRunner::kDefaultWaitSeconds);
    EXPECT_EQ(parsed.steps[1].kind, ScriptStep::Send);
    // Step lines count every raw line, comments and blanks included, so the send on the fourth
    // line reports 4.
    EXPECT_EQ(parsed.steps[1].line, 4);
    // The send argument is kept with its {n} placeholders untouched; substitution happens when the
    // step runs.
    EXPECT_EQ(parsed.steps[1].argument, QStringLiteral("start E {n} M-{n}"));
    EXPECT_EQ(parsed.steps[2].argument, QStringLiteral("INSPECTION_START_ACK"));
    EXPECT_EQ(parsed.steps[2].seconds, 2.5);
    EXPECT_EQ(parsed.steps[3].seconds, ScriptRunner::kDefaultWaitSeconds);
    EXPECT_EQ(parsed.steps[4].kind, ScriptStep::Sleep);
    EXPECT_EQ(parsed.steps[4].seconds, 0.25);
}

TEST(ControlSimScriptTest, RefusesBadLinesNamingThem) {
    // `loop` is passed to Parse. `line` is the line blamed, with 0 for a fault of the script as a
    // whole.
    struct Case {
        const char* script;
        bool loop;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"send up\nfly away\n", false, 2, "unknown step 'fly'"},
        {"send\n", false, 1, "send needs a command"},
        {"# c\nsend bogus\n", false, 2, "unknown command 'bogus'"},
        {"send start E x M\n", false, 1, "IID 'x'"},
        {"send quit\n", false, 1, "cannot be sent"},
        {"send help\n", false, 1, "cannot be sent"},
        {"wait\n", false, 1, "usage: wait CMD_ID"},
        {"wait inspection_start_ack\n", false, 1, "not a CMD_ID"},
        {"wait A 0\n", false, 1, "not a time limit"},
        {"wait A 5 6\n", false, 1, "usage: wait CMD_ID"},
        {"wait-connect soon\n", false, 1, "not a time limit"},
        {"sleep\n", false, 1, "usage: sleep"},
        {"sleep -1\n", false, 1, "usage: sleep"},
        {"sleep nan\n", false, 1, "usage: sleep"},
        {"wait-connect\nsend up\nsleep 0\n", true, 0, "looping script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptRunner::Parsed parsed =
            ScriptRunner::Parse(QString::fromUtf8(c.script), c.loop);
        // A refused script yields no steps at all, not even those before the bad line.
        EXPECT_TRUE(parsed.steps.isEmpty());
        EXPECT_EQ(parsed.errorLine, c.line);
        EXPECT_TRUE(parsed.error.contains(QString::fromUtf8(c.message)))
            << parsed.error.toStdString();
    }
}

// In the script, send up is followed by wait TILT_A and then wait TILT_B with 0.3 s. With "AB", B
// comes after the A matched by the first wait, so the script ends 0. With "BA", B came before that
// A and does not count, so the second wait times out and the script ends 3.
TEST(ControlSimScriptTest, AWaitCountsOnlyMessagesAfterTheOneThePreviousWaitMatched) {
    struct Case {
        const char* order;  // what the station sends, in one write
        int status;
    };
    for (const Case& c : {Case{"AB", 0}, Case{"BA", 3}}) {
        SCOPED_TRACE(c.order);
        Printed printed;
        ControlServer server(AnyPort(), printed.function());
        ASSERT_TRUE(server.listen());
        ControlConsole console(server, printed.function());
        const ScriptRunner::Parsed parsed = ScriptRunner::Parse(
            QStringLiteral("wait-connect 5\nsend up\nwait TILT_A 5\nwait TILT_B 0.3\n"), false);
        ASSERT_TRUE(parsed.error.isEmpty());
        // false means the steps run once, not in a loop.
        ScriptRunner runner(parsed.steps, false, server, console, printed.function());
        // Stays -1 until the runner reports its end status.
        int status = -1;
        QObject::connect(&runner, &ScriptRunner::finished, [&](int s) { status = s; });
        // Started before any station connects, so wait-connect has a connection to wait for.
        runner.start();

        FakeStation station;
        // Fires on the single frame the script sends, the "up", and answers with both replies in
        // the order of the case.
        station.onFrame = [&](const FakeStation::Received&) {
            QByteArray bytes;
            // Both frames are joined into one write, so they arrive together and their order alone
            // decides the result.
            for (const char name : QByteArray(c.order)) {
                bytes += StationFrame(StationMessage(QStringLiteral("TILT_") + QChar(name)));
            }
            station.write(bytes);
        };
        ASSERT_TRUE(station.connectTo(server.port()));
        // Waits for the runner to finish, which in the "BA" case takes about the 0.3 s limit.
        ASSERT_TRUE(QTest::qWaitFor([&] { return status >= 0; }, kWaitMs));
        EXPECT_EQ(status, c.status) << printed.err.join('|').toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// The server against a station on loopback

TEST(ControlSimServerTest, AnswersTheVehicleRequestInCodePage949) {
    Printed printed;
    // The code holds Korean text, so the answer must be encoded in code page 949, not UTF-8.
    ControlServerOptions options = AnyPort();
    options.ugvCode = QStringLiteral("차량01");
    options.ugvName = QStringLiteral("UGV 01");
    ControlServer server(options, printed.function());
    ASSERT_TRUE(server.listen());
    FakeStation station;
    ASSERT_TRUE(station.connectTo(server.port()));
    station.write(StationFrame(StationMessage(QStringLiteral("UGV_INFOR_REQUEST"))));
    // The server answers the request by itself; no console command is involved.
    ASSERT_TRUE(station.waitForFrames(1));

    const FakeStation::Received& answer = station.frames[0];
    // The answer header carries the start word, the server's object id, version 2, and a length
    // equal to the payload byte count.
    EXPECT_EQ(answer.header.sop, ControlFrame::kStartWord);
    EXPECT_EQ(answer.header.id, ControlFrame::kServerObjectId);
    EXPECT_EQ(answer.header.ver, 2);
    EXPECT_EQ(answer.header.length, answer.payload.size());
    // 차량 in code page 949, written out so the check does not lean on the codec it tests.
    const QByteArray code(
        "\xC2\xF7\xB7\xAE"
        "01");
    EXPECT_EQ(answer.payload, QByteArray("<ELEMENT>\r\n  <CMD_ID>UGV_INFOR_RESPONSE</CMD_ID>\r\n"
                                         "  <UGV_CODE>") +
                                  code +
                                  QByteArray("</UGV_CODE>\r\n  <UGV_NAME>UGV 01</UGV_NAME>\r\n"
                                             "</ELEMENT>"));
    // The incoming log line gives the direction, the object id in hex, the version, the length and
    // the command. 59 is 42 + 17 for UGV_INFOR_REQUEST.
    EXPECT_TRUE(printed.outContains(QStringLiteral("<- 0xEE11 ver 2 len 59 UGV_INFOR_REQUEST")));
    // The outgoing line uses the server's object id and ends in a newline, after which the text is
    // printed.
    EXPECT_TRUE(printed.outContains(
        QStringLiteral("-> 0xE011 ver 2 len %1 UGV_INFOR_RESPONSE\n").arg(answer.payload.size())));
    // The log shows the code decoded back to Korean, not its raw bytes.
    EXPECT_TRUE(printed.outContains(QStringLiteral("<UGV_CODE>차량01</UGV_CODE>")));
}

TEST(ControlSimServerTest, LeavesTheVehicleRequestWhenToldTo) {
    Printed printed;
    ControlServerOptions options = AnyPort();
    // Turns off the automatic answer to UGV_INFOR_REQUEST.
    options.answerUgvRequest = false;
    ControlServer server(options, printed.function());
    ASSERT_TRUE(server.listen());
    ControlConsole console(server, printed.function());
    FakeStation station;
    ASSERT_TRUE(station.connectTo(server.port()));
    station.write(StationFrame(StationMessage(QStringLiteral("UGV_INFOR_REQUEST"))));
    // Waiting until the request has been logged ensures "left" is typed after it arrived. Had the
    // server answered, frames[0] would be UGV_INFOR_RESPONSE.
    ASSERT_TRUE(printed.waitForOut(QStringLiteral("UGV_INFOR_REQUEST")));
    // The next frame the station sees is the one typed after the request had arrived.
    console.execute(QStringLiteral("left"));
    ASSERT_TRUE(station.waitForFrames(1));
    EXPECT_EQ(station.frames[0].command, QStringLiteral("PAN_LEFT"));
}

TEST(ControlSimServerTest, PrintsFramesWhateverTheTcpWritesCutThemInto) {
    Printed printed;
    ControlServer server(AnyPort(), printed.function());
    ASSERT_TRUE(server.listen());
    QStringList received;
    // Emitted once per frame read, with its CMD_ID, in the order frames are read.
    QObject::connect(&server, &ControlServer::messageReceived,
                     [&](const QString& command) { received << command; });
    FakeStation station;
    ASSERT_TRUE(station.connectTo(server.port()));

    // Two frames in one write.
    station.write(StationFrame(StationMessage(QStringLiteral("INSPECTION_START_ACK"))) +
                  StationFrame(StationMessage(QStringLiteral("INSPECTION_STOP_ACK"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 2; }, kWaitMs));
    // Both frames of the single write are reported, in order.
    EXPECT_EQ(received, (QStringList{"INSPECTION_START_ACK", "INSPECTION_STOP_ACK"}));

    // One frame over two writes: nothing until the second part is in.
    const QByteArray split = StationFrame(StationMessage(QStringLiteral("SET_PAN_COMPLETE")));
    // Sends only the first 7 bytes, so no complete frame is present yet.
    station.write(split.left(7));
    // Passes either when the bytes were written while waiting or when flush had already written
    // them all.
    ASSERT_TRUE(station.socket.waitForBytesWritten(kWaitMs) || station.socket.bytesToWrite() == 0);
    // Gives the server 100 ms in which it must not report a frame from the partial bytes.
    QTest::qWait(100);
    // Still two: the partial frame stays buffered.
    EXPECT_EQ(received.size(), 2);
    station.write(split.mid(7));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }, kWaitMs));
    EXPECT_EQ(received.value(2), QStringLiteral("SET_PAN_COMPLETE"));

    // The logged text shows CRLF turned into LF. The lengths follow the 42 + name rule: 62, 61 and
    // 58 for names of 20, 19 and 16 characters.
    EXPECT_TRUE(
        printed.outContains(QStringLiteral("<- 0xEE11 ver 2 len 62 INSPECTION_START_ACK\n"
                                           "<ELEMENT>\n  <CMD_ID>INSPECTION_START_ACK")));
    EXPECT_TRUE(
        printed.outContains(QStringLiteral("<- 0xEE11 ver 2 len 61 INSPECTION_STOP_ACK\n")));
    EXPECT_TRUE(printed.outContains(QStringLiteral("<- 0xEE11 ver 2 len 58 SET_PAN_COMPLETE\n")));
    // Neither the joined nor the split frames caused any error output.
    EXPECT_TRUE(printed.err.isEmpty());
}

TEST(ControlSimServerTest, StatusGoesOnOneLineOrNowhere) {
    // A status message in the form sent on the status object id, with three fields after CMD_ID.
    const QString status = QStringLiteral(
        "<ELEMENT>\r\n  <CMD_ID>EQUIPMENT_STATUS</CMD_ID>\r\n  <PHONOLUX_1>1</PHONOLUX_1>\r\n"
        "  <CPU>12.5</CPU>\r\n  <PAN>3.00</PAN>\r\n</ELEMENT>");
    // Runs once printing status and once with quietStatus set.
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "printed");
        Printed printed;
        ControlServerOptions options = AnyPort();
        options.quietStatus = quiet;
        ControlServer server(options, printed.function());
        ASSERT_TRUE(server.listen());
        FakeStation station;
        ASSERT_TRUE(station.connectTo(server.port()));
        // The status frame goes first and the ACK after it in one write. Once the ACK is logged,
        // the status frame has been handled too, so the quiet case is not merely checked too
        // early.
        station.write(StationFrame(status, ControlFrame::kStatusObjectId) +
                      StationFrame(StationMessage(QStringLiteral("GET_PAN_ACK"))));
        ASSERT_TRUE(printed.waitForOut(QStringLiteral("GET_PAN_ACK")));
        // Status is summed up on one line as NAME=value for each field after CMD_ID, separated by
        // spaces. Its length is the byte count of the code page 949 text.
        const QString line = QStringLiteral(
                                 "<- 0xEE22 ver 2 len %1 EQUIPMENT_STATUS "
                                 "PHONOLUX_1=1 CPU=12.5 PAN=3.00")
                                 .arg(ToCp949(status).size());
        EXPECT_EQ(printed.out.contains(line), !quiet) << printed.out.join("|").toStdString();
    }
}

TEST(ControlSimServerTest, HeaderFaultIsPrintedAndTheNextFrameStillReads) {
    Printed printed;
    ControlServer server(AnyPort(), printed.function());
    ASSERT_TRUE(server.listen());
    FakeStation station;
    ASSERT_TRUE(station.connectTo(server.port()));
    QByteArray bad = StationFrame(StationMessage(QStringLiteral("TILT_UP_ACK")));
    // Per the existing note, this byte holds the version; version 1 is below the accepted 2.
    bad[4] = 1;  // version 1
    station.write(bad);
    ASSERT_TRUE(printed.waitForOut(QStringLiteral("<- header fault")));
    // The fault line names the object id and the reason. It reports the whole write, bad.size()
    // bytes, as dropped.
    EXPECT_TRUE(printed.outContains(
        QStringLiteral(
            "<- header fault (object id 0xEE11): version 1, below 2; %1 received bytes dropped")
            .arg(bad.size())));
    // Sent as a separate write after the fault, it must parse normally.
    station.write(StationFrame(StationMessage(QStringLiteral("TILT_DOWN_ACK"))));
    EXPECT_TRUE(printed.waitForOut(QStringLiteral("<- 0xEE11 ver 2 len 55 TILT_DOWN_ACK")));
    // The faulty frame's payload is never logged.
    EXPECT_FALSE(printed.outContains(QStringLiteral("TILT_UP_ACK")));
}

TEST(ControlSimServerTest, ANewStationReplacesTheOldOne) {
    Printed printed;
    ControlServer server(AnyPort(), printed.function());
    ASSERT_TRUE(server.listen());
    ControlConsole console(server, printed.function());
    FakeStation first;
    ASSERT_TRUE(first.connectTo(server.port()));
    // Waits until the first connection is accepted before opening the second, so the order of the
    // two connections is fixed.
    ASSERT_TRUE(printed.waitForOut(QStringLiteral("station connected from")));
    FakeStation second;
    ASSERT_TRUE(second.connectTo(server.port()));
    // The second connection is logged as replacing the first.
    ASSERT_TRUE(printed.waitForOut(QStringLiteral("replaces the one from")));
    // The server closes the replaced connection.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return first.socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    // Typed commands go only to the newest station.
    console.execute(QStringLiteral("down"));
    ASSERT_TRUE(second.waitForFrames(1));
    EXPECT_EQ(second.frames[0].command, QStringLiteral("TILT_DOWN"));
    EXPECT_TRUE(first.frames.empty());

    // close drops the current station while the server keeps listening.
    console.execute(QStringLiteral("close"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return second.socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
    EXPECT_FALSE(server.isConnected());
}

TEST(ControlSimServerTest, NothingGoesOutWithoutAStationOrForAMistake) {
    Printed printed;
    ControlServer server(AnyPort(), printed.function());
    ASSERT_TRUE(server.listen());
    ControlConsole console(server, printed.function());
    // With no station connected, send returns false and nothing is queued.
    EXPECT_FALSE(server.send(ControlCommandText::TiltUp()));
    console.execute(QStringLiteral("init"));
    // After the direct send and the typed init there are exactly two error lines; the second names
    // the missing station.
    ASSERT_EQ(printed.err.size(), 2);
    EXPECT_TRUE(printed.err[1].contains(QStringLiteral("no station is connected")));

    FakeStation station;
    ASSERT_TRUE(station.connectTo(server.port()));
    // connectTo only confirms the client side, so this waits until the server has accepted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.isConnected(); }, kWaitMs));
    // Three mistakes follow: an unknown command, a non-numeric pan, and a raw payload one
    // character over kMaxPayload.
    console.execute(QStringLiteral("bogus"));
    console.execute(QStringLiteral("pan x"));
    console.execute(QStringLiteral("raw ") + QString(ControlFrame::kMaxPayload + 1, u'x'));
    console.execute(QStringLiteral("get-tilt M-2"));
    ASSERT_TRUE(station.waitForFrames(1));
    EXPECT_EQ(station.frames[0].command, QStringLiteral("GET_TILT"));
    // Only the valid get-tilt went out; the three mistakes sent nothing.
    EXPECT_EQ(station.frames.size(), 1u);
    // 5 = the 2 earlier error lines + one per mistake.
    EXPECT_EQ(printed.err.size(), 5);
}

TEST(ControlSimServerTest, PausedReadsLeaveTheFramesWaitingAndReadThemAllAfterwards) {
    Printed printed;
    ControlServer server(AnyPort(), printed.function());
    ASSERT_TRUE(server.listen());
    ControlConsole console(server, printed.function());
    QStringList received;
    QObject::connect(&server, &ControlServer::messageReceived,
                     [&](const QString& command) { received << command; });
    FakeStation station;
    ASSERT_TRUE(station.connectTo(server.port()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.isConnected(); }, kWaitMs));

    // While paused the server does not read the station, so arriving bytes stay unprocessed.
    console.execute(QStringLiteral("pause-reads 0.8"));
    EXPECT_TRUE(server.readsPaused());
    EXPECT_TRUE(printed.outContains(QStringLiteral("reads paused for 0.8 s")));
    station.write(StationFrame(StationMessage(QStringLiteral("TILT_UP_ACK"))) +
                  StationFrame(StationMessage(QStringLiteral("TILT_DOWN_ACK"))));
    // 400 ms lies inside the 0.8 s pause, so nothing may be reported yet.
    QTest::qWait(400);
    EXPECT_TRUE(received.isEmpty()) << received.join(' ').toStdString();
    // Sent still during the pause; it must queue behind the first two.
    station.write(StationFrame(StationMessage(QStringLiteral("PAN_LEFT_ACK"))));

    // When the pause ends, all three are read in the order they were sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 3; }, kWaitMs));
    EXPECT_EQ(received, (QStringList{"TILT_UP_ACK", "TILT_DOWN_ACK", "PAN_LEFT_ACK"}));
    EXPECT_FALSE(server.readsPaused());
    EXPECT_TRUE(printed.outContains(QStringLiteral("reading the station again")));

    // 0 reads again at once; a station that connects during a pause is left unread too.
    console.execute(QStringLiteral("pause-reads 30"));
    FakeStation second;
    ASSERT_TRUE(second.connectTo(server.port()));
    ASSERT_TRUE(printed.waitForOut(QStringLiteral("replaces the one from")));
    // The new station's frame is held back like the old one's were.
    second.write(StationFrame(StationMessage(QStringLiteral("PAN_RIGHT_ACK"))));
    QTest::qWait(300);
    EXPECT_EQ(received.size(), 3);
    // A 0-second pause ends the current pause at once, and the held frame is read.
    console.execute(QStringLiteral("pause-reads 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 4; }, kWaitMs));
    EXPECT_EQ(received.value(3), QStringLiteral("PAN_RIGHT_ACK"));
}

// ---------------------------------------------------------------------------------------------
// The built program

QString ProgramPath() {
    // STATION_TEST_BINARY_DIR overrides the build directory compiled in as STATION_BINARY_DIR.
    QString dir = qEnvironmentVariable("STATION_TEST_BINARY_DIR");
    if (dir.isEmpty()) {
        dir = QStringLiteral(STATION_BINARY_DIR);
    }
    return dir + QStringLiteral("/tools/control-sim/control-sim");
}

// Runs the built program in the background, collecting its output as it arrives. The destructor
// kills it if it is still running.
class SimProcess {
  public:
    // With `outputFile` its standard output goes there instead of a pipe.
    explicit SimProcess(const QStringList& arguments, const QString& outputFile = QString())
        : m_outputFile(outputFile) {
        m_process.setProgram(ProgramPath());
        // "--port 0" comes first, so each run gets a free port; a test's own --port comes later in
        // the list.
        m_process.setArguments(QStringList{"--port", "0"} + arguments);
        if (!outputFile.isEmpty()) {
            // With a file, output never reaches the pipe, so output() reads the file instead of
            // `out`.
            m_process.setStandardOutputFile(outputFile);
        }
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { out += QString::fromUtf8(m_process.readAllStandardOutput()); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { err += QString::fromUtf8(m_process.readAllStandardError()); });
        // Starts without waiting; port() or exitStatus() do the waiting.
        m_process.start();
    }
    ~SimProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            // Kills and reaps a run the test left going, so a failed test does not leave it
            // behind.
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }
    // The port it printed; 0 when it ended or printed none in time.
    quint16 port() {
        // Static, so it is compiled once; MultilineOption lets ^ and $ match each printed line.
        static const QRegularExpression listening(
            QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"),
            QRegularExpression::MultilineOption);
        quint16 port = 0;
        (void)QTest::qWaitFor(
            [&] {
                // With no match, captured(1) is empty and toUInt gives 0, so the loop goes on.
                port = static_cast<quint16>(listening.match(output()).captured(1).toUInt());
                // Stops early when the program has already ended, in which case the port stays 0.
                return port > 0 || m_process.state() == QProcess::NotRunning;
            },
            kWaitMs);
        return port;
    }
    // The exit status, or -1 when it is still running after the limit or crashed.
    int exitStatus(int timeoutMs = 20000) {
        if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; },
                             timeoutMs)) {
            return -1;
        }
        // Collects output still in the pipes that no readyRead handler has taken yet.
        out += QString::fromUtf8(m_process.readAllStandardOutput());
        err += QString::fromUtf8(m_process.readAllStandardError());
        // An exit by signal, such as SIGKILL, is a crash exit and gives -1.
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }
    // Sends the signal straight to the process id, bypassing QProcess.
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // Writes the line and a newline to the program's standard input as UTF-8.
    void type(const QString& line) { m_process.write((line + u'\n').toUtf8()); }
    // What it printed on standard output so far, from the pipe or the file.
    QString output() {
        if (m_outputFile.isEmpty()) {
            return out;
        }
        QFile file(m_outputFile);
        // Rereads the whole file on each call; if the file cannot be opened, the result is empty.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool waitForOutput(const QString& part, int timeoutMs = kWaitMs) {
        return QTest::qWaitFor([&] { return output().contains(part); }, timeoutMs);
    }

    // Standard output collected from the pipe; it stays empty when output goes to a file.
    QString out;
    // Standard error, always collected from the pipe.
    QString err;

  private:
    QString m_outputFile;
    QProcess m_process;
};

QString WriteScript(const QTemporaryDir& dir, const QString& text) {
    // Always the same name in the given directory, so each test uses its own QTemporaryDir.
    const QString path = dir.filePath(QStringLiteral("mission.txt"));
    QFile file(path);
    // Truncates any earlier script; if opening fails, the path is still returned, and the program
    // then finds no usable script.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(text.toUtf8());
    }
    return path;
}

// Answers every INSPECTION_START with its ACK when `answer` is set.
void AnswerStarts(FakeStation& station, bool answer) {
    // Captures the station by reference, so the station must outlive the hook; it does, since the
    // hook is its own member.
    station.onFrame = [&station, answer](const FakeStation::Received& frame) {
        if (answer && frame.command == QLatin1String("INSPECTION_START")) {
            station.write(StationFrame(StationMessage(QStringLiteral("INSPECTION_START_ACK"))));
        }
    };
}

TEST(ControlSimProgramTest, ScriptWaitPassesOnTheAnswerAndEndsWithThreeWithoutIt) {
    struct Case {
        bool answer;
        const char* limit;
        int status;
    };
    // Answered with a 5 s limit ends with 0; unanswered with a 1 s limit ends with 3 once the
    // limit passes.
    for (const Case& c : {Case{true, "5", 0}, Case{false, "1", 3}}) {
        SCOPED_TRACE(c.answer ? "answered" : "unanswered");
        QTemporaryDir dir;
        // {n} becomes the pass number, so on pass 1 "4{n}" gives IID 41 and "M-{n}" gives M-1.
        const QString script =
            WriteScript(dir, QStringLiteral("wait-connect 10\nsend start \"Engine 7\" 4{n} M-{n}\n"
                                            "wait INSPECTION_START_ACK %1\n")
                                 .arg(QString::fromLatin1(c.limit)));
        SimProcess sim({"--script", script});
        const quint16 port = sim.port();
        // Port 0 means the program ended or printed no port; its error output explains why.
        ASSERT_GT(port, 0) << sim.err.toStdString();
        FakeStation station;
        AnswerStarts(station, c.answer);
        ASSERT_TRUE(station.connectTo(port));
        ASSERT_TRUE(station.waitForFrames(1));
        EXPECT_EQ(station.frames[0].command, QStringLiteral("INSPECTION_START"));
        EXPECT_TRUE(station.frames[0].text.contains(QStringLiteral("<INSPECTION_ID>41<")));
        EXPECT_TRUE(station.frames[0].text.contains(QStringLiteral("<MISSION_ID>M-1<")));
        EXPECT_TRUE(station.frames[0].text.contains(QStringLiteral("<ENGINE_ID>Engine 7<")));

        EXPECT_EQ(sim.exitStatus(), c.status) << sim.err.toStdString();
        if (c.answer) {
            // On success the program logs the script line and the command that satisfied the wait.
            EXPECT_TRUE(sim.out.contains(QStringLiteral("script: line 3: INSPECTION_START_ACK")));
            EXPECT_TRUE(sim.err.isEmpty()) << sim.err.toStdString();
        } else {
            // On timeout the error names the script line, the awaited command and the limit given
            // in the script.
            EXPECT_TRUE(sim.err.contains(QStringLiteral(
                "control-sim: script line 3: no INSPECTION_START_ACK from the station within 1 s")))
                << sim.err.toStdString();
        }
    }
}

TEST(ControlSimProgramTest, LoopGivesEachPassFreshIdsAndSigtermEndsItCleanly) {
    QTemporaryDir dir;
    const QString script = WriteScript(
        dir, QStringLiteral("wait-connect 10\nsend start E {n} M-{n}\nwait INSPECTION_START_ACK 5\n"
                            "sleep 0.05\n"));
    // With --loop the steps repeat until the program is stopped.
    SimProcess sim({"--script", script, "--loop"});
    const quint16 port = sim.port();
    ASSERT_GT(port, 0) << sim.err.toStdString();
    FakeStation station;
    AnswerStarts(station, true);
    ASSERT_TRUE(station.connectTo(port));
    // Three frames mean at least three passes ran.
    ASSERT_TRUE(station.waitForFrames(3));
    // Pass k sends IID k and mission M-k, since "{n}" alone is the pass number.
    for (int pass = 1; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(station.frames[pass - 1].text.contains(
            QStringLiteral("<INSPECTION_ID>%1</INSPECTION_ID>").arg(pass)));
        EXPECT_TRUE(station.frames[pass - 1].text.contains(
            QStringLiteral("<MISSION_ID>M-%1</MISSION_ID>").arg(pass)));
    }
    // A loop is stopped by SIGTERM, which must give exit status 0.
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0) << sim.err.toStdString();
}

TEST(ControlSimProgramTest, LoopReportsAFailedStepAndGoesOn) {
    QTemporaryDir dir;
    // No wait-connect, so the send runs at once whether or not a station is there.
    const QString script =
        WriteScript(dir, QStringLiteral("send up\nwait TILT_UP_ACK 0.2\nsleep 0.05\n"));
    SimProcess sim({"--script", script, "--loop"});
    const quint16 port = sim.port();
    ASSERT_GT(port, 0) << sim.err.toStdString();
    // Nobody connected: each pass's send and wait fail, and the loop goes on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sim.err.count(QStringLiteral("script line 2: no TILT_UP_ACK")) >= 2; },
        kWaitMs))
        << sim.err.toStdString();
    // A send with no station connected is reported as not sent, naming the script line and the
    // command.
    EXPECT_TRUE(sim.err.contains(QStringLiteral("control-sim: script line 1: 'up' was not sent")))
        << sim.err.toStdString();
    // In a loop a failed wait says "going on" instead of ending the program.
    EXPECT_TRUE(sim.err.contains(
        QStringLiteral("control-sim: script line 2: no TILT_UP_ACK from the station within 0.2 s; "
                       "going on")));
    // A station that connects later gets the next passes' frames.
    FakeStation station;
    ASSERT_TRUE(station.connectTo(port));
    // Later passes reach the station that connected afterwards.
    ASSERT_TRUE(station.waitForFrames(2));
    EXPECT_EQ(station.frames[0].command, QStringLiteral("TILT_UP"));
    EXPECT_EQ(station.frames[1].command, QStringLiteral("TILT_UP"));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0) << sim.err.toStdString();
}

TEST(ControlSimProgramTest, PauseReadsTypedOnItsInputHoldsTheStationsFramesBack) {
    // No script, so the program reads console commands from standard input.
    SimProcess sim({});
    const quint16 port = sim.port();
    ASSERT_GT(port, 0) << sim.err.toStdString();
    FakeStation station;
    ASSERT_TRUE(station.connectTo(port));
    // Pausing only makes sense once the station is connected.
    ASSERT_TRUE(sim.waitForOutput(QStringLiteral("station connected from")));
    sim.type(QStringLiteral("pause-reads 1"));
    ASSERT_TRUE(sim.waitForOutput(QStringLiteral("reads paused for 1 s")));
    station.write(StationFrame(StationMessage(QStringLiteral("GET_TILT_ACK"))));
    // 500 ms lies inside the 1 s pause, so the frame is not logged yet.
    QTest::qWait(500);
    EXPECT_FALSE(sim.output().contains(QStringLiteral("GET_TILT_ACK")));
    // Logged once the pause ends; 54 = 42 + 12 for GET_TILT_ACK.
    EXPECT_TRUE(sim.waitForOutput(QStringLiteral("<- 0xEE11 ver 2 len 54 GET_TILT_ACK")));
    sim.type(QStringLiteral("quit"));
    EXPECT_EQ(sim.exitStatus(), 0) << sim.err.toStdString();
}

// The station's end as a plain socket, which keeps writing after it has seen the server's end.
class RawStation {
  public:
    // Connects while the socket is still blocking, then switches it to non-blocking, so the recv
    // in waitForEnd returns at once instead of stalling the event loop. A failed socket or connect
    // leaves m_connected false.
    explicit RawStation(quint16 port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected =
            ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~RawStation() { shut(); }
    bool connected() const { return m_connected; }
    // Waits (running the event loop) until the server's stream ends; what came before is kept.
    bool waitForEnd(int timeoutMs = kWaitMs) {
        // recv returns 0 only on the server's orderly end of stream. A negative result, meaning no
        // data yet, keeps the wait going.
        return QTest::qWaitFor(
            [&] {
                char buffer[4096];
                const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    received.append(buffer, static_cast<int>(n));
                }
                return n == 0;
            },
            timeoutMs);
    }
    // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE in the test process. It
    // returns true only if one call took every byte.
    bool send(const QByteArray& bytes) {
        return ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) ==
               bytes.size();
    }
    // Safe to call twice; the destructor calls it again after an explicit shut.
    void shut() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // Bytes read before the server's end of stream, kept for inspection.
    QByteArray received;

  private:
    int m_fd = -1;
    bool m_connected = false;
};

// A reply holding a CMD_ID and a MISSION_ID, so each logged frame can be told apart by its
// mission.
QString Reply(const QString& command, const QString& mission) {
    return QStringLiteral("<ELEMENT>\r\n  <CMD_ID>") + command +
           QStringLiteral("</CMD_ID>\r\n  <MISSION_ID>") + mission +
           QStringLiteral("</MISSION_ID>\r\n</ELEMENT>");
}

// After quit or SIGTERM the program shuts its sending side but keeps reading, so late station
// replies are still logged. It ends when the station closes, or after about 3 s if the station
// stays open.
TEST(ControlSimProgramTest, StopHalfClosesAndLogsWhatTheStationStillSends) {
    struct Case {
        const char* how;
        bool stationCloses;
    };
    // The quit and SIGTERM cases both have the station close; the last case has it stay open to
    // hit the time limit.
    for (const Case& c : {Case{"SIGTERM", true}, Case{"quit", true}, Case{"SIGTERM", false}}) {
        SCOPED_TRACE(std::string(c.how) + (c.stationCloses ? ", station closes" : ", stays"));
        SimProcess sim({});
        const quint16 port = sim.port();
        ASSERT_GT(port, 0) << sim.err.toStdString();
        RawStation station(port);
        ASSERT_TRUE(station.connected());
        ASSERT_TRUE(sim.waitForOutput(QStringLiteral("station connected from")));
        if (QLatin1String(c.how) == QLatin1String("quit")) {
            sim.type(QStringLiteral("quit"));
        } else {
            sim.signal(SIGTERM);
        }
        // The server's end of the stream arrives while it still runs and reads.
        ASSERT_TRUE(station.waitForEnd());
        // Sent after the server's end of stream; the program must still read and log these.
        ASSERT_TRUE(station.send(
            StationFrame(Reply(QStringLiteral("INSPECTION_COMPLETE"), QStringLiteral("M-LAST"))) +
            StationFrame(Reply(QStringLiteral("INSPECTION_STOP_ACK"), QStringLiteral("M-GONE")))));
        // Timing starts after the late replies, so it measures how long the program waits before
        // ending.
        QElapsedTimer clock;
        clock.start();
        if (c.stationCloses) {
            // Closes the station after 200 ms, which should end the program well within 2.5 s.
            QTest::qWait(200);
            station.shut();
        }
        EXPECT_EQ(sim.exitStatus(), 0) << sim.err.toStdString();
        const QString out = sim.output();
        EXPECT_TRUE(out.contains(QStringLiteral("shut for writing"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("INSPECTION_COMPLETE\n<ELEMENT>")));
        EXPECT_TRUE(out.contains(QStringLiteral("<MISSION_ID>M-LAST</MISSION_ID>")));
        EXPECT_TRUE(out.contains(QStringLiteral("<MISSION_ID>M-GONE</MISSION_ID>")));
        if (c.stationCloses) {
            EXPECT_LT(clock.elapsed(), 2500);
            EXPECT_TRUE(out.contains(QStringLiteral("disconnected")));
        } else {
            // With the station open, the program waits about 3 s; the 2 to 6 s bounds allow for
            // scheduling delays.
            EXPECT_GE(clock.elapsed(), 2000);
            EXPECT_LT(clock.elapsed(), 6000);
            EXPECT_TRUE(out.contains(QStringLiteral("did not close its side within 3 s")));
        }
    }
}

TEST(ControlSimProgramTest, EveryFrameReadIsInItsOutputEvenAfterAKill) {
    QTemporaryDir dir;
    // Output goes to a file, so whatever the program wrote before being killed can still be read
    // afterwards.
    const QString log = dir.filePath(QStringLiteral("control.log"));
    SimProcess sim({}, log);
    const quint16 port = sim.port();
    ASSERT_GT(port, 0) << sim.err.toStdString();
    FakeStation station;
    ASSERT_TRUE(station.connectTo(port));
    QByteArray frames;
    // Twenty replies with missions M-1 to M-20, all in one write.
    for (int i = 1; i <= 20; ++i) {
        frames += StationFrame(
            Reply(QStringLiteral("INSPECTION_STOP_ACK"), QStringLiteral("M-%1").arg(i)));
    }
    // Its answer to the last frame shows that it has read them all.
    frames += StationFrame(StationMessage(QStringLiteral("UGV_INFOR_REQUEST")));
    station.write(frames);
    // The answer to the final request means every frame before it has already been read.
    ASSERT_TRUE(station.waitForFrames(1));
    sim.signal(SIGKILL);
    // SIGKILL is a crash exit, which exitStatus reports as -1.
    EXPECT_EQ(sim.exitStatus(), -1);
    const QString out = sim.output();
    // Each of the twenty frames read must already be in the file despite the kill.
    for (int i = 1; i <= 20; ++i) {
        EXPECT_TRUE(out.contains(QStringLiteral("<MISSION_ID>M-%1</MISSION_ID>").arg(i))) << i;
    }
    EXPECT_TRUE(out.contains(QStringLiteral("UGV_INFOR_REQUEST")));
}

TEST(ControlSimProgramTest, BadScriptLineEndsWithTwoBeforeListening) {
    QTemporaryDir dir;
    const QString script =
        WriteScript(dir, QStringLiteral("wait-connect 10\nsend start E 1 M-1\nwiat START_ACK\n"));
    SimProcess sim({"--script", script});
    // A bad script ends with status 2.
    EXPECT_EQ(sim.exitStatus(), 2);
    EXPECT_TRUE(sim.err.contains(QStringLiteral("line 3: unknown step 'wiat'")))
        << sim.err.toStdString();
    // It ends before printing any listening line.
    EXPECT_FALSE(sim.out.contains(QStringLiteral("listening on")));
}

TEST(ControlSimProgramTest, BadArgumentsEndWithTwo) {
    // The cases are a port above 65535, an unusable bind address, --loop with no script, an
    // unknown option, and a script file that does not exist.
    for (const QStringList& arguments :
         {QStringList{"--port", "70000"}, QStringList{"--bind", "nowhere"}, QStringList{"--loop"},
          QStringList{"--no-such-option"}, QStringList{"--script", "/nonexistent/mission.txt"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        SimProcess sim(arguments);
        EXPECT_EQ(sim.exitStatus(), 2);
        // Every such error begins with the program's name.
        EXPECT_TRUE(sim.err.startsWith(QStringLiteral("control-sim: "))) << sim.err.toStdString();
    }
}

}  // namespace
