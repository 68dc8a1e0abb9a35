/*
 * Checks that the files and folders named by a parsed setup configuration exist in the disc
 * folder. DiscIndex::Load walks the folder once and records every entry by its exact path and by
 * its lower-cased path, and it keeps apart the symbolic links that lead off the disc. Look answers
 * from those maps with exact, other case, outside link or missing. DiscRelativePath turns a
 * configured name into a disc-relative path, or says it is off the disc or climbs out of it.
 * Expect combines the two and adds findings through the Context, with a severity chosen by Kind.
 * CheckFiles is the entry point and does nothing when the Context has no disc index.
 */
#include "Config/Lint/DiscFiles.h"

#include <algorithm>
#include <filesystem>

#include "Module/Utility/CommaText.h"
#include "Module/Utility/Text.h"

namespace kor::lint {

namespace {

namespace fs = std::filesystem;

// Index keys always use "/", so names written with either separator compare alike.
std::string Normal(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

enum class Kind { Program, Folder, Archive, Picture, Font, LanguageFile, Other };

// Programs, folders and archives that cannot be found are errors. Pictures, fonts, language files
// and other files are only warnings.
Severity SeverityOf(Kind kind) {
    return kind == Kind::Picture || kind == Kind::Font || kind == Kind::LanguageFile || kind == Kind::Other
               ? Severity::Warning
               : Severity::Error;
}

// The names are indexed by the enum's value, so this table must keep the order of Kind.
const char* KindName(Kind kind) {
    static const char* const names[] = {"program", "folder",        "archive", "picture",
                                        "font",    "language file", "file"};
    return names[static_cast<int>(kind)];
}

// Names that are empty, off the disc (other macros, drives, network paths) or that reduce to the
// disc folder itself are not checked. A case mismatch is always a warning, whatever the kind.
void Expect(const Context& ctx, const Section& s, const Entry& e, const std::string& name, Kind kind) {
    std::string relative, actual;
    if (name.empty()) return;
    const NamePlace place = DiscRelativePath(name, relative);
    if (place == NamePlace::LeavesDisc) {
        ctx.Add(SeverityOf(kind), s, &e,
                std::string(KindName(kind)) + " \"" + Trim(name) + "\" climbs out of the disc folder");
        return;
    }
    if (place != NamePlace::OnDisc || relative.empty()) return;
    // ctx.disc is not null here because CheckFiles returns early without a disc index.
    switch (ctx.disc->Look(relative, kind == Kind::Folder, actual)) {
    case DiscIndex::Match::Exact:
        return;
    case DiscIndex::Match::OtherCase:
        ctx.Add(Severity::Warning, s, &e,
                std::string(KindName(kind)) + " \"" + relative + "\" is on the disc only as \"" + actual +
                    "\"");
        return;
    case DiscIndex::Match::OutsideLink:
        ctx.Add(SeverityOf(kind), s, &e,
                std::string(KindName(kind)) + " \"" + relative + "\" goes through the link \"" + actual +
                    "\", which does not lead to a place on the disc");
        return;
    case DiscIndex::Match::Missing:
        ctx.Add(SeverityOf(kind), s, &e,
                std::string(KindName(kind)) + " \"" + relative + "\" is not on the disc");
        return;
    }
}

// The program part of a command: before "%%" (a command without one is all program).
std::string ProgramOf(const std::string& command) {
    // "setup.exe %%/q" gives "setup.exe".
    const size_t args = command.find("%%");
    return Trim(args == std::string::npos ? command : command.substr(0, args));
}

void CheckCommand(const Context& ctx, const Section& s, const Entry& e) {
    const std::string program = ProgramOf(e.value);
    const std::string upper = UpperCase(program);
    // Commands that run every item, and the command interpreter, name no disc file to look for.
    if (upper.empty() || upper == "INSTALLALL" || StartsWith(upper, "CMD.EXE")) return;
    if (StartsWith(upper, "EXPLORER")) {
        // The first 8 characters are the word "EXPLORER". What follows is a folder to open, so
        // "explorer Docs" looks for the folder "Docs", while web addresses are skipped.
        std::string target = Trim(program.substr(8));
        const std::string up = UpperCase(target);
        if (StartsWith(up, "HTTP:") || StartsWith(up, "HTTPS:")) return;
        if (!target.empty()) Expect(ctx, s, e, target, Kind::Folder);
        return;
    }
    Expect(ctx, s, e, program, Kind::Program);
}

// The blank-separated words of a parameter text, a double-quoted part with its blanks as one
// word (quotes dropped), and the value after the "=" of a word such as TARGET=path.
std::vector<std::string> ParameterWords(const std::string& text) {
    // The loop runs one step past the end with a made-up blank so the last word is flushed. For
    // example, TARGET="C:\My Dir" /q gives the words "TARGET=C:\My Dir", "C:\My Dir" and "/q".
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : ' ';
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (!word.empty()) words.push_back(word);
            const size_t eq = word.find('=');
            // The part after "=" is added only when it is not empty.
            if (eq != std::string::npos && eq + 1 < word.size()) words.push_back(word.substr(eq + 1));
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// A program of the system (msiexec from $(SYSDIR), the command interpreter of a silent command)
// starts in its own folder: a disc file named relatively in its parameters is looked for there.
void CheckOutsideParameters(const Context& ctx, const Section& s, const Entry& e) {
    // Without "%%" the command has no parameters to check.
    const size_t args = e.value.find("%%");
    if (args == std::string::npos) return;
    const std::string program = ProgramOf(e.value);
    const std::string upper = UpperCase(program);
    // Only programs under $(SYSDIR) or $(WINDIR) count as system programs, plus exactly CMD.EXE
    // used as a SilentCmd.
    const bool system = StartsWith(upper, "$(SYSDIR)") || StartsWith(upper, "$(WINDIR)") ||
                        (upper == "CMD.EXE" && EqualsNoCase(e.key, "SilentCmd"));
    if (!system) return;
    for (const std::string& word : ParameterWords(e.value.substr(args + 2))) {
        std::string relative, actual;
        // Switches, words with macros, names off the disc and names that reduce to the disc folder
        // itself are not checked.
        if (word.empty() || word[0] == '/' || word[0] == '-' || word.find("$(") != std::string::npos ||
            DiscRelativePath(word, relative) != NamePlace::OnDisc || relative.empty())
            continue;
        // Only names that do resolve on the disc are reported, whether exactly, in another case or
        // through a link. A name found nowhere is taken for something other than a disc file.
        if (ctx.disc->Look(relative, false, actual) == DiscIndex::Match::Missing) continue;
        ctx.Add(Severity::Warning, s, &e,
                "parameter \"" + word + "\" names a disc file by a relative path, but " + program +
                    " starts in its own folder, where it does not resolve; write $(CURRENTDIR)\\" + relative);
    }
}

// The key names are compared after upper-casing, so any spelling of their case matches.
Kind ItemKind(const std::string& key) {
    const std::string upper = UpperCase(key);
    if (upper == "INSTALLCMD" || upper == "SILENTCMD" || upper == "PREINSTALLCMD" || upper == "PRESILENTCMD")
        return Kind::Program;
    if (upper == "ZIPFILE") return Kind::Archive;
    if (upper == "TITLEIMG" || upper == "BKIMG") return Kind::Picture;
    return Kind::Other;
}

void CheckItem(const Context& ctx, const Section& s) {
    // An item with an archive runs its programs from what the archive unpacks, not from the disc.
    const bool packed = ctx.doc.Get(s, "ZipFile") != nullptr;
    for (const Entry& e : s.entries) {
        // Lines without "=", repeated keys and empty values are skipped.
        if (!e.hasEquals || e.repeated || e.value.empty()) continue;
        const Kind kind = ItemKind(e.key);
        // The parameter check also runs for packed items; only the program path itself is left
        // unchecked for them.
        if (kind == Kind::Program) CheckOutsideParameters(ctx, s, e);
        if (kind == Kind::Program && packed) continue;
        if (kind == Kind::Program)
            CheckCommand(ctx, s, e);
        else if (kind != Kind::Other)
            Expect(ctx, s, e, e.value, kind);
    }
}

void CheckPictures(const Context& ctx, const Section& s, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const Entry* e = ctx.doc.Get(s, key);
        // A value of "Korvel", in any case, is not looked for on the disc.
        if (!e || e->value.empty() || EqualsNoCase(e->value, "Korvel")) continue;
        Expect(ctx, s, *e, e->value, Kind::Picture);
    }
}

} // namespace

// Whether a symbolic link ends inside the disc folder, as the program's file system demands; a
// dangling one ends nowhere.
bool LinkStaysInside(const fs::path& link, const fs::path& disc) {
    // fs::canonical resolves every link on the way, and any error, such as a dangling link or a
    // loop, counts as leaving the disc. The target is inside when the disc path's components form
    // a prefix of its own, so /d/disc/a is inside /d/disc but /d/disc2 is not.
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    if (ec) return false;
    return std::mismatch(disc.begin(), disc.end(), target.begin(), target.end()).first == disc.end();
}

bool DiscIndex::Load(const std::string& folder) {
    std::error_code ec;
    // A folder that cannot be opened gives false and leaves the index unchanged. Sub-folders that
    // deny access are skipped rather than failing the walk.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    fs::path disc = fs::canonical(folder, ec);
    if (ec) return false;
    // If the last component of the canonical path is empty, it is cut away, so no empty element
    // takes part in the component prefix test.
    if (disc.filename().empty()) disc = disc.parent_path();
    size_t count = 0;
    // The walk ends after kMaxEntries entries or at the first iteration error. What was gathered
    // up to then stays in the index, and the result is still true.
    for (const fs::recursive_directory_iterator end; it != end && count < kMaxEntries;
         it.increment(ec), ++count) {
        if (ec) break;
        // Paths are made relative to the folder as given, because the iterator's paths start with
        // it rather than with its canonical form.
        const fs::path relative = it->path().lexically_relative(folder);
        // Links that stay on the disc are indexed like ordinary entries, and is_directory follows
        // them to their target.
        if (it->is_symlink(ec) && !LinkStaysInside(it->path(), disc))
            AddOutsideLink(relative.generic_string());
        else
            Add(relative.generic_string(), it->is_directory(ec));
    }
    return true;
}

// The key is lower-cased with "/" separators so Look can match it case-insensitively. The shown
// form uses "\" as the configuration writes it.
void DiscIndex::AddOutsideLink(const std::string& relativePath) {
    std::string shown = Normal(relativePath);
    const std::string key = LowerCase(shown);
    for (char& c : shown)
        if (c == '/') c = '\\';
    m_outside[key] = shown;
}

// m_exact keeps one entry per exact path. m_lower collects, in walk order, every entry that
// differs only by case.
void DiscIndex::Add(const std::string& relativePath, bool isFolder) {
    const std::string path = Normal(relativePath);
    std::string shown = path;
    for (char& c : shown)
        if (c == '/') c = '\\';
    m_exact[path] = {shown, isFolder};
    m_lower[LowerCase(path)].push_back({shown, isFolder});
}

// The outside-link test runs before anything else, so a name below a link that leaves the disc is
// reported as such even if the walk listed it.
DiscIndex::Match DiscIndex::Look(const std::string& relativePath, bool folder, std::string& actual) const {
    const std::string path = Normal(relativePath);
    // The name itself or a folder on its way may be a link off the disc.
    if (!m_outside.empty()) {
        const std::string lower = LowerCase(path);
        for (size_t end = 0; end != std::string::npos;) {
            // Every prefix ending before a "/" is tried, and then the whole path. For "a/b/c" that
            // means "a", "a/b" and "a/b/c".
            end = lower.find('/', end + 1);
            auto link = m_outside.find(lower.substr(0, end));
            if (link != m_outside.end()) {
                actual = link->second;
                return Match::OutsideLink;
            }
        }
    }
    auto exact = m_exact.find(path);
    // An exact match also needs the same kind, so a folder found under a program's name is not
    // accepted as that program.
    if (exact != m_exact.end() && exact->second.isFolder == folder) return Match::Exact;
    auto lower = m_lower.find(LowerCase(path));
    // The first entry of the same kind in the case-insensitive group is the one reported.
    if (lower != m_lower.end())
        for (const Name& n : lower->second)
            if (n.isFolder == folder) {
                actual = n.actual;
                return Match::OtherCase;
            }
    return Match::Missing;
}

// One leading disc macro is stripped. Any other macro, a ":" or a leading network prefix makes the
// name off the disc. Empty and "." parts are dropped and ".." removes the previous part, so
// "$(CURRENTDIR)\a\..\b\.\c.exe" gives "b\c.exe", while "..\x" climbs out of the disc.
NamePlace DiscRelativePath(const std::string& name, std::string& relative) {
    std::string text = Trim(name);
    for (const char* macro : {"$(CURRENTDIR)", "$(INIFILEDIR)", "$(PROGRAMDIR)"})
        if (StartsWithNoCase(text, macro)) {
            text.erase(0, std::string_view(macro).size());
            break;
        }
    if (text.find("$(") != std::string::npos || text.find(':') != std::string::npos)
        return NamePlace::OffDisc;
    if (StartsWith(text, "\\\\") || StartsWith(text, "//")) return NamePlace::OffDisc;
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i <= text.size(); ++i) {
        // A made-up trailing separator flushes the last part.
        const char c = i < text.size() ? text[i] : '\\';
        if (c != '\\' && c != '/') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (parts.empty()) return NamePlace::LeavesDisc;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    // The parts are joined with "\", and the result is empty when nothing remains.
    relative.clear();
    for (const std::string& p : parts)
        relative += (relative.empty() ? "" : "\\") + p;
    return NamePlace::OnDisc;
}

// Shadowed sections are skipped, and only items numbered 1 to itemQuantity are checked.
void CheckFiles(Context& ctx) {
    if (!ctx.disc) return;
    const Document& doc = ctx.doc;
    for (const Section& s : doc.Sections()) {
        if (s.shadowed) continue;
        const int n = ItemNumberOf(s.name);
        if (n > 0 && n <= ctx.itemQuantity) CheckItem(ctx, s);
    }
    if (const Section* s = doc.Find("Layout")) CheckPictures(ctx, *s, {"BackgroundImage"});
    if (const Section* s = doc.Find("SelectLayout"))
        CheckPictures(ctx, *s,
                      {"BackgroundImage", "CheckImage", "UnCheckImage", "ExpandImage", "UnExpandImage"});
    // Every comma-separated name in the Model value of KORInfo may name a section whose
    // BackgroundImage is checked.
    for (const std::string& model : SplitCommaText(doc.Value("KORInfo", "Model")))
        if (const Section* s = doc.Find(model)) CheckPictures(ctx, *s, {"BackgroundImage"});
    // Every key whose name starts with "Font" in Resource names a font file.
    if (const Section* s = doc.Find("Resource"))
        for (const Entry& e : s->entries)
            if (e.hasEquals && !e.repeated && StartsWithNoCase(e.key, "Font") && !e.value.empty())
                Expect(ctx, *s, e, e.value, Kind::Font);
    if (const Section* s = doc.Find("VerRes"))
        if (const Entry* e = doc.Get(*s, "Path"); e && !e->value.empty())
            Expect(ctx, *s, *e, e->value, Kind::Other);
    // Language files sit beside the program, named after the first "=".
    if (const Section* s = doc.Find("OSLanguage"))
        for (const Entry& e : s->entries) {
            // Only the text after the first "=" inside the value names the file, so a value
            // "x=y.lng" looks for "y.lng".
            const size_t eq = e.value.find('=');
            if (!e.hasEquals || e.repeated || eq == std::string::npos) continue;
            Expect(ctx, *s, e, Trim(e.value.substr(eq + 1)), Kind::LanguageFile);
        }
    // Pre-action programs: "EXEC" and the program, beside the program unless the path has a drive.
    if (const Section* s = doc.Find("InstallAllPreActions"))
        for (const Entry& e : s->entries) {
            if (!e.hasEquals || e.repeated || !StartsWithNoCase(e.key, "Action_")) continue;
            const std::vector<std::string> words = SplitCommaText(e.value);
            // The first word must be exactly "EXEC" in upper case. A path with a drive is left
            // unchecked because DiscRelativePath puts it off the disc.
            if (words.size() >= 2 && words[0] == "EXEC") Expect(ctx, *s, e, words[1], Kind::Program);
        }
}

} // namespace kor::lint
