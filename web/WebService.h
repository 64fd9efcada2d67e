#pragma once
// station-web's HTTP side: the routes, each answered on a worker thread (a database call never
// holds the server's own thread), with the status pages for bad parameters (400), missing runs
// and files (404) and a database that is away (503).

#include "storage/DbProfile.h"
#include "web/EvidenceFiles.h"
#include "web/ResultQueries.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <map>
#include <memory>

struct WebServiceSettings {
    DbProfile results;   // the local database's result tables, read-only account
    DbProfile products;  // the web database's products and sensor rows, same account
    QStringList resultRoots;
    QString networkFolder;
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 8080;
    QString chartScript = QStringLiteral("/usr/share/javascript/chart.js/chart.min.js");
};

class CWebService : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPageWorkers = 4;
    // Recordings are read one at a time: each reading takes a decoder's buffer and a core.
    static constexpr int kEvidenceWorkers = 1;
    static constexpr int kEvidenceCacheEntries = 8;

    explicit CWebService(WebServiceSettings settings, QObject* parent = nullptr);
    ~CWebService() override;

    // The port it listens on (useful with port 0); 0 when it cannot listen.
    quint16 listen();

  private:
    void addRoutes();
    QByteArray evidence(const QString& path, qint64 modified, double ngTime_s, bool ng,
                        const QString& product);

    WebServiceSettings m_settings;
    COverviewCache m_overviewCache;
    CEvidenceFiles m_files;
    QHttpServer m_server;
    QThreadPool m_pagePool;
    QThreadPool m_evidencePool;
    QMutex m_cacheMutex;
    // Keyed by path and modification time; the oldest entry goes first.
    std::map<QString, std::pair<qint64, QByteArray>> m_evidenceCache;
    std::vector<QString> m_cacheOrder;
};
