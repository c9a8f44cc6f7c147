// The trace for title authors and tests: one JSON object per line, written when `--trace FILE`
// (or "-" for standard error) is given. Every object has "t" (milliseconds since the trace was
// opened) and "ev" (the event name); the other fields belong to the event. Safe to call from
// any thread; does nothing while no trace is open.
//
// Every line is valid JSON in UTF-8 whatever bytes a field holds. Text that is not UTF-8 is
// shown piece by piece between "/": a piece that is valid GBK as a whole is converted from
// GBK, in any other piece each byte that is not part of a valid UTF-8 sequence is shown as
// U+FFFD. Such a field "k" is followed by "k_hex", its exact bytes in lower-case hex (for a
// list, a list with null for the items that were UTF-8), so nothing of the original is lost.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "framework/win_types.h"

namespace lumo {

struct TraceField {
  using Value = std::variant<std::int64_t, bool, std::string, Rect, std::vector<std::string>>;
  std::string key;
  Value value;

  TraceField(std::string k, int v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  TraceField(std::string k, unsigned v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  TraceField(std::string k, long v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  TraceField(std::string k, long long v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  TraceField(std::string k, unsigned long v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  TraceField(std::string k, unsigned long long v) : key(std::move(k)), value(static_cast<std::int64_t>(v)) {}
  TraceField(std::string k, bool v) : key(std::move(k)), value(v) {}
  TraceField(std::string k, const char* v) : key(std::move(k)), value(std::string(v)) {}
  TraceField(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
  TraceField(std::string k, std::string_view v) : key(std::move(k)), value(std::string(v)) {}
  TraceField(std::string k, Rect v) : key(std::move(k)), value(v) {}
  TraceField(std::string k, std::vector<std::string> v) : key(std::move(k)), value(std::move(v)) {}
};

class Trace {
 public:
  // Opens the trace on `path` ("-" is standard error). Returns false when it cannot be opened.
  static bool Open(const std::string& path);
  static void Close();
  static bool Enabled();
  static void Emit(std::string_view event, std::initializer_list<TraceField> fields = {});
  static void Emit(std::string_view event, const std::vector<TraceField>& fields);

  // Captures events in memory instead (tests); Captured() returns the lines written so far.
  static void CaptureInMemory();
  static std::vector<std::string> Captured();

  // A JSON string of the readable text (as above, without the hex), shared with whoever
  // writes JSON by hand.
  static std::string Quote(std::string_view s);
};

}  // namespace lumo
