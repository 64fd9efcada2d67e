/*
 * Registers the Tahoma files in a folder as application fonts, sets the font substitutions and
 * reports whether a Tahoma family came out of them.
 */
#include "display/StationFonts.h"

#include "app/DebugLog.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

bool LoadStationFonts(const QString& tahomaDir) {
    QFont::insertSubstitution(QStringLiteral("맑은 고딕"), QStringLiteral("NanumGothic"));
    bool loaded = false;
    // Either file naming a Tahoma family is enough, so a folder holding only the bold file still
    // counts as found.
    for (const char* file : {"tahoma.ttf", "tahomabd.ttf"}) {
        const QString path = QDir(tahomaDir).filePath(QString::fromLatin1(file));
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0 &&
            QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Tahoma"))) {
            loaded = true;
        }
    }
    if (!loaded) {
        DebugLog(
            QStringLiteral("[Font] Tahoma not found in %1 (package fonts-wine): the labels use "
                           "DejaVu Sans and may be cut")
                .arg(tahomaDir));
        // The DejaVu substitution is set only on failure, so a loaded Tahoma is never replaced.
        QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"));
    }
    return loaded;
}
