// Files a run's page may serve: only those its row names, under a result root once every link is
// resolved.
#include "tests/support/QStringPrinter.h"
#include "web/EvidenceFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Writes a one-byte file and makes its folders first, because QFile::open does not create missing
// directories.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

}  // namespace

// Each case below is a path as a result row might record it; only a regular file that still sits
// under a root after every link and ".." is resolved may be served.
TEST(EvidenceFilesTest, OnlyRecordedFilesUnderARootAreServed) {
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("results"));
    const QString network = dir.filePath(QStringLiteral("network"));
    const QString inside = root + QStringLiteral("/NG/Image/2026/12/13/a_TOP_NG.jpg");
    const QString outside = dir.filePath(QStringLiteral("elsewhere/secret.jpg"));
    Touch(inside);
    Touch(outside);
    QDir().mkpath(root + QStringLiteral("/PASS"));
    // A file link inside the root that points outside it; resolving links before the root check is
    // what turns it away.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/PASS/link.jpg")));
    // A link to a whole folder outside the root, so a path through it also ends outside.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/dirlink")));
    Touch(network + QStringLiteral("/2026-12-13 08-00-00_[Vorn]1_TOP.jpg"));
    // A sibling folder whose path begins with the root's text, so a plain string-prefix test would
    // wrongly accept it.
    Touch(root + QStringLiteral("-sibling/x.jpg"));

    // The second root does not exist on disk, yet it is still kept in roots().
    const CEvidenceFiles files({root, dir.filePath(QStringLiteral("missing-root"))}, network);
    EXPECT_EQ(files.roots().size(), 2);
    const struct {
        QString recorded;
        bool served;
    } cases[] = {
        {inside, true},
        {QString(inside).replace('/', '\\'), true},  // written with the other separator
        {outside, false},
        {root + QStringLiteral("/PASS/link.jpg"), false},
        {root + QStringLiteral("/dirlink/secret.jpg"), false},
        {root + QStringLiteral("/NG/../../elsewhere/secret.jpg"), false},
        {root + QStringLiteral("-sibling/x.jpg"), false},
        {root + QStringLiteral("/NG"), false},  // a folder
        {QStringLiteral("NG/Image/2026/12/13/a_TOP_NG.jpg"), false},
        {QString(), false},
        {root + QStringLiteral("/missing.jpg"), false},
    };
    // Only the plain file and its backslash spelling resolve; relative, empty, folder, missing,
    // linked and ".."-escaping paths all fail.
    for (const auto& c : cases) {
        EXPECT_EQ(files.Resolve(c.recorded).has_value(), c.served) << c.recorded.toStdString();
    }

    ResultRow row;
    row.ng = true;
    row.topImage = inside;
    row.dateTime = QStringLiteral("2026-12-13 08:00:00");
    row.barcode = QStringLiteral("[Vorn]1");
    // With ng set, the NG picture is the recorded top image.
    EXPECT_TRUE(files.Picture(row, PictureKind::Ng));
    // The network copy of the Top picture, named from the run's stamp and barcode.
    EXPECT_TRUE(files.Picture(row, PictureKind::Top));
    // No bottom file was made, so there is nothing to serve.
    EXPECT_FALSE(files.Picture(row, PictureKind::Bottom));
    // A barcode that carries path parts is refused, even though this one climbs back to the same
    // network file.
    row.barcode = QStringLiteral("../network/2026-12-13 08-00-00_[Vorn]1");
    EXPECT_FALSE(files.Picture(row, PictureKind::Top));
    row.ng = false;
    // Without ng there is no NG picture, even though topImage still points at a file that is
    // served.
    EXPECT_FALSE(files.Picture(row, PictureKind::Ng));
    // A kind that looks like a path is not a picture kind.
    EXPECT_FALSE(ParsePictureKind(QStringLiteral("../x")));
}
