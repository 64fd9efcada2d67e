#pragma once
// The control server's side of the link: it listens for the station, keeps one connection (a new
// one replaces the old), prints every frame both ways and answers the station's vehicle
// information request by itself.

#include "remote/ControlFrame.h"
#include "tools/control-sim/ControlSimOutput.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QTcpServer;
class QTcpSocket;

struct ControlServerOptions {
    QHostAddress bind = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 13307;
    QString ugvCode = QStringLiteral("UGV-01");
    QString ugvName = QStringLiteral("UGV 01");
    bool answerUgvRequest = true;
    bool quietStatus = false;
};

class ControlServer : public QObject {
    Q_OBJECT
  public:
    ControlServer(ControlServerOptions options, OutputFunction output, QObject* parent = nullptr);
    ~ControlServer() override;

    bool listen();
    QString errorString() const;
    quint16 port() const;
    QHostAddress address() const;

    bool isConnected() const;
    // Frames and sends the text in code page 949. False, with the reason printed, when no station
    // is connected or the text does not fit in a frame.
    bool send(const QString& text);
    void closeStation();
    // Waits at most `timeoutMs` for what is still queued to reach the station's socket.
    void flush(int timeoutMs);
    // Leaves the station's socket unread for that long, so its frames pile up in the socket
    // buffers (a station that connects meanwhile is left unread too); 0 reads again at once.
    void pauseReads(double seconds);
    bool readsPaused() const { return m_readsPaused; }
    // The orderly end of the server: no new station is taken, what is queued goes out, our side
    // of the link is shut for writing, and every frame the station still sends is read and
    // printed. True when a station is connected, and `stationDisconnected` then follows once it
    // closes its side; false when there is nobody to wait for.
    bool beginClosing(int flushMs);

  signals:
    void stationConnected();
    void stationDisconnected();
    // Every station message, the periodic status included, by its CMD_ID (empty when it has none).
    void messageReceived(const QString& commandId);

  private:
    void onNewConnection();
    void onReadyRead();
    void readFrames(QTcpSocket* socket);
    void resumeReads();
    void onDisconnected();
    void handleFrame(const ControlFrameReader::Item& item);
    void print(const QString& text);
    void complain(const QString& text);

    ControlServerOptions m_options;
    OutputFunction m_output;
    QTcpServer* m_server;
    QPointer<QTcpSocket> m_socket;
    QString m_peer;
    ControlFrameReader m_reader;
    bool m_readsPaused = false;
    QTimer m_pauseTimer;
    bool m_closing = false;
};
