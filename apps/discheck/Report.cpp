/*
 * Turns one DiscRun into discheck's output. TextReport gives a readable listing, and JsonReport
 * gives a single JSON object ending in a newline. ProfileJsonLine puts a profile name in front of
 * that object by splicing into JsonReport's text, so the two must keep the same outer shape.
 * ScriptStoppedLine and the section and reason names are shared with the text form.
 */
#include "Report.h"

#include <algorithm>
#include <cstdio>

#include "Config/SetupIniLayout.h"

namespace kor {

namespace {

// Returns an empty string when the run recorded no title for item n.
std::string Title(const DiscRun& run, int n) {
    auto it = run.titles.find(n);
    return it == run.titles.end() ? std::string() : it->second;
}

// For example, {3,7} gives "[3,7]" and an empty vector gives "[]".
std::string NumberList(const std::vector<int>& items) {
    std::string text = "[";
    for (size_t i = 0; i < items.size(); ++i)
        text += (i ? "," : "") + std::to_string(items[i]);
    return text + "]";
}

} // namespace

std::string JsonQuote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string TextReport(const DiscRun& run) {
    std::string out;
    out += "OS: " + run.versionString + " \"" + run.osName + "\" alias \"" + run.osAlias + "\"\n";
    out += "Model: " + run.model + "\n";
    out += "Language: " + run.language + "\n";
    for (size_t k = 0; k < run.tabItems.size(); ++k) {
        out += "Tab " + std::to_string(k + 1) + ": ";
        // Header k belongs to tab k when it exists. Headers past the last tab are listed after the
        // loop as "Header without tab".
        if (k < run.untabbed.size())
            out += ItemSection(run.untabbed[k]) + " \"" + Title(run, run.untabbed[k]) + "\"\n";
        else
            out += "(no header)\n";
        for (int n : run.tabItems[k]) {
            out += "  " + ItemSection(n) + " \"" + Title(run, n) + "\"";
            auto it = run.installed.find(n);
            // A dash marks an item with no detected installed version.
            out += " installed " + (it == run.installed.end() ? std::string("-") : it->second) + "\n";
        }
    }
    for (size_t k = run.tabItems.size(); k < run.untabbed.size(); ++k)
        out += "Header without tab: " + ItemSection(run.untabbed[k]) + " \"" + Title(run, run.untabbed[k]) +
               "\"\n";
    if (!run.title.empty())
        out += "Title \"" + run.title +
               "\": " + (run.titleItem < 0 ? std::string("not found") : ItemSection(run.titleItem)) + "\n";
    out += "Records:\n";
    for (const InvalidItem& r : run.records) {
        out += "  " + ItemSection(r.ItemIndex) + (r.Accepted ? " accepted" : " rejected");
        if (r.Reasons) out += " " + ReasonNames(r.Reasons);
        out += "\n";
    }
    out += ScriptStoppedLine(run.scriptsStopped, run);
    out += "Broken links:";
    bool any = false;
    for (const InvalidItem& r : run.records) {
        // Only the link reason bits are shown here, and records with none are skipped. When no
        // record has any, the line ends with " none".
        if (!(r.Reasons & kLinkReasons)) continue;
        out += "\n  " + ItemSection(r.ItemIndex) + " " + ReasonNames(r.Reasons & kLinkReasons);
        any = true;
    }
    out += any ? "\n" : " none\n";
    return out;
}

std::string JsonReport(const DiscRun& run) {
    std::string out = "{\"os\":{\"versionString\":" + JsonQuote(run.versionString) +
                      ",\"osName\":" + JsonQuote(run.osName) + ",\"osAlias\":" + JsonQuote(run.osAlias) +
                      "},\"model\":" + JsonQuote(run.model) + ",\"language\":" + JsonQuote(run.language) +
                      ",\"tabItems\":[";
    for (size_t k = 0; k < run.tabItems.size(); ++k)
        out += (k ? "," : "") + NumberList(run.tabItems[k]);
    out += "],\"untabbed\":" + NumberList(run.untabbed) + ",\"tabs\":[";
    for (size_t k = 0; k < run.tabItems.size(); ++k) {
        // A tab with no header gets -1 and an empty title.
        int header = k < run.untabbed.size() ? run.untabbed[k] : -1;
        out += std::string(k ? "," : "") + "{\"header\":" + std::to_string(header) +
               ",\"title\":" + JsonQuote(header < 0 ? std::string() : Title(run, header)) +
               ",\"items\":" + NumberList(run.tabItems[k]) + "}";
    }
    out += "],\"records\":[";
    for (size_t i = 0; i < run.records.size(); ++i) {
        const InvalidItem& r = run.records[i];
        out += std::string(i ? "," : "") + "{\"item\":" + std::to_string(r.ItemIndex) +
               ",\"reasons\":" + std::to_string(r.Reasons) +
               ",\"accepted\":" + (r.Accepted ? "true" : "false") + "}";
    }
    out += "],\"scripts\":{\"stopped\":" + std::to_string(run.scriptsStopped) +
           ",\"budgetMs\":" + std::to_string(run.scriptBudgetMs) +
           ",\"budgetSpent\":" + (run.scriptBudgetSpent ? "true" : "false") + "},\"installed\":{";
    bool first = true;
    for (const auto& [n, version] : run.installed) {
        // Item numbers are quoted because JSON object keys must be strings.
        out += std::string(first ? "" : ",") + JsonQuote(std::to_string(n)) + ":" + JsonQuote(version);
        first = false;
    }
    out += "}";
    // titleItem is written only when the run has a title, matching the text report.
    if (!run.title.empty()) out += ",\"titleItem\":" + std::to_string(run.titleItem);
    return out + "}\n";
}

// How many scripts a time limit cut off, and whether the checker's script time is gone.
std::string ScriptStoppedLine(uint32_t stopped, const DiscRun& last) {
    std::string out = "Scripts stopped at the time limit: " + std::to_string(stopped);
    if (last.scriptBudgetSpent)
        out += " (the script time of " + std::to_string(last.scriptBudgetMs / 1000) +
               " s for this check is spent; later scripts fail)";
    return out + "\n";
}

std::string ProfileJsonLine(const std::string& name, const std::string& error, const DiscRun& run) {
    std::string head = "{\"profile\":" + JsonQuote(name);
    // When an error is given, the run is not read at all.
    if (!error.empty()) return head + ",\"error\":" + JsonQuote(error) + "}\n";
    // The report is one object on one line: its fields follow the name.
    return head + "," + JsonReport(run).substr(1);
}

} // namespace kor
