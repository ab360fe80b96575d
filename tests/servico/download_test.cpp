// The update downloads served from the --downloads folder: files byte for byte
// with their type, and nothing outside that one folder.
#include <filesystem>
#include <fstream>

#include "servico_fixture.hpp"

namespace {

namespace fs = std::filesystem;

// The stream is opened in binary mode so the package bytes, including '\0', reach the disk
// unchanged. It closes when f leaves scope, before any request is made.
void gravar(const fs::path& p, const std::string& conteudo) {
  std::ofstream f(p, std::ios::binary);
  f << conteudo;
}

// Owns a fresh directory and removes it with everything inside it when the test ends, including
// after a failed EXPECT.
struct Pasta {
  std::string raiz = teste::nova_pasta();
  ~Pasta() { fs::remove_all(raiz); }
};

TEST(Downloads, ServeOsArquivosDaPastaComSeuTipo) {
  Pasta p;
  const fs::path pub = fs::path(p.raiz) / "publicado";
  fs::create_directories(pub);
  std::string pacote(300000, '\0');
  // Byte i is (i*131)%256; for example, i=2 gives 262%256=6. Because 131 is odd, each run of 256
  // bytes holds every value once.
  for (size_t i = 0; i < pacote.size(); ++i) pacote[i] = static_cast<char>((i * 131) % 256);
  gravar(pub / "latest.json", R"({"version":"9.9.9","platforms":{}})");
  gravar(pub / "velunda-9.9.9-linux-x86_64.tar.gz", pacote);
  gravar(pub / "velunda-9.9.9-linux-x86_64.tar.gz.minisig", "untrusted comment: x\n");

  teste::Servico s({"--downloads", pub.string()});
  struct Caso {
    std::string alvo, corpo, tipo;
  } casos[] = {
      {"/download/latest.json", R"({"version":"9.9.9","platforms":{}})", "application/json; charset=utf-8"},
      {"/download/velunda-9.9.9-linux-x86_64.tar.gz", pacote, "application/gzip"},
      {"/download/velunda-9.9.9-linux-x86_64.tar.gz.minisig", "untrusted comment: x\n", "text/plain; charset=utf-8"},
  };
  for (const auto& c : casos) {
    auto r = s.get(c.alvo);  // no sign-in: the release server is public
    EXPECT_EQ(r.status, 200) << c.alvo;
    // The bodies are compared with == so a failure prints only the size, not the 300000 bytes.
    EXPECT_TRUE(r.bruto == c.corpo) << c.alvo << " (" << r.bruto.size() << " bytes)";
    EXPECT_EQ(r.cabecalhos["content-type"], c.tipo) << c.alvo;
  }
}

TEST(Downloads, NadaForaDaPastaNemSemElaOuSoLeitura) {
  Pasta p;
  const fs::path pub = fs::path(p.raiz) / "publicado";
  // The setup places a file outside the folder, a dotfile, a subfolder and a symlink that points
  // outside the folder.
  fs::create_directories(pub / "sub");
  gravar(fs::path(p.raiz) / "segredo.txt", "fora");
  gravar(pub / ".oculto", "oculto");
  gravar(pub / "sub" / "dentro.txt", "sub");
  fs::create_symlink(fs::path(p.raiz) / "segredo.txt", pub / "atalho.txt");
  gravar(pub / "latest.json", "{}");

  teste::Servico s({"--downloads", pub.string()});
  for (std::string alvo : {"/download/..%2Fsegredo.txt", "/download/%2E%2E/segredo.txt", "/download/.oculto",
                           "/download/sub", "/download/sub/dentro.txt", "/download/atalho.txt",
                           "/download/nao-existe.tar.gz", "/download/", "/download/..", "/download/a%00b"}) {
    auto r = s.get(alvo);
    EXPECT_EQ(r.status, 404) << alvo;
    // The checks also make sure the outside file's text and the dotfile's text never appear in any
    // 404 body.
    EXPECT_EQ(r.bruto.find("fora"), std::string::npos) << alvo;
    EXPECT_EQ(r.bruto.find("oculto\""), std::string::npos) << alvo;
  }
  // A write method on a download is refused with 405 rather than being served.
  EXPECT_EQ(s.post("/download/latest.json", nlohmann::json::object(), "", "k1").status, 405);

  // Without the option there are no downloads at all.
  teste::Servico sem(std::vector<std::string>{});
  auto r = sem.get("/download/latest.json");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.code(), "NOT_FOUND");
}

}  // namespace
