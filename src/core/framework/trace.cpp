#include "framework/trace.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "framework/text.h"

namespace lumo {

namespace {

struct TraceState {
  std::mutex mutex;
  FILE* file = nullptr;
  bool ownsFile = false;
  bool inMemory = false;
  std::vector<std::string> lines;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

TraceState& State() {
  static TraceState* state = new TraceState;  // never destroyed: plug-in threads may trace at exit
  return *state;
}

// One piece of text as valid UTF-8: kept when it is UTF-8; read as GBK (GB18030) when the whole
// piece converts and converts back to the very same bytes (names from titles made on Chinese
// Windows); otherwise its valid UTF-8 sequences are kept and each other byte becomes U+FFFD.
std::string ReadablePiece(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string gbk = GbkToUtf8(s);
  if (Utf8ToGbk(gbk) == s) return gbk;
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n && i + n <= s.size() && IsValidUtf8(s.substr(i, n))) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// Valid UTF-8 for any bytes. A path is read piece by piece between "/", so a GBK file name in a
// folder whose name is UTF-8 reads right too ("/" is never part of a GBK or UTF-8 character;
// "\\" can be a GBK trail byte, so it does not cut). The exact bytes of a field that is not
// UTF-8 go to its "_hex" companion (EmitFields).
std::string ReadableText(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  std::string out;
  while (true) {
    size_t slash = s.find('/');
    out += ReadablePiece(s.substr(0, slash));
    if (slash == std::string_view::npos) return out;
    out += '/';
    s.remove_prefix(slash + 1);
  }
}

std::string Hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void AppendValue(std::string& out, const TraceField::Value& v) {
  if (auto* i = std::get_if<std::int64_t>(&v)) {
    out += std::to_string(*i);
  } else if (auto* b = std::get_if<bool>(&v)) {
    out += *b ? "true" : "false";
  } else if (auto* s = std::get_if<std::string>(&v)) {
    out += Trace::Quote(*s);
  } else if (auto* r = std::get_if<Rect>(&v)) {
    out += "{\"x\":" + std::to_string(r->x) + ",\"y\":" + std::to_string(r->y) + ",\"w\":" + std::to_string(r->width) +
           ",\"h\":" + std::to_string(r->height) + "}";
  } else if (auto* list = std::get_if<std::vector<std::string>>(&v)) {
    out += '[';
    for (size_t i = 0; i < list->size(); ++i) {
      if (i) out += ',';
      out += Trace::Quote((*list)[i]);
    }
    out += ']';
  }
}

template <typename Fields>
void EmitFields(std::string_view event, const Fields& fields) {
  TraceState& st = State();
  if (!st.file && !st.inMemory) return;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - st.start).count();
  char t[32];
  std::snprintf(t, sizeof t, "%.1f", ms);
  std::string line = "{\"t\":";
  line += t;
  line += ",\"ev\":" + Trace::Quote(event);
  for (const TraceField& f : fields) {
    line += ',' + Trace::Quote(f.key) + ':';
    AppendValue(line, f.value);
    // A text that is not UTF-8 is shown readably above; its exact bytes follow in hex, so
    // nothing of a name as it is on the disc is lost (a list gets null for its UTF-8 items).
    const std::string hexKey = ReadableText(f.key) + "_hex";  // beside the key as it is shown
    if (auto* text = std::get_if<std::string>(&f.value); text && !IsValidUtf8(*text)) {
      line += ',' + Trace::Quote(hexKey) + ':' + Trace::Quote(Hex(*text));
    } else if (auto* list = std::get_if<std::vector<std::string>>(&f.value)) {
      bool anyInvalid = false;
      for (const std::string& item : *list) anyInvalid = anyInvalid || !IsValidUtf8(item);
      if (anyInvalid) {
        line += ',' + Trace::Quote(hexKey) + ":[";
        for (size_t i = 0; i < list->size(); ++i) {
          if (i) line += ',';
          line += IsValidUtf8((*list)[i]) ? "null" : Trace::Quote(Hex((*list)[i]));
        }
        line += ']';
      }
    }
  }
  line += '}';
  std::lock_guard<std::mutex> lock(st.mutex);
  if (st.inMemory) {
    st.lines.push_back(line);
  } else if (st.file) {
    std::fputs(line.c_str(), st.file);
    std::fputc('\n', st.file);
    std::fflush(st.file);
  }
}

}  // namespace

bool Trace::Open(const std::string& path) {
  TraceState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  if (path == "-") {
    st.file = stderr;
    st.ownsFile = false;
  } else {
    st.file = std::fopen(path.c_str(), "w");
    st.ownsFile = st.file != nullptr;
  }
  st.start = std::chrono::steady_clock::now();
  return st.file != nullptr;
}

void Trace::Close() {
  TraceState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  if (st.file && st.ownsFile) std::fclose(st.file);
  st.file = nullptr;
  st.inMemory = false;
}

bool Trace::Enabled() {
  TraceState& st = State();
  return st.file || st.inMemory;
}

void Trace::Emit(std::string_view event, std::initializer_list<TraceField> fields) { EmitFields(event, fields); }

void Trace::Emit(std::string_view event, const std::vector<TraceField>& fields) { EmitFields(event, fields); }

void Trace::CaptureInMemory() {
  TraceState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  st.inMemory = true;
  st.lines.clear();
}

std::vector<std::string> Trace::Captured() {
  TraceState& st = State();
  std::lock_guard<std::mutex> lock(st.mutex);
  return st.lines;
}

std::string Trace::Quote(std::string_view raw) {
  const std::string s = ReadableText(raw);
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace lumo
