#pragma once
// What the sensor device needs from the page that owns it. Values read from the worker thread
// (Audio_Shift, the inspection state) must be safe to read from there.

#include <atomic>

class SensorHost {
  public:
    virtual ~SensorHost() = default;
    // 0 idle, 1 ready, 2 running, 3 finishing, 6 setup shown. Stop sets it to 0.
    virtual std::atomic<int>& inspectionState() = 0;
    virtual int audioShift() const = 0;          // Audio_Shift
    virtual int fileSaveMode() const = 0;        // File_Save_Mode: device parameters 7 and 6
    virtual int phonoluxVideoColor() const = 0;  // Phonolux_Video_Color
    virtual bool sensorDebugFlag() const = 0;    // Inspection_Debug_Flag_Sensor_0
    // The link was stopped (Stop): the state becomes idle.
    virtual void onLinkStopped() { inspectionState().store(0); }
    // The link was lost, before the operator is told: a run going on ends now, the lamps and the
    // equipment status follow.
    virtual void onSensorConnectionLost() {}
};
