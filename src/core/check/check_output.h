// The checker's three outputs: the summary for a terminal, the JSON document (schema
// "lumo-check", version 1, described in docs/check-json.md) and the HTML report with the map
// of the title drawn as SVG.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "check/title_report.h"

namespace lumo::check {

inline constexpr int kJsonSchemaVersion = 1;

// Counts, then each problem with its file and line.
void WriteSummary(const TitleReport& report, std::ostream& out);
// One line: the title, its counts and its problem count.
std::string SummaryLine(const TitleReport& report);

std::string ToJson(const std::vector<TitleReport>& reports);

// The map: pages as nodes (problem pages marked), links and command links as edges.
std::string MapSvg(const TitleReport& report);
std::string HtmlReport(const std::vector<TitleReport>& reports);

}  // namespace lumo::check
