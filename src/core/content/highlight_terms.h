// Marking search terms in the HTML of a page: every occurrence of every term in the page's
// text is wrapped in an opening tag and "</font>". Tags and character entities are never
// searched, and a term is never found across a tag or an entity.
#pragma once

#include <string>
#include <vector>

namespace lumo {

// Wraps the terms, in list order, in `openTag` ... "</font>"; a later term is also searched in
// the tags inserted for an earlier one. Terms are matched exactly (case-sensitive); empty terms
// are skipped.
void HighlightTerms(std::string& html, const std::vector<std::string>& terms, std::string openTag);

// The segment of `text` (of byte length `length`) that starts at `position`: a tag when it
// begins with "<" (ending with the next "<" or ">"), otherwise a run of text ending before the
// next "<" or ">". The last byte is never taken for a delimiter. Advances `position` past the
// segment; at the end of the text answers "" and leaves `position` alone.
std::string NextHtmlSegment(const std::string& text, size_t length, size_t& position);

// The chunk of a text run that starts at `position`: a character entity ("&" up to and with the
// next ";", or to the end) answers false, plain text up to the next "&" answers true. Advances
// `position` past the chunk; at the end stores "" and answers false.
bool NextTextChunk(const std::string& text, size_t length, size_t& position, std::string& chunk);

}  // namespace lumo
