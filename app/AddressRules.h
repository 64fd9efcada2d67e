#pragma once
// The check of every server and camera address a page takes over: a dotted IPv4 address, or,
// where the peer may be named, a host name. Empty and 0.0.0.0 mean "no address" and are refused
// (an empty database host would make the client library use the local server's socket).

#include <QString>

#include <optional>

enum class AddressKind {
    Ipv4,            // the camera, the control server, the streaming servers
    Ipv4OrHostName,  // the database servers
};

enum class AddressFault { Missing, Malformed };

struct AddressRefusal {
    AddressFault fault;
    QString text;  // why, for the operator and the log
};

// Leading and trailing blanks are not part of the address (the pages trim them).
std::optional<AddressRefusal> CheckAddress(const QString& address, AddressKind kind);
// Four decimal numbers 0..255 without leading zeros, not 0.0.0.0.
bool IsUsableIpv4(const QString& address);
// RFC 1123 labels of letters, digits and '-' (not at either end), 1..63 each, 253 in all; the
// last label begins with a letter (digits and dots are an IPv4 address or a mistyped one).
bool IsHostName(const QString& address);
