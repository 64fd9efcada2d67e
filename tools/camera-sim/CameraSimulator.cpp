/*
 * Serves a simulated camera over TCP on localhost to one station at a time. It parses framed
 * commands from the station and, while streaming, fires a 5 ms timer. On each tick it either
 * replays a recorded file at the chunks' arrival times or generates picture, map, spectrum,
 * waveform, thermal and status messages at the configured rates. A new connection replaces the
 * earlier client; a begin-stream command, or streamOnConnect, starts streaming by resetting the
 * per-stream counts, the clock and the replay reader; a stop command, a disconnect or
 * closeConnection stops it. Every byte sent can be copied to a record file, and every command
 * received can be logged in hex.
 */
#include "tools/camera-sim/CameraSimulator.h"

#include "sensor/CameraProtocol.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace camera;

namespace {
// The timer interval in milliseconds. Each tick sends whatever has come due since the last one.
constexpr int kTickMs = 5;
// No new bytes are queued while more than 32 MiB still wait to be written to the station.
constexpr qint64 kMaxQueuedBytes = 32 * 1024 * 1024;
// These are the indexes into the per-stream rate, due and m_sent arrays, and kStreamCount sizes
// those arrays.
enum Stream { kPicture, kMap, kSpectrum, kWaveform, kThermal, kStatus, kStreamCount };
}  // namespace

// With spotDefault, the spot is centred on the map, so a map 40 columns wide puts it at column 20.
// The log and record files are truncated on open. If opening fails, isOpen stays false and logging
// or recording is skipped.
CCameraSimulator::CCameraSimulator(const SimulatorOptions& options, QObject* parent)
    : QObject(parent),
      m_options(options),
      m_generator(options.model, 0, options.spectrumLength),
      m_server(new QTcpServer(this)) {
    if (m_options.spotDefault) {
        const MapGeometry geometry = MapGeometryOf(m_generator.model());
        m_options.spot.column = geometry.columns / 2;
        m_options.spot.row = geometry.rows / 2;
    }
    connect(m_server, &QTcpServer::newConnection, this, &CCameraSimulator::onNewConnection);
    connect(&m_tick, &QTimer::timeout, this, &CCameraSimulator::onTick);
    if (!m_options.commandLogPath.isEmpty()) {
        m_commandLog.setFileName(m_options.commandLogPath);
        m_commandLog.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
    if (!m_options.recordPath.isEmpty()) {
        m_record.setFileName(m_options.recordPath);
        m_record.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
}

CCameraSimulator::~CCameraSimulator() = default;

// This only checks that the replay file opens and reports what kind it is. Its reader is
// discarded, and restartReplay opens a fresh one each time streaming starts. The byte offset is
// added to the error only when it is above 0.
bool CCameraSimulator::openReplay(QString* error) {
    CRunRecordingReader reader;
    if (!reader.open(m_options.replayPath)) {
        *error =
            reader.errorOffset() > 0
                ? QStringLiteral("%1 (at byte %2)").arg(reader.error()).arg(reader.errorOffset())
                : reader.error();
        return false;
    }
    const QString what = reader.plainCapture()
                             ? QStringLiteral("plain capture")
                             : QStringLiteral("run recording of %1, model %2, version %3")
                                   .arg(reader.header().productName)
                                   .arg(reader.header().cameraModel)
                                   .arg(reader.version());
    std::fprintf(stdout, "camera-sim: replaying %s: %s, read as it is served\n",
                 qPrintable(m_options.replayPath), qPrintable(what));
    std::fflush(stdout);
    return true;
}

// Clears the pending chunk and the pass count so the replay starts from the file's beginning. If
// the file cannot be opened, the application exits with kExitReplayRefused.
bool CCameraSimulator::restartReplay() {
    m_replayStream.reset();
    m_replayReader = std::make_unique<CRunRecordingReader>();
    m_replayHasPending = false;
    m_replayOffset = 0;
    m_replayPassBytes = 0;
    if (!m_replayReader->open(m_options.replayPath)) {
        std::fprintf(stderr, "camera-sim: cannot replay %s: %s\n", qPrintable(m_options.replayPath),
                     qPrintable(m_replayReader->error()));
        QCoreApplication::exit(kExitReplayRefused);
        return false;
    }
    // A run recording begins and ends inside camera messages; the station gets whole ones.
    m_replayStream = std::make_unique<CRecordingMessageStream>(*m_replayReader, true);
    return true;
}

bool CCameraSimulator::listen() {
    return m_server->listen(QHostAddress::LocalHost, m_options.port);
}

quint16 CCameraSimulator::port() const {
    return m_server->serverPort();
}

// The write buffer is flushed before disconnecting. The disconnected handler set up in
// onNewConnection clears m_client afterwards.
void CCameraSimulator::closeConnection() {
    m_streaming = false;
    m_tick.stop();
    if (m_client != nullptr) {
        std::fprintf(stdout, "camera-sim: closing the connection\n");
        std::fflush(stdout);
        m_client->flush();
        m_client->disconnectFromHost();
    }
}

// The defect window starts at the current stream time, or at 0 when nothing is streaming. A
// non-positive duration becomes 3 s, and an empty or inverted band becomes 4000 to 4500 Hz.
void CCameraSimulator::triggerDefect() {
    m_options.defectOn = true;
    m_options.defectStartS = m_streaming ? m_clock.elapsed() / 1000.0 : 0.0;
    if (m_options.defectDurationS <= 0.0) {
        m_options.defectDurationS = 3.0;
    }
    if (m_options.defectMaxHz <= m_options.defectMinHz) {
        m_options.defectMinHz = 4000.0;
        m_options.defectMaxHz = 4500.0;
    }
}

// Setting a spot turns off the moving spot, so the spot stays where it was put.
void CCameraSimulator::setSpot(double column, double row) {
    m_options.spot.column = column;
    m_options.spot.row = row;
    m_options.spotMoves = false;
}

// Returns false for an unknown word or a malformed spot, and true for a blank line. The spot takes
// column,row with no space, so spot 12.5,8 sets column 12.5 and row 8.
bool CCameraSimulator::runConsoleCommand(const QString& line) {
    const QStringList words = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return true;
    }
    if (words[0] == QLatin1String("close")) {
        closeConnection();
        return true;
    }
    if (words[0] == QLatin1String("defect")) {
        triggerDefect();
        return true;
    }
    if (words[0] == QLatin1String("spot") && words.size() == 2) {
        const QStringList cell = words[1].split(QLatin1Char(','));
        bool okColumn = false;
        bool okRow = false;
        if (cell.size() == 2) {
            const double column = cell[0].toDouble(&okColumn);
            const double row = cell[1].toDouble(&okRow);
            if (okColumn && okRow) {
                setSpot(column, row);
                return true;
            }
        }
    }
    return false;
}

// A newer connection aborts the earlier client, and the buffer is cleared so a partial command
// from that client cannot join the new one's bytes.
void CCameraSimulator::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_client != nullptr) {
            m_client->abort();
            m_client->deleteLater();
        }
        m_client = socket;
        m_incoming.clear();
        m_streaming = false;
        connect(socket, &QTcpSocket::readyRead, this, &CCameraSimulator::onReadyRead);
        // The handler checks for the current socket, so the late disconnect of a replaced socket
        // does not stop the newer client's stream.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (m_client == socket) {
                m_client = nullptr;
                m_streaming = false;
                m_tick.stop();
            }
            socket->deleteLater();
        });
        std::fprintf(stdout, "camera-sim: station connected\n");
        std::fflush(stdout);
        if (m_options.streamOnConnect) {
            startStreaming();
        }
    }
}

// Commands are framed by a header whose size depends on the first byte, followed by a payload
// length stored in that header. The loop handles every whole command in the buffer and keeps a
// partial one for the next read. With a header of h bytes and a length of 4, the command needs h +
// 4 bytes.
void CCameraSimulator::onReadyRead() {
    if (m_client == nullptr) {
        return;
    }
    m_incoming.append(m_client->readAll());
    for (;;) {
        if (m_incoming.isEmpty()) {
            return;
        }
        const int headerBytes = HeaderBytesFor(static_cast<uint8_t>(m_incoming[0]));
        if (m_incoming.size() < headerBytes) {
            return;
        }
        const uint32_t length =
            Load<uint32_t>(m_incoming.constData() + PayloadLengthOffset(headerBytes));
        const qint64 total = qint64{headerBytes} + length;
        if (m_incoming.size() < total) {
            return;
        }
        handleCommand(m_incoming.left(total));
        m_incoming.remove(0, total);
    }
}

// The mode is read at byte 8, so only measure-mode commands of at least 12 bytes change the range.
// Identifiers other than the three handled here are only logged.
void CCameraSimulator::handleCommand(const QByteArray& command) {
    if (m_commandLog.isOpen()) {
        m_commandLog.write(command.toHex(' ') + '\n');
        m_commandLog.flush();
    }
    const auto identifier = static_cast<uint8_t>(command[0]);
    if (identifier == kIdMeasureMode && command.size() >= 12) {
        const int32_t mode = Load<int32_t>(command.constData() + 8);
        // Modes 4 and 5 select the high range.
        m_generator.setRange(mode == 4 || mode == 5 ? 1 : 0);
    } else if (identifier == kIdBeginStream) {
        startStreaming();
    } else if (identifier == kIdStop) {
        m_streaming = false;
        m_tick.stop();
    }
}

// If the replay cannot restart, streaming stays off. The per-stream counts go back to 0 together
// with the clock, so due counts start again from time zero.
void CCameraSimulator::startStreaming() {
    m_streaming = true;
    if (!m_options.replayPath.isEmpty() && !restartReplay()) {
        m_streaming = false;
        return;
    }
    for (qint64& sent : m_sent) {
        sent = 0;
    }
    m_clock.start();
    m_tick.start(kTickMs);
}

// With a period, the window repeats. For a start of 2 s, a period of 10 s and a duration of 3 s,
// time 13.5 gives 11.5 mod 10 = 1.5, which is active, while time 7 gives 5, which is not. Without
// a period there is a single window.
bool CCameraSimulator::defectActive(double seconds) const {
    if (!m_options.defectOn || seconds < m_options.defectStartS) {
        return false;
    }
    double since = seconds - m_options.defectStartS;
    if (m_options.defectPeriodS > 0.0) {
        since = std::fmod(since, m_options.defectPeriodS);
    }
    return since < m_options.defectDurationS;
}

// Nothing is sent or recorded while no station is connected. The record file gets exactly the
// bytes written to the socket.
void CCameraSimulator::send(const QByteArray& bytes) {
    if (m_client == nullptr) {
        return;
    }
    m_client->write(bytes);
    if (m_record.isOpen()) {
        m_record.write(bytes);
    }
}

// One chunk is held pending until its arrival time has passed and the queue is under its bound. A
// chunk larger than 64 KiB goes out in pieces within the loop: 150000 bytes go as 65536, 65536 and
// 18928. m_replayPassBytes counts what this pass sent, for replayEnded.
void CCameraSimulator::replayTick() {
    if (!m_replayStream) {
        return;
    }
    const auto elapsed_us = static_cast<uint64_t>(m_clock.nsecsElapsed() / 1000);
    // A plain capture comes in pieces at time 0: it goes out as fast as the station reads it.
    constexpr qsizetype kPiece = 64 * 1024;
    for (;;) {
        if (!m_replayHasPending) {
            if (!m_replayStream->next(m_replayPending)) {
                replayEnded();
                return;
            }
            m_replayHasPending = true;
            m_replayOffset = 0;
        }
        if (m_replayPending.arrival_us > elapsed_us || m_client->bytesToWrite() > kMaxQueuedBytes) {
            return;
        }
        const QByteArray& bytes = m_replayPending.bytes;
        const qsizetype piece = std::min(kPiece, bytes.size() - m_replayOffset);
        send(m_replayOffset == 0 && piece == bytes.size() ? bytes
                                                          : bytes.mid(m_replayOffset, piece));
        m_replayOffset += piece;
        m_replayPassBytes += piece;
        if (m_replayOffset >= bytes.size()) {
            m_replayHasPending = false;
        }
    }
}

// A read error, a stream error, or a pass that sent no whole message refuses the replay and exits
// the application. The summary is printed once, even when looping.
void CCameraSimulator::replayEnded() {
    const QString path = m_options.replayPath;
    QString damage;
    if (!m_replayReader->ok()) {
        damage = QStringLiteral("damaged at byte %1: %2")
                     .arg(m_replayReader->errorOffset())
                     .arg(m_replayReader->error());
    } else if (!m_replayStream->error().isEmpty()) {
        damage = m_replayStream->error();
    } else if (m_replayStream->noMessageStart() || m_replayPassBytes == 0) {
        damage = QStringLiteral("no whole camera message in it");
    }
    if (!damage.isEmpty()) {
        std::fprintf(stderr, "camera-sim: cannot replay %s: %s\n", qPrintable(path),
                     qPrintable(damage));
        m_streaming = false;
        m_tick.stop();
        QCoreApplication::exit(kExitReplayRefused);
        return;
    }
    if (!m_replayReported) {
        m_replayReported = true;
        std::fprintf(stdout,
                     "camera-sim: the recording holds %lld chunks, %lld bytes over %.3f s; %lld "
                     "bytes before its first message and %lld of a partial last one are left out\n",
                     static_cast<long long>(m_replayReader->chunksRead()),
                     static_cast<long long>(m_replayReader->bytesRead()),
                     m_replayReader->lastArrival_us() / 1e6,
                     static_cast<long long>(std::max<qint64>(m_replayStream->skippedBytes(), 0)),
                     static_cast<long long>(m_replayStream->droppedBytes()));
        std::fflush(stdout);
    }
    if (m_options.replayLoop) {
        // Restarting the clock makes the chunks' arrival times count from zero again on each pass.
        if (restartReplay()) {
            m_clock.start();
        }
        return;
    }
    std::fprintf(stdout, "camera-sim: replay finished\n");
    std::fflush(stdout);
    m_streaming = false;
    m_tick.stop();
}

// A closeAfterMs of 0 or more closes the connection once the stream time reaches it. A negative
// value never closes.
void CCameraSimulator::onTick() {
    if (!m_streaming || m_client == nullptr) {
        return;
    }
    const qint64 elapsedMs = m_clock.elapsed();
    if (m_options.closeAfterMs >= 0 && elapsedMs >= m_options.closeAfterMs) {
        closeConnection();
        return;
    }
    if (!m_options.replayPath.isEmpty()) {
        replayTick();
        return;
    }
    const double rates[kStreamCount] = {m_options.pictureRate,  m_options.mapRate,
                                        m_options.spectrumRate, m_options.waveformRate,
                                        m_options.thermalRate,  m_options.statusRate};
    qint64 due[kStreamCount];
    for (int s = 0; s < kStreamCount; ++s) {
        // Due counts are floor(elapsed ms × rate / 1000): at a rate of 30 per second, 1000 ms
        // makes 30 due. Each loop below sends until its m_sent count reaches its due count.
        due[s] = static_cast<qint64>(std::floor(elapsedMs * rates[s] / 1000.0));
    }
    if (rates[kStatus] > 0.0) {
        ++due[kStatus];  // the status comes first, before any samples it governs
    }
    // Marking everything due as sent drops those items for good, so the stream resumes at the
    // current time instead of catching up.
    if (m_client->bytesToWrite() > kMaxQueuedBytes) {
        // The station does not keep up: skip what is due rather than queue without bound.
        for (int s = 0; s < kStreamCount; ++s) {
            m_sent[s] = due[s];
        }
        return;
    }
    const double seconds = elapsedMs / 1000.0;
    // The stamp is in microseconds but moves in whole milliseconds, and every item of one tick
    // shares it.
    const uint64_t stamp = static_cast<uint64_t>(elapsedMs) * 1000;  // microseconds
    const bool defect = defectActive(seconds);

    // Each status goes out as its own message with its own sequence number, before the data
    // message of the same tick.
    for (; m_sent[kStatus] < due[kStatus]; ++m_sent[kStatus]) {
        const uint8_t shifted[4] = {0, 3, 8, 2};
        const uint8_t plain[4] = {0, 0, 0, 0};
        send(CCameraStreamGenerator::StatusMessage(m_sequence++,
                                                   m_options.statusShift ? shifted : plain));
    }
    // All items due in this tick are bundled into one data message, so the sequence advances only
    // when at least one item is due.
    QList<QByteArray> items;
    for (; m_sent[kPicture] < due[kPicture]; ++m_sent[kPicture]) {
        items << m_generator.pictureItem(stamp, static_cast<int>(m_sent[kPicture]));
    }
    for (; m_sent[kMap] < due[kMap]; ++m_sent[kMap]) {
        AcousticSpot spot = m_options.spot;
        if (m_options.spotMoves) {
            const MapGeometry geometry = MapGeometryOf(m_generator.model());
            // The moving spot circles the map centre with a radius of a quarter of each dimension
            // at 0.5 rad/s, one turn in about 12.6 s.
            const double angle = seconds * 0.5;
            spot.column =
                std::round(geometry.columns / 2.0 + geometry.columns / 4.0 * std::cos(angle));
            spot.row = std::round(geometry.rows / 2.0 + geometry.rows / 4.0 * std::sin(angle));
        }
        // While a defect is active, the defect position and level replace the configured or moving
        // spot.
        if (defect) {
            spot.column = m_options.defectColumn;
            spot.row = m_options.defectRow;
            spot.levelDb = m_options.defectSpotDb;
        }
        items << m_generator.acousticMapItem(stamp, spot);
    }
    for (; m_sent[kSpectrum] < due[kSpectrum]; ++m_sent[kSpectrum]) {
        SpectrumShape shape = m_options.spectrum;
        // While a defect is active, its band and level become the spectrum's tone.
        if (defect) {
            shape.toneOn = true;
            shape.toneMinHz = m_options.defectMinHz;
            shape.toneMaxHz = m_options.defectMaxHz;
            shape.toneDb = m_options.defectToneDb;
        }
        items << m_generator.spectrumItem(stamp, shape, static_cast<int>(m_sent[kSpectrum]));
    }
    for (; m_sent[kWaveform] < due[kWaveform]; ++m_sent[kWaveform]) {
        items << m_generator.waveformItem(stamp, static_cast<int>(m_sent[kWaveform]));
    }
    for (; m_sent[kThermal] < due[kThermal]; ++m_sent[kThermal]) {
        items << m_generator.thermalItem(stamp, static_cast<int>(m_sent[kThermal]));
    }
    if (!items.isEmpty()) {
        send(CCameraStreamGenerator::DataMessage(m_sequence++, items));
    }
}
