#include "messaging/TlsContext.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace joyra {

namespace {

// The newest OpenSSL error, in English, or `fallback` when OpenSSL recorded none.
QString opensslError(const QString& fallback)
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0)
        return fallback;
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

struct StoreDeleter
{
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using StorePtr = std::unique_ptr<X509_STORE, StoreDeleter>;

// The platform's trusted CAs as Qt finds them: the certificate bundle on Linux, the ROOT store on Windows, where
// OpenSSL's own default paths point at nothing. Read and parsed once per run into one store that every connection's
// context shares; parsing the whole bundle again for each connection would cost each TLS exchange milliseconds.
bool addSystemCaCertificates(SSL_CTX* ctx)
{
    static const StorePtr store = []() -> StorePtr {
        if (!QSslSocket::supportsSsl())
            return {};
        const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
        if (system.isEmpty())
            return {};
        StorePtr parsed(X509_STORE_new());
        for (const QSslCertificate& certificate : system) {
            const QByteArray der = certificate.toDer();
            const auto* bytes = reinterpret_cast<const unsigned char*>(der.constData());
            if (X509* cert = d2i_X509(nullptr, &bytes, der.size())) {
                X509_STORE_add_cert(parsed.get(), cert);
                X509_free(cert);
            }
        }
        ERR_clear_error();
        return parsed;
    }();
    if (!store)
        return SSL_CTX_set_default_verify_paths(ctx) == 1;
    SSL_CTX_set1_cert_store(ctx, store.get());
    return true;
}

struct BioDeleter
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// The whole file in a memory BIO; null with `error` set when it cannot be read.
BioPtr readFile(const QString& path, const QString& what, QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The %1 \"%2\" cannot be read: %3").arg(what, path, file.errorString());
        return {};
    }
    bytes = file.readAll();
    return BioPtr(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// A key that is protected by a passphrase is refused rather than asked for on a terminal nobody watches.
int noPassphrase(char*, int, int, void*)
{
    return 0;
}

// The store of the CA file whose bytes these are; null when they hold no PEM certificate. The file is read for
// every connection, but parsed again only when its bytes differ from the last ones parsed, so a CA file replaced
// meanwhile counts from the next connection on, whatever its name or time stamp say.
X509_STORE* caFileStore(const QByteArray& bytes)
{
    static QByteArray parsedBytes;
    static StorePtr parsed;
    if (parsed && bytes == parsedBytes)
        return parsed.get();
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
    StorePtr store(X509_STORE_new());
    int count = 0;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, &noPassphrase, nullptr)) {
        X509_STORE_add_cert(store.get(), cert);
        X509_free(cert);
        ++count;
    }
    // Reading stops with an error at the end of the file; only a file without any certificate is wrong.
    ERR_clear_error();
    if (count == 0)
        return nullptr;
    parsed = std::move(store);
    parsedBytes = bytes;
    return parsed.get();
}

} // namespace

// OpenSSL calls these while the MQTT library runs the handshake; they only record or set the session's own values.
struct TlsCallbacks
{
    static TlsContext* owner(const SSL* ssl)
    {
        return static_cast<TlsContext*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    }

    static int verify(int ok, X509_STORE_CTX* store)
    {
        if (ok)
            return ok;
        const auto* ssl =
            static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        TlsContext* self = ssl ? owner(ssl) : nullptr;
        if (self && self->_verifyError == 0)
            self->_verifyError = X509_STORE_CTX_get_error(store);
        return ok;
    }

    static void handshakeStep(const SSL* ssl, int where, int)
    {
        TlsContext* self = owner(ssl);
        if (!self)
            return;
        // Called again as each handshake call returns, so a write that reached the socket is seen before the
        // library can close it.
        if (const BIO* socket = SSL_get_wbio(ssl); socket && BIO_number_written(const_cast<BIO*>(socket)) > 0)
            self->_bytesSent = true;
        // The library names the literal address it dials as the server; a broker that serves several names by one
        // address needs the name the operator gave, and an address is not a valid name indication at all.
        if (where & SSL_CB_HANDSHAKE_START) {
            SSL* session = const_cast<SSL*>(ssl);
            SSL_set_tlsext_host_name(session, self->_serverName.isEmpty() ? nullptr : self->_serverName.data());
        }
    }
};

std::unique_ptr<TlsContext> TlsContext::create(const BrokerEndpoint& endpoint, QString* error)
{
    std::unique_ptr<TlsContext> context(new TlsContext);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        *error = opensslError(QStringLiteral("TLS could not be set up."));
        return {};
    }
    context->_ctx = ctx;
    SSL_CTX_set_app_data(ctx, context.get());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &TlsCallbacks::verify);
    SSL_CTX_set_info_callback(ctx, &TlsCallbacks::handshakeStep);
    const TlsOptions& tls = endpoint.tls;

    if (tls.caFile.isEmpty()) {
        if (!addSystemCaCertificates(ctx)) {
            *error = opensslError(QStringLiteral("The system's CA certificates cannot be loaded."));
            return {};
        }
    } else {
        QByteArray bytes;
        if (!readFile(tls.caFile, QStringLiteral("CA file"), bytes, error))
            return {};
        X509_STORE* store = caFileStore(bytes);
        if (!store) {
            *error = QStringLiteral("The CA file \"%1\" holds no PEM certificate.").arg(tls.caFile);
            return {};
        }
        SSL_CTX_set1_cert_store(ctx, store);
    }

    if (!tls.certFile.isEmpty() || !tls.keyFile.isEmpty()) {
        if (tls.certFile.isEmpty()) {
            *error = QStringLiteral("A client key was given without its certificate.");
            return {};
        }
        QByteArray certBytes;
        BioPtr certBio = readFile(tls.certFile, QStringLiteral("client certificate"), certBytes, error);
        if (!certBio)
            return {};
        X509* cert = PEM_read_bio_X509(certBio.get(), nullptr, &noPassphrase, nullptr);
        if (!cert || SSL_CTX_use_certificate(ctx, cert) != 1) {
            X509_free(cert);
            *error = QStringLiteral("The client certificate \"%1\" is unusable: %2")
                         .arg(tls.certFile, opensslError(QStringLiteral("no PEM certificate")));
            return {};
        }
        X509_free(cert);
        // The rest of the file is the chain up to the CA, as servers expect it.
        while (X509* link = PEM_read_bio_X509(certBio.get(), nullptr, &noPassphrase, nullptr)) {
            if (SSL_CTX_add0_chain_cert(ctx, link) != 1)
                X509_free(link);
        }
        ERR_clear_error();

        // The key may sit in the certificate's own file.
        const QString keyFile = tls.keyFile.isEmpty() ? tls.certFile : tls.keyFile;
        QByteArray keyBytes;
        BioPtr keyBio = readFile(keyFile, QStringLiteral("client key"), keyBytes, error);
        if (!keyBio)
            return {};
        EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, &noPassphrase, nullptr);
        const bool keyUsable = key && SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
        EVP_PKEY_free(key);
        if (!keyUsable) {
            *error = QStringLiteral("The client key \"%1\" is unusable (not a PEM key without a passphrase, or not "
                                    "the certificate's): %2")
                         .arg(keyFile, opensslError(QStringLiteral("no PEM key")));
            return {};
        }
    }

    const QHostAddress address(endpoint.host);
    const QByteArray host = endpoint.host.toUtf8();
    if (address.isNull())
        context->_serverName = host;
    if (tls.verifyServerName) {
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
        const int set = address.isNull() ? X509_VERIFY_PARAM_set1_host(param, host.constData(), 0)
                                         : X509_VERIFY_PARAM_set1_ip_asc(param, host.constData());
        if (set != 1) {
            *error = QStringLiteral("The host \"%1\" cannot be checked against a certificate.").arg(endpoint.host);
            return {};
        }
    }
    return context;
}

TlsContext::~TlsContext()
{
    if (_ctx) {
        // Sessions still lingering hold their own reference; they must not reach this object any more.
        SSL_CTX_set_app_data(_ctx, nullptr);
        SSL_CTX_free(_ctx);
    }
}

bool TlsContext::handshakeDone(void* ssl)
{
    return ssl && SSL_is_init_finished(static_cast<SSL*>(ssl)) == 1;
}

ConnectionTrouble TlsContext::troubleFor(int verifyError)
{
    switch (verifyError) {
    case X509_V_OK:
        return ConnectionTrouble::TlsFailed;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
        return ConnectionTrouble::CertificateUntrusted;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return ConnectionTrouble::CertificateNameMismatch;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return ConnectionTrouble::CertificateExpired;
    default:
        return ConnectionTrouble::CertificateRejected;
    }
}

QString TlsContext::verifyErrorText(int verifyError)
{
    return QString::fromLatin1(X509_verify_cert_error_string(verifyError));
}

} // namespace joyra
