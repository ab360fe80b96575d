/*
 * Stores one secret per service and account. CofreSecretService uses libsecret's synchronous calls
 * and matches items on "service" and "account" attributes. CofreMemoria keeps the secret in a
 * mutex-guarded optional and counts successful writes and deletions. A lookup that returns nothing
 * without an error triggers a search without unlocking, which tells a missing item from one that
 * could not be read. criarCofreDoSistema returns the libsecret store behind the Cofre interface.
 */
#include "vorta/cofre.hpp"

#include <libsecret/secret.h>

namespace velunda::vorta {

namespace {

const SecretSchema* esquema() {
  // DONT_MATCH_NAME lets items match on the two attributes alone, whatever schema name they were
  // stored with. The nullptr entry ends the attribute list.
  static const SecretSchema s = {"org.freedesktop.Secret.Generic",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

class CofreSecretService : public Cofre {
 public:
  CofreSecretService(std::string servico, std::string conta) : servico_(std::move(servico)), conta_(std::move(conta)) {}

  LeituraCofre ler() override {
    GError* erro = nullptr;
    gchar* segredo = secret_password_lookup_sync(esquema(), nullptr, &erro, "service", servico_.c_str(), "account",
                                                 conta_.c_str(), nullptr);
    if (erro) {  // no bus, no provider, refused
      g_error_free(erro);
      return {LeituraCofre::Tipo::Falha, {}};
    }
    if (segredo) {
      // The text is copied into the result before the libsecret string is freed.
      LeituraCofre r{LeituraCofre::Tipo::Texto, segredo};
      secret_password_free(segredo);
      return r;
    }
    // Nothing came back: either there is no item, or it sits in a locked
    // collection. Only a search without unlocking tells them apart.
    return semEntradaOuTrancado();
  }

  bool gravar(const std::string& segredo) override {
    GError* erro = nullptr;
    // Writes to the default collection with the same attributes, so an existing item that has them
    // is updated rather than duplicated.
    gboolean ok =
        secret_password_store_sync(esquema(), SECRET_COLLECTION_DEFAULT, "Velunda (sessão)", segredo.c_str(), nullptr,
                                   &erro, "service", servico_.c_str(), "account", conta_.c_str(), nullptr);
    if (erro) {
      g_error_free(erro);
      return false;
    }
    return ok != FALSE;
  }

  bool apagar() override {
    GError* erro = nullptr;
    secret_password_clear_sync(esquema(), nullptr, &erro, "service", servico_.c_str(), "account", conta_.c_str(),
                               nullptr);
    if (erro) {
      g_error_free(erro);
      return false;
    }
    // FALSE without an error means there was nothing to delete; still, a
    // locked item is not deleted either: make sure none is left.
    return semEntradaOuTrancado().tipo == LeituraCofre::Tipo::SemEntrada;
  }

 private:
  LeituraCofre semEntradaOuTrancado() {
    GError* erro = nullptr;
    // SECRET_SERVICE_NONE connects without opening a session or loading collections, which is
    // enough for a search.
    SecretService* servico = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &erro);
    if (!servico) {
      if (erro) g_error_free(erro);
      return {LeituraCofre::Tipo::Falha, {}};
    }
    GHashTable* atributos =
        secret_attributes_build(esquema(), "service", servico_.c_str(), "account", conta_.c_str(), nullptr);
    // SECRET_SEARCH_ALL without the unlock flag also returns locked items and does not ask to
    // unlock them.
    GList* itens = secret_service_search_sync(servico, esquema(), atributos, SECRET_SEARCH_ALL, nullptr, &erro);
    g_hash_table_unref(atributos);
    // The attribute table and the service are released before the error check, so each exit path
    // below frees them exactly once.
    g_object_unref(servico);
    if (erro) {
      g_error_free(erro);
      g_list_free_full(itens, g_object_unref);
      return {LeituraCofre::Tipo::Falha, {}};
    }
    const bool algum = itens != nullptr;
    g_list_free_full(itens, g_object_unref);
    // Any item that the lookup could not read (locked or otherwise) is a failure, not "no entry".
    return {algum ? LeituraCofre::Tipo::Falha : LeituraCofre::Tipo::SemEntrada, {}};
  }

  std::string servico_;
  std::string conta_;
};

}  // namespace

std::unique_ptr<Cofre> criarCofreDoSistema(std::string servico, std::string conta) {
  return std::make_unique<CofreSecretService>(std::move(servico), std::move(conta));
}

LeituraCofre CofreMemoria::ler() {
  std::lock_guard l(mu_);
  // The refusal switches are checked first, so a refused call leaves texto_ and the counters
  // unchanged.
  if (recusaLer_) return {LeituraCofre::Tipo::Falha, {}};
  if (!texto_) return {LeituraCofre::Tipo::SemEntrada, {}};
  return {LeituraCofre::Tipo::Texto, *texto_};
}

bool CofreMemoria::gravar(const std::string& segredo) {
  std::lock_guard l(mu_);
  if (recusaGravar_) return false;
  texto_ = segredo;
  ++gravacoes_;
  return true;
}

bool CofreMemoria::apagar() {
  std::lock_guard l(mu_);
  if (recusaApagar_) return false;
  texto_.reset();
  // Deleting when nothing is stored still succeeds and is counted, in line with the rule that true
  // means no item is left.
  ++remocoes_;
  return true;
}

}  // namespace velunda::vorta
