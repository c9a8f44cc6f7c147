/*
 * A sample lumo plug-in. It claims the protocol "demo" (see AddIn.ini) and answers:
 *
 *   DEMO://WRITE/<text>     action 1: writes a small page saying <text> and what the plug-in
 *                           has seen (the page shown, its title, the pages recorded)
 *   DEMO://GO/<page>        action 2: sends the main window to <page> in the install directory
 *   DEMO://SWALLOW/<any>    action 3: the link does nothing
 *   DEMO://SEARCH/<terms>   action 3, then a second thread posts a navigate request that opens
 *                           the search page (demo.ini: search_page) with the '+' terms
 *                           highlighted, e.g. DEMO://SEARCH/+apple%20+pear
 *   anything else           action 0: the navigation goes on
 *
 * It is resident (it answers yes for interface 2), so it receives RecordAction for every page
 * shown; it counts them and, when a log file is configured (demo.ini "log=", or the
 * environment variable LUMO_DEMO_PLUGIN_LOG), appends one line per call it receives.
 *
 * Built against include/lumo/plugin.h only.
 */
#include <ctype.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lumo/plugin.h"

#define TEXT_MAX 1024

static lumo_event_window* event_window;
static lumo_status_access* status_access;
static char component_name[128] = "demo";
static char log_path[TEXT_MAX];
static char search_page[TEXT_MAX] = "start.htm";
static char answer[8192];
static int pages_recorded;
static char last_page[TEXT_MAX];

/* ---- small helpers ------------------------------------------------------------------------- */

static void copy_text(char* to, size_t size, const char* from) { snprintf(to, size, "%s", from ? from : ""); }

static void log_line(const char* what, const char* a, const char* b) {
  if (log_path[0] == '\0') return;
  FILE* f = fopen(log_path, "a");
  if (!f) return;
  fprintf(f, "%s\t%s\t%s\n", what, a ? a : "", b ? b : "");
  fclose(f);
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* %XX escapes decoded (the engine escapes blanks and non-ASCII text in links). */
static void percent_decode(char* to, size_t size, const char* from) {
  size_t n = 0;
  while (*from && n + 1 < size) {
    int hi, lo;
    if (from[0] == '%' && (hi = hex_value(from[1])) >= 0 && (lo = hex_value(from[2])) >= 0) {
      to[n++] = (char)(hi * 16 + lo);
      from += 3;
    } else {
      to[n++] = *from++;
    }
  }
  to[n] = '\0';
}

/* The text is written into a page: keep it text. */
static void append_escaped(char* to, size_t size, const char* text) {
  size_t n = strlen(to);
  for (; *text && n + 7 < size; ++text) {
    const char* entity = NULL;
    switch (*text) {
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '&': entity = "&amp;"; break;
      case '"': entity = "&quot;"; break;
    }
    if (entity) {
      memcpy(to + n, entity, strlen(entity));
      n += strlen(entity);
    } else {
      to[n++] = *text;
    }
  }
  to[n] = '\0';
}

static void append(char* to, size_t size, const char* text) {
  size_t n = strlen(to);
  snprintf(to + n, size - n, "%s", text);
}

/* Reads key=value lines of the init file (";" or "#" start a comment). */
static void read_settings(const char* path) {
  FILE* f = fopen(path, "r");
  char line[TEXT_MAX];
  if (!f) return;
  while (fgets(line, sizeof line, f)) {
    char* eq = strchr(line, '=');
    char* end;
    if (line[0] == ';' || line[0] == '#' || !eq) continue;
    *eq = '\0';
    end = eq + 1 + strlen(eq + 1);
    while (end > eq + 1 && (end[-1] == '\n' || end[-1] == '\r' || end[-1] == ' ')) *--end = '\0';
    if (strcmp(line, "log") == 0 && eq[1] != '\0') {
      /* A relative name is taken from the folder of the init file. */
      const char* slash = strrchr(path, '/');
      if (eq[1] != '/' && slash)
        snprintf(log_path, sizeof log_path, "%.*s/%s", (int)(slash - path), path, eq + 1);
      else
        copy_text(log_path, sizeof log_path, eq + 1);
    } else if (strcmp(line, "search_page") == 0) {
      copy_text(search_page, sizeof search_page, eq + 1);
    }
  }
  fclose(f);
}

/* ---- the search request, posted from a thread of the plug-in ------------------------------ */

/* Records must stay valid until the host has handled the request. The host handles requests in
   order on its user-interface thread, long before sixteen more searches can have been started
   from there, so the records form a ring of sixteen reused oldest first: the memory stays the
   same however long a title runs. */
struct search {
  lumo_navigate_request request;
  lumo_url_record url;
  char terms[TEXT_MAX];
  char page[TEXT_MAX];
};

#define SEARCH_RING 16
static struct search searches[SEARCH_RING];
static unsigned next_search;
static pthread_t search_thread;
static int search_thread_running;

static void* post_search(void* arg) {
  struct search* s = (struct search*)arg;
  if (event_window && event_window->post)
    event_window->post(event_window, LUMO_WM_NAVIGATE, (uintptr_t)&s->request, (intptr_t)&s->url);
  return NULL;
}

static void start_search(const char* encodedTerms) {
  struct search* s;
  char* p;
  /* The previous search has been posted before its record could come round again. */
  if (search_thread_running) pthread_join(search_thread, NULL);
  search_thread_running = 0;
  s = &searches[next_search++ % SEARCH_RING];
  memset(s, 0, sizeof *s);
  percent_decode(s->terms, sizeof s->terms, encodedTerms);
  /* The host hands URLs upper-cased; page text is usually lower case. */
  for (p = s->terms; *p; ++p) *p = (char)tolower((unsigned char)*p);
  copy_text(s->page, sizeof s->page, search_page);
  s->request.text = s->terms;
  s->request.kind = LUMO_NAVIGATE_HIGHLIGHT;
  s->url.url = s->page;
  s->url.reserved = 0;
  search_thread_running = pthread_create(&search_thread, NULL, post_search, s) == 0;
  log_line("Search", s->terms, s->page);
}

__attribute__((destructor)) static void release_searches(void) {
  if (search_thread_running) pthread_join(search_thread, NULL);
  search_thread_running = 0;
}

/* ---- exports -------------------------------------------------------------------------------- */

LUMO_PLUGIN_EXPORT int InitializeComponent(const char* initFilePath) {
  const char* env = getenv("LUMO_DEMO_PLUGIN_LOG");
  read_settings(initFilePath ? initFilePath : "");
  if (env && env[0]) copy_text(log_path, sizeof log_path, env);
  log_line("InitializeComponent", initFilePath, NULL);
  return 1;
}

LUMO_PLUGIN_EXPORT void AttachEventRecieveWindow(lumo_event_window* window) {
  event_window = window;
  log_line("AttachEventRecieveWindow", NULL, NULL);
}

LUMO_PLUGIN_EXPORT void AttachApplicationStatusAccessInterface(lumo_status_access* status) {
  status_access = status;
  log_line("AttachApplicationStatusAccessInterface", status && status->installDirectory ? status->installDirectory : "",
           NULL);
}

LUMO_PLUGIN_EXPORT int IsCompatibleWithInterface(int32_t interfaceNumber) {
  return interfaceNumber == LUMO_INTERFACE_BASIC || interfaceNumber == LUMO_INTERFACE_RESIDENT;
}

LUMO_PLUGIN_EXPORT void SetComponentIdName(const char* name) {
  copy_text(component_name, sizeof component_name, name);
  log_line("SetComponentIdName", name, NULL);
}

LUMO_PLUGIN_EXPORT const char* ProcessUrl(const char* url, int32_t* action, const lumo_post_data* postData) {
  const char* rest = url ? strstr(url, "://") : NULL;
  char decoded[TEXT_MAX];
  (void)postData;
  log_line("ProcessUrl", url, NULL);
  rest = rest ? rest + 3 : "";

  if (strncmp(rest, "WRITE/", 6) == 0) {
    const char* shown = status_access ? status_access->vtable->CurrentUrl(status_access) : NULL;
    char shownCopy[TEXT_MAX];
    const char* title;
    char count[32];
    copy_text(shownCopy, sizeof shownCopy, shown); /* the next query replaces the answer */
    title = status_access ? status_access->vtable->HostTitle(status_access) : NULL;
    percent_decode(decoded, sizeof decoded, rest + 6);
    answer[0] = '\0';
    append(answer, sizeof answer, "<html><head><meta charset=\"utf-8\"><title>");
    append_escaped(answer, sizeof answer, component_name);
    append(answer, sizeof answer, "</title></head><body><p id=\"demo-answer\">");
    append_escaped(answer, sizeof answer, decoded);
    append(answer, sizeof answer, "</p><p id=\"demo-page\">");
    append_escaped(answer, sizeof answer, shownCopy);
    append(answer, sizeof answer, " / ");
    append_escaped(answer, sizeof answer, title ? title : "");
    snprintf(count, sizeof count, "%d", pages_recorded);
    append(answer, sizeof answer, "</p><p id=\"demo-recorded\">");
    append(answer, sizeof answer, count);
    append(answer, sizeof answer, " ");
    append_escaped(answer, sizeof answer, last_page);
    /* The written page keeps the address of the page it replaced: reloading brings that back. */
    append(answer, sizeof answer,
           "</p><p><a id=\"demo-back\" href=\"javascript:location.reload()\">Back</a></p></body></html>");
    *action = LUMO_ACTION_WRITE;
    return answer;
  }
  if (strncmp(rest, "GO/", 3) == 0) {
    const char* dir = status_access ? status_access->installDirectory : NULL;
    percent_decode(decoded, sizeof decoded, rest + 3);
    if (dir)
      snprintf(answer, sizeof answer, "%s/%s", dir, decoded);
    else
      copy_text(answer, sizeof answer, decoded);
    *action = LUMO_ACTION_NAVIGATE;
    return answer;
  }
  if (strncmp(rest, "SWALLOW/", 8) == 0) {
    *action = LUMO_ACTION_SWALLOW;
    return NULL;
  }
  if (strncmp(rest, "SEARCH/", 7) == 0) {
    start_search(rest + 7);
    *action = LUMO_ACTION_SWALLOW;
    return NULL;
  }
  *action = LUMO_ACTION_NONE;
  return NULL;
}

LUMO_PLUGIN_EXPORT int RecordAction(const char* url, const char* title, const lumo_post_data* postData) {
  (void)postData;
  ++pages_recorded;
  copy_text(last_page, sizeof last_page, url);
  log_line("RecordAction", url, title);
  return 1;
}
