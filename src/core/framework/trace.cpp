#include "framework/trace.h"

#include <chrono>
#include <cstdio>
#include <mutex>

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

std::string Trace::Quote(std::string_view s) {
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
