// Every figure equals the length of the list it counts: for each seeded
// persona, and again after a few hundred random actions of every role under a
// moving clock. A failure prints the random seed and the shortest sequence of
// actions found that still breaks a figure (shrunk by dropping actions).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "servico_fixture.hpp"

using teste::json;
using teste::Resp;
using teste::Servico;

namespace {

const char* const kPessoas[] = {"marina.duarte", "rafael.nunes",     "beatriz.lima",  "diego.carvalho",
                                "camila.rocha",  "gustavo.pires",    "helena.souza",  "igor.matos",
                                "paulo.mendes",  "larissa.teixeira", "sofia.martins", "marcelo.dias"};
const char* const kEspacos[] = {"tecnologia", "servicos-gerais"};

// One concrete call: who, where, what. Replaying the same list gives the same service state.
struct Passo {
  // Replay identity: the acting persona, the HTTP method and the path. An empty metodo marks a
  // draw that found nothing to do, and the test loop then skips it.
  std::string quem, metodo, caminho;
  // Request body sent as-is; creation and action bodies are built in sortear.
  json corpo;
  int64_t avancarSeg = 0;  // the clock moves first
  // Renders one step for the failure report, e.g. avancarSeg=6000 gives "+6000s <quem> POST
  // /api/pedidos {...}"; the prefix is left out when the clock does not move.
  std::string texto() const {
    return (avancarSeg ? "+" + std::to_string(avancarSeg) + "s " : std::string()) + quem + " " + metodo + " " +
           caminho + " " + corpo.dump();
  }
};

class Contagens {
 public:
  // Keeps a reference, so the Servico must outlive this object.
  explicit Contagens(Servico& s) : s_(s) {}

  Resp ler(const std::string& quem, const std::string& alvo) { return s_.get(alvo, tk(quem)); }
  Resp escrever(const Passo& p) {
    // The clock advance is its own dev call, made before the action. Each post gets its own key
    // from chave_nova.
    if (p.avancarSeg) s_.post("/api/dev/relogio", {{"avancarSeg", p.avancarSeg}}, tk(p.quem), teste::chave_nova());
    return s_.post(p.caminho, p.corpo, tk(p.quem), teste::chave_nova(), p.metodo);
  }
  // Puts the service back to its seeded state so a shrunk step list can be replayed from scratch.
  void zerar() {
    // The clock goes back to zero through the dev endpoint first, while a session still exists to
    // authorise the call.
    s_.post("/api/dev/relogio", {{"zerar", true}}, tk("beatriz.lima"), teste::chave_nova());
    const std::string cmd = std::string(VELUNDA_SERVICO_BIN) + " resetar --dados " + s_.dados() + " >/dev/null 2>&1";
    // The reset runs the service binary on the same data directory; a non-zero exit aborts the
    // calling test through ASSERT_EQ.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    tokens_.esquecer_todos();  // the reset drops the sessions too
  }

  // Every disagreement between a figure and its list, as text; empty when all agree.
  std::vector<std::string> conferir() {
    std::vector<std::string> erros;
    // Records each mismatch as "what: a ≠ b", e.g. "x: 3 ≠ 2"; equal pairs add nothing.
    auto igual = [&](const std::string& o_que, int64_t a, int64_t b) {
      if (a != b) erros.push_back(o_que + ": " + std::to_string(a) + " ≠ " + std::to_string(b));
    };
    for (const char* esp : kEspacos) {
      const std::string q = std::string("espaco=") + esp;
      std::map<std::string, json> fila;  // path slug -> the team's queue list filtered on it (lazy)
      // The queue list seen by the first team-view persona in this space; the chip positions of
      // portal personas are ranked against it.
      json filaToda;
      for (const char* quem : kPessoas) {
        const std::string eu = std::string(quem) + "@" + esp;
        // A non-200 answer yields a null json, so figures compared against it come out as
        // mismatches rather than being skipped.
        auto lista = [&](const std::string& escopo, const std::string& aba) {
          auto r = ler(quem, "/api/pedidos?escopo=" + escopo + "&aba=" + aba + "&pageSize=200&" + q);
          return r.status == 200 ? r.data() : json(nullptr);
        };
        auto cont = ler(quem, "/api/nav/contadores?" + q);
        // A persona whose counters fail is reported once, and its other checks are skipped for
        // this space.
        if (cont.status != 200) {
          erros.push_back(eu + " contadores " + std::to_string(cont.status));
          continue;
        }
        const json& c = cont.data();
        // Counts the items whose status is any of the given ones, e.g. statuses {fila, triagem,
        // fila} with {"fila"} give 2.
        auto status_em = [](const json& l, std::initializer_list<const char*> sts) {
          int64_t n = 0;
          for (const auto& i : l["itens"])
            for (const char* s : sts) n += i["status"] == s;
          return n;
        };
        // Tabs of "Meus pedidos": each total is its list, and "Todos" is made of the others.
        json abertos = lista("meus", "abertos"), resolvidos = lista("meus", "resolvidos"),
             todos = lista("meus", "todos");
        // With pageSize=200 the total matches the item count only while every list fits on one
        // page.
        for (const auto* l : {&abertos, &resolvidos, &todos})
          igual(eu + " meus: total × itens", (*l)["total"], (*l)["itens"].size());
        igual(eu + " contador meus × Meus pedidos/Abertos", c["meus"], abertos["total"]);
        igual(eu + " Todos × Abertos", status_em(todos, {"aprovacao", "triagem", "fila", "atendimento", "aguardando"}),
              abertos["total"]);
        igual(eu + " Todos × Resolvidos", status_em(todos, {"resolvido", "encerrado"}), resolvidos["total"]);
        json setor = nullptr;
        // The sector counter is null for personas without a sector list, and then that list is
        // never fetched.
        if (!c["setor"].is_null()) {
          setor = lista("setor", "abertos");
          igual(eu + " contador setor × Pedidos do setor", c["setor"], setor["total"]);
          igual(eu + " setor: total × itens", setor["total"], setor["itens"].size());
        }
        json aprov = lista("aprovacoes", "");
        igual(eu + " contador aprovacoes × Aprovações", c["aprovacoes"], aprov["total"]);
        auto ini = ler(quem, "/api/inicio?" + q);
        if (ini.status != 200) {
          erros.push_back(eu + " inicio " + std::to_string(ini.status));
          continue;
        }
        const json& h = ini.data();
        // Portal personas are checked against their own lists; every other view is checked against
        // the team queue.
        if (h["visao"] == "portal") {
          // The KPI block reports on either the sector list or the persona's open list, as named
          // by kpis.escopo.
          const json& escopo = h["kpis"]["escopo"] == "setor" ? setor : abertos;
          igual(eu + " Abertos × lista", h["kpis"]["abertos"], escopo["total"]);
          igual(eu + " Meus pedidos abertos × lista", h["meusAbertos"].size(), abertos["total"]);
          igual(eu + " Na fila × lista", h["kpis"]["naFila"], status_em(escopo, {"fila"}));
          // Chips are kept only when they carry a numeric position; they are checked after every
          // persona in the space has been read.
          if (h["chip"].is_object() && h["chip"]["posicao"].is_number())
            chips_.push_back({esp, h["chip"]["numero"], h["chip"]["posicao"]});
        } else {
          json f = lista("fila", "");
          if (filaToda.is_null()) filaToda = f;
          igual(eu + " contador fila × Triagem", c["fila"], status_em(f, {"triagem"}));
          igual(eu + " Ativos × fila", h["kpis"]["ativos"], f["total"]);
          igual(eu + " totalAtivos × fila", h["totalAtivos"], f["total"]);
          igual(eu + " chip ativos × fila", h["chip"]["ativos"], f["total"]);
          igual(eu + " Em triagem × Triagem", h["kpis"]["emTriagem"], status_em(f, {"triagem"}));
          igual(eu + " chip triagem × Triagem", h["chip"]["triagem"], status_em(f, {"triagem"}));
          int64_t late = 0;
          // An item counts as late only when it has an sla object whose estourado is exactly true.
          for (const auto& i : f["itens"]) late += i["sla"].is_object() && i["sla"]["estourado"] == true;
          igual(eu + " Prazo estourado × fila", h["kpis"]["prazoEstourado"], late);
          igual(eu + " Aguardando solicitante × fila", h["aguardandoSolicitante"].size(), status_em(f, {"aguardando"}));
          // Each path listed in the load breakdown must match the number of queue items on that
          // slug.
          for (const auto& cg : h["cargaPorCaminho"]) {
            int64_t n = 0;
            for (const auto& i : f["itens"]) n += i["caminho"].is_object() && i["caminho"]["slug"] == cg["slug"];
            igual(eu + " carga " + cg["slug"].get<std::string>() + " × fila", cg["ativos"], n);
          }
          auto filas = ler(quem, "/api/filas?" + q);
          igual(eu + " filas total × fila", filas.data()["total"], f["total"]);
          auto p = ler(quem, "/api/painel?periodo=mes&" + q);
          for (const char* st : {"triagem", "fila", "atendimento", "aguardando"})
            igual(eu + " painel " + st + " × fila", p.data()["statusAtual"][st], status_em(f, {st}));
          // Compares two endpoints with each other, since no list yields this figure directly.
          igual(eu + " painel sem dono × início", p.data()["kpis"]["semDonoMaisDeUmDiaUtil"],
                h["kpis"]["semDonoMaisDeUmDiaUtil"]);
        }
      }
      // The chip's "Nº na fila" is the request's rank in its path's group of the queue.
      for (const auto& ch : chips_) {
        // Chips are skipped when no team-view persona in this space produced a queue list.
        if (ch.espaco != esp || filaToda.is_null()) continue;
        int64_t rank = 0, achado = 0;
        std::string slug;
        // Finds the chip's path slug. A request without a path object gets an empty slug, so the
        // ranking loop never matches it and the expected position stays 0.
        for (const auto& i : filaToda["itens"])
          if (i["numero"] == ch.numero) slug = i["caminho"].is_object() ? i["caminho"]["slug"].get<std::string>() : "";
        for (const auto& i : filaToda["itens"]) {
          if (i["status"] != "fila" || !i["caminho"].is_object() || i["caminho"]["slug"] != slug) continue;
          // Rank counts only items in status fila on the same path, in list order; e.g. a chip
          // that is the third such item must show position 3.
          ++rank;
          if (i["numero"] == ch.numero) achado = rank;
        }
        igual(std::string(esp) + " chip " + ch.numero + " posição × Por caminho", ch.posicao, achado);
      }
      // Chips are cleared per space so the next space ranks only its own.
      chips_.clear();
    }
    return erros;
  }

  // A random action of someone who may do it, drawn from what the service offers them now.
  Passo sortear(std::mt19937& rng) {
    // Draws a value in 0..n-1; n must be positive.
    auto um = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    Passo p;
    p.quem = kPessoas[um(static_cast<int>(std::size(kPessoas)))];
    const std::string esp = kEspacos[um(2)];
    // One draw in five moves the clock: 600 + k·1800 seconds for k in 0..29, e.g. k=3 gives 6000
    // s, and k=29 gives at most 52800 s.
    if (um(5) == 0) p.avancarSeg = 600 + um(30) * 1800;  // up to most of a day
    // One draw in six tries to open a new request of a catalogue type; with an empty catalogue it
    // falls through to acting on an existing one.
    if (um(6) == 0) {
      auto cat = ler(p.quem, "/api/catalogo?espaco=" + esp);
      const auto& tipos = cat.data()["tipos"];
      if (!tipos.empty()) {
        const char* imp[] = {"pessoa", "setor", "empresa"};
        const char* urg[] = {"esperar", "contorno", "parado"};
        p.metodo = "POST";
        p.caminho = "/api/pedidos";
        p.corpo = {{"espaco", esp},
                   {"tipo", tipos[um(static_cast<int>(tipos.size()))]["slug"]},
                   {"titulo", "Pedido sorteado " + std::to_string(rng() % 1000)},
                   {"impacto", imp[um(3)]},
                   {"urgencia", urg[um(3)]}};
        return p;
      }
    }
    // A request this person sees, and one of the actions it offers them.
    std::vector<std::string> codigos;
    // Numbers are gathered over all four scopes, so a request seen in several scopes appears
    // several times and is more likely to be drawn.
    for (const char* escopo : {"meus", "setor", "aprovacoes", "fila"}) {
      auto r = ler(p.quem, std::string("/api/pedidos?escopo=") + escopo + "&aba=todos&pageSize=200&espaco=" + esp);
      if (r.status == 200)
        for (const auto& i : r.data()["itens"]) codigos.push_back(i["numero"]);
    }
    // Nothing visible: the step comes back with no method.
    if (codigos.empty()) return p;
    const std::string cod = codigos[um(static_cast<int>(codigos.size()))];
    auto reg = ler(p.quem, "/api/pedidos/" + cod);
    if (reg.status != 200) return p;
    std::vector<std::string> acoes;
    // Two offered actions are excluded from the draw.
    for (const auto& a : reg.data()["acoes"])
      if (a != "aplicar_ia" && a != "nota_interna") acoes.push_back(a);
    // The tracker moves tasks too.
    if (reg.data()["vinculo"].is_object() && um(4) == 0) {
      const char* estados[] = {"backlog", "started", "completed", "canceled"};
      p.quem = "beatriz.lima";
      p.metodo = "POST";
      p.caminho = "/api/dev/cirrano/tarefas/" + reg.data()["vinculo"]["code"].get<std::string>();
      p.corpo = {{"estado", estados[um(4)]}};
      return p;
    }
    if (acoes.empty()) return p;
    std::string a = acoes[um(static_cast<int>(acoes.size()))];
    // Half the time the road forward, so that requests travel the whole flow.
    if (um(2) == 0)
      for (const char* adiante : {"aprovar", "aceitar", "assumir", "resolver", "confirmar"})
        if (std::find(acoes.begin(), acoes.end(), adiante) != acoes.end()) a = adiante;
    const std::string base = "/api/pedidos/" + cod;
    p.metodo = "POST";
    p.corpo = json::object();
    if (a == "aprovar" || a == "negar") {
      p.caminho = base + "/aprovacao";
      p.corpo = {{"decisao", a}, {"motivo", "Sorteio"}};
    } else if (a == "aceitar" || a == "recusar" || a == "pedir_info" || a == "prioridade" || a == "redirecionar" ||
               a == "mesclar") {
      // The action name pedir_info maps to the hyphenated route pedir-info; the other triage
      // actions use their names unchanged.
      p.caminho = base + "/triagem/" + (a == "pedir_info" ? std::string("pedir-info") : a);
      if (a == "recusar") p.corpo = {{"motivo", "Não é daqui."}};
      if (a == "pedir_info") p.corpo = {{"texto", "Consegue mandar um print?"}};
      if (a == "prioridade") p.corpo = {{"nivel", std::string("P") + std::to_string(1 + um(4))}};
      if (a == "redirecionar") {
        auto f = ler(p.quem, "/api/filas?espaco=" + esp);
        const auto& cs = f.data()["caminhos"];
        // If the queue call fails or lists no paths, the redirect goes out with an empty body.
        if (f.status == 200 && !cs.empty())
          p.corpo = {{"caminho", cs[um(static_cast<int>(cs.size()))]["caminho"]["slug"]}};
      }
      // The merge target is drawn from every number collected above, so it can be cod itself.
      if (a == "mesclar" && !codigos.empty()) p.corpo = {{"alvo", codigos[um(static_cast<int>(codigos.size()))]}};
    } else if (a == "responder") {
      p.caminho = base + "/mensagens";
      p.corpo = {{"corpo", "Segue a resposta."}};
    } else {
      p.caminho = base + "/" + a;  // assumir, resolver, confirmar, reabrir, cancelar, seguir
    }
    return p;
  }

  // Gives the cached session token for the persona; zerar forgets all of them.
  const std::string& tk(const std::string& quem) { return tokens_.de(s_, quem); }

 private:
  // A portal chip's position, noted so it can be ranked once the space's queue list is known.
  struct Chip {
    std::string espaco, numero;
    int64_t posicao;
  };
  Servico& s_;
  teste::Tokens tokens_;
  std::vector<Chip> chips_;
};

// Puts each message on its own indented line for the assertion output.
std::string junto(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += "\n  " + x;
  return s;
}

}  // namespace

TEST(Contagens, CadaFiguraEhOTamanhoDaSuaListaNaSemente) {
  // Compares the figures once, before any action, against the seeded state alone.
  Servico s({"--dev", "--cirrano-manual", "--ttl-acesso", "30000000"});
  Contagens k(s);
  const auto erros = k.conferir();
  EXPECT_TRUE(erros.empty()) << junto(erros);
}

TEST(Contagens, CadaFiguraEhOTamanhoDaSuaListaDepoisDeAcoesAoAcaso) {
  Servico s({"--dev", "--cirrano-manual", "--ttl-acesso", "30000000"});
  Contagens k(s);
  const char* env = std::getenv("VELUNDA_SEMENTE_CONTAGENS");
  // An environment seed replays a reported failure; otherwise the seed comes from the wall clock
  // and is printed if the test fails.
  const unsigned semente = env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10))
                               : static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
  std::mt19937 rng(semente);
  // Figures are checked after actions 120 and 240; the loop stops at the first check that finds
  // errors.
  const int kAcoes = 240, kConferirACada = 120;
  std::vector<Passo> feitos;
  std::vector<std::string> erros;
  std::set<std::string> tipos;  // the kinds of action that went through
  // A slow machine draws fewer actions rather than running into the suite's time limit.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (int i = 0; i < kAcoes && erros.empty(); ++i) {
    // Once the time budget runs out, a final check covers the actions made so far.
    if (std::chrono::steady_clock::now() > limite) {
      erros = k.conferir();
      break;
    }
    const Passo p = k.sortear(rng);
    if (!p.metodo.empty()) {
      const auto r = k.escrever(p);
      // Every sent step is recorded, refused ones too, so a replay walks through the same states.
      feitos.push_back(p);
      // Only accepted calls count. They are matched by path suffix, e.g.
      // "/api/pedidos/X/triagem/aceitar" ends with "/triagem/aceitar"; the path must be strictly
      // longer than the suffix.
      if (r.status < 300)
        for (const char* t : {"/aprovacao", "/triagem/aceitar", "/mensagens", "/resolver", "/confirmar", "/reabrir"})
          if (p.caminho.size() > std::strlen(t) &&
              p.caminho.compare(p.caminho.size() - std::strlen(t), std::string::npos, t) == 0)
            tipos.insert(t);
      // Creation is matched on the exact path, because the suffix list does not cover it.
      if (r.status < 300 && p.caminho == "/api/pedidos") tipos.insert(p.caminho);
    }
    if ((i + 1) % kConferirACada == 0 || i + 1 == kAcoes) erros = k.conferir();
  }
  if (erros.empty()) {
    // The draw went along the flow's roads, not only into refusals.
    std::string vistos;
    for (const auto& t : tipos) vistos += t + " ";
    // At least 4 of the 7 tracked kinds must have succeeded, so a run made only of refusals fails.
    EXPECT_GE(tipos.size(), 4u) << vistos;
    return;
  }
  // Shrink: drop chunks of actions while the figures still disagree.
  const auto t0 = std::chrono::steady_clock::now();
  // A step list fails if, after a reset and a replay, any figure disagrees, not only the one first
  // reported.
  auto falha = [&](const std::vector<Passo>& passos) {
    k.zerar();
    for (const auto& p : passos) k.escrever(p);
    return !k.conferir().empty();
  };
  std::vector<Passo> menor = feitos;
  // Chunk sizes halve, e.g. 240 steps try 120, 60, 30 … 1; a list of one step or none skips
  // shrinking.
  for (size_t pedaco = menor.size() / 2; pedaco >= 1; pedaco /= 2) {
    for (size_t ini = 0; ini < menor.size();) {
      // The 120 s budget ends the current pass; later passes then stop at once as well.
      if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(120)) break;
      std::vector<Passo> sem(menor.begin(), menor.begin() + static_cast<long>(ini));
      sem.insert(sem.end(), menor.begin() + static_cast<long>(std::min(menor.size(), ini + pedaco)), menor.end());
      // When dropping a chunk still fails, the shorter list is kept and the same position is tried
      // again; otherwise the chunk stays and the scan moves past it.
      if (falha(sem))
        menor = sem;
      else
        ini += pedaco;
    }
    if (pedaco == 1) break;
  }
  std::string passos;
  for (const auto& p : menor) passos += "\n  " + p.texto();
  // The smallest list is replayed so the report shows its own figures.
  k.zerar();
  for (const auto& p : menor) k.escrever(p);
  // If the replay no longer fails, the errors from the random run are shown instead.
  ADD_FAILURE() << "semente " << semente << " (VELUNDA_SEMENTE_CONTAGENS=" << semente << "), " << menor.size()
                << " ações:" << passos << "\nfiguras:" << junto(k.conferir().empty() ? erros : k.conferir());
}
