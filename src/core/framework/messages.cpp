/*
 * Reads a compiled message catalogue into a hash map and answers a text with its translation, or
 * with the text itself when there is none. Load fetches the bytes and Parse checks each offset
 * before using it, giving up on the whole catalogue at the first bad one. SetMessageCatalogue puts
 * the result in one process-wide slot, which Tr and Trf read without a lock.
 */
#include "framework/messages.h"

#include <cstdint>
#include <cstring>

#include "framework/file_system.h"

namespace lumo {

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr size_t kMaxCatalogue = 16 * 1024 * 1024;

std::unique_ptr<CMessageCatalogue>& Current() {
  static std::unique_ptr<CMessageCatalogue> catalogue;
  return catalogue;
}

}  // namespace

std::optional<CMessageCatalogue> CMessageCatalogue::Parse(std::string_view bytes) {
  if (bytes.size() < 28) return std::nullopt;
  uint32_t magic;
  std::memcpy(&magic, bytes.data(), 4);
  // A file written in the other byte order shows the magic number reversed; each word read after
  // it is then swapped too.
  const bool swap = magic != kMagic;
  if (swap && __builtin_bswap32(magic) != kMagic) return std::nullopt;
  auto word = [&](size_t at, uint32_t* out) {
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    std::memcpy(out, bytes.data() + at, 4);
    if (swap) *out = __builtin_bswap32(*out);
    return true;
  };
  uint32_t count = 0, originals = 0, translations = 0;
  if (!word(8, &count) || !word(12, &originals) || !word(16, &translations)) return std::nullopt;
  auto text = [&](uint32_t table, uint32_t i, std::string_view* out) {
    // A table row is 8 bytes, length then offset: for a table at 28, row 2 has its length at 44
    // and its offset at 48.
    uint32_t length = 0, offset = 0;
    if (!word(size_t{table} + size_t{i} * 8, &length) || !word(size_t{table} + size_t{i} * 8 + 4, &offset))
      return false;
    if (offset > bytes.size() || bytes.size() - offset < size_t{length}) return false;
    *out = bytes.substr(offset, length);
    return true;
  };
  CMessageCatalogue catalogue;
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view id, translated;
    if (!text(originals, i, &id) || !text(translations, i, &translated)) return std::nullopt;
    if (id.empty()) continue;  // the header
    // "singular\0plural" and "form0\0form1...": the first of each.
    id = id.substr(0, id.find('\0'));
    translated = translated.substr(0, translated.find('\0'));
    // An empty translation is left out so that Find gives null and Tr shows the original; for a
    // repeated id the first one stays.
    if (!translated.empty()) catalogue.messages_.emplace(std::string(id), std::string(translated));
  }
  return catalogue;
}

std::optional<CMessageCatalogue> CMessageCatalogue::Load(const std::string& path) {
  auto bytes = ReadFileBytes(path, kMaxCatalogue);
  if (!bytes) return std::nullopt;
  return Parse(*bytes);
}

const std::string* CMessageCatalogue::Find(std::string_view msgid) const {
  auto it = messages_.find(std::string(msgid));
  return it == messages_.end() ? nullptr : &it->second;
}

void SetMessageCatalogue(std::unique_ptr<CMessageCatalogue> catalogue) { Current() = std::move(catalogue); }

const char* Tr(const char* msgid) {
  const auto& catalogue = Current();
  if (!catalogue) return msgid;
  const std::string* found = catalogue->Find(msgid);
  // A found text belongs to the catalogue, so the pointer dangles once SetMessageCatalogue
  // replaces it.
  return found ? found->c_str() : msgid;
}

std::string Trf(const char* msgid, std::initializer_list<std::string_view> args) {
  const std::string_view format = Tr(msgid);
  std::string out;
  auto next = args.begin();
  // Arguments are not scanned again: "%s of 100%%" with "3" gives "3 of 100%". A hole without an
  // argument vanishes, and surplus arguments are ignored.
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      if (next != args.end()) out += *next++;
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace lumo
