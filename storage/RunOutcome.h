#pragma once
// What a finished run leaves for its recording: the run controller's and the Top sensor's
// values at the end of the run, and everything else its row, its blob and its report carry, so
// that a result held while a database is away is recorded later exactly as it was at its end.

#include <QString>
#include <QStringList>

struct RunOutcome {
    QString sensor_name;  // "Top" once a start has named it, empty before
    QString barcode;
    QString run_stamp;  // "%04d-%02d-%02d %02d-%02d-%02d"
    int inspection_id = 0;
    int top_inspection_mode = 0;
    int top_ng_latch = 0;         // 0 or 1
    float top_ng_time = 0.0f;     // s
    float top_peak_level = 0.0f;  // dB
    QString top_image_path;       // the dated path the row records (empty: no picture there)
    QString bottom_image_path;
    QString top_picture_path;  // the file whose bytes become the result picture blob
    QString top_wave_path;     // the run recording, when one is kept

    // The product and the station at the run's end.
    QString product_name;
    QString base_tool_name;  // reserved_str_02
    QString plant_id;
    QString ugv_id;
    // The day whose summary rows count the run, "%04d-%02d-%02d".
    QString day;
    // The mission of the start that began the run (empty for the start key).
    QString mission_id;
    // Files of the run that only the recording reads, removed once it is recorded.
    QStringList temp_files;

    bool ng() const { return top_inspection_mode == 1 && top_ng_latch != 0; }
};
