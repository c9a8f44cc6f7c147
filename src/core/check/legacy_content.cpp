#include "check/legacy_content.h"

#include <zlib.h>

#include <cstdint>

#include "content/flash_movie.h"
#include "framework/text.h"
#include "media/legacy_players.h"

namespace lumo::check {

namespace {

std::uint16_t U16(std::string_view b, size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t U32(std::string_view b, size_t at) {
  return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

// The movie's body after the 8-byte header, uncompressed (at most 64 MB).
bool Inflate(std::string_view compressed, std::uint32_t size, std::string& out) {
  size = std::min<std::uint32_t>(size, 64u << 20);
  out.resize(size);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END || rc == Z_BUF_ERROR || rc == Z_OK;
}

// ActionGetURL (0x83): two NUL-ended strings, the address and the target.
void CollectGetUrls(std::string_view actions, std::vector<std::string>& out) {
  size_t i = 0;
  while (i < actions.size()) {
    unsigned char code = static_cast<unsigned char>(actions[i]);
    if (code == 0) return;
    if (code < 0x80) {
      ++i;
      continue;
    }
    if (i + 3 > actions.size()) return;
    std::uint16_t length = U16(actions, i + 1);
    if (i + 3 + length > actions.size()) return;
    if (code == 0x83) {
      std::string_view payload = actions.substr(i + 3, length);
      size_t nul = payload.find('\0');
      if (nul != std::string_view::npos) out.emplace_back(payload.substr(0, nul));
    }
    i += 3 + length;
  }
}

}  // namespace

SwfInfo InspectSwf(std::string_view bytes) {
  SwfInfo info;
  if (bytes.size() < 8 || bytes.substr(1, 2) != "WS") return info;
  info.compression = bytes[0];
  if (info.compression != 'F' && info.compression != 'C' && info.compression != 'Z') return info;
  info.valid = true;
  info.version = static_cast<unsigned char>(bytes[3]);
  std::string body;
  if (info.compression == 'F') {
    body.assign(bytes.substr(8));
  } else if (info.compression == 'C') {
    if (!Inflate(bytes.substr(8), U32(bytes, 4) > 8 ? U32(bytes, 4) - 8 : 0, body)) return info;
  } else {
    return info;  // LZMA bodies are not read
  }
  if (body.empty()) return info;
  // The frame rectangle: 5 bits of field size, then four fields.
  const int nbits = static_cast<unsigned char>(body[0]) >> 3;
  size_t at = (5 + 4 * nbits + 7) / 8 + 4;  // rectangle, frame rate, frame count
  info.bodyRead = true;
  while (at + 2 <= body.size()) {
    std::uint16_t head = U16(body, at);
    at += 2;
    unsigned type = head >> 6;
    std::uint32_t length = head & 0x3F;
    if (length == 0x3F) {
      if (at + 4 > body.size()) break;
      length = U32(body, at);
      at += 4;
    }
    if (at + length > body.size()) break;
    std::string_view tag = std::string_view(body).substr(at, length);
    if (type == 69 && !tag.empty()) info.actionScript3 = (static_cast<unsigned char>(tag[0]) & 0x08) != 0;
    if (type == 12) CollectGetUrls(tag, info.getUrls);                              // DoAction
    if (type == 59 && tag.size() > 2) CollectGetUrls(tag.substr(2), info.getUrls);  // DoInitAction
    if (type == 0) break;
    at += length;
  }
  return info;
}

std::string SwfDescription(const SwfInfo& info) {
  if (!info.valid) return "not a Flash movie";
  std::string text = "Flash movie (SWF " + std::to_string(info.version);
  if (info.compression == 'Z')
    text += ", LZMA, ActionScript version not read";
  else
    text += info.actionScript3 ? ", ActionScript 3" : ", ActionScript 1/2";
  return text + ")";
}

// The shell plays movies with the Flash emulator it installs beside itself.
const char* SwfVerdict(const SwfInfo& info) { return info.valid ? kWorksThroughLayer : kWillNotWork; }

ActiveXClass KnownActiveXClass(std::string_view classId) {
  static const struct {
    std::string_view id;
    const char* name;
    bool media, flash;
  } kClasses[] = {
      {kFlashClassId, "Shockwave Flash", false, true},
      {"166B1BCA-3F9C-11CF-8075-444553540000", "Shockwave Director", false, false},
  };
  // The media players are those the page script turns into media elements.
  if (const MediaPlayerClass* player = FindMediaPlayerClass(classId)) return {player->name, true, false};
  std::string id = UpperAscii(classId);
  if (!id.empty() && id.front() == '{') id = id.substr(1);
  if (!id.empty() && id.back() == '}') id.pop_back();
  for (const auto& c : kClasses)
    if (id == c.id) return {c.name, c.media, c.flash};
  return {};
}

// ActiveX does not exist in the engine; the object's parameters are still checked as files. The
// Flash player's object is played by the shell's Flash emulator, the media players' as media
// elements of the page.
const char* ActiveXVerdict(const ActiveXClass& known) {
  return known.flash || known.mediaPlayer ? kWorksThroughLayer : kWillNotWork;
}

const char* VbscriptVerdict() { return kWillNotWork; }

// The compatibility script of title pages gives every IE-only call the checker looks for.
const char* IeCallVerdict(std::string_view) { return kWorksThroughLayer; }

}  // namespace lumo::check
