// Installing a verified package and relaunching. Every step works beside the
// installation and ends in one rename, so a failure anywhere leaves the
// running version in place and startable.
#include "vorta/atualizador.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace velunda::vorta {

namespace {

// Prefixes owned by a system package manager (dpkg/rpm, snap, nix, flatpak).
bool gerenciadaPeloSistema(const fs::path& p) {
  // Inside a Flatpak or Snap environment every path counts as managed.
  if (std::getenv("FLATPAK_ID") || std::getenv("SNAP")) return true;
  // Lexical normalisation only: "/usr/local/../bin/x" becomes "/usr/bin/x", and symbolic links are
  // not followed.
  const std::string s = p.lexically_normal().string();
  auto comeca = [&](std::string_view pre) { return s.rfind(pre, 0) == 0; };
  // Tested before the list, because the "/usr/" prefix would otherwise claim /usr/local.
  if (comeca("/usr/local/")) return false;
  for (auto pre : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/snap/", "/nix/store/", "/app/"})
    if (comeca(pre)) return true;
  return false;
}

// Write and search permission, both needed to create and rename entries inside the directory.
bool gravavel(const fs::path& p) { return ::access(p.c_str(), W_OK | X_OK) == 0; }

// A unique sibling name: ".<nome>.<sufixo>-XXXXXX".
std::string modeloIrmao(const fs::path& alvo, const char* sufixo) {
  // For example, "/opt/app/prog" with "novo" gives "/opt/app/.prog.novo-XXXXXX"; staying in the
  // same directory keeps the later rename on one filesystem.
  return (alvo.parent_path() / ("." + alvo.filename().string() + "." + sufixo + "-XXXXXX")).string();
}

void removerSemFalhar(const fs::path& p) {
  std::error_code ec;
  // Errors are ignored; it is used only for cleanup on the way out.
  fs::remove_all(p, ec);
}

struct LiberarLeitura {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct LiberarEscrita {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Leitura = std::unique_ptr<archive, LiberarLeitura>;

Leitura abrirArquivo(std::string_view dados) {
  Leitura a(archive_read_new());
  if (!a) return nullptr;
  // Any compression filter libarchive supports, over tar, GNU tar or zip.
  archive_read_support_filter_all(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  archive_read_support_format_zip(a.get());
  // Reads straight from the caller's bytes, so the view must outlive the returned handle.
  if (archive_read_open_memory(a.get(), dados.data(), dados.size()) != ARCHIVE_OK) return nullptr;
  return a;
}

bool ehArquivo(std::string_view dados) {
  auto a = abrirArquivo(dados);
  archive_entry* e = nullptr;
  // Counts as an archive only when a first header reads; other bytes, and archives with no
  // entries, do not.
  return a && archive_read_next_header(a.get(), &e) == ARCHIVE_OK;
}

bool ehExecutavel(std::string_view d) {
  // ELF magic or a script "#!"; the literal is split because "\x7fELF" would make the hex escape
  // swallow the "E".
  return d.substr(0, 4) ==
             "\x7f"
             "ELF" ||
         d.substr(0, 2) == "#!";
}

// Entry names inside the package: relative, no "..", "./" prefix dropped.
std::optional<std::string> nomeSeguro(const char* bruto) {
  if (!bruto) return std::nullopt;
  std::string_view n(bruto);
  while (n.substr(0, 2) == "./") n.remove_prefix(2);
  if (n.empty() || n == ".") return std::string();
  if (n.front() == '/') return std::nullopt;
  // Refuses any ".." component, for example "a/../b".
  for (const auto& parte : fs::path(n))
    if (parte == "..") return std::nullopt;
  return std::string(n);
}

// A symbolic link may point only inside the new folder: never to an absolute
// path, never out through "..".
bool ligacaoDentro(const std::string& nome, const char* alvo) {
  if (!alvo || !*alvo || alvo[0] == '/') return false;
  // For example, entry "lib/x" linking to "../y" resolves to "y" and is allowed; linking to
  // "../../y" resolves to "../y" and is refused.
  const fs::path resolvido = (fs::path(nome).parent_path() / alvo).lexically_normal();
  return !resolvido.empty() && *resolvido.begin() != ".." && !resolvido.is_absolute();
}

// Links through other links can still leave ("a" -> ".", "b" -> "a/a/.."):
// once everything is on disk, every link is resolved for real.
bool ligacoesFicamDentro(const fs::path& raiz) {
  std::error_code ec;
  // The trailing slash stops "/p/new-x" from counting as inside "/p/new".
  const std::string prefixo = raiz.string() + "/";
  // An iteration error ends the loop and makes the result false.
  for (fs::recursive_directory_iterator it(raiz, ec), fim; !ec && it != fim; it.increment(ec)) {
    if (!it->is_symlink(ec)) continue;
    const fs::path alvo = fs::read_symlink(it->path(), ec);
    if (ec) return false;
    // weakly_canonical follows every link in the chain, and a missing tail is kept lexically.
    const fs::path real = fs::weakly_canonical(it->path().parent_path() / alvo, ec);
    if (ec || (real != raiz && real.string().rfind(prefixo, 0) != 0)) return false;
  }
  return !ec;
}

Feito desempacotar(std::string_view dados, const fs::path& destino) {
  auto a = abrirArquivo(dados);
  if (!a) return Falha{"pacote ilegível"};
  std::unique_ptr<archive, LiberarEscrita> w(archive_write_disk_new());
  // Restores times and permissions, and asks libarchive itself to refuse ".." paths and writes
  // through symbolic links.
  archive_write_disk_set_options(w.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                              ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  archive_entry* e = nullptr;
  int r;
  while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
    auto nome = nomeSeguro(archive_entry_pathname(e));
    if (!nome) return Falha{"pacote com caminho inseguro"};
    if (nome->empty()) continue;  // the archive's own root
    if (archive_entry_filetype(e) == AE_IFLNK && !ligacaoDentro(*nome, archive_entry_symlink(e)))
      return Falha{"pacote com ligação para fora da pasta"};
    // A package is outside input even when signed: no set-user-id, set-group-id or sticky bits.
    archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
    // Each entry is rewritten to an absolute path under destino, which is why the caller makes
    // destino free of symbolic links.
    archive_entry_set_pathname(e, (destino / *nome).c_str());
    // Hard-link targets are archive names too, so they get the same checks and the same rewriting.
    if (const char* ligacao = archive_entry_hardlink(e)) {
      auto alvo = nomeSeguro(ligacao);
      if (!alvo || alvo->empty()) return Falha{"pacote com caminho inseguro"};
      archive_entry_set_hardlink(e, (destino / *alvo).c_str());
    }
    if (archive_write_header(w.get(), e) != ARCHIVE_OK) return Falha{"falha ao desempacotar o pacote"};
    // Entries of size zero, such as directories and links, carry no data to copy.
    if (archive_entry_size(e) > 0) {
      const void* bloco;
      size_t n;
      la_int64_t pos;
      int rb;
      while ((rb = archive_read_data_block(a.get(), &bloco, &n, &pos)) == ARCHIVE_OK)
        if (archive_write_data_block(w.get(), bloco, n, pos) != ARCHIVE_OK)
          return Falha{"falha ao desempacotar o pacote"};
      // Anything but a clean end of the entry's data, such as a truncated archive, fails.
      if (rb != ARCHIVE_EOF) return Falha{"pacote corrompido"};
    }
    if (archive_write_finish_entry(w.get()) != ARCHIVE_OK) return Falha{"falha ao desempacotar o pacote"};
  }
  if (r != ARCHIVE_EOF) return Falha{"pacote corrompido"};
  if (archive_write_close(w.get()) != ARCHIVE_OK) return Falha{"falha ao desempacotar o pacote"};
  // Runs after close, once every link exists on disk and can be resolved.
  if (!ligacoesFicamDentro(destino)) return Falha{"pacote com ligação para fora da pasta"};
  return feito();
}

// The one regular file named like the executable (or the only regular file)
// of an archive meant for a single-executable installation.
Ou<std::string> executavelDoArquivo(std::string_view dados, const std::string& nome) {
  auto a = abrirArquivo(dados);
  if (!a) return Falha{"pacote ilegível"};
  // achado is the file whose base name matches; unico is the last regular file read, used only
  // when it was the only one.
  std::optional<std::string> achado, unico;
  int regulares = 0;
  archive_entry* e = nullptr;
  int r;
  while ((r = archive_read_next_header(a.get(), &e)) == ARCHIVE_OK) {
    if (archive_entry_filetype(e) != AE_IFREG) continue;
    ++regulares;
    std::string conteudo;
    char buf[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buf, sizeof buf)) > 0) conteudo.append(buf, static_cast<size_t>(n));
    if (n < 0) return Falha{"pacote corrompido"};
    const char* p = archive_entry_pathname(e);
    if (p && fs::path(p).filename() == nome) achado = conteudo;
    unico = std::move(conteudo);
  }
  if (r != ARCHIVE_EOF) return Falha{"pacote corrompido"};
  // A name match wins even when there are several regular files.
  if (achado) return *achado;
  if (regulares == 1) return *unico;
  return Falha{"pacote sem o executável"};
}

// Reads errno when called, which is why callers build the cause before close or unlink can change
// it.
std::string causaSistema(const char* oque) { return std::string(oque) + " (" + std::strerror(errno) + ")"; }

// Writes `conteudo` beside `alvo` with `modo`, then renames it over `alvo`.
Feito substituirArquivo(const fs::path& alvo, std::string_view conteudo, mode_t modo) {
  std::string modelo = modeloIrmao(alvo, "novo");
  // mkstemp fills in XXXXXX in place and creates the file exclusively, so the temporary name is
  // unique beside the target.
  const int fd = ::mkstemp(modelo.data());
  if (fd < 0) return Falha{causaSistema("não foi possível criar o arquivo novo")};
  const fs::path temp = modelo;
  size_t escrito = 0;
  while (escrito < conteudo.size()) {
    const ssize_t n = ::write(fd, conteudo.data() + escrito, conteudo.size() - escrito);
    // An interrupted write is retried; a result of 0 counts as failure instead of looping forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const auto causa = causaSistema("falha ao gravar o programa novo");
      ::close(fd);
      ::unlink(temp.c_str());
      return Falha{causa};
    }
    escrito += static_cast<size_t>(n);
  }
  // Mode and data are settled before the rename, so the target is never replaced by a partial or
  // non-executable file.
  if (::fchmod(fd, modo) != 0 || ::fsync(fd) != 0) {
    const auto causa = causaSistema("falha ao gravar o programa novo");
    ::close(fd);
    ::unlink(temp.c_str());
    return Falha{causa};
  }
  ::close(fd);
  // The rename replaces the target in one step; until it succeeds the old executable stays in
  // place.
  if (::rename(temp.c_str(), alvo.c_str()) != 0) {
    const auto causa = causaSistema("falha ao trocar o programa");
    ::unlink(temp.c_str());
    return Falha{causa};
  }
  return feito();
}

Feito instalarExecutavel(const fs::path& exe, std::string_view pacote) {
  std::string deArquivo;
  std::string_view novo = pacote;
  // An archive is searched only when the package does not itself start like an executable.
  if (!ehExecutavel(pacote) && ehArquivo(pacote)) {
    auto r = executavelDoArquivo(pacote, exe.filename().string());
    if (!r.ok()) return Falha{r.causa()};
    deArquivo = std::move(r.valor());
    novo = deArquivo;
  }
  if (!ehExecutavel(novo)) return Falha{"o pacote não traz um executável"};
  struct stat st {};
  // Keeps the old file's permission bits, or 0755 when it cannot be read; owner execute is added
  // either way.
  const mode_t modo = ::stat(exe.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  return substituirArquivo(exe, novo, modo | S_IXUSR);
}

Feito instalarPasta(const fs::path& pasta, const fs::path& exe, std::string_view pacote) {
  if (!ehArquivo(pacote)) {
    // A bare executable updates only the executable inside the folder.
    return instalarExecutavel(exe, pacote);
  }
  std::string modelo = modeloIrmao(pasta, "novo");
  // mkdtemp fills in the name in place and creates the directory; it is opened up to 0755 below.
  if (!::mkdtemp(modelo.data())) return Falha{causaSistema("não foi possível criar a pasta nova")};
  // No symbolic links in the prefix: extraction refuses to write through them.
  std::error_code ec;
  fs::path nova = fs::canonical(modelo, ec);
  // If canonicalisation fails, the template path is used as it is.
  if (ec) nova = modelo;
  ::chmod(nova.c_str(), 0755);

  if (auto r = desempacotar(pacote, nova); !r.ok()) {
    removerSemFalhar(nova);
    return r;
  }
  // The new folder must hold a startable program before it replaces the old one.
  const fs::path exeNovo = nova / exe.lexically_relative(pasta);
  struct stat st {};
  if (::stat(exeNovo.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IXUSR)) {
    removerSemFalhar(nova);
    return Falha{"o pacote não traz o executável do programa"};
  }
  // Creates the marker if the package lacks it, so the swapped-in folder is still detected as a
  // folder installation.
  if (!fs::exists(nova / kMarcaPasta)) std::ofstream(nova / kMarcaPasta).flush();
  ::sync();

  // One atomic swap; the old folder ends under the new folder's temporary name.
  if (::renameat2(AT_FDCWD, nova.c_str(), AT_FDCWD, pasta.c_str(), RENAME_EXCHANGE) == 0) {
    // After the exchange, the path in nova holds the old folder, which is removed here.
    removerSemFalhar(nova);
    return feito();
  }
  // EINVAL and ENOSYS mean the exchange is unavailable here; any other error aborts.
  if (errno != EINVAL && errno != ENOSYS) {
    const auto causa = causaSistema("falha ao trocar a pasta de instalação");
    removerSemFalhar(nova);
    return Falha{causa};
  }
  // Filesystems without an exchange: two renames, undone if the second fails.
  std::string modeloAntiga = modeloIrmao(pasta, "antiga");
  // mkdtemp picks a unique name and rmdir frees it again, so the old folder can be renamed to that
  // name.
  if (!::mkdtemp(modeloAntiga.data()) || ::rmdir(modeloAntiga.c_str()) != 0 ||
      ::rename(pasta.c_str(), modeloAntiga.c_str()) != 0) {
    const auto causa = causaSistema("falha ao trocar a pasta de instalação");
    removerSemFalhar(nova);
    return Falha{causa};
  }
  // If moving the new folder in fails, the old folder is renamed back to its place.
  if (::rename(nova.c_str(), pasta.c_str()) != 0) {
    const auto causa = causaSistema("falha ao trocar a pasta de instalação");
    ::rename(modeloAntiga.c_str(), pasta.c_str());
    removerSemFalhar(nova);
    return Falha{causa};
  }
  removerSemFalhar(modeloAntiga);
  return feito();
}

}  // namespace

Instalacao detectarInstalacao(const fs::path& executavel) {
  Instalacao i{executavel, std::nullopt};
  std::error_code ec;
  // Only a regular marker file in the executable's directory makes this a folder installation.
  if (fs::is_regular_file(executavel.parent_path() / kMarcaPasta, ec)) i.pasta = executavel.parent_path();
  return i;
}

Feito conferirGravavel(const Instalacao& inst) {
  if (gerenciadaPeloSistema(inst.executavel))
    return Falha{"instalação gerenciada pelo sistema de pacotes; atualize por ele"};
  // A folder needs both itself and its parent writable, the parent for the swap; a lone executable
  // needs only its directory.
  const fs::path alvo = inst.pasta ? *inst.pasta : inst.executavel;
  if (!gravavel(alvo.parent_path()) || (inst.pasta && !gravavel(*inst.pasta)))
    return Falha{"pasta de instalação sem permissão de escrita"};
  return feito();
}

Feito instalarPacote(const Instalacao& inst, std::string_view pacote) {
  // Checked again at install time, not only before the download.
  if (auto g = conferirGravavel(inst); !g.ok()) return g;
  if (inst.pasta) return instalarPasta(*inst.pasta, inst.executavel, pacote);
  return instalarExecutavel(inst.executavel, pacote);
}

fs::path executavelAtual() {
  // The static is set on the first call and never changes after it; the path is empty when
  // /proc/self/exe cannot be read.
  static const fs::path caminho = [] {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
  }();
  return caminho;
}

Feito reexecutar(const fs::path& executavel) {
  std::vector<std::string> args;
  {
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string a;
    while (std::getline(f, a, '\0')) args.push_back(a);
  }
  // If the command line could not be read, the new program gets only its own path as argv[0].
  if (args.empty()) args.push_back(executavel.string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // Descriptors (window system, web view processes, connections) must not
  // leak into the new program.
  if (DIR* d = ::opendir("/proc/self/fd")) {
    // The directory's own descriptor is skipped; it is closed right after the loop.
    const int proprio = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
      // atoi gives 0 for "." and "..", which the fd > 2 test skips, as it does stdin, stdout and
      // stderr, which stay inherited.
      const int fd = std::atoi(e->d_name);
      if (fd > 2 && fd != proprio) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    ::closedir(d);
  }
  // Flushes stdio buffers, which execv would otherwise discard.
  std::fflush(nullptr);
  ::execv(executavel.c_str(), argv.data());
  // Reached only when execv failed, with errno still holding the reason.
  return Falha{causaSistema("não foi possível reiniciar")};
}

}  // namespace velunda::vorta
