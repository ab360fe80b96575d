/*
 * Seeds sixteen sample requests, each with its first history entry, plus a follower, a refusal
 * reason and notifications; every time is counted back from the agora passed in. inserir turns one
 * Ped into a pedidos row, derives the SLA start, acceptance, resolution, closing and pause times
 * from its status, and returns the new id. semear_pedidos inserts the whole list first. Only then
 * does it attach followers and notifications, which find their requests again by numero through
 * pedido_id. People, types, paths and workspaces are looked up by slug, so they must already
 * exist.
 */
#include <optional>
#include <string>
#include <vector>

#include "semente.hpp"

namespace servico {

namespace {
// One seed request. espaco, tipo, caminho, solicitante and responsavel are slugs resolved at
// insert time; caminho, responsavel, nivel and vinculo may be null.
struct Ped {
  int numero;
  const char *espaco, *tipo, *caminho, *solicitante, *responsavel;
  const char *titulo, *descricao, *status, *nivel;
  // Fractions are allowed: 0.5 becomes 1800 seconds.
  double horas_atras;  // age at seed time
  const char* vinculo;  // tracker link (JSON) or nullptr
};

int64_t inserir(Banco& b, const Ped& p, int64_t agora) {
  // Truncated to whole seconds; a request from 26 hours ago gets agora − 93600.
  int64_t criado = agora - static_cast<int64_t>(p.horas_atras * 3600);
  int64_t solicitante = id_pessoa(b, p.solicitante);
  // The request takes the sector its requester has at seed time.
  auto setor = b.um_inteiro("SELECT setor_id FROM pessoas WHERE id = ?", solicitante);
  std::optional<int64_t> caminho, responsavel;
  if (p.caminho) caminho = id_caminho(b, p.espaco, p.caminho);
  if (p.responsavel) responsavel = id_pessoa(b, p.responsavel);
  std::optional<std::string> nivel, vinculo;
  if (p.nivel) nivel = p.nivel;
  if (p.vinculo) vinculo = p.vinculo;
  std::string st = p.status;
  // False for requests still awaiting approval and for cancelled requests with no path, which
  // never got past approval, like 1009. Only these lack an SLA start.
  bool passou_aprovacao = st != "aprovacao" && !(st == "cancelado" && !p.caminho);
  std::optional<int64_t> sla_inicio, aceito, resolvido, encerrado, pausado;
  // The SLA clock starts 30 minutes after creation.
  if (passou_aprovacao) sla_inicio = criado + 1800;
  // Every status at or past the queue counts as accepted three hours after creation.
  if (st == "fila" || st == "atendimento" || st == "resolvido" || st == "encerrado") aceito = criado + 3 * 3600;
  // Resolution is fixed at 20 hours before agora, not measured from creation. For 1007, created 96
  // hours ago and accepted 93 hours ago, that makes it resolved 73 hours after acceptance.
  if (st == "resolvido" || st == "encerrado") resolvido = agora - 20 * 3600;
  // Closed and cancelled requests end two hours before agora, so a closed request is closed 18
  // hours after it was resolved.
  if (st == "encerrado" || st == "cancelado") encerrado = agora - 2 * 3600;
  // Requests waiting on the requester have been paused for five hours.
  if (st == "aguardando") pausado = agora - 5 * 3600;
  // A type without the flag yields no value, which is written as 0 below.
  auto conf = b.um_inteiro("SELECT confidencial FROM tipos WHERE id = ?", id_tipo(b, p.espaco, p.tipo));
  // atualizado_em takes the latest milestone that is set: closing, else resolution, else
  // acceptance, else creation. 1004, in the queue, gets its acceptance time; 1003, in triage, gets
  // its creation time.
  b.executar(
      "INSERT INTO pedidos (numero, espaco_id, tipo_id, caminho_id, solicitante_id, setor_id, responsavel_id, titulo, "
      "descricao, status, nivel, confidencial, vinculo, sla_inicio, sla_pausado_em, criado_em, atualizado_em, "
      "aceito_em, resolvido_em, encerrado_em) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      p.numero, id_espaco(b, p.espaco), id_tipo(b, p.espaco, p.tipo), caminho, solicitante, setor, responsavel,
      p.titulo, p.descricao, p.status, nivel, conf.value_or(0), vinculo, sla_inicio, pausado, criado,
      encerrado.value_or(resolvido.value_or(aceito.value_or(criado))), aceito, resolvido, encerrado);
  // Read right after the insert, before the history insert replaces the last id.
  int64_t id = b.ultimo_id();
  // Every request's history starts with its requester opening it, at the creation time.
  b.executar("INSERT INTO pedido_historico (pedido_id, ator_id, texto, criado_em) VALUES (?, ?, ?, ?)", id,
             solicitante, "abriu o pedido", criado);
  return id;
}

// The lookup is dereferenced without a check, so numero must belong to a request already inserted.
int64_t pedido_id(Banco& b, int numero) {
  return *b.um_inteiro("SELECT id FROM pedidos WHERE numero = ?", numero);
}
}  // namespace

void semear_pedidos(Banco& b, int64_t agora) {
  // Numbers 1001 to 1016 cover the statuses from approval to cancellation. Each vinculo is a
  // tracker record stored as JSON text.
  const std::vector<Ped> pedidos = {
      {1001, "tecnologia", "acesso-sistema", "sistemas", "marina.duarte", nullptr,
       "Acesso ao CRM para a nova executiva de contas", "A Júlia começa segunda e precisa do CRM com o perfil de vendas.",
       "aprovacao", "P3", 3, nullptr},
      {1002, "tecnologia", "equipamento", "suporte", "larissa.teixeira", nullptr,
       "Notebook novo para a equipe de contas a pagar", "O notebook atual não abre o ERP e o Excel ao mesmo tempo.",
       "aprovacao", "P3", 26, nullptr},
      {1003, "tecnologia", "problema-sistema", "erp", "rafael.nunes", nullptr, "Erro ao emitir nota fiscal no ERP",
       "Desde ontem a emissão para clientes de outro estado dá erro de tributação.", "triagem", "P2", 5, nullptr},
      {1004, "tecnologia", "relatorio", "dados", "marina.duarte", nullptr, "Relatório de vendas por região",
       "Preciso do faturamento mensal por região e por executivo, dos últimos 12 meses.", "fila", "P3", 50,
       R"({"code":"DAD-214","url":"https://cirrano.localhost/t/DAD-214","time":{"key":"DAD"},"labels":["relatorio"],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1005, "tecnologia", "problema-sistema", "suporte", "joao.vieira", "gustavo.pires",
       "Impressora do galpão não imprime etiquetas", "A Zebra do galpão 2 puxa o papel mas sai em branco.",
       "atendimento", "P2", 30,
       R"({"code":"SUP-88","url":"https://cirrano.localhost/t/SUP-88","time":{"key":"SUP"},"labels":[],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1006, "tecnologia", "duvida", "suporte", "marina.duarte", nullptr, "Como exportar os contatos do CRM",
       "Quero levar minha carteira para uma planilha.", "aguardando", "P4", 72,
       R"({"code":"SUP-91","url":"https://cirrano.localhost/t/SUP-91","time":{"key":"SUP"},"labels":["Aguardando solicitante"],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1007, "tecnologia", "problema-sistema", "infra", "sofia.martins", "gustavo.pires", "VPN cai a cada 10 minutos",
       "Em casa a VPN desconecta sozinha e derruba o CRM.", "resolvido", "P2", 96,
       R"({"code":"INF-40","url":"https://cirrano.localhost/t/INF-40","time":{"key":"INF"},"labels":[],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1008, "tecnologia", "relatorio", "dados", "otavio.ramos", nullptr, "Base de férias para o planejamento anual",
       "Lista de férias vencidas e a vencer por setor.", "encerrado", "P3", 240,
       R"({"code":"DAD-190","url":"https://cirrano.localhost/t/DAD-190","time":{"key":"DAD"},"labels":[],"statusSync":"ok","statusSyncTexto":"sincronizado"})"},
      {1009, "tecnologia", "novo-software", nullptr, "marina.duarte", nullptr, "Licença de ferramenta de design",
       "Para montar as propostas comerciais com a identidade nova.", "cancelado", "P3", 120, nullptr},
      {1010, "tecnologia", "acesso-sistema", "erp", "larissa.teixeira", nullptr, "Acesso ao módulo de tesouraria",
       "Vou cobrir as férias da Ana na tesouraria.", "triagem", "P3", 2, nullptr},
      {1011, "tecnologia", "problema-sistema", "suporte", "larissa.teixeira", nullptr,
       "Planilha de conciliação travando", "A planilha compartilhada trava ao abrir pelo navegador.", "fila", "P3", 20,
       R"({"code":"SUP-95","url":"https://cirrano.localhost/t/SUP-95","time":{"key":"SUP"},"labels":[],"statusSync":"pendente","statusSyncTexto":"sincronizando"})"},
      {1012, "servicos-gerais", "manutencao", "manutencao", "marina.duarte", nullptr,
       "Ar-condicionado da sala 3 pingando", "Está pingando em cima da mesa de reunião.", "triagem", "P2", 1, nullptr},
      {1013, "servicos-gerais", "limpeza", "zeladoria", "joao.vieira", nullptr, "Limpeza extra após o evento de sexta",
       "Confraternização no refeitório, cerca de 80 pessoas.", "fila", "P4", 28, nullptr},
      {1014, "servicos-gerais", "manutencao", "manutencao", "otavio.ramos", "camila.rocha",
       "Lâmpada queimada no corredor B", "Corredor do 2º andar, perto do RH.", "atendimento", "P3", 8, nullptr},
      {1015, "servicos-gerais", "mobiliario", "manutencao", "larissa.teixeira", nullptr, "Cadeira ergonômica",
       "Recomendação do ambulatório, laudo anexo ao e-mail do RH.", "aprovacao", "P4", 4, nullptr},
      {1016, "tecnologia", "incidente-seguranca", "infra", "sofia.martins", nullptr,
       "E-mail suspeito pedindo senha do CRM", "Recebi um e-mail com a marca do CRM pedindo para confirmar a senha.",
       "triagem", "P1", 0.5, nullptr},
  };
  // All requests go in before anything below looks them up by numero.
  for (const auto& p : pedidos) inserir(b, p, agora);

  // Adds a follower to 1004 40 hours ago; 1004 was created 50 hours ago.
  b.executar("INSERT INTO pedido_seguidores (pedido_id, pessoa_id, criado_em) VALUES (?, ?, ?)",
             pedido_id(b, 1004), id_pessoa(b, "sofia.martins"), agora - 40 * 3600);
  // The cancelled 1009 gets its refusal reason.
  b.executar("UPDATE pedidos SET motivo = ? WHERE numero = 1009",
             "Já temos licenças sobrando da ferramenta corporativa; fale com o marketing.");

  struct N {
    const char* pessoa;
    int numero;  // 0: not about a request
    const char *icone, *texto;
    // email adds the e-mail channel; lida marks the notification as already read.
    bool email, lida;
    double horas_atras;
  };
  // Notification times count back from agora, like the requests' own times, and several match
  // request events. For example, the notice for 1006 is five hours old, matching the time 1006 was
  // paused.
  for (auto n : std::vector<N>{
           {"marina.duarte", 1006, "ph-chat-circle-dots", "PED-1006 aguarda sua resposta", true, false, 5},
           {"marina.duarte", 1004, "ph-list-dashes", "PED-1004 entrou na fila do time DAD", false, false, 47},
           {"marina.duarte", 1009, "ph-x-circle", "PED-1009 foi negado por Paulo Mendes", true, true, 100},
           {"rafael.nunes", 1002, "ph-check-square", "PED-1002 aguarda sua aprovação", true, false, 26},
           {"rafael.nunes", 1015, "ph-check-square", "PED-1015 aguarda sua aprovação", true, false, 4},
           {"paulo.mendes", 1001, "ph-check-square", "PED-1001 aguarda sua aprovação", true, false, 3},
           {"beatriz.lima", 1016, "ph-shield-warning", "PED-1016 chegou na triagem com prioridade P1", false, false, 0.5},
           {"beatriz.lima", 1003, "ph-tray", "PED-1003 chegou na triagem", false, true, 5},
           {"diego.carvalho", 1016, "ph-shield-warning", "PED-1016 chegou na triagem com prioridade P1", false, false, 0.5},
           {"diego.carvalho", 1010, "ph-tray", "PED-1010 chegou na triagem", false, false, 2},
           {"camila.rocha", 1014, "ph-user-circle", "PED-1014 foi atribuído a você", false, false, 7},
           {"sofia.martins", 1007, "ph-check-circle", "PED-1007 foi resolvido; confirme se deu certo", true, false, 20},
       }) {
    std::optional<int64_t> ped;
    // Every entry here names a request; a numero of 0 would leave pedido_id empty.
    if (n.numero) ped = pedido_id(b, n.numero);
    // canais is a JSON array that always holds app and adds email when the flag is set.
    b.executar(
        "INSERT INTO notificacoes (pessoa_id, pedido_id, icone, texto, canais, lida, criado_em) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        id_pessoa(b, n.pessoa), ped, n.icone, n.texto, n.email ? R"(["app","email"])" : R"(["app"])", n.lida,
        agora - static_cast<int64_t>(n.horas_atras * 3600));
  }
}

}  // namespace servico
