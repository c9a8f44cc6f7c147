/*
 * Test plug-in: exports everything and appends one line per call to the log named in its init
 * file, so that tests see which exports were called, in which order and how often. Its answers
 * are set in the same file:
 *   log=<absolute path>   where the calls are written
 *   init=<n>              InitializeComponent's answer (default 1)
 *   compat=<bits>         1: yes for interface 1, 2: yes for interface 2 (default 0)
 *   truth=<n>             the value answered for "yes" (default 1)
 *   record=<n>            RecordAction's answer (default 1)
 *   error=<n>             GetErrorCode's answer (default 7)
 * ProcessUrl by URL (upper case, as the host passes it):
 *   REC://ACTION/<n>/<text>    stores action n, answers <text>
 *   REC://NULL/<n>             stores action n, answers null
 *   REC://STATUS/<slot>        answers what status slot <slot> answered ("(null)" for null)
 *   REC://POST/<message>       answers what post() answered for that message ("1" / "0")
 *   REC://FLOOD/<threads>/<n>[/<what>]
 *                              starts <threads> threads that each post <n> requests: writes
 *                              ("W <thread> <seq>") and navigations ("T<thread>/<seq>.HTM"),
 *                              alternating, or only writes (<what> W) or only navigations (N).
 *                              A refused post is posted again after a short pause.
 *   REC://JOIN                 waits for the flood threads
 *   REC://REFUSED              answers how many posts of the floods were refused
 */
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "lumo/plugin.h"

static char log_path[1024];
static int init_answer = 1;
static int compat_bits = 0;
static int truth_value = 1;
static int record_answer = 1;
static int error_code = 7;
static lumo_event_window* window;
static lumo_status_access* status;
static char answer[4096];

static void log_call(const char* what, const char* arg) {
  FILE* f;
  if (!log_path[0]) return;
  f = fopen(log_path, "a");
  if (!f) return;
  fprintf(f, "%s %s\n", what, arg ? arg : "-");
  fclose(f);
}

static void read_settings(const char* path) {
  char line[1200];
  FILE* f = fopen(path, "r");
  if (!f) return;
  while (fgets(line, sizeof line, f)) {
    char* eq = strchr(line, '=');
    if (!eq) continue;
    *eq = '\0';
    eq[strcspn(eq + 1, "\r\n") + 1] = '\0';
    if (!strcmp(line, "log")) snprintf(log_path, sizeof log_path, "%s", eq + 1);
    if (!strcmp(line, "init")) init_answer = atoi(eq + 1);
    if (!strcmp(line, "compat")) compat_bits = atoi(eq + 1);
    if (!strcmp(line, "truth")) truth_value = atoi(eq + 1);
    if (!strcmp(line, "record")) record_answer = atoi(eq + 1);
    if (!strcmp(line, "error")) error_code = atoi(eq + 1);
  }
  fclose(f);
}

/* ---- the flood -------------------------------------------------------------------------------- */

struct flood_item {
  lumo_navigate_request request;
  lumo_url_record url;
  char text[48];
};

struct flood_thread {
  pthread_t thread;
  int index;
  int count;
  char what;
  struct flood_item* items;
};

static struct flood_thread* flood;
static int flood_threads;
static atomic_long flood_refused;

/* Posts until the host takes the request; a refusal means its queue is full for the moment. */
static void post_until_taken(unsigned message, uintptr_t wparam, intptr_t lparam) {
  const struct timespec pause = {0, 50000};
  long tries;
  for (tries = 0; tries < 200000; ++tries) {
    if (window->post(window, message, wparam, lparam)) return;
    atomic_fetch_add(&flood_refused, 1);
    nanosleep(&pause, NULL);
  }
}

static void* run_flood(void* arg) {
  struct flood_thread* t = (struct flood_thread*)arg;
  int i;
  for (i = 0; i < t->count; ++i) {
    struct flood_item* item = &t->items[i];
    int write = t->what == 'W' || (t->what != 'N' && i % 2 == 0);
    if (write) {
      snprintf(item->text, sizeof item->text, "W %d %d", t->index, i);
      post_until_taken(LUMO_WM_WRITE, (uintptr_t)item->text, 0);
    } else {
      snprintf(item->text, sizeof item->text, "T%d/%d.HTM", t->index, i);
      item->request.text = "";
      item->request.kind = LUMO_NAVIGATE_PLAIN;
      item->url.url = item->text;
      item->url.reserved = 0;
      post_until_taken(LUMO_WM_NAVIGATE, (uintptr_t)&item->request, (intptr_t)&item->url);
    }
  }
  return NULL;
}

static void join_flood(void) {
  int i;
  for (i = 0; i < flood_threads; ++i) pthread_join(flood[i].thread, NULL);
  flood_threads = 0;
}

static void start_flood(int threads, int count, char what) {
  int i;
  join_flood();
  for (i = 0; flood && flood[i].items; ++i) free(flood[i].items);
  free(flood);
  flood = (struct flood_thread*)calloc((size_t)threads + 1, sizeof *flood);
  for (i = 0; i < threads; ++i) {
    flood[i].index = i;
    flood[i].count = count;
    flood[i].what = what;
    flood[i].items = (struct flood_item*)calloc((size_t)count, sizeof(struct flood_item));
  }
  for (i = 0; i < threads; ++i) pthread_create(&flood[i].thread, NULL, run_flood, &flood[i]);
  flood_threads = threads;
}

__attribute__((destructor)) static void release(void) {
  int i;
  join_flood();
  for (i = 0; flood && flood[i].items; ++i) free(flood[i].items);
  free(flood);
  flood = NULL;
}

/* ---- exports ---------------------------------------------------------------------------------- */

LUMO_PLUGIN_EXPORT int InitializeComponent(const char* initFilePath) {
  read_settings(initFilePath);
  log_call("InitializeComponent", initFilePath);
  return init_answer;
}

LUMO_PLUGIN_EXPORT void AttachEventRecieveWindow(lumo_event_window* w) {
  window = w;
  log_call("AttachEventRecieveWindow", w ? "window" : "null");
}

LUMO_PLUGIN_EXPORT void AttachApplicationStatusAccessInterface(lumo_status_access* s) {
  status = s;
  log_call("AttachApplicationStatusAccessInterface", s && s->installDirectory ? s->installDirectory : "(null)");
}

LUMO_PLUGIN_EXPORT int IsCompatibleWithInterface(int32_t n) {
  char arg[16];
  snprintf(arg, sizeof arg, "%d", (int)n);
  log_call("IsCompatibleWithInterface", arg);
  return (compat_bits & (1 << (n - 1))) ? truth_value : 0;
}

LUMO_PLUGIN_EXPORT void SetComponentIdName(const char* name) { log_call("SetComponentIdName", name); }

LUMO_PLUGIN_EXPORT const char* ProcessUrl(const char* url, int32_t* action, const lumo_post_data* postData) {
  char arg[1200];
  const char* rest = strstr(url, "://");
  rest = rest ? rest + 3 : url;
  snprintf(arg, sizeof arg, "%s action=%d post=%ld", url, (int)*action, postData ? (long)postData->length : -1L);
  log_call("ProcessUrl", arg);

  if (!strncmp(rest, "ACTION/", 7)) {
    const char* text = strchr(rest + 7, '/');
    *action = atoi(rest + 7);
    snprintf(answer, sizeof answer, "%s", text ? text + 1 : "");
    return answer;
  }
  if (!strncmp(rest, "NULL/", 5)) {
    *action = atoi(rest + 5);
    return NULL;
  }
  if (!strncmp(rest, "STATUS/", 7)) {
    typedef const char* (*text_slot)(lumo_status_access*);
    int slot = atoi(rest + 7);
    const char* text = NULL;
    if (slot == 1 || slot == 7) {
      const lumo_post_data* data =
          slot == 1 ? status->vtable->CurrentPostData(status) : status->vtable->HostPostData(status);
      if (data) snprintf(answer, sizeof answer, "%.*s", (int)data->length, (const char*)data->bytes);
      return data ? answer : "(null)";
    }
    text = ((text_slot const*)status->vtable)[slot](status);
    snprintf(answer, sizeof answer, "%s", text ? text : "(null)");
    return answer;
  }
  if (!strncmp(rest, "POST/", 5)) {
    snprintf(answer, sizeof answer, "%d", window->post(window, (unsigned)strtol(rest + 5, NULL, 0), 0, 0));
    return answer;
  }
  if (!strncmp(rest, "FLOOD/", 6)) {
    const char* slash = strchr(rest + 6, '/');
    const char* what = slash ? strchr(slash + 1, '/') : NULL;
    start_flood(atoi(rest + 6), slash ? atoi(slash + 1) : 0, what ? what[1] : 0);
    *action = LUMO_ACTION_SWALLOW;
    return NULL;
  }
  if (!strcmp(rest, "JOIN")) {
    join_flood();
    return NULL;
  }
  if (!strcmp(rest, "REFUSED")) {
    snprintf(answer, sizeof answer, "%ld", (long)atomic_load(&flood_refused));
    return answer;
  }
  return NULL;
}

LUMO_PLUGIN_EXPORT int RecordAction(const char* url, const char* title, const lumo_post_data* postData) {
  char arg[2048];
  snprintf(arg, sizeof arg, "%s|%s|%ld", url, title, postData ? (long)postData->length : -1L);
  log_call("RecordAction", arg);
  return record_answer;
}

LUMO_PLUGIN_EXPORT int32_t GetErrorCode(void) {
  log_call("GetErrorCode", NULL);
  return error_code;
}

LUMO_PLUGIN_EXPORT void ResetError(void) { log_call("ResetError", NULL); }
