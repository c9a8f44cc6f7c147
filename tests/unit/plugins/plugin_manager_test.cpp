// The plug-in host with real shared libraries: copies of the test plug-ins (tests/plugin_libs)
// and of the sample plug-in, installed into a scratch title's Component folder.
#include "plugins/plugin_manager.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "fake_platform.h"
#include "plugin_test_support.h"

namespace lumo {
namespace {

using test::ReadLines;
using test::RecordingTarget;
using test::WriteFile;
namespace fs = std::filesystem;

// One plug-in as AddIn.ini describes it. The member order matters, because the tests fill entries
// by position. `name` serves as both the list value and the section title, `init` may be empty,
// and `protocols` is written with a closing semicolon, as in "res;".
struct Entry {
  std::string name, dll, init, protocols;
};

// Writes the count section, the list numbered from 0, then one section per entry. For the single
// entry {"Bare", "Bare.so", "", "bare;"} the list holds "0=Bare", and the section [Bare] names the
// library and the protocol but no initialisation file.
std::string RegistryText(const std::vector<Entry>& entries) {
  std::string text = "[插件数目]\n插件数目=" + std::to_string(entries.size()) + "\n[插件列表]\n";
  for (size_t i = 0; i < entries.size(); ++i) text += std::to_string(i) + "=" + entries[i].name + "\n";
  for (const Entry& e : entries) {
    text += "[" + e.name + "]\nDLL文件名=" + e.dll + "\n";
    if (!e.init.empty()) text += "DLL对应的初始化文件=" + e.init + "\n";
    text += "DLL处理的协议=" + e.protocols + "\n";
  }
  return text;
}

// The export names of the logged calls, in order.
std::vector<std::string> Exports(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  // Cuts each line at its first space, so "IsCompatibleWithInterface 1" becomes
  // "IsCompatibleWithInterface". A line without a space is kept whole, since find then answers
  // npos.
  for (const std::string& line : lines) names.push_back(line.substr(0, line.find(' ')));
  return names;
}

bool IsLoaded(const fs::path& library) {
  // RTLD_NOLOAD answers a handle only if the library is already in the process, so asking never
  // loads it. A successful answer still adds a reference; without the dlclose below, the check
  // itself would keep the library loaded and spoil later checks.
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// What a recorder logs on each load by the host, in this order. Expected logs are put together
// from this list, so a change in the host's load sequence needs a change here.
const std::vector<std::string> kLoadCalls = {"InitializeComponent", "AttachEventRecieveWindow",
                                             "AttachApplicationStatusAccessInterface"};

// Joins two expected call lists. `a` is taken by value so that it can be extended and returned
// while the shared constants stay unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Tests first install libraries with AddRecorder or InstallLibrary, then call Start, and only then
// ask for records. The host reads the registry and probes the libraries inside Start, so a file
// added later misses the probe.
class PluginHostTest : public ::testing::Test {
 protected:
  // A copy of the recorder plug-in named `file`, initialised with `settings`; answers its log.
  fs::path AddRecorder(const std::string& file, const std::string& settings) {
    // Every recorder gets its own copy under its own name, so the loader treats the copies as
    // separate libraries with separate state and logs. The settings reach the plug-in only if the
    // registry entry names the file written here, for example "Resident.so.ini".
    title.InstallLibrary(test::TestPluginLibrary("recorder"), file);
    fs::path log = title.Components() / (file + ".log");
    WriteFile(title.Components() / (file + ".ini"), "log=" + log.string() + "\n" + settings);
    return log;
  }
  // The registry file must be on disk before LoadRegistry reads it. The event target is looked up
  // through the lambda at the time of use, so tests may go on changing `target` after the start.
  void Start(const std::vector<Entry>& entries) {
    title.WriteRegistry(RegistryText(entries));
    host->SetEventTarget([this]() -> IPluginEventTarget* { return &target; });
    host->LoadRegistry(title.BasePath());
  }
  const PluginRecord& Record(const std::string& name) {
    for (const PluginRecord& r : host->Records())
      if (r.pluginName == name) return r;
    // An unknown name throws, so a misspelt plug-in fails the test instead of being compared with
    // an empty record.
    throw std::runtime_error("no record " + name);
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : platform.messageBoxes) texts.push_back(box.text);
    return texts;
  }

  // Declared before the host, so the fake platform exists when the host is built and is still
  // there when the host is destroyed, as members go in reverse order. The same holds for the title
  // folder with the loaded libraries.
  test::FakePlatform platform;
  test::TitleWithComponents title;
  // Held by pointer so that a test can destroy the host early and look at what remains loaded.
  std::unique_ptr<CPluginManager> host = std::make_unique<CPluginManager>();
  RecordingTarget target;
};

// Covers four outcomes of the probe: a plug-in that accepts both interface numbers, one that
// accepts only the first, a library without the exports, and a file that does not exist. Only the
// first may still be loaded after the start.
TEST_F(PluginHostTest, StartupProbeKeepsOnlyResidentPluginsLoaded) {
  fs::path residentLog = AddRecorder("Resident.so", "compat=3\n");
  fs::path oneLog = AddRecorder("OnlyOne.so", "compat=1\n");
  title.InstallLibrary(test::TestPluginLibrary("noexports"), "Bare.so");
  // File names in AddIn.ini need not match the letter case on disk.
  Start({{"Resident", "resident.SO", "Resident.so.ini", "res;"},
         {"OnlyOne", "OnlyOne.so", "OnlyOne.so.ini", "one;"},
         {"Bare", "Bare.so", "", "bare;"},
         {"Missing", "missing.so", "", "miss;"}});

  auto resident = ReadLines(residentLog);
  const std::vector<std::string> probeCalls = {"IsCompatibleWithInterface", "IsCompatibleWithInterface"};
  const std::vector<std::string> nameCall = {"SetComponentIdName"};
  // A resident plug-in goes through the load calls twice, once for the probe and once for the load
  // that lasts, and is then told its name: 3 + 2 + 3 + 1 = 9 lines. The size is asserted next
  // because fixed positions are read after it.
  EXPECT_EQ(Exports(resident), kLoadCalls + probeCalls + kLoadCalls + nameCall);
  ASSERT_EQ(resident.size(), 9u);
  EXPECT_EQ(resident[0], "InitializeComponent " + (title.Components() / "Resident.so.ini").string());
  EXPECT_EQ(resident[2], "AttachApplicationStatusAccessInterface (null)");  // no install directory yet
  EXPECT_EQ(resident[3], "IsCompatibleWithInterface 1");
  EXPECT_EQ(resident[4], "IsCompatibleWithInterface 2");
  EXPECT_EQ(resident[8], "SetComponentIdName Resident");
  // The probe leaves exactly 3 + 2 = 5 lines for a plug-in that is not kept: no second load and no
  // name.
  EXPECT_EQ(Exports(ReadLines(oneLog)), kLoadCalls + probeCalls);

  EXPECT_EQ(Record("Resident").compatFlags, 3u);
  EXPECT_EQ(Record("OnlyOne").compatFlags, 1u);
  EXPECT_EQ(Record("Bare").compatFlags, 0u);
  EXPECT_EQ(Record("Missing").compatFlags, 0u);
  EXPECT_NE(Record("Resident").libraryHandle, nullptr);
  EXPECT_EQ(Record("OnlyOne").libraryHandle, nullptr);
  EXPECT_EQ(Record("Bare").libraryHandle, nullptr);
  // The record alone cannot show a library that was forgotten but never closed, so the process
  // itself is asked as well.
  EXPECT_TRUE(IsLoaded(title.Components() / "Resident.so"));
  EXPECT_FALSE(IsLoaded(title.Components() / "OnlyOne.so"));
  EXPECT_FALSE(IsLoaded(title.Components() / "Bare.so"));
  EXPECT_TRUE(platform.messageBoxes.empty());

  // The dispatcher's first use of a non-resident plug-in loads it, names it and calls it.
  host->Status().SetInstallDirectory("/install/dir");
  std::string name;
  // The URL is in capitals while the registry says "one;", so the lookup has to ignore letter
  // case.
  ASSERT_TRUE(host->FindPluginForUrl("ONE://ACTION/2/MYPAGE.HTM", name));
  EXPECT_EQ(name, "OnlyOne");
  EXPECT_TRUE(host->LoadPlugin(name));
  host->PassComponentIdName(name);
  std::int32_t action = 0;
  std::string result;
  host->CallProcessUrl(name, "ONE://ACTION/2/MYPAGE.HTM", &action, nullptr, result);
  EXPECT_EQ(action, 2);
  EXPECT_EQ(result, "MYPAGE.HTM");
  auto one = ReadLines(oneLog);
  ASSERT_EQ(one.size(), 10u);
  // Skips the 5 lines of the probe. The 5 that follow are three load calls, the name and the URL.
  // The status interface now shows "/install/dir", because the directory was set between the probe
  // and this load.
  EXPECT_EQ(std::vector<std::string>(one.begin() + 5, one.end()),
            (std::vector<std::string>{
                "InitializeComponent " + (title.Components() / "OnlyOne.so.ini").string(),
                "AttachEventRecieveWindow window", "AttachApplicationStatusAccessInterface /install/dir",
                "SetComponentIdName OnlyOne", "ProcessUrl ONE://ACTION/2/MYPAGE.HTM action=0 post=-1"}));
  // From now on it stays loaded.
  EXPECT_FALSE(host->LoadPlugin(name));
  // Still 10 lines: the refused second load did not call the plug-in's exports again.
  EXPECT_EQ(ReadLines(oneLog).size(), 10u);
}

// The fixture is already derived from Test, so only the parameter interface is added;
// TestWithParam would bring in Test a second time.
class PluginHostReportTest : public PluginHostTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PluginHostReportTest, FailuresAreShownOnlyWhileTheSwitchIsOn) {
  const bool on = GetParam();
  AddRecorder("Resident.so", "compat=3\n");
  AddRecorder("BadInit.so", "init=256\n");  // the lowest byte is 0: false
  WriteFile(title.Components() / "junk.so", "this is not a shared library");
  // Must come before Start, since the first message, the base path, already appears while the
  // registry is loaded.
  host->SetErrorReport(on);
  Start({{"Resident", "Resident.so", "Resident.so.ini", "res;"},
         {"Missing", "missing.so", "", "miss;"},
         {"BadInit", "BadInit.so", "BadInit.so.ini", "bad;"},
         {"NotALibrary", "junk.so", "", "junk;"}});
  EXPECT_TRUE(host->LoadPlugin("BadInit"));  // loaded although its initialisation failed
  EXPECT_NE(Record("BadInit").libraryHandle, nullptr);
  EXPECT_FALSE(host->LoadPlugin("Resident"));
  EXPECT_FALSE(host->LoadPlugin("Missing"));
  // A name that is not in the registry answers false without a message: the list expected below
  // ends with the one for Missing.
  EXPECT_FALSE(host->LoadPlugin("Nobody"));
  EXPECT_EQ(Record("Missing").libraryHandle, nullptr);
  EXPECT_EQ(Record("NotALibrary").libraryHandle, nullptr);

  if (!on) {
    EXPECT_TRUE(platform.messageBoxes.empty());
    return;
  }
  // The first four boxes come from Start, in registry order after the base path. The last three
  // come from the LoadPlugin calls above. BadInit appears in both groups because each load
  // initialises it again.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "The plug-in base path is " + title.BasePath(), "The plug-in Missing could not be loaded",
                         "The plug-in BadInit could not be initialised", "The plug-in NotALibrary could not be loaded",
                         "The plug-in BadInit could not be initialised", "The plug-in Resident is loaded already",
                         "The plug-in Missing could not be loaded"}));
}

INSTANTIATE_TEST_SUITE_P(Switch, PluginHostReportTest, ::testing::Bool());

// The values are chosen around the byte limit: 256 is 0x100, so its lowest byte is 0 and High gets
// no flags despite compat=3. 257 is 0x101, lowest byte 1, so Odd gets both. The record answer 512
// is 0x200 and again counts as false.
TEST_F(PluginHostTest, TruthValuesAreJudgedOnTheirLowestByte) {
  AddRecorder("High.so", "compat=3\ntruth=256\n");
  AddRecorder("Odd.so", "compat=3\ntruth=257\nrecord=512\n");
  Start({{"High", "High.so", "High.so.ini", "high;"}, {"Odd", "Odd.so", "Odd.so.ini", "odd;"}});
  EXPECT_EQ(Record("High").compatFlags, 0u);
  EXPECT_EQ(Record("Odd").compatFlags, 3u);
  EXPECT_FALSE(host->NotifyAction("a.htm", "A", nullptr));
}

struct ActionCase {
  const char* url;
  std::int32_t action;
  const char* text;
};

TEST_F(PluginHostTest, ProcessUrlAnswersEveryActionCode) {
  fs::path log = AddRecorder("Resident.so", "compat=3\n");
  title.InstallLibrary(test::TestPluginLibrary("noexports"), "Bare.so");
  Start({{"Resident", "Resident.so", "Resident.so.ini", "rec;"}, {"Bare", "Bare.so", "", "bare;"}});
  const ActionCase cases[] = {
      {"REC://ACTION/0/X", 0, "X"},
      {"REC://ACTION/1/<B>HI</B>", 1, "<B>HI</B>"},
      {"REC://ACTION/2/MYPAGE.HTM", 2, "MYPAGE.HTM"},
      {"REC://ACTION/3/", 3, ""},
      {"REC://ACTION/9/ODD", 9, "ODD"},
      {"REC://NULL/1", 1, ""},  // a null answer is empty text
      {"REC://NULL/0", 0, ""},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.url);
    std::int32_t action = 0;
    // Filled beforehand so that a null answer must really clear the text; with an empty start, a
    // result left untouched would pass unnoticed.
    std::string result = "previous";
    host->CallProcessUrl("Resident", c.url, &action, nullptr, result);
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(result, c.text);
  }

  // Post data reaches the plug-in as bytes and a length.
  const std::vector<unsigned char> form{'q', '=', '1'};
  std::int32_t action = 0;
  std::string result;
  // The log shows the length, 3 for "q=1". A null pointer for the post data is logged as -1, which
  // keeps "no post data" apart from a length.
  host->CallProcessUrl("Resident", "REC://ACTION/0/", &action, &form, result);
  EXPECT_EQ(ReadLines(log).back(), "ProcessUrl REC://ACTION/0/ action=0 post=3");

  // A library without "ProcessUrl", or not loaded, leaves both unchanged.
  for (bool loaded : {false, true}) {
    // The unloaded case has to run first, because LoadPlugin changes the state for good. Both
    // outputs are set again in each round, so neither round can hide a change made by the other.
    if (loaded) {
      ASSERT_TRUE(host->LoadPlugin("Bare"));
    }
    action = 5;
    result = "keep";
    host->CallProcessUrl("Bare", "BARE://X", &action, nullptr, result);
    EXPECT_EQ(action, 5);
    EXPECT_EQ(result, "keep");
  }
  host->PassComponentIdName("Bare");  // no export: nothing happens
}

// No answers false and Yes answers true, and together they give true. No comes first in the
// registry, so its answer must not end the round. Visitor is loaded by hand but has only compat=1:
// being loaded is not enough to be notified.
TEST_F(PluginHostTest, NotifyActionReachesEveryResidentPlugin) {
  fs::path no = AddRecorder("No.so", "compat=3\nrecord=0\n");
  fs::path yes = AddRecorder("Yes.so", "compat=3\nrecord=1\n");
  fs::path visitor = AddRecorder("Visitor.so", "compat=1\n");
  Start({{"No", "No.so", "No.so.ini", "no;"},
         {"Yes", "Yes.so", "Yes.so.ini", "yes;"},
         {"Visitor", "Visitor.so", "Visitor.so.ini", "visit;"}});
  ASSERT_TRUE(host->LoadPlugin("Visitor"));
  const std::vector<unsigned char> form{'x'};
  EXPECT_TRUE(host->NotifyAction("chapter1\\a.htm", "第一页", nullptr));
  EXPECT_TRUE(host->NotifyAction("REC://ACTION/1/X", "Shown", &form));
  for (const fs::path& log : {no, yes}) {
    auto lines = ReadLines(log);
    // Guards the subtraction below, which is unsigned and would wrap around for a log shorter than
    // two lines.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "RecordAction chapter1\\a.htm|第一页|-1");
    EXPECT_EQ(lines.back(), "RecordAction REC://ACTION/1/X|Shown|1");
  }
  for (const std::string& call : Exports(ReadLines(visitor))) EXPECT_NE(call, "RecordAction");
}

TEST_F(PluginHostTest, NotifyActionWithoutResidentPlugins) {
  EXPECT_FALSE(host->NotifyAction("a.htm", "A", nullptr));  // empty list
  AddRecorder("No.so", "compat=3\nrecord=0\n");
  Start({{"No", "No.so", "No.so.ini", "no;"}});
  EXPECT_FALSE(host->NotifyAction("a.htm", "A", nullptr));
}

TEST_F(PluginHostTest, UnloadAndDestructionReleaseWithoutCallingExports) {
  fs::path log = AddRecorder("Resident.so", "compat=3\n");
  fs::path otherLog = AddRecorder("Other.so", "compat=3\n");
  Start({{"Resident", "Resident.so", "Resident.so.ini", "res;"}, {"Other", "Other.so", "Other.so.ini", "oth;"}});
  // The line count before unloading is the baseline: an equal count afterwards shows that the
  // recorder logged no further call.
  const size_t calls = ReadLines(log).size();
  EXPECT_TRUE(host->UnloadPlugin("Resident"));
  EXPECT_FALSE(IsLoaded(title.Components() / "Resident.so"));
  EXPECT_EQ(Record("Resident").libraryHandle, nullptr);
  EXPECT_FALSE(host->UnloadPlugin("Resident"));
  EXPECT_FALSE(host->UnloadPlugin("Nobody"));
  EXPECT_EQ(ReadLines(log).size(), calls);

  const size_t otherCalls = ReadLines(otherLog).size();
  EXPECT_TRUE(IsLoaded(title.Components() / "Other.so"));
  // After this the records are gone, so only the process and the log file on disk can be examined.
  host.reset();
  EXPECT_FALSE(IsLoaded(title.Components() / "Other.so"));
  EXPECT_EQ(ReadLines(otherLog).size(), otherCalls);
}

TEST_F(PluginHostTest, APluginReadsTheStatusInterface) {
  AddRecorder("Resident.so", "compat=3\n");
  Start({{"Resident", "Resident.so", "Resident.so.ini", "rec;"}});
  // The title is the first argument and the path the second, but the plug-in finds the path in
  // slot 0 and the title in slot 2. The recorder shows a null slot as "(null)".
  host->Status().SetCurrentResource("第二章", "chapter2\\c_01.htm", nullptr);
  struct SlotCase {
    const char* url;
    const char* answer;
  };
  for (const SlotCase& c : {SlotCase{"REC://STATUS/0", "chapter2\\c_01.htm"}, SlotCase{"REC://STATUS/2", "第二章"},
                            SlotCase{"REC://STATUS/1", "(null)"}, SlotCase{"REC://STATUS/8", "(null)"}}) {
    std::int32_t action = 0;
    std::string result;
    host->CallProcessUrl("Resident", c.url, &action, nullptr, result);
    EXPECT_EQ(result, c.answer) << c.url;
  }
}

TEST_F(PluginHostTest, APluginCanPostOnlyTheTwoRequests) {
  AddRecorder("Resident.so", "compat=3\n");
  Start({{"Resident", "Resident.so", "Resident.so.ini", "rec;"}});
  std::int32_t action = 0;
  std::string result;
  host->CallProcessUrl("Resident", "REC://POST/0X402", &action, nullptr, result);
  EXPECT_EQ(result, "0");
  host->CallProcessUrl("Resident", "REC://POST/0X10", &action, nullptr, result);
  EXPECT_EQ(result, "0");
  // The answer 1 means only that the request was queued. Its null records are noticed when the
  // loop handles it, so the loop must run before the empty log proves anything.
  host->CallProcessUrl("Resident", "REC://POST/0X400", &action, nullptr, result);  // null records
  EXPECT_EQ(result, "1");
  platform.loop.RunPending();
  EXPECT_TRUE(target.recording.log.empty());
}

// Eight plug-in threads post 10,000 requests each (writes and navigations alternating) while
// the UI thread handles them: no navigation is lost and each thread's requests keep their
// order. A write may be dropped only because a newer write waited right behind it.
TEST_F(PluginHostTest, RequestsFromManyThreadsArriveInOrderAndNoNavigationIsLost) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 10000;
  AddRecorder("Resident.so", "compat=3\n");
  Start({{"Resident", "Resident.so", "Resident.so.ini", "rec;"}});
  std::int32_t action = 0;
  std::string result;
  host->CallProcessUrl("Resident", "REC://FLOOD/" + std::to_string(kThreads) + "/" + std::to_string(kPerThread),
                       &action, nullptr, result);
  // A reference to the live log, which grows as the loop runs. The loop runs on this thread, so
  // counting between two rounds needs no lock.
  const auto& log = target.recording.log;
  auto navigations = [&] {
    return std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("N ", 0) == 0; });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Everything must be drained before JOIN: a full queue refuses navigations, and a thread that
  // keeps posting again could not finish while this thread waited for it. The deadline turns a
  // lost navigation into a failure instead of an endless wait.
  while (navigations() < kThreads * kPerThread / 2 && std::chrono::steady_clock::now() < deadline) {
    platform.loop.RunPending();
    std::this_thread::yield();
  }
  host->CallProcessUrl("Resident", "REC://JOIN", &action, nullptr, result);
  platform.loop.RunPending();
  ASSERT_EQ(navigations(), kThreads * kPerThread / 2);

  std::vector<int> next(kThreads, 0);
  int outOfOrder = 0;
  int missingNavigations = 0;
  for (const std::string& entry : log) {
    int thread = -1, seq = -1;
    bool write = entry.rfind("W W ", 0) == 0;
    if (write) {
      sscanf(entry.c_str(), "W W %d %d", &thread, &seq);
    } else {
      // Takes the last "\T", because the title's own folder earlier in the path may also contain a
      // part starting with T. An entry that cannot be read leaves the thread at -1 and fails the
      // assertion below.
      size_t at = entry.rfind("\\T");
      if (entry.rfind("N ", 0) == 0 && at != std::string::npos)
        sscanf(entry.c_str() + at, "\\T%d\\%d.HTM", &thread, &seq);
    }
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << entry;
    // `next` holds the lowest number not yet accounted for. With next = 4 and seq = 7, the numbers
    // 4, 5 and 6 were skipped; 4 and 6 are writes and may be missing, 5 is a navigation and is
    // counted as lost.
    if (seq < next[thread]) ++outOfOrder;
    // Writes are the even numbers, navigations the odd ones: only writes may be skipped.
    for (int skipped = next[thread]; skipped < seq; ++skipped)
      if (skipped % 2 == 1) ++missingNavigations;
    next[thread] = seq + 1;
  }
  EXPECT_EQ(outOfOrder, 0);
  EXPECT_EQ(missingNavigations, 0);
  // The last number, 9999, is odd and so a navigation that cannot be merged away. Each thread must
  // therefore end at exactly 10000.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kPerThread) << t;
}

// A plug-in thread posts 100,000 writes while the UI thread is busy elsewhere: the UI loop is
// woken once instead of holding a task per write, and only the newest text is written.
TEST_F(PluginHostTest, AFloodOfWritesIsHeldAsTheNewestOne) {
  constexpr int kWrites = 100000;
  AddRecorder("Resident.so", "compat=3\n");
  Start({{"Resident", "Resident.so", "Resident.so.ini", "rec;"}});
  std::int32_t action = 0;
  std::string result;
  host->CallProcessUrl("Resident", "REC://FLOOD/1/" + std::to_string(kWrites) + "/W", &action, nullptr, result);
  // Joining without running the loop first works here because consecutive writes merge, so the
  // posting thread never has to wait for room.
  host->CallProcessUrl("Resident", "REC://JOIN", &action, nullptr, result);
  EXPECT_LE(platform.loop.Pending(), 1u);
  platform.loop.RunPending();
  EXPECT_EQ(target.recording.log, std::vector<std::string>{"W W 0 " + std::to_string(kWrites - 1)});
  // No post was refused: a write that replaces the waiting one needs no free place, however many
  // there are.
  host->CallProcessUrl("Resident", "REC://REFUSED", &action, nullptr, result);
  EXPECT_EQ(result, "0");
}

// Navigations cannot be merged: past the queue's limit the poster is told (post answers 0),
// and a plug-in that posts again loses nothing and keeps its order.
TEST_F(PluginHostTest, AFloodOfNavigationsIsRefusedPastTheLimitAndNoneIsLost) {
  constexpr int kThreads = 2;
  constexpr int kPerThread = 3000;  // together more than the queue holds
  AddRecorder("Resident.so", "compat=3\n");
  Start({{"Resident", "Resident.so", "Resident.so.ini", "rec;"}});
  std::int32_t action = 0;
  std::string result;
  host->CallProcessUrl("Resident", "REC://FLOOD/" + std::to_string(kThreads) + "/" + std::to_string(kPerThread) + "/N",
                       &action, nullptr, result);
  // Nothing is handled until the queue has refused a post.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop is deliberately not run here, so the queue can only fill up. The deadline is shared
  // with the draining below, so both phases together have 30 seconds.
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    host->CallProcessUrl("Resident", "REC://REFUSED", &action, nullptr, result);
  } while (result == "0" && std::chrono::steady_clock::now() < deadline);
  EXPECT_NE(result, "0");
  EXPECT_LE(platform.loop.Pending(), 1u);

  const auto& log = target.recording.log;
  while (log.size() < static_cast<size_t>(kThreads * kPerThread) && std::chrono::steady_clock::now() < deadline) {
    platform.loop.RunPending();
    std::this_thread::yield();
  }
  host->CallProcessUrl("Resident", "REC://JOIN", &action, nullptr, result);
  platform.loop.RunPending();
  // Nothing may be merged here, so the total must be exact: 2 * 3000 = 6000 entries.
  ASSERT_EQ(log.size(), static_cast<size_t>(kThreads * kPerThread));
  std::vector<int> next(kThreads, 0);
  for (const std::string& entry : log) {
    int thread = -1, seq = -1;
    size_t at = entry.rfind("\\T");
    ASSERT_NE(at, std::string::npos) << entry;
    sscanf(entry.c_str() + at, "\\T%d\\%d.HTM", &thread, &seq);
    ASSERT_TRUE(thread >= 0 && thread < kThreads) << entry;
    // Stricter than in the mixed flood: each number must follow its predecessor directly, which
    // rules out gaps, repeats and swaps at once.
    EXPECT_EQ(seq, next[thread]) << entry;
    next[thread] = seq + 1;
  }
}

// The sample plug-in, installed from examples/plugins as a title would ship it.
TEST_F(PluginHostTest, TheSamplePlugin) {
  fs::path log = title.Components() / "demo.log";
  title.InstallLibrary(test::SamplePluginLibrary(), "demo_plugin.so");
  fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "examples" / "plugins" / "AddIn.ini", title.Components() / "AddIn.ini");
  // Written before LoadRegistry, because the plug-in is already initialised during the start. The
  // relative log name is expected to end up in the Components folder, where `log` points.
  WriteFile(title.Components() / "demo.ini", "search_page=pages/result.htm\nlog=demo.log\n");
  host->SetEventTarget([this]() -> IPluginEventTarget* { return &target; });
  host->LoadRegistry(title.BasePath());
  host->Status().SetInstallDirectory(title.Title().string());
  EXPECT_EQ(Record("DemoPlugin").compatFlags, 3u);  // resident

  // Follows the dispatcher's order: find, load, name, call. The answer of LoadPlugin is ignored,
  // since it is false for a plug-in that is loaded already.
  auto call = [&](const std::string& url, std::int32_t expectedAction) {
    std::string name;
    EXPECT_TRUE(host->FindPluginForUrl(url, name)) << url;
    host->LoadPlugin(name);
    host->PassComponentIdName(name);
    std::int32_t action = 0;
    std::string result;
    host->CallProcessUrl(name, url, &action, nullptr, result);
    EXPECT_EQ(action, expectedAction) << url;
    return result;
  };
  host->Status().SetCurrentResource("Start", "start.htm", nullptr);
  host->NotifyAction("start.htm", "Start", nullptr);
  std::string written = call("DEMO://WRITE/HELLO%20<WORLD>", LUMO_ACTION_WRITE);
  // The answer must show %20 as a space and the angle brackets as entities, so that text from the
  // URL cannot become markup in the written page.
  EXPECT_NE(written.find("<p id=\"demo-answer\">HELLO &lt;WORLD&gt;</p>"), std::string::npos) << written;
  EXPECT_NE(written.find("<p id=\"demo-page\">start.htm / "), std::string::npos) << written;
  EXPECT_NE(written.find("<p id=\"demo-recorded\">1 start.htm</p>"), std::string::npos) << written;
  EXPECT_EQ(call("DEMO://GO/PAGES/A.HTM", LUMO_ACTION_NAVIGATE), title.Title().string() + "/PAGES/A.HTM");
  EXPECT_EQ(call("DEMO://SWALLOW/X", LUMO_ACTION_SWALLOW), "");
  EXPECT_EQ(call("DEMO://NONE/X", LUMO_ACTION_NONE), "");

  // The search request arrives from the plug-in's own thread.
  EXPECT_EQ(call("DEMO://SEARCH/+APPLE%20-PEAR%20+(FIG)", LUMO_ACTION_SWALLOW), "");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // One search makes two entries, the highlight list and the navigation. They come from another
  // thread at an unknown time, so the loop is run until both are there or ten seconds have passed.
  while (target.recording.log.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    platform.loop.RunPending();
    std::this_thread::yield();
  }
  ASSERT_EQ(target.highlightCalls.size(), 1u);
  EXPECT_EQ(target.highlightCalls[0], (std::vector<std::string>{"apple", "fig"}));
  std::string page = title.Title().string() + "\\pages\\result.htm";
  for (char& c : page)
    if (c == '/') c = '\\';
  EXPECT_EQ(target.recording.log, (std::vector<std::string>{"H 2", "N " + page}));

  auto lines = ReadLines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().rfind("InitializeComponent\t", 0), 0u);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RecordAction\tstart.htm\tStart"), lines.end());

  // A long session: every search is handled with its own terms, and the plug-in's memory does
  // not grow with the number of searches (it kept every record until it was unloaded).
  fs::remove(log);
  // Bytes currently handed out by malloc, taken after the first search so that what the plug-in
  // sets up once is not counted as growth.
  const size_t heldBefore = mallinfo2().uordblks;
  for (int i = 0; i < 200; ++i) {
    const std::string word = "word" + std::to_string(i);
    call("DEMO://SEARCH/+" + word, LUMO_ACTION_SWALLOW);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // One highlight call is left from the search above, so round i waits for i + 2: the first
    // round for 2, the last for 201. Waiting in every round keeps searches from overlapping, so
    // the last entry belongs to this word.
    while (target.highlightCalls.size() < static_cast<size_t>(i) + 2 && std::chrono::steady_clock::now() < until) {
      platform.loop.RunPending();
      std::this_thread::yield();
    }
    ASSERT_EQ(target.highlightCalls.size(), static_cast<size_t>(i) + 2);
    ASSERT_EQ(target.highlightCalls.back(), std::vector<std::string>{word});
  }
  // The test's own recordings grew by 200 searches too. Clearing keeps the capacity, so the
  // vectors are also shrunk; otherwise their memory would be counted against the plug-in.
  target.highlightCalls.clear();
  target.recording.log.clear();
  target.highlightCalls.shrink_to_fit();
  target.recording.log.shrink_to_fit();
  // Allows 65536 bytes of general movement, about 327 bytes per search over the 200 rounds.
  EXPECT_LT(mallinfo2().uordblks, heldBefore + 64 * 1024);
}

}  // namespace
}  // namespace lumo
