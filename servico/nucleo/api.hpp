// What an endpoint sees and returns: the request context (with the signed-in
// person), the answer value and the envelope it becomes.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "nucleo/banco.hpp"
#include "nucleo/config.hpp"
#include "nucleo/http.hpp"
#include "nucleo/json.hpp"
#include "nucleo/pessoas.hpp"

namespace servico {

// An endpoint's answer. Failures are values too: `falha(...)` below.
struct Resposta {
  int status = 200;
  json data;  // success: goes into `data`
  bool sucesso = true;
  std::string code;        // failure: `error.code`
  std::string message;     // failure: `error.message` (Portuguese, shown to people)
  bool sem_corpo = false;  // 204
  // A failure normally rolls back everything the handler wrote; some failures
  // must still record something (a wrong sign-in code counts an attempt).
  bool manter_escritas = false;
  // A file answered as it is, without the envelope (update manifest, packages).
  bool bruto = false;
  std::string corpo_bruto;
  std::string tipo_bruto;
};

Resposta ok(json data = nullptr, int status = 200);
Resposta sem_conteudo();
// An empty message takes the default sentence for the status.
Resposta falha(int status, std::string code, std::string message = "");
// 400 VALIDATION_ERROR with the sentence that says what to fix.
Resposta invalido(std::string message);
Resposta arquivo(std::string corpo, std::string tipo);
std::string mensagem_padrao(int status);
std::string code_padrao(int status);

// The envelope as text: {"success":true,"data":…} or {"success":false,"error":{…}}.
std::string envelope(const Resposta& r, const std::string& request_id);

class Roteador;

struct Contexto {
  Contexto(const RequisicaoHttp& h, Banco& b, const Config& c, const Roteador& r, std::string rid)
      : http(h), banco(b), config(c), roteador(r), request_id(std::move(rid)) {}

  const RequisicaoHttp& http;
  Banco& banco;
  const Config& config;
  const Roteador& roteador;
  std::string request_id;
  int64_t agora = 0;
  std::map<std::string, std::string> params;  // from ":name" segments of the route
  json corpo;                                 // the JSON body of a write (object), or null
  std::optional<Pessoa> pessoa;               // set on every authenticated route
  int64_t sessao_id = 0;

  // The signed-in person; only on authenticated routes.
  const Pessoa& eu() const { return *pessoa; }
  std::optional<std::string> query(const std::string& nome) const;
  std::string param(const std::string& nome) const;
  // Fields of the body. A field of another type counts as absent (converting
  // it with the JSON library would throw: a 500).
  std::string texto(const char* chave) const;        // trimmed; "" when absent
  std::string texto_bruto(const char* chave) const;  // as sent
  bool booleano(const char* chave) const;            // false when absent
  const json& campo(const char* chave) const;        // null when absent
  // The workspace the person is looking at: `?espaco=<slug or id>` when the person
  // may see it, else their own default.
  const Espaco& espaco();

 private:
  std::optional<Espaco> espaco_;
};

}  // namespace servico
