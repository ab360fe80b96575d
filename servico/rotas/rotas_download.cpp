// Update downloads: the manifest (/download/latest.json) and the packages it
// names, read from the folder given with --downloads. Public, like the release
// server the program updates from; without the folder every name is unknown.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "rotas/rotas.hpp"

namespace servico::rotas_download {
namespace {

namespace fs = std::filesystem;

// Far above any package the program accepts; keeps a stray file from being read into memory.
constexpr std::uintmax_t kMaximo = 1024ull << 20;

// One plain file name of the folder: no separators, no hidden or relative names.
bool nome_valido(const std::string& n) {
  if (n.empty() || n.size() > 200 || n[0] == '.') return false;
  for (unsigned char c : n) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == '+';
    if (!ok) return false;
  }
  return true;
}

bool termina(const std::string& s, const std::string& fim) {
  return s.size() >= fim.size() && s.compare(s.size() - fim.size(), fim.size(), fim) == 0;
}

std::string tipo_de(const std::string& n) {
  if (termina(n, ".json")) return "application/json; charset=utf-8";
  if (termina(n, ".minisig") || termina(n, ".pub") || termina(n, ".txt")) return "text/plain; charset=utf-8";
  if (termina(n, ".tar.gz") || termina(n, ".tgz")) return "application/gzip";
  if (termina(n, ".tar.xz")) return "application/x-xz";
  if (termina(n, ".tar.zst")) return "application/zstd";
  if (termina(n, ".zip")) return "application/zip";
  if (termina(n, ".deb")) return "application/vnd.debian.binary-package";
  return "application/octet-stream";
}

Resposta baixar(Contexto& c) {
  const std::string nome = c.param("arquivo");
  auto nao_ha = [] { return falha(404, "NOT_FOUND", "Arquivo de atualização não encontrado."); };
  if (c.config.downloads.empty() || !nome_valido(nome)) return nao_ha();
  const fs::path caminho = fs::path(c.config.downloads) / nome;
  std::error_code ec;
  // A link could lead out of the folder: only regular files are served.
  auto st = fs::symlink_status(caminho, ec);
  if (ec || !fs::is_regular_file(st)) return nao_ha();
  auto tamanho = fs::file_size(caminho, ec);
  if (ec || tamanho > kMaximo) return nao_ha();
  std::ifstream in(caminho, std::ios::binary);
  if (!in) return nao_ha();
  std::ostringstream corpo;
  corpo << in.rdbuf();
  if (!in && !in.eof()) return nao_ha();
  return arquivo(std::move(corpo).str(), tipo_de(nome));
}

}  // namespace

void registrar(Roteador& r) { r.get("/download/:arquivo", baixar, {.autenticada = false}); }

}  // namespace servico::rotas_download
