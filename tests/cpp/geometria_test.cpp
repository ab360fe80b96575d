// The main window's stored place: read back strictly, and fitted to the
// monitors there are now.
#include "vorta/geometria.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace velunda::vorta;

namespace {

std::filesystem::path pastaTemporaria() {
  char modelo[] = "/tmp/velunda-geometria-XXXXXX";
  return mkdtemp(modelo);
}

void escrever(const std::filesystem::path& p, const std::string& texto) { std::ofstream(p) << texto; }

}  // namespace

TEST(Geometria, GravaELeDeVolta) {
  const auto pasta = pastaTemporaria();
  const auto arquivo = pasta / "velunda" / "janela.json";
  ASSERT_TRUE(gravarGeometria(arquivo, {{-20, 35, 1200, 800}, true}));
  EXPECT_EQ(std::filesystem::status(arquivo.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const auto g = lerGeometria(arquivo);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->r.x, -20);
  EXPECT_EQ(g->r.y, 35);
  EXPECT_EQ(g->r.largura, 1200);
  EXPECT_EQ(g->r.altura, 800);
  EXPECT_TRUE(g->maximizada);
  // Nothing but the file itself is left in the folder.
  int entradas = 0;
  for (const auto& e : std::filesystem::directory_iterator(arquivo.parent_path())) (void)e, ++entradas;
  EXPECT_EQ(entradas, 1);

  for (const char* ruim : {"", "{", "[]", R"({"x":1,"y":2,"largura":3,"altura":4})",
                           R"({"x":1,"y":2,"largura":0,"altura":4,"maximizada":false})",
                           R"({"x":1,"y":2,"largura":3,"altura":4.5,"maximizada":false})",
                           R"({"x":1,"y":2,"largura":3000000,"altura":4,"maximizada":false})",
                           R"({"x":"1","y":2,"largura":3,"altura":4,"maximizada":false})"}) {
    escrever(arquivo, ruim);
    EXPECT_FALSE(lerGeometria(arquivo)) << ruim;
  }
  EXPECT_FALSE(lerGeometria(pasta / "nao-existe.json"));
  std::filesystem::remove_all(pasta);
}

TEST(Geometria, CabeNumMonitorQueExiste) {
  const std::vector<Retangulo> dois = {{0, 0, 1600, 1000}, {1600, 0, 1280, 1024}};
  struct Caso {
    Retangulo guardado;
    Retangulo esperado;
  } casos[] = {
      {{100, 50, 1200, 800}, {100, 50, 1200, 800}},      // where it was
      {{1700, 100, 1000, 700}, {1700, 100, 1000, 700}},  // on the second monitor
      {{1500, 100, 1000, 700}, {1600, 100, 1000, 700}},  // mostly on the second: moved onto it
      {{5000, 3000, 1000, 700}, {600, 300, 1000, 700}},  // a monitor that is gone: the first one
      {{-300, -200, 1000, 700}, {0, 0, 1000, 700}},      // partly off the top-left
      {{0, 0, 3000, 2000}, {0, 0, 1600, 1000}},          // larger than any monitor
      {{1700, 100, 500, 300}, {1700, 100, 960, 640}},    // below the minimum size
  };
  for (const auto& c : casos) {
    const auto r = ajustarGeometria(c.guardado, dois, 960, 640);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x, c.esperado.x) << c.guardado.x << "," << c.guardado.y;
    EXPECT_EQ(r->y, c.esperado.y) << c.guardado.x << "," << c.guardado.y;
    EXPECT_EQ(r->largura, c.esperado.largura) << c.guardado.x << "," << c.guardado.y;
    EXPECT_EQ(r->altura, c.esperado.altura) << c.guardado.x << "," << c.guardado.y;
  }
  EXPECT_FALSE(ajustarGeometria({0, 0, 100, 100}, {}, 960, 640));
}
