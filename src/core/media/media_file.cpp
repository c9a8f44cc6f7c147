/*
 * Resolves a title's path to a real file and describes it for a player. MediaFileUri and
 * FirstBytes both go through MaterializeTitleFile, so address and sniffed kind concern the same
 * file; a path that does not resolve gives no URI and the kind Other.
 */
#include "media/media_file.h"

#include <filesystem>
#include <fstream>

#include "framework/file_system.h"

namespace lumo {

namespace {

// '%' is not in the set, so a literal one in a file name becomes %25 and is not taken for an
// escape.
bool KeptInUri(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string FirstBytes(std::string_view path, size_t count) {
  auto resolved = MaterializeTitleFile(path);
  if (!resolved) return {};
  std::ifstream in(*resolved, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  // A short or unopened file yields just the bytes read, possibly none.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::string FileUriOfPath(const std::string& absolutePath) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  // Unsigned, because the shift below indexes `hex`: a space (0x20) becomes %20.
  for (unsigned char c : absolutePath) {
    if (KeptInUri(c)) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

std::optional<std::string> MediaFileUri(std::string_view path) {
  if (path.empty()) return std::nullopt;
  auto resolved = MaterializeTitleFile(path);
  if (!resolved) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*resolved, ec)) return std::nullopt;
  std::filesystem::path absolute = std::filesystem::absolute(*resolved, ec);
  if (ec) return std::nullopt;
  return FileUriOfPath(absolute.lexically_normal().string());
}

MediaFileKind SniffMediaFile(std::string_view path) {
  std::string head = FirstBytes(path, 12);
  if (head.compare(0, 4, "MThd") == 0) return MediaFileKind::Midi;
  // The size check comes first because compare at offset 8 throws on a shorter string. Bytes 4 to
  // 7 hold the RIFF length and are skipped.
  if (head.size() == 12 && head.compare(0, 4, "RIFF") == 0) {
    if (head.compare(8, 4, "RMID") == 0) return MediaFileKind::Midi;
    if (head.compare(8, 4, "WAVE") == 0) return MediaFileKind::Wave;
  }
  return MediaFileKind::Other;
}

}  // namespace lumo
