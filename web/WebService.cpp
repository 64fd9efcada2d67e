/*
 * Serves the inspection results over HTTP with QHttpServer. The overview, results list, CSV
 * export, run page, pictures and evidence JSON each run as a QtConcurrent task: evidence on its
 * own pool, the rest on the page pool. Each task opens its own CResultQueries from a copied
 * settings value. Page responses go through Respond, which adds the security policy, nosniff and
 * no-store headers; static files are served directly with a one-hour cache. Evidence JSON is
 * cached per recording path and modification time under m_cacheMutex, and the oldest entries are
 * evicted first.
 */
#include "web/WebService.h"

#include "app/DebugLog.h"
#include "web/ResultQueries.h"
#include "web/RunEvidence.h"
#include "web/WebPages.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QtConcurrent>

namespace {

using Status = QHttpServerResponder::StatusCode;

// Pages load their scripts, styles, pictures and data from this service only, and run no script
// written into a page.
constexpr const char* kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// Every page, CSV, picture and evidence response gets these headers, so the policy and no-store
// apply to all of them.
QHttpServerResponse Respond(const QByteArray& mime, const QByteArray& body, Status status) {
    QHttpServerResponse response(mime, body, status);
    response.addHeader("Content-Security-Policy", kSecurityPolicy);
    response.addHeader("X-Content-Type-Options", "nosniff");
    response.addHeader("Cache-Control", "no-store");
    return response;
}

QHttpServerResponse Html(const QByteArray& page, Status status = Status::Ok) {
    return Respond("text/html; charset=utf-8", page, status);
}

// The integer code is cast directly to the status enum; it is used with 400, 404 and 503.
QHttpServerResponse StatusResponse(int code, const QString& reason) {
    return Html(StatusPage(code, reason), static_cast<Status>(code));
}

// Too many rows means the request asked for more than allowed, so it gets 400 without logging.
// Every other failure is logged and answered with 503.
QHttpServerResponse QueryFailure(QueryStatus status, const QString& error) {
    if (status == QueryStatus::TooManyRows) {
        return StatusResponse(400, error);
    }
    DebugLog(QStringLiteral("[Web] database: %1").arg(error));
    return StatusResponse(503, error);
}

// Returns empty when the file cannot be opened, and the static route treats empty as not found.
QByteArray ReadResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// m_files is built from m_settings after the move, so it depends on m_settings being declared
// before m_files. The pools are sized before any route can queue work.
CWebService::CWebService(WebServiceSettings settings, QObject* parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_files(m_settings.resultRoots, m_settings.networkFolder) {
    m_pagePool.setMaxThreadCount(kPageWorkers);
    m_evidencePool.setMaxThreadCount(kEvidenceWorkers);
    addRoutes();
}

// Route tasks capture this, so both pools must finish before the members they use are destroyed.
CWebService::~CWebService() {
    m_pagePool.waitForDone();
    m_evidencePool.waitForDone();
}

// Returns the port QHttpServer bound, or 0 when listening failed.
quint16 CWebService::listen() {
    return m_server.listen(m_settings.address, m_settings.port);
}

void CWebService::addRoutes() {
    using Method = QHttpServerRequest::Method;
    // A copy captured by value in each route, so tasks build their queries from it.
    const WebServiceSettings settings = m_settings;

    m_server.route("/", Method::Get, [this, settings](const QHttpServerRequest& request) {
        // The request is only valid inside the handler, so what the task needs is copied out
        // before QtConcurrent::run.
        const bool empty = request.query().isEmpty();
        return QtConcurrent::run(&m_pagePool, [this, settings, empty] {
            if (!empty) {
                return StatusResponse(400, QStringLiteral("the overview takes no parameters"));
            }
            CResultQueries queries(settings.results);
            Overview overview;
            const QueryStatus status =
                queries.overview(QDate::currentDate(), overview, &m_overviewCache);
            if (status != QueryStatus::Ok) {
                return QueryFailure(status, queries.error());
            }
            return Html(OverviewPage(overview));
        });
    });

    // Builds one handler for the HTML list and one for the CSV. Both parse the same copied query
    // against today's date, so bad parameters give the same 400 in either case.
    const auto resultsRoute = [this, settings](bool csv) {
        return [this, settings, csv](const QHttpServerRequest& request) {
            const QUrlQuery query = request.query();
            return QtConcurrent::run(&m_pagePool, [settings, query, csv] {
                QString error;
                const std::optional<ResultFilter> filter =
                    ParseResultFilter(query, QDate::currentDate(), &error);
                if (!filter) {
                    return StatusResponse(400, error);
                }
                CResultQueries queries(settings.results);
                if (csv) {
                    std::vector<ResultRow> rows;
                    const QueryStatus status = queries.exportRows(*filter, rows);
                    if (status != QueryStatus::Ok) {
                        return QueryFailure(status, queries.error());
                    }
                    QHttpServerResponse response =
                        Respond("text/csv; charset=utf-8", ResultsCsv(rows), Status::Ok);
                    // Makes the browser save the CSV as a file with a fixed name instead of
                    // showing it.
                    response.addHeader("Content-Disposition",
                                       "attachment; filename=\"inspection-results.csv\"");
                    return response;
                }
                ResultPage page;
                const QueryStatus status = queries.results(*filter, page);
                if (status != QueryStatus::Ok) {
                    return QueryFailure(status, queries.error());
                }
                return Html(ResultsPage(*filter, page));
            });
        };
    };
    m_server.route("/results", Method::Get, resultsRoute(false));
    m_server.route("/results.csv", Method::Get, resultsRoute(true));

    m_server.route(
        "/run/<arg>", Method::Get, [this, settings](const QString& id, const QHttpServerRequest&) {
            return QtConcurrent::run(&m_pagePool, [this, settings, id] {
                // A run address that is not a number gets 400; a valid number with no matching row
                // gets 404.
                const std::optional<int> num = ParseRunNumber(id);
                if (!num) {
                    return StatusResponse(400, QStringLiteral("a run is named by its number"));
                }
                CResultQueries queries(settings.results);
                ResultRow row;
                bool found = false;
                const QueryStatus status = queries.run(*num, row, found);
                if (status != QueryStatus::Ok) {
                    return QueryFailure(status, queries.error());
                }
                if (!found) {
                    return StatusResponse(404, QStringLiteral("no run %1").arg(*num));
                }
                // The files are checked before the page is built, so the page only links pictures
                // and evidence that exist.
                RunFiles files;
                files.top = m_files.Picture(row, PictureKind::Top).has_value();
                files.bottom = m_files.Picture(row, PictureKind::Bottom).has_value();
                files.ng = m_files.Picture(row, PictureKind::Ng).has_value();
                files.recording = m_files.Recording(row).has_value();
                return Html(RunPage(row, files));
            });
        });

    m_server.route(
        "/run/<arg>/picture/<arg>", Method::Get,
        [this, settings](const QString& id, const QString& kindText, const QHttpServerRequest&) {
            return QtConcurrent::run(&m_pagePool, [this, settings, id, kindText] {
                const std::optional<int> num = ParseRunNumber(id);
                const std::optional<PictureKind> kind = ParsePictureKind(kindText);
                if (!num || !kind) {
                    return StatusResponse(400, QStringLiteral("pictures are top, bottom or ng of "
                                                              "a run number"));
                }
                CResultQueries queries(settings.results);
                ResultRow row;
                bool found = false;
                const QueryStatus status = queries.run(*num, row, found);
                if (status != QueryStatus::Ok) {
                    return QueryFailure(status, queries.error());
                }
                // The picture path is looked up only when the run was found; an unknown run and a
                // missing picture both give 404.
                const std::optional<QString> path =
                    found ? m_files.Picture(row, *kind) : std::nullopt;
                if (!path) {
                    return StatusResponse(404, QStringLiteral("run %1 has no %2 picture")
                                                   .arg(*num)
                                                   .arg(PictureKindName(*kind)));
                }
                QFile file(*path);
                if (!file.open(QIODevice::ReadOnly)) {
                    return StatusResponse(404, QStringLiteral("the picture cannot be read"));
                }
                return Respond("image/jpeg", file.readAll(), Status::Ok);
            });
        });

    m_server.route(
        "/run/<arg>/evidence.json", Method::Get,
        [this, settings](const QString& id, const QHttpServerRequest&) {
            // Evidence runs on its own pool, so long recording reads do not take workers from page
            // requests.
            return QtConcurrent::run(&m_evidencePool, [this, settings, id] {
                const std::optional<int> num = ParseRunNumber(id);
                if (!num) {
                    return StatusResponse(400, QStringLiteral("a run is named by its number"));
                }
                CResultQueries queries(settings.results);
                ResultRow row;
                bool found = false;
                const QueryStatus status = queries.run(*num, row, found);
                if (status != QueryStatus::Ok) {
                    return QueryFailure(status, queries.error());
                }
                const std::optional<QString> path = found ? m_files.Recording(row) : std::nullopt;
                if (!path) {
                    return StatusResponse(404, QStringLiteral("run %1 has no recording").arg(*num));
                }
                // The file's modification time is the cache key's version. A passed run gets -1 as
                // its NG time, the negative value ReadRunEvidence treats as passed.
                const qint64 modified = QFileInfo(*path).lastModified().toMSecsSinceEpoch();
                return Respond(
                    "application/json",
                    evidence(*path, modified, row.ng ? row.ngTime_s : -1.0, row.ng, row.product),
                    Status::Ok);
            });
        });

    m_server.route(
        "/static/<arg>", Method::Get, [settings](const QString& name, const QHttpServerRequest&) {
            QByteArray body;
            QByteArray mime = "text/javascript; charset=utf-8";
            if (name == QLatin1String("chart.min.js")) {
                body = ReadResource(settings.chartScript);
            } else if (name == QLatin1String("chartjs-chart-matrix.min.js")) {
                body = ReadResource(QStringLiteral(":/web/chartjs-chart-matrix-1.3.0.min.js"));
            } else if (name == QLatin1String("station-web.js")) {
                body = ReadResource(QStringLiteral(":/web/station-web.js"));
            } else if (name == QLatin1String("station-web.css")) {
                body = ReadResource(QStringLiteral(":/web/station-web.css"));
                mime = "text/css; charset=utf-8";
            } else if (name == QLatin1String("favicon.svg")) {
                body = ReadResource(QStringLiteral(":/web/favicon.svg"));
                mime = "image/svg+xml";
            }
            if (body.isEmpty()) {
                return StatusResponse(404, QStringLiteral("no such file"));
            }
            QHttpServerResponse response(mime, body, Status::Ok);
            response.addHeader("X-Content-Type-Options", "nosniff");
            // Static files may be cached for an hour, unlike the no-store data responses.
            response.addHeader("Cache-Control", "max-age=3600");
            return response;
        });

    // Unknown paths get the 404 page with the same security headers. The path is cut to 200
    // characters and is escaped by StatusPage.
    m_server.setMissingHandler([](const QHttpServerRequest& request,
                                  QHttpServerResponder&& responder) {
        responder.write(
            StatusPage(404, QStringLiteral("no page at %1").arg(request.url().path().left(200))),
            {{"Content-Type", "text/html; charset=utf-8"},
             {"Content-Security-Policy", kSecurityPolicy},
             {"X-Content-Type-Options", "nosniff"}},
            Status::NotFound);
    });
}

// The lock covers only the cache lookup and the store, not the slow read. Two requests for one
// path can both compute, and the later store wins.
QByteArray CWebService::evidence(const QString& path, qint64 modified, double ngTime_s, bool ng,
                                 const QString& product) {
    {
        QMutexLocker lock(&m_cacheMutex);
        const auto cached = m_evidenceCache.find(path);
        if (cached != m_evidenceCache.end() && cached->second.first == modified) {
            return cached->second.second;
        }
    }
    QString settingsError;
    std::optional<Rejudgement> judgement;
    // The filter boxes and the band come from the product's current settings; the frequency
    // range too, for the bins' width.
    judgement = LoadProductSettings(m_settings.products, product, &settingsError);
    const RunEvidence read =
        ReadRunEvidence(path, ngTime_s, judgement ? judgement->sensor.freq_range : 0);
    if (judgement) {
        Rejudge(path, *judgement);
    }
    const QByteArray json = QJsonDocument(EvidenceJson(read, judgement, settingsError, ng))
                                .toJson(QJsonDocument::Compact);
    QMutexLocker lock(&m_cacheMutex);
    // The path joins the order list only on first insertion, so replacing a stale entry does not
    // duplicate it.
    if (m_evidenceCache.find(path) == m_evidenceCache.end()) {
        m_cacheOrder.push_back(path);
    }
    m_evidenceCache[path] = {modified, json};
    // Eviction removes the earliest-inserted paths first, however recently they were read, until
    // the count is within kEvidenceCacheEntries.
    while (m_cacheOrder.size() > static_cast<std::size_t>(kEvidenceCacheEntries)) {
        m_evidenceCache.erase(m_cacheOrder.front());
        m_cacheOrder.erase(m_cacheOrder.begin());
    }
    return json;
}
