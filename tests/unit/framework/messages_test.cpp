/*
 * Builds message catalogues in memory and checks how they are parsed, searched and used for
 * translation. MakeMo lays out the bytes, Parse turns them into a catalogue or refuses them, and
 * Find looks up a single text. Tr and Trf read the one catalogue installed for the whole process,
 * so the test that uses them clears it first and again at the end.
 */
#include "framework/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumo::test {
namespace {

// A catalogue in the .mo layout: header, the two tables of (length, offset), then the strings.
std::string MakeMo(std::vector<std::pair<std::string, std::string>> entries, bool bigEndian = false) {
  std::string out;
  // Writes one 32-bit word in the host's order, or swapped. On a little-endian host the swapped
  // form is the big-endian file.
  auto put = [&](uint32_t v) {
    if (bigEndian) v = __builtin_bswap32(v);
    out.append(reinterpret_cast<const char*>(&v), 4);
  };
  const uint32_t n = static_cast<uint32_t>(entries.size());
  // The header is seven words, 28 bytes, and each table takes 8 bytes per entry. With one entry
  // the tables start at 28 and 36 and the strings at 44.
  const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
  put(0x950412de);
  put(0);
  put(n);
  put(originals);
  put(translations);
  put(0);
  put(0);
  std::string data;
  std::vector<std::pair<uint32_t, uint32_t>> ids, texts;
  for (auto& [id, text] : entries) {
    // Offsets count from the start of the file, and lengths leave out the closing NUL that is
    // stored after each string.
    ids.push_back({static_cast<uint32_t>(id.size()), strings + static_cast<uint32_t>(data.size())});
    data += id + '\0';
  }
  for (auto& [id, text] : entries) {
    texts.push_back({static_cast<uint32_t>(text.size()), strings + static_cast<uint32_t>(data.size())});
    data += text + '\0';
  }
  for (auto [len, off] : ids) put(len), put(off);
  for (auto [len, off] : texts) put(len), put(off);
  return out + data;
}

TEST(MessageCatalogueTest, ReadsEntriesInEitherByteOrder) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"", "Content-Type: text/plain; charset=UTF-8\n"},
      {"Saving failed: %s.", "保存失败：%s。"},
      {std::string("one file\0%s files", 17), std::string("%s 个文件\0%s 个文件", 24)},
      {"untranslated", ""},
  };
  for (bool big : {false, true}) {
    auto catalogue = CMessageCatalogue::Parse(MakeMo(entries, big));
    ASSERT_TRUE(catalogue) << big;
    EXPECT_EQ(catalogue->Size(), 2u);  // the header and the empty translation are left out
    ASSERT_TRUE(catalogue->Find("Saving failed: %s."));
    EXPECT_EQ(*catalogue->Find("Saving failed: %s."), "保存失败：%s。");
    // A plural entry is found by its singular alone and gives the first of its translated forms.
    ASSERT_TRUE(catalogue->Find("one file"));
    EXPECT_EQ(*catalogue->Find("one file"), "%s 个文件");
    EXPECT_EQ(catalogue->Find("untranslated"), nullptr);
  }
}

TEST(MessageCatalogueTest, RefusesWhatIsNoCatalogue) {
  // The result is 48 bytes long: 44 before the strings, then "a" and "b" with a NUL each. Cutting
  // it to 40 ends inside the translation table.
  std::string good = MakeMo({{"a", "b"}});
  std::string offsetOut = good;
  offsetOut[28 + 8 + 4] = '\x7f';  // the translation's offset far past the end
  for (const std::string& bytes :
       {std::string(), std::string("hello world, no catalogue here"), good.substr(0, 40), offsetOut}) {
    EXPECT_FALSE(CMessageCatalogue::Parse(bytes)) << bytes.size();
  }
}

TEST(MessageCatalogueTest, TrTranslatesThroughTheProcessCatalogueAndFillsHoles) {
  SetMessageCatalogue(nullptr);
  EXPECT_STREQ(Tr("Saving failed: %s."), "Saving failed: %s.");
  EXPECT_EQ(Trf("Saving failed: %s (%s), 100%%", {"disk full", "x.htm"}), "Saving failed: disk full (x.htm), 100%");
  auto catalogue = CMessageCatalogue::Parse(MakeMo({{"Saving failed: %s.", "保存失败：%s。"}}));
  // The process takes ownership of the catalogue, so it is moved out of the parse result into its
  // own allocation.
  SetMessageCatalogue(std::make_unique<CMessageCatalogue>(std::move(*catalogue)));
  EXPECT_EQ(Trf("Saving failed: %s.", {"磁盘已满"}), "保存失败：磁盘已满。");
  EXPECT_STREQ(Tr("not in the catalogue"), "not in the catalogue");
  EXPECT_EQ(Trf("%s and %s", {"one"}), "one and ");  // a missing argument leaves the hole empty
  SetMessageCatalogue(nullptr);
}

}  // namespace
}  // namespace lumo::test
