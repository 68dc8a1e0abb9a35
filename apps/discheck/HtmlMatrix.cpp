/*
 * Builds the matrix report as a single HTML page string and writes it to a file. MatrixHtml first
 * sorts the column indices. It then emits two grouped header rows and a row of machine names, one
 * tbody per tab with a row per item, and a footer of per-machine counts. Cell turns each item and
 * column pair into a coloured td, and Escape is applied to every text taken from the matrix. The
 * embedded script depends on this layout: names sit in header row 2, and data cells start at index
 * 2 of each row. Group cells carry data-from and data-to as positions in the sorted order, and
 * item rows carry data-n and data-k.
 */
#include "HtmlMatrix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <tuple>

#include "Config/SetupIniLayout.h"

namespace kor {

namespace {

// Replaces the five HTML-special characters with entities, so that text can sit in element content
// or in a quoted attribute without ending it; for example, "A<B" becomes "A&lt;B".
std::string Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// True for a cell that appears on a tab on that machine, whether installed or not; a null cell
// counts as not shown.
bool Shown(const MatrixCell* cell) {
    return cell && (cell->state == CellState::Offered || cell->state == CellState::Installed);
}

// The cell's classes and its hover text. "o" marks every offered cell, whatever else it is.
std::string Cell(const ProfileMatrix& matrix, const MatrixColumn& column, const MatrixCell* cell) {
    // A column whose profile failed gets the hatched "f" cell for every item, before the cell
    // itself is looked at.
    if (!column.error.empty()) return "<td class=f></td>";
    // The profile ran but recorded nothing for this item.
    if (!cell) return "<td class=n title=\"not recorded\"></td>";
    // The "b" class comes last, and td.b is declared after td.o, td.i and td.a in the stylesheet,
    // so its red overrides their colours at equal specificity.
    const std::string broken = cell->BrokenLink() ? " b" : "";
    const std::string link =
        cell->BrokenLink() ? ", broken link: " + ReasonNames(cell->reasons & kLinkReasons) : std::string();
    switch (cell->state) {
    case CellState::Offered:
        return "<td class=\"o" + broken + "\" title=\"offered" + link + "\"></td>";
    case CellState::Installed:
        // Installed cells keep "o" and add "i"; td.i is declared after td.o, so blue wins, while
        // the "o" class still marks the cell as offered.
        return "<td class=\"o i" + broken + "\" title=\"offered, installed " + Escape(matrix.Version(*cell)) +
               link + "\">" + "</td>";
    case CellState::Accepted:
        return "<td class=\"a" + broken + "\" title=\"accepted, on no tab" + link + "\"></td>";
    case CellState::Rejected:
        // Rejected cells list all their reasons and never get the "b" class.
        return "<td class=r title=\"rejected: " + ReasonNames(cell->reasons) + "\"></td>";
    case CellState::NotRecorded:
        break;
    }
    // Reached for NotRecorded and for any state outside the switch: a blank cell.
    return "<td class=n></td>";
}

// The sticky offsets are tied to each other: the header rows sit at tops 0, 17 and 34px (16px
// height plus 1px border), the item column at left 0, and the sum column at 221px (220px width
// plus 1px). Changing a height or the item width means moving these offsets together.
const char kStyle[] = R"(
body{font:12px sans-serif;margin:0;color:#222}
header{padding:6px 8px;background:#f4f4f4;border-bottom:1px solid #ccc}
h1{font-size:15px;margin:0 0 4px}
.legend span{display:inline-block;margin-right:10px}
.legend i{display:inline-block;width:10px;height:10px;margin-right:3px;vertical-align:middle;border:1px solid #999}
.tools{margin-top:4px}.tools input,.tools select{font-size:12px;margin-right:10px}
.wrap{overflow:auto;height:calc(100vh - 80px)}
table{border-collapse:separate;border-spacing:0}
th,td{padding:0;border-right:1px solid #fff;border-bottom:1px solid #fff}
thead th{position:sticky;background:#e8e8e8;z-index:2;font-weight:normal;white-space:nowrap;overflow:hidden}
tr.os th,tr.model th{text-align:left;border-left:1px solid #999}
tr.os th{top:0;height:16px}tr.model th{top:17px;height:16px;background:#f0f0f0}
tr.name th{top:34px;height:90px;vertical-align:bottom}
tr.name th span{writing-mode:vertical-rl;transform:rotate(180deg);display:inline-block;max-height:88px;overflow:hidden}
th.item{position:sticky;left:0;background:#fafafa;z-index:1;text-align:left;white-space:nowrap;min-width:220px;max-width:220px;overflow:hidden;text-overflow:ellipsis;font-weight:normal}
td.sum{position:sticky;left:221px;background:#fafafa;z-index:1;min-width:46px;text-align:right;padding-right:3px}
thead th.item,thead th.sum{left:0;z-index:3}thead th.sum{left:221px}
tr.tab th{position:sticky;left:0;text-align:left;background:#d8e4f0;font-weight:bold;padding:2px 4px}
tr.head th.item{font-weight:bold}
td{width:11px;min-width:11px;height:14px}
td.o{background:#3a9a3a}td.i{background:#1f5fbf}td.r{background:#e6e6e6}td.a{background:#b9d9b9}
td.b{background:#d23030}td.n{background:#fff}td.f{background:repeating-linear-gradient(45deg,#888 0 2px,#ccc 2px 4px)}
tfoot td,tfoot th{position:sticky;bottom:0;background:#e8e8e8;z-index:2}
tfoot td{writing-mode:vertical-rl;transform:rotate(180deg);font-size:10px;height:28px}
tr:hover th.item{background:#ffe9a8}
)";

// Filters machines by the name cells' title text and re-spans each group cell to the visible
// columns in its data-from..data-to range. It filters items by first-cell text, hiding a tbody
// with no matching row. It sorts rows other than tab and head rows by data-k descending then
// data-n, by title, or by data-n. A view in the location hash is applied once on load.
const char kScript[] = R"(
(function(){
var t=document.getElementById('m'),names=[].slice.call(t.tHead.rows[2].cells);
function cols(){var q=document.getElementById('fm').value.toLowerCase(),show=names.map(function(h){return h.title.toLowerCase().indexOf(q)>=0;});
 [].forEach.call(t.querySelectorAll('tbody tr:not(.tab),tfoot tr'),function(r){for(var c=0;c<show.length;c++){var d=r.cells[c+2];if(d)d.style.display=show[c]?'':'none';}});
 names.forEach(function(h,c){h.style.display=show[c]?'':'none';});
 [1,0].forEach(function(k){[].forEach.call(t.tHead.rows[k].cells,function(g){if(!g.dataset.from)return;var n=0;for(var c=+g.dataset.from;c<+g.dataset.to;c++)if(show[c])n++;g.colSpan=Math.max(n,1);g.style.display=n?'':'none';});});}
function rows(){var q=document.getElementById('fi').value.toLowerCase();
 [].forEach.call(t.tBodies,function(b){var any=false;[].forEach.call(b.rows,function(r){if(r.className=='tab')return;var hit=r.cells[0].textContent.toLowerCase().indexOf(q)>=0;r.style.display=hit?'':'none';any=any||hit;});b.style.display=any?'':'none';});}
function sort(){var by=document.getElementById('si').value;
 [].forEach.call(t.tBodies,function(b){var rs=[].slice.call(b.rows).filter(function(r){return r.className!='tab'&&r.className!='head';});
  rs.sort(function(x,y){return by=='k'?(+y.dataset.k-x.dataset.k)||(x.dataset.n-y.dataset.n):by=='t'?x.cells[0].textContent.localeCompare(y.cells[0].textContent):x.dataset.n-y.dataset.n;});
  rs.forEach(function(r){b.appendChild(r);});});}
var fm=document.getElementById('fm'),fi=document.getElementById('fi'),si=document.getElementById('si');
fm.oninput=cols;fi.oninput=rows;si.onchange=sort;
// A link can carry a view: #fm=<machines>&fi=<items>&si=<order>.
location.hash.slice(1).split('&').forEach(function(p){var kv=p.split('='),e={fm:fm,fi:fi,si:si}[kv[0]];if(e&&kv.length==2)e.value=decodeURIComponent(kv[1]);});
if(location.hash){cols();rows();sort();}
})();
)";

} // namespace

std::string MatrixHtml(const ProfileMatrix& matrix, const std::string& discName) {
    const std::vector<MatrixColumn>& columns = matrix.Columns();
    // Columns grouped by OS, then model, then name; profiles that could not be run come last.
    std::vector<size_t> order(columns.size());
    // From here on, a column is addressed by its position i in order; data-from, data-to and
    // offeredOn all use these positions, not indices into columns.
    std::iota(order.begin(), order.end(), size_t{0});
    // The group label; every failed profile gets "not run", so they form one group. An alias "A"
    // with OS "X" gives "A (X)".
    auto os = [&](const MatrixColumn& c) {
        if (!c.error.empty()) return std::string("not run");
        return c.osAlias.empty() ? c.os : c.osAlias + " (" + c.os + ")";
    };
    // The key begins with osAlias then os, the parts os() builds its label from, so columns
    // sharing a label end up adjacent; the grouping loop below relies on that. Failed columns sort
    // after all others.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const MatrixColumn &x = columns[a], &y = columns[b];
        if (x.error.empty() != y.error.empty()) return x.error.empty();
        return std::tie(x.osAlias, x.os, x.model, x.name) < std::tie(y.osAlias, y.os, y.model, y.name);
    });
    // The number of profiles that ran; it is the denominator of every row's sum and gives the "not
    // run" count in the heading.
    size_t ran = 0;
    for (const MatrixColumn& c : columns)
        ran += c.error.empty();

    std::string out =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>discheck: " + Escape(discName) +
        "</title><style>" + kStyle + "</style></head><body>\n<header><h1>" + Escape(discName) + ": " +
        std::to_string(matrix.Items().size()) + " items on " + std::to_string(columns.size()) + " machines";
    if (ran != columns.size()) out += " (" + std::to_string(columns.size() - ran) + " not run)";
    out += "</h1><div class=legend><span><i style=\"background:#3a9a3a\"></i>offered</span>"
           "<span><i style=\"background:#1f5fbf\"></i>offered, installed (version on hover)</span>"
           "<span><i style=\"background:#e6e6e6\"></i>rejected (reasons on hover)</span>"
           "<span><i style=\"background:#d23030\"></i>broken link</span>"
           "<span><i style=\"background:#b9d9b9\"></i>accepted, on no tab</span>"
           "<span><i style=\"background:#888\"></i>profile not run</span></div>\n"
           "<div class=tools>Items <input id=fi placeholder=\"filter by name or title\"> Machines "
           "<input id=fm placeholder=\"filter by OS, model or name\"> Sort items <select id=si>"
           "<option value=n>by number</option><option value=k>by machines offered</option>"
           "<option value=t>by title</option></select></div></header>\n<div class=wrap><table id=m><thead>\n";
    // Two group rows (OS, then model within it) and the names; a group cell knows its columns.
    for (int level = 0; level < 2; ++level) {
        // The first row also opens the item and sum header cells spanning all three header rows,
        // so the later rows start directly with machine columns.
        out += level == 0
                   ? "<tr class=os><th class=item rowspan=3>Item</th><th class=sum rowspan=3>Offered</th>"
                   : "<tr class=model>";
        // Each run of adjacent columns with the same OS label becomes one cell; on level 1, the
        // run must also share the model. For labels A, A, B this gives colspan 2 (data-from 0,
        // data-to 2), then colspan 1 (2 to 3). Model groups never cross an OS boundary.
        for (size_t i = 0; i < order.size();) {
            const MatrixColumn& first = columns[order[i]];
            size_t j = i + 1;
            while (j < order.size() && os(columns[order[j]]) == os(first) &&
                   (level == 0 || columns[order[j]].model == first.model))
                ++j;
            const std::string label = level == 0 ? os(first) : first.model;
            // As wide as its columns, however long the label: the cells stay compact.
            out += "<th colspan=" + std::to_string(j - i) +
                   " style=\"max-width:" + std::to_string(12 * (j - i)) +
                   "px;text-overflow:ellipsis\" data-from=" + std::to_string(i) +
                   " data-to=" + std::to_string(j) + " title=\"" + Escape(label) + "\">" + Escape(label) +
                   "</th>";
            // j is always at least i + 1, so the loop always advances.
            i = j;
        }
        out += "</tr>\n";
    }
    out += "<tr class=name>";
    // Filled by row() as each item row is built, so the footer can only be written after every
    // tbody.
    std::vector<size_t> offeredOn(order.size(), 0);
    for (size_t i = 0; i < order.size(); ++i) {
        const MatrixColumn& c = columns[order[i]];
        // This title is the text the machine filter searches: the name with its OS label and
        // model, or the error of a failed run.
        const std::string about = c.error.empty() ? os(c) + ", " + c.model : "not run: " + c.error;
        out += "<th title=\"" + Escape(c.name + "\n" + about) + "\"><span>" + Escape(c.name) + "</span></th>";
    }
    out += "</tr>\n</thead>\n";

    // Items grouped by their Tab value; headers (0) start the group of the tab they name.
    std::map<int, std::vector<int32_t>> tabs;
    std::vector<int32_t> headers;
    // Items with tab 0 are headers; the header at index k heads tab k + 1. Every negative tab is
    // pooled under -1, which the ordered map puts first, as "On no tab".
    for (const auto& [n, item] : matrix.Items()) {
        if (item.tab == 0)
            headers.push_back(n);
        else
            tabs[item.tab > 0 ? item.tab : -1].push_back(n);
    }
    // Makes a group exist for each tab a header names, even with no items. With two headers and
    // items only on tab 1, tab 2 still gets a section holding just its header row.
    for (size_t k = 0; k < headers.size(); ++k)
        tabs[static_cast<int>(k) + 1];
    // Builds one item row and, as a side effect, adds to offeredOn; failed columns are never
    // counted.
    auto row = [&](int32_t n, bool header) {
        const ProfileMatrix::Item& item = matrix.Items().at(n);
        size_t offered = 0;
        std::string cells;
        for (size_t i = 0; i < order.size(); ++i) {
            const MatrixCell* cell = columns[order[i]].Find(n);
            if (Shown(cell) && columns[order[i]].error.empty()) {
                ++offered;
                ++offeredOn[i];
            }
            cells += Cell(matrix, columns[order[i]], cell);
        }
        // Section name plus title: the text the script's item filter and title sort use.
        const std::string name = ItemSection(n) + " " + item.title;
        return std::string("<tr") + (header ? " class=head" : "") + " data-n=" + std::to_string(n) +
               " data-k=" + std::to_string(offered) + "><th class=item title=\"" + Escape(name) + "\">" +
               Escape(name) + "</th><td class=sum title=\"offered on " + std::to_string(offered) + " of " +
               std::to_string(ran) + " machines\">" + std::to_string(offered) + "/" + std::to_string(ran) +
               "</td>" + cells + "</tr>\n";
    };
    // The item and sum columns plus one per machine, so a tab row spans the whole table.
    const std::string span = std::to_string(order.size() + 2);
    for (const auto& [tab, items] : tabs) {
        std::string label = tab < 0 ? std::string("On no tab") : "Tab " + std::to_string(tab);
        // A tab has a header only when its number falls in 1..headers.size().
        const bool hasHeader = tab > 0 && static_cast<size_t>(tab) <= headers.size();
        if (hasHeader) label += ": " + matrix.Items().at(headers[tab - 1]).title;
        out += "<tbody><tr class=tab><th colspan=" + span + ">" + Escape(label) + "</th></tr>\n";
        if (hasHeader) out += row(headers[tab - 1], true);
        for (int32_t n : items)
            out += row(n, false);
        out += "</tbody>\n";
    }
    // Header items past the last tab have no tab to head.
    if (headers.size() > tabs.size()) {
        out += "<tbody><tr class=tab><th colspan=" + span + ">Headers without a tab</th></tr>\n";
        for (size_t k = 0; k < headers.size(); ++k)
            if (!tabs.count(static_cast<int>(k) + 1)) out += row(headers[k], true);
        out += "</tbody>\n";
    }
    // The footer's first two cells line up with the item and sum columns, so the script's c+2
    // indexing holds here too.
    out += "<tfoot><tr><th class=item>Items offered per machine</th><td class=sum></td>";
    for (size_t i = 0; i < order.size(); ++i)
        out += "<td title=\"" + Escape(columns[order[i]].name) + "\">" +
               (columns[order[i]].error.empty() ? std::to_string(offeredOn[i]) : std::string("-")) + "</td>";
    // The script runs where it stands and looks the table up by id, so it must come after the
    // table.
    out += "</tr></tfoot>\n</table></div>\n<script>" + std::string(kScript) + "</script>\n</body></html>\n";
    return out;
}

// The whole page is built before the file is opened; the file is opened in binary mode, so the
// bytes are written exactly as built.
bool WriteMatrixHtml(const ProfileMatrix& matrix, const std::string& discName, const std::string& path,
                     std::string& error) {
    const std::string page = MatrixHtml(matrix, discName);
    // Cleared so that a leftover errno is not blamed on this write.
    errno = 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file && std::fwrite(page.data(), 1, page.size(), file) == page.size();
    // Captured right after the write, before fclose can change errno.
    const int writeError = errno;
    // The file is closed even after a failed write, and a failing close fails the result.
    if (file) ok = std::fclose(file) == 0 && ok;
    if (ok) return true;
    // Prefers the error seen at write time, then the close's errno, and falls back to a generic
    // "write error" text.
    const int code = writeError ? writeError : errno;
    error = "the page cannot be written: " + path + ": " + (code ? std::strerror(code) : "write error");
    return false;
}

} // namespace kor
