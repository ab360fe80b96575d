// The shell's window side on GTK 3 + WebKitGTK 4.1: event loop, windows, the
// `vorta` asset origin, the command bridge and everything the web view must
// refuse.
#pragma once

#include "vorta/contexto.hpp"
#include "vorta/despachante.hpp"
#include "vorta/distintivo.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velunda::vorta::gtk {

struct OpcoesAplicativo {
  std::string identificador;  // application id (data folder name)
  bool depuracao = false;     // development build: inspector and console
  // Let WebKitWebDriver drive the windows (development builds only; the
  // caller never sets it in a release build).
  bool automacao = false;
  // Folder under $XDG_STATE_HOME where the main window's size and place are
  // kept; empty: not kept.
  std::string pastaEstado;
  // Turns the target of the `abrir` action (a second launch, a click on a
  // desktop notification) into the route the page shows, written as its hash;
  // nullopt refuses the target. Anyone on the session bus can send it.
  std::function<std::optional<std::string>(std::string_view)> rotaDe;
};

class Aplicativo {
 public:
  Aplicativo(const Contexto& contexto, Despachante& despachante, OpcoesAplicativo opcoes);
  ~Aplicativo();
  Aplicativo(const Aplicativo&) = delete;
  Aplicativo& operator=(const Aplicativo&) = delete;

  // The start-up hook: runs once on the main thread when the loop is up; an
  // error text stops the program.
  using Gancho = std::function<std::optional<std::string>(Aplicativo&)>;

  // One program per application id and session: the first launch runs the
  // event loop until the main window closes; a later one hands `alvo` (the
  // `abrir` action's target, or nothing to just raise the window) over to it
  // and returns at once. Returns the error text when the shell cannot run (no
  // display, failing hook).
  std::optional<std::string> executar(Gancho aoIniciar, std::optional<std::string> alvo = std::nullopt);

  // The launcher icon's badge of this application (the session bus's
  // launcher entry signal; nothing without a session bus).
  std::shared_ptr<Distintivo> distintivo();

  // Creates and shows a window from its configuration entry; the window labelled
  // "main" ends the loop when closed.
  void criarJanela(const ConfigJanela& config);

  // Runs `f` on the main thread (at once when already there).
  static void noPrincipal(std::function<void()> f);

  struct Interno;

 private:
  std::unique_ptr<Interno> i_;
};

}  // namespace velunda::vorta::gtk
