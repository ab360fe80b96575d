/*
 * Admits a command only when the caller is the window named main on the internal asset origin; any
 * other caller, including one with no URL, gets JANELA_NEGADA.
 */
#include "comandos/comandos.hpp"

#include "vorta/texto.hpp"

#include <glib.h>

#include <string>

namespace velunda::comandos {

namespace {

// The internal asset origin: vorta://localhost, or http(s)://vorta.localhost on
// any port.
bool naOrigemInterna(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  const char* e = g_uri_get_scheme(uri);
  const char* h = g_uri_get_host(uri);
  const std::string esquema = vorta::minusculasAscii(e ? e : "");
  const std::string host = vorta::minusculasAscii(h ? h : "");
  g_uri_unref(uri);
  if (esquema == "vorta") return host == "localhost";
  if (esquema == "http" || esquema == "https") return host == "vorta.localhost";
  return false;
}

}  // namespace

std::optional<Erro> portao(const Chamador& chamador) {
  if (chamador.janela == "main" && chamador.url && naOrigemInterna(*chamador.url)) return std::nullopt;
  return Erro{0, "JANELA_NEGADA", "Comando disponível só na janela do aplicativo"};
}

}  // namespace velunda::comandos
