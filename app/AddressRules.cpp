/*
 * Decides whether an address is missing, a usable dotted IPv4 address or, where the kind allows
 * it, a host name, and builds the operator's refusal text otherwise. CheckAddress trims first,
 * then tries IsUsableIpv4 before IsHostName, so a string that parses as IPv4 is never judged as a
 * name.
 */
#include "app/AddressRules.h"

#include <QStringList>

#include <arpa/inet.h>

namespace {

constexpr int kMaxHostNameLength = 253;
constexpr int kMaxLabelLength = 63;

// ASCII only: a letter such as 'é' is refused here even though QChar::isLetter would accept it.
bool LabelCharacter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

}  // namespace

bool IsUsableIpv4(const QString& address) {
    const QByteArray text = address.toLatin1();
    in_addr parsed{};
    // inet_pton takes exactly four dotted decimals and refuses leading zeros (no octal).
    if (address.size() != text.size() || inet_pton(AF_INET, text.constData(), &parsed) != 1) {
        return false;
    }
    // Reached only after a successful parse; an all-zero address is zero in either byte order, so
    // no conversion is needed before the test.
    return parsed.s_addr != 0;
}

bool IsHostName(const QString& address) {
    if (address.isEmpty() || address.size() > kMaxHostNameLength) {
        return false;
    }
    // Empty labels come from "a..b", a leading dot or a trailing dot ("host."); the label loop
    // refuses them.
    const QStringList labels = address.split(QLatin1Char('.'));
    // "1.2.3.4x" is a mistyped address, not a name: the last label begins with a letter.
    if (!labels.back().isEmpty() && !labels.back().front().isLetter()) {
        return false;
    }
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > kMaxLabelLength ||
            label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-')) {
            return false;
        }
        for (const QChar c : label) {
            if (!LabelCharacter(c)) {
                return false;
            }
        }
    }
    return true;
}

std::optional<AddressRefusal> CheckAddress(const QString& address, AddressKind kind) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("0.0.0.0")) {
        return AddressRefusal{AddressFault::Missing, QStringLiteral("IP를 입력해 주세요")};
    }
    if (IsUsableIpv4(trimmed) || (kind == AddressKind::Ipv4OrHostName && IsHostName(trimmed))) {
        return std::nullopt;
    }
    return AddressRefusal{
        AddressFault::Malformed,
        kind == AddressKind::Ipv4
            ? QStringLiteral("'%1'은(는) IP 주소가 아닙니다 (예: 192.168.0.10).").arg(trimmed)
            : QStringLiteral("'%1'은(는) IP 주소나 호스트 이름이 아닙니다.").arg(trimmed)};
}
