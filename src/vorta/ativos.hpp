// The embedded asset store: every page file brotli-compressed into a static map
// at build time (gerado/ativos.cpp), decompressed on request.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velunda::vorta {

struct EntradaAtivo {
  const char* caminho;  // "/index.html", "/js/velunda-api.js", ...
  const unsigned char* dados;
  std::size_t tamanho;
  std::size_t tamanhoOriginal;
};

// Sorted by path.
std::span<const EntradaAtivo> ativosEmbutidos();
const EntradaAtivo* procurarAtivo(std::string_view caminho);
std::optional<std::string> descomprimir(const EntradaAtivo& entrada);
std::string tipoMime(std::string_view caminho);

struct RespostaAtivo {
  int status = 404;
  std::string mime;
  std::string corpo;
  std::optional<std::string> politica;  // Content-Security-Policy, HTML only
};

// The answer for a path of the asset origin ("/" is the entry page).
RespostaAtivo servirAtivo(std::string_view caminho, const std::string& politica);

}  // namespace velunda::vorta
