#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

namespace joyra::test {

// Certificates for TLS tests, made at test time with the openssl command in a temporary folder that goes with the
// object: a CA, a second CA that signed nothing of ours, server certificates for this machine (127.0.0.1, ::1 and
// localhost), for another name only and for this machine but expired, and a client certificate. Keys are EC
// (P-256), so making the whole kit takes a fraction of a second.
class CertificateKit
{
public:
    // A certificate and its key, PEM files.
    struct Pair
    {
        QString certFile;
        QString keyFile;
    };

    // The name the other-name certificate carries; it never resolves (".invalid" is reserved for that).
    static QString otherName() { return QStringLiteral("elsewhere.invalid"); }

    CertificateKit() = default;
    CertificateKit(const CertificateKit&) = delete;
    CertificateKit& operator=(const CertificateKit&) = delete;

    // Makes every file; false with errorString() when openssl is missing or one step fails.
    bool make();
    QString errorString() const { return _error; }

    QString caFile() const { return path("ca.pem"); }
    // A CA of its own that signed none of the certificates below.
    QString otherCaFile() const { return path("other-ca.pem"); }
    // Signed by caFile() for 127.0.0.1, ::1 and localhost.
    Pair server() const { return {path("server.pem"), path("server.key")}; }
    // Signed by caFile() for otherName() only.
    Pair otherNameServer() const { return {path("other-name.pem"), path("other-name.key")}; }
    // Signed by caFile() for this machine, valid for one day in 2020.
    Pair expiredServer() const { return {path("expired.pem"), path("expired.key")}; }
    // Signed by caFile(), for client authentication.
    Pair client() const { return {path("client.pem"), path("client.key")}; }
    // Signed by caFile() for this machine, valid until `end` (whole seconds): for a certificate that expires while a
    // test runs. Call after make(); false with errorString() when a step fails.
    bool makeServerUntil(const QDateTime& end, Pair* pair);
    // A file that is neither certificate nor key.
    QString garbageFile() const { return path("garbage.pem"); }
    QString folder() const { return _dir.path(); }

    // The openssl program: JOYRA_OPENSSL, else the PATH.
    static QString opensslProgram();

private:
    QString path(const char* name) const { return _dir.filePath(QString::fromLatin1(name)); }
    bool run(const QStringList& args);
    bool makeKey(const char* name);
    bool makeCa(const char* name, const QString& subject);
    bool makeSigned(const char* name, const QString& subject, const QString& extensions, bool expired);
    bool makeSigned(const char* name, const QString& subject, const QString& extensions, const QStringList& validity);

    QTemporaryDir _dir;
    QString _error;
    int _untilCount = 0;
};

} // namespace joyra::test
