/*
 * Turns one typed console line into a ConsoleCommand: text to send to the station, a local action
 * (close, pause reads, quit, help), or Invalid with a message for the user. The kForms table
 * drives the name lookup, the word-count checks, the usage lines and the help text, but each
 * command also needs its own branch in parse. A form without a branch falls through to Help. The
 * parser keeps the mission id of the last accepted start and uses it, like m_ugvName, as the
 * default when an optional argument is left out.
 */
#include "tools/control-sim/ConsoleCommand.h"

#include "tools/control-sim/ControlCommandText.h"

#include <QStringList>

#include <optional>

namespace {

// One console command: minArguments and maxArguments count the words after the name, and sends is
// only the right-hand column of the help text.
struct Form {
    const char* name;
    const char* arguments;
    int minArguments;
    int maxArguments;  // -1: the rest of the line
    const char* sends;
};

// The one list behind parsing, the usage messages and the help text.
constexpr Form kForms[] = {
    {"start", "ENGINE IID MISSION [SENSOR_INDEX]", 3, 4,
     "INSPECTION_START (SENSOR_INDEX 0 = top, the default)"},
    {"stop", "[MISSION]", 0, 1, "INSPECTION_STOP"},
    {"pan", "N [MISSION]", 1, 2, "SET_PAN"},
    {"tilt", "N [MISSION]", 1, 2, "SET_TILT"},
    {"pantilt", "P T [MISSION]", 2, 3, "SET_PAN_TILT"},
    {"get-pan", "[MISSION]", 0, 1, "GET_PAN"},
    {"get-tilt", "[MISSION]", 0, 1, "GET_TILT"},
    {"get-pantilt", "[MISSION]", 0, 1, "GET_PAN_TILT"},
    {"up", "", 0, 0, "TILT_UP"},
    {"down", "", 0, 0, "TILT_DOWN"},
    {"left", "", 0, 0, "PAN_LEFT"},
    {"right", "", 0, 0, "PAN_RIGHT"},
    {"halt", "[MISSION]", 0, 1, "PAN_TILT_STOP"},
    {"init", "", 0, 0, "INIT_PAN_TILT"},
    {"sync-response", "", 0, 0, "EQUIPMENT_ENGINE_DB_SYNC_RESPONSE"},
    {"ugv", "CODE [NAME]", 1, -1,
     "UGV_INFOR_RESPONSE (NAME: the rest of the line, else --ugv-name)"},
    {"raw", "XML", 1, -1, "the rest of the line, as it is"},
    {"close", "", 0, 0, "drops the station's connection"},
    {"pause-reads", "SECONDS", 1, 1,
     "reads nothing from the station for that long (0: read again now); its frames wait in the "
     "socket buffers"},
    {"quit", "", 0, 0,
     "half-closes the link, logs what the station still sends (3 s at most), "
     "ends"},
    {"help", "", 0, 0, "this list"},
};

// Linear, case-sensitive exact match on the name, so "Pan" is unknown; nullptr for any name not in
// kForms.
const Form* FindForm(const QString& name) {
    for (const Form& form : kForms) {
        if (name == QLatin1String(form.name)) {
            return &form;
        }
    }
    return nullptr;
}

// Name plus argument pattern, e.g. "pan N [MISSION]"; forms with no arguments give the bare name
// ("up") with no trailing space.
QString Synopsis(const Form& form) {
    QString text = QString::fromLatin1(form.name);
    if (*form.arguments != '\0') {
        text += u' ' + QString::fromLatin1(form.arguments);
    }
    return text;
}

// Words split on white space; a double-quoted word keeps its spaces. Nothing when a quote is open.
std::optional<QStringList> Words(const QString& line) {
    // A quote opens a word even when nothing follows it, so "" yields an empty word, and quotes
    // inside a word join its parts: ab"c d"e becomes the single word "abc de".
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (const QChar c : line) {
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord) {
                words << word;
                word.clear();
                inWord = false;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    // An unclosed quote gives nothing rather than a guessed word list; parse turns that into its
    // own error message.
    if (quoted) {
        return std::nullopt;
    }
    if (inWord) {
        words << word;
    }
    return words;
}

ConsoleCommand Invalid(const QString& text) {
    return {ConsoleCommand::Invalid, text};
}

ConsoleCommand Send(const QString& text) {
    return {ConsoleCommand::Send, text};
}

// Longer than any pause a test or a person wants, and still a valid timer interval.
constexpr double kMaxPauseSeconds = 3600;

bool IsNumber(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value == value;
}

}  // namespace

// Blank or white-space-only lines give a default-constructed command; the name runs up to the
// first white space and the rest is argument text.
ConsoleCommand ConsoleCommandParser::parse(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty()) {
        return {};
    }
    qsizetype nameEnd = 0;
    while (nameEnd < trimmed.size() && !trimmed[nameEnd].isSpace()) {
        ++nameEnd;
    }
    const QString name = trimmed.left(nameEnd);
    const Form* form = FindForm(name);
    if (form == nullptr) {
        return Invalid(
            QStringLiteral("unknown command '%1' ('help' lists the commands)").arg(name));
    }
    const QString usage = QStringLiteral("usage: ") + Synopsis(*form);
    // raw is handled before word splitting so its quotes and spacing are not stripped; only the
    // outer white space goes.
    if (name == QLatin1String("raw")) {
        // The XML goes out byte for byte, quotes and spacing included.
        const QString xml = trimmed.mid(nameEnd).trimmed();
        return xml.isEmpty() ? Invalid(usage) : Send(xml);
    }
    const std::optional<QStringList> words = Words(trimmed.mid(nameEnd));
    if (!words) {
        return Invalid(QStringLiteral("a double quote is not closed"));
    }
    const QStringList& args = *words;
    // maxArguments -1 means no upper bound, as for ugv and raw; the counts come straight from
    // kForms.
    if (args.size() < form->minArguments ||
        (form->maxArguments >= 0 && args.size() > form->maxArguments)) {
        return Invalid(usage);
    }
    // A left-out MISSION falls back to the mission id of the last accepted start, which is empty
    // before any start.
    const auto mission = [&](qsizetype index) {
        return index < args.size() ? args[index] : m_missionId;
    };
    // Checks only the first count words; the optional MISSION word is not required to be numeric.
    const auto numbers = [&](qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            if (!IsNumber(args[i])) {
                return false;
            }
        }
        return true;
    };

    // Example: "start E1 7 M5 1" gives engine E1, IID 7, mission M5, sensor index 1. m_missionId
    // changes only after both checks pass, so a rejected start keeps the previous mission.
    if (name == QLatin1String("start")) {
        bool idOk = false;
        const int inspectionId = args[1].toInt(&idOk);
        if (!idOk) {
            return Invalid(QStringLiteral("IID '%1' is not a whole number; ").arg(args[1]) + usage);
        }
        int sensorIndex = 0;
        if (args.size() > 3) {
            bool sensorOk = false;
            sensorIndex = args[3].toInt(&sensorOk);
            if (!sensorOk || sensorIndex < 0) {
                return Invalid(QStringLiteral("SENSOR_INDEX '%1' is not 0 or more; ").arg(args[3]) +
                               usage);
            }
        }
        m_missionId = args[2];
        return Send(
            ControlCommandText::InspectionStart(inspectionId, args[0], sensorIndex, m_missionId));
    }
    if (name == QLatin1String("stop")) {
        return Send(ControlCommandText::InspectionStop(mission(0)));
    }
    // The number goes out as the text typed, not the parsed value, so "1.50" stays "1.50".
    if (name == QLatin1String("pan") || name == QLatin1String("tilt")) {
        if (!numbers(1)) {
            return Invalid(QStringLiteral("'%1' is not a number; ").arg(args[0]) + usage);
        }
        return Send(name == QLatin1String("pan")
                        ? ControlCommandText::SetPan(args[0], mission(1))
                        : ControlCommandText::SetTilt(args[0], mission(1)));
    }
    if (name == QLatin1String("pantilt")) {
        if (!numbers(2)) {
            return Invalid(QStringLiteral("P and T are numbers; ") + usage);
        }
        return Send(ControlCommandText::SetPanTilt(args[0], args[1], mission(2)));
    }
    if (name == QLatin1String("get-pan")) {
        return Send(ControlCommandText::GetPan(mission(0)));
    }
    if (name == QLatin1String("get-tilt")) {
        return Send(ControlCommandText::GetTilt(mission(0)));
    }
    if (name == QLatin1String("get-pantilt")) {
        return Send(ControlCommandText::GetPanTilt(mission(0)));
    }
    if (name == QLatin1String("up")) {
        return Send(ControlCommandText::TiltUp());
    }
    if (name == QLatin1String("down")) {
        return Send(ControlCommandText::TiltDown());
    }
    if (name == QLatin1String("left")) {
        return Send(ControlCommandText::PanLeft());
    }
    if (name == QLatin1String("right")) {
        return Send(ControlCommandText::PanRight());
    }
    if (name == QLatin1String("halt")) {
        return Send(ControlCommandText::PanTiltStop(mission(0)));
    }
    if (name == QLatin1String("init")) {
        return Send(ControlCommandText::InitPanTilt());
    }
    if (name == QLatin1String("sync-response")) {
        return Send(ControlCommandText::EngineDbSyncResponse());
    }
    if (name == QLatin1String("ugv")) {
        // The name words are rejoined with single spaces, so "ugv 12 Rover   One" sends "Rover
        // One"; quotes keep inner spacing.
        const QString ugvName = args.size() > 1 ? args.mid(1).join(u' ') : m_ugvName;
        return Send(ControlCommandText::UgvInforResponse(args[0], ugvName));
    }
    if (name == QLatin1String("close")) {
        return {ConsoleCommand::Close, {}};
    }
    if (name == QLatin1String("pause-reads")) {
        bool ok = false;
        const double seconds = args[0].toDouble(&ok);
        // The negated range test also rejects NaN, since every comparison with NaN is false; 4000
        // or -1 fail with the limits in the message.
        if (!ok || !(seconds >= 0 && seconds <= kMaxPauseSeconds)) {
            return Invalid(
                QStringLiteral("'%1' is not 0 to %2 seconds; ").arg(args[0]).arg(kMaxPauseSeconds) +
                usage);
        }
        return {ConsoleCommand::PauseReads, {}, seconds};
    }
    if (name == QLatin1String("quit")) {
        return {ConsoleCommand::Quit, {}};
    }
    // Reached by "help", and also by any kForms entry that has no branch above.
    return {ConsoleCommand::Help, {}};
}

// Two fixed intro lines, then one line per form: arg(..., -40) left-aligns the synopsis in a
// 40-character column, and longer ones are not cut off.
QString ConsoleCommandParser::HelpText() {
    QStringList lines;
    lines << QStringLiteral(
                 "Commands on standard input, one a line. MISSION left out: the mission id of the")
          << QStringLiteral(
                 "last start (empty before one). An argument with spaces goes in double quotes.");
    for (const Form& form : kForms) {
        lines << QStringLiteral("  %1 %2")
                     .arg(Synopsis(form), -40)
                     .arg(QString::fromLatin1(form.sends));
    }
    return lines.join(u'\n');
}
