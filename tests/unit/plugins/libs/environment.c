/*
 * Test plug-in: a resident plug-in that writes what it sees of the shell to "<init file>.log",
 * one line per call:
 *   init <value of LUMO_SCRATCH_DIR, or "(unset)">   at every InitializeComponent
 *   record <url> <title>                             at every RecordAction
 */
#include <stdio.h>
#include <stdlib.h>

#include "lumo/plugin.h"

static char log_path[1100];

static void log_line(const char* what, const char* a, const char* b) {
  FILE* f;
  if (!log_path[0]) return;
  f = fopen(log_path, "a");
  if (!f) return;
  fprintf(f, "%s %s%s%s\n", what, a ? a : "(null)", b ? " " : "", b ? b : "");
  fclose(f);
}

LUMO_PLUGIN_EXPORT int InitializeComponent(const char* init_file) {
  const char* scratch = getenv(LUMO_SCRATCH_DIR_ENV);
  snprintf(log_path, sizeof log_path, "%s.log", init_file ? init_file : "");
  log_line("init", scratch ? scratch : "(unset)", NULL);
  return 1;
}

LUMO_PLUGIN_EXPORT int IsCompatibleWithInterface(int32_t interface_number) {
  return interface_number == LUMO_INTERFACE_RESIDENT;
}

LUMO_PLUGIN_EXPORT int RecordAction(const char* url, const char* title, const lumo_post_data* post) {
  (void)post;
  log_line("record", url, title ? title : "");
  return 1;
}
