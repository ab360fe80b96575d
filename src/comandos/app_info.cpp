/*
 * Reports build and platform facts to the page: the app and vorta versions, the debug flag, both
 * origins in use, and an OS and CPU name fixed at compile time.
 */
#include "comandos/comandos.hpp"

#include "lib/estado.hpp"
#include "lib/origem.hpp"
#include "vorta/versao.hpp"
#include "velunda/configuracao.hpp"

namespace velunda::comandos {

namespace {

// Chosen by the preprocessor, so a binary reports the platform it was built for; other targets
// report "desconhecido".
constexpr const char* kSistema =
#if defined(__APPLE__)
    "macos";
#elif defined(__linux__)
    "linux";
#elif defined(_WIN32)
    "windows";
#else
    "desconhecido";
#endif

// Only three architectures are named; any other reports "desconhecida".
constexpr const char* kArquitetura =
#if defined(__x86_64__) || defined(_M_X64)
    "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    "aarch64";
#elif defined(__i386__)
    "x86";
#else
    "desconhecida";
#endif

}  // namespace

Comando appInfo() {
  return {"app_info", {}, Onde::Principal, [](Estado& e, const Chamador&, const Json&) -> Resultado<Json> {
            Json j = Json::object();
            j["versao"] = configuracao::kVersao;
            j["vorta"] = vorta::kVersao;
            j["os"] = kSistema;
            j["arch"] = kArquitetura;
            j["debug"] = configuracao::kDebug;
            // Base URLs of both origins as start-up read them.
            j["api"] = e.origemServico.base();
            j["cirrano"] = e.origemCirrano.base();
            return j;
          }};
}

}  // namespace velunda::comandos
