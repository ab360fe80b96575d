/*
 * Keeps the session in memory with a generation counter and mirrors it into the credential store.
 * ler loads the store once, lazily, and adopts the stored session only if no change bumped the
 * generation during that read. definir, definirSe and limpar change the session under mu_, bump
 * the generation only on a real change, and then call persistir. persistir writes or deletes the
 * store entry and records in marca_ the generation known to be stored, so persisting an unchanged
 * generation does nothing.
 */
#include "sessao/armazem.hpp"

#include <cstdio>
#include <exception>

namespace velunda::sessao {

namespace {
void registroPadrao(const std::string& linha) {
  std::fprintf(stderr, "%s\n", linha.c_str());
  std::fflush(stderr);
}
}  // namespace

Armazem::Armazem(std::shared_ptr<vorta::Cofre> cofre, std::string origem, Registro registro)
    : cofre_(std::move(cofre)),
      origem_(std::move(origem)),
      registro_(registro ? std::move(registro) : registroPadrao) {}

Resultado<Leitura> Armazem::ler() {
  // Double-checked: the atomic flag skips the store lock after the first load, and the second test
  // inside muCofre_ stops two first readers from both reading the store.
  if (!carregado_.load()) {
    std::lock_guard lc(muCofre_);
    if (!carregado_.load()) {
      std::optional<Erro> falha;
      std::uint64_t antes;
      {
        std::lock_guard l(mu_);
        // Snapshot taken before the slow store read; a sign-in or sign-out during the read changes
        // it, and then whatever was read is discarded.
        antes = geracao_;
      }
      vorta::LeituraCofre lido = cofre_->ler();
      std::optional<Sessao> restaurada;
      bool anotar = false;
      switch (lido.tipo) {
        case vorta::LeituraCofre::Tipo::SemEntrada:
          // No entry: marking this generation as stored makes the next persist at the same
          // generation a no-op.
          anotar = true;
          break;
        case vorta::LeituraCofre::Tipo::Falha:
          falha = Erro{0, "COFRE", kMsgCofreLer};
          break;
        case vorta::LeituraCofre::Tipo::Texto: {
          entradaExiste_ = true;
          auto g = lerGuardado(lido.texto);
          if (!g) {
            falha = Erro{0, "COFRE", kMsgCofreInvalido};
          } else if (g->origem && *g->origem == origem_) {
            restaurada = g->sessao;
            anotar = true;
          }
          // Another service's session: ignored; the entry stays until the next persist.
          break;
        }
      }
      {
        std::lock_guard l(mu_);
        // Someone signed in meanwhile: memory wins over what was stored.
        if (geracao_ == antes) {
          if (restaurada) sessao_ = std::move(restaurada);
          if (anotar) marca_ = geracao_;
        }
      }
      // Set even when the load fails, so the error is returned once and later reads just return
      // what is in memory.
      carregado_.store(true);
      if (falha) return *falha;
    }
  }
  std::lock_guard l(mu_);
  return Leitura{sessao_, geracao_};
}

std::uint64_t Armazem::definir(const Sessao& s) {
  std::uint64_t g;
  {
    std::lock_guard l(mu_);
    // Identical tokens keep the generation, so a definirSe caller holding that generation is not
    // rejected.
    if (!sessao_ || !(*sessao_ == s)) {
      sessao_ = s;
      ++geracao_;
    }
    g = geracao_;
  }
  carregado_.store(true);
  (void)persistir();  // logged inside; the new session is in use all the same
  return g;
}

std::optional<std::uint64_t> Armazem::definirSe(std::uint64_t geracao, const Sessao& s) {
  std::uint64_t g;
  {
    std::lock_guard l(mu_);
    // For example, a refresh read generation 3 and a sign-out then made it 4: the refreshed tokens
    // are dropped and nothing is persisted.
    if (geracao_ != geracao) return std::nullopt;
    if (!sessao_ || !(*sessao_ == s)) {
      sessao_ = s;
      ++geracao_;
    }
    g = geracao_;
  }
  carregado_.store(true);
  (void)persistir();  // logged inside; the new session is in use all the same
  return g;
}

std::optional<Erro> Armazem::limpar() {
  {
    std::lock_guard l(mu_);
    if (sessao_) {
      sessao_.reset();
      ++geracao_;
    }
  }
  carregado_.store(true);
  return persistir();
}

std::optional<Erro> Armazem::persistir() {
  std::lock_guard lc(muCofre_);
  std::optional<Sessao> s;
  std::uint64_t g;
  {
    std::lock_guard l(mu_);
    s = sessao_;
    g = geracao_;
  }
  // This generation is already in the store, so there is nothing to write or delete.
  if (marca_ && *marca_ == g) return std::nullopt;
  std::optional<Erro> falha;
  if (!s) {
    if (entradaExiste_) {
      if (cofre_->apagar())
        entradaExiste_ = false;
      else
        falha = Erro{0, "COFRE", kMsgCofreApagar};
    }
  } else {
    bool gravou = false;
    try {
      gravou = cofre_->gravar(guardado(*s, origem_));
    } catch (const std::exception&) {
      gravou = false;
    }
    if (gravou)
      entradaExiste_ = true;
    else
      falha = Erro{0, "COFRE", kMsgCofreGravar};
  }
  // marca_ stays unchanged, so the next persist of the session tries again.
  if (falha) {
    registro_("[velunda] " + falha->message + "; tento de novo na próxima mudança da sessão");
    return falha;
  }
  marca_ = g;
  return std::nullopt;
}

}  // namespace velunda::sessao
