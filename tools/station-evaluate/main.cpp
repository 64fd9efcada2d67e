// station-evaluate: judges run recordings again with a product's settings, through the station's
// own decoding and evaluation, and sweeps one setting to find where good and bad runs separate.
#include "app/ConfigStore.h"
#include "app/StationConfig.h"
#include "evaluation/EvaluationSettings.h"
#include "evaluation/RecordingEvaluator.h"
#include "evaluation/SweepSeparation.h"
#include "storage/DbProfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

// Exit statuses that match the help text. Status 1 stops the run before anything is judged. Status
// 3 is only set after judging, when a recording fails; every other recording is still judged and
// printed.
constexpr int kExitBadArguments = 1;
constexpr int kExitDamagedRecording = 3;

// One input to judge. The label is what Separates and the margins compare against: it comes from
// --good or --bad when given, otherwise from the folders in its path, and stays Unlabelled when
// neither applies.
struct Recording {
    QString path;
    RecordingLabel label = RecordingLabel::Unlabelled;
};

// Output choices from main. Only JudgeAll reads trace and plainModel; Sweep reads only csv.
// plainModel is 3 unless --model gives 2, and main refuses any other value before this is built.
struct Output {
    bool csv = false;
    bool trace = false;
    int plainModel = 3;
};

// Prints the message to stderr with the tool's prefix and returns status 1, so callers can write
// return Fail(...) in one step.
int Fail(const QString& text) {
    std::fprintf(stderr, "station-evaluate: %s\n", qPrintable(text));
    return kExitBadArguments;
}

// Default for --station-config: acoustic-station.conf in a folder named by
// ConfigStore::kCompanyKey, under the user's generic config location.
QString StationConfigPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
           QString::fromUtf8(ConfigStore::kCompanyKey) + QStringLiteral("/acoustic-station.conf");
}

// Quotes a field only when it holds a comma or a double quote, doubling the quotes inside. For
// example, a,"b becomes "a,""b" and plain text stays as it is.
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + quoted + '"';
}

// The product the recording's header names; empty for a plain capture or a file whose header
// cannot be read (it is judged all the same, and its damage reported).
QString ProductOfRecording(const QString& path) {
    CRunRecordingReader reader;
    return reader.open(path) ? reader.header().productName : QString();
}

// A file, or every .rec file below a folder (sorted). Recordings of other products found in
// folders are left out when `product` is given.
bool AddRecordings(const QString& path, std::optional<RecordingLabel> label, const QString& product,
                   std::vector<Recording>& recordings, int* otherProducts) {
    // Returning false makes main exit with status 1, but only after every path has been tried, so
    // each missing path is reported.
    const QFileInfo info(path);
    if (!info.exists()) {
        std::fprintf(stderr, "station-evaluate: %s does not exist\n", qPrintable(path));
        return false;
    }
    // A file named directly is always taken, whatever product its header names; only files found
    // inside folders are filtered by product. An explicit label overrides the one derived from the
    // folders.
    if (!info.isDir()) {
        recordings.push_back({path, label ? *label : LabelFromFolders(info.absoluteFilePath())});
        return true;
    }
    QStringList files;
    // Finds .rec files in every subfolder. The sort fixes the order across runs, and with it the
    // [n] numbers that Sweep prints for each recording.
    QDirIterator it(path, {QStringLiteral("*.rec")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    for (const QString& file : files) {
        // A file whose header names no product (unreadable, or a plain capture) is kept, so
        // that it is judged or its damage reported rather than left out unseen.
        const QString recorded = ProductOfRecording(file);
        // Worked cases with product "A": a header of "B" is counted and skipped, an empty header
        // is kept, and an empty product (from --all-products) keeps every file.
        if (!product.isEmpty() && !recorded.isEmpty() && recorded != product) {
            // The counter adds up across every call from main, which prints one total of left-out
            // recordings.
            ++*otherProducts;
            continue;
        }
        recordings.push_back(
            {file, label ? *label : LabelFromFolders(QFileInfo(file).absoluteFilePath())});
    }
    return true;
}

// One mark per filter, numbered from 1: O if it was hit, X if not. Hits {2, 0, 1, ...} give "[1]O
// [2]X [3]O ...". The mid(1) drops the space the loop put before the first mark.
QString FilterMarks(const std::array<int, kFilterCount>& hits) {
    QString marks;
    for (int n = 0; n < kFilterCount; ++n) {
        marks += QStringLiteral(" [%1]%2").arg(n + 1).arg(hits[n] > 0 ? 'O' : 'X');
    }
    return marks.mid(1);
}

// An error outranks the ng flag, so a recording that could not be judged is never shown as OK or
// NG.
QString VerdictWord(const RecordingVerdict& verdict) {
    if (!verdict.ok()) {
        return QStringLiteral("error");
    }
    return verdict.ng ? QStringLiteral("NG") : QStringLiteral("OK");
}

void ReportError(const Recording& recording, const RecordingVerdict& verdict) {
    std::fprintf(stderr, "station-evaluate: %s: %s\n", qPrintable(recording.path),
                 qPrintable(verdict.error));
}

// Judges each recording once with the settings' sensor and inspection time, using one evaluator
// for all of them, and prints one row per recording. It returns 3 if any verdict is not ok, else
// 0.
int JudgeAll(const std::vector<Recording>& recordings, const CEvaluationSettings& settings,
             const Output& output) {
    CRecordingEvaluator evaluator;
    int status = 0;
    if (output.csv) {
        std::printf(
            "recording,label,verdict,ng_time_s,peak_db,counted,lpass_limit,spectra,error\n");
    } else {
        std::printf("verdict  ng_time_s  peak_db  counted  spectra  label  recording\n");
    }
    for (const Recording& recording : recordings) {
        // Filled by the callback while EvaluateFile runs. It is only printed with --trace, after
        // the recording's own row.
        std::vector<CountedSpectrum> counted;
        const RecordingVerdict verdict = evaluator.EvaluateFile(
            recording.path, settings.Sensor(), settings.InspectionTime(),
            [&](const CountedSpectrum& spectrum) { counted.push_back(spectrum); },
            output.plainModel);
        // A recording that fails still gets its row, with the verdict "error", and judging goes on
        // to the next one.
        if (!verdict.ok()) {
            status = kExitDamagedRecording;
            ReportError(recording, verdict);
        }
        if (output.csv) {
            std::printf("%s,%s,%s,%.2f,%.1f,%d,%d,%d,%s\n", qPrintable(CsvField(recording.path)),
                        LabelName(recording.label), qPrintable(VerdictWord(verdict)),
                        verdict.ngTime_s, verdict.peakLevel, verdict.counted, verdict.lpassLimit,
                        verdict.spectra, qPrintable(CsvField(verdict.error)));
        } else {
            // The table shows the NG time and peak only for NG verdicts and a dash otherwise. CSV
            // rows write the numbers whatever the verdict.
            const QString ngTime =
                verdict.ng ? QString::number(verdict.ngTime_s, 'f', 2) : QStringLiteral("-");
            const QString peak =
                verdict.ng ? QString::number(verdict.peakLevel, 'f', 1) : QStringLiteral("-");
            std::printf(
                "%-7s  %9s  %7s  %7s  %7d  %-5s  %s\n", qPrintable(VerdictWord(verdict)),
                qPrintable(ngTime), qPrintable(peak),
                qPrintable(QStringLiteral("%1/%2").arg(verdict.counted).arg(verdict.lpassLimit)),
                verdict.spectra, LabelName(recording.label), qPrintable(recording.path));
            // This note is table-only; CSV rows have no column for judgedAsTop.
            if (!verdict.judgedAsTop) {
                std::printf("         not judged: the run was of the \"Bottom\" position\n");
            }
        }
        // In CSV, trace lines start with "# counted" so they can be told apart from the recording
        // rows. In the table, each count is shown against the verdict's L.Pass limit.
        if (output.trace) {
            for (const CountedSpectrum& spectrum : counted) {
                if (output.csv) {
                    std::printf("# counted,%.3f,%d,%s,%.1f\n", spectrum.time_s, spectrum.count,
                                qPrintable(FilterMarks(spectrum.filterHits)), spectrum.peakLevel);
                } else {
                    std::printf("         counted at %.3f s  L.Pass %d/%d  %s  peak %.1f dB\n",
                                spectrum.time_s, spectrum.count, verdict.lpassLimit,
                                qPrintable(FilterMarks(spectrum.filterHits)), spectrum.peakLevel);
                }
            }
        }
    }
    return status;
}

// One line per separating value: how far it is from turning a verdict wrong.
void PrintMargins(std::FILE* out, const SweepSpec& sweep, const std::vector<int>& values,
                  const std::vector<bool>& separating,
                  const std::vector<std::vector<RecordingVerdict>>& verdicts,
                  const std::vector<RecordingLabel>& labels) {
    // A sweep of the all-inspection-levels column measures margins in dB from each recording's NG
    // level. Any other column measures them in sweep values.
    const bool levels = sweep.column == QLatin1String(CEvaluationSettings::kAllInspectionLevels);
    std::fprintf(out, levels ? "margins (a recording's NG level is the highest common inspection "
                               "level that still judges it NG):\n"
                             : "margins (within the sweep: the nearest value at which a bad "
                               "recording turns OK or a good one NG):\n");
    // The NG levels do not depend on the inspection levels: those of the first value serve all.
    std::vector<std::optional<float>> ngLevels;
    // Reads the first value's verdicts, so there must be at least one value. Sweep only calls this
    // when a separating range was found, which means some value was swept.
    for (const RecordingVerdict& verdict : verdicts.front()) {
        ngLevels.push_back(verdict.ngLevel);
    }
    // Of the result, only these fields are used: badIndex and badLevel, plus goodIndex (negative
    // when no good recording is NG at any level) and goodLevel. For example, a bad recording NG up
    // to 72.0 dB with the value 70 prints "2.0 dB above"; a good one NG up to 65.0 prints "5.0 dB
    // below".
    const LevelMargin level = MarginInLevels(ngLevels, labels);
    // Builds the NG flags as ng[value][recording], the same shape as verdicts, which is the form
    // MarginInSweep takes.
    std::vector<std::vector<bool>> ng(values.size());
    for (std::size_t v = 0; v < values.size(); ++v) {
        for (const RecordingVerdict& verdict : verdicts[v]) {
            ng[v].push_back(verdict.ng);
        }
    }
    for (std::size_t v = 0; v < values.size(); ++v) {
        if (!separating[v]) {
            continue;
        }
        QString bad;
        QString good;
        if (levels) {
            bad = QStringLiteral("bad [%1] NG up to %2 dB, %3 dB above")
                      .arg(level.badIndex + 1)
                      .arg(level.badLevel, 0, 'f', 1)
                      .arg(level.badLevel - values[v], 0, 'f', 1);
            good = level.goodIndex < 0 ? QStringLiteral("no good recording is NG at any level")
                                       : QStringLiteral("good [%1] NG up to %2 dB, %3 dB below")
                                             .arg(level.goodIndex + 1)
                                             .arg(level.goodLevel, 0, 'f', 1)
                                             .arg(values[v] - level.goodLevel, 0, 'f', 1);
        } else {
            // Distances are counted in sweep values. If 40 separates and bad [2] turns OK at 55,
            // the line reads "(15 away)". The subtraction is done in long long before llabs, so
            // the direction does not matter.
            const SweepMargin margin = MarginInSweep(values, v, ng, labels);
            bad = margin.badIndex < 0
                      ? QStringLiteral("no bad recording turns OK within the sweep")
                      : QStringLiteral("bad [%1] turns OK at %2 (%3 away)")
                            .arg(margin.badIndex + 1)
                            .arg(margin.badTurnsAt)
                            .arg(std::llabs(static_cast<long long>(margin.badTurnsAt) - values[v]));
            good =
                margin.goodIndex < 0
                    ? QStringLiteral("no good recording turns NG within the sweep")
                    : QStringLiteral("good [%1] turns NG at %2 (%3 away)")
                          .arg(margin.goodIndex + 1)
                          .arg(margin.goodTurnsAt)
                          .arg(std::llabs(static_cast<long long>(margin.goodTurnsAt) - values[v]));
        }
        std::fprintf(out, "  %s = %d: %s; %s\n", qPrintable(sweep.column), values[v],
                     qPrintable(bad), qPrintable(good));
    }
}

// Builds one JudgingSettings per swept value, then reads each recording once and judges it for all
// values. It prints a grid of values by recordings, marks the values where Separates holds, and
// ends with a summary. It returns 3 if any recording fails.
int Sweep(const std::vector<Recording>& recordings, const CEvaluationSettings& base,
          const SweepSpec& sweep, const Output& output) {
    const std::vector<int> values = sweep.Values();
    std::vector<RecordingLabel> labels;
    for (const Recording& recording : recordings) {
        labels.push_back(recording.label);
    }
    // Progress goes to stderr, and only when stderr is a terminal and the output is not CSV.
    // Redirected logs and spreadsheets then get no carriage-return lines.
    const bool showProgress = !output.csv && isatty(STDERR_FILENO);
    if (output.csv) {
        std::printf("column,value,recording,label,verdict,ng_time_s,peak_db,separates\n");
    } else {
        std::printf("recordings:\n");
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            std::printf("  [%zu] %-4s %s\n", i + 1, LabelName(recordings[i].label),
                        qPrintable(recordings[i].path));
        }
        // A negative field width pads on the right. The column name takes 26 characters and each
        // [n] takes 5, which lines up with the value rows printed below.
        QString header = QStringLiteral("%1").arg(sweep.column, -26);
        for (std::size_t i = 0; i < recordings.size(); ++i) {
            header += QStringLiteral(" %1").arg(QStringLiteral("[%1]").arg(i + 1), -5);
        }
        std::printf("%s separates\n", qPrintable(header));
    }
    std::vector<JudgingSettings> judging;
    for (const int value : values) {
        CEvaluationSettings settings = base;
        QString error;
        // The error is not checked here because main has already tried every value of this sweep
        // on a copy of the settings and refused the run if any was rejected.
        settings.Set(sweep.column, QString::number(value), &error);
        judging.push_back({settings.Sensor(), settings.InspectionTime()});
    }
    // Recording by recording, each read once for several values, so that one recording at a
    // time is read and memory does not grow with its length.
    CRecordingEvaluator evaluator;
    std::vector<std::vector<RecordingVerdict>> verdicts(values.size());
    int status = 0;
    for (std::size_t r = 0; r < recordings.size(); ++r) {
        if (showProgress) {
            std::fprintf(stderr, "\rsweep: recording %zu of %zu...", r + 1, recordings.size());
        }
        // Returns one verdict per entry of judging, in the same order. judged[v] is appended to
        // verdicts[v], so verdicts ends up indexed [value][recording].
        const std::vector<RecordingVerdict> judged =
            evaluator.EvaluateFile(recordings[r].path, judging);
        for (std::size_t v = 0; v < values.size(); ++v) {
            verdicts[v].push_back(judged[v]);
        }
        // Each recording is read once for all values, so a failure is reported once, from the
        // first verdict, rather than once per value.
        if (!judged.front().ok()) {
            status = kExitDamagedRecording;
            ReportError(recordings[r], judged.front());
        }
    }
    if (showProgress) {
        // The carriage return goes back to the start of the line, and ESC[K clears the progress
        // text so the summary starts on a clean line.
        std::fprintf(stderr, "\r\033[K");
    }
    std::vector<bool> separating;
    for (std::size_t v = 0; v < values.size(); ++v) {
        std::vector<bool> ng;
        for (const RecordingVerdict& verdict : verdicts[v]) {
            ng.push_back(verdict.ng);
        }
        const bool separates = Separates(ng, labels);
        separating.push_back(separates);
        if (output.csv) {
            for (std::size_t i = 0; i < recordings.size(); ++i) {
                std::printf("%s,%d,%s,%s,%s,%.2f,%.1f,%s\n", qPrintable(sweep.column), values[v],
                            qPrintable(CsvField(recordings[i].path)), LabelName(labels[i]),
                            qPrintable(VerdictWord(verdicts[v][i])), verdicts[v][i].ngTime_s,
                            verdicts[v][i].peakLevel, separates ? "yes" : "no");
            }
        } else {
            // Each value row uses the same 26 and 5 character widths as the header.
            QString line = QStringLiteral("%1").arg(QString::number(values[v]), -26);
            for (const RecordingVerdict& verdict : verdicts[v]) {
                line += QStringLiteral(" %1").arg(VerdictWord(verdict), -5);
            }
            std::printf("%s %s\n", qPrintable(line), separates ? "yes" : "");
        }
    }
    const QString ranges = SeparatingRanges(values, separating);
    // Both kinds of label are needed before anything can separate. With only good or only bad
    // recordings, the summary explains this instead of printing a range.
    const bool labelled = std::count(labels.begin(), labels.end(), RecordingLabel::Good) > 0 &&
                          std::count(labels.begin(), labels.end(), RecordingLabel::Bad) > 0;
    // In CSV mode the summary and margins go to stderr, so stdout holds only data rows.
    std::FILE* summary = output.csv ? stderr : stdout;
    if (!labelled) {
        std::fprintf(summary,
                     "no separating range: the sweep needs good and bad recordings (a PASS or NG "
                     "folder, or --good and --bad)\n");
    } else if (ranges.isEmpty()) {
        std::fprintf(summary,
                     "no value of %s in %d..%d separates the good from the bad recordings\n",
                     qPrintable(sweep.column), sweep.from, sweep.to);
    } else {
        std::fprintf(summary, "separating range: %s = %s\n", qPrintable(sweep.column),
                     qPrintable(ranges));
        // A separating first or last value means the range may go on past the ends of the sweep.
        if (separating.front() || separating.back()) {
            std::fprintf(summary,
                         "(an end marked \"or less\" or \"or more\" is where the sweep "
                         "stopped: values beyond it were not tried)\n");
        }
        PrintMargins(summary, sweep, values, separating, verdicts, labels);
    }
    return status;
}

}  // namespace

// Loads the settings from the bridge database or a file, applies --set, checks --sweep, and
// optionally writes the settings. It then gathers and labels the recordings and either judges them
// once or sweeps one column.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Qt takes the session's locale; the tables and CSV rows always write "1.10", never "1,10".
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName(QStringLiteral("station-evaluate"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Judges run recordings of the station again, through the station's own decoding and\n"
        "evaluation (spot check, inspection area, focus window, L.Pass limit), with a product's\n"
        "settings from the bridge database or from a settings file, and prints per recording\n"
        "the verdict, the NG time and the peak level as the station records them.\n"
        "A recording in a PASS folder is labelled good, one in an NG folder bad; --good and\n"
        "--bad label others. A folder stands for every .rec file below it.\n"
        "A file without the recording header is read as a plain capture (camera-sim\n"
        "--record): it has no arrival times, so all of it is judged at run time 0, as the\n"
        "camera model of --model.\n"
        "--set and --sweep take each column's range (an inspection time of 1..3600 s, levels\n"
        "of 0..130 dB, frequencies of 0..100000 Hz, ...); a value outside it is refused.\n"
        "Recordings are read piece by piece, compressed or not: the memory needed does not\n"
        "grow with their length.\n"
        "Exit status: 0 judged, 1 bad arguments or settings, 3 a recording unreadable,\n"
        "damaged, empty or without a whole camera message (the others are still judged)."));
    parser.addHelpOption();
    const QCommandLineOption product("product",
                                     "Settings of this product from the bridge database.", "name");
    const QCommandLineOption settingsFile("settings",
                                          "Settings from this file (column=value lines).", "file");
    const QCommandLineOption writeSettings(
        "write-settings", "Write the settings in force (after --set) to this file.", "file");
    const QCommandLineOption dbHost(
        "db-host", "Bridge database server (default: the station's configured one).", "host");
    const QCommandLineOption dbPassword("db-password", "Bridge database password.", "password");
    const QCommandLineOption stationConfig(
        "station-config", "The station's settings file to take the bridge server from.", "file",
        StationConfigPath());
    const QCommandLineOption set(
        "set",
        "Override one column (repeatable). inspection_level=N sets all five filters' "
        "inspection levels; time=N the inspection time.",
        "column=value");
    const QCommandLineOption sweep(
        "sweep",
        "Judge every recording for every value of a column and print the values that separate "
        "the good recordings from the bad ones.",
        "column=FROM..TO:STEP");
    const QCommandLineOption good("good", "A good recording (or a folder of them).", "path");
    const QCommandLineOption bad("bad", "A bad recording (or a folder of them).", "path");
    const QCommandLineOption allProducts(
        "all-products", "Take every recording found in folders, not only the settings' product's.");
    const QCommandLineOption trace("trace", "Print each spectrum that counted towards L.Pass.");
    const QCommandLineOption csv("csv", "Comma-separated output for spreadsheets.");
    const QCommandLineOption model("model", "Camera model of plain captures (2 or 3, default 3).",
                                   "model", QStringLiteral("3"));
    parser.addOptions({product, settingsFile, writeSettings, dbHost, dbPassword, stationConfig, set,
                       sweep, good, bad, allProducts, trace, csv, model});
    parser.addPositionalArgument(QStringLiteral("recordings"),
                                 QStringLiteral("Run recordings (.rec) or folders of them."),
                                 QStringLiteral("[RECORDING...]"));
    // parse() is used rather than process(), so an argument error goes through Fail and exits with
    // the documented status 1.
    if (!parser.parse(QCoreApplication::arguments())) {
        return Fail(parser.errorText());
    }
    // parse() does not act on --help itself, so the help text is printed here with status 0.
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }

    std::optional<CEvaluationSettings> settings;
    QString error;
    // Exactly one source of settings is needed: giving both or neither is refused.
    if (parser.isSet(product) == parser.isSet(settingsFile)) {
        return Fail(
            QStringLiteral("give the settings with either --product or --settings (see --help)"));
    }
    if (parser.isSet(product)) {
        StationConfig config;
        // A missing station settings file is not an error: config keeps its defaults, and
        // --db-host and --db-password take their place when given.
        if (QFileInfo::exists(parser.value(stationConfig))) {
            ConfigStore(parser.value(stationConfig)).load(config);
        }
        const QString host = parser.isSet(dbHost) ? parser.value(dbHost) : config.Bridge_db_server;
        const QString password =
            parser.isSet(dbPassword) ? parser.value(dbPassword) : config.Bridge_db_server_pw;
        settings = CEvaluationSettings::Load(BridgeDbProfile(host, password), parser.value(product),
                                             &error);
    } else {
        settings = CEvaluationSettings::ReadFile(parser.value(settingsFile), &error);
    }
    if (!settings) {
        return Fail(error);
    }
    // Assignments are applied in the order given, so a later --set of the same column wins. They
    // take effect before the sweep check and before --write-settings.
    for (const QString& assignment : parser.values(set)) {
        if (!settings->SetAssignment(assignment, &error)) {
            return Fail(QStringLiteral("--set %1: %2").arg(assignment, error));
        }
    }
    std::optional<SweepSpec> sweepSpec;
    if (parser.isSet(sweep)) {
        sweepSpec = ParseSweep(parser.value(sweep), &error);
        if (!sweepSpec) {
            return Fail(QStringLiteral("--sweep: %1").arg(error));
        }
        // Every value, so that a sweep never judges by a setting outside its column's range.
        CEvaluationSettings probe = *settings;
        for (const int value : sweepSpec->Values()) {
            if (!probe.Set(sweepSpec->column, QString::number(value), &error)) {
                return Fail(QStringLiteral("--sweep: %1").arg(error));
            }
        }
    }
    // The file is written before any recordings are gathered, so --write-settings with no
    // recordings ends at the empty check with status 0.
    if (parser.isSet(writeSettings)) {
        if (!settings->WriteFile(parser.value(writeSettings), &error)) {
            return Fail(error);
        }
    }

    // An empty product turns off product filtering in AddRecordings.
    const QString onlyProduct = parser.isSet(allProducts) ? QString() : settings->ProductName();
    std::vector<Recording> recordings;
    int otherProducts = 0;
    bool found = true;
    for (const QString& path : parser.positionalArguments()) {
        // The &= keeps going after a missing path, so every missing path is reported before the
        // exit with status 1.
        found &= AddRecordings(path, std::nullopt, onlyProduct, recordings, &otherProducts);
    }
    for (const QString& path : parser.values(good)) {
        found &= AddRecordings(path, RecordingLabel::Good, onlyProduct, recordings, &otherProducts);
    }
    for (const QString& path : parser.values(bad)) {
        found &= AddRecordings(path, RecordingLabel::Bad, onlyProduct, recordings, &otherProducts);
    }
    if (!found) {
        return kExitBadArguments;
    }
    if (otherProducts > 0) {
        std::fprintf(stderr,
                     "station-evaluate: %d recordings of other products left out (--all-products "
                     "takes them)\n",
                     otherProducts);
    }
    if (recordings.empty()) {
        if (parser.isSet(writeSettings)) {
            return 0;
        }
        return Fail(QStringLiteral("no recordings to judge (see --help)"));
    }

    // toInt gives 0 for text that is not a number, and the check below refuses that along with
    // everything except 2 and 3.
    const int plainModel = parser.value(model).toInt();
    if (plainModel != 2 && plainModel != 3) {
        return Fail(QStringLiteral("--model takes 2 or 3"));
    }
    const Output output{parser.isSet(csv), parser.isSet(trace), plainModel};
    const SensorSettings sensor = settings->Sensor();
    // The settings line appears only in table mode, so CSV output starts with its header row.
    if (!output.csv) {
        std::printf(
            "settings: product %s, inspection time %d s, inspection mode %d, L.Pass limit %d, "
            "focus window %.1f..%.1f s\n",
            qPrintable(settings->ProductName()), settings->InspectionTime(), sensor.inspection_mode,
            sensor.lpass_limit, sensor.initial_exception_time, sensor.focus_time);
    }
    return sweepSpec ? Sweep(recordings, *settings, *sweepSpec, output)
                     : JudgeAll(recordings, *settings, output);
}
