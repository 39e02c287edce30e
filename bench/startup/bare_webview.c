// The platform's floor for start-up: one undecorated window with one web view
// that loads an empty page and is shown once that load finishes, the same way
// kova-md reveals its window only after the page is ready.
//
//   bare_webview [URI]      (default: an empty page)
//
// With a URI it shows that page instead: the painting bench's references (a textarea, a long page).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer window) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show(GTK_WIDGET(window));
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget *view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  if (argc > 1) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  else webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body></body></html>", NULL);

  gtk_main();
  return 0;
}
