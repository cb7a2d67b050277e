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

#include <ctime>
#include <deque>
#include <mutex>
#include <vector>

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

BioPtr memoryBio(const QByteArray& bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size())));
}

// The whole file; false with `error` set when it cannot be read.
bool readFile(const QString& path, const QString& what, QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The %1 \"%2\" cannot be read: %3").arg(what, path, file.errorString());
        return false;
    }
    bytes = file.readAll();
    return true;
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
    BioPtr bio = memoryBio(bytes);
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

// Everything that decides whom a connection trusts and who it says it is. Files count by their bytes as read for this
// connection, and by their names too: a session checked under one file is never taken for another.
struct SettingsKey
{
    QString host;
    quint16 port = 0;
    bool verifyServerName = true;
    QString caFile;
    QByteArray caBytes;
    QString certFile;
    QByteArray certBytes;
    QString keyFile;
    QByteArray keyBytes;

    bool operator==(const SettingsKey&) const = default;
};

struct SessionDeleter
{
    void operator()(SSL_SESSION* session) const { SSL_SESSION_free(session); }
};
using SessionPtr = std::unique_ptr<SSL_SESSION, SessionDeleter>;

// A session is offered again only while the server's certificate it was checked with is still valid, and while the
// session itself is.
bool stillUsable(SSL_SESSION* session)
{
    if (SSL_SESSION_is_resumable(session) != 1)
        return false;
    const long now = static_cast<long>(std::time(nullptr));
    if (now >= SSL_SESSION_get_time(session) + SSL_SESSION_get_timeout(session))
        return false;
    X509* peer = SSL_SESSION_get0_peer(session);
    return peer && X509_cmp_current_time(X509_get0_notBefore(peer)) < 0 &&
           X509_cmp_current_time(X509_get0_notAfter(peer)) > 0;
}

// Where a connection's handshake record waits for the TLS session the MQTT library makes for it: the library creates
// that session and starts its handshake inside the connect call, on the calling thread.
thread_local std::shared_ptr<TlsContext::Handshake> t_pendingHandshake;

void freeHandshake(void*, void* held, CRYPTO_EX_DATA*, int, long, void*)
{
    delete static_cast<std::shared_ptr<TlsContext::Handshake>*>(held);
}

int handshakeIndex()
{
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeHandshake);
    return index;
}

} // namespace

struct TlsContext::Shared
{
    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared()
    {
        if (ctx) {
            // Sessions still lingering hold their own reference; they must not reach this object any more.
            SSL_CTX_set_app_data(ctx, nullptr);
            SSL_CTX_free(ctx);
        }
    }

    void keep(SSL_SESSION* session)
    {
        const std::lock_guard lock(mutex);
        sessions.emplace_front(session);
        while (sessions.size() > maxSessions)
            sessions.pop_back();
    }

    // The newest usable session, or null. A TLS 1.3 ticket is used once (each resumption brings a new one);
    // an older protocol's session stays for the next connection as well.
    SessionPtr take()
    {
        const std::lock_guard lock(mutex);
        while (!sessions.empty()) {
            SessionPtr session = std::move(sessions.front());
            sessions.pop_front();
            if (!stillUsable(session.get()))
                continue;
            if (SSL_SESSION_get_protocol_version(session.get()) < TLS1_3_VERSION) {
                SSL_SESSION_up_ref(session.get());
                sessions.emplace_front(session.get());
            }
            return session;
        }
        return {};
    }

    void forget()
    {
        const std::lock_guard lock(mutex);
        sessions.clear();
    }

    static constexpr std::size_t maxSessions = 4;
    SSL_CTX* ctx = nullptr;
    // The name for the server name indication; empty when the operator gave an address.
    QByteArray serverName;
    std::mutex mutex;
    std::deque<SessionPtr> sessions;
};

// OpenSSL calls these while the MQTT library runs the handshake; they only record or set the session's own values.
struct TlsCallbacks
{
    static TlsContext::Shared* shared(const SSL* ssl)
    {
        return static_cast<TlsContext::Shared*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    }

    // The record of the connection whose handshake this is. A session takes the waiting record at its first call,
    // which comes from inside the connect call that made it.
    static TlsContext::Handshake* handshake(const SSL* ssl)
    {
        auto* held = static_cast<std::shared_ptr<TlsContext::Handshake>*>(SSL_get_ex_data(ssl, handshakeIndex()));
        if (!held && t_pendingHandshake) {
            held = new std::shared_ptr<TlsContext::Handshake>(std::move(t_pendingHandshake));
            if (SSL_set_ex_data(const_cast<SSL*>(ssl), handshakeIndex(), held) != 1) {
                delete held;
                return nullptr;
            }
        }
        return held ? held->get() : nullptr;
    }

    static int verify(int ok, X509_STORE_CTX* store)
    {
        if (ok)
            return ok;
        const auto* ssl =
            static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        TlsContext::Handshake* record = ssl ? handshake(ssl) : nullptr;
        if (record && record->verifyError == 0)
            record->verifyError = X509_STORE_CTX_get_error(store);
        return ok;
    }

    static void handshakeStep(const SSL* ssl, int where, int)
    {
        TlsContext::Shared* self = shared(ssl);
        TlsContext::Handshake* record = handshake(ssl);
        if (!self || !record)
            return;
        // Called again as each handshake call returns, so a write that reached the socket is seen before the
        // library can close it.
        if (const BIO* socket = SSL_get_wbio(ssl); socket && BIO_number_written(const_cast<BIO*>(socket)) > 0)
            record->bytesSent = true;
        // The library names the literal address it dials as the server; a broker that serves several names by one
        // address needs the name the operator gave, and an address is not a valid name indication at all.
        if (where & SSL_CB_HANDSHAKE_START) {
            SSL* session = const_cast<SSL*>(ssl);
            SSL_set_tlsext_host_name(session, self->serverName.isEmpty() ? nullptr : self->serverName.data());
            // Before the ClientHello is written, and only for the connection's first handshake.
            if (!record->sessionOffered && SSL_in_before(session)) {
                record->sessionOffered = true;
                if (const SessionPtr earlier = self->take())
                    SSL_set_session(session, earlier.get());
            }
        }
        if (where & SSL_CB_HANDSHAKE_DONE)
            record->resumed = SSL_session_reused(ssl) == 1;
    }

    // The server asks for a client certificate and the settings hold none (OpenSSL asks this only then): the
    // handshake goes on without one, for the server to accept or refuse.
    static int noClientCertificate(SSL* ssl, X509**, EVP_PKEY**)
    {
        if (TlsContext::Handshake* record = handshake(ssl))
            record->certificateAskedNoneGiven = true;
        return 0;
    }

    // A session the server handed out (TLS 1.3 sends its tickets after the handshake). Kept only when this handshake
    // checked the server without fault and the connection has not failed since.
    static int newSession(SSL* ssl, SSL_SESSION* session)
    {
        TlsContext::Shared* self = shared(ssl);
        const TlsContext::Handshake* record = handshake(ssl);
        if (!self || !record || record->failed || record->verifyError != 0 || SSL_get_verify_result(ssl) != X509_V_OK ||
            SSL_SESSION_is_resumable(session) != 1)
            return 0;
        self->keep(session);
        return 1;
    }
};

namespace {

// A new OpenSSL context for these settings; null with `error` set when a file holds no usable certificate or key.
std::shared_ptr<TlsContext::Shared> makeShared(const SettingsKey& key, X509_STORE* caStore, QString* error)
{
    auto shared = std::make_shared<TlsContext::Shared>();
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        *error = opensslError(QStringLiteral("TLS could not be set up."));
        return {};
    }
    shared->ctx = ctx;
    SSL_CTX_set_app_data(ctx, shared.get());
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, &TlsCallbacks::verify);
    SSL_CTX_set_info_callback(ctx, &TlsCallbacks::handshakeStep);
    SSL_CTX_set_client_cert_cb(ctx, &TlsCallbacks::noClientCertificate);
    // Sessions are kept by us, in memory, never in OpenSSL's own cache.
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, &TlsCallbacks::newSession);

    if (caStore) {
        SSL_CTX_set1_cert_store(ctx, caStore);
    } else if (!addSystemCaCertificates(ctx)) {
        *error = opensslError(QStringLiteral("The system's CA certificates cannot be loaded."));
        return {};
    }

    if (!key.certFile.isEmpty()) {
        BioPtr certBio = memoryBio(key.certBytes);
        X509* cert = PEM_read_bio_X509(certBio.get(), nullptr, &noPassphrase, nullptr);
        if (!cert || SSL_CTX_use_certificate(ctx, cert) != 1) {
            X509_free(cert);
            *error = QStringLiteral("The client certificate \"%1\" is unusable: %2")
                         .arg(key.certFile, opensslError(QStringLiteral("no PEM certificate")));
            return {};
        }
        X509_free(cert);
        // The rest of the file is the chain up to the CA, as servers expect it.
        while (X509* link = PEM_read_bio_X509(certBio.get(), nullptr, &noPassphrase, nullptr)) {
            if (SSL_CTX_add0_chain_cert(ctx, link) != 1)
                X509_free(link);
        }
        ERR_clear_error();

        BioPtr keyBio = memoryBio(key.keyBytes);
        EVP_PKEY* privateKey = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, &noPassphrase, nullptr);
        const bool keyUsable =
            privateKey && SSL_CTX_use_PrivateKey(ctx, privateKey) == 1 && SSL_CTX_check_private_key(ctx) == 1;
        EVP_PKEY_free(privateKey);
        if (!keyUsable) {
            *error = QStringLiteral("The client key \"%1\" is unusable (not a PEM key without a passphrase, or not "
                                    "the certificate's): %2")
                         .arg(key.keyFile, opensslError(QStringLiteral("no PEM key")));
            return {};
        }
    }

    const QHostAddress address(key.host);
    const QByteArray host = key.host.toUtf8();
    if (address.isNull())
        shared->serverName = host;
    if (key.verifyServerName) {
        X509_VERIFY_PARAM* param = SSL_CTX_get0_param(ctx);
        const int set = address.isNull() ? X509_VERIFY_PARAM_set1_host(param, host.constData(), 0)
                                         : X509_VERIFY_PARAM_set1_ip_asc(param, host.constData());
        if (set != 1) {
            *error = QStringLiteral("The host \"%1\" cannot be checked against a certificate.").arg(key.host);
            return {};
        }
    }
    return shared;
}

// The contexts of the settings used last, newest first. Setting one up costs a TLS connection about as much as its
// handshake (OpenSSL's context, parsing the certificates and the key), and a console uses one broker's settings for
// every exchange; a few are kept so that switching back and forth in the connection settings finds them too.
class SharedContexts
{
public:
    std::shared_ptr<TlsContext::Shared> find(const SettingsKey& key)
    {
        const std::lock_guard lock(_mutex);
        for (auto it = _entries.begin(); it != _entries.end(); ++it) {
            if (it->first == key) {
                std::rotate(_entries.begin(), it, it + 1);
                return _entries.front().second;
            }
        }
        return {};
    }

    void add(const SettingsKey& key, std::shared_ptr<TlsContext::Shared> shared)
    {
        const std::lock_guard lock(_mutex);
        _entries.insert(_entries.begin(), {key, std::move(shared)});
        if (_entries.size() > maxEntries)
            _entries.pop_back();
    }

private:
    static constexpr std::size_t maxEntries = 4;
    std::mutex _mutex;
    std::vector<std::pair<SettingsKey, std::shared_ptr<TlsContext::Shared>>> _entries;
};

SharedContexts& sharedContexts()
{
    static SharedContexts contexts;
    return contexts;
}

} // namespace

std::unique_ptr<TlsContext> TlsContext::create(const BrokerEndpoint& endpoint, QString* error)
{
    const TlsOptions& tls = endpoint.tls;
    SettingsKey key;
    key.host = endpoint.host;
    key.port = endpoint.port;
    key.verifyServerName = tls.verifyServerName;

    X509_STORE* caStore = nullptr;
    if (!tls.caFile.isEmpty()) {
        key.caFile = tls.caFile;
        if (!readFile(tls.caFile, QStringLiteral("CA file"), key.caBytes, error))
            return {};
        caStore = caFileStore(key.caBytes);
        if (!caStore) {
            *error = QStringLiteral("The CA file \"%1\" holds no PEM certificate.").arg(tls.caFile);
            return {};
        }
    }

    if (!tls.certFile.isEmpty() || !tls.keyFile.isEmpty()) {
        if (tls.certFile.isEmpty()) {
            *error = QStringLiteral("A client key was given without its certificate.");
            return {};
        }
        key.certFile = tls.certFile;
        if (!readFile(tls.certFile, QStringLiteral("client certificate"), key.certBytes, error))
            return {};
        // The key may sit in the certificate's own file.
        key.keyFile = tls.keyFile.isEmpty() ? tls.certFile : tls.keyFile;
        if (!readFile(key.keyFile, QStringLiteral("client key"), key.keyBytes, error))
            return {};
    }

    std::shared_ptr<Shared> shared = sharedContexts().find(key);
    if (!shared) {
        shared = makeShared(key, caStore, error);
        if (!shared)
            return {};
        sharedContexts().add(key, shared);
    }
    std::unique_ptr<TlsContext> context(new TlsContext);
    context->_shared = std::move(shared);
    return context;
}

TlsContext::~TlsContext()
{
    if (t_pendingHandshake == _handshake)
        t_pendingHandshake.reset();
}

ssl_ctx_st* TlsContext::handle() const
{
    return _shared->ctx;
}

void TlsContext::startHandshake()
{
    // A fresh record: a session of an earlier attempt that lingers must not write into this one.
    _handshake = std::make_shared<Handshake>();
    t_pendingHandshake = _handshake;
}

void TlsContext::forgetSessions()
{
    _handshake->failed = true;
    _shared->forget();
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
