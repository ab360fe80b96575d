/*
 * Opens an address with GIO's default handler for its scheme, and when that fails starts xdg-open
 * on it without waiting; callers reach this code only through the shared pointer the factory
 * returns.
 */
#include "vorta/links.hpp"

#include <gio/gio.h>

namespace velunda::vorta {

namespace {

class AbridorDesktop final : public AbridorLinks {
 public:
  bool abrir(const std::string& url) override {
    GError* erro = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &erro)) return true;
    g_clear_error(&erro);
    // The address is one argument of its own: no shell ever sees it.
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
    // True here means only that xdg-open was started: its exit status is never read.
    const gboolean ok =
        g_spawn_async(nullptr, argv, nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, &erro);
    g_clear_error(&erro);
    return ok;
  }
};

}  // namespace

std::shared_ptr<AbridorLinks> abridorDoDesktop() { return std::make_shared<AbridorDesktop>(); }

}  // namespace velunda::vorta
