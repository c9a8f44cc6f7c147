/*
 * Cuts a text of search terms into six lists in one pass from left to right. A mode, set by the
 * sign before a word, says which list the word goes to, and the word is held as a start and a
 * length in the text until the emit lambda copies it out. Emit runs where a separator, a sign or a
 * stray byte ends the word, and once more after the loop for the last one. The lists are emptied
 * first, so one scanner can be used again.
 */
#include "plugins/token_list_scanner.h"

#include <limits>

namespace lumo {

namespace {

enum class Mode { None, Plus, Minus, Plain, Slash, Group };

// The decimal number the digits spell, as strtol reads it, kept within 32 bits.
std::int32_t ReadWeight(std::string_view digits) {
  std::int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Clamping inside the loop keeps the 64-bit value from overflowing however many digits follow:
    // 99999999999 gives 2147483647. No digits give 0.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

void CTokenListScanner::Scan(std::string_view text) {
  plainTerms.clear();
  minusTerms.clear();
  plusTerms.clear();
  slashTerms.clear();
  weightedPlusTerms.clear();
  alternativeGroups.clear();

  Mode mode = Mode::None;
  bool quoted = false;
  bool percent = false;
  size_t tokenStart = 0;
  size_t tokenLength = 0;
  size_t digitStart = 0;
  size_t digitCount = 0;

  auto emit = [&] {
    std::string token(text.substr(tokenStart, tokenLength));
    if (mode != Mode::None && !token.empty()) {
      switch (mode) {
        case Mode::Plus: {
          std::int32_t weight = 0;
          if (percent && digitCount > 0) weight = ReadWeight(text.substr(digitStart, digitCount));
          if (weight > 0)
            weightedPlusTerms.emplace_back(std::move(token), weight);
          else
            plusTerms.push_back(std::move(token));
          break;
        }
        case Mode::Minus: minusTerms.push_back(std::move(token)); break;
        case Mode::Plain: plainTerms.push_back(std::move(token)); break;
        case Mode::Slash: slashTerms.push_back(std::move(token)); break;
        case Mode::Group: {
          std::vector<std::string> pieces;
          size_t from = 0;
          // Empty pieces are dropped: "kiwi||lime" gives kiwi and lime. When no bar is left, bar
          // becomes the size, from goes one past it and the loop ends.
          while (from <= token.size()) {
            size_t bar = token.find('|', from);
            if (bar == std::string::npos) bar = token.size();
            if (bar > from) pieces.push_back(token.substr(from, bar - from));
            from = bar + 1;
          }
          if (pieces.size() >= 2)
            alternativeGroups.push_back(std::move(pieces));
          else if (pieces.size() == 1)
            plusTerms.push_back(std::move(pieces.front()));
          break;
        }
        case Mode::None: break;
      }
    }
    // The mode is left as it is, so the callers inside the loop set the next one themselves.
    tokenLength = 0;
    digitCount = 0;
    percent = false;
  };

  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    bool ordinary = true;
    if (c == '"' || c == '\'') {
      quoted = !quoted;  // the quote itself stays part of the word
    } else if (!quoted) {
      switch (c) {
        case ' ':
        case ',':
          ordinary = false;
          if (mode != Mode::None) {
            emit();
            mode = Mode::None;
          }
          break;
        case '+':
        case '-':
        case '/':
        case '(':
          ordinary = false;
          // A sign ends the open word even with no blank before it: "well-known" gives the plain
          // term well and the minus term known.
          emit();
          mode = c == '+' ? Mode::Plus : c == '-' ? Mode::Minus : c == '/' ? Mode::Slash : Mode::Group;
          percent = false;
          tokenStart = i + 1;
          tokenLength = 0;
          break;
        case ')':
          if (mode == Mode::Group) {
            ordinary = false;
            emit();
            mode = Mode::None;
          }
          break;
        case '%':
          // The percent sign and its digits are not counted in tokenLength, so the word stops
          // before them. A second "%" starts the number again: "+apple%3%5" weighs 5.
          if (mode == Mode::Plus) {
            ordinary = false;
            percent = true;
            digitStart = i + 1;
            digitCount = 0;
          }
          break;
        default:
          if (c >= '0' && c <= '9' && mode == Mode::Plus && percent) {
            ordinary = false;
            ++digitCount;
          }
          break;
      }
    }
    if (!ordinary) continue;
    if (mode == Mode::None) {
      mode = Mode::Plain;
      tokenStart = i;
      tokenLength = 1;
    } else if (mode == Mode::Plus && percent) {
      // Any other byte after the percent sign starts a plain word: "+apple%3x" gives {apple, 3}
      // and the plain term x.
      emit();
      mode = Mode::Plain;
      tokenStart = i;
      tokenLength = 1;
    } else {
      ++tokenLength;
    }
  }
  emit();
}

}  // namespace lumo
