/*
 * Drives the update steps through an injected fetcher. buscar performs one GET, follows up to five
 * https-only redirects, and maps transport failures and non-2xx statuses to short causes.
 * verificar fetches and parses the manifest. baixarVerificar checks the versions and writability
 * before downloading, then checks the Minisign signature and the version the signature names.
 * instalar and reiniciar pass the configured executable path to the installation routines.
 */
#include "vorta/atualizador.hpp"

#include "vorta/url.hpp"

#include <algorithm>
#include <memory>

namespace velunda::vorta {

namespace {

constexpr int kMaxRedirecionamentos = 5;

// Exact name comparison: a header is found only when the fetcher stores its name exactly as asked,
// here "location".
std::optional<std::string> cabecalho(const RespostaHttp& r, std::string_view nome) {
  for (const auto& [n, v] : r.cabecalhos)
    if (n == nome) return v;
  return std::nullopt;
}

// A redirection's target, resolved against where it came from; https only.
std::optional<std::string> destino(const std::string& de, const std::string& local) {
  auto base = Url::analisar(de);
  // A relative Location resolves against the current URL; an unparsable base or a target that is
  // not https gives nothing.
  auto alvo = base ? base->resolver(local) : std::nullopt;
  if (!alvo || alvo->esquema() != "https") return std::nullopt;
  return alvo->texto();
}

}  // namespace

Atualizador::Atualizador(ConfigAtualizador config, Buscador buscar)
    : config_(std::move(config)), buscar_(std::move(buscar)) {
  // An empty executable path falls back to the path of this process's executable.
  if (config_.executavel.empty()) config_.executavel = executavelAtual();
}

std::chrono::seconds ConfigAtualizador::tempoTotalPacote() const {
  // For example, 512 MiB at 64 KiB/s gives 8192 s; the result is never below 600 s, and a zero
  // rate is treated as 1 byte per second so the division is defined.
  const std::chrono::seconds cheio(limitePacote / std::max<std::size_t>(pacoteTaxaMinima, 1));
  return std::max(cheio, std::chrono::seconds(600));
}

Ou<RespostaHttp> Atualizador::buscar(std::string url, std::size_t limite, const char* oque, bool pacote) {
  for (int saltos = 0;; ++saltos) {
    PedidoHttp p;
    p.url = url;
    p.limite = limite;
    if (pacote) {
      p.tempoTotal = config_.tempoTotalPacote();
      p.tempoParado = config_.pacoteParado;
    }
    std::string corpo;
    // The sink returns false once interromper was called, asking the fetcher to stop receiving.
    p.aoReceber = [&](const char* d, std::size_t n) {
      if (interrompido_) return false;
      corpo.append(d, n);
      return true;
    };
    RespostaHttp r = buscar_(p);
    if (!r.corpo.empty() && corpo.empty()) corpo = std::move(r.corpo);  // a fetcher that ignores streaming
    r.corpo = std::move(corpo);
    switch (r.falha) {
      case FalhaHttp::Nenhuma:
        break;
      case FalhaHttp::TempoEsgotado:
        return Falha{std::string(oque) + ": tempo esgotado"};
      case FalhaHttp::SemConexao:
        return Falha{std::string(oque) + ": sem conexão com o servidor"};
      case FalhaHttp::GrandeDemais:
        return Falha{std::string(oque) + ": maior que o permitido"};
      case FalhaHttp::Interrompida:
        return Falha{std::string(oque) + ": interrompido"};
    }
    // A 304 is not followed; it falls through to the non-2xx failure below.
    if (r.status >= 300 && r.status < 400 && r.status != 304) {
      auto local = cabecalho(r, "location");
      auto prox = local ? destino(url, *local) : std::nullopt;
      // saltos counts the redirects already followed, so the sixth redirect in a row fails.
      if (!prox || saltos >= kMaxRedirecionamentos) return Falha{std::string(oque) + ": redirecionamento inválido"};
      url = *prox;
      continue;
    }
    if (r.status < 200 || r.status >= 300)
      return Falha{std::string(oque) + ": resposta HTTP " + std::to_string(r.status)};
    return r;
  }
}

Ou<std::optional<Lancamento>> Atualizador::verificar() {
  // Without a key no package could ever be accepted: don't even ask.
  if (auto chave = lerChaveMinisign(config_.chavePublica); !chave.ok()) return Falha{chave.causa()};
  auto r = buscar(config_.manifesto, config_.limiteManifesto, "manifesto indisponível", false);
  if (!r.ok()) return Falha{r.causa()};
  // The manifest's own address is the base for relative package addresses.
  return lerManifesto(r.valor().corpo, config_.versaoAtual, config_.plataforma, config_.manifesto);
}

Ou<std::string> Atualizador::baixarVerificar(const Lancamento& l) {
  auto chave = lerChaveMinisign(config_.chavePublica);
  if (!chave.ok()) return Falha{chave.causa()};
  // Whatever offered it: only a strictly newer version is ever installed.
  const auto oferecida = lerVersao(l.versao);
  const auto atual = lerVersao(config_.versaoAtual);
  if (!oferecida || !atual) return Falha{"versão inválida no manifesto"};
  if (compararVersoes(*oferecida, *atual) <= 0) return Falha{"versão oferecida não é mais nova que a instalada"};
  if (auto g = conferirGravavel(detectarInstalacao(config_.executavel)); !g.ok()) return Falha{g.causa()};
  auto r = buscar(l.url, config_.limitePacote, "pacote indisponível", true);
  if (!r.ok()) return Falha{r.causa()};
  // Checks the signature over the downloaded bytes and yields the trusted comment.
  auto v = verificarMinisign(chave.valor(), r.valor().corpo, l.assinatura);
  if (!v.ok()) return Falha{v.causa()};
  // The signature covers the trusted comment, which names the version: a
  // manifest cannot pass an older signed package off as this version.
  const auto assinada = versaoAssinada(v.valor());
  if (!assinada || compararVersoes(*assinada, *oferecida) != 0)
    return Falha{"versão assinada do pacote difere da versão do manifesto"};
  // The verified bytes, which are what instalar expects to receive.
  return std::move(r.valor().corpo);
}

Feito Atualizador::instalar(const std::string& pacote) {
  // The installation layout is detected again at install time, so the marker file is read as it is
  // then.
  return instalarPacote(detectarInstalacao(config_.executavel), pacote);
}

Feito Atualizador::reiniciar() { return reexecutar(config_.executavel); }

Buscador buscadorHttp(std::shared_ptr<ClienteHttp> cliente) {
  // The lambda holds the shared_ptr, keeping the client alive as long as any copy of the Buscador.
  return [cliente = std::move(cliente)](const PedidoHttp& p) { return cliente->executar(p); };
}

}  // namespace velunda::vorta
