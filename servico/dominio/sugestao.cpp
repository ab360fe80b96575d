/*
 * Suggests, from word overlap, what a request is and where it should go. Text becomes accent-free
 * word counts compared by cosine. classificarTexto, while a request is written, offers an open
 * look-alike to follow or else a type. sugerirTriagem, for the team, offers a duplicate to merge
 * or else a path and level voted by similar handled requests. Each returns a JSON card whose
 * confidence comes from the margin between the top two options, gated by the AjustesIa switches
 * and thresholds, and respostaSugerida picks a canned reply.
 */
#include "dominio/sugestao.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "dominio/fluxo.hpp"
#include "dominio/prazos.hpp"
#include "dominio/textos_pedido.hpp"

namespace servico::dominio {

namespace {

const std::set<std::string>& paradas() {
  // Stop words are written without accents, because palavras compares tokens after semAcentos and
  // before trimming a plural s.
  static const std::set<std::string> s = {
      "que",     "para",  "com",   "uma",   "por",  "nao",    "sem",     "mais",  "meu",  "minha",  "meus",   "minhas",
      "esta",    "este",  "esse",  "essa",  "isso", "isto",   "como",    "dos",   "das",  "nos",    "nas",    "pelo",
      "pela",    "ser",   "tem",   "ter",   "foi",  "sao",    "estao",   "estou", "aqui", "ali",    "ele",    "ela",
      "eles",    "elas",  "voce",  "voces", "ao",   "aos",    "num",     "numa",  "mas",  "porque", "quando", "onde",
      "qual",    "quais", "ainda", "ja",    "so",   "tambem", "muito",   "pra",   "pro",  "the",    "and",    "preciso",
      "precisa", "favor", "ola",   "bom",   "dia",  "tarde",  "obrigado"};
  return s;
}

using Vetor = std::map<std::string, double>;

Vetor vetor(const std::vector<std::string>& ps) {
  Vetor v;
  // Term counts: each repetition of a word adds 1.
  for (const auto& p : ps) v[p] += 1;
  return v;
}

double cosseno(const Vetor& a, const Vetor& b) {
  // An empty side gives 0, which avoids dividing by zero.
  if (a.empty() || b.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (const auto& [k, x] : a) {
    na += x * x;
    if (auto it = b.find(k); it != b.end()) dot += x * it->second;
  }
  for (const auto& [k, y] : b) nb += y * y;
  // Counts are positive, so the result lies in 0..1. Example: {rede:1, lenta:1} against {rede:1}
  // gives 1 / (√2 · 1) ≈ 0.71.
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

// Clamped to 0..1, then rounded to a whole percent: 0.714 gives 71 and 1.3 gives 100.
int pct(double p) { return static_cast<int>(std::lround(std::clamp(p, 0.0, 1.0) * 100)); }

std::string confiancaRotulo(const std::string& c) {
  // Anything other than alta or media reads as baixa.
  return c == "alta" ? "confiança alta" : c == "media" ? "confiança média" : "confiança baixa";
}

// What the request has now weighs as one vote of its own: a single look-alike
// never decides alone.
constexpr double kPesoAtual = 0.5;

bool candidato(const DocIa& d) {
  // A request is offered as a look-alike only when it is open (active or awaiting approval), not
  // confidential and not itself marked a duplicate.
  return (statusAtivo(d.status) || d.status == "aprovacao") && !d.confidencial && !d.duplicata;
}

}  // namespace

// Splits the accent-free text at every byte that is not a letter or digit. Tokens under 3
// characters and stop words are dropped. A token longer than 4 characters that ends in s loses it:
// "sistemas" becomes "sistema", while the four-letter "pais" stays whole.
std::vector<std::string> palavras(const std::string& texto) {
  const std::string t = semAcentos(texto);
  std::vector<std::string> out;
  std::string cur;
  auto fecha = [&] {
    if (cur.size() >= 3 && !paradas().count(cur)) {
      if (cur.size() > 4 && cur.back() == 's') cur.pop_back();
      out.push_back(cur);
    }
    cur.clear();
  };
  for (char c : t) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      cur.push_back(c);
    else
      fecha();
  }
  fecha();
  return out;
}

double similaridade(const std::string& a, const std::string& b) {
  return cosseno(vetor(palavras(a)), vetor(palavras(b)));
}

bool falaDeSeguranca(const std::string& texto) {
  // The terms go through palavras once, so they match in the same normal form; "senha" and
  // "senhas" both become "senha".
  static const std::set<std::string> termos = [] {
    std::set<std::string> t;
    for (const char* w :
         {"senha", "senhas", "phishing", "suspeito", "suspeita", "vazamento", "vazou", "vazaram", "invasão", "invadido",
          "invadida", "invasor", "vírus", "malware", "ransomware", "hackeado", "hackeada"})
      for (const auto& p : palavras(w)) t.insert(p);
    return t;
  }();
  // True on the first word that is a term.
  for (const auto& p : palavras(texto))
    if (termos.count(p)) return true;
  return false;
}

// Example: 0.7 against 0.2 is a margin of 0.5, which gives alta. 0.5 against 0.3 is a margin of
// 0.2, which gives media. A top of 0.35 gives baixa whatever the margin.
std::string confiancaPorMargem(double primeiro, double segundo) {
  const double margem = primeiro - segundo;
  if (primeiro >= 0.6 && margem >= 0.4) return "alta";
  if (primeiro >= 0.4 && margem >= 0.15) return "media";
  return "baixa";
}

// Starts from AjustesIa's own defaults; each key changes its field only when it has the right JSON
// type.
AjustesIa AjustesIa::deJson(const ::servico::json& j) {
  AjustesIa a;
  if (!j.is_object()) return a;
  auto numero = [&](const char* k, double& v) {
    if (auto it = j.find(k); it != j.end() && it->is_number()) v = it->get<double>();
  };
  // Any model string other than "off" turns the model on.
  if (auto it = j.find("modelo"); it != j.end() && it->is_string()) a.ligado = it->get<std::string>() != "off";
  if (auto p = j.find("perguntas"); p != j.end() && p->is_object()) {
    auto sim = [&](const char* k, bool& v) {
      if (auto it = p->find(k); it != p->end() && it->is_boolean()) v = it->get<bool>();
    };
    sim("tipo", a.perguntaTipo);
    sim("caminho", a.perguntaCaminho);
    sim("duplicata", a.perguntaDuplicata);
  }
  numero("limiarAuto", a.limiarAuto);
  numero("limiarSugerir", a.limiarSugerir);
  numero("limiarDuplicata", a.limiarDuplicata);
  if (auto it = j.find("autoAplicar"); it != j.end() && it->is_boolean()) a.autoAplicar = it->get<bool>();
  return a;
}

json classificarTexto(const std::string& sugestaoId, const std::string& titulo, const std::string& descricao,
                      const std::string& tipoAtual, const std::vector<TipoIa>& tipos, const std::vector<DocIa>& pedidos,
                      const AjustesIa& aj) {
  // A result that carries only sugestaoId means there is nothing to suggest: no usable words, the
  // model is off, or no option passed its threshold.
  json r = {{"sugestaoId", sugestaoId}};
  const std::string texto = titulo + " " + descricao;
  const Vetor v = vetor(palavras(texto));
  if (v.empty() || !aj.ligado) return r;

  // A request that looks the same: offer to follow it instead.
  const DocIa* parecido = nullptr;
  double melhor = 0;
  // Keeps the best cosine among candidates. On a tie the earlier one stays, since the test is
  // strict, and with perguntaDuplicata off nothing is kept.
  for (const auto& d : pedidos) {
    if (!aj.perguntaDuplicata || !candidato(d)) continue;
    const double s = cosseno(v, vetor(palavras(d.titulo + " " + d.descricao)));
    if (s > melhor) {
      melhor = s;
      parecido = &d;
    }
  }
  // Confidence uses 1 - melhor as the runner-up: 0.8 gives a margin of 0.6, alta; 0.6 gives a
  // margin of 0.2, media.
  if (parecido && melhor >= aj.limiarDuplicata) {
    const std::string alvo = parecido->numero + " · " + parecido->titulo;
    r["acao"] = {{"tipo", "acompanhar"}, {"numero", parecido->numero}, {"titulo", parecido->titulo}};
    r["cartao"] = {
        {"tipo", "repetido"},
        {"eyebrow", "Parece que já pediram isso"},
        {"origem", "pedidos abertos do espaço"},
        {"confianca", confiancaPorMargem(melhor, 1 - melhor)},
        {"confiancaRotulo", confiancaRotulo(confiancaPorMargem(melhor, 1 - melhor))},
        {"texto", std::to_string(pct(melhor)) + "% de chance de ser o mesmo que " + alvo +
                      ". Acompanhar põe você como solicitante e sobe a prioridade dele."},
        {"fatos",
         json::array(
             {{{"rotulo", "Estado"},
               {"valor", statusRotulo(parecido->status, false)},
               {"detalhe", ""},
               {"icone", "ph-circle-half"}},
              {{"rotulo", "Caminho"}, {"valor", parecido->caminhoNome}, {"detalhe", ""}, {"icone", "ph-path"}}})},
        {"ajuda", "Se não for o mesmo problema, siga com o seu pedido."},
        {"acoes",
         json::array({{{"id", "acompanhar"},
                       {"rotulo", "Acompanhar " + parecido->numero},
                       {"icone", "ph-arrows-merge"},
                       {"primaria", true},
                       {"alvo", parecido->numero}},
                      {{"id", "nao_e_o_mesmo"}, {"rotulo", "Não é o mesmo"}, {"icone", "ph-x"}, {"primaria", false}}})},
    };
    // A look-alike ends the work here, so no type is suggested alongside it.
    return r;
  }

  // Score each type by its own words plus the titles of its requests.
  struct Nota {
    const TipoIa* tipo;
    double s;
  };
  if (!aj.perguntaTipo) return r;
  std::vector<Nota> notas;
  for (const auto& t : tipos) {
    // A type's profile joins its name, description, keywords and the titles of its requests into
    // one bag of words.
    std::string perfil = t.nome + " " + t.descricao;
    for (const auto& k : t.palavrasChave) perfil += " " + k;
    for (const auto& d : pedidos)
      if (d.tipoSlug == t.slug) perfil += " " + d.titulo;
    notas.push_back({&t, cosseno(v, vetor(palavras(perfil)))});
  }
  // The sort is stable and descending, so equal scores keep the order of tipos.
  std::stable_sort(notas.begin(), notas.end(), [](const Nota& a, const Nota& b) { return a.s > b.s; });
  // A top score at or below 0.05 is treated as no match.
  if (notas.empty() || notas[0].s <= 0.05) return r;
  // Shares are taken among the best three types at most. Example: 0.6, 0.3 and 0.1 sum to 1.0,
  // giving 60%, 30% and 10%. p is 0.6 and the runner-up share is 0.3, so the margin of 0.3 makes
  // it media.
  const size_t n = std::min<size_t>(3, notas.size());
  double soma = 0;
  for (size_t i = 0; i < n; ++i) soma += notas[i].s;
  json dist = json::array();
  for (size_t i = 0; i < n; ++i)
    dist.push_back({{"rotulo", notas[i].tipo->nome},
                    {"icone", notas[i].tipo->icone.empty() ? "ph-file-text" : notas[i].tipo->icone},
                    {"pct", soma > 0 ? pct(notas[i].s / soma) : 0},
                    {"top", i == 0}});
  const TipoIa& top = *notas[0].tipo;
  const double p = soma > 0 ? notas[0].s / soma : 0;
  const std::string conf = confiancaPorMargem(p, n > 1 && soma > 0 ? notas[1].s / soma : 0);
  // Auto-apply needs the switch on and p at or above limiarAuto. When both hold, limiarSugerir is
  // not checked.
  const bool aplicar = aj.autoAplicar && p >= aj.limiarAuto;
  // Below the suggestion threshold the model keeps quiet.
  if (!aplicar && p < aj.limiarSugerir) return r;
  // When the best type is the one already chosen, the card only confirms it, even if auto-apply
  // would hold.
  if (top.slug == tipoAtual) {
    r["acao"] = {{"tipo", "manter"}, {"tipoSlug", top.slug}};
    r["cartao"] = {
        {"tipo", "classificado"},
        {"eyebrow", "Classificado"},
        {"origem", "modelo de decisão"},
        {"confianca", conf},
        {"confiancaRotulo", confiancaRotulo(conf)},
        {"texto", "O texto combina com " + top.nome + "."},
        {"distribuicao", dist},
        {"acoes",
         json::array({{{"id", "manter"}, {"rotulo", "Está certo"}, {"icone", "ph-check"}, {"primaria", true}}})}};
    return r;
  }
  // campos stays an empty object in both actions.
  r["acao"] = {{"tipo", aplicar ? "aplicar" : "sugerir"}, {"tipoSlug", top.slug}, {"campos", json::object()}};
  if (aplicar) {
    r["cartao"] = {
        {"tipo", "classificado"},
        {"eyebrow", "Classificado como " + top.nome},
        {"origem", "modelo de decisão"},
        {"confianca", conf},
        {"confiancaRotulo", confiancaRotulo(conf)},
        {"texto", std::to_string(pct(p)) + "% dos pedidos com palavras assim são " + top.nome +
                      ". O tipo foi trocado; dá para voltar."},
        {"distribuicao", dist},
        {"ajuda", "Você ainda escolhe o tipo."},
        {"acoes",
         json::array({{{"id", "manter"}, {"rotulo", "Está certo"}, {"icone", "ph-check"}, {"primaria", true}},
                      {{"id", "trocar_tipo"}, {"rotulo", "Trocar tipo"}, {"icone", "ph-swap"}, {"primaria", false}}})},
    };
  } else {
    r["cartao"] = {
        {"tipo", "sugerida"},
        {"eyebrow", "Talvez seja " + top.nome},
        {"origem", "modelo de decisão"},
        {"confianca", conf},
        {"confiancaRotulo", confiancaRotulo(conf)},
        {"texto", "O texto lembra pedidos de " + top.nome + "."},
        {"distribuicao", dist},
        {"acoes",
         json::array({{{"id", "usar"},
                       {"rotulo", "Usar " + top.nome},
                       {"icone", "ph-sparkle"},
                       {"primaria", true},
                       {"alvo", top.slug}},
                      {{"id", "manter"}, {"rotulo", "Manter o tipo"}, {"icone", "ph-x"}, {"primaria", false}}})},
    };
  }
  return r;
}

json sugerirTriagem(const std::string& sugestaoId, const DocIa& pedido, const std::vector<DocIa>& outros,
                    const std::vector<CaminhoIa>& caminhos, const AjustesIa& aj) {
  // Returns JSON null whenever there is nothing to suggest.
  const Vetor v = vetor(palavras(pedido.titulo + " " + pedido.descricao));
  if (v.empty() || !aj.ligado) return nullptr;
  auto nomeCaminho = [&](const std::string& slug) {
    for (const auto& c : caminhos)
      if (c.slug == slug) return c.nome;
    return slug;
  };

  struct Par {
    const DocIa* d;
    double s;
  };
  std::vector<Par> pares;
  for (const auto& d : outros) {
    // The request itself is left out by its number.
    if (d.numero == pedido.numero) continue;
    pares.push_back({&d, cosseno(v, vetor(palavras(d.titulo + " " + d.descricao)))});
  }
  // Sorted by descending similarity; both the duplicate scan and the vote read this order.
  std::stable_sort(pares.begin(), pares.end(), [](const Par& a, const Par& b) { return a.s > b.s; });

  // A likely duplicate among the active ones.
  if (!pedido.confidencial && aj.perguntaDuplicata) {
    // The scan runs only for a non-confidential request. It skips any pair that is not active, is
    // confidential or is a duplicate. The first eligible pair below limiarDuplicata ends the scan,
    // since no later pair scores higher, and the first one at or above it is returned.
    for (const auto& par : pares) {
      if (!statusAtivo(par.d->status) || par.d->confidencial || par.d->duplicata) continue;
      if (par.s < aj.limiarDuplicata) break;
      const DocIa& a = *par.d;
      const double p = par.s;
      // pp is reused for the distribution. With 80, Pedido novo gets (100 - 80) · 2 / 3 = 13 by
      // integer division and Outro assunto the remaining 7, so the three add up to 100.
      const int pp = pct(p);
      // The runner-up is taken as two thirds of the rest: p = 0.8 gives 0.133, a margin of 0.667,
      // so alta.
      const std::string conf = confiancaPorMargem(p, (1 - p) * 2 / 3);
      return {
          {"sugestaoId", sugestaoId},
          {"duplicata", {{"numero", a.numero}, {"titulo", a.titulo}, {"p", std::round(p * 100) / 100}}},
          {"diferencas", json::object()},
          {"cartao",
           {{"tipo", "duplicata"},
            {"eyebrow", "Provável duplicata"},
            {"origem", "pedidos ativos do espaço"},
            {"confianca", conf},
            {"confiancaRotulo", confiancaRotulo(conf)},
            {"texto", std::to_string(pp) + "% de chance de ser o mesmo que " + a.numero + " · " + a.titulo +
                          ". Mesclar junta os solicitantes e sobe o score do pedido que fica."},
            {"distribuicao",
             json::array(
                 {{{"rotulo", "Duplicata de " + a.numero}, {"icone", "ph-copy"}, {"pct", pp}, {"top", true}},
                  {{"rotulo", "Pedido novo"}, {"icone", "ph-file-plus"}, {"pct", (100 - pp) * 2 / 3}, {"top", false}},
                  {{"rotulo", "Outro assunto"},
                   {"icone", "ph-question"},
                   {"pct", 100 - pp - (100 - pp) * 2 / 3},
                   {"top", false}}})},
            {"fatos",
             json::array({{{"rotulo", "Estado de " + a.numero},
                           {"valor", statusRotulo(a.status, false)},
                           {"detalhe", ""},
                           {"icone", "ph-circle-half"}},
                          {{"rotulo", "Caminho"}, {"valor", a.caminhoNome}, {"detalhe", ""}, {"icone", "ph-path"}}})},
            {"ajuda", "Mesclar não apaga nada: quem pediu passa a acompanhar o outro pedido."},
            {"acoes",
             json::array(
                 {{{"id", "mesclar"},
                   {"rotulo", "Mesclar em " + a.numero},
                   {"icone", "ph-arrows-merge"},
                   {"primaria", true},
                   {"alvo", a.numero}},
                  {{"id", "descartar"}, {"rotulo", "Não é duplicata"}, {"icone", "ph-x"}, {"primaria", false}}})}}}};
    }
  }

  // Path and level voted by the closest earlier requests that were accepted.
  // Only requests of the same type vote on the path: the path follows the type.
  std::map<std::string, double> votoCaminho, votoNivel;
  // The request's own path and level each start with kPesoAtual (0.5), so one similar request with
  // s below 0.5 cannot outvote them.
  double pesoCaminho = 0, pesoNivel = 0;
  auto votar = [](std::map<std::string, double>& m, double& total, const std::string& k, double s) {
    m[k] += s;
    total += s;
  };
  if (!pedido.caminhoSlug.empty()) votar(votoCaminho, pesoCaminho, pedido.caminhoSlug, kPesoAtual);
  if (nivelValido(pedido.nivel)) votar(votoNivel, pesoNivel, pedido.nivel, kPesoAtual);
  int usados = 0;
  for (const auto& par : pares) {
    // At most five voters, each with similarity of at least 0.2. Requests still in triagem or
    // aprovacao, or with no path, are skipped without taking a slot.
    if (usados >= 5 || par.s < 0.2) break;
    if (par.d->status == "triagem" || par.d->status == "aprovacao" || par.d->caminhoSlug.empty()) continue;
    ++usados;
    // Path votes come only from the same type, or from any type when the request has none. Level
    // votes need only a valid level.
    if (pedido.tipoSlug.empty() || par.d->tipoSlug == pedido.tipoSlug)
      votar(votoCaminho, pesoCaminho, par.d->caminhoSlug, par.s);
    if (nivelValido(par.d->nivel)) votar(votoNivel, pesoNivel, par.d->nivel, par.s);
  }
  // Without a single outside voter nothing is suggested, whatever the request's own votes are.
  if (!usados) return nullptr;
  using Opcao = std::pair<std::string, double>;
  // Gives each option's share of the total weight, highest first; ties keep the map's alphabetical
  // order. Example: own path rede at 0.5 and two infra voters at 0.8 and 0.6 give infra 1.4 / 1.9
  // ≈ 0.74 and rede ≈ 0.26.
  auto ordenar = [](const std::map<std::string, double>& m, double total) {
    std::vector<Opcao> o;
    for (const auto& [k, x] : m) o.emplace_back(k, total > 0 ? x / total : 0);
    std::stable_sort(o.begin(), o.end(), [](const Opcao& a, const Opcao& b) { return a.second > b.second; });
    return o;
  };
  const auto caminhos_ = ordenar(votoCaminho, pesoCaminho), niveis = ordenar(votoNivel, pesoNivel);
  auto segundo = [](const std::vector<Opcao>& o) { return o.size() > 1 ? o[1].second : 0.0; };
  json dif = json::object();
  json fatos = json::array();
  std::vector<std::string> confiancas;
  // A path is proposed only when its question is on, the winner differs from the current path and
  // its share reaches limiarSugerir.
  if (aj.perguntaCaminho && !caminhos_.empty() && caminhos_[0].first != pedido.caminhoSlug &&
      caminhos_[0].second >= aj.limiarSugerir) {
    const std::string& caminho = caminhos_[0].first;
    dif["caminho"] = {{"de", {{"slug", pedido.caminhoSlug}}}, {"para", {{"slug", caminho}}}};
    fatos.push_back({{"rotulo", "Caminho"},
                     {"valor", nomeCaminho(caminho)},
                     {"detalhe", "hoje em " + nomeCaminho(pedido.caminhoSlug)}});
    confiancas.push_back(confiancaPorMargem(caminhos_[0].second, segundo(caminhos_)));
  }
  // The level uses the same threshold; the security rules below may then move it.
  if (!niveis.empty() && niveis[0].second >= aj.limiarSugerir) {
    std::string nivel = niveis[0].first;
    std::string detalhe = "hoje " + pedido.nivel;
    if (falaDeSeguranca(pedido.titulo + " " + pedido.descricao)) {
      // A security incident never goes below the matrix's level for its
      // answers, and the model never lowers what the team set for one.
      if (nivelValido(pedido.nivelMatriz) && ordemNivel(nivel) > ordemNivel(pedido.nivelMatriz)) {
        nivel = pedido.nivelMatriz;
        detalhe += " · mínimo pela matriz";
      }
      if (nivelValido(pedido.nivel) && ordemNivel(nivel) > ordemNivel(pedido.nivel)) nivel = pedido.nivel;
    }
    if (nivel != pedido.nivel) {
      dif["nivel"] = {{"de", pedido.nivel}, {"para", nivel}};
      fatos.push_back({{"rotulo", "Prioridade"}, {"valor", nivel + " · " + rotuloNivel(nivel)}, {"detalhe", detalhe}});
      // A level moved by the security rules is reported as baixa.
      confiancas.push_back(nivel == niveis[0].first ? confiancaPorMargem(niveis[0].second, segundo(niveis)) : "baixa");
    }
  }
  // With no difference left there is no card.
  if (dif.empty()) return nullptr;
  // The card is as sure as its least sure part.
  std::string conf = "alta";
  // Example: alta and media give media, and a baixa anywhere gives baixa.
  for (const auto& c : confiancas)
    if (c == "baixa" || (c == "media" && conf == "alta")) conf = c;
  json dist = json::array();
  // The distribution shows path shares when a path is proposed, otherwise level shares, at most
  // three of them.
  const bool porCaminho = dif.contains("caminho");
  const auto& opcoes = porCaminho ? caminhos_ : niveis;
  for (size_t i = 0; i < 3 && i < opcoes.size(); ++i)
    dist.push_back(
        {{"rotulo", porCaminho ? nomeCaminho(opcoes[i].first) : opcoes[i].first + " · " + rotuloNivel(opcoes[i].first)},
         {"icone", porCaminho ? "ph-path" : "ph-flag"},
         {"pct", pct(opcoes[i].second)},
         {"top", i == 0}});
  return {
      {"sugestaoId", sugestaoId},
      {"diferencas", dif},
      {"cartao",
       {{"tipo", "sugestao"},
        {"eyebrow", "Sugestão de triagem"},
        {"origem", "pedidos parecidos já atendidos"},
        {"confianca", conf},
        {"confiancaRotulo", confiancaRotulo(conf)},
        {"texto", "Pedidos parecidos foram atendidos assim. Aplicar ajusta o pedido e fica no histórico."},
        {"distribuicao", dist},
        {"fatos", fatos},
        {"acoes",
         json::array({{{"id", "aplicar"}, {"rotulo", "Aplicar sugestão"}, {"icone", "ph-sparkle"}, {"primaria", true}},
                      {{"id", "descartar"}, {"rotulo", "Descartar"}, {"icone", "ph-x"}, {"primaria", false}}})}}}};
}

std::string respostaSugerida(const std::string& status, const std::string& solicitanteNome,
                             const std::vector<MensagemIa>& mensagens) {
  // Without a first name the greeting is a plain Olá.
  const std::string nome = primeiroNome(solicitanteNome);
  const std::string oi = nome.empty() ? "Olá" : "Oi " + nome;
  if (status == "aguardando")
    return oi + ", ainda precisamos da sua resposta para seguir. Assim que você responder, o prazo volta a correr.";
  if (status == "resolvido") return oi + ", o pedido foi resolvido. Pode confirmar se ficou tudo certo?";
  // The latest message from the asking side still unanswered.
  const MensagemIa* ultima = nullptr;
  // Walks back from the newest message until it meets one from the team. ultima is non-null
  // exactly when the newest message came from the asking side.
  for (auto it = mensagens.rbegin(); it != mensagens.rend(); ++it) {
    if (it->daEquipe) break;
    ultima = &*it;
  }
  if (ultima) return oi + ", obrigado pela resposta. Já estamos olhando e voltamos aqui com novidades.";
  return oi + ", recebemos o seu pedido e já estamos olhando. Voltamos aqui com novidades.";
}

}  // namespace servico::dominio
