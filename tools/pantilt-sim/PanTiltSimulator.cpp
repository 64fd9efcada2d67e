// pantilt-sim: a pan/tilt head speaking Pelco-D on a pseudo-terminal that it links as COM<n> in a
// folder, so the station opens it like the real USB adapter. Independent of the station's own
// frame code on purpose: a fault there must not be mirrored here.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Printed for --help and after every option error. The standard input commands it lists are the
// verbs Head::command understands.
const char kUsage[] =
    "Usage: pantilt-sim [options]\n"
    "A Pelco-D pan/tilt head on a pseudo-terminal, linked as <dir>/COM<port>.\n"
    "\n"
    "Options:\n"
    "  --dir DIR           folder of the COM link (default $STATION_SERIAL_DIR, else\n"
    "                      /tmp/station-serial; created when missing)\n"
    "  --port N            COM number (default 1)\n"
    "  --address A         Pelco-D receiver address (default 1); frames to others are ignored\n"
    "  --speed DEG         positioning speed in degrees per second (default 30; 0 = never moves)\n"
    "  --pan DEG           initial pan position (default 0)\n"
    "  --tilt DEG          initial tilt position (default 0)\n"
    "  --short-by H        stop H hundredths of a degree short of every set position\n"
    "  --silent            receive and log frames but never answer\n"
    "  --vanish-after MS   remove the port MS milliseconds after start\n"
    "  --help              this text\n"
    "\n"
    "Every frame is logged on standard output in the order it arrived (rx, ignored,\n"
    "bad-checksum; noise for bytes before a sync byte) or left (tx). Commands on\n"
    "standard input, one per line, each answered with \"ok <command>\":\n"
    "  silent on|off       stop or resume answering\n"
    "  reading off|on      stop or resume reading the line: what the station writes meanwhile\n"
    "                      waits in the pseudo-terminal (a head that reads slowly), and once\n"
    "                      that is full the station's writes cannot leave\n"
    "  short H             stay H hundredths short of set positions\n"
    "  speed DEG           positioning speed\n"
    "  pan H | tilt H      put the head at a position (hundredths) at once\n"
    "  queue-pan H...      report these pan values in the next pan replies, then the real one\n"
    "  queue-tilt H...     the same for tilt replies\n"
    "  raw HEX             write these bytes to the line as they are\n"
    "  vanish              remove the port (link and pseudo-terminal)\n"
    "  appear              create the port again\n"
    "  quit                remove the port and exit\n"
    "Continuous moves run at (speed byte / 2) degrees per second until a stop.\n"
    "Go-to-preset (any preset, e.g. 254 of the initialise frame) moves to pan 0, tilt 0.\n";

// Positions are kept in hundredths of a degree, so 36000 is one full turn of 360 degrees.
// Continuous moves are clamped to 0..kFull rather than wrapped.
constexpr int kFull = 36000;  // hundredths of a degree in a turn

// Set by the SIGINT and SIGTERM handler and by the quit command, and tested at the top of each
// pass of the main loop. volatile sig_atomic_t is the type a signal handler may write.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

// Uses the steady clock, which never goes back, so elapsed times for motion and for --vanish-after
// are not upset by changes to the wall clock.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Formats bytes as lowercase two-digit hex with one space between them, so {0xFF, 0x01} becomes
// "ff 01". pair holds at most a space, two digits and the terminator.
std::string Hex(const unsigned char* bytes, size_t count) {
    std::string text;
    char pair[4];
    for (size_t k = 0; k < count; ++k) {
        std::snprintf(pair, sizeof pair, k ? " %02x" : "%02x", bytes[k]);
        text += pair;
    }
    return text;
}

// Flushes after every line so that a process reading the pipe sees each frame as soon as it is
// logged, in order.
void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// One axis of the head, in hundredths of a degree. A set position (target >= 0) takes precedence
// over the continuous velocity in step.
struct Axis {
    double position = 0;  // hundredths
    double target = -1;   // hundredths, -1 = no set position
    double velocity = 0;  // hundredths per second for continuous moves (signed)
    std::deque<int> queued;

    // Example: target 1000, position 0, shortBy 50, speed 3000 hundredths/s, 0.01 s gives goal 950
    // and a move of 30, so position becomes 30. Once within shortBy of target, goal equals
    // position and the axis stays put. target is not cleared on arrival, so the axis holds there.
    // Speed 0 never moves.
    void step(double seconds, double positioningSpeed, int shortBy) {
        if (target >= 0) {
            const double direction = target > position ? 1 : -1;
            const double goal =
                std::abs(target - position) <= shortBy ? position : target - direction * shortBy;
            const double move = positioningSpeed * seconds;
            if (std::abs(goal - position) <= move) {
                position = goal;
            } else {
                position += direction * move;
            }
        } else if (velocity != 0) {
            // Example: velocity -500 at position 100 for one second gives -400, which is clamped
            // to 0.
            position = std::clamp(position + velocity * seconds, 0.0, double(kFull));
        }
    }
    // Hands out queued values first, one per call and oldest first, then the rounded real
    // position. After "queue-pan 100 200", pan replies report 100, then 200, then the position.
    int reported() {
        if (!queued.empty()) {
            const int value = queued.front();
            queued.pop_front();
            return value;
        }
        return static_cast<int>(std::lround(position));
    }
};

// Defaults match the usage text. pan and tilt are in degrees, shortBy is in hundredths, and
// vanishAfterMs -1 means the port never vanishes on its own.
struct Options {
    std::string dir;
    int port = 1;
    int address = 1;
    double speed = 30;
    double pan = 0;
    double tilt = 0;
    int shortBy = 0;
    bool silent = false;
    long vanishAfterMs = -1;
};

// Owns the pseudo-terminal pair and the COM link. Bytes read in readLine are cut into frames for
// handle, which answers through reply or starts motion through move. main calls step on every loop
// pass and passes standard input lines to command.
class Head {
  public:
    // Converts the start angles from degrees to hundredths. The link path is built once, so vanish
    // and appear reuse the same name.
    explicit Head(Options options) : m_options(std::move(options)) {
        m_pan.position = m_options.pan * 100;
        m_tilt.position = m_options.tilt * 100;
        m_link = m_options.dir + "/COM" + std::to_string(m_options.port);
    }

    // Does nothing while a pseudo-terminal is already open. Otherwise it opens the master, grants
    // and unlocks it, and opens the slave. It then sets the line raw, makes the master
    // non-blocking and points the link at the slave.
    bool appear() {
        if (m_master >= 0) {
            return true;
        }
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0) {
            std::perror("pantilt-sim: pseudo-terminal");
            return false;
        }
        const char* slaveName = ptsname(m_master);
        // Holding the slave side open keeps the master readable between the station's opens.
        m_slave = open(slaveName, O_RDWR | O_NOCTTY);
        if (m_slave >= 0) {
            termios line{};
            tcgetattr(m_slave, &line);
            // cfmakeraw turns off echo and line editing, so the station's binary frames pass
            // through unchanged.
            cfmakeraw(&line);
            cfsetispeed(&line, B9600);
            cfsetospeed(&line, B9600);
            tcsetattr(m_slave, TCSANOW, &line);
        }
        // With O_NONBLOCK, a write into a full pseudo-terminal returns early instead of hanging
        // the loop; send then logs it as a short write.
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        // symlink fails when the name already exists, for example a link left by an earlier run,
        // so any old entry is removed first.
        unlink(m_link.c_str());
        if (symlink(slaveName, m_link.c_str()) != 0) {
            std::perror("pantilt-sim: link");
            return false;
        }
        Log("ready " + m_link + " -> " + slaveName);
        return true;
    }

    // Removes the link and closes both ends, and drops any partial frame so a later appear starts
    // clean. Axis positions and queued replies survive.
    void vanish() {
        unlink(m_link.c_str());
        if (m_master >= 0) {
            close(m_master);
        }
        if (m_slave >= 0) {
            close(m_slave);
        }
        m_master = m_slave = -1;
        m_input.clear();
        Log("vanished " + m_link);
    }

    int master() const { return m_master; }
    bool reading() const { return m_reading; }

    // The configured speed is in degrees per second, so it is multiplied by 100 to give hundredths
    // per second.
    void step(double seconds) {
        m_pan.step(seconds, m_options.speed * 100, m_options.shortBy);
        m_tilt.step(seconds, m_options.speed * 100, m_options.shortBy);
    }

    // Appends up to 256 bytes, then repeatedly drops everything before the next 0xFF as noise and
    // cuts 7-byte frames from it. Example: 12 ff 01 00 51 00 00 52 logs noise "12" and handles one
    // frame. Fewer than 7 bytes after a sync wait for the next read.
    void readLine() {
        unsigned char bytes[256];
        const ssize_t n = read(m_master, bytes, sizeof bytes);
        // A read error, including EAGAIN on the non-blocking master, or an empty read adds
        // nothing.
        if (n <= 0) {
            return;
        }
        m_input.insert(m_input.end(), bytes, bytes + n);
        while (true) {
            auto sync = std::find(m_input.begin(), m_input.end(), 0xFF);
            if (sync != m_input.begin()) {
                Log("noise " + Hex(m_input.data(), size_t(sync - m_input.begin())));
                m_input.erase(m_input.begin(), sync);
            }
            if (m_input.size() < 7) {
                break;
            }
            unsigned char frame[7];
            std::copy_n(m_input.begin(), 7, frame);
            m_input.erase(m_input.begin(), m_input.begin() + 7);
            handle(frame);
        }
    }

    // Returns false only for quit. Unknown verbs and bad hex are logged without "ok". A verb with
    // no value still counts: "silent" alone turns silence on, because an empty value is not "off".
    bool command(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb.empty()) {
            return true;
        }
        if (verb == "silent") {
            std::string value;
            words >> value;
            m_options.silent = value != "off";
        } else if (verb == "reading") {
            std::string value;
            words >> value;
            m_reading = value != "off";
        } else if (verb == "short") {
            // A missing or non-numeric value stores 0, since stream extraction writes 0 on
            // failure.
            words >> m_options.shortBy;
        } else if (verb == "speed") {
            words >> m_options.speed;
        } else if (verb == "pan" || verb == "tilt") {
            Axis& axis = verb == "pan" ? m_pan : m_tilt;
            // The position is taken in hundredths, and clearing target and velocity keeps the head
            // still there.
            words >> axis.position;
            axis.target = -1;
            axis.velocity = 0;
        } else if (verb == "queue-pan" || verb == "queue-tilt") {
            Axis& axis = verb == "queue-pan" ? m_pan : m_tilt;
            int value;
            // Reads integers up to the first word that is not one.
            while (words >> value) {
                axis.queued.push_back(value);
            }
        } else if (verb == "raw") {
            // Digit groups are joined first, so "ff 01" and "ff01" give the same two bytes.
            std::string hex, digits;
            while (words >> digits) {
                hex += digits;
            }
            if (hex.size() % 2 != 0 ||
                hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                Log("bad " + line + " (needs pairs of hex digits)");
                return true;
            }
            std::vector<unsigned char> bytes;
            for (size_t k = 0; k + 1 < hex.size(); k += 2) {
                bytes.push_back(
                    static_cast<unsigned char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
            }
            // While the port is absent, send writes nothing, but the command is still logged as
            // ok.
            send(bytes.data(), bytes.size(), "raw");
        } else if (verb == "vanish") {
            vanish();
        } else if (verb == "appear") {
            appear();
        } else if (verb == "quit") {
            return false;
        } else {
            Log("unknown " + line);
            return true;
        }
        Log("ok " + line);
        return true;
    }

  private:
    // Nothing is written or logged while the port is absent.
    void send(const unsigned char* bytes, size_t count, const std::string& what) {
        if (m_master < 0) {
            return;
        }
        const ssize_t n = write(m_master, bytes, count);
        Log("tx " + Hex(bytes, count) + " " + what + (n == ssize_t(count) ? "" : " (short write)"));
    }

    // Example: address 1, code 0x59 and value 1000 (0x03E8) give the checksum (1+0x59+0x03+0xE8) &
    // 0xFF = 0x45, so the frame is ff 01 00 59 03 e8 45. In silent mode only a "silent" line is
    // logged.
    void reply(unsigned char code, int value, const char* what) {
        if (m_options.silent) {
            Log(std::string("silent ") + what);
            return;
        }
        unsigned char frame[7] = {0xFF,
                                  static_cast<unsigned char>(m_options.address),
                                  0x00,
                                  code,
                                  static_cast<unsigned char>((value >> 8) & 0xFF),
                                  static_cast<unsigned char>(value & 0xFF),
                                  0};
        frame[6] = static_cast<unsigned char>(frame[1] + frame[2] + frame[3] + frame[4] + frame[5]);
        send(frame, 7, std::string(what) + " " + std::to_string(value));
    }

    // Checks the checksum first, then the address, then the command byte. The value is read
    // big-endian from bytes 4 and 5, so it is always 0..65535 and never the -1 that marks no
    // target.
    void handle(const unsigned char* frame) {
        const std::string text = Hex(frame, 7);
        const unsigned sum = (frame[1] + frame[2] + frame[3] + frame[4] + frame[5]) & 0xFF;
        if (sum != frame[6]) {
            Log("bad-checksum " + text);
            return;
        }
        if (frame[1] != m_options.address) {
            Log("ignored " + text + " address " + std::to_string(frame[1]));
            return;
        }
        const unsigned char command = frame[3];
        const int value = frame[4] * 256 + frame[5];
        switch (command) {
            case 0x4B:
                Log("rx " + text + " set-pan " + std::to_string(value));
                m_pan.target = value;
                m_pan.velocity = 0;
                break;
            case 0x4D:
                Log("rx " + text + " set-tilt " + std::to_string(value));
                m_tilt.target = value;
                m_tilt.velocity = 0;
                break;
            case 0x51:
                Log("rx " + text + " query-pan");
                // reported() runs before reply checks silence, so a queued value is used up even
                // when no answer is sent.
                reply(0x59, m_pan.reported(), "pan-reply");
                break;
            case 0x53:
                Log("rx " + text + " query-tilt");
                reply(0x5B, m_tilt.reported(), "tilt-reply");
                break;
            // Any preset number sends both axes to 0. The velocity is left as it was, but a set
            // target overrides it in Axis::step.
            case 0x07:
                Log("rx " + text + " go-to-preset " + std::to_string(frame[5]));
                m_pan.target = 0;
                m_tilt.target = 0;
                break;
            default:
                // Treated as a continuous move only when byte 2 is 0 and only direction bits 1 to
                // 4 may be set. For example, 0x00 is stop and 0x0A is right and up.
                if (frame[2] == 0 && (command & 0x01) == 0 && command <= 0x1E) {
                    move(command, frame[4], frame[5], text);
                } else {
                    Log("rx " + text + " unknown");
                }
        }
    }

    // Bits 0x02, 0x04, 0x08 and 0x10 mean right, left, up and down. When right and left are both
    // set, right wins because it is tested first. A speed byte of 63 gives 3150 hundredths/s,
    // which is 31.5 deg/s.
    void move(unsigned char code, unsigned char panSpeed, unsigned char tiltSpeed,
              const std::string& text) {
        const char* names[] = {"stop", "right", "left", "up", "down"};
        std::string what;
        for (int bit = 1; bit <= 4; ++bit) {
            if (code & (1 << bit)) {
                what += what.empty() ? names[bit] : std::string("-") + names[bit];
            }
        }
        Log("rx " + text + " move " + (what.empty() ? names[0] : what));
        const double panRate = panSpeed * 50.0;  // hundredths per second = speed byte / 2 deg/s
        const double tiltRate = tiltSpeed * 50.0;
        // Clears any set position so the new velocity takes effect in Axis::step.
        m_pan.target = m_tilt.target = -1;
        m_pan.velocity = (code & 0x02) ? panRate : (code & 0x04) ? -panRate : 0;
        m_tilt.velocity = (code & 0x08) ? tiltRate : (code & 0x10) ? -tiltRate : 0;
    }

    Options m_options;
    std::string m_link;
    int m_master = -1;
    int m_slave = -1;
    std::vector<unsigned char> m_input;
    bool m_reading = true;
    Axis m_pan, m_tilt;
};

// The folder comes from STATION_SERIAL_DIR unless that is unset or empty. atoi and atof do not
// report errors, so "--port abc" becomes 0 and fails the range check, while "--speed abc" becomes
// 0 and the head never moves. A false return makes main exit with 2.
bool ParseOptions(int argc, char** argv, Options& options) {
    const char* env = std::getenv("STATION_SERIAL_DIR");
    options.dir = env && *env ? env : "/tmp/station-serial";
    for (int k = 1; k < argc; ++k) {
        const std::string name = argv[k];
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (name == "--silent") {
            options.silent = true;
            continue;
        }
        static const char* const kValued[] = {"--dir", "--port", "--address",  "--speed",
                                              "--pan", "--tilt", "--short-by", "--vanish-after"};
        if (std::none_of(std::begin(kValued), std::end(kValued),
                         [&](const char* known) { return name == known; })) {
            std::fprintf(stderr, "pantilt-sim: unknown option %s\n%s", name.c_str(), kUsage);
            return false;
        }
        if (k + 1 >= argc) {
            std::fprintf(stderr, "pantilt-sim: %s needs a value\n%s", name.c_str(), kUsage);
            return false;
        }
        const char* value = argv[++k];
        if (name == "--dir") {
            options.dir = value;
        } else if (name == "--port") {
            options.port = std::atoi(value);
        } else if (name == "--address") {
            options.address = std::atoi(value);
        } else if (name == "--speed") {
            options.speed = std::atof(value);
        } else if (name == "--pan") {
            options.pan = std::atof(value);
        } else if (name == "--tilt") {
            options.tilt = std::atof(value);
        } else if (name == "--short-by") {
            options.shortBy = std::atoi(value);
        } else if (name == "--vanish-after") {
            options.vanishAfterMs = std::atol(value);
        } else {
            std::fprintf(stderr, "pantilt-sim: unknown option %s\n%s", name.c_str(), kUsage);
            return false;
        }
    }
    if (options.port < 1 || options.address < 0 || options.address > 255) {
        std::fprintf(stderr, "pantilt-sim: port must be >= 1 and address 0-255\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        return 2;
    }
    // The result is not checked, so an existing folder is fine. If the folder cannot be made,
    // appear's symlink fails and reports the problem.
    mkdir(options.dir.c_str(), 0755);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGPIPE, SIG_IGN);

    const long vanishAfterMs = options.vanishAfterMs;
    Head head(options);
    if (!head.appear()) {
        return 1;
    }
    const double started = NowSeconds();
    double last = started;
    bool stdinOpen = true;
    bool vanishPending = vanishAfterMs >= 0;
    std::string pending;
    while (!g_stop) {
        // With reading off, the descriptor is -1, so poll ignores the line and the station's bytes
        // stay queued in the pseudo-terminal.
        const int line = head.reading() ? head.master() : -1;
        pollfd fds[2] = {{line, POLLIN, 0}, {stdinOpen ? 0 : -1, POLLIN, 0}};
        // The 10 ms timeout keeps motion updating without input. step uses the real elapsed time,
        // so at 30 deg/s one 10 ms pass moves 30 hundredths.
        poll(fds, 2, 10);
        const double now = NowSeconds();
        head.step(now - last);
        last = now;
        if (vanishPending && (now - started) * 1000 >= vanishAfterMs) {
            vanishPending = false;
            head.vanish();
        }
        // head.master() is checked again because vanish just above may have closed the descriptor
        // that was polled.
        if (line >= 0 && head.master() >= 0 && (fds[0].revents & POLLIN)) {
            head.readLine();
        }
        // POLLHUP is included so the end of standard input is noticed; the read then returns 0 and
        // standard input stops being polled.
        if (stdinOpen && (fds[1].revents & (POLLIN | POLLHUP))) {
            char chunk[512];
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) {
                stdinOpen = false;  // started without a console: run on until a signal
                continue;
            }
            pending.append(chunk, size_t(n));
            size_t end;
            // Only complete lines are run, and a partial line waits in pending. After quit, the
            // remaining lines are not run.
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!head.command(line)) {
                    g_stop = 1;
                    break;
                }
            }
        }
    }
    // Removing the link on the way out leaves no COM entry behind for the station to open.
    head.vanish();
    return 0;
}
