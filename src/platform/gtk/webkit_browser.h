// CWebBrowser2 on a WebKitWebView. Every navigation passes OnBeforeNavigate2 first: Navigate()
// raises it itself, link clicks, scripts and forms raise it from the view's decide-policy
// signal, and javascript: links (which never reach decide-policy) from a click listener that
// an injected script installs in every frame. What each of them raises, and which the engine
// loads without asking, is CNavigationPolicy's decision: this class reads the engine's objects
// and the page script's reports into its structs and carries out its answers.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/navigation_policy.h"
#include "controls/script_boxes.h"
#include "controls/web_browser.h"

namespace lumo {

class GtkWindowHost;
class PageMediaHook;

class WebKitBrowser : public CWebBrowser2 {
 public:
  // `host` may be null (a browser without a window, for tests); `related` shares its web
  // process with the new view.
  WebKitBrowser(GtkWindowHost* host, IWebBrowserEvents& events, WebKitBrowser* related);
  ~WebKitBrowser() override;

  using CWebBrowser2::Navigate;
  void Navigate(const std::string& url, bool fromTitlePage) override;
  std::string LocationUrl() override;
  bool HasDocument() override;
  std::optional<std::string> GetTitle() override;
  std::optional<std::string> GetElementInnerHtml(const std::string& idOrName) override;
  bool SetElementInnerHtml(const std::string& idOrName, const std::string& html) override;
  void ReplaceInElementHtml(const std::string& idOrName, const HtmlReplacements& replacements,
                            std::function<void(const std::optional<std::string>&)> done) override;
  std::optional<std::string> GetBodyInnerHtml() override;
  bool SetBodyInnerHtml(const std::string& html) override;
  std::optional<std::string> GetBodyOuterHtml() override;
  std::optional<std::string> GetPlainText() override;
  std::optional<std::string> GetSelectedText() override;
  bool Write(const std::string& text) override;
  int DocumentCount() override;
  std::optional<std::string> GetDocumentBodyHtml(int index) override;
  bool SetDocumentBodyHtml(int index, const std::string& html) override;

  WebKitWebView* View() const { return viewAlive_ ? view_ : nullptr; }

  // Runs `body` (the body of an async function) with `args` ({name: string}) in the shown page
  // and waits up to `timeoutMs` for its value. Null and undefined answer nullopt, as do errors
  // and a timeout. `mainWorld` runs it with the page's own scripts, else in an isolated world.
  std::optional<std::string> CallFunction(const std::string& body,
                                          const std::vector<std::pair<std::string, std::string>>& args,
                                          bool mainWorld = false, int timeoutMs = 2000);
  // The same in the isolated world without waiting: `done` gets the value when the page has
  // answered (nullopt at once without a document), unless this browser has gone by then.
  void CallFunctionLater(const std::string& body, const std::vector<std::pair<std::string, std::string>>& args,
                         std::function<void(const std::optional<std::string>&)> done);

  // A view with its own content manager (the page hook and the message handlers in place).
  struct ViewParts {
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
  };
  static ViewParts MakeView(WebKitWebView* relatedView);
  static void DestroyView(ViewParts& parts);

 private:
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer);
  static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void OnResponsiveChanged(WebKitWebView*, GParamSpec*, gpointer self);
  static gboolean OnInput(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  // Asks the page for an answer (an empty script of the shell's world); the answer ends probing_.
  void Probe();
  static gboolean OnUnansweredTooLong(gpointer self);
  // Starts the count to stopping the web process while the page leaves the engine or the
  // shell unanswered, and ends it when neither waits.
  void WatchAnswer();
  // Decides on every browser whose web process has ended since it last ran (engine_recovery.h).
  static gboolean RecoverEndedViews(gpointer);
  void StopUnansweredTimer();
  static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void OnReadyToShow(WebKitWebView* view, gpointer pending);
  static void OnClose(WebKitWebView*, gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static void OnDestroy(GtkWidget*, gpointer self);
  static void OnNavMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean OnScriptLink(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self);

  // Views related to this one (popups) are made ahead: while nothing happens, a view waits,
  // its page already made in the web process, for the next one to take. Making a view when
  // the popup is asked for kept the web process busy just when the opener's page had to
  // answer the popup's first navigation.
  ViewParts TakeSpareView();
  void ScheduleSpareView();
  static gboolean MakeSpareView(gpointer self);

  void DecideNavigation(WebKitPolicyDecision* decision, bool newWindow);
  // Raises OnBeforeNavigate2; false when this browser was destroyed by the handler.
  bool Raise(const NavigationRequest& request, bool& cancel);
  void LoadEngineUri(const std::string& uri);
  void StartLoad(const std::string& uri);
  void RunScriptInPage(const std::string& code);

  std::shared_ptr<bool> alive_;
  GtkWindowHost* host_;
  IWebBrowserEvents& events_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  bool viewAlive_ = false;
  bool hasDocument_ = false;
  // The page script's reports, the shown document, the shell's own loads and the decisions
  // held on the stack.
  CNavigationPolicy policy_;
  ViewParts spare_;
  guint spareTimer_ = 0;
  bool opensPopups_ = false;
  // When the shown page was committed; the page shown when the web process ended (set until
  // the recovery has run).
  std::int64_t shownUs_ = 0;
  std::optional<std::string> endedUri_;
  bool reloadingAfterEnd_ = false;
  // The shell's question to the page is unanswered; the count runs.
  bool probing_ = false;
  // One of the page's alert, confirm or prompt boxes shows.
  bool scriptDialog_ = false;
  CScriptBoxes boxes_;
  guint unansweredTimer_ = 0;
  // The page sounds of this view, and the page scripts' reports of them.
  std::unique_ptr<PageMediaHook> pageMedia_;
};

}  // namespace lumo
