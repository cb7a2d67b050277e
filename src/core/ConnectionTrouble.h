#pragma once

namespace joyra {

// Why an operation got no answer from its peer, where the connection rather than what was asked is to blame. Each
// value has one Korean line for the operator (troubleText()); the library's own text goes to the console only.
enum class ConnectionTrouble
{
    // Nothing on the connection's side: it worked, or the failure lies with what was asked (a topic no broker
    // accepts), or the connection was given up on purpose.
    None,
    // The broker could not be reached: the TCP connection is refused or cannot be opened.
    Unreachable,
    // The broker refused the MQTT protocol version (CONNACK 1): it speaks another one.
    ProtocolRefused,
    // The broker refused the client identifier (CONNACK 2).
    IdentifierRejected,
    // The broker said it cannot serve now (CONNACK 3).
    ServerUnavailable,
    // The broker closed a connection that presents the zone serial while it waited: under the rule on duplicate
    // client identifiers, that is what another console of the same zone connecting does.
    IdentifierTakenOver,
    // Something accepts the connection but never answers: no CONNACK, or no reply within the reply limit.
    Silent,
    // The broker's host name does not resolve.
    HostNotFound,
    // TLS: the server's certificate does not chain to a trusted CA (the CA file given, or the system's store).
    CertificateUntrusted,
    // TLS: the server's certificate is valid but names another host.
    CertificateNameMismatch,
    // TLS: the server's certificate (or one in its chain) has expired or is not valid yet.
    CertificateExpired,
    // TLS: the server's certificate was refused for another reason (revoked, malformed, wrong purpose).
    CertificateRejected,
    // TLS could not be set up for a reason other than the server's certificate: the server does not speak TLS,
    // wants a client certificate that was not given, or the two sides share no protocol version or cipher.
    TlsFailed,
    // A file the TLS set-up needs (CA file, client certificate or key) cannot be read or is not a certificate or key.
    TlsFileUnusable,
    // The broker refused the user name or password (CONNACK 4).
    BadLogin,
    // The broker refused this client (CONNACK 5).
    NotAuthorised,
    // A password would have gone over plain TCP without the operator's agreement: nothing was sent.
    PasswordNotProtected,
};

} // namespace joyra
