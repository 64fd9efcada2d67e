/*
 * Creates the dated result folders and writes a run's pictures. It grabs a sensor pane, writes it
 * as a JPEG in the network folder, and copies it into Result/<PASS|NG>/Image/<year>/<month>/<day>.
 * The paths of what was written are kept under one mutex, so the getters hand out consistent
 * copies to any thread. MarkTopCaptured and the per-run flag keep the Top picture path naming this
 * run's picture. The run controller calls ClearRunImagePaths at a run's start, SavePassPictures
 * during the run, then SaveNgPictures and EnsureRunTopPicture at its end before it reads the paths
 * and RunTempFiles.
 */
#include "inspection/ResultPictures.h"

#include "app/DebugLog.h"
#include "app/StationDialogs.h"
#include "app/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <utility>

namespace {

// One level: the parent must exist already.
bool EnsureFolderLevel(const QString& path) {
    // An existing folder passes without mkdir. mkdir makes one level and fails when the parent is
    // missing or the path is a file.
    return QFileInfo(path).isDir() || QDir().mkdir(path);
}

// Creates the levels in order and stops at the first one that is neither there nor creatable.
void CreateTree(const QString& root, const QStringList& levels) {
    // The root itself must exist or be creatable as one level, or nothing below it is attempted.
    QString path = root;
    if (!EnsureFolderLevel(path)) {
        return;
    }
    for (const QString& level : levels) {
        path += QLatin1Char('/') + level;
        if (!EnsureFolderLevel(path)) {
            return;
        }
    }
}

// Zero-padded text, so folders sort by name: month 3 gives "03", and the year always has four
// digits.
QStringList DateLevels(const QDate& day) {
    return {QString::asprintf("%04d", day.year()), QString::asprintf("%02d", day.month()),
            QString::asprintf("%02d", day.day())};
}

// Example: root R, verdict "NG", kind "Image" gives R/NG/Image/<yyyy>/<mm>/<dd>, the same levels
// CreateTree makes.
QString DayFolder(const QString& root, const char* verdict, const char* kind, const QDate& day) {
    return root + QLatin1Char('/') + QLatin1String(verdict) + QLatin1Char('/') +
           QLatin1String(kind) + QLatin1Char('/') + DateLevels(day).join(QLatin1Char('/'));
}

// Example: stamp S, barcode B and suffix "_TOP.jpg" give "S_B_TOP.jpg". The network, dated and
// temp copies all share this name.
QString PictureName(const RunPictureNames& run, const char* suffix) {
    return run.runStamp + QLatin1Char('_') + run.barcode + QLatin1String(suffix);
}

// Any index other than kTopSensor gets the Bottom suffix. SavePassPictures filters the index
// before calling this.
QString NetworkPicturePath(const QString& networkFolder, const RunPictureNames& run,
                           int sensorIndex) {
    return networkFolder + QLatin1Char('/') +
           PictureName(run,
                       sensorIndex == CResultPictures::kTopSensor ? "_TOP.jpg" : "_BOTTOM.jpg");
}

}  // namespace

QString CResultPictures::DefaultTempFolder() {
    return ModuleFolder() + QStringLiteral("/Temp");
}

CResultPictures::CResultPictures(const StationConfig& config, std::function<QDate()> today,
                                 GrabPane grab, QString tempFolder, ReportFailure report)
    : m_config(config),
      m_today(std::move(today)),
      m_grab(std::move(grab)),
      m_tempFolder(std::move(tempFolder)),
      m_report(std::move(report)) {
    // Without a report function, the message dialog opens directly on the calling thread.
    if (!m_report) {
        m_report = [](const QString& caption, const QString& text) { ShowMessage(caption, text); };
    }
}

// The reason goes only to the log. The operator sees just the path.
void CResultPictures::ReportPictureFailure(const QString& path, const QString& why) {
    DebugLog(QStringLiteral("[Picture] %1 not written: %2").arg(path, why));
    m_report(QStringLiteral("[ERROR-Image]"),
             QStringLiteral("이미지 파일을 저장할 수 없습니다.\n%1").arg(path));
}

bool CResultPictures::CreateTempFolder() {
    // On failure, the message names only the Temp folder, not its path.
    if (EnsureFolderLevel(m_tempFolder)) {
        return true;
    }
    ShowMessage(QStringLiteral("[ERROR-Folder]"), QStringLiteral("Temp 폴더"));
    return false;
}

void CResultPictures::CreateResultFolders(int mode) {
    CreateResultFoldersOn(mode, m_today(), m_config);
}

void CResultPictures::CreateResultFoldersOn(int mode, const QDate& day,
                                            const StationConfig& config) const {
    // Only modes 1 and 3 create anything. Any other value returns silently.
    if (mode != kAllFolders && mode != kPictureFolders) {
        return;
    }
    const QString& root = config.FolderName_Result;
    const QStringList date = DateLevels(day);
    // Each tree is root/verdict/kind/<yyyy>/<mm>/<dd>. A level that fails stops only that tree,
    // and the next call still tries the others.
    const auto tree = [&](const char* verdict, const char* kind) {
        CreateTree(root, QStringList{QLatin1String(verdict), QLatin1String(kind)} + date);
    };
    // The PASS Image tree is made only under the same option value that lets SavePassPictures copy
    // into it.
    if (config.AI2_OK_Save_Option == 0) {
        tree("PASS", "Image");
    }
    tree("NG", "Image");
    if (mode == kAllFolders) {
        tree("NG", "AI2");
        tree("PASS", "AI2");
        tree("NG", "Wave");
        tree("PASS", "Wave");
    }
}

bool CResultPictures::CapturePicture(const QString& path, int sensorIndex) {
    // No grab function, or a null pane, returns false with no message and no log line.
    const QImage picture = m_grab ? m_grab(sensorIndex) : QImage();
    if (picture.isNull()) {
        return false;
    }
    // Written beside and renamed when whole: a full disk or a stop in the middle never leaves a
    // torn or empty picture under the name a row records.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so an earlier file of that
    // name stays until commit succeeds.
    if (!file.open(QIODevice::WriteOnly)) {
        ReportPictureFailure(path, file.errorString());
        return false;
    }
    if (!picture.save(&file, "JPG")) {
        // The temporary file is discarded, so the failed encoding leaves nothing under the path.
        file.cancelWriting();
        ReportPictureFailure(path, QStringLiteral("JPEG encoding or writing failed"));
        return false;
    }
    if (!file.commit()) {
        ReportPictureFailure(path, file.errorString());
        return false;
    }
    return true;
}

bool CResultPictures::CopyPicture(const QString& source, const QString& target) {
    QFile input(source);
    QSaveFile output(target);
    // When the input fails, the output is never opened, so isOpen picks which error text is
    // reported.
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly)) {
        ReportPictureFailure(target, !input.isOpen() ? input.errorString() : output.errorString());
        return false;
    }
    // The whole source is read into memory at once. Pictures are single JPEG frames.
    const QByteArray bytes = input.readAll();
    // An empty source counts as a failure, so no empty copy is committed. A short write or a
    // failed commit takes the same path and uses the output's error text.
    if (bytes.isEmpty() || output.write(bytes) != bytes.size() || !output.commit()) {
        output.cancelWriting();
        ReportPictureFailure(target, bytes.isEmpty() ? QStringLiteral("the picture is empty")
                                                     : output.errorString());
        return false;
    }
    return true;
}

bool CResultPictures::EnsureNetworkFolder(const QString& networkFolder) const {
    // An empty folder name means no network folder. It returns false without trying mkdir.
    return !networkFolder.isEmpty() && EnsureFolderLevel(networkFolder);
}

void CResultPictures::MarkTopCaptured(const QString& path) {
    // Path and flag are set under one lock, so a reader never sees the flag without its path.
    std::lock_guard lock(m_mutex);
    m_topPicturePath = path;
    m_topCapturedThisRun = true;
}

void CResultPictures::SavePassPictures(int sensorIndex, const RunPictureNames& run) {
    // Any other index returns before anything is written or recorded.
    if (sensorIndex != kTopSensor && sensorIndex != kBottomSensor) {
        return;
    }
    // A local copy keeps one operation on one set of folders, even if the settings change while it
    // runs.
    const StationConfig config = m_config;
    if (!EnsureNetworkFolder(config.FolderName_Network)) {
        return;
    }
    const QString networkPath = NetworkPicturePath(config.FolderName_Network, run, sensorIndex);
    if (!CapturePicture(networkPath, sensorIndex)) {
        // Nothing names a picture that is not there; the run's end captures the Top pane again.
        return;
    }
    // Only a successful capture updates a path. After a failure, the Top path keeps its earlier
    // value and the flag stays false for EnsureRunTopPicture.
    if (sensorIndex == kTopSensor) {
        MarkTopCaptured(networkPath);
    } else {
        std::lock_guard lock(m_mutex);
        m_bottomPicturePath = networkPath;
    }
    // With a non-zero option, the picture lives only in the network folder, and the image paths
    // stay as cleared at the run's start.
    if (config.AI2_OK_Save_Option != 0) {
        return;
    }

    const QDate day = m_today();
    const QString dayFolder = DayFolder(config.FolderName_Result, "PASS", "Image", day);
    // A day folder can be missing, for example when the date changed since start-up. The picture
    // trees are then made for that day alone.
    if (!QFileInfo(dayFolder).isDir()) {
        CreateResultFoldersOn(kPictureFolders, day, config);
    }
    const QString name = PictureName(run, sensorIndex == kTopSensor ? "_TOP.jpg" : "_BOTTOM.jpg");
    const QString imagePath = dayFolder + QLatin1Char('/') + name;
    if (!CopyPicture(networkPath, imagePath)) {
        return;
    }

    // The temp paths use the same name in the temp folder. EnsureRunTopPicture writes there when
    // no network folder exists, and SaveNgPictures removes the Top one.
    std::lock_guard lock(m_mutex);
    if (sensorIndex == kTopSensor) {
        m_topImagePath = imagePath;
        m_tempTopPath = m_tempFolder + QLatin1Char('/') + name;
    } else {
        m_bottomImagePath = imagePath;
        m_tempBottomPath = m_tempFolder + QLatin1Char('/') + name;
    }
}

void CResultPictures::SaveNgPictures(bool topNgLatched, int topInspectionMode,
                                     const RunPictureNames& run) {
    // With a latched NG, the temp Top picture is removed whatever the inspection mode.
    if (topNgLatched) {
        const QString tempTop = TempTopPath();
        if (!tempTop.isEmpty() && FileExists(tempTop)) {
            QFile::remove(tempTop);
        }
    }
    // Only a latched NG in inspection mode 1 goes on to write NG pictures.
    if (topInspectionMode != 1 || !topNgLatched) {
        return;
    }

    const StationConfig config = m_config;
    QString networkPath;
    // When the network folder is unavailable, networkPath stays empty and the NG picture is
    // grabbed straight into the day folder below.
    if (EnsureNetworkFolder(config.FolderName_Network)) {
        networkPath = NetworkPicturePath(config.FolderName_Network, run, kTopSensor);
        if (CapturePicture(networkPath, kTopSensor)) {
            MarkTopCaptured(networkPath);
        } else {
            networkPath.clear();
        }
    } else {
        DebugLog(QStringLiteral("[NG Viewer 폴더 : NG]") + config.FolderName_Network);
    }

    const QDate day = m_today();
    const QString dayFolder = DayFolder(config.FolderName_Result, "NG", "Image", day);
    if (!QFileInfo(dayFolder).isDir()) {
        CreateResultFoldersOn(kPictureFolders, day, config);
    }
    const QString name = PictureName(run, "_TOP_NG.jpg");
    const QString imagePath = dayFolder + QLatin1Char('/') + name;
    // Example: the network capture failed and networkPath was cleared, so the pane is grabbed
    // again directly into the NG day folder instead of being copied.
    const bool written = networkPath.isEmpty() ? CapturePicture(imagePath, kTopSensor)
                                               : CopyPicture(networkPath, imagePath);

    std::lock_guard lock(m_mutex);
    // A path is recorded only for a picture that is there.
    m_topImagePath = written ? imagePath : QString();
    // The temp path is recorded whether or not the picture was written.
    m_tempTopPath = m_tempFolder + QLatin1Char('/') + name;
}

void CResultPictures::EnsureRunTopPicture(const RunPictureNames& run) {
    {
        // The flag is read under the lock, which is released before the grab, so the mutex is
        // never held while the pane is captured and written.
        std::lock_guard lock(m_mutex);
        if (m_topCapturedThisRun) {
            return;
        }
    }
    const QString networkFolder = m_config.FolderName_Network;
    // Example: with no network folder, the picture goes to <temp>/<stamp>_<barcode>_TOP.jpg, which
    // RunTempFiles then reports.
    const QString path = EnsureNetworkFolder(networkFolder)
                             ? NetworkPicturePath(networkFolder, run, kTopSensor)
                             : m_tempFolder + QLatin1Char('/') + PictureName(run, "_TOP.jpg");
    // Never an earlier run's picture: without this run's, the blob has none.
    MarkTopCaptured(CapturePicture(path, kTopSensor) ? path : QString());
}

QStringList CResultPictures::RunTempFiles() const {
    std::lock_guard lock(m_mutex);
    // Only a Top picture of this run that lies under the temp folder is returned. The trailing '/'
    // keeps a sibling folder such as "Temp2" from matching. Network-folder pictures are never
    // listed.
    if (!m_topCapturedThisRun || !m_topPicturePath.startsWith(m_tempFolder + QLatin1Char('/'))) {
        return {};
    }
    return {m_topPicturePath};
}

void CResultPictures::ClearRunImagePaths() {
    std::lock_guard lock(m_mutex);
    // Picture paths and temp paths survive a run's start. Only the image paths and the capture
    // flag are reset.
    m_topImagePath.clear();
    m_bottomImagePath.clear();
    m_topCapturedThisRun = false;
}

QString CResultPictures::TopPicturePath() const {
    std::lock_guard lock(m_mutex);
    return m_topPicturePath;
}

QString CResultPictures::BottomPicturePath() const {
    std::lock_guard lock(m_mutex);
    return m_bottomPicturePath;
}

QString CResultPictures::TopImagePath() const {
    std::lock_guard lock(m_mutex);
    return m_topImagePath;
}

QString CResultPictures::BottomImagePath() const {
    std::lock_guard lock(m_mutex);
    return m_bottomImagePath;
}

QString CResultPictures::TempRecordingPath(const RunPictureNames& run) const {
    // The ".part" name keeps a recording in progress apart from a finished one of the same run.
    return m_tempFolder + QLatin1Char('/') + PictureName(run, "_TOP.rec.part");
}

QString CResultPictures::RecordingPath(bool ng, const RunPictureNames& run) const {
    const QString root = m_config.FolderName_Result;
    // Without a result root, the empty path tells the caller there is nowhere to keep the
    // recording.
    if (root.isEmpty()) {
        return {};
    }
    // The date is taken at the call, so a recording finished after the date changed goes into the
    // new day's Wave folder.
    return DayFolder(root, ng ? "NG" : "PASS", "Wave", m_today()) + QLatin1Char('/') +
           PictureName(run, "_TOP.rec");
}

QString CResultPictures::TempTopPath() const {
    std::lock_guard lock(m_mutex);
    return m_tempTopPath;
}

QString CResultPictures::TempBottomPath() const {
    std::lock_guard lock(m_mutex);
    return m_tempBottomPath;
}
