/*
 * Serves files from a build-time table of brotli-compressed assets. procurarAtivo binary-searches
 * the path-sorted table, and descomprimir inflates an entry into a buffer of its recorded original
 * size. tipoMime maps the extension to a MIME type. servirAtivo joins these into a status, type
 * and body, and attaches the given policy only to HTML.
 */
#include "vorta/ativos.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace velunda::vorta {

namespace gerado {
extern const EntradaAtivo kAtivos[];
extern const std::size_t kNumAtivos;
}  // namespace gerado

std::span<const EntradaAtivo> ativosEmbutidos() { return {gerado::kAtivos, gerado::kNumAtivos}; }

const EntradaAtivo* procurarAtivo(std::string_view caminho) {
  auto v = ativosEmbutidos();
  // lower_bound requires the table to be sorted by path with the same byte-wise comparison used
  // here.
  auto it = std::lower_bound(v.begin(), v.end(), caminho,
                             [](const EntradaAtivo& e, std::string_view c) { return std::string_view(e.caminho) < c; });
  if (it == v.end() || std::string_view(it->caminho) != caminho) return nullptr;
  return &*it;
}

std::optional<std::string> descomprimir(const EntradaAtivo& entrada) {
  // The buffer is sized exactly to the recorded size; a decoder error or an output of any other
  // length gives nothing.
  std::string saida(entrada.tamanhoOriginal, '\0');
  size_t tamanho = saida.size();
  if (BrotliDecoderDecompress(entrada.tamanho, entrada.dados, &tamanho, reinterpret_cast<uint8_t*>(saida.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      tamanho != entrada.tamanhoOriginal)
    return std::nullopt;
  return saida;
}

std::string tipoMime(std::string_view caminho) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> tabela{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain"},
  }};
  const auto barra = caminho.rfind('/');
  const auto ponto = caminho.rfind('.');
  // A dot that appears only in a directory name, as in "/a.b/c", does not count as an extension.
  if (ponto == std::string_view::npos || (barra != std::string_view::npos && ponto < barra))
    return "application/octet-stream";
  std::string ext(caminho.substr(ponto + 1));
  // Lower-cased first, so "/LOGO.PNG" gives "png" and then image/png.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [e, m] : tabela)
    if (e == ext) return std::string(m);
  return "application/octet-stream";
}

RespostaAtivo servirAtivo(std::string_view caminho, const std::string& politica) {
  RespostaAtivo r;
  // An empty path and "/" both serve the entry page.
  if (caminho.empty() || caminho == "/") caminho = "/index.html";
  const EntradaAtivo* e = procurarAtivo(caminho);
  auto corpo = e ? descomprimir(*e) : std::nullopt;
  // A missing entry and a failed decompression both answer 404.
  if (!corpo) {
    r.status = 404;
    r.mime = "text/plain";
    r.corpo = "Not Found";
    return r;
  }
  r.status = 200;
  r.mime = tipoMime(caminho);
  r.corpo = std::move(*corpo);
  if (r.mime == "text/html") {
    r.politica = politica;
  }
  return r;
}

}  // namespace velunda::vorta
