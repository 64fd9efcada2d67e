// MariaDB stops during a run and comes back. The server is shared by every suite, so this test
// runs alone (RUN_SERIAL) and needs the rights to stop and start the service.
#include "tests/e2e/EndToEndRig.h"

namespace {

using namespace e2e;

bool Service(const char* action) {
    QProcess service;
    service.start(QStringLiteral("service"),
                  {QStringLiteral("mariadb"), QString::fromLatin1(action)});
    return service.waitForFinished(60000) && service.exitStatus() == QProcess::NormalExit &&
           service.exitCode() == 0;
}

bool ServerAnswers() {
    QProcess ping;
    ping.start(QStringLiteral("mysqladmin"),
               {QStringLiteral("--protocol=socket"), QStringLiteral("ping")});
    return ping.waitForFinished(10000) && ping.exitCode() == 0;
}

// Final reports (INSPECTION_COMPLETE or INSPECTION_STOP_ACK) of a mission in the control
// server's log.
int FinalReports(const QString& output, const QString& mission) {
    static const QRegularExpression report(
        "<CMD_ID>(INSPECTION_COMPLETE|INSPECTION_STOP_ACK)</CMD_ID>(?:(?!</ELEMENT>).)*?"
        "<MISSION_ID>([^<]*)</MISSION_ID>",
        QRegularExpression::DotMatchesEverythingOption);
    int found = 0;
    for (auto it = report.globalMatch(output); it.hasNext();) {
        found += it.next().captured(2) == mission ? 1 : 0;
    }
    return found;
}

// A run that ends while the database is away is reported at once and recorded when it comes
// back; a station killed in the middle of a run reports that run as not completed after its
// restart; a station killed while a result is held records it after its restart, once.
TEST_F(EndToEndTest, DatabaseStopsDuringARunAndComesBack) {
    startEverything(true);
    ASSERT_TRUE(WaitUntil([&] { return control->output().contains("EQUIPMENT_STATUS"); }, 5000));
    const auto completed = [&](const QString& mission) {
        const auto done = Completions(control->output());
        return std::count_if(done.begin(), done.end(),
                             [&](const Completion& c) { return c.mission == mission; });
    };
    const auto startRun = [&](int id, const QString& mission) {
        control->write(QStringLiteral("start %1 %2 %3").arg(product).arg(id).arg(mission));
        const QRegularExpression ack(
            QStringLiteral("<CMD_ID>INSPECTION_START_ACK</CMD_ID>\\s*<MISSION_ID>%1<")
                .arg(mission));
        return WaitUntil([&] { return control->output().contains(ack); }, 10000);
    };
    const auto restartStation = [&] {
        stop(*station);
        log.clear();
        station = start();
        return waitForLine(*station, log, "[System] Main window shown");
    };

    // 1. The run ends while the server is away: its report goes out, its row waits.
    ASSERT_TRUE(startRun(firstId, "MIS-DB-1"));
    if (!Service("stop")) {
        GTEST_SKIP() << "the database service cannot be stopped here";
    }
    ASSERT_TRUE(WaitUntil([&] { return completed("MIS-DB-1") == 1; }, 15000))
        << stationLog().toStdString();
    EXPECT_TRUE(stationLog().contains(QStringLiteral("데이터베이스 연결에 실패했습니다.")));
    ASSERT_TRUE(Service("start"));
    ASSERT_TRUE(WaitUntil(ServerAnswers, 60000));
    db.reconnect();
    ASSERT_TRUE(WaitUntil([&] { return rowCount() == "1"; }, 40000)) << stationLog().toStdString();
    // The line follows the commit that the row count has just seen.
    EXPECT_TRUE(WaitUntil(
        [&] { return stationLog().contains(QStringLiteral("[Result Journal] Held result")); },
        5000));
    EXPECT_EQ(station->state(), QProcess::Running);

    // 2. The station is killed in the middle of a run and started again: that start is reported
    // as not completed, once, and leaves no row.
    QTest::qWait(2500);
    ASSERT_TRUE(startRun(firstId + 1, "MIS-DB-2"));
    QTest::qWait(1500);
    ASSERT_TRUE(restartStation()) << log.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return FinalReports(control->output(), "MIS-DB-2") == 1; }, 30000))
        << stationLog().toStdString();
    EXPECT_TRUE(control->output().contains(QRegularExpression(
        QStringLiteral("<CMD_ID>INSPECTION_STOP_ACK</CMD_ID>\\s*<MISSION_ID>MIS-DB-2<"))));

    // 3. A result held when the station is killed is recorded after its restart, once.
    ASSERT_TRUE(
        WaitUntil([&] { return control->output().count("UGV_INFOR_RESPONSE") >= 2; }, 20000));
    QTest::qWait(2500);
    ASSERT_TRUE(startRun(firstId + 2, "MIS-DB-3"));
    ASSERT_TRUE(Service("stop"));
    ASSERT_TRUE(WaitUntil([&] { return completed("MIS-DB-3") == 1; }, 15000));
    ASSERT_TRUE(restartStation()) << log.toStdString();
    ASSERT_TRUE(Service("start"));
    ASSERT_TRUE(WaitUntil(ServerAnswers, 60000));
    db.reconnect();
    ASSERT_TRUE(WaitUntil([&] { return rowCount() == "2"; }, 40000)) << stationLog().toStdString();
    QTest::qWait(3000);
    EXPECT_EQ(rowCount(), "2");
    for (const char* mission : {"MIS-DB-1", "MIS-DB-2", "MIS-DB-3"}) {
        EXPECT_EQ(FinalReports(control->output(), QString::fromLatin1(mission)), 1) << mission;
    }
    EXPECT_EQ(db.value(QStringLiteral("SELECT CONCAT(total_count, '/', pass_count, '/', "
                                      "error_count) FROM vorn_alpha_v1_ch2.t_summary WHERE "
                                      "product_name = %1 AND date = %2")
                           .arg(Quoted(product), Quoted(TodayText()))),
              "2/2/0");
    for (int id : {firstId, firstId + 2}) {
        EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM vorn_local_db.t_inspection_result "
                                          "WHERE inspection_id = %1")
                               .arg(id)),
                  "1")
            << id;
    }
    station->terminate();
    EXPECT_TRUE(station->waitForFinished(20000));
    EXPECT_EQ(station->exitStatus(), QProcess::NormalExit);
}

}  // namespace
