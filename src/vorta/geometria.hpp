// Where the main window was: size, place and whether it was maximised, kept
// in a small file and brought back inside a monitor that exists now.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace velunda::vorta {

struct Retangulo {
  int x = 0;
  int y = 0;
  int largura = 0;
  int altura = 0;
};

struct Geometria {
  Retangulo r;  // the size and place the window had when it was last not maximised
  bool maximizada = false;
};

// nullopt for a missing, unreadable or nonsensical file.
std::optional<Geometria> lerGeometria(const std::filesystem::path& arquivo);

// Written to a temporary file and renamed over, so a crash never leaves half
// a file; the folder is created (private) when missing. False on failure.
bool gravarGeometria(const std::filesystem::path& arquivo, const Geometria& g);

// The stored rectangle placed on the monitor it overlaps most (the first one
// when it overlaps none), shrunk to fit it but never below the minimum size,
// and moved fully inside it. `areas` are the monitors' work areas; without
// any, nullopt (the window manager decides).
std::optional<Retangulo> ajustarGeometria(const Retangulo& guardado, const std::vector<Retangulo>& areas,
                                          int larguraMinima, int alturaMinima);

}  // namespace velunda::vorta
