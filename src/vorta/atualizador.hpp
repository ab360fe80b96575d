// The update component: reads the update manifest, compares versions, downloads
// a package and checks its Minisign signature, installs it in place of the
// running program and relaunches it. The host schedules and reports the work
// (atualizacao/); this side knows manifests, signatures and files.
//
// Failures come back as a short Portuguese cause meant for the log: never an
// address, a path or a secret.
#pragma once

#include "vorta/http.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velunda::vorta {

struct Falha {
  std::string causa;
};

// A value or the cause of its failure.
template <class T>
class Ou {
 public:
  Ou(T v) : v_(std::move(v)) {}
  Ou(Falha f) : v_(std::move(f)) {}
  bool ok() const { return v_.index() == 0; }
  T& valor() { return std::get<0>(v_); }
  const T& valor() const { return std::get<0>(v_); }
  const std::string& causa() const { return std::get<1>(v_).causa; }

 private:
  std::variant<T, Falha> v_;
};

using Feito = Ou<std::monostate>;
inline Feito feito() { return Feito(std::monostate{}); }

// ---- Semantic versions (semver.org 2.0; a leading "v" is tolerated) ----

struct VersaoSemantica {
  std::uint64_t maior = 0, menor = 0, correcao = 0;
  std::vector<std::string> previa;  // pre-release identifiers; build metadata is dropped
};

std::optional<VersaoSemantica> lerVersao(std::string_view texto);
// Negative, zero or positive as a precedes, equals or follows b.
int compararVersoes(const VersaoSemantica& a, const VersaoSemantica& b);

// ---- Minisign ----

struct ChaveMinisign {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> publica{};
};

// Accepts the public key as the Base64 of the two-line key file (how the build
// setting holds it), the two-line file itself, or its bare key line.
Ou<ChaveMinisign> lerChaveMinisign(std::string_view texto);

// `assinatura` is the whole .minisig file, or its Base64. Both the legacy
// ("Ed", over the bytes) and the pre-hashed ("ED", over their BLAKE2b-512)
// forms are accepted; the key id and the trusted comment's global signature
// must check out as well. Gives the trusted comment.
Ou<std::string> verificarMinisign(const ChaveMinisign& chave, std::string_view dados, std::string_view assinatura);

// The version a package's trusted comment names: "velunda <version>",
// optionally followed by more words. Signing a package with
// `minisign -t "velunda 0.3.0"` ties its signature to that version.
std::optional<VersaoSemantica> versaoAssinada(std::string_view comentario);

// ---- Manifest ----

// What the manifest offers this platform.
struct Lancamento {
  std::string versao;
  std::string url;         // absolute https address of the package
  std::string assinatura;  // the .minisig text (or its Base64)
};

// "<os>-<arch>" of this build, e.g. "linux-x86_64".
std::string plataformaAtual();

// nullopt when the manifest offers nothing strictly newer than `versaoAtual`
// for `plataforma`. Relative package addresses resolve against `base`.
Ou<std::optional<Lancamento>> lerManifesto(std::string_view json, std::string_view versaoAtual,
                                           std::string_view plataforma, std::string_view base);

// ---- Installation on disk ----

// Next to the executable, this file marks an installation folder (executable
// plus resources), which is replaced as a whole. Without it the executable
// alone is the installation.
inline constexpr const char* kMarcaPasta = "instalacao.vorta";

struct Instalacao {
  std::filesystem::path executavel;
  std::optional<std::filesystem::path> pasta;
};

Instalacao detectarInstalacao(const std::filesystem::path& executavel);

// The installation can be replaced: not managed by the system's package
// manager, and its folder (and the one holding it) writable by this process.
Feito conferirGravavel(const Instalacao& inst);

// Puts a verified package in place. A folder installation takes an archive
// (tar, optionally compressed, or zip) holding the folder's contents, unpacked
// beside the folder and swapped in with one rename; a single executable takes
// the new executable (or an archive holding it), written beside it and renamed
// over it. Any failure leaves the installed program as it was.
Feito instalarPacote(const Instalacao& inst, std::string_view pacote);

// Replaces this process with `executavel`, keeping its arguments and
// environment. Returns only when that fails.
Feito reexecutar(const std::filesystem::path& executavel);

// The path of this process's executable, read once (an installation swapped
// under a running process leaves /proc/self/exe pointing at the old files).
std::filesystem::path executavelAtual();

// ---- The component ----

using Buscador = std::function<RespostaHttp(const PedidoHttp&)>;

struct ConfigAtualizador {
  std::string manifesto;     // address of latest.json
  std::string chavePublica;  // Minisign public key text (empty: updates impossible)
  std::string versaoAtual;
  std::string plataforma = plataformaAtual();
  std::filesystem::path executavel;  // the installed program; empty = this process's
  std::size_t limiteManifesto = 1u << 20;
  std::size_t limitePacote = 512u << 20;
  // The manifest is fetched with the HTTP client's own timeouts. A package
  // may take far longer: it fails when no byte arrives for `pacoteParado`,
  // or when it takes longer than a full-size package at `pacoteTaxaMinima`.
  std::chrono::seconds pacoteParado{60};
  std::size_t pacoteTaxaMinima = 64u << 10;  // bytes per second
  std::chrono::seconds tempoTotalPacote() const;
};

class Atualizador {
 public:
  Atualizador(ConfigAtualizador config, Buscador buscar);
  virtual ~Atualizador() = default;

  // 1. Check: the manifest's offer for this platform, if strictly newer.
  virtual Ou<std::optional<Lancamento>> verificar();
  // 2. Download and verify. The installation must be replaceable before
  // anything is downloaded.
  virtual Ou<std::string> baixarVerificar(const Lancamento& lancamento);
  // 3. Install verified bytes.
  virtual Feito instalar(const std::string& pacote);
  // 4. Restart on the installed program; returns only on failure.
  virtual Feito reiniciar();

  // Stops a download in progress (the process is closing).
  void interromper() { interrompido_ = true; }

  const ConfigAtualizador& config() const { return config_; }

 private:
  Ou<RespostaHttp> buscar(std::string url, std::size_t limite, const char* oque, bool pacote);

  ConfigAtualizador config_;
  Buscador buscar_;
  std::atomic<bool> interrompido_{false};
};

// The same client the gateway uses.
Buscador buscadorHttp(std::shared_ptr<ClienteHttp> cliente);

}  // namespace velunda::vorta
