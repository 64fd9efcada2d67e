/*
 * Writes run recordings on a thread of its own, so file and disk work never holds up the caller.
 * Begin, Append, Finish and Abort only queue Open, Data, Close and Drop jobs under m_mutex.
 * WriterLoop takes the jobs one at a time, in order, and does the file work outside the lock,
 * keeping the open file in m_file, which only that thread touches. A recording is written to a
 * temporary path and renamed to its final path on Close. A failure gives the file up, deletes it
 * and is reported through the error callback.
 */
#include "sensor/RunRecorder.h"

#include "app/DebugLog.h"
#include "sensor/RunRecordingWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <pthread.h>

#include <ctime>

namespace {

// Gives the CPU time the calling thread has used: tv_sec 3 with tv_nsec 250000000 gives 3.25 s. It
// is called on the writer thread at Open and in LogKept, so the difference is that thread's cost
// for one recording.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

struct CRunRecorder::OpenFile {
    CRunRecordingWriter writer;
    // The temporary path the writer fills; it becomes the final path only on a successful Close.
    QString path;
    // Set on this file's first failure. Later appends are then skipped, no further failure is
    // reported, and Close deletes the file instead of moving it.
    bool failed = false;
    // What the recording cost the writer thread, for the line written when it is kept.
    double cpuAtOpen_s = 0.0;
    std::chrono::steady_clock::time_point openedAt;
};

CRunRecorder::CRunRecorder(std::function<void(const QString&)> onError)
    : m_onError(std::move(onError)), m_writer([this] {
          // Named, so that its CPU share can be read per thread (top -H, /proc/PID/task).
          pthread_setname_np(pthread_self(), "run-recorder");
          WriterLoop();
      }) {}

CRunRecorder::~CRunRecorder() {
    // Abort queues a Drop for an unfinished recording, so its temporary file is deleted. The
    // writer works through every queued job before it finds the queue empty with m_stopping set
    // and returns; join waits for that.
    Abort();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_writer.join();
}

void CRunRecorder::Push(Job job) {
    {
        std::lock_guard lock(m_mutex);
        // Bytes count as queued until the writer takes their job, which bounds the memory held by
        // jobs not yet started.
        m_queuedBytes += job.bytes.size();
        m_jobs.push_back(std::move(job));
    }
    m_changed.notify_all();
}

void CRunRecorder::Begin(const RunRecordingHeader& header, const QString& tempPath) {
    // Beginning while recording drops the earlier file. Its Drop is queued before the new Open, so
    // the writer is done with the old file first.
    Abort();
    {
        std::lock_guard lock(m_mutex);
        m_recording = true;
        m_failed = false;
        m_start = std::chrono::steady_clock::now();
    }
    Job job;
    job.kind = Job::Open;
    job.path = tempPath;
    job.header = header;
    Push(std::move(job));
}

void CRunRecorder::Append(const char* data, qsizetype size) {
    std::unique_lock lock(m_mutex);
    // After a failure, every append is ignored until the next Begin.
    if (!m_recording || m_failed || size <= 0) {
        return;
    }
    // Past the bound the recording is given up instead of blocking the caller or growing memory.
    // m_failed is set under the lock, so only this first overflow reports, and Fail runs after
    // unlocking.
    if (m_queuedBytes + size > kMaxQueuedBytes) {
        m_failed = true;
        lock.unlock();
        Fail(QStringLiteral("the disk does not keep up with the camera"));
        return;
    }
    Job job;
    job.kind = Job::Data;
    // Microseconds since Begin set m_start.
    job.arrival_us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - m_start)
                                               .count());
    job.bytes = QByteArray(data, size);
    m_queuedBytes += size;
    m_jobs.push_back(std::move(job));
    lock.unlock();
    m_changed.notify_all();
}

bool CRunRecorder::Finish(const QString& finalPath, int cameraModel) {
    bool failed;
    {
        std::lock_guard lock(m_mutex);
        if (!m_recording) {
            // Nothing to finish: never begun, already finished, or aborted.
            return false;
        }
        m_recording = false;
        failed = m_failed;
    }
    Job job;
    // A recording that has already failed is dropped, not closed. The return value covers only
    // failures known now; one during the writer's finish or rename is reported later through the
    // callback.
    job.kind = failed ? Job::Drop : Job::Close;
    job.path = finalPath;
    job.cameraModel = cameraModel;
    Push(std::move(job));
    return !failed;
}

void CRunRecorder::Abort() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_recording) {
            return;
        }
        m_recording = false;
    }
    Job job;
    job.kind = Job::Drop;
    Push(std::move(job));
}

bool CRunRecorder::IsRecording() const {
    std::lock_guard lock(m_mutex);
    return m_recording;
}

bool CRunRecorder::WaitIdle(int limit_ms) {
    std::unique_lock lock(m_mutex);
    // True once the queue is empty and no job is running. m_writing covers a job already taken off
    // the queue, which an empty m_jobs alone would miss. False when limit_ms passes first.
    return m_changed.wait_for(lock, std::chrono::milliseconds(limit_ms),
                              [this] { return m_jobs.empty() && !m_writing; });
}

void CRunRecorder::Fail(const QString& reason) {
    const QString text = QStringLiteral("[Record] Run recording given up: %1").arg(reason);
    DebugLog(text);
    // Runs on the writer thread for write failures and on the caller's thread for the queue bound.
    if (m_onError) {
        m_onError(text);
    }
}

void CRunRecorder::WriterLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) {
            return;  // stopping, and everything is written
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_queuedBytes -= job.bytes.size();
        // Set before unlocking, so WaitIdle cannot report idle while this job runs.
        m_writing = true;
        lock.unlock();

        const auto failWith = [this](const QString& reason) {
            // Only a file's first failure is reported. It also sets m_failed, which makes later
            // Append calls return at once and turns Finish into a Drop.
            if (m_file && !m_file->failed) {
                m_file->failed = true;
                {
                    std::lock_guard failedLock(m_mutex);
                    m_failed = true;
                }
                Fail(QStringLiteral("%1 (%2)").arg(reason, m_file->path));
            }
        };
        switch (job.kind) {
            case Job::Open: {
                m_file = std::make_unique<OpenFile>();
                m_file->path = job.path;
                // CPU and wall-clock time start counting at Open, on this thread, for LogKept.
                m_file->cpuAtOpen_s = ThreadCpuSeconds();
                m_file->openedAt = std::chrono::steady_clock::now();
                QDir().mkpath(QFileInfo(job.path).absolutePath());
                if (!m_file->writer.open(job.path, job.header)) {
                    failWith(m_file->writer.errorString());
                }
                break;
            }
            case Job::Data:
                if (m_file && !m_file->failed &&
                    !m_file->writer.append(job.arrival_us, job.bytes.constData(),
                                           job.bytes.size())) {
                    failWith(m_file->writer.errorString());
                }
                break;
            case Job::Close:
                if (m_file) {
                    // The compressed stream ends and everything reaches the disk here, where a
                    // full disk shows.
                    if (!m_file->failed && !m_file->writer.finish(job.cameraModel)) {
                        failWith(m_file->writer.errorString());
                    }
                    m_file->writer.close();
                    if (!m_file->failed) {
                        QDir().mkpath(QFileInfo(job.path).absolutePath());
                        // An existing file at the final path is removed first, because
                        // QFile::rename does not overwrite.
                        QFile::remove(job.path);
                        if (!QFile::rename(m_file->path, job.path)) {
                            failWith(QStringLiteral("cannot move it to %1").arg(job.path));
                        }
                    }
                    // Whichever step failed, the temporary file is deleted.
                    if (m_file->failed) {
                        QFile::remove(m_file->path);
                    } else {
                        LogKept(*m_file, job.path);
                    }
                    m_file.reset();
                }
                break;
            case Job::Drop:
                if (m_file) {
                    m_file->writer.close();
                    QFile::remove(m_file->path);
                    m_file.reset();
                }
                break;
        }

        lock.lock();
        m_writing = false;
        // Wakes WaitIdle after each job.
        m_changed.notify_all();
    }
}

void CRunRecorder::LogKept(const OpenFile& file, const QString& path) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - file.openedAt).count();
    // Example: 2.0 s of CPU over 40.0 s is 5.0 %, and 1000000 camera bytes in 250000 stored give a
    // ratio of 4.0. A zero divisor prints 0.
    const double cpu_s = ThreadCpuSeconds() - file.cpuAtOpen_s;
    const qint64 camera = file.writer.cameraBytes();
    const qint64 stored = file.writer.fileBytes();
    DebugLog(QString::asprintf(
        "[Record] Run recording kept: %lld bytes from the camera in %lld on disk (ratio %.1f), "
        "%.1f s, writer CPU %.2f s (%.1f %% of one core): %s",
        static_cast<long long>(camera), static_cast<long long>(stored),
        stored > 0 ? static_cast<double>(camera) / static_cast<double>(stored) : 0.0, seconds,
        cpu_s, seconds > 0.0 ? 100.0 * cpu_s / seconds : 0.0, qPrintable(path)));
}
