/*
 * Turns the registry file into an ordered list of plug-in records and finds the record that
 * handles a URL. ReadPluginRegistry takes the count, then each listed name, and uses that name as
 * the section holding the plug-in's other values. ParseProtocolList splits the protocol value into
 * the tokens that FindPluginForUrl later compares with the result of UrlScheme.
 */
#include "plugins/plugin_registry.h"

#include <algorithm>

#include "framework/profile.h"
#include "framework/text.h"
#include "framework/trace.h"

namespace lumo {

std::vector<std::string> ParseProtocolList(std::string_view value) {
  std::vector<std::string> protocols;
  if (value == kNoName) return protocols;
  std::string token;
  for (char c : value) {
    // A token is stored only when its ";" arrives: "a;;b" gives "a" and an empty token, and "b" is
    // left out.
    if (c == ';') {
      protocols.push_back(token);
      token.clear();
    } else {
      token.push_back(c);
    }
  }
  return protocols;  // bytes after the last ";" are not a protocol
}

std::vector<PluginRecord> ReadPluginRegistry(const std::string& basePath, bool* refused) {
  // The file is read and parsed once; every value below is looked up in that one reading.
  const CProfileFile file(basePath + "\\" + kRegistryFileName);
  if (refused) *refused = file.Refused();
  auto read = [&](std::string_view section, std::string_view key, std::string_view fallback) {
    return file.GetString(section, key, fallback, kRegistryValueBuffer);
  };

  std::vector<PluginRecord> records;
  int count = Atoi(read(kCountSection, kCountKey, "0"));
  // A count of 1200 is read as 1000. Zero or a negative count passes through and the loop below
  // does not run.
  if (count > kMaxRegistryEntries) {
    Trace::Emit("plugin.registry.capped", {{"count", count}, {"kept", kMaxRegistryEntries}});
    count = kMaxRegistryEntries;
  }
  for (int i = 0; i < count; ++i) {
    PluginRecord record;
    // List keys start at 0, so a count of 2 reads the keys "0" and "1".
    record.pluginName = read(kListSection, std::to_string(i), kNoName);
    record.dllFileName = read(record.pluginName, kDllFileKey, kNoName);
    record.initFileName = read(record.pluginName, kInitFileKey, kNoName);
    record.protocolList = ParseProtocolList(read(record.pluginName, kProtocolKey, kNoName));
    Trace::Emit("plugin.registry", {{"name", record.pluginName},
                                    {"file", record.dllFileName},
                                    {"init", record.initFileName},
                                    {"protocols", record.protocolList}});
    records.push_back(std::move(record));
  }
  return records;
}

std::string UrlScheme(std::string_view url) {
  size_t end = url.find("://");
  if (end == std::string_view::npos) return std::string();
  return LowerAscii(url.substr(0, end));
}

// Records are tried in registry order, so an earlier plug-in wins a shared protocol. Without a
// match, `name` is left untouched.
bool FindPluginForUrl(const std::vector<PluginRecord>& records, const std::string& url, std::string& name) {
  const std::string scheme = UrlScheme(url);
  for (const PluginRecord& record : records) {
    for (const std::string& protocol : record.protocolList) {
      if (protocol == scheme) {
        name = record.pluginName;
        return true;
      }
    }
  }
  return false;
}

}  // namespace lumo
