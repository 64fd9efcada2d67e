/*
 * Maps a result row to the files a page may serve. The constructor canonicalizes the configured
 * roots once. Picture and Recording pick either a recorded path or a network-copy path built from
 * the run's stamp and barcode. Every candidate then goes through Resolve, which turns it into a
 * canonical existing file and accepts it only when it lies under one of those roots.
 * ParsePictureKind and PictureKindName convert between the address text and the enum.
 */
#include "web/EvidenceFiles.h"

#include <QDir>
#include <QFileInfo>

// Exact, case-sensitive match: "Top" or an empty text gives nullopt.
std::optional<PictureKind> ParsePictureKind(const QString& text) {
    if (text == QLatin1String("top")) {
        return PictureKind::Top;
    }
    if (text == QLatin1String("bottom")) {
        return PictureKind::Bottom;
    }
    if (text == QLatin1String("ng")) {
        return PictureKind::Ng;
    }
    return std::nullopt;
}

QString PictureKindName(PictureKind kind) {
    switch (kind) {
        case PictureKind::Top:
            return QStringLiteral("top");
        case PictureKind::Bottom:
            return QStringLiteral("bottom");
        case PictureKind::Ng:
            return QStringLiteral("ng");
    }
    // Reached only for a value outside the three enumerators, which gets an empty name.
    return {};
}

CEvidenceFiles::CEvidenceFiles(const QStringList& resultRoots, const QString& networkFolder) {
    QStringList all = resultRoots;
    if (!networkFolder.isEmpty()) {
        all.push_back(networkFolder);
        m_networkFolder = networkFolder;
    }
    for (const QString& root : all) {
        // canonicalFilePath follows links and is empty for a root that does not exist, so such
        // roots are dropped here.
        const QString canonical = QFileInfo(root).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir()) {
            // The trailing '/' makes the prefix test in Resolve stop at a directory boundary: root
            // "/data/res/" does not accept "/data/results/a.jpg".
            m_roots.push_back(canonical.endsWith('/') ? canonical : canonical + '/');
        }
    }
}

std::optional<QString> CEvidenceFiles::Resolve(const QString& recordedPath) const {
    if (recordedPath.isEmpty() || recordedPath.contains(QChar(0))) {
        return std::nullopt;
    }
    // Rows written on another system may use its separator.
    QString path = recordedPath;
    path.replace('\\', '/');
    if (!QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    const QFileInfo info(path);
    // Canonicalizing after the separator change resolves "..", "." and links, so "/root/../etc/x"
    // is judged by where it really lands; a missing file gives an empty string.
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) {
        return std::nullopt;
    }
    for (const QString& root : m_roots) {
        if (canonical.startsWith(root)) {
            return canonical;
        }
    }
    return std::nullopt;
}

QString CEvidenceFiles::NetworkCopy(const ResultRow& row, const char* suffix) const {
    // dateTime must be exactly the 19 characters of "YYYY-MM-DD HH:MM:SS", and a barcode holding a
    // separator is refused so the name cannot reach another directory; the empty result then fails
    // Resolve.
    if (m_networkFolder.isEmpty() || row.dateTime.size() != 19 || row.barcode.contains('/') ||
        row.barcode.contains('\\')) {
        return {};
    }
    // The run stamp is the start time with '-' between hours, minutes and seconds.
    QString stamp = row.dateTime;
    // Positions 13 and 16 are the two colons, so "YYYY-MM-DD HH:MM:SS" becomes "YYYY-MM-DD
    // HH-MM-SS"; the space stays.
    stamp[13] = '-';
    stamp[16] = '-';
    return m_networkFolder + '/' + stamp + '_' + row.barcode + QLatin1String(suffix);
}

std::optional<QString> CEvidenceFiles::Picture(const ResultRow& row, PictureKind kind) const {
    switch (kind) {
        case PictureKind::Ng:
            return row.ng ? Resolve(row.topImage) : std::nullopt;
        case PictureKind::Top:
            // An NG run's recorded Top path is its NG picture, which is served under Ng, so for an
            // NG row only the network copy is tried.
            if (!row.ng) {
                if (auto recorded = Resolve(row.topImage)) {
                    return recorded;
                }
            }
            return Resolve(NetworkCopy(row, "_TOP.jpg"));
        case PictureKind::Bottom:
            if (auto recorded = Resolve(row.bottomImage)) {
                return recorded;
            }
            return Resolve(NetworkCopy(row, "_BOTTOM.jpg"));
    }
    return std::nullopt;
}

std::optional<QString> CEvidenceFiles::Recording(const ResultRow& row) const {
    return Resolve(row.wave);
}
