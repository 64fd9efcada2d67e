// station-web: the inspection results for quality and maintenance engineers in a browser (yield,
// NG list, each run's pictures, spectrum and spectrogram), read through a read-only account.

#include "app/ConfigStore.h"
#include "app/StationConfig.h"
#include "app/TerminationWatcher.h"
#include "web/WebService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

// Built-in defaults, used when neither an option nor an environment variable gives a value.
constexpr const char* kDefaultUser = "station_web";
constexpr const char* kDefaultPassword = "7391";
constexpr int kDefaultPort = 8080;

// Prints the message to stderr with the tool's prefix and returns status 1 for main to return.
int Fail(const QString& text) {
    std::fprintf(stderr, "station-web: %s\n", qPrintable(text));
    return 1;
}

QString StationConfigPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' +
           QString::fromUtf8(ConfigStore::kCompanyKey) + QStringLiteral("/acoustic-station.conf");
}

// An empty variable counts as unset, so STATION_WEB_PORT= still gives the fallback. The value is
// decoded in the local 8-bit encoding.
QString FromEnvironment(const char* name, const QString& fallback) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("station-web"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the inspection results to a browser: the overview (today's and this month's runs, "
        "passes, NGs and NG rate per product and vehicle, the daily NG rate of the last 30 days, "
        "the last 50 results), the result list with filters, paging and CSV export, and each "
        "run's pictures, spectrum, spectrogram and verdict with the product's current settings.\n"
        "Defaults come from the station's settings file where it has them (result folder, "
        "network folder, web database server); STATION_WEB_ADDRESS, STATION_WEB_PORT and "
        "STATION_WEB_DB_PASSWORD override the built-in ones."));
    parser.addHelpOption();
    const QCommandLineOption listen("listen", "Address to listen on (default 127.0.0.1).", "addr");
    const QCommandLineOption port("port", "Port to listen on (default 8080; 0 picks a free one).",
                                  "n");
    const QCommandLineOption dbHost(
        "db-host", "Server of the result tables (default 127.0.0.1, the station's own).", "host");
    const QCommandLineOption dbPort("db-port", "Port of the database servers (default 3306).", "n");
    const QCommandLineOption dbUser("db-user", "Read-only account (default station_web).", "user");
    const QCommandLineOption dbPassword("db-password", "Its password.", "password");
    const QCommandLineOption resultsDb(
        "results-database", "Database of t_inspection (default vorn_alpha_v1_ch2).", "name");
    const QCommandLineOption productsHost(
        "products-host",
        "Server of the products and their sensor rows (default: the station's web database "
        "server).",
        "host");
    const QCommandLineOption productsDb(
        "products-database", "Database of t_product and t_sensor (default vorn_web_db_v1).",
        "name");
    const QCommandLineOption resultRoot(
        "result-root",
        "A folder whose pictures and recordings may be served (repeatable; default: the "
        "station's result folder).",
        "dir");
    const QCommandLineOption networkFolder(
        "network-folder", "The station's network picture folder (default: its settings').", "dir");
    const QCommandLineOption stationConfig(
        "station-config", "The station's settings file (default: " + StationConfigPath() + ").",
        "file", StationConfigPath());
    const QCommandLineOption chartScript(
        "chart-script", "chart.js 3 (default: Debian's libjs-chart.js).", "file",
        QStringLiteral("/usr/share/javascript/chart.js/chart.min.js"));
    parser.addOptions({listen, port, dbHost, dbPort, dbUser, dbPassword, resultsDb, productsHost,
                       productsDb, resultRoot, networkFolder, stationConfig, chartScript});
    // process() handles --help and unknown options itself and exits, so only the positional check
    // is left to do here.
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        return Fail(QStringLiteral("takes no arguments (see --help)"));
    }

    // If the station settings file is missing, config keeps its defaults. The result roots,
    // network folder and products host then come only from the options.
    StationConfig config;
    if (QFileInfo::exists(parser.value(stationConfig))) {
        ConfigStore(parser.value(stationConfig)).load(config);
    }

    WebServiceSettings settings;
    // The order of precedence is the option, then the environment variable, then 127.0.0.1. The
    // same order applies to the port and the database password.
    const QString address =
        parser.isSet(listen) ? parser.value(listen)
                             : FromEnvironment("STATION_WEB_ADDRESS", QStringLiteral("127.0.0.1"));
    // setAddress accepts only a literal IPv4 or IPv6 address, so a host name is refused here.
    if (!settings.address.setAddress(address)) {
        return Fail(QStringLiteral("--listen takes an IP address, not \"%1\"").arg(address));
    }
    const QString portText =
        parser.isSet(port) ? parser.value(port)
                           : FromEnvironment("STATION_WEB_PORT", QString::number(kDefaultPort));
    bool ok = false;
    const int portNumber = portText.toInt(&ok);
    // 0 is allowed: the listener then picks a free port, and the bound port is what gets printed
    // below.
    if (!ok || portNumber < 0 || portNumber > 65535) {
        return Fail(QStringLiteral("--port takes 0 … 65535, not \"%1\"").arg(portText));
    }
    settings.port = static_cast<quint16>(portNumber);
    int databasePort = kDatabasePort;
    if (parser.isSet(dbPort)) {
        databasePort = parser.value(dbPort).toInt(&ok);
        if (!ok || databasePort < 1 || databasePort > 65535) {
            return Fail(QStringLiteral("--db-port takes 1 … 65535"));
        }
    }
    const QString user =
        parser.isSet(dbUser) ? parser.value(dbUser) : QString::fromUtf8(kDefaultUser);
    const QString password =
        parser.isSet(dbPassword)
            ? parser.value(dbPassword)
            : FromEnvironment("STATION_WEB_DB_PASSWORD", QString::fromUtf8(kDefaultPassword));
    // The results and products connections share the account, password and port. Only the host and
    // the database differ.
    settings.results = {
        parser.isSet(dbHost) ? parser.value(dbHost) : QStringLiteral("127.0.0.1"), user, password,
        parser.isSet(resultsDb) ? parser.value(resultsDb) : QString::fromUtf8(kLocalDatabaseName),
        databasePort};
    settings.products = {
        parser.isSet(productsHost) ? parser.value(productsHost) : config.Vorn_db_server, user,
        password,
        parser.isSet(productsDb) ? parser.value(productsDb) : QString::fromUtf8(kWebDatabaseName),
        databasePort};
    settings.resultRoots = parser.values(resultRoot);
    // The station's result folder is used only when no --result-root was given and the folder
    // setting is not empty.
    if (settings.resultRoots.isEmpty() && !config.FolderName_Result.isEmpty()) {
        settings.resultRoots.push_back(config.FolderName_Result);
    }
    settings.networkFolder =
        parser.isSet(networkFolder) ? parser.value(networkFolder) : config.FolderName_Network;
    settings.chartScript = parser.value(chartScript);
    // Checked before listening, so a missing chart.js stops the service at start with status 1.
    if (!QFileInfo(settings.chartScript).isReadable()) {
        return Fail(QStringLiteral("chart.js is missing at %1 (Debian: libjs-chart.js)")
                        .arg(settings.chartScript));
    }

    CWebService service(settings);
    const quint16 bound = service.listen();
    // listen() returns the port actually bound, which matters when --port 0 was given; 0 means
    // binding failed.
    if (bound == 0) {
        return Fail(QStringLiteral("cannot listen on %1 port %2").arg(address).arg(settings.port));
    }
    const QString shown = settings.address.protocol() == QAbstractSocket::IPv6Protocol
                              ? '[' + settings.address.toString() + ']'
                              : settings.address.toString();
    std::printf("station-web: listening on http://%s:%u/ (results %s@%s/%s, roots %s)\n",
                qPrintable(shown), bound, qPrintable(user), qPrintable(settings.results.host),
                qPrintable(settings.results.database),
                qPrintable(settings.resultRoots.join(QStringLiteral(", "))));
    // Flushed at once, because stdout going to a pipe or journal would otherwise hold the startup
    // line in its buffer.
    std::fflush(stdout);
    // systemctl stop or Ctrl+C: the pages being answered finish (their statements have time
    // limits), then the service ends with status 0.
    TerminationWatcher termination;
    // The lambda captures nothing. quit() ends the event loop, so app.exec() returns and main
    // returns its status.
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &app, [] {
        std::printf("station-web: stopping\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
