#include "vorta/texto.hpp"

#include <glib.h>

namespace velunda::vorta {

std::string minusculasUnicode(std::string_view texto) {
  if (!g_utf8_validate(texto.data(), static_cast<gssize>(texto.size()), nullptr)) return std::string(texto);
  gchar* m = g_utf8_strdown(texto.data(), static_cast<gssize>(texto.size()));
  std::string r = m ? m : "";
  g_free(m);
  return r;
}

}  // namespace velunda::vorta
