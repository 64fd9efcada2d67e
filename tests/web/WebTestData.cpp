/*
 * Builds the fixture the station-web suites share: two scratch databases named per process and per
 * instance, one product row set for the evidence product, eleven planned runs, one NG run whose
 * two pictures and synthetic recording lie under the result root, and one run whose files lie in a
 * second temporary directory. Every run goes through record(), which writes it with
 * CResultRecorder::ApplyResultRow and reads back the largest num as its number, so runs must be
 * recorded one after another. The destructor drops both databases, and the QTemporaryDir members
 * remove the folders.
 */
#include "tests/web/WebTestData.h"

#include "evaluation/EvaluationSettings.h"
#include "storage/ResultRecorder.h"
#include "tests/evaluation/SyntheticRecording.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Creates the parent folder first, since QImage::save does not. The image is 640 by 480 in the
// given colour with a white rectangle on it. Returns false only when the JPEG cannot be written.
bool WriteJpeg(const QString& path, const QColor& colour) {
    QDir().mkpath(QFileInfo(path).path());
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.fillRect(100, 100, 200, 120, Qt::white);
    painter.end();
    return picture.save(path, "JPEG");
}

}  // namespace

// The process id together with a per-process counter keeps database names apart across parallel
// test processes and across several instances in one process. For example, the second instance in
// process 4321 uses ut_web_results_4321_2.
WebTestData::WebTestData() {
    static int made = 0;
    const QString suffix =
        QStringLiteral("%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    m_resultsDb = QStringLiteral("ut_web_results_") + suffix;
    m_productsDb = QStringLiteral("ut_web_products_") + suffix;
    m_db.createScratchDatabase(m_resultsDb, QStringLiteral("results.sql"));
    m_db.createScratchDatabase(m_productsDb, QStringLiteral("products.sql"));

    // The evidence product's settings: those that judge the synthetic defect run NG.
    const CEvaluationSettings settings = JudgedSettings();
    QStringList columns;
    QStringList values;
    // The time column and num are left out of the INSERT. Text columns are quoted, and an empty
    // numeric value becomes 0 so the VALUES list never has an empty slot.
    for (const QString& column : CEvaluationSettings::Columns()) {
        if (column == QLatin1String(CEvaluationSettings::kTimeColumn) ||
            column == QLatin1String("num")) {
            continue;
        }
        QString value = settings.Value(column);
        // The column list comes from the judged settings, but the row is filed under the evidence
        // product so that re-judging the evidence run finds these settings.
        if (column == QLatin1String("product_name")) {
            value = EvidenceProduct();
        }
        columns << column;
        values << (CEvaluationSettings::IsTextColumn(column) ? Quoted(value)
                                                             : (value.isEmpty() ? "0" : value));
    }
    m_db.query(QStringLiteral("INSERT INTO `%1`.t_sensor(%2) VALUES (%3)")
                   .arg(m_productsDb, columns.join(','), values.join(',')));
    // The product row pairs the evidence product with the TOP_BOTTOM sensor type and with the same
    // inspection time as its settings.
    m_db.query(QStringLiteral("INSERT INTO `%1`.t_product(product_name, sensor_type, time, "
                              "time_max, reserved_str_01) VALUES (%2, 'TOP_BOTTOM', %3, 0, '')")
                   .arg(m_productsDb, Quoted(EvidenceProduct()))
                   .arg(settings.InspectionTime()));

    // The runs spread over 0 to 400 days back, over two vehicles, over NG and OK, and include
    // empty missions. One row has a script tag as its product, a quoted vehicle name and markup in
    // its mission, so that pages and CSV must show these values as text.
    m_runs = {
        {0, QStringLiteral("엔진-A"), QStringLiteral("UGV-01"), true, QStringLiteral("M-1")},
        {0, QStringLiteral("엔진-A"), QStringLiteral("UGV-01"), false, QStringLiteral("M-1")},
        {0, QStringLiteral("엔진-A"), QStringLiteral("UGV-02"), false, QStringLiteral("M-2")},
        {0, QStringLiteral("P-B"), QStringLiteral("UGV-02"), true, QString()},
        {0, ScriptProduct(), QStringLiteral("UGV-\"3\""), false, QStringLiteral("M-<b>")},
        {1, QStringLiteral("엔진-A"), QStringLiteral("UGV-01"), true, QStringLiteral("M-1")},
        {2, QStringLiteral("P-B"), QStringLiteral("UGV-01"), false, QStringLiteral("M-3")},
        {12, QStringLiteral("P-B"), QStringLiteral("UGV-02"), true, QStringLiteral("M-3")},
        {29, QStringLiteral("엔진-A"), QStringLiteral("UGV-02"), false, QString()},
        {35, QStringLiteral("엔진-A"), QStringLiteral("UGV-01"), true, QStringLiteral("M-1")},
        {400, QStringLiteral("P-B"), QStringLiteral("UGV-01"), true, QStringLiteral("M-9")},
    };
    for (const PlannedRun& run : m_runs) {
        // NG runs get an NG time of 2.5 s and OK runs get 0. m_numbers ends up parallel to m_runs.
        m_numbers.push_back(record(run, {}, {}, {}, run.ng ? 2.5 : 0.0));
    }

    // One NG run with its pictures and recording under the result root.
    const QDate today = QDate::currentDate();
    // The pictures and the wave file sit in NG/Image and NG/Wave under dated year/month/day
    // folders. They share one base name built from today's date, with the Top and Bottom pictures
    // marked _NG.
    const QString dated = today.toString(QStringLiteral("yyyy/MM/dd"));
    const QString base = QStringLiteral("%1 08-00-00_[Vorn]%1 07-59-58")
                             .arg(today.toString(QStringLiteral("yyyy-MM-dd")));
    m_ngPicture = resultRoot() + "/NG/Image/" + dated + '/' + base + "_TOP_NG.jpg";
    const QString bottom = resultRoot() + "/NG/Image/" + dated + '/' + base + "_BOTTOM_NG.jpg";
    const QString wave = resultRoot() + "/NG/Wave/" + dated + '/' + base + "_TOP.rec";
    EXPECT_TRUE(WriteJpeg(m_ngPicture, QColor(200, 30, 30)));
    EXPECT_TRUE(WriteJpeg(bottom, QColor(30, 30, 200)));
    // The wave file holds a synthetic recording with the defect tone for the evidence product, so
    // a rejudgement of it comes out NG.
    SyntheticRun synthetic;
    synthetic.defect = true;
    synthetic.productName = EvidenceProduct();
    QDir().mkpath(QFileInfo(wave).path());
    QFile file(wave);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(SyntheticRecording(synthetic));
    file.close();
    // An NG time of 1.5 s is stored for this run, and evidence.json reports it back as momentTime.
    m_evidenceRun =
        record({0, EvidenceProduct(), QStringLiteral("UGV-01"), true, QStringLiteral("M-EVIDENCE")},
               m_ngPicture, bottom, wave, 1.5);

    // A row naming a picture outside every root: it is never served.
    m_outsidePicture = m_outside.filePath(QStringLiteral("secret.jpg"));
    // One file stands in for the Top picture, the Bottom picture and the wave of this run, and it
    // lies outside the result root.
    EXPECT_TRUE(WriteJpeg(m_outsidePicture, Qt::green));
    m_outsideRun = record({0, QStringLiteral("P-OUT"), QStringLiteral("UGV-09"), true, QString()},
                          m_outsidePicture, m_outsidePicture, m_outsidePicture, 1.0);
}

// Drops the scratch databases that the constructor created.
WebTestData::~WebTestData() {
    m_db.dropDatabase(m_resultsDb);
    m_db.dropDatabase(m_productsDb);
}

// Uses the local server profile with only the database name replaced, and likewise for products
// below.
DbProfile WebTestData::resultsProfile() const {
    DbProfile profile = LocalDbProfile();
    profile.database = m_resultsDb;
    return profile;
}

DbProfile WebTestData::productsProfile() const {
    DbProfile profile = LocalDbProfile();
    profile.database = m_productsDb;
    return profile;
}

int WebTestData::record(const PlannedRun& planned, const QString& topImage,
                        const QString& bottomImage, const QString& wave, double ngTime_s) {
    // daysAgo is counted back from the current date: 0 is today and 35 is 35 days back.
    const QDate day = QDate::currentDate().addDays(-planned.daysAgo);
    // Early in the day, so that a run of today is never in the future.
    const int second = static_cast<int>(m_numbers.size());
    RunOutcome run;
    run.sensor_name = QStringLiteral("Top");
    run.run_stamp =
        day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00-%1-%2")
                                                         .arg(second / 60, 2, 10, QChar('0'))
                                                         .arg(second % 60, 2, 10, QChar('0'));
    // The barcode is the run stamp with a [Vorn] prefix.
    run.barcode = QStringLiteral("[Vorn]") + run.run_stamp;
    run.top_inspection_mode = 1;
    // Only NG runs carry the latch and the 81.5 peak level. The NG time is stored for every run,
    // and it is 0 for OK planned runs.
    run.top_ng_latch = planned.ng ? 1 : 0;
    run.top_ng_time = static_cast<float>(ngTime_s);
    run.top_peak_level = planned.ng ? 81.5f : 0.0f;
    run.top_image_path = topImage;
    run.bottom_image_path = bottomImage;
    run.top_wave_path = wave;
    run.product_name = planned.product;
    run.ugv_id = planned.vehicle;
    run.day = day.toString(QStringLiteral("yyyy-MM-dd"));
    run.mission_id = planned.mission;
    // A fresh UUID per call makes each call a new row. Anything other than Applied fails the
    // current test and prints the recorder's error.
    const RowApplied applied = CResultRecorder::ApplyResultRow(
        resultsProfile(), QUuid::createUuid().toString(QUuid::WithoutBraces), run);
    EXPECT_EQ(applied.status, ApplyStatus::Applied) << applied.error.toStdString();
    // The new run's number is read as MAX(num) from the scratch table. This holds only while runs
    // are recorded one at a time with nothing else writing there. std::stoi throws if the query
    // yields no number.
    return std::stoi(
        m_db.value(QStringLiteral("SELECT MAX(num) FROM `%1`.t_inspection").arg(m_resultsDb)));
}
