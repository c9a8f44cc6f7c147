/*
 * lumo plug-in interface.
 *
 * A plug-in is a shared library (.so) in a title's Component folder, listed in Component/AddIn.ini.
 * lumo loads it with dlopen(RTLD_NOW | RTLD_LOCAL) and looks every export up by name with dlsym
 * each time it needs it; every export is optional. This header is all a plug-in needs: compile
 * it as C or C++ and export the functions below with C linkage and default visibility
 * (LUMO_PLUGIN_EXPORT does both).
 *
 * Text is UTF-8 and NUL-terminated. A truth value is an int of which only the lowest 8 bits are
 * looked at (0 is false). Everything the host calls runs on its user-interface thread; the
 * plug-in may call the status interface and post requests from any thread.
 *
 * When the host loads the library it calls, in this order: InitializeComponent,
 * AttachEventRecieveWindow, AttachApplicationStatusAccessInterface. At start-up every listed
 * plug-in is loaded, asked IsCompatibleWithInterface(1) and (2), and released again; a plug-in
 * that answers true for 2 is loaded once more, given SetComponentIdName and stays resident: it
 * receives RecordAction for every page shown. The others are loaded when their protocol is
 * first used and then stay loaded until the program ends. Before each ProcessUrl the host calls
 * SetComponentIdName. No export is called before the library is released.
 *
 * The shell's scratch directory (a private folder of the user, mode 0700, removed with
 * everything in it when the title ends) is named by the environment variable LUMO_SCRATCH_DIR,
 * set before the first plug-in is loaded; it is unset when the shell has no scratch directory.
 * Its place varies from run to run and user to user: read it with getenv(LUMO_SCRATCH_DIR_ENV).
 *
 * See docs/plugins.md for a walk-through and examples/plugins/ for a complete plug-in.
 */
#ifndef LUMO_PLUGIN_H
#define LUMO_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define LUMO_PLUGIN_EXTERN_C extern "C"
extern "C" {
#else
#define LUMO_PLUGIN_EXTERN_C
#endif

#define LUMO_PLUGIN_EXPORT LUMO_PLUGIN_EXTERN_C __attribute__((visibility("default")))

/* The environment variable that names the scratch directory (see above). */
#define LUMO_SCRATCH_DIR_ENV "LUMO_SCRATCH_DIR"

/* ---- Action codes that ProcessUrl stores through its second argument ---------------------- */

#define LUMO_ACTION_NONE 0     /* nothing; the navigation goes on (also any unknown code)     */
#define LUMO_ACTION_WRITE 1    /* write the returned text into the page shown                 */
#define LUMO_ACTION_NAVIGATE 2 /* cancel, and send the main window to the returned address    */
#define LUMO_ACTION_SWALLOW 3  /* cancel the navigation, do nothing else                      */

/* ---- Interface numbers asked by IsCompatibleWithInterface ------------------------------------ */

#define LUMO_INTERFACE_BASIC 1    /* recorded, consulted by nothing                           */
#define LUMO_INTERFACE_RESIDENT 2 /* yes: stay loaded from start-up and receive RecordAction  */

/* ---- Post data of a form submission -------------------------------------------------------- */

typedef struct lumo_post_data {
  const unsigned char* bytes;
  size_t length;
} lumo_post_data;

/* ---- Requests posted to the event window --------------------------------------------------- */

#define LUMO_WM_NAVIGATE 0x400 /* wparam: lumo_navigate_request*, lparam: lumo_url_record* */
#define LUMO_WM_WRITE 0x401    /* wparam: const char* text (written into the page), lparam: 0 */

#define LUMO_NAVIGATE_PLAIN 1     /* kind: open the page (any kind of 1 or more except 2)   */
#define LUMO_NAVIGATE_HIGHLIGHT 2 /* kind: open the page and highlight the '+' search terms */

/* The first record of a navigate request. */
typedef struct lumo_navigate_request {
  /* Search terms when kind is 2, e.g. "+apple +banana -pear"; not read for other kinds. Only the
     words prefixed "+" (and one-word groups "+(word)") are highlighted. */
  const char* text;
  /* 2 = navigate and highlight; 1 or more = navigate only; 0 or less = ignored. */
  int32_t kind;
} lumo_navigate_request;

/* The second record of a navigate request. */
typedef struct lumo_url_record {
  /* The page, relative to the title folder; "/" and "\" both separate, letter case does not
     matter. With kind 2, a page ending in "$name$" (or "#name#") is opened the way the title's
     own NEWWIN:name. links open it. */
  const char* url;
  int32_t reserved; /* not read; write 0 */
} lumo_url_record;

/*
 * The event window a plug-in receives through AttachEventRecieveWindow. Post a request with
 *     window->post(window, LUMO_WM_NAVIGATE, (uintptr_t)&request, (intptr_t)&url);
 *     window->post(window, LUMO_WM_WRITE, (uintptr_t)text, 0);
 * from any thread. Requests are handled one at a time on the host's user-interface thread, in
 * the order they were posted: a request never starts while another is being handled (not even
 * while that one waits for the page), except inside a window that a request opened (a page
 * opened as NEWWIN:name.), where the following requests go on.
 *
 * The host holds at most about a thousand unhandled requests. A write request still waiting
 * when a newer write request is posted right behind it (no navigate request between them) is
 * dropped unread: the newer text replaces the document anyway. post answers 1 when the request
 * was queued (or took the place of such a write), 0 when it was refused: an unknown message
 * number, no host loop, or a full queue; a refused request was not taken, post it again later.
 *
 * Records and texts belong to the plug-in and must stay valid and unchanged until the request
 * has been handled (or dropped): keep them alive until the library is released, or until a
 * later request of the plug-in shows that earlier ones were handled. The host owns the
 * structure; the pointer stays valid as long as the library is loaded.
 */
typedef struct lumo_event_window lumo_event_window;
struct lumo_event_window {
  int (*post)(lumo_event_window* window, unsigned message, uintptr_t wparam, intptr_t lparam);
};

/* ---- The status interface ------------------------------------------------------------------- */

/*
 * What the host is showing. Call through the table, always passing the interface itself:
 *     const char* url = status->vtable->CurrentUrl(status);
 * Every query may be called from any thread. An answered text or post-data record belongs to
 * the host and stays valid for the calling thread until that thread's next query on this
 * interface; copy what you keep. A null answer means "not available".
 *
 * CurrentUrl / HostUrl: the page shown, relative to the page folder, lower case ("" before the
 * first page). CurrentTitle: its title. CurrentPostData / HostPostData: the stored post data,
 * or null (pages shown by the host carry none). HostTitle, HostHtmlString (outer HTML of the
 * body), HostPlainText, HostSelectText read the document shown in the main window; they wait
 * at most about two seconds for the user-interface thread when called from another thread, and
 * answer null when there is no document or no answer in time. CurrentHtmlString,
 * CurrentPlainText and CurrentSelectText answer the same as their Host counterparts.
 */
typedef struct lumo_status_access lumo_status_access;

typedef struct lumo_status_access_vtable {
  const char* (*CurrentUrl)(lumo_status_access* self);                /* slot 0  */
  const lumo_post_data* (*CurrentPostData)(lumo_status_access* self); /* slot 1  */
  const char* (*CurrentTitle)(lumo_status_access* self);              /* slot 2  */
  const char* (*CurrentHtmlString)(lumo_status_access* self);         /* slot 3  */
  const char* (*CurrentPlainText)(lumo_status_access* self);          /* slot 4  */
  const char* (*CurrentSelectText)(lumo_status_access* self);         /* slot 5  */
  const char* (*HostUrl)(lumo_status_access* self);                   /* slot 6  */
  const lumo_post_data* (*HostPostData)(lumo_status_access* self);    /* slot 7  */
  const char* (*HostTitle)(lumo_status_access* self);                 /* slot 8  */
  const char* (*HostHtmlString)(lumo_status_access* self);            /* slot 9  */
  const char* (*HostPlainText)(lumo_status_access* self);             /* slot 10 */
  const char* (*HostSelectText)(lumo_status_access* self);            /* slot 11 */
  void (*Destroy)(lumo_status_access* self);                          /* slot 12: never call it */
} lumo_status_access_vtable;

struct lumo_status_access {
  const lumo_status_access_vtable* vtable;
  int32_t zero; /* always 0 */
  /* The title's install directory, no trailing "/"; null until start-up has set it (a plug-in
     attached during the start-up probe sees null). Do not write through it. */
  const char* installDirectory;
};

/* ---- Exports ---------------------------------------------------------------------------------- */

/* Each export is optional. Declare yours with these signatures, e.g.
 *     LUMO_PLUGIN_EXPORT int InitializeComponent(const char* initFilePath) { ... }
 * The typedefs below name the pointer types the host looks up. */

/* Called first at every load with the absolute path of the plug-in's initialisation file
   (the "DLL对应的初始化文件" entry of AddIn.ini, joined to the Component folder). Answer true
   when ready; false only makes the host report it (the library stays loaded). */
typedef int (*lumo_InitializeComponent_fn)(const char* initFilePath);

/* Called second at every load. */
typedef void (*lumo_AttachEventRecieveWindow_fn)(lumo_event_window* window);

/* Called third at every load; the same pointer for every plug-in and every load. */
typedef void (*lumo_AttachApplicationStatusAccessInterface_fn)(lumo_status_access* status);

/* Start-up probe: called with 1, then with 2. */
typedef int (*lumo_IsCompatibleWithInterface_fn)(int32_t interfaceNumber);

/* The plug-in's name in AddIn.ini ("插件列表" entry). */
typedef void (*lumo_SetComponentIdName_fn)(const char* name);

/* A navigation to one of the plug-in's protocols. `url` is the address with every "$" turned
   into "#" and ASCII letters upper-cased (e.g. "DEMO://WRITE/HELLO"). `*action` is 0 on entry;
   store one of the LUMO_ACTION_ codes. `postData` is the form data, or null. Answer the text
   for LUMO_ACTION_WRITE (HTML written into the page) or LUMO_ACTION_NAVIGATE (the address to go
   to); null counts as "". The host copies the answer before ProcessUrl's caller goes on, so it
   need only stay valid until the plug-in is called again. */
typedef const char* (*lumo_ProcessUrl_fn)(const char* url, int32_t* action, const lumo_post_data* postData);

/* Resident plug-ins only: a page was shown (url relative to the page folder, lower case; post
   data null), or a ProcessUrl of any plug-in answered LUMO_ACTION_WRITE (its url, the title of
   the page shown, its post data). The answer is not used. */
typedef int (*lumo_RecordAction_fn)(const char* url, const char* title, const lumo_post_data* postData);

/* Optional error reporting that this host knows but never calls: the plug-in's last error code,
   and clearing it. */
typedef int32_t (*lumo_GetErrorCode_fn)(void);
typedef void (*lumo_ResetError_fn)(void);

/* Export names, letter for letter. */
#define LUMO_EXPORT_INITIALIZE_COMPONENT "InitializeComponent"
#define LUMO_EXPORT_ATTACH_EVENT_WINDOW "AttachEventRecieveWindow"
#define LUMO_EXPORT_ATTACH_STATUS_ACCESS "AttachApplicationStatusAccessInterface"
#define LUMO_EXPORT_IS_COMPATIBLE "IsCompatibleWithInterface"
#define LUMO_EXPORT_SET_COMPONENT_ID_NAME "SetComponentIdName"
#define LUMO_EXPORT_PROCESS_URL "ProcessUrl"
#define LUMO_EXPORT_RECORD_ACTION "RecordAction"
#define LUMO_EXPORT_GET_ERROR_CODE "GetErrorCode"
#define LUMO_EXPORT_RESET_ERROR "ResetError"

/* What a host's by-name GetErrorCode wrapper answers when no loaded plug-in of that name has it
   (this host offers no such wrapper; the value stays for tools that do). */
#define LUMO_NO_ERROR_CODE 65534

#ifdef __cplusplus
}
#endif

#endif /* LUMO_PLUGIN_H */
