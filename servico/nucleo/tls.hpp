// The development service's own certificate authority: on first start a local
// CA (ca.pem) and a server certificate for localhost / 127.0.0.1 / ::1 signed by
// it. Development builds of the program trust ca.pem, so certificate
// verification stays on.
#pragma once
#include <string>

#include "nucleo/config.hpp"

typedef struct ssl_ctx_st SSL_CTX;

namespace servico {

// Creates what is missing; renews the server certificate when it expires
// within 30 days or no longer matches the CA. Returns an error text, empty on success.
std::string garantir_certificados(const Config& c);

// The server's TLS context: the certificate chain and key from those files,
// TLS 1.2 at least, no renegotiation or compression. nullptr when either file
// does not load or the key does not match. The caller frees it (SSL_CTX_free).
SSL_CTX* contexto_tls_servidor(const std::string& certificado_pem, const std::string& chave_pem);

}  // namespace servico
