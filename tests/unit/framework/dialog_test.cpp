// Every dialog run with DoModal asks the platform for a modal window, with a parent or without
// one: the platform then keeps input from every window below it. The owner is the parent, or
// the dialog running innermost when there is no parent.
#include "framework/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_platform.h"

namespace lumo {
namespace {

using test::FakePlatform;

struct Seen {
  std::string dialog;
  bool modal;
  CWnd* owner;
};

// Runs `dialog` modally; while it runs, records what it asked its window to be and calls `inside`.
void RunAndRecord(FakePlatform& platform, CDialog& dialog, std::vector<Seen>& seen, std::function<void()> inside = {}) {
  platform.loop.Post([&platform, &dialog, &seen, inside] {
    auto* host = platform.HostOf(dialog);
    ASSERT_NE(host, nullptr);
    seen.push_back({dialog.ClassName(), host->spec.modal, host->spec.owner});
    if (inside) inside();
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(DialogModality, EveryModalRunAsksForAModalWindowWhateverItsParent) {
  FakePlatform platform;
  CDialog first("First", {100, 100}, nullptr);  // no parent, nothing running below
  CDialog second("Second", {80, 80}, nullptr);  // no parent, opened inside the first
  CDialog third("Third", {60, 60}, &first);     // a parent that is not the innermost
  CDialog fourth("Fourth", {40, 40}, nullptr);  // no parent, three deep
  std::vector<Seen> seen;
  RunAndRecord(platform, first, seen, [&] {
    RunAndRecord(platform, second, seen,
                 [&] { RunAndRecord(platform, third, seen, [&] { RunAndRecord(platform, fourth, seen); }); });
  });

  const Seen expected[] = {
      {"First", true, nullptr}, {"Second", true, &first}, {"Third", true, &first}, {"Fourth", true, &third}};
  ASSERT_EQ(seen.size(), std::size(expected));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(expected[i].dialog);
    EXPECT_EQ(seen[i].dialog, expected[i].dialog);
    EXPECT_TRUE(seen[i].modal);
    EXPECT_EQ(seen[i].owner, expected[i].owner);
  }
  EXPECT_EQ(CDialog::ModalDepth(), 0);
  EXPECT_EQ(CDialog::ActiveDialog(), nullptr);
}

}  // namespace
}  // namespace lumo
