/*
 * Tests the result-picture store against real files in a temporary folder. The fixture builds a
 * CResultPictures over a station config, a day the test can set, and a grab function that fills
 * each of the two panes with one solid colour, so every saved JPEG can be told apart by its
 * colour. Tests drive folder creation, PASS and NG saves and the run's Top picture, then check
 * both the files on disk and the paths the object reports. Expected names join a run's stamp, "_",
 * its barcode and a suffix below the network, dated result or temp folder. Dialogs and log lines
 * are captured to check how failures are reported.
 */
#include "inspection/ResultPictures.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingDialogs.h"

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Two runs' stamp and barcode pairs; each expected file name is runStamp + "_" + barcode + a
// suffix such as "_TOP.jpg".
const RunPictureNames kRun1{"2024-05-01 13-45-10", "[Vorn]2024-05-01 13-45-08"};
const RunPictureNames kRun2{"2024-05-01 13-50-00", "[Vorn]2024-05-01 13-49-59"};

// The default bytes are not a JPEG, so a file written here that later passes IsJpegOf must have
// been replaced. ASSERT_TRUE in a void helper returns from the helper only, not from the calling
// test.
void WriteFile(const QString& path, const QByteArray& bytes = "not a picture") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Every folder below `root`, relative and sorted.
QStringList FoldersUnder(const QString& root) {
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // mid(root.size() + 1) drops the root and its slash, so entries read like "PASS/Image" and
        // compare directly with WithParents.
        folders << it.next().mid(root.size() + 1);
    }
    // Sorted so the comparison does not depend on the order the iterator walks the tree.
    folders.sort();
    return folders;
}

// The leaves and every folder above them, sorted like FoldersUnder.
QStringList WithParents(const QStringList& leaves) {
    QStringList folders;
    for (const QString& leaf : leaves) {
        // Each leaf contributes every prefix: "a/b/c" gives "a", "a/b" and "a/b/c", the same set
        // of folders FoldersUnder would find.
        const QStringList parts = leaf.split(QLatin1Char('/'));
        for (qsizetype n = 1; n <= parts.size(); ++n) {
            folders << parts.mid(0, n).join(QLatin1Char('/'));
        }
    }
    // Leaves share parents such as "NG" or "PASS", so duplicates are dropped to match the one
    // entry per folder on disk.
    folders.removeDuplicates();
    folders.sort();
    return folders;
}

// A JPEG file whose pixels are (near) the solid colour that was grabbed.
::testing::AssertionResult IsJpegOf(const QString& path, const QColor& colour) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ::testing::AssertionFailure() << "no file " << path.toStdString();
    }
    const QByteArray bytes = file.readAll();
    // Checks the JPEG start-of-image marker first, so a leftover text file fails with a clear
    // message before decoding.
    if (!bytes.startsWith("\xFF\xD8")) {
        return ::testing::AssertionFailure() << path.toStdString() << " is not a JPEG";
    }
    const QImage image = QImage::fromData(bytes, "JPG");
    // A torn or partly written file does not decode to the grab size, so the size check catches
    // it.
    if (image.size() != QSize(640, 480)) {
        return ::testing::AssertionFailure() << path.toStdString() << " does not decode to 640x480";
    }
    // Two corners and the centre: a solid pane must show the same colour at all three.
    for (const QPoint at : {QPoint(0, 0), QPoint(320, 240), QPoint(639, 479)}) {
        const QColor found = image.pixelColor(at);
        // JPEG compression is lossy, so each channel may differ by up to 8; a pure red pane
        // decoding as (250, 3, 2) still passes.
        if (std::abs(found.red() - colour.red()) > 8 ||
            std::abs(found.green() - colour.green()) > 8 ||
            std::abs(found.blue() - colour.blue()) > 8) {
            return ::testing::AssertionFailure()
                   << path.toStdString() << " shows " << found.name().toStdString() << ", not "
                   << colour.name().toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

// A station with its result root, network folder and temp folder in a fresh temporary folder;
// the panes show one solid colour each, which a test changes to tell captures apart.
class ResultPicturesTest : public ::testing::Test {
  protected:
    // The result and network folders point into the temporary folder; the temp folder is handed to
    // the constructor instead.
    ResultPicturesTest() {
        config.FolderName_Result = root;
        config.FolderName_Network = network;
    }

    // Builds a path inside the QTemporaryDir; root, network and temp below use it in their
    // initialisers.
    QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
    QString networkName(const RunPictureNames& run, const char* suffix) const {
        return network + QLatin1Char('/') + run.runStamp + QLatin1Char('_') + run.barcode +
               QLatin1String(suffix);
    }
    QString datedName(const char* folder, const RunPictureNames& run, const char* suffix) const {
        return root + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + run.runStamp +
               QLatin1Char('_') + run.barcode + QLatin1String(suffix);
    }
    QString tempName(const RunPictureNames& run, const char* suffix) const {
        return temp + QLatin1Char('/') + run.runStamp + QLatin1Char('_') + run.barcode +
               QLatin1String(suffix);
    }
    // Makes the network folder impossible to create: its parent does not exist.
    void loseNetworkFolder() { config.FolderName_Network = path("gone/network"); }

    // Declared first because the members below call dir.path() in their initialisers, which run in
    // declaration order; config likewise precedes pictures, which is given it.
    QTemporaryDir dir;
    const QString root = path("result");
    const QString network = path("network");
    const QString temp = path("Temp");
    StationConfig config;
    // day, top and bottom are read by the lambdas at each call, so a test assigns them to change
    // the date or colour of the next capture.
    QDate day{2024, 5, 1};
    QColor top = Qt::red;
    QColor bottom = Qt::blue;
    // Tests change config fields after this is built, such as AI2_OK_Save_Option, and expect the
    // next call to follow the new value.
    CResultPictures pictures{config, [this] { return day; },
                             [this](int sensor) {
                                 // Any sensor but 0 (Top) and 1 (Bottom) grabs a null image; the
                                 // capture test uses sensor 2 to check that nothing is written
                                 // then.
                                 if (sensor != 0 && sensor != 1) {
                                     return QImage();
                                 }
                                 QImage pane(640, 480, QImage::Format_RGB32);
                                 pane.fill(sensor == 0 ? top : bottom);
                                 return pane;
                             },
                             temp};
};

// One row of the folder table: the mode and save option passed in, and the leaf folders that must
// exist afterwards.
struct FolderCase {
    const char* name;
    int mode;
    int ai2OkSaveOption;
    QStringList leaves;  // below the result root; empty: not even the root is created
};

// Mode 1 builds six trees with option 0 and five with option 1 (no PASS/Image); mode 3 builds only
// the Image trees; modes 2 and 0 build nothing.
TEST_F(ResultPicturesTest, CreateResultFoldersMakesTheTreesOfEachModeAndOption) {
    const std::vector<FolderCase> cases = {
        {"initialisation, PASS pictures kept",
         1,
         0,
         {"PASS/Image/2024/05/01", "NG/Image/2024/05/01", "NG/AI2/2024/05/01",
          "PASS/AI2/2024/05/01", "NG/Wave/2024/05/01", "PASS/Wave/2024/05/01"}},
        {"initialisation, AI pictures of passes kept apart",
         1,
         1,
         {"NG/Image/2024/05/01", "NG/AI2/2024/05/01", "PASS/AI2/2024/05/01", "NG/Wave/2024/05/01",
          "PASS/Wave/2024/05/01"}},
        {"missing day folder, PASS pictures kept",
         3,
         0,
         {"PASS/Image/2024/05/01", "NG/Image/2024/05/01"}},
        {"missing day folder, AI pictures of passes kept apart", 3, 1, {"NG/Image/2024/05/01"}},
        {"another mode", 2, 0, {}},
        {"no mode", 0, 0, {}},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no result root, so it sees only the folders its own call made.
        QDir(root).removeRecursively();
        config.AI2_OK_Save_Option = c.ai2OkSaveOption;
        pictures.CreateResultFolders(c.mode);
        // An empty leaf list also means the root itself must not exist.
        EXPECT_EQ(QFileInfo(root).isDir(), !c.leaves.isEmpty());
        EXPECT_EQ(FoldersUnder(root), WithParents(c.leaves));
    }
}

TEST_F(ResultPicturesTest, ALevelThatCannotBeCreatedSkipsTheRestOfItsTreeOnly) {
    config.AI2_OK_Save_Option = 0;
    // A file placed where a folder is expected blocks that level: the year level of PASS/Image and
    // the kind level of NG/AI2.
    ASSERT_TRUE(QDir().mkpath(root + "/PASS/Image"));
    ASSERT_TRUE(QDir().mkpath(root + "/NG"));
    WriteFile(root + "/PASS/Image/2024");  // the year level of the first tree
    WriteFile(root + "/NG/AI2");           // the kind level of the third tree

    pictures.CreateResultFolders(1);

    // The blocked trees stop at the blocking file, PASS/Image keeps no subfolders, and every other
    // tree is still built in full.
    EXPECT_EQ(FoldersUnder(root),
              WithParents({"PASS/Image", "NG/Image/2024/05/01", "PASS/AI2/2024/05/01",
                           "NG/Wave/2024/05/01", "PASS/Wave/2024/05/01"}));
    // The blocking file is left in place, not replaced by a folder.
    EXPECT_TRUE(QFileInfo(root + "/NG/AI2").isFile());
}

TEST_F(ResultPicturesTest, AResultRootBelowAMissingFolderCreatesNothing) {
    // The parent "missing" does not exist, and the root is expected not to be created together
    // with its parents.
    config.FolderName_Result = path("missing/result");
    pictures.CreateResultFolders(1);
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(ResultPicturesTest, TempFolderIsCreatedOrReportedOnce) {
    struct Case {
        const char* name;
        bool fileInTheWay;
    };
    for (const Case& c : {Case{"missing folder", false}, Case{"a file in the way", true}}) {
        SCOPED_TRACE(c.name);
        // Clears the temp path both as a file and as a folder, so each case starts from nothing
        // being there.
        QFile::remove(temp);
        QDir(temp).removeRecursively();
        if (c.fileInTheWay) {
            // A plain file at the temp path makes the folder impossible to create.
            WriteFile(temp);
        }
        RecordingDialogs dialogs;

        // The return value follows whether the folder exists afterwards.
        EXPECT_EQ(pictures.CreateTempFolder(), !c.fileInTheWay);
        EXPECT_EQ(QFileInfo(temp).isDir(), !c.fileInTheWay);
        if (c.fileInTheWay) {
            // Exactly one message, with this caption and text, for the failure.
            ASSERT_EQ(dialogs.messages().size(), 1u);
            EXPECT_EQ(dialogs.messages()[0].caption, "[ERROR-Folder]");
            EXPECT_EQ(dialogs.messages()[0].text, QString::fromUtf8("Temp 폴더"));
        } else {
            EXPECT_TRUE(dialogs.recorded().empty());
            // A second call on a folder that is already there returns true and still shows no
            // message.
            EXPECT_TRUE(pictures.CreateTempFolder());  // present now: still no message
            EXPECT_TRUE(dialogs.recorded().empty());
        }
    }
}

TEST_F(ResultPicturesTest, CapturePictureReplacesTheFileAndWritesNothingForAnotherPane) {
    const QString file = path("capture.jpg");
    // The old non-JPEG file must be overwritten by the Bottom pane's picture.
    WriteFile(file);
    pictures.CapturePicture(file, 1);
    EXPECT_TRUE(IsJpegOf(file, bottom));

    // Pane 2 grabs a null image, so no file may appear.
    pictures.CapturePicture(path("none.jpg"), 2);
    EXPECT_FALSE(QFileInfo::exists(path("none.jpg")));
}

TEST_F(ResultPicturesTest, PassPicturesGoOnlyToTheNetworkFolderWhenAiPassesAreKeptApart) {
    // With option 1 a PASS save writes only the network picture; the network folder, missing at
    // first, is created by the save.
    config.AI2_OK_Save_Option = 1;
    ASSERT_FALSE(QFileInfo::exists(network));

    pictures.SavePassPictures(0, kRun1);
    pictures.SavePassPictures(1, kRun1);

    EXPECT_EQ(pictures.TopPicturePath(), networkName(kRun1, "_TOP.jpg"));
    EXPECT_EQ(pictures.BottomPicturePath(), networkName(kRun1, "_BOTTOM.jpg"));
    EXPECT_TRUE(IsJpegOf(pictures.TopPicturePath(), top));
    EXPECT_TRUE(IsJpegOf(pictures.BottomPicturePath(), bottom));
    // No dated copy and no temp copy are recorded, and the result root is never created.
    EXPECT_TRUE(pictures.TopImagePath().isEmpty());
    EXPECT_TRUE(pictures.BottomImagePath().isEmpty());
    EXPECT_TRUE(pictures.TempTopPath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST_F(ResultPicturesTest, PassPicturesAreCopiedToTheirDatedPaths) {
    // With option 0 each pane's picture is recorded three times: in the network folder, as a dated
    // PASS/Image copy and in the temp folder.
    config.AI2_OK_Save_Option = 0;
    const QString datedTop = datedName("PASS/Image/2024/05/01", kRun1, "_TOP.jpg");
    // A stale file of the same name must give way to this run's picture.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(datedTop).path()));
    // The stale file is not a JPEG, so IsJpegOf passing below proves it was replaced.
    WriteFile(datedTop);

    pictures.SavePassPictures(0, kRun1);
    pictures.SavePassPictures(1, kRun1);

    EXPECT_EQ(pictures.TopImagePath(), datedTop);
    EXPECT_EQ(pictures.BottomImagePath(), datedName("PASS/Image/2024/05/01", kRun1, "_BOTTOM.jpg"));
    EXPECT_EQ(pictures.TempTopPath(), tempName(kRun1, "_TOP.jpg"));
    EXPECT_EQ(pictures.TempBottomPath(), tempName(kRun1, "_BOTTOM.jpg"));
    EXPECT_TRUE(IsJpegOf(pictures.TopImagePath(), top));
    EXPECT_TRUE(IsJpegOf(pictures.BottomImagePath(), bottom));
    EXPECT_TRUE(IsJpegOf(pictures.TopPicturePath(), top));
    EXPECT_TRUE(IsJpegOf(pictures.BottomPicturePath(), bottom));
}

TEST_F(ResultPicturesTest, ARunStartClearsOnlyTheImagePaths) {
    config.AI2_OK_Save_Option = 0;
    pictures.SavePassPictures(0, kRun1);
    pictures.SavePassPictures(1, kRun1);

    // Clearing before a run empties only the dated image paths; the network and temp paths of the
    // last save remain.
    pictures.ClearRunImagePaths();

    EXPECT_TRUE(pictures.TopImagePath().isEmpty());
    EXPECT_TRUE(pictures.BottomImagePath().isEmpty());
    EXPECT_EQ(pictures.TopPicturePath(), networkName(kRun1, "_TOP.jpg"));
    EXPECT_EQ(pictures.BottomPicturePath(), networkName(kRun1, "_BOTTOM.jpg"));
    EXPECT_EQ(pictures.TempTopPath(), tempName(kRun1, "_TOP.jpg"));
    EXPECT_EQ(pictures.TempBottomPath(), tempName(kRun1, "_BOTTOM.jpg"));
}

// A run that saved its PASS pictures (option 0) ends; the screen shows another colour by then.
TEST_F(ResultPicturesTest, TheRunEndWritesTheNgPictureOnlyForALatchedTopInModeOne) {
    struct Case {
        const char* name;
        bool latched;
        int inspectionMode;
        bool ngPicture;
    };
    const std::vector<Case> cases = {
        {"NG", true, 1, true},
        {"latched, another inspection mode", true, 0, false},
        {"not latched", false, 1, false},
    };
    // The temp folder must exist for the temp-path checks below.
    ASSERT_TRUE(pictures.CreateTempFolder());
    config.AI2_OK_Save_Option = 0;
    const QString ngTop = datedName("NG/Image/2024/05/01", kRun1, "_TOP_NG.jpg");
    const QString passTop = datedName("PASS/Image/2024/05/01", kRun1, "_TOP.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts clean: no NG file from the previous case, a red PASS picture taken, its
        // temp copy overwritten with junk, and then the pane turned green so any later capture
        // shows green.
        QFile::remove(ngTop);
        top = Qt::red;
        pictures.ClearRunImagePaths();
        pictures.SavePassPictures(0, kRun1);
        WriteFile(pictures.TempTopPath());
        top = Qt::green;

        // The arguments are the latch, the inspection mode and the run.
        pictures.SaveNgPictures(c.latched, c.inspectionMode, kRun1);

        // The temp PASS picture is removed whenever the latch is set, even in inspection mode 0,
        // where no NG picture is taken.
        EXPECT_EQ(QFileInfo::exists(tempName(kRun1, "_TOP.jpg")), !c.latched);
        EXPECT_EQ(pictures.TopPicturePath(), networkName(kRun1, "_TOP.jpg"));
        // Only the NG case recaptures the network picture in green; otherwise it still shows the
        // red PASS capture.
        EXPECT_TRUE(IsJpegOf(pictures.TopPicturePath(), c.ngPicture ? top : QColor(Qt::red)));
        if (c.ngPicture) {
            // The NG case switches the dated path to NG/Image and the temp path to the _TOP_NG
            // suffix.
            EXPECT_EQ(pictures.TopImagePath(), ngTop);
            EXPECT_EQ(pictures.TempTopPath(), tempName(kRun1, "_TOP_NG.jpg"));
            EXPECT_TRUE(IsJpegOf(ngTop, top));
        } else {
            // Without an NG picture the dated path stays on the PASS copy.
            EXPECT_EQ(pictures.TopImagePath(), passTop);
            EXPECT_FALSE(QFileInfo::exists(ngTop));
        }
    }
}

TEST_F(ResultPicturesTest, WithoutANetworkFolderPassSavesNothingAndNgIsCapturedToItsDatedPath) {
    config.AI2_OK_Save_Option = 0;
    // The network folder's parent is missing, so the folder can never be made.
    loseNetworkFolder();
    LogCapture log;

    // PASS saves then record no path at all, and even with option 0 the result root is not
    // created.
    pictures.SavePassPictures(0, kRun1);
    pictures.SavePassPictures(1, kRun1);
    EXPECT_TRUE(pictures.TopPicturePath().isEmpty());
    EXPECT_TRUE(pictures.BottomPicturePath().isEmpty());
    EXPECT_TRUE(pictures.TopImagePath().isEmpty());
    EXPECT_TRUE(pictures.BottomImagePath().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root));

    // An NG save logs a line made of a fixed prefix and the network path, records no network path,
    // and captures straight to its dated NG path.
    pictures.SaveNgPictures(true, 1, kRun1);
    EXPECT_TRUE(log.contains(QString::fromUtf8("[NG Viewer 폴더 : NG]") + path("gone/network")))
        << log.lines().join('\n').toStdString();
    EXPECT_TRUE(pictures.TopPicturePath().isEmpty());
    EXPECT_EQ(pictures.TopImagePath(), datedName("NG/Image/2024/05/01", kRun1, "_TOP_NG.jpg"));
    EXPECT_TRUE(IsJpegOf(pictures.TopImagePath(), top));
}

TEST_F(ResultPicturesTest, TheFirstPictureOfANewDayCreatesThatDaysFolders) {
    config.AI2_OK_Save_Option = 0;
    // The day crosses a month boundary, so the year and month levels change as well as the day.
    day = QDate(2024, 5, 31);
    pictures.CreateResultFolders(1);
    pictures.SavePassPictures(0, kRun1);
    EXPECT_EQ(FoldersUnder(root + "/PASS/Image"), WithParents({"2024/05/31"}));

    day = QDate(2024, 6, 1);
    pictures.ClearRunImagePaths();
    // The first save of the new day creates that day's folders under PASS/Image and NG/Image;
    // NG/Wave keeps only the first day, made by CreateResultFolders.
    pictures.SavePassPictures(0, kRun2);

    EXPECT_EQ(FoldersUnder(root + "/PASS/Image"), WithParents({"2024/05/31", "2024/06/01"}));
    EXPECT_EQ(FoldersUnder(root + "/NG/Image"), WithParents({"2024/05/31", "2024/06/01"}));
    EXPECT_EQ(FoldersUnder(root + "/NG/Wave"), WithParents({"2024/05/31"}));
    EXPECT_EQ(pictures.TopImagePath(), datedName("PASS/Image/2024/06/01", kRun2, "_TOP.jpg"));
    EXPECT_TRUE(IsJpegOf(pictures.TopImagePath(), top));

    day = QDate(2024, 6, 2);
    // A third day set only before the NG save still gets its own NG/Image day folder.
    pictures.SaveNgPictures(true, 1, kRun2);
    EXPECT_EQ(pictures.TopImagePath(), datedName("NG/Image/2024/06/02", kRun2, "_TOP_NG.jpg"));
    EXPECT_TRUE(IsJpegOf(pictures.TopImagePath(), top));
}

TEST_F(ResultPicturesTest, ARunWithoutSavesGetsItsOwnTopPicture) {
    // Run 1 saves, so EnsureRunTopPicture keeps its picture.
    pictures.SavePassPictures(0, kRun1);
    pictures.EnsureRunTopPicture(kRun1);
    const QString firstRun = pictures.TopPicturePath();

    pictures.ClearRunImagePaths();
    top = Qt::yellow;
    // Run 2 saves nothing, so EnsureRunTopPicture captures a new network picture named for run 2,
    // in yellow, while run 1's file keeps its red.
    pictures.EnsureRunTopPicture(kRun2);

    EXPECT_EQ(pictures.TopPicturePath(), networkName(kRun2, "_TOP.jpg"));
    EXPECT_TRUE(IsJpegOf(pictures.TopPicturePath(), Qt::yellow));
    EXPECT_TRUE(IsJpegOf(firstRun, Qt::red));
}

TEST_F(ResultPicturesTest, APictureCapturedInTheRunIsKept) {
    struct Case {
        const char* name;
        bool passSave;
        bool ngSave;
    };
    for (const Case& c : {Case{"PASS picture", true, false}, Case{"NG picture", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        top = Qt::red;
        // Each case clears the run's paths and captures in red, then turns the pane yellow.
        pictures.ClearRunImagePaths();
        if (c.passSave) {
            pictures.SavePassPictures(0, kRun1);
        }
        if (c.ngSave) {
            pictures.SaveNgPictures(true, 1, kRun1);
        }
        top = Qt::yellow;

        // A run that already captured a Top picture, by a PASS or an NG save, keeps it: the
        // network picture is still red, not recaptured in yellow.
        pictures.EnsureRunTopPicture(kRun1);

        EXPECT_EQ(pictures.TopPicturePath(), networkName(kRun1, "_TOP.jpg"));
        EXPECT_TRUE(IsJpegOf(pictures.TopPicturePath(), Qt::red));
    }
}

TEST_F(ResultPicturesTest, WithoutANetworkFolderTheRunTopPictureGoesToTheTempFolder) {
    ASSERT_TRUE(pictures.CreateTempFolder());
    // With the network folder unusable, the run's Top picture falls back to the temp folder.
    loseNetworkFolder();

    pictures.EnsureRunTopPicture(kRun1);

    EXPECT_EQ(pictures.TopPicturePath(), tempName(kRun1, "_TOP.jpg"));
    EXPECT_TRUE(IsJpegOf(pictures.TopPicturePath(), top));
}

// A picture that cannot be written (its folder is below a file, as on a result root gone wrong) is
// said once and not recorded: no path names a file that is not there, and nothing torn is left.
TEST_F(ResultPicturesTest, APictureThatCannotBeWrittenIsReportedAndNotRecorded) {
    ASSERT_TRUE(pictures.CreateTempFolder());
    config.AI2_OK_Save_Option = 0;
    // blocker is a file, so the result root below it and every dated folder can never exist.
    WriteFile(path("blocker"));
    config.FolderName_Result = path("blocker/result");  // below a file: no day folder
    RecordingDialogs dialogs;
    LogCapture log;

    // The network picture is written, but the dated copy fails: no path is recorded, one
    // image-error dialog names the day folder, and the log says so.
    pictures.SavePassPictures(0, kRun1);
    EXPECT_TRUE(IsJpegOf(pictures.TopPicturePath(), top)) << "the network picture was written";
    EXPECT_EQ(pictures.TopImagePath(), QString()) << "its dated copy was not";
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("[ERROR-Image]"));
    EXPECT_TRUE(dialogs.messages()[0].text.contains("blocker/result/PASS/Image/2024/05/01"));
    EXPECT_TRUE(log.containsPart(QStringLiteral("not written")));

    // The NG picture at the run's end: neither its copy nor (network gone too) a capture.
    loseNetworkFolder();
    // With the network gone too, the NG save captures nowhere: still no dated path, and a second
    // dialog.
    pictures.SaveNgPictures(true, 1, kRun1);
    EXPECT_EQ(pictures.TopImagePath(), QString());
    EXPECT_EQ(dialogs.messages().size(), 2u);

    // A run whose Top pane cannot be written anywhere names no picture for its blob.
    config.FolderName_Network = path("blocker/network");
    // A second store whose network and temp folders both sit below the file; its grab fills every
    // pane with the Top colour.
    CResultPictures noTemp{config, [this] { return day; },
                           [this](int) {
                               QImage pane(640, 480, QImage::Format_RGB32);
                               pane.fill(top);
                               return pane;
                           },
                           path("blocker/Temp")};
    // Nothing can be written, so no Top picture path and no temp file are reported.
    noTemp.EnsureRunTopPicture(kRun1);
    EXPECT_EQ(noTemp.TopPicturePath(), QString());
    EXPECT_TRUE(noTemp.RunTempFiles().isEmpty());
    // Walks every file left in the temporary folder; each must have bytes, so no failed write left
    // an empty file behind.
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        EXPECT_GT(QFileInfo(file).size(), 0) << file.toStdString() << ": nothing empty is left";
    }
}

// A run's Top picture kept in the temp folder is the one file its recording removes.
TEST_F(ResultPicturesTest, OnlyThisRunsTempPictureIsATempFile) {
    ASSERT_TRUE(pictures.CreateTempFolder());
    // With the network folder usable, the Top picture goes there and is not a temp file.
    pictures.EnsureRunTopPicture(kRun1);
    EXPECT_TRUE(pictures.RunTempFiles().isEmpty()) << "a network picture is kept";
    pictures.ClearRunImagePaths();
    loseNetworkFolder();
    // After clearing and losing the network folder, the picture lands in the temp folder and
    // becomes the run's one temp file.
    pictures.EnsureRunTopPicture(kRun1);
    EXPECT_EQ(pictures.RunTempFiles(), QStringList{tempName(kRun1, "_TOP.jpg")});
    pictures.ClearRunImagePaths();
    // Clearing for a new run empties the list again.
    EXPECT_TRUE(pictures.RunTempFiles().isEmpty()) << "a new run has none yet";
}

}  // namespace
