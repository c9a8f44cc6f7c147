// The trace stays valid JSON in UTF-8 whatever bytes its fields hold: GBK names from titles are
// shown converted, other bytes as U+FFFD, and the exact bytes of every such field follow in hex.
#include "framework/trace.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framework/text.h"

namespace lumo {
namespace {

// A strict JSON reader (RFC 8259) for checking the lines: a line that is not UTF-8, not JSON,
// or holds an escaped lone surrogate is refused.
struct Json {
  // Tells which of the fields below holds the value. Booleans and numbers leave only their kind
  // behind, so the tests can check their type but not their value.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  std::string text;  // a string's value
  std::vector<Json> items;
  // Looking up an absent name with [] adds an empty kNull entry, so a missing field shows up as a
  // failed comparison. The tests use count() where absence itself matters.
  std::map<std::string, Json> members;
};

// A recursive descent parser: Value picks the rule by the first character and the rules call it
// back for nested values. pos_ only moves forward, and after a failure the output may be partly
// filled. The reader keeps a view, so the line must outlive it.
class JsonReader {
 public:
  explicit JsonReader(std::string_view s) : s_(s) {}

  bool Read(Json& out) {
    // Checking the whole line first lets String copy bytes from 0x80 up without looking at them.
    if (!IsValidUtf8(s_)) return false;
    // Blanks may follow the value; anything else after it makes the line invalid.
    return Value(out) && (Blank(), pos_ == s_.size());
  }

 private:
  void Blank() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
  }
  // Skips blanks even when the character then doesn't match, which is harmless between tokens.
  bool Eat(char c) {
    Blank();
    if (pos_ < s_.size() && s_[pos_] == c) return ++pos_, true;
    return false;
  }
  // Unlike Eat, skips no blanks: the second half of a surrogate pair must follow its first half
  // directly.
  bool Word(std::string_view w) {
    if (s_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool Value(Json& out) {
    Blank();
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{') return Object(out);
    if (c == '[') return Array(out);
    if (c == '"') return out.kind = Json::kString, String(out.text);
    if (c == 't' || c == 'f') return out.kind = Json::kBool, Word(c == 't' ? "true" : "false");
    if (c == 'n') return out.kind = Json::kNull, Word("null");
    // Whatever starts no other value ends here, and Number refuses it for want of a digit.
    return out.kind = Json::kNumber, Number();
  }
  bool Object(Json& out) {
    out.kind = Json::kObject;
    ++pos_;
    // The empty object is settled before the loop, so after a comma another key is required and
    // {"a":1,} is refused.
    if (Eat('}')) return true;
    do {
      std::string key;
      Blank();
      // String steps over its first character unchecked, so the quote has to be verified here.
      if (pos_ >= s_.size() || s_[pos_] != '"' || !String(key) || !Eat(':')) return false;
      if (!Value(out.members[key])) return false;
    } while (Eat(','));
    return Eat('}');
  }
  bool Array(Json& out) {
    out.kind = Json::kArray;
    ++pos_;
    if (Eat(']')) return true;
    do {
      // As in Object, a comma needs a value after it: in [1,] Value meets the bracket and fails.
      if (!Value(out.items.emplace_back())) return false;
    } while (Eat(','));
    return Eat(']');
  }
  bool Number() {
    size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
    auto digits = [&] {
      size_t d = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      return pos_ > d;
    };
    if (!digits()) return false;
    // A point needs a digit after it: "1.5" passes, "1." doesn't.
    if (pos_ < s_.size() && s_[pos_] == '.' && (++pos_, !digits())) return false;
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return false;
    }
    return pos_ > start;
  }
  // Reads exactly four hex digits in either case, most significant first: "00e9" gives 14 * 16 + 9
  // = 233.
  bool Hex4(unsigned& v) {
    if (pos_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[pos_++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      v = v * 16 + static_cast<unsigned>(d);
    }
    return true;
  }
  // Encodes one code point in one to four bytes. U+97F3 takes the third branch: 0xE0 | 9, 0x80 |
  // 0x1F and 0x80 | 0x33 give E9 9F B3. String has already ruled out lone surrogates.
  static void PutUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Appends to out, so the caller passes an empty string. Returns true only at the closing quote;
  // running out of input is a failure.
  bool String(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < s_.size()) {
      // Unsigned, so that bytes from 0x80 up don't turn negative and fail the control character
      // test.
      unsigned char c = static_cast<unsigned char>(s_[pos_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= s_.size()) return false;
      char e = s_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp;
          if (!Hex4(cp)) return false;
          // A low surrogate is valid only as the second half of a pair, which the next branch
          // consumes.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned low;
            if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(out, cp);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// Turns each two digits into one byte, so "d2f4" gives D2 F4. An odd last digit is ignored.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { Trace::CaptureInMemory(); }
  void TearDown() override { Trace::Close(); }

  // The only line written so far, read as JSON (fails the test when it is not).
  static Json OnlyLine() {
    auto lines = Trace::Captured();
    // EXPECT rather than ASSERT, which can't be used in a function returning a value; the check
    // for no lines then protects back().
    EXPECT_EQ(lines.size(), 1u);
    Json json;
    if (lines.empty()) return json;
    EXPECT_TRUE(JsonReader(lines.back()).Read(json)) << lines.back();
    EXPECT_EQ(json.kind, Json::kObject) << lines.back();
    return json;
  }
};

const std::string kMusicGbk = "\xD2\xF4\xC0\xD6";           // 音乐 in GBK
const std::string kMusicUtf8 = "\xE9\x9F\xB3\xE4\xB9\x90";  // 音乐 in UTF-8
const std::string kReplacement = "\xEF\xBF\xBD";            // U+FFFD

struct TextCase {
  const char* name;
  // A std::string because the last case contains a NUL, which a plain literal would end at.
  std::string bytes;
  std::string shown;  // the text a reader of the trace gets
};

// Every field kind gets the same bytes; each line parses, shows the expected text, and for
// bytes that are not UTF-8 carries the exact bytes in the field's hex companion.
TEST_F(TraceTest, EveryFieldIsValidJsonWhateverItsBytes) {
  // Valid parts survive beside converted or replaced ones. Invalid bytes are replaced one for one:
  // the six bytes of the overlong and surrogate case give six U+FFFD.
  const TextCase cases[] = {
      {"utf8", "D:/t/" + kMusicUtf8 + "/a.htm", "D:/t/" + kMusicUtf8 + "/a.htm"},
      {"gbk folder", "D:/t/" + kMusicGbk + "/a.htm", "D:/t/" + kMusicUtf8 + "/a.htm"},
      {"gbk with backslashes", "D:\\t\\" + kMusicGbk + "\\a.htm", "D:\\t\\" + kMusicUtf8 + "\\a.htm"},
      {"gbk name in a utf8 folder", "/home/" + kMusicUtf8 + "/" + kMusicGbk + ".htm",
       "/home/" + kMusicUtf8 + "/" + kMusicUtf8 + ".htm"},
      {"lone 0xff",
       "a\xFF"
       "b",
       "a" + kReplacement + "b"},
      {"0x80 and a cut gbk character", "\x80x\xD2", kReplacement + "x" + kReplacement},
      {"overlong and surrogate utf8", "\xC0\xAF\xED\xA0\x80\xFF",
       kReplacement + kReplacement + kReplacement + kReplacement + kReplacement + kReplacement},
      {"utf8 beside invalid bytes", kMusicUtf8 + "\xFF", kMusicUtf8 + kReplacement},
      {"controls and quotes", std::string("q\"\\\n\x01\0z", 7), std::string("q\"\\\n\x01\0z", 7)},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool utf8 = IsValidUtf8(c.bytes);
    // Starts a new capture for each case, since OnlyLine expects exactly one line.
    Trace::CaptureInMemory();
    // The bytes go into the event name, a key, a string and a list item. The "k" prefix keeps that
    // key apart from the fixed names.
    Trace::Emit("ev." + c.bytes, {{"k" + c.bytes, 1},
                                  {"path", c.bytes},
                                  {"argv", std::vector<std::string>{"ok", c.bytes}},
                                  {"rect", Rect{1, 2, 3, 4}},
                                  {"ok", true}});
    Json line = OnlyLine();
    EXPECT_EQ(line.members["ev"].text, "ev." + c.shown);
    EXPECT_EQ(line.members.count("k" + c.shown), 1u);
    EXPECT_EQ(line.members["path"].text, c.shown);
    ASSERT_EQ(line.members["argv"].items.size(), 2u);
    EXPECT_EQ(line.members["argv"].items[1].text, c.shown);
    EXPECT_EQ(line.members["rect"].members["h"].kind, Json::kNumber);
    EXPECT_EQ(line.members["ok"].kind, Json::kBool);
    if (utf8) {
      EXPECT_EQ(line.members.count("path_hex"), 0u);
      EXPECT_EQ(line.members.count("argv_hex"), 0u);
    } else {
      EXPECT_EQ(FromHex(line.members["path_hex"].text), c.bytes);
      ASSERT_EQ(line.members["argv_hex"].items.size(), 2u);
      // A valid item has null in the hex list, so both lists keep the same indexes.
      EXPECT_EQ(line.members["argv_hex"].items[0].kind, Json::kNull);
      EXPECT_EQ(FromHex(line.members["argv_hex"].items[1].text), c.bytes);
    }
  }
}

TEST_F(TraceTest, RandomBytesInEveryFieldGiveValidJsonAndKeepTheBytes) {
  // A fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 random(20240601);
  // Makes 0 to 23 bytes, with a slash forced in about a quarter of the places so that many strings
  // have several path parts.
  auto bytes = [&] {
    std::string s(random() % 24, '\0');
    for (char& c : s) c = static_cast<char>(random() % 4 == 0 ? '/' : random() & 0xFF);
    return s;
  };
  for (int i = 0; i < 500; ++i) {
    const std::string event = bytes(), key = bytes(), text = bytes(), item = bytes();
    Trace::CaptureInMemory();
    Trace::Emit(event, {{key, text}, {"list", std::vector<std::string>{item, text}}});
    auto lines = Trace::Captured();
    ASSERT_EQ(lines.size(), 1u);
    Json json;
    ASSERT_TRUE(JsonReader(lines[0]).Read(json)) << lines[0];
    // The hex companions give back the exact bytes of the value fields.
    if (!IsValidUtf8(text)) {
      // Named after the key as it is shown (the key's own bytes may be anything).
      bool found = false;
      for (auto& [name, member] : json.members) {
        // The length test comes first because size() - 4 would wrap around for shorter names.
        const bool companion = name.size() >= 4 && name.compare(name.size() - 4, 4, "_hex") == 0;
        // The companion counts only if the field it is named after exists too. list_hex is left
        // out, as it is checked below.
        if (companion && name != "list_hex" && json.members.count(name.substr(0, name.size() - 4)))
          found = found || FromHex(member.text) == text;
      }
      EXPECT_TRUE(found) << lines[0];
    }
    // One invalid item is enough for the list to need a companion.
    if (!IsValidUtf8(item) || !IsValidUtf8(text)) {
      auto& hex = json.members["list_hex"].items;
      // A missing list_hex reads as an empty list and stops here, before the indexing below.
      ASSERT_EQ(hex.size(), 2u) << lines[0];
      // A null entry has no bytes to compare, so the item is matched with itself; only hex entries
      // are decoded.
      EXPECT_EQ(hex[0].kind == Json::kNull ? item : FromHex(hex[0].text), item);
      EXPECT_EQ(hex[1].kind == Json::kNull ? text : FromHex(hex[1].text), text);
    }
  }
}

}  // namespace
}  // namespace lumo
