// The browser control as the windows of the shell see it. A replacement engine fits behind
// these two classes; the GTK platform puts WebKitGTK here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/text.h"
#include "framework/win_types.h"

namespace lumo {

class CWebBrowser2;

// One navigation as BeforeNavigate2 reports it.
struct NavigationRequest {
  // The address in the form the rules expect: a command link as written in the page (any
  // letter case, backslashes and non-ASCII text kept); a page of the title as a file:///
  // address naming the real file; a web address as it is.
  std::string url;
  // The post data of a form submission, handed to plug-ins unchanged; null when none.
  const std::vector<unsigned char>* postData = nullptr;
  // The rights of whoever asked for the navigation: true for a document of the title (the
  // frame's own document, not the top one) and for the shell's own navigations; false for a
  // document of the web, a view that has shown nothing yet, and anything asked for on behalf
  // of those. Only title rights may start programs, save pages or run javascript: addresses.
  bool fromTitlePage = true;
  // A navigation that asks for a window of its own (a link with target="_blank" or naming a
  // window that does not exist, window.open): its page is not the window's page. The size
  // and place window.open's features asked for; -1 where they said nothing.
  bool newWindow = false;
  Rect newWindowRect{-1, -1, -1, -1};
};

class IWebBrowserEvents {
 public:
  virtual ~IWebBrowserEvents() = default;
  // Before every navigation of the control: link clicks (javascript: links too), scripts
  // changing the location, forms, and Navigate() calls. Setting `cancel` stops it; a
  // javascript: address that is not cancelled is then run in the page.
  virtual void OnBeforeNavigate2(CWebBrowser2& dispatch, const NavigationRequest& request, bool& cancel) = 0;
  virtual void OnNavigateComplete2(CWebBrowser2& /*dispatch*/, const std::string& /*url*/) {}
  virtual void OnDocumentComplete(CWebBrowser2& /*dispatch*/, const std::string& /*url*/) {}
  // The page asked to close its window (window.close()).
  virtual void OnWindowClosing(CWebBrowser2& /*dispatch*/) {}
};

// The document operations answer nullopt / false when there is no document, the element is
// missing or the engine does not answer in time. They run on the UI thread and may run a
// short nested loop while the engine answers.
class CWebBrowser2 {
 public:
  virtual ~CWebBrowser2() = default;

  // Starts loading `url` (an address or a local path, any letter case and either separator);
  // BeforeNavigate2 is raised for it first, also when it is a command link, carrying
  // `fromTitlePage` as the request's rights. A javascript: address asked for without title
  // rights is not run.
  virtual void Navigate(const std::string& url, bool fromTitlePage) = 0;
  // The shell's own navigations (start pages, language switch, exit pages) have title rights.
  void Navigate(const std::string& url) { Navigate(url, true); }
  // The address of the shown document, in the form NavigationRequest::url uses.
  virtual std::string LocationUrl() = 0;

  virtual bool HasDocument() = 0;
  virtual std::optional<std::string> GetTitle() = 0;
  // innerHTML of the first element with that id or name.
  virtual std::optional<std::string> GetElementInnerHtml(const std::string& idOrName) = 0;
  virtual bool SetElementInnerHtml(const std::string& idOrName, const std::string& html) = 0;
  // Rewrites that element's innerHTML with each (from, to) of `replacements` replaced in turn,
  // in one step of the page, without waiting for the engine: `done` then gets the innerHTML
  // written, or nullopt when there is no such element. It is not called once the control is
  // gone. This default does it at once through the two calls above.
  using HtmlReplacements = std::vector<std::pair<std::string, std::string>>;
  virtual void ReplaceInElementHtml(const std::string& idOrName, const HtmlReplacements& replacements,
                                    std::function<void(const std::optional<std::string>&)> done) {
    std::optional<std::string> html = GetElementInnerHtml(idOrName);
    if (html) {
      for (const auto& [from, to] : replacements) *html = ReplaceAll(*html, from, to);
      SetElementInnerHtml(idOrName, *html);
    }
    if (done) done(html);
  }
  virtual std::optional<std::string> GetBodyInnerHtml() = 0;
  virtual bool SetBodyInnerHtml(const std::string& html) = 0;
  virtual std::optional<std::string> GetBodyOuterHtml() = 0;
  virtual std::optional<std::string> GetPlainText() = 0;
  virtual std::optional<std::string> GetSelectedText() = 0;
  // document.write on the shown document (which replaces it, keeping its address).
  virtual bool Write(const std::string& text) = 0;

  // The documents of the shown page: the top one, then those of its frames depth-first in
  // document order (frames of another origin are left out). The element and body operations
  // above look through them in this order and take the first match; these reach each one.
  virtual int DocumentCount() { return HasDocument() ? 1 : 0; }
  // innerHTML of the body of document `index`; nullopt when it has none of its own (a frameset).
  virtual std::optional<std::string> GetDocumentBodyHtml(int index) {
    return index == 0 ? GetBodyInnerHtml() : std::nullopt;
  }
  virtual bool SetDocumentBodyHtml(int index, const std::string& html) { return index == 0 && SetBodyInnerHtml(html); }
};

}  // namespace lumo
