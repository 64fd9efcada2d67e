// station-web over HTTP on loopback: the status of every kind of address, the files a run may
// serve and those it may not, the evidence of a recording, and a database that is away.
#include "tests/support/QStringPrinter.h"
#include "tests/support/WaitUntil.h"
#include "tests/web/WebTestData.h"
#include "web/WebService.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps the parts of one HTTP response that the tests check. status stays 0 when the reply carries
// no HTTP status, for example after a timeout.
struct Reply {
    int status = 0;
    QByteArray type;
    QByteArray policy;
    QByteArray body;
};

class WebServiceTest : public ::testing::Test {
  protected:
    // One WebTestData serves the whole suite: the scratch databases and files are built once,
    // shared by every test, and dropped in TearDownTestSuite.
    static void SetUpTestSuite() { s_data = new WebTestData; }
    static void TearDownTestSuite() {
        delete s_data;
        s_data = nullptr;
    }

    // Both profiles point at the scratch databases. The single result root holds the evidence
    // run's files, so the outside run's files lie beyond every root. The tests use the port that
    // listen() returns.
    static WebServiceSettings Settings() {
        WebServiceSettings settings;
        settings.results = s_data->resultsProfile();
        settings.products = s_data->productsProfile();
        settings.resultRoots = {s_data->resultRoot()};
        settings.port = 0;
        return settings;
    }

    // The path is appended to the loopback address as written, so it must begin with '/' and can
    // carry percent-escapes. On timeout the expectation fails, but the reply is still read, so a
    // missing status also shows up as a failed status check.
    Reply get(quint16 port, const QString& path, int timeout_ms = 8000) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        EXPECT_TRUE(WaitUntil([&] { return reply->isFinished(); }, timeout_ms))
            << path.toStdString();
        Reply out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        out.policy = reply->rawHeader("Content-Security-Policy");
        out.body = reply->readAll();
        return out;
    }

    static WebTestData* s_data;
    QNetworkAccessManager m_network;
};

WebTestData* WebServiceTest::s_data = nullptr;

}  // namespace

// Each case pairs an address with its expected status and Content-Type prefix. Addresses cover bad
// query values, injection-like run numbers, path traversal, runs with no row, and runs whose files
// lie outside the root.
TEST_F(WebServiceTest, EveryAddressGetsItsStatus) {
    CWebService service(Settings());
    const quint16 port = service.listen();
    ASSERT_NE(port, 0);
    const QString run = QString::number(s_data->evidenceRun());
    const QString outside = QString::number(s_data->outsideRun());
    const struct {
        QString path;
        int status;
        const char* type;
    } cases[] = {
        {"/", 200, "text/html"},
        {"/?x=1", 400, "text/html"},
        {"/results", 200, "text/html"},
        {"/results?verdict=ng&product=%3Cscript%3E", 200, "text/html"},
        {"/results?from=yesterday", 400, "text/html"},
        {"/results?page=0", 400, "text/html"},
        {"/results.csv?verdict=ng", 200, "text/csv"},
        {"/results.csv?to=2020-01-01&from=2021-01-01", 400, "text/html"},
        {"/run/" + run, 200, "text/html"},
        {"/run/0", 400, "text/html"},
        {"/run/1%27%20OR%201=1", 400, "text/html"},
        {"/run/999999999", 404, "text/html"},
        {"/run/" + run + "/picture/ng", 200, "image/jpeg"},
        {"/run/" + run + "/picture/bottom", 200, "image/jpeg"},
        {"/run/" + run + "/picture/top", 404, "text/html"},  // an NG run keeps its Top as NG
        {"/run/" + run + "/picture/..%2F..%2Fetc%2Fpasswd", 404, "text/html"},
        {"/run/" + outside + "/picture/ng", 404, "text/html"},
        {"/run/" + outside + "/picture/bottom", 404, "text/html"},
        {"/run/" + outside + "/evidence.json", 404, "text/html"},
        {"/static/chart.min.js", 200, "text/javascript"},
        {"/static/station-web.js", 200, "text/javascript"},
        {"/static/../WebService.cpp", 404, "text/html"},
        {"/etc/passwd", 404, "text/html"},
    };
    // The type is matched by prefix, so a charset suffix still passes. Every HTML reply, error
    // pages included, must carry a Content-Security-Policy with script-src 'self'.
    for (const auto& c : cases) {
        const Reply reply = get(port, c.path);
        EXPECT_EQ(reply.status, c.status)
            << c.path.toStdString() << ": " << reply.body.left(300).toStdString();
        EXPECT_TRUE(reply.type.startsWith(c.type))
            << c.path.toStdString() << ": " << reply.type.toStdString();
        if (reply.type.startsWith("text/html")) {
            EXPECT_TRUE(reply.policy.contains("script-src 'self'")) << c.path.toStdString();
        }
    }
    // The NG picture must come back byte for byte as WebTestData wrote it.
    QFile picture(s_data->ngPicturePath());
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    EXPECT_EQ(get(port, "/run/" + run + "/picture/ng").body, picture.readAll());
    // The run page shows only the pictures it can serve.
    const QByteArray page = get(port, "/run/" + outside).body;
    // The outside run's page must not link the picture it refuses to serve, and it shows the
    // no-recording marker instead.
    EXPECT_FALSE(page.contains("/picture/ng\""));
    EXPECT_TRUE(page.contains("id=\"no-recording\""));
}

// The evidence endpoint decodes the run's recording. It must give a 1024-bin spectrum at the
// stored NG time of 1.5 s, a grid of 128 values per column time over more than ten columns, and
// the product's two filters.
TEST_F(WebServiceTest, RecordingGivesTheNgSpectrumTheBoxesAndTheVerdictAgain) {
    CWebService service(Settings());
    const quint16 port = service.listen();
    ASSERT_NE(port, 0);
    const Reply reply =
        get(port, QStringLiteral("/run/%1/evidence.json").arg(s_data->evidenceRun()));
    ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    const QJsonObject e = QJsonDocument::fromJson(reply.body).object();
    EXPECT_EQ(e["error"].toString(), QString());
    EXPECT_EQ(e["moment"].toArray().size(), 1024);
    EXPECT_NEAR(e["momentTime"].toDouble(), 1.5, 0.1);
    EXPECT_GT(e["binHz"].toDouble(), 0.0);
    EXPECT_EQ(e["grid"].toArray().size(), e["columnTimes"].toArray().size() * 128);
    EXPECT_GT(e["columnTimes"].toArray().size(), 10);
    // The synthetic defect tone (5 … 8 kHz) is loud in the NG-moment spectrum.
    const QJsonArray moment = e["moment"].toArray();
    // The spectrum bin holding 6 kHz is 6000 divided by the bin width. If binHz were 25, the bin
    // would be 240.
    const int toneBin = static_cast<int>(6000.0 / e["binHz"].toDouble());
    EXPECT_GT(moment[toneBin].toDouble(), 70.0);
    const QJsonArray filters = e["filters"].toArray();
    ASSERT_EQ(filters.size(), 2);
    // The first filter's lower edge of 5000 Hz and its level of 75 come from the judged settings
    // that WebTestData stored for the evidence product.
    EXPECT_EQ(filters[0].toObject()["minHz"].toInt(), 5000);
    EXPECT_EQ(filters[0].toObject()["inspectionLevel"].toInt(), 75);
    // The recording judged again must yield NG without an error and from at least one spectrum.
    const QJsonObject again = e["rejudged"].toObject();
    EXPECT_EQ(again["error"].toString(), QString());
    EXPECT_TRUE(again["ng"].toBool());
    EXPECT_GT(again["spectra"].toInt(), 0);
}

// Only the results profile is made unreachable. Every address that needs the database, the picture
// route included, must answer 503 with the fixed message text within 4 s, well inside the 8 s wait
// of get().
TEST_F(WebServiceTest, ADatabaseThatIsAwayGivesA503PageWithinSeconds) {
    WebServiceSettings settings = Settings();
    settings.results = UnreachableProfile(settings.results);
    CWebService service(settings);
    const quint16 port = service.listen();
    ASSERT_NE(port, 0);
    for (const QString& path :
         {QStringLiteral("/"), QStringLiteral("/results"), QStringLiteral("/results.csv"),
          QStringLiteral("/run/1"), QStringLiteral("/run/1/picture/ng")}) {
        QElapsedTimer clock;
        clock.start();
        const Reply reply = get(port, path);
        EXPECT_EQ(reply.status, 503) << path.toStdString();
        EXPECT_LT(clock.elapsed(), 4000) << path.toStdString();
        EXPECT_TRUE(reply.body.contains("데이터베이스에 연결할 수 없습니다")) << path.toStdString();
    }
    // A bad parameter is told as such before any connection is tried.
    EXPECT_EQ(get(port, QStringLiteral("/results?verdict=x")).status, 400);
}
