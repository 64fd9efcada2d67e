/*
 * Runs the decoding loop of one sensor. Run sends the camera start commands, then repeats Step
 * while the run flag holds 1: it waits on the receive ring when idle and stops when framing is
 * lost. Step either moves one ring chunk into the stream decoder or lets the decoder take one
 * step, and that step calls back onItem for each decoded item. onItem takes a single settings
 * snapshot and routes the item: pictures and thermal frames go to the pipeline, acoustic maps go
 * through an optional overlay, spectra go to the spectrogram queue and curves, and waveforms go
 * into one reused element pushed to the waveform queue.
 */
#include "sensor/SensorWorker.h"

#include "app/DebugLog.h"
#include "sensor/CameraProtocol.h"
#include "sensor/ReceiveRing.h"
#include "sensor/SensorHost.h"
#include "sensor/SensorPipeline.h"
#include "sensor/SpectrogramQueue.h"
#include "sensor/StreamDecoder.h"
#include "sensor/WaveFormQueue.h"

#include <cstring>

namespace {
constexpr int kRunning = 1;
constexpr int kFrozenGraphMode = 2;
constexpr int kNgCurveSlot = 3;
constexpr int kLiveCurveSlot = 1;
constexpr int kDeviceParameter6 = 100;
}  // namespace

CSensorWorker::CSensorWorker(SensorWorkerLinks links)
    : m_links(std::move(links)), m_waveformElement(new uint8_t[CWaveFormQueue::kElementBytes]()) {
    // The decoder calls this at each decoded waveform, so a change of the host's audio shift takes
    // effect at the next waveform. The lambda captures this, so the worker must outlive the
    // decoder's use of it.
    m_links.decoder.setAudioShiftSource([this] { return m_links.host.audioShift(); });
}

CSensorWorker::~CSensorWorker() = default;

void CSensorWorker::Run(int idleWait_ms) {
    SendStartCommands();
    // Any run-flag value other than 1 ends the loop, and so does lost framing.
    while (m_links.runFlag.load() == kRunning) {
        const StepResult result = Step();
        if (result == StepResult::FramingLost) {
            break;
        }
        if (result == StepResult::Idle) {
            m_links.ring.WaitForChunk(idleWait_ms);
        }
    }
    // Cleared on every way out of the loop, including lost framing.
    m_links.aliveFlag.exchange(0);
}

void CSensorWorker::SendStartCommands() {
    // Parts of the element that handleWaveform never writes for the current model go out as these
    // zeros.
    std::memset(m_waveformElement.get(), 0, CWaveFormQueue::kElementBytes);
    const CSensorSettingsStore::Snapshot snapshot = m_links.settings.snapshot();
    const SensorSettings& settings = *snapshot;
    camera::StartValues values;
    values.model = m_links.decoder.cameraModel();
    values.range = settings.freq_range;
    values.distance = settings.distance;
    values.minimumHz = settings.freq_min;
    values.maximumHz = settings.freq_max;
    // A file save mode of 2 selects 25; every other mode selects 50.
    values.parameter7 = m_links.host.fileSaveMode() == 2 ? 25 : 50;
    values.parameter6 = kDeviceParameter6;
    values.brightness = settings.brightness;
    for (const QByteArray& command : camera::StartCommands(values, m_links.sequenceCounter)) {
        // Without a send callback the commands are built and dropped.
        if (m_links.send) {
            m_links.send(command);
        }
    }
}

CSensorWorker::StepResult CSensorWorker::Step() {
    CStreamDecoder& decoder = m_links.decoder;
    // Only one chunk is appended per Step, so decoding and receiving interleave chunk by chunk.
    if (decoder.needsData()) {
        if (!m_links.ring.dataReceived()) {
            return StepResult::Idle;
        }
        const char* chunk = nullptr;
        bool gapFollows = false;
        const int length = m_links.ring.take(&chunk, &gapFollows);
        // A negative length means no chunk was taken.
        if (length < 0) {
            return StepResult::Idle;
        }
        decoder.append(chunk, length);
        // The chunk is appended first, but a gap after it breaks the byte stream, so the framing
        // cannot be trusted past it.
        if (gapFollows) {
            return reportLoss(QStringLiteral("chunks were dropped by the full receive ring"));
        }
        return StepResult::Progress;
    }
    // decodeStep reports decoded items back through onItem on this worker.
    if (decoder.decodeStep(this) == CStreamDecoder::Step::FramingLost) {
        return reportLoss(decoder.lostReason());
    }
    return StepResult::Progress;
}

CSensorWorker::StepResult CSensorWorker::reportLoss(const QString& reason) {
    // The reason goes to the debug log before the callback, so the callback does not log it again.
    DebugLogf("[Sensor #%d] Framing lost: %s", m_links.settings.snapshot()->sensor_index,
              reason.toUtf8().constData());
    if (m_links.framingLost) {
        m_links.framingLost(reason);
    }
    return StepResult::FramingLost;
}

void CSensorWorker::onItem(const ItemInfo& item) {
    SensorFrames& frames = m_links.decoder.frames();
    // One item, one set of settings, however often they are changed meanwhile.
    const CSensorSettingsStore::Snapshot snapshot = m_links.settings.snapshot();
    const SensorSettings& settings = *snapshot;
    switch (item.kind) {
        case ItemKind::Picture:
            m_links.pipeline.ConvertPicture(frames, settings);
            break;
        case ItemKind::AcousticMap:
            handleAcousticMap(settings);
            break;
        case ItemKind::Spectrum:
            handleSpectrum(settings);
            break;
        case ItemKind::Waveform:
            handleWaveform(settings);
            break;
        case ItemKind::Thermal:
            if (m_links.pipeline.ColourThermal(frames)) {
                m_links.pipeline.ShowThermal();
            }
            break;
        // Unknown types and items too short for the model are passed over without touching the
        // pipeline.
        case ItemKind::Skipped:
            break;
    }
}

void CSensorWorker::handleAcousticMap(const SensorSettings& settings) {
    SensorFrames& frames = m_links.decoder.frames();
    SensorPipeline& pipeline = m_links.pipeline;
    // The peak is cleared for every map, even when no overlay follows.
    pipeline.ClearPeakInArea();
    // Example: with acoustic_level 60, a map whose loudest cell is 58.5 gets no overlay, but the
    // picture is still shown unless frozen.
    if (frames.maxAcousticLevel >= static_cast<float>(settings.acoustic_level)) {
        pipeline.OverlayAcousticMap(frames, settings);
    }
    if (!pipeline.PictureFrozen(settings)) {
        pipeline.ShowPicture(frames, settings);
    }
}

bool CSensorWorker::queueReceivesThinned(uint32_t itemCount, const SensorSettings& settings) const {
    // The faster model is thinned in the high range: every fourth item reaches the queue.
    if (m_links.decoder.cameraModel() == camera::kModel320Grey) {
        // kModel320Grey passes every item. For other models, range 0 passes every item, range 1
        // passes only counts divisible by 4 (the 4th, 8th, and so on), and any other range passes
        // none.
        return true;
    }
    switch (settings.freq_range) {
        case 0:
            return true;
        case 1:
            return itemCount % 4 == 0;
        default:
            return false;
    }
}

void CSensorWorker::handleSpectrum(const SensorSettings& settings) {
    SensorFrames& frames = m_links.decoder.frames();
    SensorPipeline& pipeline = m_links.pipeline;
    pipeline.EvaluateSpectrum(frames, settings);
    // The count includes spectrum items that failed to decode, because the decoder increments it
    // before decoding.
    if (queueReceivesThinned(m_links.decoder.spectrumItemCount(), settings)) {
        m_links.spectrogram.PushRow(frames.spectrum.data());
    }
    // The live curve is updated for every spectrum, whether or not the queue was thinned.
    pipeline.SetCurve(kLiveCurveSlot, frames.spectrum.data());
    if (pipeline.IsNgLatched() && pipeline.GraphDisplayMode() == kFrozenGraphMode) {
        pipeline.SetCurve(kNgCurveSlot, frames.ngSpectrum.data());
    }
}

void CSensorWorker::handleWaveform(const SensorSettings& settings) {
    // While an NG is latched the waveform queue is not fed, so the last pushed waveforms stay
    // visible.
    if (m_links.pipeline.IsNgLatched()) {
        return;
    }
    const SensorFrames& frames = m_links.decoder.frames();
    uint8_t* element = m_waveformElement.get();
    constexpr int partBytes = CWaveFormQueue::kPartBytes;
    // For kModel320Grey both blocks fill parts 0 and 1 and are never thinned. Other models write
    // only part 2, and only for items that pass the thinning.
    if (m_links.decoder.cameraModel() == camera::kModel320Grey) {
        std::memcpy(element, frames.waveform[0].data(), partBytes);
        std::memcpy(element + partBytes, frames.waveform[1].data(), partBytes);
    } else {
        if (!queueReceivesThinned(m_links.decoder.waveformItemCount(), settings)) {
            return;
        }
        std::memcpy(element + 2 * partBytes, frames.waveform[0].data(), partBytes);
    }
    // The whole element is pushed, including parts not written for this item.
    m_links.waveform.PushDiscardingOldest(element);
}
