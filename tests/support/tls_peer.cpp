#include "support/tls_peer.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

#include "foundation/net/secure_sock.h"

namespace corvana::test {
namespace {

constexpr Milliseconds kPoll = 20ms;
constexpr long kValidity = 24L * 60 * 60;
constexpr long kBackdating = 60L * 60;

void Require(bool done, const char* what) {
  if (!done) throw std::runtime_error(what);
}

EVP_PKEY* MakeKey() {
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  Require(context && EVP_PKEY_keygen_init(context.get()) == 1 &&
              EVP_PKEY_CTX_set_ec_paramgen_curve_nid(context.get(), NID_X9_62_prime256v1) == 1 &&
              EVP_PKEY_keygen(context.get(), &key) == 1,
          "key");
  return key;
}

void AddExtension(X509* certificate, X509V3_CTX& context, int nid, const char* value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Require(extension && X509_add_ext(certificate, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

// Signed by the issuer, or by itself when there is none.
TlsIdentity MakeIdentity(const std::string& commonName, const TlsIdentity* issuer,
                         const std::string& names) {
  static std::atomic<long> serial = 1;
  TlsIdentity identity;
  identity.key.reset(MakeKey());
  identity.certificate.reset(X509_new());
  X509* certificate = identity.certificate.get();
  X509* signer = issuer ? issuer->certificate.get() : certificate;
  EVP_PKEY* signingKey = issuer ? issuer->key.get() : identity.key.get();

  X509_NAME* subject = X509_get_subject_name(certificate);
  Require(X509_set_version(certificate, 2) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial++) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(certificate), -kBackdating) &&
              X509_gmtime_adj(X509_getm_notAfter(certificate), kValidity) &&
              X509_set_pubkey(certificate, identity.key.get()) == 1 &&
              X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                         -1, -1, 0) == 1 &&
              X509_set_issuer_name(certificate, X509_get_subject_name(signer)) == 1,
          "certificate");

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, signer, certificate, nullptr, nullptr, 0);
  AddExtension(certificate, context, NID_subject_key_identifier, "hash");
  if (issuer) {
    AddExtension(certificate, context, NID_authority_key_identifier, "keyid:always");
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(certificate, context, NID_key_usage, "critical,digitalSignature");
    AddExtension(certificate, context, NID_ext_key_usage, "serverAuth");
    AddExtension(certificate, context, NID_subject_alt_name, names.c_str());
  } else {
    AddExtension(certificate, context, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, context, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  Require(X509_sign(certificate, signingKey, EVP_sha256()) > 0, "signature");
  return identity;
}

}  // namespace

void TlsIdentity::CertificateFree::operator()(x509_st* held) const { X509_free(held); }

void TlsIdentity::KeyFree::operator()(evp_pkey_st* held) const { EVP_PKEY_free(held); }

TestCertificateAuthority::TestCertificateAuthority(const std::string& name)
    : own_(MakeIdentity(name, nullptr, {})) {}

std::string TestCertificateAuthority::CertificatePem() const {
  const std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
  Require(pem && PEM_write_bio_X509(pem.get(), own_.certificate.get()) == 1, "pem");
  char* data = nullptr;
  const long size = BIO_get_mem_data(pem.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

TlsIdentity TestCertificateAuthority::IssueServer(const std::string& names) const {
  return MakeIdentity("Test server", &own_, names);
}

int TlsServerPeer::Pump(const std::function<int()>& call) {
  const Deadline deadline(kPatience);
  for (;;) {
    ERR_clear_error();
    const int result = call();
    if (result > 0) return result;
    const int error = SSL_get_error(session_, result);
    if ((error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) || stop_ ||
        deadline.Passed()) {
      return result;
    }
    platform::WaitFor(
        socket_,
        error == SSL_ERROR_WANT_READ ? platform::Direction::Read : platform::Direction::Write,
        kPoll);
  }
}

bool TlsServerPeer::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const int written =
        Pump([&] { return SSL_write(session_, bytes.data(), static_cast<int>(bytes.size())); });
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

std::string TlsServerPeer::Read(size_t count) {
  std::string bytes(count, '\0');
  size_t gathered = 0;
  while (gathered < count) {
    const int read = Pump([&] {
      return SSL_read(session_, bytes.data() + gathered, static_cast<int>(count - gathered));
    });
    if (read <= 0) break;
    gathered += static_cast<size_t>(read);
  }
  bytes.resize(gathered);
  return bytes;
}

bool TlsServerPeer::ClientClosedCleanly() {
  char byte;
  const int read = Pump([&] { return SSL_read(session_, &byte, 1); });
  return read == 0 && SSL_get_error(session_, read) == SSL_ERROR_ZERO_RETURN;
}

void TlsTestServer::ContextFree::operator()(ssl_ctx_st* context) const { SSL_CTX_free(context); }

TlsTestServer::TlsTestServer(const TlsIdentity& identity, Handler handler)
    : context_(SSL_CTX_new(TLS_server_method())), handler_(std::move(handler)) {
  Require(context_ && SSL_CTX_use_certificate(context_.get(), identity.certificate.get()) == 1 &&
              SSL_CTX_use_PrivateKey(context_.get(), identity.key.get()) == 1,
          "server context");
  thread_ = std::thread([this] { Serve(); });
}

TlsTestServer::~TlsTestServer() {
  stop_ = true;
  thread_.join();
}

void TlsTestServer::Serve() {
  while (!stop_) {
    if (Socket connection = listener_.Accept(kPoll)) ServeConnection(std::move(connection));
  }
}

void TlsTestServer::ServeConnection(Socket connection) {
  const std::unique_ptr<SSL, decltype(&SSL_free)> session(SSL_new(context_.get()), SSL_free);
  if (!session || !AttachSocket(session.get(), connection.Handle())) return;
  TlsServerPeer peer(session.get(), connection.Handle(), stop_);
  if (peer.Pump([&] { return SSL_accept(session.get()); }) != 1) return;
  ++handshakes_;
  handler_(peer);
}

}  // namespace corvana::test
