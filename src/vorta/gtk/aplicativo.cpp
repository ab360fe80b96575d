#include "vorta/gtk/aplicativo.hpp"

#include "comandos/mensagem.hpp"
#include "vorta/ativos.hpp"
#include "vorta/json.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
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
  const bool ok = esquema && host && g_ascii_strcasecmp(esquema, kEsquema) == 0 &&
                  g_ascii_strcasecmp(host, "localhost") == 0;
  g_uri_unref(p);
  return ok;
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

  Interno(const Contexto& c, Despachante& d, OpcoesAplicativo o)
      : contexto(c), despachante(d), opcoes(std::move(o)), politica(c.politica()) {}

  void prepararContexto();
  Janela* novaJanela(const ConfigJanela& config, const std::string& rotulo);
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
  RespostaPendente p{webkit_script_message_reply_ref(resposta), JSC_CONTEXT(g_object_ref(jsc_value_get_context(valor)))};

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
  if (marca.size() != jan->segredo.size() ||
      sodium_memcmp(marca.data(), jan->segredo.data(), marca.size()) != 0) {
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

static gboolean aoPermissao(WebKitWebView*, WebKitPermissionRequest* pedido, gpointer) {
  webkit_permission_request_deny(pedido);
  return TRUE;
}

static gboolean aoEscolherArquivo(WebKitWebView*, WebKitFileChooserRequest* pedido, gpointer) {
  webkit_file_chooser_request_cancel(pedido);
  return TRUE;
}

// Signals whose default would reach past the page (notifications, printing,
// the context menu): handled by doing nothing.
static gboolean recusar(gpointer) { return TRUE; }

static void aoDownload(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

// ---- windows ------------------------------------------------------------

void Aplicativo::Interno::prepararContexto() {
  web = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web, kEsquema, aoPedidoAtivo, this, nullptr);
  // A secure context, so the page has crypto.randomUUID.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(web), kEsquema);
  g_signal_connect(web, "download-started", G_CALLBACK(aoDownload), nullptr);
  if (opcoes.automacao) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* sessao, gpointer d) {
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
                                          Janela* j = in->novaJanela(
                                              c, "automacao-" + std::to_string(++in->janelasAutomacao));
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
  g_signal_connect(j->view, "show-notification", G_CALLBACK(recusar), nullptr);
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
  if (rotulo == "main") {
    g_signal_connect(j->janela, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  }
  const std::string entrada = std::string(kEsquema) + "://localhost/" + config.url;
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

void Aplicativo::noPrincipal(std::function<void()> f) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, executarFuncao, new std::function<void()>(std::move(f)),
                             apagarFuncao);
}

std::optional<std::string> Aplicativo::executar(Gancho aoIniciar) {
  // The application id names the window (WM_CLASS, Wayland app id) and its
  // icon, so the desktop entry of the same name is matched to it.
  if (!i_->opcoes.identificador.empty()) g_set_prgname(i_->opcoes.identificador.c_str());
  // Without a GPU the DMABUF renderer only adds memory and start-up time.
  std::error_code ec;
  if (!std::filesystem::exists("/dev/dri", ec)) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) return std::string("não foi possível abrir a tela");
  if (!i_->opcoes.identificador.empty()) {
    // GTK's start-up sets the class from the name, capitalised; the desktop
    // entry's StartupWMClass is the id as it is.
    gdk_set_program_class(i_->opcoes.identificador.c_str());
    gtk_window_set_default_icon_name(i_->opcoes.identificador.c_str());
  }
  i_->prepararContexto();
  i_->gancho = std::move(aoIniciar);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer d) -> gboolean {
        auto* self = static_cast<Aplicativo*>(d);
        if (auto erro = self->i_->gancho(*self)) {
          self->i_->erro = std::move(erro);
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  return i_->erro;
}

}  // namespace velunda::vorta::gtk
