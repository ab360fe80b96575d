/*
 * Keeps a local CA and a localhost server certificate in the data folder and builds the server's
 * TLS context from files. garantir_certificados loads the PEM files, regenerates the CA when it is
 * missing, mismatched with its key or within 30 days of expiry, then regenerates the server pair
 * whenever the CA is new or the server certificate fails its key, signature or expiry check. Keys
 * are P-256, written unencrypted with mode 0600, certificates with 0644, each through a .tmp file
 * renamed into place. contexto_tls_servidor only reads the two files its caller names.
 */
#include "nucleo/tls.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace servico {

namespace {
// One deleter with an overload per type, so the three unique_ptr aliases share it.
struct Livra {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(FILE* p) const { std::fclose(p); }
};
using Chave = std::unique_ptr<EVP_PKEY, Livra>;
using Cert = std::unique_ptr<X509, Livra>;
using Arquivo = std::unique_ptr<FILE, Livra>;

Arquivo abrir_escrita(const std::string& caminho, mode_t modo) {
  int fd = ::open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, modo);
  if (fd < 0) return nullptr;
  ::fchmod(fd, modo);
  FILE* f = ::fdopen(fd, "w");
  // On fdopen failure the descriptor is closed here and a null Arquivo is returned.
  if (!f) ::close(fd);
  return Arquivo(f);
}

// Write to a temporary file first so a crash never leaves half a key behind.
bool gravar_chave(const std::string& caminho, EVP_PKEY* k) {
  std::string tmp = caminho + ".tmp";
  {
    auto f = abrir_escrita(tmp, 0600);
    if (!f || PEM_write_PrivateKey(f.get(), k, nullptr, nullptr, 0, nullptr, nullptr) != 1) return false;
  }
  // The inner block closes the file, flushing it, before rename swaps it over the old file.
  return std::rename(tmp.c_str(), caminho.c_str()) == 0;
}

bool gravar_cert(const std::string& caminho, X509* c) {
  std::string tmp = caminho + ".tmp";
  {
    auto f = abrir_escrita(tmp, 0644);
    if (!f || PEM_write_X509(f.get(), c) != 1) return false;
  }
  return std::rename(tmp.c_str(), caminho.c_str()) == 0;
}

Chave ler_chave(const std::string& caminho) {
  Arquivo f(std::fopen(caminho.c_str(), "r"));
  if (!f) return nullptr;
  // Null when the file is missing or does not parse as an unencrypted PEM key.
  return Chave(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
}

Cert ler_cert(const std::string& caminho) {
  Arquivo f(std::fopen(caminho.c_str(), "r"));
  if (!f) return nullptr;
  return Cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

Chave nova_chave() { return Chave(EVP_EC_gen("P-256")); }

bool extensao(X509* cert, X509* emissor, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are set so values such as "hash" and "keyid" can be computed; no config
  // database is used.
  X509V3_set_ctx(&ctx, emissor, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
  if (!ext) return false;
  // X509_add_ext stores its own copy, so the local extension is freed either way.
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// With emissor null it builds a self-signed CA; otherwise a server certificate signed by
// chave_emissor.
Cert novo_cert(EVP_PKEY* chave, const char* nome, X509* emissor, EVP_PKEY* chave_emissor, long dias) {
  Cert c(X509_new());
  if (!c) return nullptr;
  // Version 2 is X.509 v3, needed for the extensions below.
  X509_set_version(c.get(), 2);
  unsigned char serie[16];
  RAND_bytes(serie, sizeof serie);
  // Clearing the top bit keeps the 128-bit serial positive as an ASN.1 integer.
  serie[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serie, sizeof serie, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  // Valid from one hour in the past, so a client clock slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  // E.g. 397 days gives 34,300,800 seconds.
  X509_gmtime_adj(X509_getm_notAfter(c.get()), dias * 24 * 3600);
  X509_NAME* n = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(n, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Velunda desenvolvimento"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(nome), -1, -1, 0);
  X509_set_issuer_name(c.get(), emissor ? X509_get_subject_name(emissor) : n);
  X509_set_pubkey(c.get(), chave);
  X509* em = emissor ? emissor : c.get();
  bool ok = true;
  if (!emissor) {
    // pathlen:0 lets this CA sign only end-entity certificates.
    ok = ok && extensao(c.get(), em, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    ok = ok && extensao(c.get(), em, NID_key_usage, "critical,keyCertSign,cRLSign");
    ok = ok && extensao(c.get(), em, NID_subject_key_identifier, "hash");
  } else {
    ok = ok && extensao(c.get(), em, NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && extensao(c.get(), em, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    ok = ok && extensao(c.get(), em, NID_ext_key_usage, "serverAuth");
    // The names the server certificate covers: the host name and both loopback addresses.
    ok = ok && extensao(c.get(), em, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1");
    ok = ok && extensao(c.get(), em, NID_subject_key_identifier, "hash");
    // keyid copies the issuer's subject key identifier, which the CA branch adds.
    ok = ok && extensao(c.get(), em, NID_authority_key_identifier, "keyid");
  }
  // Any failed extension or signature returns null, and the unique_ptr frees the half-built
  // certificate.
  if (!ok || X509_sign(c.get(), chave_emissor, EVP_sha256()) <= 0) return nullptr;
  return c;
}

bool vence_em_breve(X509* c) {
  int dias = 0, seg = 0;
  // With a null start time the difference is from now; an expired date gives negative days, and a
  // failed comparison counts as expiring.
  if (ASN1_TIME_diff(&dias, &seg, nullptr, X509_get0_notAfter(c)) != 1) return true;
  return dias < 30;
}
}  // namespace

std::string garantir_certificados(const Config& cfg) {
  ::mkdir(cfg.dados.c_str(), 0700);
  auto ca_chave = ler_chave(cfg.arquivo_ca_chave());
  auto ca = ler_cert(cfg.arquivo_ca());
  bool ca_nova = false;
  if (!ca_chave || !ca || X509_check_private_key(ca.get(), ca_chave.get()) != 1 || vence_em_breve(ca.get())) {
    ca_chave = nova_chave();
    if (!ca_chave) return "não foi possível gerar a chave da CA";
    ca = novo_cert(ca_chave.get(), "Velunda CA local de desenvolvimento", nullptr, ca_chave.get(), 3650);
    if (!ca) return "não foi possível gerar o certificado da CA";
    if (!gravar_chave(cfg.arquivo_ca_chave(), ca_chave.get()) || !gravar_cert(cfg.arquivo_ca(), ca.get()))
      return "não foi possível gravar a CA na pasta de dados";
    ca_nova = true;
  }
  auto chave = ler_chave(cfg.arquivo_chave());
  auto cert = ler_cert(cfg.arquivo_certificado());
  // A new CA forces a new server certificate; X509_verify checks that the CA's key signed it.
  bool serve = !ca_nova && chave && cert && X509_check_private_key(cert.get(), chave.get()) == 1 &&
               X509_verify(cert.get(), ca_chave.get()) == 1 && !vence_em_breve(cert.get());
  if (serve) return {};
  chave = nova_chave();
  if (!chave) return "não foi possível gerar a chave do servidor";
  cert = novo_cert(chave.get(), "localhost", ca.get(), ca_chave.get(), 397);
  if (!cert) return "não foi possível gerar o certificado do servidor";
  if (!gravar_chave(cfg.arquivo_chave(), chave.get()) || !gravar_cert(cfg.arquivo_certificado(), cert.get()))
    return "não foi possível gravar o certificado do servidor na pasta de dados";
  return {};
}

// The chain file here holds only the server certificate; SSL_CTX_check_private_key confirms the
// key matches it.
SSL_CTX* contexto_tls_servidor(const std::string& certificado_pem, const std::string& chave_pem) {
  SSL_CTX* c = SSL_CTX_new(TLS_server_method());
  if (!c) return nullptr;
  SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
  SSL_CTX_set_options(c, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  if (SSL_CTX_use_certificate_chain_file(c, certificado_pem.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(c, chave_pem.c_str(), SSL_FILETYPE_PEM) != 1 || SSL_CTX_check_private_key(c) != 1) {
    // On failure the context is freed here; on success the caller owns it.
    SSL_CTX_free(c);
    return nullptr;
  }
  return c;
}

}  // namespace servico
