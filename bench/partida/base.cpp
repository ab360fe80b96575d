// Baseline for the start-up benchmark: a bare GTK window with a WebKitGTK view
// showing the same index.html from disk, with the program's window and
// renderer settings and nothing else.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

// Opens one top-level GTK window holding a single WebKitGTK view, loads the HTML file given as the
// only argument, and runs the GTK main loop until the window is closed.
int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("uso: partida-base <index.html>\n");
    return 2;
  }
  std::error_code ec;
  // Set before gtk_init and the first WebKit context, so WebKit sees it; FALSE leaves a value
  // already in the environment untouched.
  if (!std::filesystem::exists("/dev/dri", ec)) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget* janela = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(janela), "Velunda");
  gtk_window_set_default_size(GTK_WINDOW(janela), 1440, 900);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #0b1122; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(janela), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(ctx));
  GdkRGBA fundo;
  // Same colour as the window's CSS, so window and view look alike before the page paints.
  gdk_rgba_parse(&fundo, "#0b1122");
  webkit_web_view_set_background_color(view, &fundo);
  gtk_container_add(GTK_CONTAINER(janela), GTK_WIDGET(view));
  // Closing the window ends gtk_main, and main returns 0.
  g_signal_connect(janela, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  webkit_web_view_load_uri(view, uri);
  g_free(uri);
  gtk_widget_show_all(janela);
  gtk_main();
  return 0;
}
