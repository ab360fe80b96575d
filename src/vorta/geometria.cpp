/*
 * Saves the main window's rectangle and maximised flag as a small JSON object, reads it back, and
 * fits a stored rectangle to the current monitors. lerGeometria accepts a file only when all five
 * keys are present with the right types and within kLimite. gravarGeometria writes the same keys
 * to a temporary file and renames it over the real one. ajustarGeometria picks the monitor with
 * the greatest overlap and clamps the rectangle's size and place to it.
 */
#include "vorta/geometria.hpp"

#include "vorta/json.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace velunda::vorta {

namespace {

// Beyond any screen; a larger value is a damaged file, not a window.
constexpr int kLimite = 100000;

// Area of the intersection; a negative width or height means no overlap and is clamped to 0. For
// example, x 0 width 100 against x 50 width 100 gives a width of 50.
long long sobreposicao(const Retangulo& a, const Retangulo& b) {
  const long long l = std::max(0, std::min(a.x + a.largura, b.x + b.largura) - std::max(a.x, b.x));
  const long long h = std::max(0, std::min(a.y + a.altura, b.y + b.altura) - std::max(a.y, b.y));
  return l * h;
}

// Missing keys, non-integers and values outside [minimo, kLimite] all give nullopt.
std::optional<int> inteiro(const nlohmann::json& j, const char* chave, int minimo) {
  auto it = j.find(chave);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<long long>();
  if (v < minimo || v > kLimite) return std::nullopt;
  return static_cast<int>(v);
}

}  // namespace

std::optional<Geometria> lerGeometria(const std::filesystem::path& arquivo) {
  std::ifstream f(arquivo, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  s << f.rdbuf();
  // Files over 4096 bytes are refused before parsing.
  if (s.str().size() > 4096) return std::nullopt;
  const auto j = lerJson<nlohmann::json>(s.str());
  if (!j.is_object()) return std::nullopt;
  const auto x = inteiro(j, "x", -kLimite), y = inteiro(j, "y", -kLimite);
  const auto l = inteiro(j, "largura", 1), a = inteiro(j, "altura", 1);
  auto m = j.find("maximizada");
  if (!x || !y || !l || !a || m == j.end() || !m->is_boolean()) return std::nullopt;
  return Geometria{{*x, *y, *l, *a}, m->get<bool>()};
}

bool gravarGeometria(const std::filesystem::path& arquivo, const Geometria& g) {
  std::error_code ec;
  const auto pasta = arquivo.parent_path();
  if (!std::filesystem::exists(pasta, ec)) {
    std::filesystem::create_directories(pasta, ec);
    if (ec) return false;
    std::filesystem::permissions(pasta, std::filesystem::perms::owner_all, ec);
  }
  nlohmann::ordered_json j;
  j["x"] = g.r.x;
  j["y"] = g.r.y;
  j["largura"] = g.r.largura;
  j["altura"] = g.r.altura;
  j["maximizada"] = g.maximizada;
  auto parcial = arquivo;
  // The pid suffix keeps two processes from writing the same temporary file.
  parcial += ".parcial-" + std::to_string(::getpid());
  {
    std::ofstream f(parcial, std::ios::binary | std::ios::trunc);
    f << j.dump() << '\n';
    f.flush();
    if (!f) {
      std::filesystem::remove(parcial, ec);
      return false;
    }
  }
  std::filesystem::rename(parcial, arquivo, ec);
  if (ec) std::filesystem::remove(parcial, ec);
  return !ec;
}

std::optional<Retangulo> ajustarGeometria(const Retangulo& guardado, const std::vector<Retangulo>& areas,
                                          int larguraMinima, int alturaMinima) {
  if (areas.empty()) return std::nullopt;
  // Only a strictly larger overlap replaces the choice, so ties and zero overlap keep the earlier
  // area.
  const Retangulo* m = &areas.front();
  long long melhor = 0;
  for (const auto& a : areas) {
    const long long s = sobreposicao(guardado, a);
    if (s > melhor) {
      melhor = s;
      m = &a;
    }
  }
  Retangulo r = guardado;
  // Stored width 2000 on a 1920 area with minimum 800 gives 1920; a minimum of 2400 gives 2400,
  // and x then settles on m->x.
  r.largura = std::max(std::min(r.largura, m->largura), std::max(larguraMinima, 1));
  r.altura = std::max(std::min(r.altura, m->altura), std::max(alturaMinima, 1));
  // Inside the monitor; a window larger than it (its minimum size) keeps its
  // top-left corner on it.
  r.x = std::max(m->x, std::min(r.x, m->x + m->largura - r.largura));
  // Area at y 0 with height 1080 and window height 1000 stored at y 500: min(500, 80) = 80, so y
  // becomes 80.
  r.y = std::max(m->y, std::min(r.y, m->y + m->altura - r.altura));
  return r;
}

}  // namespace velunda::vorta
