#pragma once
// A small fleet's results for the station-web suites: scratch result and product databases on the
// real server, filled through the station's own result statements, with a result folder that holds
// one NG run's pictures and recording. Every expectation is computed from the same table of runs.

#include "storage/DbProfile.h"
#include "tests/storage/DbTestSupport.h"

#include <QDate>
#include <QString>
#include <QTemporaryDir>

#include <vector>

struct PlannedRun {
    int daysAgo = 0;
    QString product;
    QString vehicle;
    bool ng = false;
    QString mission;
};

class WebTestData {
  public:
    // A product name a page must show as text.
    static QString ScriptProduct() { return QStringLiteral("<script>alert(1)</script>"); }
    static QString EvidenceProduct() { return QStringLiteral("SYN-1"); }

    WebTestData();
    ~WebTestData();

    DbProfile resultsProfile() const;
    DbProfile productsProfile() const;
    QString resultRoot() const { return m_root.filePath(QStringLiteral("results")); }

    const std::vector<PlannedRun>& runs() const { return m_runs; }
    // The run numbers, in the order of runs(), then the evidence run and the run whose picture
    // lies outside the root.
    const std::vector<int>& numbers() const { return m_numbers; }
    int evidenceRun() const { return m_evidenceRun; }
    int outsideRun() const { return m_outsideRun; }
    QString ngPicturePath() const { return m_ngPicture; }
    QString outsidePicturePath() const { return m_outsidePicture; }

    // One more run, recorded as the station records it; its number.
    int addRun(const PlannedRun& run) { return record(run, {}, {}, {}, run.ng ? 2.5 : 0.0); }

  private:
    int record(const PlannedRun& run, const QString& topImage, const QString& bottomImage,
               const QString& wave, double ngTime_s);

    AdminDb m_db;
    QString m_resultsDb;
    QString m_productsDb;
    QTemporaryDir m_root;
    QTemporaryDir m_outside;
    std::vector<PlannedRun> m_runs;
    std::vector<int> m_numbers;
    int m_evidenceRun = 0;
    int m_outsideRun = 0;
    QString m_ngPicture;
    QString m_outsidePicture;
};
