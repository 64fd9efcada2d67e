// Every page of the real station-web program in Debian's chromium, headless, driven through the
// DevTools protocol: the rendered DOM, the charts' elements, the pictures decoded, the CSV's rows,
// and not one console error, failed resource, refused script or dialog on the way.
#include "tests/support/QStringPrinter.h"
#include "tests/support/WaitUntil.h"
#include "tests/web/WebTestData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// One page target of the browser over its DevTools socket.
class DevToolsPage {
  public:
    // Messages with an id are replies and are stored for call(); any other message is an event.
    // The handler is connected before the socket opens, so no early message is lost. This returns
    // false if the socket is not connected within ten seconds.
    bool connect(const QUrl& url) {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains("id")) {
                m_replies[message["id"].toInt()] = message;
                return;
            }
            onEvent(message["method"].toString(), message["params"].toObject());
        });
        m_socket.open(url);
        return WaitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; },
                         10000);
    }

    // Ids count up from 1, so each reply can be matched to its request, and it is erased once
    // read. A timeout or an error reply records a failure without stopping the test; on a timeout
    // the result is an empty object.
    QJsonObject call(const QString& method, const QJsonObject& params = {},
                     int timeout_ms = 10000) {
        const int id = ++m_lastId;
        m_socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}})
                .toJson(QJsonDocument::Compact)));
        if (!WaitUntil([&] { return m_replies.count(id) > 0; }, timeout_ms)) {
            ADD_FAILURE() << method.toStdString() << " got no answer";
            return {};
        }
        const QJsonObject reply = m_replies[id];
        m_replies.erase(id);
        EXPECT_FALSE(reply.contains("error"))
            << method.toStdString() << ": " << QJsonDocument(reply).toJson().toStdString();
        return reply["result"].toObject();
    }

    // The value of an expression (a promise is awaited).
    QJsonValue evaluate(const QString& expression) {
        // returnByValue returns the value itself rather than a handle to a remote object;
        // awaitPromise waits for a promise to settle before answering.
        const QJsonObject result =
            call("Runtime.evaluate",
                 {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
        // A thrown expression only records a failure; the caller still gets whatever value the
        // result holds.
        if (result.contains("exceptionDetails")) {
            ADD_FAILURE()
                << expression.toStdString() << " threw: "
                << QJsonDocument(result["exceptionDetails"].toObject()).toJson().toStdString();
        }
        return result["result"].toObject()["value"];
    }

    // The page turns the value into a JSON string, so nested objects and arrays arrive as one
    // string and are parsed back here. A result that is not an object yields an empty object.
    QJsonObject evaluateJson(const QString& expression) {
        return QJsonDocument::fromJson(
                   evaluate("JSON.stringify(" + expression + ")").toString().toUtf8())
            .object();
    }

    // Loads the page and waits until its script has drawn everything it draws.
    bool open(const QString& url) {
        // The flag is cleared before navigating so that the previous page's load event cannot
        // count. After the load, the test waits for the page script to set data-ready to '1'.
        m_loaded = false;
        call("Page.navigate", {{"url", url}});
        if (!WaitUntil([this] { return m_loaded; }, 10000)) {
            return false;
        }
        return WaitUntil(
            [this] { return evaluate("document.body.dataset.ready === '1'").toBool(); }, 10000);
    }

    QByteArray screenshot() {
        // The protocol returns the PNG as base64 text.
        return QByteArray::fromBase64(
            call("Page.captureScreenshot", {{"format", "png"}})["data"].toString().toLatin1());
    }

    // Problems gathered from events across every page loaded over this connection; the test checks
    // the whole list at the end.
    QStringList problems;

  private:
    // Console errors, assertions and warnings, uncaught exceptions, and log entries at error or
    // warning level all become problems. Dialogs are listed and then accepted, so that a dialog
    // cannot block the page.
    void onEvent(const QString& method, const QJsonObject& params) {
        if (method == QLatin1String("Page.loadEventFired")) {
            m_loaded = true;
        } else if (method == QLatin1String("Runtime.consoleAPICalled")) {
            const QString type = params["type"].toString();
            if (type == QLatin1String("error") || type == QLatin1String("assert") ||
                type == QLatin1String("warning")) {
                problems << "console " + type + ": " +
                                QString::fromUtf8(QJsonDocument(params["args"].toArray()).toJson());
            }
        } else if (method == QLatin1String("Runtime.exceptionThrown")) {
            problems << "exception: " + QString::fromUtf8(QJsonDocument(params).toJson());
        } else if (method == QLatin1String("Log.entryAdded")) {
            const QJsonObject entry = params["entry"].toObject();
            if (entry["level"].toString() == QLatin1String("error") ||
                entry["level"].toString() == QLatin1String("warning")) {
                problems << "log: " + entry["text"].toString() + " " + entry["url"].toString();
            }
        } else if (method == QLatin1String("Page.javascriptDialogOpening")) {
            problems << "dialog: " + params["message"].toString();
            call("Page.handleJavaScriptDialog", {{"accept", true}});
        }
    }

    QWebSocket m_socket;
    int m_lastId = 0;
    std::map<int, QJsonObject> m_replies;
    bool m_loaded = false;
};

// A program this test started, ended when the test ends.
class Program {
  public:
    // Ends the program even when an ASSERT leaves the test early: it asks the program to stop,
    // waits three seconds, then kills it and waits again.
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }
    QProcess process;
};

}  // namespace

TEST(WebBrowserTest, EveryPageRendersItsChartsPicturesAndRowsWithoutAConsoleError) {
    // Looks up the chromium binary on the PATH.
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "Debian's chromium (scripts/packages/web.txt)";
    WebTestData data;

    Program web;
    web.process.setProgram(QStringLiteral(STATION_WEB_PATH));
    // With port 0 the program picks a free port and prints its address on standard output, which
    // is read below.
    web.process.setArguments(
        {"--port", "0", "--db-user", "root", "--db-password", data.resultsProfile().password,
         "--results-database", data.resultsProfile().database, "--products-host", "127.0.0.1",
         "--products-database", data.productsProfile().database, "--result-root", data.resultRoot(),
         "--station-config", "/nonexistent"});
    web.process.start();
    ASSERT_TRUE(web.process.waitForStarted());
    QString listening;
    // Standard output is gathered until a whole line has arrived or the program has exited. If it
    // exits, the address match below fails and shows its standard error instead of waiting out the
    // limit.
    ASSERT_TRUE(WaitUntil(
        [&] {
            listening += QString::fromUtf8(web.process.readAllStandardOutput());
            return listening.contains('\n') || web.process.state() == QProcess::NotRunning;
        },
        10000));
    // Captures the base address without the trailing slash, so paths can be appended to it.
    const QRegularExpressionMatch address =
        QRegularExpression(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)/"))
            .match(listening);
    ASSERT_TRUE(address.hasMatch())
        << listening.toStdString() << web.process.readAllStandardError().toStdString();
    const QString base = address.captured(1);

    QTemporaryDir profile;
    Program browser;
    browser.process.setProgram(chromium);
    browser.process.setArguments(
        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-extensions", "--window-size=1280,1800", "--remote-debugging-port=0",
         "--remote-debugging-address=127.0.0.1", "--user-data-dir=" + profile.path(),
         "about:blank"});
    browser.process.start();
    ASSERT_TRUE(browser.process.waitForStarted());
    // The browser writes its DevTools port into the profile once it listens.
    QString portText;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The port number is the file's first line; the file may not exist yet, so the loop
            // keeps retrying until the limit.
            QFile file(profile.filePath(QStringLiteral("DevToolsActivePort")));
            if (file.open(QIODevice::ReadOnly)) {
                portText = QString::fromLatin1(file.readLine()).trimmed();
            }
            return !portText.isEmpty();
        },
        15000))
        << browser.process.readAllStandardError().toStdString();
    QNetworkAccessManager network;
    // /json/list lists the browser's targets; the first target of type page is the about:blank tab
    // opened at start.
    std::unique_ptr<QNetworkReply> list(
        network.get(QNetworkRequest(QUrl("http://127.0.0.1:" + portText + "/json/list"))));
    ASSERT_TRUE(WaitUntil([&] { return list->isFinished(); }, 5000));
    QUrl pageSocket;
    for (const QJsonValue target : QJsonDocument::fromJson(list->readAll()).array()) {
        if (target["type"].toString() == QLatin1String("page")) {
            pageSocket = QUrl(target["webSocketDebuggerUrl"].toString());
            break;
        }
    }
    ASSERT_TRUE(pageSocket.isValid());
    DevToolsPage page;
    ASSERT_TRUE(page.connect(pageSocket));
    // The browser sends page, runtime and log events only after these domains are enabled; without
    // them, problems would stay empty.
    page.call("Page.enable");
    page.call("Runtime.enable");
    page.call("Log.enable");
    // Screenshots are written only when STATION_WEB_SCREENSHOTS names a folder.
    const QString shots = qEnvironmentVariable("STATION_WEB_SCREENSHOTS");
    const auto keep = [&](const QString& name) {
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QFile file(shots + '/' + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(page.screenshot());
        }
    };
    // The planned runs plus the evidence and outside runs. Both of those are NG and from today,
    // which is why ngInRange starts at 2.
    const int allRuns = static_cast<int>(data.runs().size()) + 2;
    int monthRuns = 2;
    int ngInRange = 2;
    for (const PlannedRun& run : data.runs()) {
        ngInRange += run.ng && run.daysAgo < 30 ? 1 : 0;
    }
    (void)monthRuns;

    // The overview: the rate chart's 30 bars, every row, the hostile product name as text.
    ASSERT_TRUE(page.open(base + '/'));
    // Chart.getChart finds each chart by its canvas id. An inline script count of zero, not
    // counting JSON data blocks, means the page runs only script files it loads. A cell whose text
    // equals the raw tag shows that the name was rendered as text.
    QJsonObject overview = page.evaluateJson(
        "{bars: Chart.getChart('ng-rate-chart').getDatasetMeta(0).data.length,"
        " drawn: document.getElementById('ng-rate-chart').width,"
        " rows: document.querySelectorAll('#last-results tbody tr').length,"
        " scripts: "
        "document.querySelectorAll('script:not([src]):not([type=\"application/json\"])').length,"
        " named: [...document.querySelectorAll('#last-results td')].some("
        "   (td) => td.textContent === '<script>alert(1)</script>'),"
        " products: document.querySelectorAll('#by-product tbody tr').length}");
    EXPECT_EQ(overview["bars"].toInt(), 30);
    EXPECT_GT(overview["drawn"].toInt(), 300);
    EXPECT_EQ(overview["rows"].toInt(), allRuns);
    EXPECT_EQ(overview["scripts"].toInt(), 0);
    EXPECT_TRUE(overview["named"].toBool());
    EXPECT_GE(overview["products"].toInt(), 4);
    keep(QStringLiteral("overview.png"));

    // The NG results of the last 30 days, and their CSV with exactly those rows.
    ASSERT_TRUE(page.open(base + "/results?verdict=ng"));
    const QJsonObject results = page.evaluateJson(
        "{rows: [...document.querySelectorAll('#results tbody tr')].map("
        "   (tr) => tr.cells[0].textContent),"
        " verdicts: [...document.querySelectorAll('#results td.verdict')].map((td) => "
        "td.textContent),"
        " total: document.getElementById('total').textContent}");
    EXPECT_EQ(results["rows"].toArray().size(), ngInRange);
    EXPECT_EQ(results["total"].toString(), QString::number(ngInRange));
    for (const QJsonValue verdict : results["verdicts"].toArray()) {
        EXPECT_EQ(verdict.toString(), QStringLiteral("NG"));
    }
    // Fetches the page's own CSV link, drops the header line, and keeps each line's first field
    // without quotes, so the CSV can be compared to the table's first cells in order.
    const QJsonArray csvRows =
        page.evaluate(
                "fetch(document.getElementById('csv').href).then((r) => r.text()).then("
                "  (t) => t.trim().split('\\r\\n').slice(1).map((l) => "
                "l.split(',')[0].replace(/\"/g, '')))")
            .toArray();
    EXPECT_EQ(csvRows, results["rows"].toArray());
    keep(QStringLiteral("results.png"));

    // The NG run: its pictures decoded, the spectrum with the product's two filter boxes, the
    // spectrogram's cells, and the run judged again.
    ASSERT_TRUE(page.open(base + "/run/" + QString::number(data.evidenceRun())));
    // A picture that has not finished loading reports -1, and one that failed to decode reports a
    // natural width of 0, so only decoded images give their real width.
    const QJsonObject run = page.evaluateJson(
        "{pictures: [...document.images].map((i) => i.complete ? i.naturalWidth : -1),"
        " curve: Chart.getChart('spectrum-chart').getDatasetMeta(0).data.length,"
        " datasets: Chart.getChart('spectrum-chart').data.datasets.length,"
        " cells: Chart.getChart('spectrogram-chart').getDatasetMeta(0).data.length,"
        " rejudged: document.getElementById('rejudged').textContent,"
        " verdict: document.getElementById('verdict').textContent}");
    EXPECT_EQ(run["pictures"].toArray(), QJsonArray({640, 640}));  // NG (Top) and Bottom
    // The spectrum has 1024 points, and three datasets: the curve plus the product's two filter
    // boxes.
    EXPECT_EQ(run["curve"].toInt(), 1024);
    EXPECT_EQ(run["datasets"].toInt(), 3);
    // The spectrogram's cells must fill whole columns of 128, and more than ten columns.
    EXPECT_GT(run["cells"].toInt(), 10 * 128);
    EXPECT_EQ(run["cells"].toInt() % 128, 0);
    EXPECT_TRUE(run["rejudged"].toString().startsWith(QStringLiteral("NG")))
        << run["rejudged"].toString().toStdString();
    EXPECT_EQ(run["verdict"].toString(), QStringLiteral("NG"));
    keep(QStringLiteral("run.png"));

    // A run without files under the roots: no picture requested, no recording read.
    ASSERT_TRUE(page.open(base + "/run/" + QString::number(data.outsideRun())));
    // The outside run's files lie under no root, so its page shows no image and marks the
    // recording as missing.
    EXPECT_EQ(page.evaluate("document.images.length").toInt(), 0);
    EXPECT_TRUE(page.evaluate("!!document.getElementById('no-recording')").toBool());

    EXPECT_TRUE(page.problems.isEmpty()) << page.problems.join('\n').toStdString();

    // A service manager's stop ends the service in order, with status 0.
    web.process.terminate();
    ASSERT_TRUE(web.process.waitForFinished(10000));
    EXPECT_EQ(web.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(web.process.exitCode(), 0);
}
