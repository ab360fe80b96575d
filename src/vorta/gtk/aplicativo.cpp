#include "vorta/gtk/aplicativo.hpp"

#include "vorta/ativos.hpp"
#include "vorta/geometria.hpp"
#include "vorta/json.hpp"
#include "vorta/mensagem.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

namespace velunda::vorta::gtk {

namespace {

constexpr const char* kEsquema = "vorta";
constexpr const char* kCanal = "vorta";

// Frames may only show the asset origin (and blank documents, which carry
// nothing and reach nothing).
bool enderecoPermitido(const char* uri) {
  if (!uri) return false;
  const std::string_view u(uri);
  if (u == "about:blank" || u == "about:srcdoc") return true;
  GUri* p = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (!p) return false;
  const char* esquema = g_uri_get_scheme(p);
  const char* host = g_uri_get_host(p);
  const bool ok =
      esquema && host && g_ascii_strcasecmp(esquema, kEsquema) == 0 && g_ascii_strcasecmp(host, "localhost") == 0;
  g_uri_unref(p);
  return ok;
}

// The page itself: the asset origin (blank frames are not it).
bool origemInterna(const char* uri) {
  if (!uri) return false;
  const std::string_view u(uri);
  return u != "about:blank" && u != "about:srcdoc" && enderecoPermitido(uri);
}

GdkRGBA cor(const std::string& hex) {
  GdkRGBA c{0, 0, 0, 1};
  gdk_rgba_parse(&c, hex.c_str());
  c.alpha = 1;
  return c;
}

gboolean executarFuncao(gpointer dados) {
  auto* f = static_cast<std::function<void()>*>(dados);
  (*f)();
  return G_SOURCE_REMOVE;
}

void apagarFuncao(gpointer dados) { delete static_cast<std::function<void()>*>(dados); }

}  // namespace

struct Janela {
  Aplicativo::Interno* app;
  std::string rotulo;
  // Known only to the bridge script of the window's top frame: frames share
  // the page's message channel, but a message without it did not come
  // through the bridge.
  std::string segredo;
  GtkWidget* janela = nullptr;
  WebKitWebView* view = nullptr;
  // A route asked for while the page was still loading: applied once it has.
  std::optional<std::string> rotaPendente;
  // The main window's size and place as last seen unmaximised, and the
  // pending write of it.
  Geometria geometria;
  bool geometriaConhecida = false;
  guint gravacao = 0;
};

// The launcher entry's `Update` signal on the application's session bus
// connection: sent only when the number changes, from any thread (GDBus
// sends from any thread).
class DistintivoGtk final : public Distintivo {
 public:
  explicit DistintivoGtk(std::string appId) : appId_(std::move(appId)) {
    caminho_ = "/";
    for (char c : appId_) caminho_ += (c == '.' || c == '-') ? '/' : c;
  }
  ~DistintivoGtk() override {
    if (auto* c = conexao_.exchange(nullptr)) g_object_unref(c);
  }
  void ligar(GDBusConnection* c) {
    if (c) g_object_ref(c);
    if (auto* velha = conexao_.exchange(c)) g_object_unref(velha);
  }
  void mostrar(std::optional<std::int64_t> contagem) override {
    const std::int64_t n = contagem && *contagem > 0 ? *contagem : 0;
    std::lock_guard trava(m_);
    GDBusConnection* c = conexao_.load();
    if (!c || n == ultimo_) return;
    ultimo_ = n;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(n));
    g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(n > 0));
    const std::string uri = "application://" + appId_ + ".desktop";
    g_dbus_connection_emit_signal(c, nullptr, caminho_.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", uri.c_str(), &props), nullptr);
    g_dbus_connection_flush(c, nullptr, nullptr, nullptr);
  }

 private:
  std::string appId_;
  std::string caminho_;
  std::atomic<GDBusConnection*> conexao_{nullptr};
  std::mutex m_;
  std::int64_t ultimo_ = 0;
};

struct Aplicativo::Interno {
  const Contexto& contexto;
  Despachante& despachante;
  OpcoesAplicativo opcoes;
  std::string politica;
  WebKitWebContext* web = nullptr;
  std::vector<std::unique_ptr<Janela>> janelas;
  Janela* principal = nullptr;
  bool principalEntregue = false;  // handed to an automation session
  int janelasAutomacao = 0;
  Gancho gancho;
  std::optional<std::string> erro;
  GtkApplication* gapp = nullptr;
  // The route the main window opens with (the first launch's `abrir` target).
  std::optional<std::string> rotaInicial;
  std::shared_ptr<DistintivoGtk> distintivo;

  Interno(const Contexto& c, Despachante& d, OpcoesAplicativo o)
      : contexto(c),
        despachante(d),
        opcoes(std::move(o)),
        politica(c.politica()),
        distintivo(std::make_shared<DistintivoGtk>(opcoes.identificador)) {}

  void prepararContexto();
  Janela* novaJanela(const ConfigJanela& config, const std::string& rotulo);
  void mostrar(std::optional<std::string> rota);
  void abrir(std::string_view alvo);
  void restaurarGeometria(Janela& j, const ConfigJanela& config);
  void lembrarGeometria(Janela& j);
  std::filesystem::path arquivoGeometria() const;
};

// ---- asset origin -------------------------------------------------------

static void aoPedidoAtivo(WebKitURISchemeRequest* pedido, gpointer dados) {
  auto* in = static_cast<Aplicativo::Interno*>(dados);
  RespostaAtivo r;
  r.status = 404;
  r.mime = "text/plain";
  r.corpo = "Not Found";
  if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(pedido), G_URI_FLAGS_ENCODED, nullptr)) {
    const char* host = g_uri_get_host(uri);
    if (host && g_ascii_strcasecmp(host, "localhost") == 0) {
      gchar* caminho = g_uri_unescape_string(g_uri_get_path(uri), nullptr);
      if (caminho) r = servirAtivo(caminho, in->politica);
      g_free(caminho);
    }
    g_uri_unref(uri);
  }
  const gsize tamanho = r.corpo.size();
  GBytes* bytes = g_bytes_new(r.corpo.data(), tamanho);
  GInputStream* fluxo = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(fluxo, static_cast<gint64>(tamanho));
  g_object_unref(fluxo);
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(r.status), nullptr);
  std::string tipo = r.mime;
  if (tipo.starts_with("text/") || tipo == "application/json" || tipo == "image/svg+xml") tipo += "; charset=utf-8";
  webkit_uri_scheme_response_set_content_type(resp, tipo.c_str());
  SoupMessageHeaders* cab = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(cab, "Content-Type", tipo.c_str());
  soup_message_headers_append(cab, "X-Content-Type-Options", "nosniff");
  if (r.politica) soup_message_headers_append(cab, "Content-Security-Policy", r.politica->c_str());
  webkit_uri_scheme_response_set_http_headers(resp, cab);
  webkit_uri_scheme_request_finish_with_response(pedido, resp);
  g_object_unref(resp);
}

// ---- command bridge -----------------------------------------------------

namespace {

struct RespostaPendente {
  WebKitScriptMessageReply* resposta;
  JSCContext* js;
};

// Takes the answer over: a command's result (a whole list of requests, say)
// is moved into the envelope, not copied on the main thread.
void responder(RespostaPendente p, Resposta r) {
  Json envelope = Json::object();
  switch (r.tipo) {
    case Resposta::Tipo::Ok:
      envelope["t"] = "ok";
      envelope["v"] = std::move(r.valor);
      break;
    case Resposta::Tipo::Erro:
      envelope["t"] = "erro";
      envelope["v"] = std::move(r.valor);
      break;
    case Resposta::Tipo::Texto:
      envelope["t"] = "texto";
      envelope["v"] = r.texto;
      break;
  }
  const std::string texto = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
  // Sent as text and parsed in the page: objects crossing to the web process
  // as values lose their key order, which is part of the answers' contract.
  JSCValue* v = jsc_value_new_string(p.js, texto.c_str());
  webkit_script_message_reply_return_value(p.resposta, v);
  g_object_unref(v);
  webkit_script_message_reply_unref(p.resposta);
  g_object_unref(p.js);
}

}  // namespace

static gboolean aoMensagem(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* resposta,
                           gpointer dados) {
  auto* jan = static_cast<Janela*>(dados);
  RespostaPendente p{webkit_script_message_reply_ref(resposta),
                     JSC_CONTEXT(g_object_ref(jsc_value_get_context(valor)))};

  std::variant<Mensagem, std::string> lida = std::string("invalid command message");
  if (jsc_value_is_string(valor)) {
    gchar* s = jsc_value_to_string(valor);
    lida = lerMensagem(s);
    g_free(s);
  }
  if (auto* erro = std::get_if<std::string>(&lida)) {
    responder(p, {Resposta::Tipo::Texto, nullptr, *erro});
    return TRUE;
  }
  const std::string& marca = std::get<Mensagem>(lida).marca;
  if (marca.size() != jan->segredo.size() || sodium_memcmp(marca.data(), jan->segredo.data(), marca.size()) != 0) {
    responder(p, {Resposta::Tipo::Texto, nullptr, "command messages come only from the application page"});
    return TRUE;
  }
  const std::string nome = std::get<Mensagem>(lida).cmd;
  const Json args = std::move(std::get<Mensagem>(lida).args);
  if (!jan->app->despachante.conhece(nome)) {
    responder(p, {Resposta::Tipo::Texto, nullptr, "command " + nome + " not found"});
    return TRUE;
  }
  if (!jan->app->contexto.comandoConcedido(nome)) {
    responder(p, {Resposta::Tipo::Texto, nullptr, "command " + nome + " not allowed"});
    return TRUE;
  }
  Chamador chamador;
  chamador.janela = jan->rotulo;
  if (const char* uri = webkit_web_view_get_uri(jan->view)) chamador.url = uri;
  jan->app->despachante.invocar(nome, args, std::move(chamador), [p](Resposta r) {
    Aplicativo::noPrincipal([p, r = std::move(r)]() mutable { responder(p, std::move(r)); });
  });
  return TRUE;
}

std::string scriptPonte(const std::string& segredo) {
  // Captures what it needs before any page script runs, so the page cannot
  // swap them; the answer is the JSON text of {t: "ok"|"erro"|"texto", v}.
  std::string s = R"js((function () {
  "use strict";
  var marca = "@SEGREDO@";
  var canal = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorta;
  if (!canal) return;
  var enviar = canal.postMessage.bind(canal);
  var serializar = JSON.stringify;
  var analisar = JSON.parse;
  var P = Promise;
  function invoke(nome, args) {
    var texto;
    try {
      texto = serializar({ cmd: String(nome), args: args === undefined ? {} : args, marca: marca });
    } catch (e) {
      return P.reject("invalid args for command " + String(nome) + ": not serialisable");
    }
    return new P(function (resolver, rejeitar) {
      enviar(texto).then(function (resposta) {
        var r;
        try { r = analisar(resposta); } catch (e) { r = null; }
        if (r && r.t === "ok") resolver(r.v);
        else rejeitar(r ? r.v : "invalid answer");
      }, function (e) { rejeitar(String(e && e.message || e)); });
    });
  }
  Object.defineProperty(window, "__VORTA__", {
    value: Object.freeze({ invoke: invoke }),
    writable: false, enumerable: false, configurable: false
  });
})();)js";
  s.replace(s.find("@SEGREDO@"), 9, segredo);
  return s;
}

// ---- refusals -----------------------------------------------------------

static gboolean aoDecidir(WebKitWebView*, WebKitPolicyDecision* decisao, WebKitPolicyDecisionType tipo, gpointer) {
  switch (tipo) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* acao = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decisao));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(acao));
      if (enderecoPermitido(uri))
        webkit_policy_decision_use(decisao);
      else
        webkit_policy_decision_ignore(decisao);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decisao);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Anything the view cannot show would become a download.
      if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decisao)))
        webkit_policy_decision_use(decisao);
      else
        webkit_policy_decision_ignore(decisao);
      return TRUE;
    default:
      webkit_policy_decision_ignore(decisao);
      return TRUE;
  }
}

static GtkWidget* aoCriar(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Desktop notifications for the page itself and for nothing else; every
// other permission is refused.
static gboolean aoPermissao(WebKitWebView* view, WebKitPermissionRequest* pedido, gpointer) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(pedido) && origemInterna(webkit_web_view_get_uri(view)))
    webkit_permission_request_allow(pedido);
  else
    webkit_permission_request_deny(pedido);
  return TRUE;
}

// The page's notifications go to the desktop's notification service as the
// application's own, so a click comes back as the `abrir` action. The tag is
// "<id>" or "<id>|<target of abrir>"; the id names the desktop notification,
// so a repeated one replaces rather than adds.
static gboolean aoNotificacao(WebKitWebView* view, WebKitNotification* n, gpointer dados) {
  auto* jan = static_cast<Janela*>(dados);
  Aplicativo::Interno* in = jan->app;
  if (!in->gapp || jan->rotulo != "main" || !origemInterna(webkit_web_view_get_uri(view))) return TRUE;
  const char* titulo = webkit_notification_get_title(n);
  const char* corpo = webkit_notification_get_body(n);
  const std::string tag = webkit_notification_get_tag(n) ? webkit_notification_get_tag(n) : "";
  const auto barra = tag.find('|');
  std::string id;
  for (char c : tag.substr(0, barra)) {
    if (g_ascii_isalnum(c) || c == '-' || c == '_') id += c;
  }
  if (id.empty() || id.size() > 64) return TRUE;
  GNotification* g = g_notification_new(titulo && *titulo ? titulo : "Velunda");
  if (corpo && *corpo) g_notification_set_body(g, corpo);
  if (!in->opcoes.identificador.empty()) {
    GIcon* icone = g_themed_icon_new(in->opcoes.identificador.c_str());
    g_notification_set_icon(g, icone);
    g_object_unref(icone);
  }
  if (barra != std::string::npos && in->opcoes.rotaDe && in->opcoes.rotaDe(std::string_view(tag).substr(barra + 1)))
    g_notification_set_default_action_and_target(g, "app.abrir", "s", tag.c_str() + barra + 1);
  // Without a default action a click activates the application: the window comes up.
  g_application_send_notification(G_APPLICATION(in->gapp), ("notificacao-" + id).c_str(), g);
  g_object_unref(g);
  return TRUE;
}

static gboolean aoEscolherArquivo(WebKitWebView*, WebKitFileChooserRequest* pedido, gpointer) {
  webkit_file_chooser_request_cancel(pedido);
  return TRUE;
}

// Signals whose default would reach past the page (printing, the context
// menu): handled by doing nothing.
static gboolean recusar(gpointer) { return TRUE; }

static void aoDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// ---- windows ------------------------------------------------------------

// The route reaches the page as a value of its address, never as code: the
// script is fixed and the route is its argument.
static void aplicarRota(Janela& j, const std::string& rota) {
  if (webkit_web_view_is_loading(j.view)) {
    j.rotaPendente = rota;
    return;
  }
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "rota", "s", rota.c_str());
  webkit_web_view_call_async_javascript_function(j.view, "if (location.hash !== rota) location.hash = rota;", -1,
                                                 g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
}

std::filesystem::path Aplicativo::Interno::arquivoGeometria() const {
  return std::filesystem::path(g_get_user_state_dir()) / opcoes.pastaEstado / "janela.json";
}

void Aplicativo::Interno::restaurarGeometria(Janela& j, const ConfigJanela& config) {
  if (opcoes.pastaEstado.empty()) return;
  const auto g = lerGeometria(arquivoGeometria());
  if (!g) return;
  std::vector<Retangulo> areas;
  GdkDisplay* tela = gdk_display_get_default();
  for (int i = 0; tela && i < gdk_display_get_n_monitors(tela); ++i) {
    GdkRectangle a;
    gdk_monitor_get_workarea(gdk_display_get_monitor(tela, i), &a);
    areas.push_back({a.x, a.y, a.width, a.height});
  }
  const auto r = ajustarGeometria(g->r, areas, config.larguraMinima, config.alturaMinima);
  if (!r) return;
  GtkWindow* w = GTK_WINDOW(j.janela);
  gtk_window_set_default_size(w, r->largura, r->altura);
  gtk_window_move(w, r->x, r->y);
  if (g->maximizada) gtk_window_maximize(w);
  j.geometria = {*r, g->maximizada};
  j.geometriaConhecida = true;
}

// Notes the window's size and place (unless maximised, when the size to come
// back to is the one before) and writes them a moment later, once a drag or
// a resize has settled; closing the window writes at once.
void Aplicativo::Interno::lembrarGeometria(Janela& j) {
  if (opcoes.pastaEstado.empty()) return;
  GtkWindow* w = GTK_WINDOW(j.janela);
  if (!j.geometria.maximizada && !gtk_window_is_maximized(w)) {
    gtk_window_get_position(w, &j.geometria.r.x, &j.geometria.r.y);
    gtk_window_get_size(w, &j.geometria.r.largura, &j.geometria.r.altura);
    j.geometriaConhecida = true;
  }
  if (!j.geometriaConhecida || j.gravacao) return;
  j.gravacao = g_timeout_add(
      500,
      +[](gpointer d) -> gboolean {
        auto* jan = static_cast<Janela*>(d);
        jan->gravacao = 0;
        gravarGeometria(jan->app->arquivoGeometria(), jan->geometria);
        return G_SOURCE_REMOVE;
      },
      &j);
}

void Aplicativo::Interno::prepararContexto() {
  web = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web, kEsquema, aoPedidoAtivo, this, nullptr);
  // A secure context, so the page has crypto.randomUUID.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web), kEsquema);
  g_signal_connect(web, "download-started", G_CALLBACK(aoDownload), nullptr);
  // The page's own origin may show desktop notifications from the start,
  // without asking; no other origin ever may.
  g_signal_connect(web, "initialize-notification-permissions", G_CALLBACK(+[](WebKitWebContext* w, gpointer) {
                     WebKitSecurityOrigin* propria = webkit_security_origin_new(kEsquema, "localhost", 0);
                     GList* permitidas = g_list_append(nullptr, propria);
                     webkit_web_context_initialize_notification_permissions(w, permitidas, nullptr);
                     g_list_free(permitidas);
                     webkit_security_origin_unref(propria);
                   }),
                   nullptr);
  if (opcoes.automacao) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(
        web, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* sessao, gpointer d) {
          WebKitApplicationInfo* info = webkit_application_info_new();
          webkit_application_info_set_name(info, "Velunda");
          webkit_automation_session_set_application_info(sessao, info);
          webkit_application_info_unref(info);
          g_signal_connect(sessao, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession*, gpointer d2) -> WebKitWebView* {
                             auto* in = static_cast<Interno*>(d2);
                             if (in->principal && !in->principalEntregue) {
                               in->principalEntregue = true;
                               return in->principal->view;
                             }
                             // Further browsing contexts: windows with their own label,
                             // which the command gate does not trust.
                             const ConfigJanela* base = in->contexto.janela("main");
                             ConfigJanela c = base ? *base : ConfigJanela{};
                             Janela* j = in->novaJanela(c, "automacao-" + std::to_string(++in->janelasAutomacao));
                             return j->view;
                           }),
                           d);
        }),
        this);
  }
}

Janela* Aplicativo::Interno::novaJanela(const ConfigJanela& config, const std::string& rotulo) {
  auto j = std::make_unique<Janela>();
  j->app = this;
  j->rotulo = rotulo;

  WebKitUserContentManager* conteudo = webkit_user_content_manager_new();
  unsigned char bruto[24];
  if (sodium_init() < 0) g_error("libsodium");
  randombytes_buf(bruto, sizeof bruto);
  char hex[sizeof bruto * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bruto, sizeof bruto);
  j->segredo = hex;
  WebKitUserScript* script =
      webkit_user_script_new(scriptPonte(j->segredo).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(conteudo, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(conteudo, kCanal, nullptr);
  g_signal_connect(conteudo, "script-message-with-reply-received::vorta", G_CALLBACK(aoMensagem), j.get());

  WebKitSettings* ajustes = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(ajustes, opcoes.depuracao);
  webkit_settings_set_enable_write_console_messages_to_stdout(ajustes, opcoes.depuracao);
  webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(ajustes, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(ajustes, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(ajustes, FALSE);
  webkit_settings_set_default_charset(ajustes, "utf-8");

  j->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", conteudo,
                                         "settings", ajustes, "is-controlled-by-automation",
                                         opcoes.automacao ? TRUE : FALSE, nullptr));
  g_object_unref(conteudo);
  g_object_unref(ajustes);

  const GdkRGBA fundo = cor(config.fundo.empty() ? "#ffffff" : config.fundo);
  webkit_web_view_set_background_color(j->view, &fundo);
  g_signal_connect(j->view, "decide-policy", G_CALLBACK(aoDecidir), nullptr);
  g_signal_connect(j->view, "create", G_CALLBACK(aoCriar), nullptr);
  g_signal_connect(j->view, "permission-request", G_CALLBACK(aoPermissao), nullptr);
  g_signal_connect(j->view, "run-file-chooser", G_CALLBACK(aoEscolherArquivo), nullptr);
  g_signal_connect(j->view, "show-notification", G_CALLBACK(aoNotificacao), j.get());
  g_signal_connect(j->view, "print", G_CALLBACK(recusar), nullptr);
  if (!opcoes.depuracao) g_signal_connect(j->view, "context-menu", G_CALLBACK(recusar), nullptr);
  // No file drops: the page has no business with local files.
  gtk_drag_dest_unset(GTK_WIDGET(j->view));

  j->janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(j->janela);
  gtk_window_set_title(w, config.titulo.c_str());
  gtk_window_set_default_size(w, config.largura > 0 ? config.largura : 800, config.altura > 0 ? config.altura : 600);
  if (config.larguraMinima > 0 || config.alturaMinima > 0) {
    GdkGeometry g{};
    g.min_width = config.larguraMinima;
    g.min_height = config.alturaMinima;
    gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
  }
  // The window itself carries the background so nothing light flashes before
  // the view draws.
  if (!config.fundo.empty()) {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string regra = "window { background-color: " + config.fundo + "; }";
    gtk_css_provider_load_from_data(css, regra.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(j->janela), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
  }
  gtk_container_add(GTK_CONTAINER(j->janela), GTK_WIDGET(j->view));

  // window.close() from the page, or an automation session closing a window.
  g_signal_connect(j->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   j->janela);
  if (gapp) gtk_window_set_application(w, gapp);
  std::string entrada = std::string(kEsquema) + "://localhost/" + config.url;
  if (rotulo == "main") {
    restaurarGeometria(*j, config);
    g_signal_connect(j->janela, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer d) -> gboolean {
                       auto* jan = static_cast<Janela*>(d);
                       jan->app->lembrarGeometria(*jan);
                       return FALSE;
                     }),
                     j.get());
    g_signal_connect(j->janela, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer d) -> gboolean {
                       auto* jan = static_cast<Janela*>(d);
                       jan->geometria.maximizada = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                       jan->app->lembrarGeometria(*jan);
                       return FALSE;
                     }),
                     j.get());
    g_signal_connect(j->janela, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                       auto* jan = static_cast<Janela*>(d);
                       if (jan->gravacao) {
                         g_source_remove(jan->gravacao);
                         jan->gravacao = 0;
                         gravarGeometria(jan->app->arquivoGeometria(), jan->geometria);
                       }
                       if (jan->app->gapp) g_application_quit(G_APPLICATION(jan->app->gapp));
                     }),
                     j.get());
    if (rotaInicial) entrada += *rotaInicial;
    rotaInicial.reset();
  }
  g_signal_connect(j->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer d) {
                     auto* jan = static_cast<Janela*>(d);
                     if (e != WEBKIT_LOAD_FINISHED || !jan->rotaPendente) return;
                     const std::string rota = *jan->rotaPendente;
                     jan->rotaPendente.reset();
                     aplicarRota(*jan, rota);
                   }),
                   j.get());
  webkit_web_view_load_uri(j->view, entrada.c_str());
  gtk_widget_show_all(j->janela);

  janelas.push_back(std::move(j));
  return janelas.back().get();
}

// ---- application --------------------------------------------------------

Aplicativo::Aplicativo(const Contexto& contexto, Despachante& despachante, OpcoesAplicativo opcoes)
    : i_(std::make_unique<Interno>(contexto, despachante, std::move(opcoes))) {}

Aplicativo::~Aplicativo() = default;

void Aplicativo::criarJanela(const ConfigJanela& config) {
  Janela* j = i_->novaJanela(config, config.rotulo);
  if (config.rotulo == "main") i_->principal = j;
}

std::shared_ptr<Distintivo> Aplicativo::distintivo() { return i_->distintivo; }

void Aplicativo::noPrincipal(std::function<void()> f) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, executarFuncao, new std::function<void()>(std::move(f)),
                             apagarFuncao);
}

// After an update the program re-executes itself in the same process: its
// old connection may still hold the name for a moment, and a launch that
// handed over to it would reach nobody. Then this launch takes the name over.
static bool sucedeASiMesmo(const char* id) {
  if (!id) return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* r = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixProcessID",
      g_variant_new("(s)", id), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  g_object_unref(bus);
  if (!r) return false;
  guint32 pid = 0;
  g_variant_get(r, "(u)", &pid);
  g_variant_unref(r);
  return pid == static_cast<guint32>(::getpid());
}

void Aplicativo::Interno::mostrar(std::optional<std::string> rota) {
  if (!principal) {
    // the window is still to come: it opens there
    if (rota) rotaInicial = std::move(rota);
    return;
  }
  gtk_window_present(GTK_WINDOW(principal->janela));
  if (rota) aplicarRota(*principal, *rota);
}

void Aplicativo::Interno::abrir(std::string_view alvo) {
  auto rota = opcoes.rotaDe ? opcoes.rotaDe(alvo) : std::nullopt;
  if (rota) mostrar(std::move(rota));
}

std::optional<std::string> Aplicativo::executar(Gancho aoIniciar, std::optional<std::string> alvo) {
  Interno* in = i_.get();
  // The application id names the window (WM_CLASS, Wayland app id) and its
  // icon, so the desktop entry of the same name is matched to it.
  if (!in->opcoes.identificador.empty()) g_set_prgname(in->opcoes.identificador.c_str());
  // Without a GPU the DMABUF renderer only adds memory and start-up time.
  std::error_code ec;
  if (!std::filesystem::exists("/dev/dri", ec)) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return std::string("não foi possível abrir a tela");
  if (!in->opcoes.identificador.empty()) {
    // GTK's start-up sets the class from the name, capitalised; the desktop
    // entry's StartupWMClass is the id as it is.
    gdk_set_program_class(in->opcoes.identificador.c_str());
    gtk_window_set_default_icon_name(in->opcoes.identificador.c_str());
  }

  // One program per id on the session bus (none without a bus: then every
  // launch runs on its own).
  const char* id =
      g_application_id_is_valid(in->opcoes.identificador.c_str()) ? in->opcoes.identificador.c_str() : nullptr;
  in->gapp = gtk_application_new(id, sucedeASiMesmo(id) ? G_APPLICATION_REPLACE : G_APPLICATION_ALLOW_REPLACEMENT);
  GApplication* gapp = G_APPLICATION(in->gapp);

  GSimpleAction* abrir = g_simple_action_new("abrir", G_VARIANT_TYPE_STRING);
  g_signal_connect(abrir, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* alvo, gpointer d) {
                     if (alvo) static_cast<Interno*>(d)->abrir(g_variant_get_string(alvo, nullptr));
                   }),
                   in);
  g_action_map_add_action(G_ACTION_MAP(gapp), G_ACTION(abrir));
  g_object_unref(abrir);
  g_signal_connect(gapp, "activate",
                   G_CALLBACK(+[](GApplication*, gpointer d) { static_cast<Interno*>(d)->mostrar(std::nullopt); }), in);

  in->gancho = std::move(aoIniciar);
  g_signal_connect(gapp, "startup", G_CALLBACK(+[](GApplication* a, gpointer d) {
                     auto* self = static_cast<Aplicativo*>(d);
                     self->i_->prepararContexto();
                     // held until the hook has made the window, which holds it then
                     g_application_hold(a);
                     g_idle_add_full(
                         G_PRIORITY_HIGH,
                         +[](gpointer d2) -> gboolean {
                           auto* s2 = static_cast<Aplicativo*>(d2);
                           GApplication* ga = G_APPLICATION(s2->i_->gapp);
                           if (auto erro = s2->i_->gancho(*s2)) {
                             s2->i_->erro = std::move(erro);
                             g_application_quit(ga);
                           }
                           g_application_release(ga);
                           return G_SOURCE_REMOVE;
                         },
                         d, nullptr);
                   }),
                   this);

  GError* falha = nullptr;
  if (!g_application_register(gapp, nullptr, &falha)) {
    std::string texto = falha ? falha->message : "registro do aplicativo";
    g_clear_error(&falha);
    g_clear_object(&in->gapp);
    return texto;
  }
  if (g_application_get_is_remote(gapp)) {
    // Another launch owns the window: hand over and end.
    if (alvo)
      g_action_group_activate_action(G_ACTION_GROUP(gapp), "abrir", g_variant_new_string(alvo->c_str()));
    else
      g_application_activate(gapp);
    if (GDBusConnection* c = g_application_get_dbus_connection(gapp)) g_dbus_connection_flush_sync(c, nullptr, nullptr);
    // kept: the process ends now, and finalising a registered application only warns
    return std::nullopt;
  }

  if (alvo && in->opcoes.rotaDe) in->rotaInicial = in->opcoes.rotaDe(*alvo);
  in->distintivo->ligar(g_application_get_dbus_connection(gapp));
  g_application_run(gapp, 0, nullptr);
  in->distintivo->mostrar(0);
  in->distintivo->ligar(nullptr);
  return in->erro;
}

}  // namespace velunda::vorta::gtk
