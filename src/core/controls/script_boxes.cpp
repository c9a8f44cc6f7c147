/*
 * Counts script boxes asked for too soon after an answer, and builds the leave-page question.
 */
#include "controls/script_boxes.h"

#include "framework/messages.h"

namespace lumo {

bool CScriptBoxes::Show(std::int64_t nowUs) {
  if (skipping_) return false;
  const bool backToBack = answeredUs_ >= 0 && nowUs - answeredUs_ <= kBackToBackUs;
  backToBack_ = backToBack ? backToBack_ + 1 : 0;
  // The first box counts 0, so four show and the fifth in a quick run is refused.
  skipping_ = backToBack_ > kMostBackToBack;
  return !skipping_;
}

std::string LeavePageQuestion(const std::string& message) {
  std::string text = Tr("Are you sure you want to leave this page?");
  if (!message.empty()) text += "\n\n" + message;
  return text;
}

}  // namespace lumo
