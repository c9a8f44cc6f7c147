// The plug-in registry file AddIn.ini: which plug-in libraries exist, the file each is
// initialised with and the URL protocols each handles. Read once at start-up into an ordered
// list of records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

// Section, key and default texts of AddIn.ini (the file may be GBK or UTF-8; the reader decodes
// it, so the names are compared as UTF-8).
inline constexpr const char* kRegistryFileName = "AddIn.ini";
inline constexpr const char* kCountSection = "插件数目";
inline constexpr const char* kCountKey = "插件数目";
inline constexpr const char* kListSection = "插件列表";
inline constexpr const char* kDllFileKey = "DLL文件名";
inline constexpr const char* kInitFileKey = "DLL对应的初始化文件";
inline constexpr const char* kProtocolKey = "DLL处理的协议";
inline constexpr const char* kNoName = "无名字";
// Every value passes a buffer of this size: at most 253 bytes of it are seen.
inline constexpr size_t kRegistryValueBuffer = 254;
// A count beyond this reads as this: every entry is probed (loaded and released) at start-up.
inline constexpr int kMaxRegistryEntries = 1000;

// Compatibility bits set by the start-up probe.
inline constexpr std::uint32_t kCompatInterface1 = 1;
inline constexpr std::uint32_t kCompatResident = 2;

struct PluginRecord {
  std::uint32_t compatFlags = 0;
  std::string dllFileName;
  std::string initFileName;
  std::string pluginName;         // identity for every by-name operation (first record wins)
  void* libraryHandle = nullptr;  // dlopen handle while loaded
  std::vector<std::string> protocolList;
};

// "a;b;" -> {a, b}; text after the last ";" is dropped; empty tokens are kept; the value
// "无名字" (an absent key) gives no protocol.
std::vector<std::string> ParseProtocolList(std::string_view value);

// Reads <basePath>\AddIn.ini once: the count, then every entry of the list and its section. A
// missing file or count gives no record; so does a file too large to be a registry
// (kMaxProfileBytes), and then `refused` is set. Names of any length are kept whole.
std::vector<PluginRecord> ReadPluginRegistry(const std::string& basePath, bool* refused = nullptr);

// The scheme of `url` for protocol lookup: the text before the first "://", ASCII letters
// lowered; empty when there is no "://".
std::string UrlScheme(std::string_view url);

// The first record whose protocol list holds the scheme of `url`; its name goes to `name`.
bool FindPluginForUrl(const std::vector<PluginRecord>& records, const std::string& url, std::string& name);

}  // namespace lumo
