#pragma once
// Points the per-user settings store at a fresh temporary folder for the lifetime of the object,
// so a test never reads or writes the real user's settings.

#include <QSettings>
#include <QTemporaryDir>

// The user's settings and the station's result journal, both in a folder of the test's own.
class ScopedUserSettings {
  public:
    ScopedUserSettings() : m_journalBefore(qgetenv("STATION_RESULT_JOURNAL")) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        qputenv("STATION_RESULT_JOURNAL", journalPath().toLocal8Bit());
    }
    ~ScopedUserSettings() { qputenv("STATION_RESULT_JOURNAL", m_journalBefore); }
    QString path() const { return m_dir.path(); }
    QString journalPath() const { return m_dir.filePath("result-journal.sqlite"); }

  private:
    QTemporaryDir m_dir;
    QByteArray m_journalBefore;
};
