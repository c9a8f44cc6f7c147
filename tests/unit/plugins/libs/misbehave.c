/*
 * Test plug-in: resident, and misbehaves in RecordAction, which the host calls on its UI
 * thread when the first page is shown. Its init file holds one word:
 *   stall   stays for a minute, through signals too (the UI thread is busy)
 *   segv    writes through a null pointer
 *   abort   calls abort()
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "lumo/plugin.h"

static char behaviour[32];

LUMO_PLUGIN_EXPORT int InitializeComponent(const char* initFilePath) {
  FILE* f = fopen(initFilePath, "r");
  if (f) {
    if (!fgets(behaviour, sizeof behaviour, f)) behaviour[0] = 0;
    fclose(f);
  }
  behaviour[strcspn(behaviour, "\r\n ")] = 0;
  return 1;
}

LUMO_PLUGIN_EXPORT int IsCompatibleWithInterface(int32_t interfaceNumber) { return interfaceNumber == 2; }

LUMO_PLUGIN_EXPORT int RecordAction(const char* url, const char* title, const lumo_post_data* postData) {
  (void)url, (void)title, (void)postData;
  if (strcmp(behaviour, "stall") == 0) {
    time_t until = time(NULL) + 60;
    while (time(NULL) < until) sleep(1);
  } else if (strcmp(behaviour, "segv") == 0) {
    volatile int* nowhere = NULL;
    *nowhere = 1;
  } else if (strcmp(behaviour, "abort") == 0) {
    abort();
  }
  return 1;
}
