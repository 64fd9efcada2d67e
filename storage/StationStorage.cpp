/*
 * Builds the inspection page's storage parts, wiring the counters, recorder and applier to the
 * shared profiles and product record.
 */
#include "storage/StationStorage.h"

// The applier's lambdas read the profiles at each call, so a later applyConfig reaches it; every
// member is declared before the members it is handed to, so each exists when passed.
CStationStorage::CStationStorage(const StationConfig& config, InspectionResultHost& resultHost,
                                 CounterDisplay& counterDisplay, Clocks clocks)
    : m_config(config),
      m_counters(m_profiles, counterDisplay, std::move(clocks.today)),
      m_recorder(m_profiles, m_counters, m_record, resultHost),
      m_journal(std::make_shared<CResultJournal>()),
      m_applier({m_journal, [this] { return m_profiles.local(); },
                 [this] { return m_profiles.bridge(); }}) {
    m_profiles.applyConfig(config);
    m_record.product_name = config.Product_Name;
    QObject::connect(&m_applier, &CResultApplier::rowApplied, &m_applier,
                     [this](const RunOutcome& run, const RowApplied& applied) {
                         m_recorder.ShowRecordedResult(run, applied);
                     });
}

void CStationStorage::applyConfig() {
    m_profiles.applyConfig(m_config);
    // A product already selected keeps its name in the record.
    if (m_record.last_product_name.isEmpty()) {
        m_record.product_name = m_config.Product_Name;
    }
}

bool CStationStorage::OpenJournal(const QString& path, QString* error) {
    return m_journal->Open(path.isEmpty() ? CResultJournal::DefaultPath() : path, error);
}
