// The update component and the check task against real pieces: keys and
// signatures from the `minisign` tool, a local HTTPS server, real folders.
#include "atualizacao/atualizacao.hpp"
#include "atualizacao_apoio.hpp"
#include "servidor_teste.hpp"
#include "comandos/comandos.hpp"
#include "lib/estado.hpp"
#include "vorta/atualizador.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

using namespace velunda;
using namespace velunda::vorta;
namespace fs = std::filesystem;
using apoio::gravar;
using apoio::ler;

namespace {

// ---------------------------------------------------------------- versions

TEST(VersaoSemantica, OrdemDePrecedencia) {
  // Each case gives the sign expected from compararVersoes(a, b): -1 if a comes first, 0 if equal,
  // 1 if a comes later. Together the cases cover several ordering rules: a leading "v" is
  // accepted, build metadata after "+" is ignored, numbers are compared as numbers (beta.2 before
  // beta.11, 2.0.0 before 10.0.0), a pre-release comes before its release, and a numeric
  // identifier comes before an alphanumeric one (alpha.1 before alpha.beta).
  struct Caso {
    const char *a, *b;
    int sinal;
  } casos[] = {
      {"0.2.1", "0.3.0", -1},
      {"0.10.0", "0.9.9", 1},
      {"1.0.0", "1.0.0", 0},
      {"v1.2.3", "1.2.3", 0},
      {"1.0.0+build.7", "1.0.0", 0},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0", -1},
      {"2.0.0", "10.0.0", -1},
  };
  // Each pair is checked in both orders, so the comparison must also be antisymmetric: swapping
  // the arguments must flip the sign.
  for (const auto& c : casos) {
    auto a = lerVersao(c.a), b = lerVersao(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    const int r = compararVersoes(*a, *b);
    // (r > 0) - (r < 0) reduces any result to -1, 0 or 1. For example, r = 7 gives 1 - 0 = 1. So
    // only the sign of compararVersoes counts, not its size.
    EXPECT_EQ((r > 0) - (r < 0), c.sinal) << c.a << " vs " << c.b;
    EXPECT_EQ(-((r > 0) - (r < 0)), [&] {
      int s = compararVersoes(*b, *a);
      return (s > 0) - (s < 0);
    }()) << c.a;
  }
  // Strings lerVersao must refuse: empty input, two or four parts, a leading zero in a number
  // part, a non-digit part, an empty pre-release or build after "-" or "+", a numeric pre-release
  // with a leading zero, and an empty part between dots.
  for (const char* ruim : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "1..2"})
    EXPECT_FALSE(lerVersao(ruim)) << ruim;
}

// ---------------------------------------------------------------- shared set-up

struct Ambiente {
  // Members are built in declaration order, so the temporary folder exists before the two key
  // pairs and the server, which all take *pasta.
  apoio::PastaTemp pasta;
  apoio::Chaves chave{*pasta, "boa"};
  apoio::Chaves outra{*pasta, "outra"};
  apoio::Servidor servidor{*pasta};
  // Built in the constructor body, after servidor, because the client needs the server's
  // certificate path.
  std::shared_ptr<ClienteHttp> http;

  // The client trusts only the test server's certificate, with system roots off. It allows 3 s to
  // connect and 20 s per request, so every fetch in these tests goes to the local HTTPS server.
  Ambiente() {
    ConfigHttp c;
    c.userAgent = "VelundaDesktop/teste";
    c.casExtras = {servidor.certificado().string()};
    c.raizesDoSistema = false;
    c.tempoConexao = std::chrono::milliseconds(3000);
    c.tempoTotal = std::chrono::milliseconds(20000);
    http = std::make_shared<ClienteHttp>(c);
  }
};

Ambiente& ambiente() {
  // Allocated once and never deleted. Its destructor never runs, so every test in the process
  // shares the same keys and server, and they stay up until exit.
  static Ambiente* a = new Ambiente();  // lives until exit, with its server
  return *a;
}

// Snapshot of a tree: each path relative to raiz maps to the file's bytes, or to "<pasta>" for
// anything that is not a regular file. Comparing two snapshots shows any file added, removed or
// changed. Mode bits are not recorded.
std::map<std::string, std::string> fotografar(const fs::path& raiz) {
  std::map<std::string, std::string> m;
  for (auto& e : fs::recursive_directory_iterator(raiz))
    m[fs::relative(e.path(), raiz).string()] = e.is_regular_file() ? ler(e.path()) : "<pasta>";
  return m;
}

// A tar (ustar) holding one entry with a name of our choosing.
std::string tarCom(const std::string& nome, const std::string& conteudo) {
  // A single 512-byte ustar header, all NUL. The name is copied to offset 0 with no length check,
  // so names must fit the 100-byte field.
  std::string h(512, '\0');
  std::copy(nome.begin(), nome.end(), h.begin());
  // Writes v as len-1 zero-padded octal digits at pos, filling from the right, and leaves the
  // field's last byte as it was. Example: octal(100, 8, 0644) puts "0000644" in bytes 100..106 and
  // keeps byte 107 NUL.
  auto octal = [&](size_t pos, size_t len, unsigned long v) {
    std::string s(len - 1, '0');
    for (size_t i = len - 1; i-- > 0; v >>= 3) s[i] = char('0' + (v & 7));
    std::copy(s.begin(), s.end(), h.begin() + pos);
  };
  // Standard ustar offsets: mode at 100, uid at 108, gid at 116, size at 124, mtime at 136. Type
  // flag '0' at 156 marks a regular file.
  octal(100, 8, 0644);
  octal(108, 8, 0);
  octal(116, 8, 0);
  octal(124, 12, conteudo.size());
  octal(136, 12, 0);
  h[156] = '0';
  std::string magic = "ustar\00000";
  std::copy(magic.begin(), magic.end(), h.begin() + 257);
  // The checksum is the byte sum of the header with its own eight-byte field counted as spaces. It
  // is written as six octal digits, and the two spaces left by the fill follow them.
  std::fill(h.begin() + 148, h.begin() + 156, ' ');
  unsigned long soma = 0;
  for (unsigned char c : h) soma += c;
  octal(148, 7, soma);
  std::string corpo = conteudo;
  // The body is rounded up to whole 512-byte blocks: 1 byte becomes 512, 513 becomes 1024, 0 stays
  // 0. The two zero blocks appended after it end the archive.
  corpo.resize((conteudo.size() + 511) / 512 * 512, '\0');
  return h + corpo + std::string(1024, '\0');
}

// A .tar.gz written by libarchive. For a link, `conteudo` is its target.
// Entries are owned by the running user, so nothing but the installer stands
// between their mode bits and the disk.
struct Entrada {
  std::string nome;
  // An AE_IF* file type from libarchive: AE_IFREG, AE_IFDIR or AE_IFLNK in these tests.
  mode_t tipo;
  // Permission bits, including set-user-id, set-group-id and sticky, stored in the entry as given.
  int modo;
  std::string conteudo;
};
// Builds the gzip-compressed archive in memory. Library failures surface only as EXPECT failures,
// and the possibly broken bytes are still returned.
std::string tarGz(const std::vector<Entrada>& entradas) {
  std::string out;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  // The write callback receives &out as its client data. It appends each block and reports all n
  // bytes as written, so libarchive never retries.
  auto escrever = [](archive*, void* d, const void* b, size_t n) -> la_ssize_t {
    static_cast<std::string*>(d)->append(static_cast<const char*>(b), n);
    return static_cast<la_ssize_t>(n);
  };
  EXPECT_EQ(archive_write_open(a, &out, nullptr, escrever, nullptr), ARCHIVE_OK);
  for (const auto& x : entradas) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, x.nome.c_str());
    archive_entry_set_filetype(e, x.tipo);
    // Stored exactly as given, so the package can carry bits such as 04755 or 01777 that the
    // installer must strip.
    archive_entry_set_perm(e, x.modo);
    archive_entry_set_uid(e, ::getuid());
    archive_entry_set_gid(e, ::getgid());
    if (x.tipo == AE_IFLNK) archive_entry_set_symlink(e, x.conteudo.c_str());
    // Only regular files get a size and data. Directories and links have none, and a link's target
    // goes in the symlink field instead.
    if (x.tipo == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(x.conteudo.size()));
    EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << x.nome;
    if (x.tipo == AE_IFREG) archive_write_data(a, x.conteudo.data(), x.conteudo.size());
    archive_entry_free(e);
  }
  // Closing flushes the gzip trailer into out. The bytes would be incomplete if out were read
  // before this.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// An installed program (folder with the marker, an executable and a resource)
// and a signed package of a newer version on the local server.
struct Cenario {
  // raiz holds the installed folder "app", the newer tree "novo" and the packed archive, all
  // removed with the temporary folder.
  apoio::PastaTemp raiz;
  fs::path app, exe;
  std::string pacote, assinatura, nomePacote;
  // Unique per scenario, taken from contador. Routes on the one shared server therefore never
  // collide between scenarios in the same process.
  int id;
  static inline int contador = 0;

  Cenario() {
    auto& amb = ambiente();
    app = *raiz / "app";
    exe = app / "velunda";
    // The installed program prints 0.2.1 and has mode 0750. The empty kMarcaPasta file is what
    // makes detectarInstalacao report a folder installation here, as the installation tests check.
    fs::create_directories(app / "recursos");
    gravar(exe, "#!/bin/sh\necho 0.2.1\n");
    fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    gravar(app / kMarcaPasta, "");
    gravar(app / "recursos" / "velho.txt", "velho");

    // The newer tree differs in one resource: novo.txt replaces velho.txt. After an install, the
    // old file's absence shows the whole folder was replaced.
    const fs::path novo = *raiz / "novo";
    fs::create_directories(novo / "recursos");
    gravar(novo / "velunda", "#!/bin/sh\necho 0.3.0\n");
    fs::permissions(novo / "velunda", fs::perms::owner_all);
    gravar(novo / kMarcaPasta, "");
    gravar(novo / "recursos" / "novo.txt", "novo");
    const fs::path tgz = *raiz / "pacote.tar.gz";
    // The system tar packs from inside novo, so entry names are relative to the installation
    // folder.
    apoio::rodar({"tar", "-czf", tgz.string(), "-C", novo.string(), "."});
    pacote = ler(tgz);
    // Signed with the good key, in the non-legacy form (the false argument, as the Minisign tests
    // show). The trusted comment names the same version the manifest will offer.
    assinatura = amb.chave.assinar(tgz, false, "velunda 0.3.0");
    id = ++contador;
    nomePacote = "/pacote-" + std::to_string(id) + ".tar.gz";
    // Published at once, so a new scenario already offers 0.3.0 until a test calls publicar again.
    publicar("0.3.0", pacote, assinatura);
  }

  // Replaces both of this scenario's routes. An explicit url lets the manifest point somewhere
  // other than the package route, which still serves bytes. The manifest lists only the current
  // platform.
  void publicar(const std::string& versao, const std::string& bytes, const std::string& sig, std::string url = "") {
    auto& amb = ambiente();
    // nomePacote without its leading '/' is appended to origem(), giving the same path as the
    // package route.
    if (url.empty()) url = amb.servidor.origem() + nomePacote.substr(1);
    Json m = {{"version", versao},
              {"notes", "correções"},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"platforms", {{plataformaAtual(), {{"url", url}, {"signature", sig}}}}}};
    amb.servidor.rota(manifesto(), {200, m.dump()});
    amb.servidor.rota(nomePacote, {200, bytes});
  }
  std::string manifesto() const { return "/download/latest-" + std::to_string(id) + ".json"; }

  // Configuration for the installed program: this scenario's manifest, the good public key,
  // current version 0.2.1 and the executable in app.
  ConfigAtualizador config() const {
    ConfigAtualizador c;
    c.manifesto = ambiente().servidor.origem() + manifesto().substr(1);
    c.chavePublica = ambiente().chave.base64Publica();
    c.versaoAtual = "0.2.1";
    c.executavel = exe;
    return c;
  }
};

// Waits by hand: each wait is recorded and returns when the test says so.
class TemporizadorManual final : public atualizacao::Temporizador {
 public:
  // Records the requested duration in seconds and wakes aguardarPedido. It then blocks until
  // avancar has been called at least as many times as waits were requested, or until parar. It
  // returns false only after parar, which tells the task to end. Example: on the second wait, it
  // returns once liberados_ reaches 2.
  bool esperar(std::chrono::seconds d) override {
    std::unique_lock l(mu_);
    pedidos_.push_back(d.count());
    cv_.notify_all();
    cv_.wait(l, [&] { return parado_ || liberados_ >= pedidos_.size(); });
    return !parado_;
  }
  // The stop flag is never cleared, so every current and later wait returns false at once.
  void parar() override {
    std::lock_guard l(mu_);
    parado_ = true;
    cv_.notify_all();
  }
  // Waits until the task asked for its n-th wait.
  void aguardarPedido(size_t n) {
    // Waits on the same condition variable that esperar notifies, so the test wakes as soon as the
    // task's n-th request is recorded.
    std::unique_lock l(mu_);
    cv_.wait(l, [&] { return pedidos_.size() >= n; });
  }
  // Releases one wait. The count adds up, so a call made before the task asks pre-releases its
  // next wait.
  void avancar() {
    std::lock_guard l(mu_);
    ++liberados_;
    cv_.notify_all();
  }
  // Copied under the lock, because the task thread may be appending at the same time.
  std::vector<long> pedidos() {
    std::lock_guard l(mu_);
    return std::vector<long>(pedidos_.begin(), pedidos_.end());
  }

 private:
  // Guards pedidos_, liberados_ and parado_, which are shared by the task thread and the test
  // thread.
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<long> pedidos_;
  size_t liberados_ = 0;
  bool parado_ = false;
};

struct Tarefa {
  // Held through shared_ptrs so the component can keep the timer, and the log callback keeps the
  // lines and their mutex alive by its captured copies.
  std::shared_ptr<TemporizadorManual> tempo = std::make_shared<TemporizadorManual>();
  std::shared_ptr<std::vector<std::string>> linhas = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> mu = std::make_shared<std::mutex>();
  // Declared last, so it is destroyed first, before the timer and log it uses. A later test relies
  // on destroying it to join the task.
  std::unique_ptr<atualizacao::Atualizacao> atualizacao;

  explicit Tarefa(ConfigAtualizador c) {
    auto comp = std::make_shared<Atualizador>(std::move(c), buscadorHttp(ambiente().http));
    // The callback can run on the task's thread, so appends take mu, the same mutex log() takes to
    // copy the lines.
    atualizacao = std::make_unique<atualizacao::Atualizacao>(comp, tempo, [l = linhas, m = mu](const std::string& s) {
      std::lock_guard g(*m);
      l->push_back(s);
    });
  }
  std::vector<std::string> log() {
    std::lock_guard g(*mu);
    return *linhas;
  }
};

// Compact JSON of the status. Tests compare it as a whole string, such as {"estado":"nada"}, so
// any extra field would make them fail.
std::string estado(const atualizacao::Atualizacao& a) { return a.status().json().dump(); }

// ---------------------------------------------------------------- Minisign

TEST(Minisign, ChavePublicaNasTresFormas) {
  // The same key in three forms: the Base64 line alone, the full text with its comment line, and
  // the line after the first newline. All must parse to the same key and id.
  auto& amb = ambiente();
  const std::string b64 = amb.chave.base64Publica();
  EXPECT_EQ(b64.size(), 152u);
  auto a = lerChaveMinisign(b64), b = lerChaveMinisign(amb.chave.textoPublico);
  auto linha = amb.chave.textoPublico.substr(amb.chave.textoPublico.find('\n') + 1);
  auto c = lerChaveMinisign(linha);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(a.valor().publica, b.valor().publica);
  EXPECT_EQ(a.valor().id, c.valor().id);
  // An empty key is reported as not configured. A Base64 string that does not hold a key is
  // reported as invalid.
  EXPECT_EQ(lerChaveMinisign("").causa(), "chave pública de atualização não configurada");
  EXPECT_EQ(lerChaveMinisign("bm90IGEga2V5").causa(), "chave pública de atualização inválida");
}

TEST(Minisign, FormasAceitasERecusadas) {
  auto& amb = ambiente();
  apoio::PastaTemp p;
  const std::string dados = "conteúdo do pacote\n" + std::string(4096, 'x');
  gravar(p / "pacote", dados);
  const std::string prehash = amb.chave.assinar(p / "pacote");
  const std::string legado = amb.chave.assinar(p / "pacote", true);
  const std::string deOutra = amb.outra.assinar(p / "pacote");
  const auto chave = lerChaveMinisign(amb.chave.base64Publica()).valor();

  // Both helpers use 0-based line numbers in minisign's four-line layout: untrusted comment,
  // signature, trusted comment, global signature. trocarLinha replaces line n but keeps its
  // newline; linha returns line n without it.
  auto trocarLinha = [](std::string sig, int n, std::string nova) {
    size_t ini = 0;
    for (int i = 0; i < n; ++i) ini = sig.find('\n', ini) + 1;
    return sig.replace(ini, sig.find('\n', ini) - ini, nova);
  };
  auto linha = [](const std::string& sig, int n) {
    size_t ini = 0;
    for (int i = 0; i < n; ++i) ini = sig.find('\n', ini) + 1;
    return sig.substr(ini, sig.find('\n', ini) - ini);
  };
  std::string sigLinha = linha(prehash, 1);
  std::string alterada = sigLinha;
  // Flips the character at index 20 of the signature line: 'A' becomes 'B' and anything else
  // becomes 'A', so the line always changes.
  alterada[20] = alterada[20] == 'A' ? 'B' : 'A';

  struct Caso {
    const char* nome;
    std::string dados, assinatura;
    // When falha is null, verification must succeed and return the trusted comment. Otherwise it
    // must fail with exactly that cause.
    const char* falha;  // nullptr = verifies
  } casos[] = {
      {"pre-hash (ED)", dados, prehash, nullptr},
      {"legado (Ed)", dados, legado, nullptr},
      {"em Base64", dados, apoio::base64(prehash), nullptr},
      {"pacote adulterado", dados + "!", prehash, "assinatura do pacote não confere"},
      {"legado adulterado", "X" + dados.substr(1), legado, "assinatura do pacote não confere"},
      {"outra chave", dados, deOutra, "assinatura feita com outra chave"},
      {"truncada", dados, prehash.substr(0, prehash.size() / 2), "assinatura ilegível"},
      {"vazia", dados, "", "assinatura ilegível"},
      {"Base64 estragado", dados, "%%%" + apoio::base64(prehash), "assinatura ilegível"},
      {"assinatura alterada", dados, trocarLinha(prehash, 1, alterada), nullptr},
      {"comentário confiável alterado", dados, trocarLinha(prehash, 2, "trusted comment: outra versao"),
       "comentário confiável da assinatura não confere"},
      {"assinatura global trocada", dados, trocarLinha(prehash, 3, linha(legado, 3)),
       "comentário confiável da assinatura não confere"},
  };
  for (const auto& c : casos) {
    auto r = verificarMinisign(chave, c.dados, c.assinatura);
    if (std::string(c.nome) == "assinatura alterada") {
      // Only failure is required here. Which check rejects it depends on where index 20 falls once
      // the line is decoded.
      EXPECT_FALSE(r.ok()) << c.nome;  // key id or signature bytes no longer match
      continue;
    }
    if (!c.falha) {
      EXPECT_TRUE(r.ok()) << c.nome << ": " << (r.ok() ? "" : r.causa());
      if (r.ok()) {
        // assinar without a comment argument signs with "versao teste", and a successful check
        // returns it.
        EXPECT_EQ(r.valor(), "versao teste") << c.nome;  // the trusted comment
      }
    } else
      EXPECT_EQ(r.ok() ? "verificou" : r.causa(), c.falha) << c.nome;
  }
}

// versaoAssinada takes the version only from a comment that starts with exactly "velunda", then a
// space or tab, then a full version with an optional "v". Later words are allowed. Capital
// letters, a hyphen join, a two-part version and minisign's default timestamp/file comment give no
// version.
TEST(Minisign, VersaoDoComentarioConfiavel) {
  struct Caso {
    const char* comentario;
    const char* versao;  // nullptr = names none
  } casos[] = {
      {"velunda 0.3.0", "0.3.0"},
      {"velunda v0.3.0", "0.3.0"},
      {"velunda 1.0.0-rc.1 linux-x86_64", "1.0.0-rc.1"},
      {"velunda\t0.3.0", "0.3.0"},
      {"velunda", nullptr},
      {"velunda 0.3", nullptr},
      {"velunda-0.3.0", nullptr},
      {"Velunda 0.3.0", nullptr},
      {"outro 0.3.0", nullptr},
      {"timestamp:1765800000\tfile:velunda-0.3.0-linux-x86_64.tar.gz\thashed", nullptr},
      {"", nullptr},
  };
  for (const auto& c : casos) {
    auto v = versaoAssinada(c.comentario);
    EXPECT_EQ(v.has_value(), c.versao != nullptr) << c.comentario;
    if (v && c.versao) {
      // Compared through compararVersoes, since "v0.3.0" must count as equal to "0.3.0".
      EXPECT_EQ(compararVersoes(*v, *lerVersao(c.versao)), 0) << c.comentario;
    }
  }
}

// ---------------------------------------------------------------- manifest

TEST(Manifesto, OfertaParaEstaPlataforma) {
  // Relative package URLs are resolved against this address.
  const std::string base = "https://localhost:8443/download/latest.json";
  const std::string plat = "linux-x86_64";
  auto manifesto = [](const std::string& versao, Json plataformas) {
    return Json{{"version", versao}, {"platforms", plataformas}}.dump();
  };
  Json entrada = {{plat, {{"url", "https://cdn.example/v.tar.gz"}, {"signature", "sig"}}}};

  // The result is ok holding an empty offer when nothing applies, and an error cause only when the
  // manifest is malformed.
  auto nova = lerManifesto(manifesto("0.3.0", entrada), "0.2.1", plat, base);
  ASSERT_TRUE(nova.ok());
  ASSERT_TRUE(nova.valor());
  EXPECT_EQ(nova.valor()->versao, "0.3.0");
  EXPECT_EQ(nova.valor()->url, "https://cdn.example/v.tar.gz");
  EXPECT_EQ(nova.valor()->assinatura, "sig");

  // Equal, older, a pre-release of the current version, and the current version with build
  // metadata are none of them newer, so none gives an offer.
  for (const char* v : {"0.2.1", "0.2.0", "0.2.1-rc.1", "0.2.1+outra"}) {
    auto r = lerManifesto(manifesto(v, entrada), "0.2.1", plat, base);
    ASSERT_TRUE(r.ok()) << v;
    EXPECT_FALSE(r.valor()) << v;
  }
  // A manifest without an entry for the asked platform is not an error; it just has no offer.
  auto outraPlataforma = lerManifesto(manifesto("0.3.0", entrada), "0.2.1", "linux-aarch64", base);
  ASSERT_TRUE(outraPlataforma.ok());
  EXPECT_FALSE(outraPlataforma.valor());

  // Resolved against the manifest's folder: "pacotes/v.tar.gz" beside ".../download/latest.json"
  // becomes ".../download/pacotes/v.tar.gz".
  auto relativo = lerManifesto(manifesto("0.3.0", {{plat, {{"url", "pacotes/v.tar.gz"}, {"signature", "s"}}}}), "0.2.1",
                               plat, base);
  ASSERT_TRUE(relativo.ok() && relativo.valor());
  EXPECT_EQ(relativo.valor()->url, "https://localhost:8443/download/pacotes/v.tar.gz");

  struct Ruim {
    std::string texto;
    const char* causa;
  } ruins[] = {
      {"não é json", "manifesto ilegível"},
      {"[]", "manifesto ilegível"},
      {Json{{"platforms", entrada}}.dump(), "manifesto sem versão"},
      {manifesto("três", entrada), "versão inválida no manifesto"},
      {Json{{"version", "0.3.0"}}.dump(), "manifesto sem plataformas"},
      {manifesto("0.3.0", {{plat, {{"url", "https://x/p"}}}}), "manifesto sem endereço ou assinatura do pacote"},
      {manifesto("0.3.0", {{plat, {{"url", "http://x/p"}, {"signature", "s"}}}}),
       "endereço do pacote inválido no manifesto"},
  };
  for (const auto& r : ruins) {
    auto m = lerManifesto(r.texto, "0.2.1", plat, base);
    // An unexpected success prints as "aceito", so the mismatch is shown instead of reading the
    // cause of an ok result.
    EXPECT_EQ(m.ok() ? "aceito" : m.causa(), r.causa) << r.texto;
  }
}

// ---------------------------------------------------------------- installation

TEST(Instalacao, ExecutavelUnicoTrocadoComSeuModo) {
  apoio::PastaTemp p;
  const fs::path exe = p / "velunda";
  gravar(exe, "#!/bin/sh\necho velho\n");
  ::chmod(exe.c_str(), 0750);
  // A lone executable with no marker file beside it is a single-file installation.
  const auto inst = detectarInstalacao(exe);
  EXPECT_FALSE(inst.pasta);

  // Content starting with "\x7f" "ELF" is installed in place of the executable.
  auto r = instalarPacote(inst,
                          "\x7f"
                          "ELF nova versão");
  ASSERT_TRUE(r.ok()) << r.causa();
  EXPECT_EQ(ler(exe),
            "\x7f"
            "ELF nova versão");
  struct stat st {};
  ::stat(exe.c_str(), &st);
  // Masked with 07777 so special bits would also show. The replacement keeps the old file's 0750.
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  // Not a program: refused, nothing changes, nothing left beside it.
  auto ruim = instalarPacote(inst, "dados quaisquer");
  EXPECT_FALSE(ruim.ok());
  EXPECT_EQ(ler(exe),
            "\x7f"
            "ELF nova versão");
  // After the refusal the folder holds only the executable, so no temporary file from the refused
  // attempt remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(*p), fs::directory_iterator()), 1);
}

TEST(Instalacao, PacotesQueDeixamAPastaIntacta) {
  Cenario c;
  const auto antes = fotografar(c.app);
  // The scenario's marker makes this a folder installation, the case where whole packages are
  // unpacked.
  const auto inst = detectarInstalacao(c.exe);
  ASSERT_TRUE(inst.pasta);

  struct Caso {
    const char* nome;
    std::string pacote;
  } casos[] = {
      {"sem o executável", tarCom("recursos/outro.txt", "x")},
      {"caminho com ..", tarCom("../fora.txt", "x")},
      {"caminho absoluto", tarCom("/tmp/velunda-fora.txt", "x")},
      {"arquivo corrompido", c.pacote.substr(0, c.pacote.size() / 2)},
  };
  for (const auto& k : casos) {
    auto r = instalarPacote(inst, k.pacote);
    EXPECT_FALSE(r.ok()) << k.nome;
    // Every refusal must leave the installed tree identical and create nothing outside it, either
    // beside raiz or in /tmp.
    EXPECT_EQ(fotografar(c.app), antes) << k.nome;
    EXPECT_FALSE(fs::exists(*c.raiz / "fora.txt")) << k.nome;
    EXPECT_FALSE(fs::exists("/tmp/velunda-fora.txt")) << k.nome;
    // No half-made folder left beside the installation.
    for (auto& e : fs::directory_iterator(*c.raiz))
      EXPECT_EQ(e.path().filename().string().find(".app."), std::string::npos) << k.nome << " " << e.path();
  }
}

TEST(Instalacao, GerenciadaPeloSistemaNaoETocada) {
  // Paths under /usr count as managed by the system, including one that reaches /usr through
  // "/opt/..". A path in a temporary folder is accepted.
  for (const char* p : {"/usr/bin/velunda", "/usr/lib/velunda/velunda", "/opt/../usr/bin/velunda"}) {
    auto r = conferirGravavel(detectarInstalacao(p));
    EXPECT_EQ(r.ok() ? "aceita" : r.causa(), "instalação gerenciada pelo sistema de pacotes; atualize por ele") << p;
  }
  apoio::PastaTemp p;
  EXPECT_TRUE(conferirGravavel(detectarInstalacao(p / "velunda")).ok());
}

// ---------------------------------------------------------------- the check task

TEST(TarefaAtualizacao, PacoteBomInstalaEFicaPronta) {
  Cenario c;
  Tarefa t(c.config());
  auto& srv = ambiente().servidor;
  EXPECT_EQ(estado(*t.atualizacao), R"({"estado":"nada"})");

  Estado e;
  // Non-owning pointer with a no-op deleter: Estado can reach the task, while t alone still
  // destroys it.
  e.atualizacao = std::shared_ptr<atualizacao::Atualizacao>(t.atualizacao.get(), [](auto*) {});
  auto cmds = comandos::atualizacao();
  auto& status = cmds[0];
  auto& reiniciar = cmds[1];
  ASSERT_EQ(status.nome, "atualizacao_status");
  ASSERT_EQ(reiniciar.nome, "atualizacao_reiniciar");

  // The server holds back the package response, so the check is stopped mid-download.
  // esperarRetido returns once that request has arrived, and the status then reads "baixando" with
  // the offered version.
  srv.reter(c.nomePacote);
  auto rodada = std::async(std::launch::async, [&] { t.atualizacao->verificarAgora(); });
  srv.esperarRetido();
  EXPECT_EQ(status.corpo(e, {}, Json::object()).valor().dump(), R"({"estado":"baixando","versao":"0.3.0"})");
  // Asking for the restart while downloading answers null and changes nothing.
  auto r = reiniciar.corpo(e, {}, Json::object());
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.valor().is_null());
  // Lets the download finish. get() waits for verificarAgora to return and rethrows anything it
  // threw.
  srv.liberar();
  rodada.get();

  EXPECT_EQ(status.corpo(e, {}, Json::object()).valor().dump(), R"({"estado":"pronta","versao":"0.3.0"})");
  // A successful install writes no log line.
  EXPECT_TRUE(t.log().empty());
  // The whole folder was replaced: the new executable and resource are in place and the old
  // resource is gone.
  EXPECT_EQ(ler(c.exe), "#!/bin/sh\necho 0.3.0\n");
  EXPECT_TRUE(fs::exists(c.app / "recursos" / "novo.txt"));
  EXPECT_FALSE(fs::exists(c.app / "recursos" / "velho.txt"));
  for (auto& e : fs::directory_iterator(*c.raiz))  // nothing left beside the installation
    EXPECT_EQ(e.path().filename().string().rfind(".app.", 0), std::string::npos) << e.path();

  // Ready stays ready: no further checks.
  const int manifestos = srv.acessos(c.manifesto());
  t.atualizacao->verificarAgora();
  EXPECT_EQ(srv.acessos(c.manifesto()), manifestos);
  EXPECT_EQ(estado(*t.atualizacao), R"({"estado":"pronta","versao":"0.3.0"})");
}

TEST(TarefaAtualizacao, CadaFalhaDeixaNadaUmaLinhaEOProgramaIntacto) {
  auto& amb = ambiente();
  struct Caso {
    const char* nome;
    std::function<void(Cenario&, ConfigAtualizador&)> preparar;
    const char* causa;
    // Whether the package route must have been requested. Failures found before downloading (key,
    // install location, manifest, a package URL elsewhere) must leave it untouched.
    bool baixaPacote;
  } casos[] = {
      {"pacote adulterado", [](Cenario& c, auto&) { c.publicar("0.3.0", c.pacote + "x", c.assinatura); },
       "assinatura do pacote não confere", true},
      {"assinatura de outra chave",
       [&](Cenario& c, auto&) {
         apoio::gravar(*c.raiz / "p.tgz", c.pacote);
         c.publicar("0.3.0", c.pacote, amb.outra.assinar(*c.raiz / "p.tgz"));
       },
       "assinatura feita com outra chave", true},
      {"assinatura truncada", [](Cenario& c, auto&) { c.publicar("0.3.0", c.pacote, c.assinatura.substr(0, 100)); },
       "assinatura ilegível", true},
      {"assinatura ilegível", [](Cenario& c, auto&) { c.publicar("0.3.0", c.pacote, "não é uma assinatura"); },
       "assinatura ilegível", true},
      // A package signed for another version, offered as 0.3.0.
      {"assinado como versão mais velha",
       [&](Cenario& c, auto&) {
         apoio::gravar(*c.raiz / "p.tgz", c.pacote);
         c.publicar("0.3.0", c.pacote, amb.chave.assinar(*c.raiz / "p.tgz", false, "velunda 0.1.0"));
       },
       "versão assinada do pacote difere da versão do manifesto", true},
      {"assinado sem versão",
       [&](Cenario& c, auto&) {
         apoio::gravar(*c.raiz / "p.tgz", c.pacote);
         c.publicar("0.3.0", c.pacote, amb.chave.assinar(*c.raiz / "p.tgz", false, "versao teste"));
       },
       "versão assinada do pacote difere da versão do manifesto", true},
      {"manifesto sem servidor",
       [](Cenario&, ConfigAtualizador& cfg) { cfg.manifesto = "https://127.0.0.1:9/download/latest.json"; },
       "manifesto indisponível: sem conexão com o servidor", false},
      {"manifesto com erro",
       [&](Cenario& c, auto&) {
         amb.servidor.rota(c.manifesto(), {500, "erro"});
       },
       "manifesto indisponível: resposta HTTP 500", false},
      {"pacote 404",
       [&](Cenario& c, auto&) {
         // The manifest points at a path the server does not serve, so the scenario's own package
         // route is never requested.
         c.publicar("0.3.0", c.pacote, c.assinatura, amb.servidor.origem() + "nao-existe.tgz");
       },
       "pacote indisponível: resposta HTTP 404", false},
      {"pacote maior que o limite", [](Cenario&, ConfigAtualizador& cfg) { cfg.limitePacote = 64; },
       "pacote indisponível: maior que o permitido", true},
      {"sem chave pública", [](Cenario&, ConfigAtualizador& cfg) { cfg.chavePublica = ""; },
       "chave pública de atualização não configurada", false},
      {"instalação do sistema", [](Cenario&, ConfigAtualizador& cfg) { cfg.executavel = "/usr/bin/velunda-teste"; },
       "instalação gerenciada pelo sistema de pacotes; atualize por ele", false},
  };
  for (auto& k : casos) {
    // Each case gets a fresh scenario, with its own routes and folder. preparar edits the
    // published routes or the configuration copy before the task is built.
    Cenario c;
    auto cfg = c.config();
    k.preparar(c, cfg);
    const auto antes = fotografar(c.app);
    Tarefa t(cfg);
    t.atualizacao->verificarAgora();
    EXPECT_EQ(estado(*t.atualizacao), R"({"estado":"nada"})") << k.nome;
    // Exactly one log line per failure, made of the prefix "atualização: " and the cause.
    EXPECT_EQ(t.log(), std::vector<std::string>{std::string("atualização: ") + k.causa}) << k.nome;
    EXPECT_EQ(fotografar(c.app), antes) << k.nome;
    EXPECT_EQ(amb.servidor.acessos(c.nomePacote) > 0, k.baixaPacote) << k.nome;
  }
}

// A signed package is still outside input: links that leave the installation
// folder refuse the whole package; set-user-id, set-group-id and sticky bits
// never reach the disk. Links that stay inside are kept.
TEST(TarefaAtualizacao, LigacoesParaForaEBitsEspeciaisDoPacote) {
  auto& amb = ambiente();
  // Special bits on the executable (04755), the resources folder (01777) and a resource (02755),
  // plus a link kept inside the folder. The end of the test checks each arrives without its
  // special bit.
  const std::vector<Entrada> base = {
      {"velunda", AE_IFREG, 04755, "#!/bin/sh\necho 0.3.0\n"},
      {kMarcaPasta, AE_IFREG, 0644, ""},
      {"recursos", AE_IFDIR, 01777, ""},
      {"recursos/novo.txt", AE_IFREG, 02755, "novo"},
      {"lib", AE_IFDIR, 0755, ""},
      {"lib/atual", AE_IFLNK, 0777, "../recursos/novo.txt"},
  };
  // The libarchive output is signed with a trusted comment naming 0.3.0, so only its entries can
  // make the install fail.
  auto publicarCom = [&](Cenario& c, std::vector<Entrada> extra) {
    auto es = base;
    es.insert(es.end(), extra.begin(), extra.end());
    const std::string pacote = tarGz(es);
    gravar(*c.raiz / "p.tgz", pacote);
    c.publicar("0.3.0", pacote, amb.chave.assinar(*c.raiz / "p.tgz", false, "velunda 0.3.0"));
  };
  struct Caso {
    const char* nome;
    std::vector<Entrada> extra;
  } casos[] = {
      {"alvo absoluto", {{"recursos/senhas", AE_IFLNK, 0777, "/etc/passwd"}}},
      {"alvo que sobe para fora", {{"recursos/fora", AE_IFLNK, 0777, "../../fora.txt"}}},
      {"para fora por outra ligação", {{"a", AE_IFLNK, 0777, "."}, {"b", AE_IFLNK, 0777, "a/a/.."}}},
  };
  for (const auto& k : casos) {
    Cenario c;
    publicarCom(c, k.extra);
    const auto antes = fotografar(c.app);
    Tarefa t(c.config());
    t.atualizacao->verificarAgora();
    EXPECT_EQ(estado(*t.atualizacao), R"({"estado":"nada"})") << k.nome;
    EXPECT_EQ(t.log(), std::vector<std::string>{"atualização: pacote com ligação para fora da pasta"}) << k.nome;
    EXPECT_EQ(fotografar(c.app), antes) << k.nome;
    for (auto& e : fs::directory_iterator(*c.raiz))
      EXPECT_EQ(e.path().filename().string().rfind(".app.", 0), std::string::npos) << k.nome << " " << e.path();
  }

  Cenario c;
  publicarCom(c, {});
  Tarefa t(c.config());
  t.atualizacao->verificarAgora();
  ASSERT_EQ(estado(*t.atualizacao), R"({"estado":"pronta","versao":"0.3.0"})") << ::testing::PrintToString(t.log());
  // lstat does not follow links, and 07777 keeps special bits, so any set-id or sticky bit left on
  // disk would show here.
  auto modo = [](const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  };
  EXPECT_EQ(modo(c.exe), 0755u);
  EXPECT_EQ(modo(c.app / "recursos"), 0777u);
  EXPECT_EQ(modo(c.app / "recursos" / "novo.txt"), 0755u);
  // The inner link is kept as a link with its target unchanged, and reading through it gives the
  // new resource.
  EXPECT_EQ(fs::read_symlink(c.app / "lib" / "atual"), "../recursos/novo.txt");
  EXPECT_EQ(ler(c.app / "lib" / "atual"), "novo");
}

// However the offer reached the component, nothing that is not strictly
// newer than the running version is downloaded.
TEST(TarefaAtualizacao, SoVersaoEstritamenteMaisNova) {
  Cenario c;
  // Using the component directly skips the manifest, so the version check inside baixarVerificar
  // itself is tested.
  Atualizador a(c.config(), buscadorHttp(ambiente().http));
  const std::string url = ambiente().servidor.origem() + c.nomePacote.substr(1);
  for (const char* v : {"0.2.1", "0.2.0", "0.2.1-rc.1", "0.2.1+outra", "lixo"}) {
    auto r = a.baixarVerificar(Lancamento{v, url, c.assinatura});
    ASSERT_FALSE(r.ok()) << v;
    // Only the substring "vers" of the cause is required.
    EXPECT_NE(r.causa().find("vers"), std::string::npos) << v << ": " << r.causa();
  }
  // No request at all reached the package, so every refusal happened before downloading.
  EXPECT_EQ(ambiente().servidor.acessos(c.nomePacote), 0);
  EXPECT_TRUE(a.baixarVerificar(Lancamento{"0.3.0", url, c.assinatura}).ok());
}

// The package download has its own timeouts: a slow package that keeps
// coming installs even when it takes longer than the HTTP client's total
// timeout; one that stops coming fails after the stall timeout.
TEST(TarefaAtualizacao, DownloadLentoTemRegraPropria) {
  Cenario c;
  // Outlives the server: its stalled handler still writes from it until the server stops.
  const std::string pacote = c.pacote;
  teste::ServidorTeste srv;
  auto servir = [&](bool para) {
    // Each provider call pauses 300 ms and sends at most size/6 + 1 bytes. For a 600-byte package
    // that is 101 bytes per call, six calls and about 1.8 s, more than the client's 1 s total
    // timeout. The stalling variant waits 20 s after its first chunk.
    return [&, para](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content_provider(pacote.size(), "application/octet-stream",
                               [&, para](size_t desde, size_t, httplib::DataSink& sink) {
                                 if (para && desde > 0) srv.esperar(20'000);  // then nothing more
                                 srv.esperar(300);
                                 const size_t n = std::min<size_t>(pacote.size() - desde, pacote.size() / 6 + 1);
                                 return sink.write(pacote.data() + desde, n);
                               });
    };
  };
  srv.em("GET", "/lento.tar.gz", servir(false));
  srv.em("GET", "/parado.tar.gz", servir(true));

  ConfigHttp ch;
  // This server uses its own test certificate authority, not the shared server's certificate.
  ch.casExtras = {teste::Pki::principal().ca};
  ch.tempoTotal = std::chrono::milliseconds(1000);  // far less than the slow package takes
  auto http = std::make_shared<ClienteHttp>(ch);
  auto cfg = c.config();
  // The package gives up after 2 s without data, well before the stalled handler's 20 s.
  cfg.pacoteParado = std::chrono::seconds(2);

  Atualizador a(cfg, buscadorHttp(http));
  auto parado = a.baixarVerificar(Lancamento{"0.3.0", srv.url("/parado.tar.gz"), c.assinatura});
  ASSERT_FALSE(parado.ok());
  EXPECT_EQ(parado.causa(), "pacote indisponível: tempo esgotado");

  auto lento = a.baixarVerificar(Lancamento{"0.3.0", srv.url("/lento.tar.gz"), c.assinatura});
  ASSERT_TRUE(lento.ok()) << lento.causa();
  EXPECT_EQ(lento.valor(), pacote);
  // Ends the stalled handler's wait.
  srv.liberar();
}

TEST(TarefaAtualizacao, SemVersaoNovaNadaMuda) {
  Cenario c;
  // The offer equals the current version, so the check stops before downloading.
  c.publicar("0.2.1", c.pacote, c.assinatura);
  const auto antes = fotografar(c.app);
  Tarefa t(c.config());
  t.atualizacao->verificarAgora();
  EXPECT_EQ(estado(*t.atualizacao), R"({"estado":"nada"})");
  EXPECT_TRUE(t.log().empty());
  EXPECT_EQ(ambiente().servidor.acessos(c.nomePacote), 0);
  EXPECT_EQ(fotografar(c.app), antes);
}

TEST(TarefaAtualizacao, PastaSemPermissaoDeEscrita) {
  Cenario c;
  const auto antes = fotografar(c.app);
  // The check runs as an unprivileged user (root writes anywhere), in a child.
  ::chmod(c.app.c_str(), 0555);
  ::chmod(c.raiz->c_str(), 0555);
  // The server's certificate, where the unprivileged user can read it.
  apoio::PastaTemp publica;
  ::chmod(publica->c_str(), 0755);
  fs::copy_file(ambiente().servidor.certificado(), publica / "ca.crt");
  ::chmod((publica / "ca.crt").c_str(), 0644);
  // The check runs in a forked child. If running as root, the child switches to uid and gid 65534
  // or exits with 10. It exits 0 only if the phase is Nada and the single expected line was
  // logged. _exit skips the test framework's exit handlers in the child.
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    auto cfg = c.config();
    ConfigHttp ch;
    ch.raizesDoSistema = false;
    ch.casExtras = {(publica / "ca.crt").string()};
    auto comp = std::make_shared<Atualizador>(cfg, buscadorHttp(std::make_shared<ClienteHttp>(ch)));
    std::vector<std::string> linhas;
    atualizacao::Atualizacao a(comp, std::make_shared<TemporizadorManual>(),
                               [&](const std::string& s) { linhas.push_back(s); });
    a.verificarAgora();
    const bool ok = a.status().fase == atualizacao::Fase::Nada &&
                    linhas == std::vector<std::string>{"atualização: pasta de instalação sem permissão de escrita"};
    _exit(ok ? 0 : 1);
  }
  int st = 0;
  // Permissions are restored before any assertion, so a failed assertion still leaves the
  // temporary folders removable.
  waitpid(pid, &st, 0);
  ::chmod(c.raiz->c_str(), 0700);
  ::chmod(c.app.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(fotografar(c.app), antes);
  // The package was never requested: the write-permission check comes before the download.
  EXPECT_EQ(ambiente().servidor.acessos(c.nomePacote), 0);
}

TEST(TarefaAtualizacao, PrimeiraApos30sDepoisACada6hAtePronta) {
  Cenario c;
  // Publishing the current version makes the first check find nothing new.
  c.publicar("0.2.1", c.pacote, c.assinatura);
  Tarefa t(c.config());
  auto& srv = ambiente().servidor;
  t.atualizacao->iniciar();

  // The first wait is 30 s, asked for before any manifest access, so the first check happens only
  // after that wait.
  t.tempo->aguardarPedido(1);
  EXPECT_EQ(t.tempo->pedidos(), (std::vector<long>{30}));
  EXPECT_EQ(srv.acessos(c.manifesto()), 0);
  t.tempo->avancar();

  // After one manifest fetch with nothing new, the next wait is 21600 s, which is 6 h.
  t.tempo->aguardarPedido(2);  // checked, nothing new: next in 6 h
  EXPECT_EQ(t.tempo->pedidos(), (std::vector<long>{30, 21600}));
  EXPECT_EQ(srv.acessos(c.manifesto()), 1);
  EXPECT_EQ(estado(*t.atualizacao), R"({"estado":"nada"})");

  // The newer version is published before the second wait is released, so the next check installs
  // it. The loop polls for up to 2000 × 10 ms = 20 s.
  c.publicar("0.3.0", c.pacote, c.assinatura);
  t.tempo->avancar();
  for (int i = 0; i < 2000 && t.atualizacao->status().fase != atualizacao::Fase::Pronta; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(estado(*t.atualizacao), R"({"estado":"pronta","versao":"0.3.0"})");

  t.atualizacao.reset();  // joins the task: it ended without asking for another wait
  EXPECT_EQ(t.tempo->pedidos(), (std::vector<long>{30, 21600}));
  // Two checks in all, and no third wait was requested after reaching ready.
  EXPECT_EQ(srv.acessos(c.manifesto()), 2);
}

// The schedule and the manifest's path come from the configuration.
TEST(TarefaAtualizacao, AgendaEManifestoDaConfiguracao) {
  // The assertions below show the meaning of each field: the first turns the task on, the second
  // is the manifest path, then the first delay in seconds and then the interval in seconds.
  const ConfigAtualizacao conf{true, "/outro/manifesto.json", 7, 11};
  const auto servico = *origem::Origem::analisar("https://localhost:8443/");
  auto programa = atualizacao::doPrograma(servico, ambiente().http, conf);
  // The manifest path is joined to the service origin.
  EXPECT_EQ(programa->componente().config().manifesto, "https://localhost:8443/outro/manifesto.json");
  EXPECT_EQ(programa->agenda().primeira, std::chrono::seconds(7));
  EXPECT_EQ(programa->agenda().intervalo, std::chrono::seconds(11));
  auto desligada = atualizacao::doPrograma(servico, ambiente().http, {false, "/m.json", 7, 11});
  // A disabled configuration never starts the task.
  EXPECT_FALSE(desligada->iniciar());

  // The task waits what the schedule says.
  Cenario c;
  c.publicar("0.2.1", c.pacote, c.assinatura);
  auto tempo = std::make_shared<TemporizadorManual>();
  atualizacao::Atualizacao a(
      std::make_shared<Atualizador>(c.config(), buscadorHttp(ambiente().http)), tempo, [](const std::string&) {},
      programa->agenda());
  // Only the first iniciar starts a task; a second call returns false.
  EXPECT_TRUE(a.iniciar());
  EXPECT_FALSE(a.iniciar());
  tempo->aguardarPedido(1);
  tempo->avancar();
  tempo->aguardarPedido(2);
  // The waits come from the schedule (7 s, then 11 s), with one manifest check between them.
  EXPECT_EQ(tempo->pedidos(), (std::vector<long>{7, 11}));
  EXPECT_EQ(ambiente().servidor.acessos(c.manifesto()), 1);
}

TEST(TarefaAtualizacao, StatusSemComponente) {
  // Without any update component in Estado, status reports "nada" and the restart request answers
  // null.
  Estado e;
  auto cmds = comandos::atualizacao();
  EXPECT_EQ(cmds[0].corpo(e, {}, Json::object()).valor().dump(), R"({"estado":"nada"})");
  EXPECT_TRUE(cmds[1].corpo(e, {}, Json::object()).valor().is_null());
}

}  // namespace
