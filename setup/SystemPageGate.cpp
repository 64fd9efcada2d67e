#include "setup/SystemPageGate.h"

#include "setup/SettingsPassword.h"

SystemPageAccess CSystemPageLock::RequestAccess(SystemPageGateHost& host) {
    if (m_open) {
        return SystemPageAccess::Open;
    }
    const std::optional<QString> entered = host.askPassword();
    if (!entered) {
        return SystemPageAccess::Cancelled;
    }
    // The date is taken after the dialog closed: the password of the day it is entered on.
    if (!SettingsPasswordAccepted(*entered, host.localDate())) {
        host.showMessage(QStringLiteral("[ERROR]"), QStringLiteral("비밀번호가 틀렸습니다..!!!"));
        return SystemPageAccess::WrongPassword;
    }
    m_open = true;
    return SystemPageAccess::Open;
}
