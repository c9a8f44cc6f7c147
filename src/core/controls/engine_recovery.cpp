/*
 * Answers for the pages of an ended engine process by checking the latest-shown one against blame
 * remembered from earlier calls.
 */
#include "controls/engine_recovery.h"

#include "framework/messages.h"

namespace lumo {

namespace {

bool ShowsAPage(const std::string& url) { return !url.empty() && url.rfind("about:", 0) != 0; }

}  // namespace

std::vector<PageRecovery> CEngineRecovery::ProcessEnded(const std::vector<EnginePage>& pages, std::int64_t nowUs) {
  // Expired blame goes first, so it cannot count as a repeat; an entry exactly 60 s old still
  // does.
  for (auto it = blamed_.begin(); it != blamed_.end();)
    it = nowUs - it->second > kBlameMemoryUs ? blamed_.erase(it) : std::next(it);

  std::vector<PageRecovery> answers(pages.size(), PageRecovery::kNone);
  const EnginePage* last = nullptr;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (!ShowsAPage(pages[i].url)) continue;
    answers[i] = PageRecovery::kReload;
    // On equal times the earlier page in the list keeps the blame.
    if (!last || pages[i].shownUs > last->shownUs) last = &pages[i];
  }
  if (!last) return answers;
  const bool again = blamed_.count(last->url) != 0;
  // Renewed even on a repeat: ends at 0, 50 and 100 s give up at both 50 and 100.
  blamed_[last->url] = nowUs;
  if (again) answers[static_cast<size_t>(last - pages.data())] = PageRecovery::kGiveUp;
  return answers;
}

CEngineRecovery& EngineRecovery() {
  static CEngineRecovery record;
  return record;
}

std::string PageGivenUpMessage(const std::string& page) {
  return Trf("The page %s stopped working again and was closed.", {page});
}

}  // namespace lumo
