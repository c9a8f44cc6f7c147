/*
 * Checks how the shown page is saved to a place the reader picks, first as a plan of copies worked
 * out from paths alone, then as whole saves from a running main window. The fixture lays a small
 * title on disk, shows its page in the fake browser and clicks the save link, while the fake
 * platform supplies the dialog and message box answers. Those answers have to be set before the
 * click. The tests then read the destination, the recorded requests and boxes, and the trace.
 * Boxes and requests pile up within a test, so later counts include earlier saves.
 */
#include "mainwindow/page_saver.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "main_window_fixture.h"
#include "plugins/application_status_access.h"
#include "plugins/plugin_manager.h"

namespace lumo::test {
namespace {

namespace fs = std::filesystem;

// One row of the planning table: the page address, the page folder and the path the dialog
// answered go in, the expected copies come out. The name becomes the end of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct PlanCase {
  const char* name;
  const char* address;
  const char* base;
  const char* chosen;
  std::vector<SaveCopy> files;
  std::vector<SaveCopy> folders;
};

// GoogleTest finds this by argument type and prints the row's name on failure instead of the bytes
// of the struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class SavePlanTest : public ::testing::TestWithParam<PlanCase> {};

// The lists are compared element by element, so order and length count too: the page, then
// pagecontrol.js, then style.css, and images before swf. The paths need not exist.
TEST_P(SavePlanTest, NamesEveryCopy) {
  const PlanCase& c = GetParam();
  SavePlan plan = MakeSavePlan(c.address, c.base, c.chosen);
  EXPECT_EQ(plan.files, c.files);
  EXPECT_EQ(plan.folders, c.folders);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavePlanTest,
    ::testing::Values(PlanCase{"chapter_page",
                               "unit1\\c_01.htm",
                               "D:\\title",
                               "E:\\save\\lesson.htm",
                               {{"D:\\title\\unit1\\c_01.htm", "E:\\save\\lesson.htm"},
                                {"D:\\title\\unit1\\pagecontrol.js", "E:\\save\\pagecontrol.js"},
                                {"D:\\title\\unit1\\style.css", "E:\\save\\style.css"}},
                               {{"D:\\title\\unit1\\images", "E:\\save\\images\\"},
                                {"D:\\title\\unit1\\swf", "E:\\save\\swf\\"}}},
                      PlanCase{"page_without_folder",
                               "c_01.htm",
                               "D:\\title\\",
                               "E:\\save\\lesson.htm",
                               {{"D:\\title\\c_01.htm", "E:\\save\\lesson.htm"},
                                {"D:\\title\\pagecontrol.js", "E:\\save\\pagecontrol.js"},
                                {"D:\\title\\style.css", "E:\\save\\style.css"}},
                               {{"D:\\title\\images", "E:\\save\\images\\"}, {"D:\\title\\swf", "E:\\save\\swf\\"}}},
                      // The file name also stands in the folder part: the folder is the chosen file's parent.
                      PlanCase{"file_name_in_folder_part",
                               "unit1\\c_01.htm",
                               "D:\\title",
                               "E:\\lesson.htm\\lesson.htm",
                               {{"D:\\title\\unit1\\c_01.htm", "E:\\lesson.htm\\lesson.htm"},
                                {"D:\\title\\unit1\\pagecontrol.js", "E:\\lesson.htm\\pagecontrol.js"},
                                {"D:\\title\\unit1\\style.css", "E:\\lesson.htm\\style.css"}},
                               {{"D:\\title\\unit1\\images", "E:\\lesson.htm\\images\\"},
                                {"D:\\title\\unit1\\swf", "E:\\lesson.htm\\swf\\"}}},
                      // Pages of one language of a divided title, saved where the desktop dialog answers.
                      PlanCase{"language_division",
                               "unit1/c_01.htm",
                               "/media/disc/chinese/",
                               "/home/reader/save/lesson.htm",
                               {{"/media/disc/chinese/unit1\\c_01.htm", "/home/reader/save/lesson.htm"},
                                {"/media/disc/chinese/unit1\\pagecontrol.js", "/home/reader/save/pagecontrol.js"},
                                {"/media/disc/chinese/unit1\\style.css", "/home/reader/save/style.css"}},
                               {{"/media/disc/chinese/unit1\\images", "/home/reader/save/images/"},
                                {"/media/disc/chinese/unit1\\swf", "/home/reader/save/swf/"}}},
                      // A page outside the page folder is recorded by its whole path.
                      PlanCase{"absolute_page",
                               "/media/other/x.htm",
                               "/media/disc/",
                               "/save/x.htm",
                               {{"\\media\\other\\x.htm", "/save/x.htm"},
                                {"/media/disc/pagecontrol.js", "/save/pagecontrol.js"},
                                {"/media/disc/style.css", "/save/style.css"}},
                               {{"/media/disc/images", "/save/images/"}, {"/media/disc/swf", "/save/swf/"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tags go and the texts around them join without a space, so two paragraphs a and b give ab.
// Text without tags passes unchanged, and an empty title gives an empty name.
TEST(SaveDefaultNameTest, ParagraphTagsRemoved) {
  EXPECT_EQ(SaveDefaultName("<p>第一课</p>"), "第一课");
  EXPECT_EQ(SaveDefaultName("<p>a</p><p>b</p>"), "ab");
  EXPECT_EQ(SaveDefaultName("lesson one"), "lesson one");
  EXPECT_EQ(SaveDefaultName(""), "");
  // Separators of both kinds become underscores once the tags are gone, so a title cannot steer
  // the dialog into another folder. Dots stay: ..\..\x turns into .._.._x, which is a single file
  // name.
  EXPECT_EQ(SaveDefaultName("<p>/etc/passwd</p>"), "_etc_passwd");
  EXPECT_EQ(SaveDefaultName("..\\..\\x"), ".._.._x");
}

// The result keeps its last separator, so a file name can be appended directly. A bare file name
// has no folder part and gives an empty string.
TEST(ChosenFolderTest, ParentOfTheChosenFile) {
  EXPECT_EQ(ChosenFolder("E:\\lesson.htm\\lesson.htm"), "E:\\lesson.htm\\");
  EXPECT_EQ(ChosenFolder("/home/r/lesson.htm"), "/home/r/");
  EXPECT_EQ(ChosenFolder("lesson.htm"), "");
}

// Saving from a running main window, on a title with the language division on disk.
class PageSaveTest : public MainWindowTest {
 protected:
  // The names on disk differ in letter case from the ones the plan asks for, such as
  // PageControl.js against pagecontrol.js, so on a case-sensitive file system the sources must be
  // searched for. No swf folder is made, and Images holds a sub-folder; both are cases the copy
  // counts rely on.
  void SetUp() override {
    MainWindowTest::SetUp();
    // The trailing slash is needed, because SaveFromWindow appends the page address to this string
    // as it is.
    main.session.pageBaseDirectory = title + "chinese/";
    Write("chinese/Unit1/C_01.htm", "<html><head><title>Lesson</title></head><body>page</body></html>");
    Write("chinese/Unit1/PageControl.js", "js");
    Write("chinese/Unit1/style.css", "css");
    Write("chinese/Unit1/Images/a.gif", "gif");
    Write("chinese/Unit1/Images/b.png", "png");
    Write("chinese/Unit1/Images/nested/c.gif", "deep");
    out = root / "saved";
    fs::create_directories(out);
  }

  // Reads in binary so that bytes compare exactly. A file that cannot be opened gives an empty
  // string, so a comparison with non-empty text also proves that the file exists.
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Shows the page and asks to save it, answering the dialog with `answer`.
  void SaveFromWindow(std::optional<std::string> answer, const std::function<void()>& before = {}) {
    // An empty optional stands for a cancelled dialog. The answer is stored before the window runs
    // because the dialog is asked for during the click below.
    platform.saveAnswer = std::move(answer);
    RunInWindow([&] {
      Browser().Navigate(main.session.pageBaseDirectory + "unit1/c_01.htm");
      // Runs after the navigation and before the click, so that a title or current resource set
      // here is what the save finds.
      if (before) before();
      Browser().Click("SAVEFILE:");
    });
  }

  // The destination, an empty folder at the start of each test. It is saved under the title's
  // root, so Write with a path below saved/ puts files into it.
  fs::path out;
};

TEST_F(PageSaveTest, CopiesPageAndLayoutFilesFoundWithoutRegardToCase) {
  CPluginManager plugins;
  // From here on the save can take the page's title and address from the plug-in status; the test
  // for a missing plug-in host leaves this pointer alone.
  AppContext().plugins = &plugins;
  SaveFromWindow((out / "lesson.htm").string(),
                 [&] { plugins.Status().SetCurrentResource("<p>第一课</p>", "unit1\\c_01.htm", nullptr); });
  // The manager is a local while the pointer to it is shared. It is cleared before the first
  // ASSERT, which could leave the test early and keep a dangling pointer for the next one.
  AppContext().plugins = nullptr;

  ASSERT_EQ(platform.saveRequests.size(), 1u);
  const SaveFileRequest& request = platform.saveRequests[0];
  EXPECT_EQ(request.defaultName, "第一课");
  EXPECT_EQ(request.defaultExtension, "htm");
  EXPECT_EQ(request.filterName, "Web page files (*.htm)");
  EXPECT_EQ(request.filterPattern, "*.htm");
  // The saver itself asks once about every file of the set; the dialog does not ask first.
  EXPECT_FALSE(request.confirmOverwrite);
  EXPECT_TRUE(platform.messageBoxes.empty()) << "nothing was there to replace";

  EXPECT_EQ(Read(out / "lesson.htm"), Read(root / "chinese/Unit1/C_01.htm"));
  EXPECT_EQ(Read(out / "pagecontrol.js"), "js");
  EXPECT_EQ(Read(out / "style.css"), "css");
  EXPECT_EQ(Read(out / "images" / "a.gif"), "gif");
  EXPECT_EQ(Read(out / "images" / "b.png"), "png");
  EXPECT_FALSE(fs::exists(out / "images" / "nested"));  // sub-folders are not copied
  EXPECT_TRUE(fs::is_directory(out / "swf"));           // made even without a source folder
  EXPECT_TRUE(fs::is_empty(out / "swf"));

  // The trace shows what the folder cannot: copies that were tried and did not succeed.
  auto lines = Trace::Captured();
  auto count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("\"ev\":\"save.dialog\""), 1);
  EXPECT_EQ(count("\"ev\":\"save.copy\""), 7);  // page, js, css, a, b, nested (refused), swf (missing)
  // The page, two layout files and two images succeed; the nested folder and the absent swf make
  // up the difference to seven. The count runs over every captured line, so another event that
  // reports ok as true would change it.
  EXPECT_EQ(count("\"ok\":true"), 5);
}

TEST_F(PageSaveTest, WithoutPluginHostUsesTheMainWindowsPage) {
  // The title is set after the page is shown, and its tags are dropped on the way to the default
  // name.
  SaveFromWindow((out / "lesson.htm").string(), [&] { Browser().title = "<p>Lesson</p>"; });
  ASSERT_EQ(platform.saveRequests.size(), 1u);
  EXPECT_EQ(platform.saveRequests[0].defaultName, "Lesson");
  EXPECT_TRUE(fs::exists(out / "lesson.htm"));
  EXPECT_TRUE(fs::exists(out / "images" / "a.gif"));
}

TEST_F(PageSaveTest, CancelledDialogCopiesNothing) {
  SaveFromWindow(std::nullopt);
  EXPECT_EQ(platform.saveRequests.size(), 1u);
  // An empty folder also shows that neither images nor swf was created ahead of the answer.
  EXPECT_TRUE(fs::is_empty(out));
}

// The first save meets an empty folder and asks nothing, so the single box belongs to the second
// save, which finds the earlier files in place.
TEST_F(PageSaveTest, SavingAgainReplacesTheFiles) {
  SaveFromWindow((out / "lesson.htm").string());
  Write("chinese/Unit1/Images/a.gif", "gif2");
  Write("chinese/Unit1/style.css", "css2");
  platform.questionAnswer = IDYES;
  SaveFromWindow((out / "lesson.htm").string());
  EXPECT_EQ(platform.messageBoxes.size(), 1u);
  EXPECT_EQ(Read(out / "images" / "a.gif"), "gif2");
  EXPECT_EQ(Read(out / "style.css"), "css2");
}

// Names in `folder` left by an unfinished save.
std::vector<std::string> TemporaryLeftovers(const fs::path& folder) {
  std::vector<std::string> found;
  // Descends into sub-folders because images are written one level down, and looks for the mark
  // anywhere in the name.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().find(".lumo-save-") != std::string::npos) found.push_back(entry.path());
  return found;
}

// Three files of the set and one stranger lie in the destination. A save that asked file by file,
// or began writing before the answer, would fail here.
TEST_F(PageSaveTest, ExistingFilesAreListedInOneQuestionAndKeptOnNo) {
  Write("saved/lesson.htm", "my lesson");
  Write("saved/style.css", "my style");
  Write("saved/images/a.gif", "my gif");
  Write("saved/notes.txt", "not of the set");
  platform.questionAnswer = IDNO;
  SaveFromWindow((out / "lesson.htm").string());

  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  const auto& box = platform.messageBoxes[0];
  // The low four bits of the type hold the button set; masking them leaves the icon flags out of
  // the comparison.
  EXPECT_EQ(box.type & 0x0F, MB_YESNO);
  for (const char* name : {"lesson.htm", "style.css", "images/a.gif"})
    EXPECT_NE(box.text.find(name), std::string::npos) << name << " in: " << box.text;
  for (const char* name : {"pagecontrol.js", "images/b.png", "notes.txt"})
    EXPECT_EQ(box.text.find(name), std::string::npos) << name << " is not there yet or not of the set";

  EXPECT_EQ(Read(out / "lesson.htm"), "my lesson");
  EXPECT_EQ(Read(out / "style.css"), "my style");
  EXPECT_EQ(Read(out / "images" / "a.gif"), "my gif");
  EXPECT_FALSE(fs::exists(out / "pagecontrol.js")) << "a declined save writes nothing at all";
  EXPECT_FALSE(fs::exists(out / "swf"));
  EXPECT_TRUE(TemporaryLeftovers(out).empty());

  // The same folder with the other answer. The total of two boxes means one more question, and the
  // untouched notes.txt shows that files are replaced singly and the folder is not cleared.
  platform.questionAnswer = IDYES;
  SaveFromWindow((out / "lesson.htm").string());
  EXPECT_EQ(platform.messageBoxes.size(), 2u);
  EXPECT_EQ(Read(out / "style.css"), "css");
  EXPECT_EQ(Read(out / "images" / "a.gif"), "gif");
  EXPECT_EQ(Read(out / "notes.txt"), "not of the set");
}

// Opening a destination for writing would go through the link and overwrite thesis.txt. Both the
// page and a layout file are links here, so each kind of copy is covered.
TEST_F(PageSaveTest, ALinkAtTheDestinationIsReplacedNotFollowed) {
  Write("thesis.txt", "my thesis");
  fs::create_symlink(root / "thesis.txt", out / "style.css");
  fs::create_symlink(root / "thesis.txt", out / "lesson.htm");
  platform.questionAnswer = IDYES;
  SaveFromWindow((out / "lesson.htm").string());

  ASSERT_EQ(platform.messageBoxes.size(), 1u);
  // A link counts as an existing file and is named in the question before it is replaced.
  EXPECT_NE(platform.messageBoxes[0].text.find("style.css"), std::string::npos);
  EXPECT_EQ(Read(root / "thesis.txt"), "my thesis");
  EXPECT_FALSE(fs::is_symlink(out / "style.css"));
  EXPECT_EQ(Read(out / "style.css"), "css");
  EXPECT_FALSE(fs::is_symlink(out / "lesson.htm"));
  EXPECT_EQ(Read(out / "lesson.htm"), Read(root / "chinese/Unit1/C_01.htm"));
  EXPECT_TRUE(TemporaryLeftovers(out).empty());
}

// A save that cannot be completed leaves every file as it was and says what failed. The
// tests run as root, whom permissions do not stop, so the failures are ones root meets too.
struct FailureCase {
  const char* name;
  // Runs after the reader's own files are placed and before the folder is listed, so whatever it
  // creates belongs to the state that must survive.
  std::function<void(const fs::path& root, const fs::path& out)> arrange;
  const char* named;  // what the message names
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

const FailureCase kFailures[] = {
    // The images folder of the destination is a link to the reader's own folder.
    {"images_is_a_link",
     [](const fs::path& root, const fs::path& out) {
       // The photo shares its name with an image of the page, so a save that followed the link
       // would overwrite it.
       fs::create_directories(root / "photos");
       std::ofstream(root / "photos" / "a.gif") << "holiday";
       fs::create_directory_symlink(root / "photos", out / "images");
     },
     "images"},
    // A path component of the destination is a plain file.
    {"images_is_a_file", [](const fs::path&, const fs::path& out) { std::ofstream(out / "images") << "a file"; },
     "images"},
    // The disk fills up in the middle: the last image is larger than the process may write.
    {"file_too_large_midway",
     [](const fs::path& root, const fs::path&) {
       // 256 KB against the 64 KB limit set during the save. The other files are a few bytes long
       // and stay below it, so this copy alone runs into the limit.
       std::ofstream(root / "chinese/Unit1/Images/z_big.gif") << std::string(256 * 1024, 'z');
     },
     "images/z_big.gif"},
};

// Adds the parameter to the existing fixture through WithParamInterface; TestWithParam would bring
// in a second Test base.
class PageSaveFailureTest : public PageSaveTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PageSaveFailureTest, OriginalsStayAndTheReaderIsTold) {
  const FailureCase& c = GetParam();
  Write("saved/lesson.htm", "my lesson");
  Write("saved/style.css", "my style");
  c.arrange(root, out);
  // Lists every path below the root, source folders included. Directory order is unspecified, so
  // the list is sorted before it is compared.
  const auto before = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root)) names.push_back(e.path());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> entriesBefore = before();
  platform.questionAnswer = IDYES;

  // Writing more than 64 KB to one file fails (EFBIG) instead of killing the process.
  struct rlimit saved {};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Copying the old limits keeps the hard limit as it was, which lets the soft limit be raised
  // again afterwards.
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  SaveFromWindow((out / "lesson.htm").string());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit and the signal handling belong to the whole process, so both are put back before any
  // check can end the test early.
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(Read(out / "lesson.htm"), "my lesson");
  EXPECT_EQ(Read(out / "style.css"), "my style");
  if (fs::exists(root / "photos")) {
    EXPECT_EQ(Read(root / "photos" / "a.gif"), "holiday");
  }
  // Equal listings mean that no new file or folder stayed, such as pagecontrol.js or swf, and that
  // nothing was removed.
  EXPECT_EQ(before(), entriesBefore) << "nothing written is left behind";
  EXPECT_TRUE(TemporaryLeftovers(root).empty());

  ASSERT_FALSE(platform.messageBoxes.empty());
  // The last box is the one to examine, since the question about the existing files may come
  // before it. The ASSERT above keeps back() from being called on an empty list.
  const auto& told = platform.messageBoxes.back();
  EXPECT_EQ(told.type & 0x0F, MB_OK);
  EXPECT_NE(told.text.find("Saving failed"), std::string::npos) << told.text;
  EXPECT_NE(told.text.find(c.named), std::string::npos) << told.text;
  bool traced = false;
  for (const auto& l : Trace::Captured()) traced = traced || l.find("\"ev\":\"save.failed\"") != std::string::npos;
  EXPECT_TRUE(traced);
}

INSTANTIATE_TEST_SUITE_P(Cases, PageSaveFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PageSaveTest, TheDialogOpensInTheTitleFolderOnlyWhenItCanBeWritten) {
  SaveFromWindow(std::nullopt);
  ASSERT_EQ(platform.saveRequests.size(), 1u);
  // The title path ends in a slash, so parent_path merely strips that slash and still names the
  // title folder.
  EXPECT_EQ(fs::path(platform.saveRequests[0].initialFolder), fs::path(title).lexically_normal().parent_path());

  // A title copied from a disc keeps the disc's modes.
  fs::permissions(root, fs::perms(0555));
  SaveFromWindow(std::nullopt);
  // Write permission returns before the checks, so that an early exit does not leave a locked
  // folder behind.
  fs::permissions(root, fs::perms(0755));
  ASSERT_EQ(platform.saveRequests.size(), 2u);
  EXPECT_EQ(platform.saveRequests[1].initialFolder, "") << "the user's documents folder";
  EXPECT_EQ(SaveInitialFolder("/proc"), "");  // a read-only file system
}

// The page and style.css are source and destination at once. A copy that emptied its destination
// before reading the source would lose their text.
TEST_F(PageSaveTest, SavingOntoTheChapterFolderLeavesItsFilesWhole) {
  SaveFromWindow((root / "chinese/Unit1/C_01.htm").string());
  EXPECT_EQ(Read(root / "chinese/Unit1/C_01.htm"), "<html><head><title>Lesson</title></head><body>page</body></html>");
  EXPECT_EQ(Read(root / "chinese/Unit1/style.css"), "css");
  EXPECT_EQ(Read(root / "chinese/Unit1/Images/a.gif"), "gif");
}

}  // namespace
}  // namespace lumo::test
