#pragma once
// Which files a run's page may serve: only the pictures and the recording its row names, and only
// when they lie under one of the configured result roots once every link is resolved. Nothing in
// the address becomes a path; the address names a run and a kind of picture.

#include "web/ResultQueries.h"

#include <QString>
#include <QStringList>

#include <optional>

enum class PictureKind { Top, Bottom, Ng };

std::optional<PictureKind> ParsePictureKind(const QString& text);
QString PictureKindName(PictureKind kind);

class CEvidenceFiles {
  public:
    // Roots that do not exist are kept out. `networkFolder` (may be empty) is where the station
    // writes the network copies of the Top and Bottom pictures, named from the run's stamp and
    // barcode; it counts as a root as well.
    CEvidenceFiles(const QStringList& resultRoots, const QString& networkFolder);

    // The recorded path, resolved, when it is an existing regular file under a root.
    std::optional<QString> Resolve(const QString& recordedPath) const;
    // The picture of the kind for the run: NG is the Top picture of an NG run (its _TOP_NG.jpg);
    // Top is a passed run's recorded Top picture or the network copy; Bottom the recorded
    // Bottom picture or the network copy.
    std::optional<QString> Picture(const ResultRow& row, PictureKind kind) const;
    std::optional<QString> Recording(const ResultRow& row) const;

    const QStringList& roots() const { return m_roots; }

  private:
    QString NetworkCopy(const ResultRow& row, const char* suffix) const;

    QStringList m_roots;  // canonical, each ending in '/'
    QString m_networkFolder;
};
