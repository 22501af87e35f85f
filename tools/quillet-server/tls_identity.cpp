/*
 * Produces the PEM certificate and private key a TLS listener presents. It either generates a
 * P-256 key with a self-signed certificate for localhost, or loads two PEM files and checks that
 * they belong together. Both paths build their result in local objects and write into the caller's
 * TlsIdentity only after every OpenSSL step has succeeded, so a failed call leaves it untouched.
 * OpenSSL objects are held in unique_ptr aliases with custom deleters, so every early return frees
 * them. Failures become text through OpenSslError, which takes one queued OpenSSL error and clears
 * the rest.
 */
#include "tls_identity.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

namespace quillet::server {
namespace {

// Deleters for the unique_ptr aliases below; each calls the matching OpenSSL free function.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Takes the oldest queued OpenSSL error code and then empties the queue, so a later call on this
// thread does not report a stale cause; the text is cut to fit 256 bytes.
std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown OpenSSL error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// Copies everything written into a memory BIO; an empty BIO gives an empty string.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Reads the whole file as bytes; only a failure to open is reported, with error naming the path.
bool ReadFile(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return true;
}

}  // namespace

// Generates the key, then fills in, signs and serializes the certificate. ok chains every step, so
// the first failure skips the rest and one message covers them all.
bool MakeSelfSignedIdentity(TlsIdentity* identity, std::string* error) {
  const Key key(EVP_EC_gen("P-256"));
  const Cert cert(X509_new());
  bool ok = key && cert;
  if (ok) {
    // Version value 2 means X.509 v3, which the subjectAltName extension requires.
    X509_set_version(cert.get(), 2);
    // The serial comes from the current clock, masked to its low 31 bits so the ASN.1 integer is
    // never negative.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()),
                     static_cast<long>(std::chrono::system_clock::now().time_since_epoch().count() &
                                       0x7FFFFFFF));
    // Valid from an hour before now, so a client clock up to an hour behind still accepts it,
    // until 365 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer set equal to subject, which makes the certificate self-signed.
    X509_set_issuer_name(cert.get(), name);
    ok = X509_set_pubkey(cert.get(), key.get()) == 1 &&
         AddExtension(cert.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
         X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  }
  // The BIOs are made even when ok is already false; the && chain below short-circuits, so a null
  // cert or key never reaches the PEM writers.
  const Bio certText(BIO_new(BIO_s_mem()));
  const Bio keyText(BIO_new(BIO_s_mem()));
  // The private key is written with no cipher and no passphrase.
  ok = ok && certText && keyText && PEM_write_bio_X509(certText.get(), cert.get()) == 1 &&
       PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
           1;
  if (!ok) {
    if (error) *error = "cannot make a self-signed certificate: " + OpenSslError();
    return false;
  }
  identity->certificateChainPem = BioText(certText.get());
  identity->privateKeyPem = BioText(keyText.get());
  return true;
}

// Loads both files into a local TlsIdentity and parses a certificate and a private key from them.
// It copies into identity only after X509_check_private_key confirms the pair.
bool ReadTlsIdentity(const std::string& certificateFile, const std::string& keyFile,
                     TlsIdentity* identity, std::string* error) {
  std::string cause;
  TlsIdentity read;
  if (!ReadFile(certificateFile, &read.certificateChainPem, &cause) ||
      !ReadFile(keyFile, &read.privateKeyPem, &cause)) {
    if (error) *error = cause;
    return false;
  }
  // Only the first certificate in the file is parsed here; the whole text, including any chain
  // after it, is what gets stored.
  const Bio certBio(BIO_new_mem_buf(read.certificateChainPem.data(),
                                    static_cast<int>(read.certificateChainPem.size())));
  const Cert cert(certBio ? PEM_read_bio_X509(certBio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) {
    if (error) *error = certificateFile + " holds no PEM certificate: " + OpenSslError();
    return false;
  }
  const Bio keyBio(
      BIO_new_mem_buf(read.privateKeyPem.data(), static_cast<int>(read.privateKeyPem.size())));
  const Key key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr)
                       : nullptr);
  if (!key) {
    if (error) *error = keyFile + " holds no unencrypted PEM private key: " + OpenSslError();
    return false;
  }
  // A mismatch is reported by file names alone; the queued OpenSSL error is cleared so it does not
  // surface in a later OpenSslError call.
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    ERR_clear_error();
    if (error) *error = keyFile + " is not the key of the certificate in " + certificateFile;
    return false;
  }
  *identity = std::move(read);
  return true;
}

}  // namespace quillet::server
