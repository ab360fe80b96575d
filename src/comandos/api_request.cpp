/*
 * Exposes the gateway's api_request as a worker-thread command: it collects the page's arguments,
 * passes them to Cliente::apiRequest and returns status and body as one JSON object.
 */
#include "api/cliente.hpp"
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"

namespace velunda::comandos {

Comando apiRequest() {
  return {"api_request",
          {{"method", TipoArg::Texto},
           {"path", TipoArg::Texto},
           {"body", TipoArg::Qualquer},
           {"idempotencyKey", TipoArg::TextoOuNulo}},
          Onde::Trabalhador,
          [](Estado& e, const Chamador&, const Json& a) -> Resultado<Json> {
            static const Json semCorpo = nullptr;
            auto b = a.find("body");
            // A missing body becomes JSON null; a present value, null included, is passed as
            // given.
            const Json& corpo = b != a.end() ? *b : semCorpo;
            std::optional<std::string> chave;
            // A null key, which TextoOuNulo allows, leaves chave empty, the same as no key.
            if (auto k = a.find("idempotencyKey"); k != a.end() && k->is_string()) chave = k->get<std::string>();
            auto r =
                e.cliente->apiRequest(a.at("method").get<std::string>(), a.at("path").get<std::string>(), corpo, chave);
            // Gateway errors are returned unchanged to the page.
            if (!r) return r.erro();
            Json j = Json::object();
            j["status"] = r.valor().status;
            j["body"] = std::move(r.valor().body);
            return j;
          }};
}

}  // namespace velunda::comandos
