#pragma once

// The certificate and key a TLS listener presents, as PEM text: read from
// the operator's files (--tls-cert, --tls-key) or made at start as a
// throw-away self-signed certificate for localhost / 127.0.0.1, so that no
// key material needs to be kept for the local service.

#include <string>

namespace quillet::server {

struct TlsIdentity {
  std::string certificateChainPem;
  std::string privateKeyPem;
};

// A fresh P-256 key and a self-signed certificate for "localhost" and
// 127.0.0.1, valid for a year. False with `error` set when OpenSSL fails.
bool MakeSelfSignedIdentity(TlsIdentity* identity, std::string* error);

// Reads both files and checks that the key belongs to the certificate.
// False with `error` naming the file and the cause.
bool ReadTlsIdentity(const std::string& certificateFile, const std::string& keyFile,
                     TlsIdentity* identity, std::string* error);

}  // namespace quillet::server
