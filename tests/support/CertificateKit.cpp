#include "support/CertificateKit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace joyra::test {

namespace {

// One configuration for every step: requests, the CA's signing database, and the extensions of each kind of
// certificate. Signing goes through "openssl ca" because only it takes an arbitrary validity period (the expired
// certificate) on every OpenSSL 3 release.
QByteArray configText(const QString& dir)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the folder's path
    // is not taken for a placeholder. "unique_subject = no" is needed because the server and the
    // expired certificate share the subject /CN=localhost, and "openssl ca" would otherwise refuse
    // the second one.
    return QStringLiteral(R"([ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca ]
default_ca = kit
[ kit ]
dir = %1
database = $dir/index.txt
new_certs_dir = $dir/issued
certificate = $dir/ca.pem
private_key = $dir/ca.key
serial = $dir/serial
default_md = sha256
policy = anything
unique_subject = no
email_in_dn = no
[ anything ]
commonName = supplied
[ ca_ext ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ server_ext ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost
[ other_name_ext ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:%2
[ client_ext ]
basicConstraints = CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
)")
        .arg(dir, CertificateKit::otherName())
        .toUtf8();
}

} // namespace

QString CertificateKit::opensslProgram()
{
    // An unset and an empty variable count the same. A value given here is not checked for
    // existence; a wrong one shows up as a failed start in run(). An empty result means that
    // nothing was found, which make() tests for.
    const QString fromEnv = qEnvironmentVariable("JOYRA_OPENSSL");
    return fromEnv.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("openssl")) : fromEnv;
}

bool CertificateKit::run(const QStringList& args)
{
    QProcess openssl;
    // openssl writes its diagnostics to standard error; merging the channels brings them into the
    // readAll() of the error message.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.setWorkingDirectory(_dir.path());
    openssl.start(opensslProgram(), args);
    // waitForFinished() is false both when the program could not start and when it runs longer
    // than 30 seconds. The exit code means something only after a normal exit, so the status is
    // tested first.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        _error = QStringLiteral("openssl %1 failed: %2 %3")
                     .arg(args.join(QLatin1Char(' ')), openssl.errorString(), QString::fromUtf8(openssl.readAll()));
        return false;
    }
    return true;
}

// Leaves the private key in <name>.key, where the req calls of makeCa() and makeSigned() pick it
// up, so it has to succeed before they run.
bool CertificateKit::makeKey(const char* name)
{
    return run({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("EC"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-out"),
                path(name) + QStringLiteral(".key")});
}

bool CertificateKit::makeCa(const char* name, const QString& subject)
{
    // With -x509, req writes a self-signed certificate instead of a request. That touches neither
    // the serial file nor the database, so it works for both CAs alike.
    return makeKey(name) &&
           run({QStringLiteral("req"), QStringLiteral("-config"), path("kit.cnf"), QStringLiteral("-new"),
                QStringLiteral("-x509"), QStringLiteral("-key"), path(name) + QStringLiteral(".key"),
                QStringLiteral("-subj"), subject, QStringLiteral("-days"), QStringLiteral("3650"),
                QStringLiteral("-extensions"), QStringLiteral("ca_ext"), QStringLiteral("-out"),
                path(name) + QStringLiteral(".pem")});
}

bool CertificateKit::makeSigned(const char* name, const QString& subject, const QString& extensions, bool expired)
{
    if (expired)
        return makeSigned(name, subject, extensions,
                          {QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"),
                           QStringLiteral("20200102000000Z")});
    return makeSigned(name, subject, extensions, {QStringLiteral("-days"), QStringLiteral("3650")});
}

bool CertificateKit::makeServerUntil(const QDateTime& end, Pair* pair)
{
    const QByteArray name = QByteArray("until-") + QByteArray::number(++_untilCount);
    const QString endText = end.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
    if (!makeSigned(
            name.constData(), QStringLiteral("/CN=localhost"), QStringLiteral("server_ext"),
            {QStringLiteral("-startdate"), QStringLiteral("20200101000000Z"), QStringLiteral("-enddate"), endText}))
        return false;
    *pair = {path(name.constData()) + QStringLiteral(".pem"), path(name.constData()) + QStringLiteral(".key")};
    return true;
}

bool CertificateKit::makeSigned(const char* name, const QString& subject, const QString& extensions,
                                const QStringList& validity)
{
    const QString request = path(name) + QStringLiteral(".csr");
    if (!makeKey(name) || !run({QStringLiteral("req"), QStringLiteral("-config"), path("kit.cnf"),
                                QStringLiteral("-new"), QStringLiteral("-key"), path(name) + QStringLiteral(".key"),
                                QStringLiteral("-subj"), subject, QStringLiteral("-out"), request}))
        return false;
    QStringList args{QStringLiteral("ca"),
                     QStringLiteral("-batch"),
                     QStringLiteral("-config"),
                     path("kit.cnf"),
                     QStringLiteral("-notext"),
                     QStringLiteral("-extensions"),
                     extensions,
                     QStringLiteral("-in"),
                     request,
                     QStringLiteral("-out"),
                     path(name) + QStringLiteral(".pem")};
    return run(args + validity);
}

bool CertificateKit::make()
{
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder for the certificates");
        return false;
    }
    if (opensslProgram().isEmpty()) {
        _error = QStringLiteral("openssl not found");
        return false;
    }
    QFile config(path("kit.cnf"));
    QFile index(path("index.txt"));
    QFile serial(path("serial"));
    QFile garbage(path("garbage.pem"));
    // Opening index.txt for writing is enough: an empty file is a valid database with nothing
    // issued yet. The serial is hexadecimal and "openssl ca" raises it after each signing, so the
    // server certificate gets 1000, other-name 1001, expired 1002 and client 1003.
    if (!config.open(QIODevice::WriteOnly) || config.write(configText(_dir.path())) < 0 ||
        !index.open(QIODevice::WriteOnly) || !serial.open(QIODevice::WriteOnly) || serial.write("1000\n") < 0 ||
        !garbage.open(QIODevice::WriteOnly) || garbage.write("neither a certificate nor a key\n") < 0 ||
        !QDir(_dir.path()).mkpath(QStringLiteral("issued"))) {
        _error = QStringLiteral("cannot write the certificate kit's files in %1").arg(_dir.path());
        return false;
    }
    // QFile buffers its writes. Closing puts the contents on disk before openssl, a separate
    // process, reads them.
    config.close();
    index.close();
    serial.close();
    garbage.close();

    // The unrelated CA first: "openssl ca" signs with ca.pem, which must be the kit's own when the others are made.
    return makeCa("other-ca", QStringLiteral("/CN=Joyra Test Other CA")) &&
           makeCa("ca", QStringLiteral("/CN=Joyra Test CA")) &&
           makeSigned("server", QStringLiteral("/CN=localhost"), QStringLiteral("server_ext"), false) &&
           makeSigned("other-name", QStringLiteral("/CN=") + otherName(), QStringLiteral("other_name_ext"), false) &&
           makeSigned("expired", QStringLiteral("/CN=localhost"), QStringLiteral("server_ext"), true) &&
           makeSigned("client", QStringLiteral("/CN=joyra-test-client"), QStringLiteral("client_ext"), false);
}

} // namespace joyra::test
