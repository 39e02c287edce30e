// The platform's floor for the star map's memory: a bare web view painting on the CPU as
// kova-md does without a GPU, with kova-md's web-process extension, that loads a page and asks
// the extension to give memory back at the times given, as the program does after the map's
// tab closes. Run by bench/starmap/gl_floor.mjs.
//
//   gl_floor_view EXTENSION_DIR URI RELEASE_MS...

#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static WebKitWebView *view;

static void on_released(GObject *source, GAsyncResult *result, gpointer data) {
  (void)data;
  WebKitUserMessage *reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, NULL);
  printf("released %s\n", reply ? "yes" : "no");
  fflush(stdout);
  if (reply) g_object_unref(reply);
}

static gboolean release(gpointer data) {
  (void)data;
  webkit_web_view_send_message_to_page(view, webkit_user_message_new("release-memory", NULL), NULL, on_released,
                                       NULL);
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc < 3) {
    fprintf(stderr, "usage: gl_floor_view EXTENSION_DIR URI RELEASE_MS...\n");
    return 2;
  }
  WebKitWebContext *context = webkit_web_context_new();
  webkit_web_context_set_web_extensions_directory(context, argv[1]);
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1600, 1000);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, argv[2]);
  for (int i = 3; i < argc; i++) g_timeout_add((guint)atoi(argv[i]), release, NULL);
  gtk_main();
  return 0;
}
