#pragma once
// The way onto the " System " page of the Setup tab: it shows and edits the database servers and
// their passwords, the folders and the head, so it asks for the same password of the day as the
// sensor detail settings, once per visit of the Setup tab. The rule is here; the container runs
// the dialogs behind SystemPageGateHost.

#include <QDate>
#include <QString>

#include <optional>

class SystemPageGateHost {
  public:
    virtual ~SystemPageGateHost() = default;
    // The password dialog; nullopt when it was cancelled.
    virtual std::optional<QString> askPassword() = 0;
    virtual QDate localDate() const = 0;
    virtual void showMessage(const QString& caption, const QString& text) = 0;
};

enum class SystemPageAccess { Open, Cancelled, WrongPassword };

class CSystemPageLock {
  public:
    // Every visit of the Setup tab starts locked.
    void BeginVisit() { m_open = false; }
    bool IsOpen() const { return m_open; }
    // Open at once during a visit that gave the password; otherwise asks for it. A wrong one is
    // told as the sensor settings' gate tells it; a cancelled dialog is silent.
    SystemPageAccess RequestAccess(SystemPageGateHost& host);

  private:
    bool m_open = false;
};
