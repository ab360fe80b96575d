// A program installed in a temporary folder finds a newer version on a local
// HTTPS server, installs it over itself and relaunches: the new version runs.
#include "atualizacao_apoio.hpp"
#include "vorta/atualizador.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

namespace fs = std::filesystem;
using apoio::gravar;
using apoio::ler;

TEST(ReinicioAtualizacao, ProgramaSeAtualizaERodaAVersaoNova) {
  apoio::PastaTemp pasta;
  apoio::Chaves chave(*pasta, "chave");
  apoio::Servidor servidor(*pasta);

  // Installed: version 0.1.0 in its folder.
  const fs::path app = pasta / "instalado";
  fs::create_directories(app / "recursos");
  fs::copy_file(PROGRAMA_ANTIGO, app / "programa");
  gravar(app / velunda::vorta::kMarcaPasta, "");
  gravar(app / "recursos" / "antigo.txt", "0.1.0");

  // Published: version 0.2.0 as a signed folder package.
  const fs::path novo = pasta / "novo";
  fs::create_directories(novo / "recursos");
  fs::copy_file(PROGRAMA_NOVO, novo / "programa");
  gravar(novo / velunda::vorta::kMarcaPasta, "");
  gravar(novo / "recursos" / "novo.txt", "0.2.0");
  const fs::path tgz = pasta / "programa-0.2.0.tar.gz";
  apoio::rodar({"tar", "-czf", tgz.string(), "-C", novo.string(), "."});
  nlohmann::json manifesto = {
      {"version", "0.2.0"},
      {"platforms",
       {{velunda::vorta::plataformaAtual(),
         {{"url", "pacotes/programa-0.2.0.tar.gz"}, {"signature", chave.assinar(tgz, false, "velunda 0.2.0")}}}}}};
  servidor.rota("/download/latest.json", {200, manifesto.dump()});
  servidor.rota("/download/pacotes/programa-0.2.0.tar.gz", {200, ler(tgz)});

  const fs::path saida = pasta / "saida.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("TESTE_CA", servidor.certificado().c_str(), 1);
    setenv("TESTE_MANIFESTO", (servidor.origem() + "download/latest.json").c_str(), 1);
    setenv("TESTE_CHAVE", chave.base64Publica().c_str(), 1);
    const std::string exe = (app / "programa").string();
    execl(exe.c_str(), exe.c_str(), saida.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limite) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      FAIL() << "o programa não terminou";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(ler(saida),
            "0.1.0 iniciou\n"
            R"({"estado":"pronta","versao":"0.2.0"})"
            "\n"
            "0.2.0 iniciou\n"
            R"({"estado":"nada"})"
            "\n");
  EXPECT_EQ(ler(app / "programa"), ler(PROGRAMA_NOVO));
  EXPECT_TRUE(fs::exists(app / "recursos" / "novo.txt"));
  EXPECT_FALSE(fs::exists(app / "recursos" / "antigo.txt"));
  EXPECT_EQ(servidor.acessos("/download/latest.json"), 2);
  EXPECT_EQ(servidor.acessos("/download/pacotes/programa-0.2.0.tar.gz"), 1);
}
