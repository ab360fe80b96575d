// The program's command line: one request address, read by the page's rules.
#include "lib/linha_comando.hpp"

#include <gtest/gtest.h>

using namespace velunda;

TEST(LinhaComando, EnderecosDePedido) {
  struct Caso {
    const char* endereco;
    const char* numero;  // nullptr = refused
  } casos[] = {
      {"velunda://pedido/PED-1043", "PED-1043"},
      {"velunda://pedido/ped-7", "PED-7"},
      {"velunda://pedido/1006", "PED-1006"},
      {"VELUNDA://pedido/PED-1", "PED-1"},
      {"velunda://pedido/PED-123456789", "PED-123456789"},
      {"velunda://pedido/PED-1234567890", nullptr},
      {"velunda://pedido/1;alert(1)", nullptr},
      {"velunda://pedido/PED-", nullptr},
      {"velunda://pedido/PED-12a", nullptr},
      {"velunda://pedido/PED-1/", nullptr},
      {"velunda://pedido/PED-1?x=1", nullptr},
      {"velunda://pedido/PED-1#/config", nullptr},
      {"velunda://pedido/PED-%31", nullptr},
      {"velunda://pedido/", nullptr},
      {"velunda://Pedido/PED-1", nullptr},
      {"velunda:pedido/PED-1", nullptr},
      {"velunda://fila/PED-1", nullptr},
      {"https://pedido/PED-1", nullptr},
      {"velunda://pedido/PED-１", nullptr},
      {"", nullptr},
  };
  for (const auto& c : casos) {
    const auto n = linha_comando::lerEndereco(c.endereco);
    if (c.numero) {
      ASSERT_TRUE(n) << c.endereco;
      EXPECT_EQ(*n, c.numero);
    } else {
      EXPECT_FALSE(n) << c.endereco << " -> " << n.value_or("");
    }
  }
  EXPECT_EQ(linha_comando::rotaPedido("PED-1043"), "#/p/PED-1043");
}

TEST(LinhaComando, Argumentos) {
  using V = std::vector<std::string>;
  const auto nada = linha_comando::ler({}, false);
  ASSERT_TRUE(nada);
  EXPECT_FALSE(nada->numero);

  const auto um = linha_comando::ler(V{"velunda://pedido/PED-1006"}, false);
  ASSERT_TRUE(um);
  EXPECT_EQ(um->numero, "PED-1006");
  EXPECT_FALSE(um->automacao);

  // The development switch exists only in development builds.
  const auto dev = linha_comando::ler(V{"--automacao", "velunda://pedido/PED-2"}, true);
  ASSERT_TRUE(dev);
  EXPECT_TRUE(dev->automacao);
  EXPECT_EQ(dev->numero, "PED-2");
  EXPECT_FALSE(linha_comando::ler(V{"--automacao"}, false));

  for (const V& recusado :
       {V{"--x"}, V{"velunda://pedido/1;alert(1)"}, V{""}, V{"-"},
        V{"velunda://pedido/PED-1", "velunda://pedido/PED-2"}, V{"velunda://pedido/PED-1", "--x"}, V{"PED-1"}}) {
    EXPECT_FALSE(linha_comando::ler(recusado, true)) << recusado[0];
  }
}
