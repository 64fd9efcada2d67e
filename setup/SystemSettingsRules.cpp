/*
 * Implements the system settings page's checks as free functions that return a RuleFailure
 * (caption and text) or nullopt, so the page only shows what comes back. The edit-box parsers turn
 * text into numbers the way the page reads them. The server checks pass address syntax to
 * CheckAddress and names to CheckName. The head's setting check reports every field, while the
 * save check stops at the first failure.
 */
#include "setup/SystemSettingsRules.h"

#include "app/AddressRules.h"
#include "app/NameRules.h"

#include <algorithm>
#include <climits>

namespace {

// Pan is accepted up to 360 degrees; tilt is accepted in two bands, 0 to 90 and 320 to 360, with
// kTiltLowerFrom opening the second band.
constexpr int kPanMax = 360;
constexpr int kTiltUpper = 90;
constexpr int kTiltLowerFrom = 320;

// Both message builders take their numbers from the constants, so changing a limit also changes
// what the operator reads.
RuleFailure PanRange() {
    return {QStringLiteral("Pan 모터 설정"),
            QStringLiteral("Pan 모터 범위는 %1° ~ %2°입니다.").arg(0).arg(kPanMax)};
}

RuleFailure TiltRange() {
    return {QStringLiteral("Tilt 모터 설정"),
            QStringLiteral("Tilt 모터 범위는 %1° ~ %2°, %3° ~ %4°입니다.")
                .arg(0)
                .arg(kTiltUpper)
                .arg(kTiltLowerFrom)
                .arg(kPanMax)};
}

}  // namespace

int DecimalFromEdit(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    // Digits are read until the first non-digit: "12ab" gives 12 and "abc" gives 0.
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        // Beyond the int range the value stays at its end instead of overflowing.
        value = std::min<long long>(value * 10 + (text[i].unicode() - '0'), 1LL + INT_MAX);
    }
    // Capping at INT_MAX + 1 lets "-2147483648" end at INT_MIN after the sign flip, while
    // "2147483648" is clamped to INT_MAX.
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

uint16_t PositionFromEdit(const QString& text) {
    // Going through unsigned keeps the low 16 bits: "-1" becomes 65535 and "70000" becomes 4464.
    return static_cast<uint16_t>(static_cast<unsigned>(DecimalFromEdit(text)));
}

std::optional<RuleFailure> CheckServerFields(DatabaseServer server, const QString& ip,
                                             const QString& password) {
    const QString name = server == DatabaseServer::Web ? QStringLiteral("Vorn DB Server")
                                                       : QStringLiteral("Bridge DB Server");
    // The address is checked first, so a bad IP is reported even when the password is empty as
    // well; the caption names the server and the field.
    if (const auto refusal = CheckAddress(ip, AddressKind::Ipv4OrHostName)) {
        return RuleFailure{name + QStringLiteral(" IP"), refusal->text};
    }
    if (password.trimmed().isEmpty()) {
        return RuleFailure{name + QStringLiteral(" PW"), QStringLiteral("PW를 입력해 주세요")};
    }
    return std::nullopt;
}

std::optional<RuleFailure> CheckLinkServerAddress(LinkServer server, const QString& ip) {
    if (const auto refusal = CheckAddress(ip, AddressKind::Ipv4)) {
        return RuleFailure{server == LinkServer::Control ? QStringLiteral("Web Control Server")
                                                         : QStringLiteral("Vorn Streming Server"),
                           refusal->text};
    }
    return std::nullopt;
}

PanTiltSettingChecks CheckPanTiltSettings(const PanTiltSettingValues& values) {
    PanTiltSettingChecks checks;
    // Each value is checked whether or not an earlier one failed, so one call can report up to
    // three failures, and the accepted flags tell the page which values to take over.
    checks.addressAccepted = values.address >= 1 && values.address <= 10;
    if (!checks.addressAccepted) {
        checks.failures.push_back(
            {QStringLiteral("[ERROR]Pan/Tilt Address(Default : 0x01)"),
             QStringLiteral("Pan/Tilt Address(%1) Error : Addrsss 범위 '1 ~ 10'")
                 .arg(values.address)});
    }
    checks.panSpeedAccepted = values.panSpeed >= 10 && values.panSpeed <= 100;
    if (!checks.panSpeedAccepted) {
        checks.failures.push_back(
            {QStringLiteral("[ERROR]Pan Speed"),
             QStringLiteral("Pan Speed(%1) Error : 범위 '10 ~ 100'").arg(values.panSpeed)});
    }
    checks.tiltSpeedAccepted = values.tiltSpeed >= 10 && values.tiltSpeed <= 100;
    if (!checks.tiltSpeedAccepted) {
        checks.failures.push_back(
            {QStringLiteral("[ERROR]Tilt Speed"),
             QStringLiteral("Tilt Speed(%1) Error : 범위 '10 ~ 100'").arg(values.tiltSpeed)});
    }
    return checks;
}

std::optional<RuleFailure> CheckSetPan(int pan) {
    if (pan > kPanMax) {
        return PanRange();
    }
    return std::nullopt;
}

std::optional<RuleFailure> CheckSetTilt(int tilt) {
    // For example 45 and 330 pass, while 100, 361 and any negative value fail.
    if ((tilt >= 0 && tilt <= kTiltUpper) || (tilt >= kTiltLowerFrom && tilt <= kPanMax)) {
        return std::nullopt;
    }
    return TiltRange();
}

std::optional<RuleFailure> CheckSetPanTilt(int pan, int tilt) {
    // Pan is checked first, so when both are out of range only the pan message is returned.
    if (pan > kPanMax) {
        return PanRange();
    }
    if (tilt > kTiltUpper) {
        return TiltRange();
    }
    return std::nullopt;
}

std::optional<RuleFailure> CheckSystemSave(const QString& title, const QString& folder) {
    if (title.trimmed().isEmpty()) {
        return RuleFailure{QStringLiteral("저장폴더 설정"),
                           QStringLiteral("음향검사기 타이틀를 입력하세요.")};
    }
    if (folder.trimmed().isEmpty()) {
        return RuleFailure{QStringLiteral("저장폴더 설정"),
                           QStringLiteral("저장폴더를 설정해 주세요.")};
    }
    return std::nullopt;
}

std::optional<RuleFailure> CheckSystemSaveValues(const SystemSaveValues& values) {
    // The emptiness checks come first, so a blank title or folder is reported with the save's own
    // message before any name rule is applied.
    if (auto failure = CheckSystemSave(values.title, values.folder)) {
        return failure;
    }
    const QString caption = QStringLiteral("저장폴더 설정");
    if (const auto refusal = CheckName(name_fields::kSoftwareTitle, values.title)) {
        return RuleFailure{caption, refusal->text};
    }
    if (const auto refusal = CheckName(name_fields::kResultFolder, values.folder)) {
        return RuleFailure{caption, refusal->text};
    }
    // The database hosts accept IPv4 or a host name, Web before Bridge; the two link servers after
    // them accept IPv4 only, control before streaming.
    for (const auto& [server, host] : {std::pair{DatabaseServer::Web, values.webHost},
                                       std::pair{DatabaseServer::Bridge, values.bridgeHost}}) {
        if (const auto refusal = CheckAddress(host, AddressKind::Ipv4OrHostName)) {
            return RuleFailure{server == DatabaseServer::Web
                                   ? QStringLiteral("Vorn DB Server IP")
                                   : QStringLiteral("Bridge DB Server IP"),
                               refusal->text};
        }
    }
    if (auto failure = CheckLinkServerAddress(LinkServer::Control, values.controlServer)) {
        return failure;
    }
    return CheckLinkServerAddress(LinkServer::Streaming, values.streamingServer);
}
