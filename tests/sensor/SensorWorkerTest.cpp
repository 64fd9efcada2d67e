/*
 * Tests CSensorWorker, which takes chunks from a receive ring, decodes them with a stream decoder,
 * and routes the results into spectrogram and waveform queues, a recording pipeline and a command
 * sender. The fixture owns every shared object and hands them to each worker by reference through
 * SensorWorkerLinks. Its send and framing-loss callbacks record into lists under a mutex, because
 * the threaded tests call them from the worker thread. Most tests store generated stream bytes,
 * step the worker until it stops reporting progress, then inspect queues, counters and sent
 * commands. The ring holds back the last stored chunk until another one arrives, so each batch
 * must be followed by one more store before it can all be decoded.
 */
#include "sensor/ReceiveRing.h"
#include "sensor/SensorWorker.h"
#include "sensor/SpectrogramQueue.h"
#include "sensor/StreamDecoder.h"
#include "sensor/WaveFormQueue.h"
#include "tests/sensor/FakeSensorHost.h"
#include "tests/sensor/RecordingPipeline.h"
#include "tests/sensor/StreamBytes.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

using namespace stream_bytes;

namespace {

class SensorWorkerTest : public ::testing::Test {
  protected:
    // Clears ring and decoder so every test starts with nothing received and nothing decoded.
    SensorWorkerTest() {
        ring.reset();
        decoder.reset();
    }

    // The two lambdas capture this, so the fixture must outlive any worker built from these links;
    // send records the command and reports success every time.
    SensorWorkerLinks Links() {
        return SensorWorkerLinks{ring,
                                 decoder,
                                 spectrogram,
                                 waveform,
                                 settings,
                                 host,
                                 pipeline,
                                 counter,
                                 run,
                                 alive,
                                 [this](const QByteArray& command) {
                                     // The threaded tests call this from the worker thread while
                                     // the test thread reads the list through Sent().
                                     std::lock_guard lock(mutex);
                                     sent << command;
                                     return true;
                                 },
                                 [this](const QString& reason) {
                                     std::lock_guard lock(mutex);
                                     lost << reason;
                                 }};
    }

    // Stores the stream in slot-sized chunks plus one more, so that all of it can be taken.
    void Store(const QByteArray& bytes) {
        // A stream of two and a half slots becomes two full chunks and one half chunk; the last
        // chunk is sized by the remaining bytes, so no chunk ever exceeds kSlotBytes.
        for (qsizetype at = 0; at < bytes.size(); at += CReceiveRing::kSlotBytes) {
            const int n =
                static_cast<int>(std::min<qsizetype>(CReceiveRing::kSlotBytes, bytes.size() - at));
            // A failed store is fatal only inside this helper: it returns, and the calling test
            // goes on running.
            ASSERT_TRUE(ring.store(bytes.constData() + at, n));
        }
    }
    void Drain(CSensorWorker& worker) {
        // The empty chunk is the extra arrival that releases the last real one; the loop then ends
        // on the first Idle or FramingLost.
        ring.store("", 0);
        while (worker.Step() == CSensorWorker::StepResult::Progress) {
        }
    }
    // Returns a copy taken under the lock, so callers can read it while the worker keeps
    // appending.
    QList<QByteArray> Sent() {
        std::lock_guard lock(mutex);
        return sent;
    }
    static QList<int> Identifiers(const QList<QByteArray>& commands) {
        QList<int> ids;
        for (const QByteArray& command : commands) {
            // The first byte of a command is its identifier; going through uint8_t keeps values
            // above 0x7f positive where char is signed.
            ids << static_cast<uint8_t>(command[0]);
        }
        return ids;
    }

    CReceiveRing ring;
    CStreamDecoder decoder;
    CSpectrogramQueue spectrogram;
    CWaveFormQueue waveform;
    CSensorSettingsStore settings;
    FakeSensorHost host;
    RecordingPipeline pipeline;
    // run is cleared to stop Run; alive is expected to read 0 once Run has returned.
    std::atomic<uint32_t> counter{0};
    std::atomic<int> run{1};
    std::atomic<uint8_t> alive{1};
    std::mutex mutex;
    QList<QByteArray> sent;
    // Filled by the framing-loss callback, one reason per report.
    QStringList lost;
};

}  // namespace

TEST_F(SensorWorkerTest, StartOrderFollowsTheModelSeenLast) {
    CSensorWorker worker(Links());
    worker.SendStartCommands();
    EXPECT_EQ(Identifiers(Sent()), QList<int>({0x86, 0x93, 0x93, 0x93, 0x84, 0x8a}));

    // Decoding a single model-2 item is enough to change which start sequence is sent next.
    CCameraStreamGenerator model2(2);
    Store(Data({model2.spectrumItem(0, {}, 0)}));
    Drain(worker);
    ASSERT_EQ(decoder.cameraModel(), 2);
    sent.clear();
    // The order sent after this reset is still model 2's, so the decoder's reset state does not
    // choose the sequence.
    decoder.reset();
    worker.SendStartCommands();
    EXPECT_EQ(Identifiers(Sent()), QList<int>({0x93, 0x86, 0x84, 0x8a}));
    EXPECT_EQ(Sent()[0].size(), 56);
}

TEST_F(SensorWorkerTest, NothingIsDecodedUntilASecondChunkArrives) {
    CSensorWorker worker(Links());
    EXPECT_EQ(worker.Step(), CSensorWorker::StepResult::Idle);  // nothing received yet
    ASSERT_TRUE(ring.store(CCameraStreamGenerator::StatusMessage(0, {0, 3, 8, 2})));
    // One stored chunk is held back by the ring, so the worker sees nothing and the status block
    // stays at its reset value.
    EXPECT_EQ(worker.Step(), CSensorWorker::StepResult::Idle);
    EXPECT_EQ(decoder.frames().statusBlock[37], 0);
    // A one-byte arrival releases the status message, and the drain loop then decodes it into the
    // status block.
    ASSERT_TRUE(ring.store("\0", 1));
    while (worker.Step() == CSensorWorker::StepResult::Progress) {
    }
    EXPECT_EQ(decoder.frames().statusBlock[37], 3);
}

TEST_F(SensorWorkerTest, QueueThinningByModelAndRange) {
    // Items are numbered from 0; the worker counts them from 1, so "every fourth" is 3, 7, 11.
    const std::vector<int> all12 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<int> all8 = {0, 1, 2, 3, 4, 5, 6, 7};
    struct Case {
        int model;
        int range;
        std::vector<int> spectra;    // items whose rows reach the spectrogram queue
        std::vector<int> waveforms;  // items whose blocks reach the waveform queue
    } cases[] = {
        {3, 0, all12, all8}, {3, 1, {3, 7, 11}, {3, 7}}, {3, 2, {}, {}}, {2, 1, all12, all8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " range " << c.range);
        CSpectrogramQueue rows;
        CWaveFormQueue blocks;
        RecordingPipeline recording;
        decoder.reset();
        ring.reset();
        // Settings are changed before the worker is built, and the worker reads them while items
        // are decoded.
        settings.update([&](SensorSettings& s) { s.freq_range = c.range; });
        SensorWorkerLinks links = Links();
        // Local queues and pipeline isolate each case; the fixture's send and framing-loss
        // callbacks are reused.
        CSensorWorker worker(SensorWorkerLinks{ring, decoder, rows, blocks, settings, host,
                                               recording, counter, run, alive, links.send,
                                               links.framingLost});
        CCameraStreamGenerator generator(c.model, c.range);
        QList<QByteArray> items;
        QList<QByteArray> waveformItems;
        for (int i = 0; i < 12; ++i) {
            // Each spectrum sits 10 dB above the one before it, so a queued row names its item.
            SpectrumShape shape;
            // Item 3 gets 40 dB, so a queued row with row[0] of 40 maps back to 40 / 10 - 1 = 3.
            shape.backgroundDb = 10.0 * (i + 1);
            items << generator.spectrumItem(i, shape, i);
            // Only the first eight spectra are each followed by a waveform item, which is why the
            // waveform lists stop at 7.
            if (i < 8) {
                waveformItems << generator.waveformItem(i, i);
                items << waveformItems.back();
            }
        }
        Store(Data(items));
        Drain(worker);
        // Evaluation and curve counts are 12 in every case: thinning limits only what reaches the
        // two queues.
        EXPECT_EQ(recording.evaluations.load(), 12);
        EXPECT_EQ(recording.curves[1].load(), 12);

        std::vector<int> queuedSpectra;
        for (int k = 0; k < rows.Count(); ++k) {
            // Rows are read from the tail onward, wrapping with the modulo, so they come out in
            // queued order.
            const float* row = rows.Row((rows.TailIndex() + k) % rows.SlotCount());
            queuedSpectra.push_back(static_cast<int>(std::lround(row[0] / 10.0)) - 1);
        }
        EXPECT_EQ(queuedSpectra, c.spectra);

        // Model 2 waveforms land in part 0 copied from byte 20 of the item, model 3 in part 2 from
        // byte 48.
        const int part = c.model == 2 ? 0 : 2;
        const int offset = c.model == 2 ? 20 : 48;
        std::vector<int> queuedWaveforms;
        for (int k = 0; k < blocks.Count(); ++k) {
            const int32_t* block = blocks.Part((blocks.TailIndex() + k) % blocks.SlotCount(), part);
            int found = -1;
            for (int i = 0; i < waveformItems.size(); ++i) {
                // Each spectrum differs by level, and a block that matches no waveform item is
                // recorded as -1.
                if (std::memcmp(block, waveformItems[i].constData() + offset, 8192) == 0) {
                    found = i;
                }
            }
            queuedWaveforms.push_back(found);
        }
        EXPECT_EQ(queuedWaveforms, c.waveforms);
    }
}

TEST_F(SensorWorkerTest, WaveformElementPartsByModel) {
    CSensorWorker worker(Links());
    CCameraStreamGenerator model2(2);
    CCameraStreamGenerator model3(3);
    const QByteArray item2 = model2.waveformItem(0, 1);
    const QByteArray item3 = model3.waveformItem(0, 2);
    Store(Data({item2, item3}));
    Drain(worker);
    ASSERT_EQ(waveform.Count(), 2);
    const int first = waveform.TailIndex();
    const int second = (first + 1) % waveform.SlotCount();
    EXPECT_EQ(std::memcmp(waveform.Part(first, 0), item2.constData() + 20, 8192), 0);
    // Model 2 fills two consecutive parts: the second starts at 8212, which is 20 plus one
    // 8192-byte part.
    EXPECT_EQ(std::memcmp(waveform.Part(first, 1), item2.constData() + 8212, 8192), 0);
    EXPECT_EQ(std::memcmp(waveform.Part(second, 2), item3.constData() + 48, 8192), 0);
}

TEST_F(SensorWorkerTest, NgLatchStopsWaveformsAndFeedsTheNgCurve) {
    // With the latch set and graph mode 2, spectra are still queued and counted but no waveform is
    // queued.
    pipeline.latched = true;
    pipeline.graphMode = 2;
    CSensorWorker worker(Links());
    CCameraStreamGenerator model3(3);
    Store(Data(
        {model3.waveformItem(0, 0), model3.spectrumItem(0, {}, 0), model3.spectrumItem(1, {}, 1)}));
    Drain(worker);
    EXPECT_EQ(waveform.Count(), 0);
    EXPECT_EQ(spectrogram.Count(), 2);
    EXPECT_EQ(pipeline.curves[1].load(), 2);
    // Both curve 1 and curve 3 are fed once per spectrum, two each.
    EXPECT_EQ(pipeline.curves[3].load(), 2);
}

TEST_F(SensorWorkerTest, AcousticMapOverlayAndFrozenPicture) {
    // When the picture is frozen is the pipeline's rule (tested with it); the worker obeys it.
    struct Case {
        float acousticLevel;
        bool frozen;
        int overlays;
        int shown;
    } cases[] = {{30, false, 1, 1}, {50, false, 0, 1}, {30, true, 1, 0}, {50, true, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.acousticLevel << " " << c.frozen);
        RecordingPipeline recording;
        recording.frozen = c.frozen;
        settings.update(
            [&](SensorSettings& s) { s.acoustic_level = static_cast<int>(c.acousticLevel); });
        ring.reset();
        decoder.reset();
        SensorWorkerLinks links = Links();
        CSensorWorker worker(SensorWorkerLinks{ring, decoder, spectrogram, waveform, settings, host,
                                               recording, counter, run, alive, links.send,
                                               links.framingLost});
        CCameraStreamGenerator model2(2);
        // The picture comes first, so the acoustic map that follows has a picture to overlay.
        Store(Data({model2.pictureItem(0, 0), model2.acousticMapItem(0, {3, 4, 45, 20})}));
        Drain(worker);
        EXPECT_EQ(recording.pictures.load(), 1);
        EXPECT_EQ(recording.overlays.load(), c.overlays);
        EXPECT_EQ(recording.shownPictures.load(), c.shown);
    }
}

TEST_F(SensorWorkerTest, FramingLossIsReportedWithOneLine) {
    LogCapture log;
    CSensorWorker worker(Links());
    // The four 0x01 bytes read as one 32-bit count give 16843009, the total quoted in the expected
    // log line.
    Store(Message(camera::kIdData,
                  QByteArray(4, '\1') + CCameraStreamGenerator::ItemHead(15, 500, 0, 20)));
    ring.store("", 0);
    CSensorWorker::StepResult result;
    while ((result = worker.Step()) == CSensorWorker::StepResult::Progress) {
    }
    EXPECT_EQ(result, CSensorWorker::StepResult::FramingLost);
    // A framing loss must produce one log line and one callback, not one per remaining item.
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].startsWith("[Sensor #0] Framing lost: item 1 of 16843009"))
        << log.lines()[0].toStdString();
    EXPECT_EQ(lost.size(), 1);
}

TEST_F(SensorWorkerTest, GapAfterRingOverflowLosesTheFraming) {
    LogCapture log;
    CSensorWorker worker(Links());
    // Fills every slot until reserve fails, so the next stores find the ring full.
    while (char* slot = ring.reserve()) {
        std::memset(slot, 0, 1);  // zeros read as 12-byte headers without payload
        ring.commit(1);
    }
    // Both this store and the empty one are refused while the ring is full, leaving a gap in the
    // stream.
    ring.store("lost", 4);
    ring.store("", 0);  // still full: the worker has not taken anything yet
    CSensorWorker::StepResult result;
    int steps = 0;
    while ((result = worker.Step()) == CSensorWorker::StepResult::Progress) {
        ++steps;
    }
    // The worker works through the zero chunks but keeps the last one back, so it ends Idle rather
    // than reporting the gap.
    EXPECT_EQ(result, CSensorWorker::StepResult::Idle) << "the last stored chunk waits";
    // Once there is room, the new arrival follows the gap, and decoding past it must report the
    // dropped chunks.
    ASSERT_TRUE(ring.store("next", 4));
    while ((result = worker.Step()) == CSensorWorker::StepResult::Progress) {
    }
    EXPECT_EQ(result, CSensorWorker::StepResult::FramingLost);
    EXPECT_TRUE(
        log.contains("[Sensor #0] Framing lost: chunks were dropped by the full receive "
                     "ring"));
}

TEST_F(SensorWorkerTest, ThreadedRunDecodesWhileTheProducerStores) {
    CCameraStreamGenerator model3(3);
    QList<QByteArray> second;
    for (int i = 0; i < 4; ++i) {
        // One second of stream holds four spectra, four waveforms, one picture and one acoustic
        // map.
        second << model3.spectrumItem(i, {}, i) << model3.waveformItem(i, i);
    }
    second << model3.pictureItem(0, 0) << model3.acousticMapItem(0, {5, 5, 50, 30});
    const QByteArray oneSecond = Data(second);
    std::thread producer;
    {
        std::thread worker([this] {
            CSensorWorker sensorWorker(Links());
            sensorWorker.Run();
        });
        producer = std::thread([&] {
            for (int repeat = 0; repeat < 60; ++repeat) {
                // Sixty seconds give 240 evaluations and 60 shown pictures, the totals checked
                // after the join.
                StoreAsReceived(ring, oneSecond);
            }
            ring.store("", 0);
        });
        producer.join();
        // The deadline keeps a slow or broken run from hanging the test; the counts below still
        // fail it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (pipeline.evaluations.load() < 240 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Clearing run ends Run, which must leave alive at 0 before the worker thread finishes.
        run.exchange(0);
        worker.join();
    }
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(pipeline.evaluations.load(), 240);
    EXPECT_EQ(pipeline.shownPictures.load(), 60);
    EXPECT_EQ(spectrogram.Count(), 171);
    // Six commands matches the length of the first start sequence in the first test.
    EXPECT_EQ(Sent().size(), 6);
}

// The idle worker sleeps on the ring with a minute's limit here: what it does must come from
// the arrival and the stop waking it, never from the limit running out.
TEST_F(SensorWorkerTest, IdleWorkerWakesForEachArrivalAndEndsPromptlyOnAStop) {
    using Clock = std::chrono::steady_clock;
    constexpr int kMinute_ms = 60000;
    CCameraStreamGenerator model3(3);
    std::thread worker([this] {
        CSensorWorker sensorWorker(Links());
        // The one-minute limit is far longer than every wait below, so only an arrival or the wake
        // can end the worker's sleep.
        sensorWorker.Run(kMinute_ms);
    });
    const auto waitFor = [&](int evaluations) {
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (pipeline.evaluations.load() < evaluations && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pipeline.evaluations.load();
    };
    // Each burst arrives while the worker sleeps, and is decoded in order right away.
    for (int burst = 1; burst <= 3; ++burst) {
        // The pause lets the worker go back to sleep on the ring before the burst arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        StoreAsReceived(ring, Data({model3.spectrumItem(burst, {}, burst)}));
        ring.store("", 0);
        // Each burst must add exactly one evaluation, so the count equals the burst number.
        EXPECT_EQ(waitFor(burst), burst);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto stopped = Clock::now();
    run.exchange(0);
    // Without this wake the worker would sleep until its minute ran out, and the 10-second check
    // would fail.
    ring.WakeConsumer();
    worker.join();
    EXPECT_LT(Clock::now() - stopped, std::chrono::seconds(10));
    EXPECT_EQ(alive.load(), 0);
    // Bursts stored while the worker sleeps must never be read as broken framing.
    EXPECT_TRUE(lost.isEmpty());
}
