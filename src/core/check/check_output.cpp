/*
 * Renders finished title reports as console text, JSON, an SVG map and an HTML page. The functions
 * only read the reports and keep no state between calls. Both console forms draw their figures
 * from one counting pass over pages and links, and the HTML page embeds the one-line summary and
 * the map, so these agree wherever they appear. Text taken from a title passes through the JSON
 * quoting or the markup escaping before it enters those formats. An unreadable title gives only
 * its name and error in the console and HTML forms, while the JSON keeps its full set of keys.
 */
#include "check/check_output.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "framework/messages.h"
#include "framework/trace.h"

namespace lumo::check {

namespace {

// A JSON string, valid UTF-8 whatever bytes a name from the disc holds (as the trace writes it).
std::string Json(std::string_view s) { return Trace::Quote(s); }

// Escapes for element text and for attribute values in double quotes. A single quote is left as it
// is, so an attribute holding such text must not be delimited by single quotes. Other bytes pass
// unchanged, which keeps UTF-8 sequences whole.
std::string Html(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// byName is a part of pages, not an addition to it. The fields from links to resources share out
// the link records without overlap.
struct Counts {
  size_t pages = 0, byName = 0, links = 0, commands = 0, plugin = 0, javascript = 0, external = 0, resources = 0;
};

// Pages that were not reached are left out. Each link record raises exactly one field; a kind not
// named here falls into resources, so a new kind of link has to be added to this chain to be
// counted as a link.
Counts Count(const TitleReport& r) {
  Counts c;
  for (const PageRecord& p : r.pages) {
    if (!p.reached) continue;
    ++c.pages;
    if (p.byName) ++c.byName;
  }
  for (const LinkRecord& l : r.links) {
    if (l.kind == "page" || l.kind == "frame" || l.kind == "form" || l.kind == "unknown")
      ++c.links;
    else if (l.kind == "command")
      ++c.commands;
    else if (l.kind == "plugin")
      ++c.plugin;
    else if (l.kind == "javascript" || l.kind == "vbscript")
      ++c.javascript;
    else if (l.kind == "external")
      ++c.external;
    else
      ++c.resources;
  }
  return c;
}

// Turns the bit set into names in a fixed order: kMainWindow with kPopupWindow gives
// "main,window", and no bit set gives an empty text.
std::string Windows(unsigned w) {
  std::string out;
  auto add = [&](const char* s) { out += (out.empty() ? "" : ",") + std::string(s); };
  if (w & kMainWindow) add("main");
  if (w & kHandBackPopup) add("popup");
  if (w & kPopupWindow) add("window");
  if (w & kExitWindow) add("exit");
  return out;
}

}  // namespace

std::string SummaryLine(const TitleReport& r) {
  if (!r.readable) return r.title + ": cannot be read (" + r.error + ")";
  Counts c = Count(r);
  std::ostringstream out;
  // Resources stand apart from the link total: 5 page links, 2 command links and 9 images give "7
  // links, 9 resources".
  out << r.title << ": " << c.pages << " pages, " << (c.links + c.commands + c.plugin + c.javascript + c.external)
      << " links, " << c.resources << " resources, " << r.media.size() << " media, " << r.plugins.size()
      << " plug-ins: "
      << (r.problems.empty() ? std::string("no problems")
                             : std::to_string(r.problems.size()) + " problem" + (r.problems.size() == 1 ? "" : "s"));
  return out.str();
}

void WriteSummary(const TitleReport& r, std::ostream& out) {
  out << "lumo check: " << r.title << "\n";
  if (!r.readable) {
    out << Trf("  cannot be read: %s\n", {r.error});
    return;
  }
  Counts c = Count(r);
  const auto n = [](size_t v) { return std::to_string(v); };
  out << Trf("  pages:      %s reached (%s opened by name), %s orphans\n",
             {n(c.pages), n(c.byName), n(r.orphans.size())});
  out << Trf("  links:      %s to pages, %s command links, %s plug-in, %s script, %s external\n",
             {n(c.links), n(c.commands), n(c.plugin), n(c.javascript), n(c.external)});
  out << Trf("  resources:  %s (images, scripts, style sheets, sounds, movies)\n", {n(c.resources)});
  size_t playable = std::count_if(r.media.begin(), r.media.end(), [](const MediaRecord& m) { return m.playable; });
  out << Trf("  media:      %s files, %s playable here\n", {n(r.media.size()), n(playable)});
  size_t loading = std::count_if(r.plugins.begin(), r.plugins.end(), [](const PluginCheck& p) { return p.ok; });
  out << Trf("  plug-ins:   %s listed, %s load here\n", {n(r.plugins.size()), n(loading)});
  out << Trf("  legacy:     %s uses\n", {n(r.legacy.size())});
  out << Tr("  start.ini:");
  for (const StartIniValue& v : r.startIni)
    out << " " << v.key << "=" << v.value << (v.isDefault ? Tr(" (default)") : "") << ";";
  out << "\n";
  out << Trf("  problems:   %s\n", {n(r.problems.size())});
  for (const Problem& p : r.problems) {
    out << "    " << p.file;
    // A line of 0 or less means that the problem belongs to the file as a whole; the number and
    // its colon are then left out.
    if (p.line > 0) out << ":" << p.line;
    out << ": " << p.code << ": " << p.message << "\n";
  }
}

std::string ToJson(const std::vector<TitleReport>& reports) {
  std::ostringstream o;
  o << "{\"schema\":\"lumo-check\",\"version\":" << kJsonSchemaVersion << ",\"titles\":[";
  bool firstTitle = true;
  for (const TitleReport& r : reports) {
    if (!firstTitle) o << ",";
    firstTitle = false;
    // An unreadable title goes through the same steps as the others, so a reader finds the same
    // keys for every title and tells the cases apart by "readable" and "error".
    o << "\n{\"title\":" << Json(r.title) << ",\"readable\":" << (r.readable ? "true" : "false")
      << ",\"error\":" << Json(r.error) << ",\"exit_status\":" << r.ExitStatus();
    o << ",\"start_ini\":[";
    for (size_t i = 0; i < r.startIni.size(); ++i) {
      const StartIniValue& v = r.startIni[i];
      o << (i ? "," : "") << "{\"section\":" << Json(v.section) << ",\"key\":" << Json(v.key)
        << ",\"value\":" << Json(v.value) << ",\"default\":" << (v.isDefault ? "true" : "false")
        << ",\"use\":" << Json(v.use) << "}";
    }
    o << "],\"pages\":[";
    // The loop skips pages that were not reached, so an index cannot decide about the comma: if
    // page 0 were skipped, an index test would put a comma before the first object written. The
    // other arrays write every element and can use the index.
    bool first = true;
    for (const PageRecord& p : r.pages) {
      if (!p.reached) continue;
      o << (first ? "" : ",") << "{\"path\":" << Json(p.path) << ",\"by_name\":" << (p.byName ? "true" : "false")
        << ",\"windows\":" << Json(Windows(p.windows)) << ",\"encoding\":" << Json(p.encoding)
        << ",\"title\":" << Json(p.title) << "}";
      first = false;
    }
    o << "],\"orphans\":[";
    for (size_t i = 0; i < r.orphans.size(); ++i) o << (i ? "," : "") << Json(r.orphans[i]);
    o << "],\"links\":[";
    for (size_t i = 0; i < r.links.size(); ++i) {
      const LinkRecord& l = r.links[i];
      o << (i ? "," : "") << "{\"from\":" << Json(l.from) << ",\"line\":" << l.line
        << ",\"address\":" << Json(l.address) << ",\"kind\":" << Json(l.kind) << ",\"keyword\":" << Json(l.keyword)
        << ",\"target\":" << Json(l.target) << ",\"exists\":" << (l.exists ? "true" : "false")
        << ",\"detail\":" << Json(l.detail) << "}";
    }
    o << "],\"media\":[";
    for (size_t i = 0; i < r.media.size(); ++i) {
      const MediaRecord& m = r.media[i];
      o << (i ? "," : "") << "{\"path\":" << Json(m.path) << ",\"probed\":" << (m.probed ? "true" : "false")
        << ",\"playable\":" << (m.playable ? "true" : "false") << ",\"container\":" << Json(m.container)
        << ",\"audio\":" << Json(m.audio) << ",\"video\":" << Json(m.video) << ",\"duration\":" << m.durationSeconds
        << ",\"missing\":" << Json(m.missing) << ",\"package\":" << Json(m.package) << ",\"error\":" << Json(m.error)
        << "}";
    }
    o << "],\"plugins\":[";
    for (size_t i = 0; i < r.plugins.size(); ++i) {
      const PluginCheck& p = r.plugins[i];
      o << (i ? "," : "") << "{\"name\":" << Json(p.name) << ",\"file\":" << Json(p.file)
        << ",\"kind\":" << Json(p.kind) << ",\"ok\":" << (p.ok ? "true" : "false") << ",\"error\":" << Json(p.error)
        << ",\"protocols\":[";
      for (size_t k = 0; k < p.protocols.size(); ++k) o << (k ? "," : "") << Json(p.protocols[k]);
      o << "],\"missing_exports\":[";
      for (size_t k = 0; k < p.missingExports.size(); ++k) o << (k ? "," : "") << Json(p.missingExports[k]);
      o << "]}";
    }
    o << "],\"legacy\":[";
    for (size_t i = 0; i < r.legacy.size(); ++i) {
      const LegacyRecord& l = r.legacy[i];
      o << (i ? "," : "") << "{\"file\":" << Json(l.file) << ",\"line\":" << l.line << ",\"what\":" << Json(l.what)
        << ",\"verdict\":" << Json(l.verdict) << "}";
    }
    o << "],\"problems\":[";
    for (size_t i = 0; i < r.problems.size(); ++i) {
      const Problem& p = r.problems[i];
      o << (i ? "," : "") << "{\"code\":" << Json(p.code) << ",\"file\":" << Json(p.file) << ",\"line\":" << p.line
        << ",\"message\":" << Json(p.message) << "}";
    }
    o << "]}";
  }
  o << "\n]}\n";
  return o.str();
}

// A layered layout: pages opened by name in the first column, every other page one column
// right of the first page that leads to it; rows in order of discovery.
std::string MapSvg(const TitleReport& r) {
  // column is both the layout and the set of pages already placed: -1 for orphans, 0 for pages
  // opened by name, higher for the rest. order lists the boxes in the order in which rows are
  // handed out, and out holds the targets of each page.
  std::map<std::string, int> column;
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> out;
  std::set<std::pair<std::string, std::string>> commandEdges;
  for (const LinkRecord& l : r.links) {
    // Only links that lead from page to page and have a known target become arrows; resources,
    // scripts and external addresses would swamp the map.
    if (!(l.kind == "page" || l.kind == "frame" || l.kind == "form" || l.kind == "command") || l.target.empty())
      continue;
    // A page that links to itself would get an arrow back to its own box and gains nothing in the
    // layout.
    if (l.target == l.from) continue;
    out[l.from].push_back(l.target);
    if (l.kind == "command") commandEdges.insert({l.from, l.target});
  }
  std::set<std::string> pages;
  for (const PageRecord& p : r.pages)
    if (p.reached) pages.insert(p.path);
  std::vector<std::string> frontier;
  for (const PageRecord& p : r.pages)
    if (p.reached && p.byName) {
      column[p.path] = 0;
      frontier.push_back(p.path);
      order.push_back(p.path);
    }
  // A breadth-first walk in which order serves as the queue and grows inside the loop, hence the
  // index in place of iterators. The first page to reach a target fixes its column: if A (column
  // 0) links to B and C, and B links to C as well, C stays in column 1.
  for (size_t i = 0; i < order.size(); ++i) {
    for (const std::string& t : out[order[i]]) {
      // Targets that are not reached pages are left for the steps below; a target already placed
      // is skipped, which also ends the walk when links form a circle.
      if (!pages.count(t) || column.count(t)) continue;
      column[t] = column[order[i]] + 1;
      order.push_back(t);
    }
  }
  // Added after the walk, so that links going out of an orphan do not place other pages.
  for (const std::string& p : r.orphans) {
    column[p] = -1;
    order.push_back(p);
  }
  std::set<std::string> problemFiles, missing;
  for (const Problem& p : r.problems) problemFiles.insert(p.file);
  // Targets of page and command links that do not exist get a box too, so that the broken arrow
  // has somewhere to end.
  for (const LinkRecord& l : r.links)
    if (!l.exists && !l.target.empty() && (l.kind == "page" || l.kind == "command")) missing.insert(l.target);
  for (const std::string& m : missing)
    if (!column.count(m)) {
      // A missing target stands at least in column 1 and one to the right of the rightmost placed
      // page that links to it: linked from columns 0 and 2, it goes to column 3. This differs from
      // reached pages, where the first link decides.
      column[m] = 1;
      for (const LinkRecord& l : r.links)
        if (l.target == m && column.count(l.from)) column[m] = std::max(column[m], column[l.from] + 1);
      order.push_back(m);
    }
  // The next free row of each column; a column seen for the first time starts at 0.
  std::map<int, int> rows;
  std::map<std::string, std::pair<int, int>> at;
  const int kW = 190, kH = 34, kGapX = 60, kGapY = 14;
  int maxCol = 0, maxRow = 0;
  for (const std::string& p : order) {
    int col = column[p] + 1;  // orphans in column 0
    int row = rows[col]++;
    // One column step is 190 + 60 = 250 and one row step is 34 + 14 = 48. The second page opened
    // by name has col 1 and row 1 and is placed at 270,88.
    at[p] = {20 + col * (kW + kGapX), 40 + row * (kH + kGapY)};
    maxCol = std::max(maxCol, col);
    maxRow = std::max(maxRow, row);
  }
  // Derived from the highest column and row in use, with room for the heading and margins. With
  // both at 1 the picture is 540 by 176, and the last box ends at 460,122.
  const int width = 40 + (maxCol + 1) * (kW + kGapX), height = 80 + (maxRow + 1) * (kH + kGapY);
  std::ostringstream s;
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 "
    << width << " " << height << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
    << "<defs><marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"10\" refY=\"5\" markerWidth=\"6\" markerHeight=\"6\" "
       "orient=\"auto\"><path d=\"M0,0L10,5L0,10z\" fill=\"#667\"/></marker></defs>\n"
    << "<text x=\"20\" y=\"22\" font-size=\"13\" font-weight=\"bold\">" << Html(r.title) << "</text><text x=\""
    << 20 + kW + kGapX
    << "\" y=\"22\">grey: link, blue dashed: command link, red: problem; "
       "left column: orphans</text>\n";
  // Several links between the same two pages are drawn once, in the form of a command link if at
  // least one of them is a command.
  std::set<std::pair<std::string, std::string>> drawn;
  for (const auto& [from, targets] : out) {
    // Tested with count before at[] is used, because at[] would create an entry at 0,0 for a page
    // that has no box.
    if (!at.count(from)) continue;
    for (const std::string& t : targets) {
      if (!at.count(t) || !drawn.insert({from, t}).second) continue;
      auto [x1, y1] = at[from];
      auto [x2, y2] = at[t];
      const bool command = commandEdges.count({from, t}) > 0;
      // An arrow leaves from the middle of the right edge. It enters a box further right at the
      // middle of the left edge, but a box in the same column or further left at the middle of the
      // top edge. From 270,88 it starts at 460,105; a target at 520,40 is entered at 520,57, a
      // target at 20,40 at 115,40.
      const int sx = x1 + kW, sy = y1 + kH / 2, ex = x2 <= x1 ? x2 + kW / 2 : x2, ey = x2 <= x1 ? y2 : y2 + kH / 2;
      // Both control points lie 40 units out horizontally, so the curve leaves and arrives level.
      // Red for a missing target takes precedence over the command colour, while the dashes of a
      // command link remain.
      s << "<path d=\"M" << sx << "," << sy << " C" << sx + 40 << "," << sy << " " << ex - 40 << "," << ey << " " << ex
        << "," << ey << "\" fill=\"none\" stroke=\""
        << (missing.count(t) ? "#c22"
            : command        ? "#36c"
                             : "#889")
        << "\" stroke-width=\"1\"" << (command ? " stroke-dasharray=\"4 3\"" : "") << " marker-end=\"url(#arrow)\"/>\n";
    }
  }
  // Boxes come after the arrows because SVG paints in document order; their fill covers curves
  // that pass behind them.
  for (const std::string& p : order) {
    auto [x, y] = at[p];
    // A red border marks a file with a problem as well as a missing target; the reddish fill and
    // dashed border are kept for missing targets. The title element carries the whole path, which
    // viewers usually show as a tooltip.
    const bool bad = problemFiles.count(p) || missing.count(p);
    const bool orphan = column[p] == -1;
    s << "<g><title>" << Html(p) << "</title><rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << kW << "\" height=\""
      << kH << "\" rx=\"5\" fill=\""
      << (missing.count(p) ? "#fdd"
          : orphan         ? "#eee"
                           : "#f6f8ff")
      << "\" stroke=\"" << (bad ? "#c22" : "#88a") << "\" stroke-width=\"" << (bad ? 2 : 1) << "\""
      << (missing.count(p) ? " stroke-dasharray=\"5 3\"" : "") << "/>";
    // The end of a long path is kept, since the file name stands there: a path of 40 bytes loses
    // its first 11 and gets an ellipsis in front.
    std::string label = p.size() > 30 ? "…" + p.substr(p.size() - 29) : p;
    s << "<text x=\"" << x + 8 << "\" y=\"" << y + 21 << "\">" << Html(label) << "</text></g>\n";
  }
  s << "</svg>\n";
  return s.str();
}

// Styles and maps are written into the page itself, so it can be moved or opened alone, without
// the separate map files.
std::string HtmlReport(const std::vector<TitleReport>& reports) {
  std::ostringstream h;
  h << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>lumo check</title><style>"
       "body{font-family:sans-serif;margin:20px;color:#222}table{border-collapse:collapse;margin:8px 0}"
       "td,th{border:1px solid #ccc;padding:3px 8px;font-size:13px;text-align:left}th{background:#eef}"
       ".map{overflow:auto;border:1px solid #ccc;max-height:80vh}.bad{color:#b00}</style></head><body>\n";
  for (const TitleReport& r : reports) {
    h << "<h1>" << Html(r.title) << "</h1>\n<p>" << Html(SummaryLine(r)) << "</p>\n";
    // Heading and summary line, which carries the error, are enough here; the tables would all be
    // empty of meaning.
    if (!r.readable) continue;
    h << "<div class=\"map\">" << MapSvg(r) << "</div>\n";
    h << "<h2>Problems</h2><table><tr><th>File</th><th>Line</th><th>Problem</th><th>Message</th></tr>\n";
    // As in the console summary, a problem without a line number shows none; its cell stays empty.
    for (const Problem& p : r.problems)
      h << "<tr><td>" << Html(p.file) << "</td><td>" << (p.line > 0 ? std::to_string(p.line) : "")
        << "</td><td class=\"bad\">" << Html(p.code) << "</td><td>" << Html(p.message) << "</td></tr>\n";
    h << "</table>\n<h2>start.ini</h2><table><tr><th>Section</th><th>Key</th><th>Value used</th><th>Use</th></tr>\n";
    for (const StartIniValue& v : r.startIni)
      h << "<tr><td>" << Html(v.section) << "</td><td>" << Html(v.key) << "</td><td>" << Html(v.value)
        << (v.isDefault ? " (default)" : "") << "</td><td>" << Html(v.use) << "</td></tr>\n";
    h << "</table>\n<h2>Plug-ins</h2><table><tr><th>Name</th><th>File</th><th>Kind</th><th>Protocols</th><th>State</"
         "th></tr>\n";
    for (const PluginCheck& p : r.plugins) {
      std::string protocols;
      // Every protocol is followed by "; ", the last one too, so two of them read "a; b; ".
      for (const std::string& x : p.protocols) protocols += x + "; ";
      h << "<tr><td>" << Html(p.name) << "</td><td>" << Html(p.file) << "</td><td>" << Html(p.kind) << "</td><td>"
        << Html(protocols) << "</td><td>" << (p.ok ? "loads" : Html(p.error)) << "</td></tr>\n";
    }
    h << "</table>\n<h2>Media</h2><table><tr><th>File</th><th>Container</th><th>Audio</th><th>Video</th><th>Seconds</"
         "th><th>State</th></tr>\n";
    // The state is chosen in this order: playable, then not probed, then the reason for the
    // failure. When something is missing, its name is shown with the package in brackets;
    // otherwise the probe's error text is shown.
    for (const MediaRecord& m : r.media)
      h << "<tr><td>" << Html(m.path) << "</td><td>" << Html(m.container) << "</td><td>" << Html(m.audio) << "</td><td>"
        << Html(m.video) << "</td><td>" << m.durationSeconds << "</td><td>"
        << (m.playable  ? "plays"
            : !m.probed ? "not probed"
                        : Html(m.missing.empty() ? m.error : m.missing + " (" + m.package + ")"))
        << "</td></tr>\n";
    h << "</table>\n<h2>Legacy content</h2><table><tr><th>File</th><th>Line</th><th>What</th><th>Verdict</th></tr>\n";
    for (const LegacyRecord& l : r.legacy)
      h << "<tr><td>" << Html(l.file) << "</td><td>" << l.line << "</td><td>" << Html(l.what) << "</td><td>"
        << Html(l.verdict) << "</td></tr>\n";
    h << "</table>\n";
  }
  h << "</body></html>\n";
  return h.str();
}

}  // namespace lumo::check
