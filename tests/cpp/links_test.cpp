// The desktop link opener: with no handler registered for the scheme it
// starts xdg-open, handing it the address as one argument, never via a shell.
#include "atualizacao_apoio.hpp"
#include "vorta/links.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;

TEST(AbridorDesktop, XdgOpenRecebeOEnderecoIntacto) {
  apoio::PastaTemp p;
  fs::create_directories(p / "bin");
  fs::create_directories(p / "dados");
  const fs::path registro = p / "aberto.txt";
  apoio::gravar(p / "bin" / "xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + registro.string() + "'\n");
  fs::permissions(p / "bin" / "xdg-open", fs::perms::owner_all);
  // No desktop entries anywhere: the default-handler lookup finds nothing.
  setenv("XDG_DATA_HOME", (p / "dados").c_str(), 1);
  setenv("XDG_DATA_DIRS", (p / "dados").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (p / "dados").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (p / "dados").c_str(), 1);
  setenv("PATH", ((p / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("BROWSER");

  const std::string url = "https://localhost:8443/p?a=$(touch${IFS}" + (p / "injetado").string() + ")&b=`id`;c|d";
  ASSERT_TRUE(velunda::vorta::abridorDoDesktop()->abrir(url));
  for (int i = 0; i < 500 && !fs::exists(registro); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(apoio::ler(registro), "1|" + url);
  EXPECT_FALSE(fs::exists(p / "injetado"));
}

TEST(AbridorDesktop, SemNavegadorAlgumFalha) {
  apoio::PastaTemp p;
  setenv("XDG_DATA_HOME", p->c_str(), 1);
  setenv("XDG_DATA_DIRS", p->c_str(), 1);
  setenv("PATH", p->c_str(), 1);
  EXPECT_FALSE(velunda::vorta::abridorDoDesktop()->abrir("https://localhost:8443/"));
}
