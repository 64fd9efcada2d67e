/*
 * Redirects the debug log into a list while the object lives, so tests can check whole lines or
 * parts of them, and hands the log back to the previous sink on destruction.
 */
#pragma once
// Collects the station's debug lines for the lifetime of the object.

#include "app/DebugLog.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <mutex>

class LogCapture {
  public:
    LogCapture() {
        // The lock lets the sink be called while a test reads lines(), which returns a copy taken
        // under it.
        m_previous = SetDebugLogSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }
    ~LogCapture() { SetDebugLogSink(m_previous); }

    QStringList lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    bool contains(const QString& line) const { return lines().contains(line); }
    // Whether some line holds `part`.
    bool containsPart(const QString& part) const {
        const QStringList all = lines();
        return std::any_of(all.begin(), all.end(),
                           [&](const QString& line) { return line.contains(part); });
    }

  private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
    DebugLogSink m_previous;
};
