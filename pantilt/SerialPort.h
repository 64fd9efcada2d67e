#pragma once
// The pan/tilt head's serial line: 9600 8N1 without flow control, reads that return at once and
// writes that wait, within a limit, until their bytes have left the port. Port n is the device
// COM<n> in the serial folder ($STATION_SERIAL_DIR, default /dev), usually a udev link to a USB
// adapter.

#include <QByteArray>
#include <QString>

#include <chrono>

class CSerialPort {
  public:
    enum WriteMode { TextMode = 1, HexMode = 2 };

    static constexpr int kBaud = 9600;
    // Start bit, eight data bits, stop bit.
    static constexpr int kBitsPerByte = 10;
    // A Pelco-D frame: the most the head is ever sent at once.
    static constexpr int kFrameBytes = 7;
    // How long `bytes` take on the wire, rounded up to whole milliseconds.
    static constexpr int WireTimeMs(int bytes) {
        return (bytes * kBitsPerByte * 1000 + kBaud - 1) / kBaud;
    }
    // A write whose bytes have not left the port within this many wire times has failed. Thirty
    // times a frame (8 ms at 9600 baud) is 240 ms: a USB adapter's buffering and a busy machine
    // stay far below it, and a line that is stuck costs the UI thread a quarter of a second per
    // write, not a freeze.
    static constexpr int kWriteMarginFactor = 30;
    static constexpr int WriteLimitMs(int bytes) {
        return kWriteMarginFactor * WireTimeMs(bytes > kFrameBytes ? bytes : kFrameBytes);
    }

    CSerialPort() = default;
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Exclusive open with the line settings; any failure gives false.
    bool Open(int port);
    // Always true; logs "Disconnect OK : Com %d Port." also when nothing was open.
    bool Close();
    bool IsOpen() const { return m_fd >= 0; }
    int PortNumber() const { return m_portNumber; }

    void SetWriteMode(int mode) { m_writeMode = mode; }
    int WriteMode() const { return m_writeMode; }

    // Appends CR LF and writes (see WriteRaw). Throws CSerialException when a system call fails.
    bool WriteCommand(const QByteArray& command);
    // Discards input that has not been read (replies to earlier frames), then writes the text as
    // it stands (text mode) or the bytes its hex digits denote, CR LF left out (hex mode), and
    // waits until they have left the port. Output still waiting is never discarded. False, with
    // one log line, when the bytes were not taken or had not left within WriteLimitMs.
    bool WriteRaw(const QByteArray& text);
    // Whatever has arrived, at most maxBytes, without waiting; 0 when nothing is there. Throws
    // CSerialException when the read fails.
    int Read(char* buffer, int maxBytes);

    static bool IsPortPresent(unsigned port);
    static QString DevicePath(unsigned port);
    static QString SerialFolder();

    static int HexDigitValue(char digit);
    static char HexDigitChar(int value);

  private:
    using Deadline = std::chrono::steady_clock::time_point;

    void Configure();
    int WriteAll(const char* bytes, int count, Deadline deadline);
    bool WaitUntilSent(int count, Deadline deadline);
    bool Transmit(const char* bytes, int count);

    int m_fd = -1;
    int m_portNumber = 0;
    int m_writeMode = TextMode;
};
