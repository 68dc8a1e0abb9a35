// The install-all selection window as a user meets it, under Wine: the sample disc's skin with a
// group of two sub-items, a required item and a document among the candidates; boxes, the
// group's box and its expand image, a quick-selection button, the scroll bar, hovering, then OK
// (or Cancel, Escape, Enter). What the window gives back is checked against what was clicked,
// and every step is saved as a PNG under <build>/screenshots/select-*.png.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "Platform/Machine.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinText.h"
#include "Screenshot.h"
#include "Setup/Controls/ScrollBar.h"
#include "Setup/Gdi/GdiHandles.h"
#include "Setup/Select/Frmselectinstall.h"

using namespace kor;

namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

std::string ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path);
    p = p.substr(0, p.find_last_of(L'\\') + 1);
    return std::string(p.begin(), p.end());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample disc's Setup.ini with a few items of the test's own: a group (90) of a driver (91)
// and a console that starts unticked (92), a required update (93), and pre-actions that run the
// fake installer (exit code 0): one keeps item 14, one expects 5 and so drops item 13.
std::string SampleConfigText() {
    std::string text = ReadAll(std::string(KOR_SOURCE_DIR) + "/samples/disc/Setup.ini");
    const std::string fake = ProgramFolder() + "fakesetup.exe";
    text += "\r\n[Item_90]\r\nTitle=Storage Suite\r\nTab=1\r\nSubItems=91,92\r\nDescription=Driver and "
            "console.\r\n"
            "[Item_91]\r\nTitle=Storage Driver\r\nTab=1\r\nDescription=The <b>storage</b> driver.\r\n"
            "[Item_92]\r\nTitle=Storage Console\r\nTab=2\r\nCheckedDef=0\r\n"
            "[Item_93]\r\nTitle=Security Update\r\nTab=1\r\nRequired=1\r\n"
            "[InstallAllPreActions]\r\nAction_0=EXEC,\"" +
            fake +
            "\"\r\nItemSelected_0=14\r\n"
            "ExpectedResult_0=EXITCODE,0\r\nAction_1=EXEC,\"" +
            fake +
            "\"\r\nItemSelected_1=13\r\n"
            "ExpectedResult_1=EXITCODE,5\r\n";
    return text;
}

// Candidates as the install-all preparation hands them over, end marker last; 10 is a document.
const std::vector<int32_t> kCandidates{2, 3, 90, 93, 7, 10, 16, 17, 18, 19, 13, 14, -1};
// Rows: 0 Chipset(2), 1 LAN(3), 2 Storage Suite(90), 3 Storage Driver(91), 4 Storage Console(92),
// 5 Security Update(93), 6 (7), 7-10 (16-19), 11 (13), 12 (14).

class SelectWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = InstallMachine(MakeWin32Machine());
        m_gdiplus = std::make_unique<GdiplusSession>();
        // Skin files are named relative to the disc folder, the program's current folder.
        const std::string disc = std::string("Z:") + KOR_SOURCE_DIR + "/samples/disc";
        GetCurrentDirectoryW(MAX_PATH, m_oldFolder);
        ASSERT_TRUE(SetCurrentDirectoryA(disc.c_str())) << disc;
        m_config = TmiFile::FromText(SampleConfigText(), "Setup.ini");
    }
    void TearDown() override {
        SetCurrentDirectoryW(m_oldFolder);
        m_gdiplus.reset();
        InstallMachine(std::move(m_previous));
    }

    SelectEnvironment Environment() {
        SelectEnvironment env;
        env.serverSource = true;
        env.coreTables.resize(2);
        _SetupItem record;
        record.m_nItem = 91;
        record.m_szInstalledVersion = "1.0.0";
        record.m_szServerVersion = "2.1.0";
        env.coreTables[0].push_back(record);
        env.prompts.optaneYes = [](const std::string&) { return true; };
        env.prompts.rstPrerequisite = [](int32_t) { return true; };
        env.preActions.programFolder = ProgramFolder();
        env.preActions.fileExists = [](const std::string& path) {
            return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
        };
        return env;
    }

    // Opens the window and runs it modally on this thread while driver works on its own thread
    // with the window's handle; returns ShowModal's answer.
    bool RunWindow(TKorSelectInstallForm& form, const std::function<void(HWND)>& driver) {
        EXPECT_TRUE(form.Create());
        form.SetCaption("Install All");
        const HWND hwnd = form.Hwnd();
        std::atomic<bool> driverDone{false};
        std::thread thread([&] {
            for (int i = 0; i < 100 && !IsWindowVisible(hwnd); ++i)
                Sleep(50);
            Sleep(300);
            driver(hwnd);
            driverDone = true;
        });
        const bool accepted = form.ShowModal();
        thread.join();
        EXPECT_TRUE(driverDone.load());
        return accepted;
    }

    std::unique_ptr<Machine> m_previous;
    std::unique_ptr<GdiplusSession> m_gdiplus;
    std::unique_ptr<TmiFile> m_config;
    wchar_t m_oldFolder[MAX_PATH] = {};
};

// --- what a person does, from the driver thread ---

HWND Child(HWND form, int id) {
    return GetDlgItem(form, id);
}

// Centre of a row part in the item area; false when it is not on screen.
bool PartCentre(HWND form, int row, RowPart part, POINT& at) {
    const LRESULT r = SendMessageW(Child(form, kIdSelectItems), kSelectAreaPartCentre,
                                   static_cast<WPARAM>(row), static_cast<LPARAM>(part));
    if (r == -1) return false;
    at = POINT{static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r))};
    return true;
}

void ClickAt(HWND control, POINT at) {
    const LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageW(control, WM_MOUSEMOVE, 0, where);
    PostMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageW(control, WM_LBUTTONUP, 0, where);
    Sleep(250);
}

bool ClickPart(HWND form, int row, RowPart part) {
    POINT at{};
    if (!PartCentre(form, row, part, at)) return false;
    ClickAt(Child(form, kIdSelectItems), at);
    return true;
}

void ClickControl(HWND form, int id) {
    RECT r{};
    GetClientRect(Child(form, id), &r);
    ClickAt(Child(form, id), POINT{r.right / 2, r.bottom / 2});
}

kortest::Capture Shot(HWND form, const std::string& name) {
    Sleep(200);
    kortest::Capture shot = kortest::CaptureWindow(form, kortest::CaptureArea::Client);
    const std::string path = std::string("Z:") + KOR_BINARY_DIR + "/screenshots";
    CreateDirectoryA(path.c_str(), nullptr);
    const std::string file = path + "/select-" + name + ".png";
    EXPECT_TRUE(kortest::SavePng(shot, std::wstring(file.begin(), file.end()))) << file;
    return shot;
}

RECT ChildRect(HWND form, int id) {
    RECT r{};
    GetWindowRect(Child(form, id), &r);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The accent orange of the tick in the sample's Check.bmp.
bool IsTick(uint32_t pixel) {
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return r > 200 && g > 130 && g < 190 && b < 90;
}

// Near black: the mark of the system's own check box.
bool IsDark(uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) < 70 && ((pixel >> 8) & 0xFF) < 70 && (pixel & 0xFF) < 70;
}

// Pixels that match in the box of a row part, on a capture of the window's client area.
int PixelsInPart(HWND form, const kortest::Capture& shot, int row, RowPart part, bool (*match)(uint32_t)) {
    POINT at{};
    if (!PartCentre(form, row, part, at)) return -1;
    const RECT area = ChildRect(form, kIdSelectItems);
    int n = 0;
    for (int y = area.top + at.y - 6; y <= area.top + at.y + 6; ++y)
        for (int x = area.left + at.x - 6; x <= area.left + at.x + 6; ++x)
            if (x >= 0 && y >= 0 && x < shot.width && y < shot.height && match(shot.At(x, y))) ++n;
    return n;
}

// Orange pixels of the sample's tick.
int TickPixels(HWND form, const kortest::Capture& shot, int row, RowPart part) {
    return PixelsInPart(form, shot, row, part, IsTick);
}

// How many pixels of a rectangle (client coordinates) differ between two captures.
int Differences(const kortest::Capture& a, const kortest::Capture& b, const RECT& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom && y < a.height && y < b.height; ++y)
        for (int x = r.left; x < r.right && x < a.width && x < b.width; ++x)
            if (a.At(x, y) != b.At(x, y)) ++n;
    return n;
}

TEST_F(SelectWindowTest, ClicksGiveTheChosenItemsInOrder) {
    TKorSelectInstallForm form(nullptr, *m_config, kCandidates, Environment());
    Pairs seen;
    const bool accepted = RunWindow(form, [&](HWND w) {
        const kortest::Capture first = Shot(w, "1-open");
        EXPECT_FALSE(kortest::IsUniform(first));
        EXPECT_GT(kortest::DistinctColours(first, 64), 20u);
        // Ticked by default: Chipset's Local box; nobody's Internet box; the console unticked.
        EXPECT_GT(TickPixels(w, first, 0, RowPart::Local), 5);
        EXPECT_EQ(TickPixels(w, first, 0, RowPart::Internet), 0);
        EXPECT_EQ(TickPixels(w, first, 4, RowPart::Local), 0);
        // The type label names the first row's tab, the panel describes it.
        char type[64] = {};
        GetWindowTextA(Child(w, kIdSelectTypeLabel), type, sizeof type);
        EXPECT_STREQ(type, "Drivers");

        // Chipset from the Internet instead of the disc; LAN not at all.
        EXPECT_TRUE(ClickPart(w, 0, RowPart::Internet));
        EXPECT_TRUE(ClickPart(w, 1, RowPart::Local));
        // The group's Local box ticks both sub-items (the console was unticked).
        EXPECT_TRUE(ClickPart(w, 2, RowPart::Local)); // ticked by default: clears it and both
        EXPECT_TRUE(ClickPart(w, 2, RowPart::Local)); // and ticks all three again
        // The required update takes no click.
        EXPECT_TRUE(ClickPart(w, 5, RowPart::Local));
        const kortest::Capture clicked = Shot(w, "2-clicked");
        EXPECT_GT(TickPixels(w, clicked, 0, RowPart::Internet), 5);
        EXPECT_EQ(TickPixels(w, clicked, 0, RowPart::Local), 0);
        EXPECT_EQ(TickPixels(w, clicked, 1, RowPart::Local), 0);
        EXPECT_GT(TickPixels(w, clicked, 4, RowPart::Local), 5);
        EXPECT_GT(TickPixels(w, clicked, 5, RowPart::Local), 5);

        // The title selects the row for the panel: the driver's versions and its tab.
        EXPECT_TRUE(ClickPart(w, 3, RowPart::Title));
        char required[64] = {};
        GetWindowTextA(Child(w, kIdSelectRequiredLabel), required, sizeof required);
        EXPECT_STREQ(required, "Optional");
        const int descriptionLength = GetWindowTextLengthW(Child(w, kIdSelectDescription));
        EXPECT_GT(descriptionLength, 20);

        // Hover underlines the title; leaving takes it away.
        POINT title{};
        ASSERT_TRUE(PartCentre(w, 6, RowPart::Title, title));
        const RECT area = ChildRect(w, kIdSelectItems);
        const RECT titleRect{area.left + title.x - 40, area.top + title.y - 10, area.left + title.x + 40,
                             area.top + title.y + 10};
        const kortest::Capture before = Shot(w, "3-before-hover");
        PostMessageW(Child(w, kIdSelectItems), WM_MOUSEMOVE, 0, MAKELPARAM(title.x, title.y));
        const kortest::Capture hovered = Shot(w, "4-hover");
        EXPECT_GT(Differences(before, hovered, titleRect), 10);
        PostMessageW(Child(w, kIdSelectItems), WM_MOUSELEAVE, 0, 0);
        const kortest::Capture left = Shot(w, "5-left");
        EXPECT_EQ(Differences(before, left, titleRect), 0);

        // Folding the group hides its sub-items; unfolding brings them back.
        EXPECT_TRUE(ClickPart(w, 2, RowPart::Expand));
        POINT hidden{};
        EXPECT_FALSE(PartCentre(w, 3, RowPart::Local, hidden));
        Shot(w, "6-folded");
        EXPECT_TRUE(ClickPart(w, 2, RowPart::Expand));
        EXPECT_TRUE(PartCentre(w, 3, RowPart::Local, hidden));

        // Thirteen rows do not fit: the bar's down arrow scrolls by one row.
        const HWND bar = Child(w, kIdSelectScrollV);
        EXPECT_TRUE(IsWindowVisible(bar));
        EXPECT_GT(SendMessageW(bar, kScrollGetMax, 0, 0), 0);
        RECT barRect{};
        GetClientRect(bar, &barRect);
        ClickAt(bar, POINT{barRect.right / 2, barRect.bottom - barRect.right / 2});
        EXPECT_EQ(SendMessageW(bar, kScrollGetPosition, 0, 0), 1);
        POINT top{};
        EXPECT_FALSE(PartCentre(w, 0, RowPart::Local, top)); // the first row scrolled out
        EXPECT_TRUE(PartCentre(w, 12, RowPart::Local, top) || SendMessageW(bar, kScrollGetMax, 0, 0) > 1);
        Shot(w, "7-scrolled");

        ClickControl(w, kIdSelectOk);
    });
    EXPECT_TRUE(accepted);
    std::vector<int32_t> items, sources;
    form.GetSelection(items, sources);
    for (size_t i = 0; i < items.size(); ++i)
        seen.emplace_back(items[i], sources[i]);
    // Chipset from the Internet; LAN left out; the group gives its two sub-items; the required
    // update stays; the pre-action expecting exit code 5 drops 13; the document comes last.
    EXPECT_EQ(seen, (Pairs{{2, 2},
                           {91, 1},
                           {92, 1},
                           {93, 1},
                           {7, 1},
                           {16, 1},
                           {17, 1},
                           {18, 1},
                           {19, 1},
                           {14, 1},
                           {10, 1}}));
}

TEST_F(SelectWindowTest, QuickSelectionTakesOnlyTheDriversTab) {
    TKorSelectInstallForm form(nullptr, *m_config, kCandidates, Environment());
    const bool accepted = RunWindow(form, [&](HWND w) {
        ClickControl(w, kIdSelectQuickLabel0 + 1);
        const kortest::Capture shot = Shot(w, "8-quick");
        EXPECT_GT(TickPixels(w, shot, 0, RowPart::Local), 5); // Chipset, tab 1
        EXPECT_EQ(TickPixels(w, shot, 6, RowPart::Local), 0); // item 7, tab 2
        ClickControl(w, kIdSelectOk);
    });
    EXPECT_TRUE(accepted);
    std::vector<int32_t> items, sources;
    form.GetSelection(items, sources);
    // Tab 1 only: 2, 3, the group's sub-items (set by the group), the required update, 14 (13
    // dropped by its pre-action), then the document.
    EXPECT_EQ(items, (std::vector<int32_t>{2, 3, 91, 92, 93, 14, 10}));
    EXPECT_EQ(sources, (std::vector<int32_t>(7, 1)));
}

// The two box columns carry the disc's names for them over the rows, each name starting over its
// own column, one line apart so that they never overlap.
TEST_F(SelectWindowTest, TheBoxColumnsAreNamedByTheDisc) {
    m_config->WriteString("Layout", "FileSrcLocalStr", "From disc");
    m_config->WriteString("Layout", "FileSrcSrvStr", "Download");
    TKorSelectInstallForm form(nullptr, *m_config, kCandidates, Environment());
    RunWindow(form, [&](HWND w) {
        const RECT area = ChildRect(w, kIdSelectItems);
        const struct {
            int id;
            RowPart part;
            const char* text;
        } columns[] = {{kIdSelectLocalColumn, RowPart::Local, "From disc"},
                       {kIdSelectInternetColumn, RowPart::Internet, "Download"}};
        RECT previous{};
        for (const auto& c : columns) {
            SCOPED_TRACE(c.text);
            const HWND label = Child(w, c.id);
            ASSERT_TRUE(IsWindowVisible(label));
            wchar_t text[64] = {};
            GetWindowTextW(label, text, 64);
            EXPECT_EQ(std::wstring(text), kor::ToWide(c.text));
            // A group's row, so that the expand column is there too.
            POINT box{};
            ASSERT_TRUE(PartCentre(w, 2, c.part, box));
            const RECT r = ChildRect(w, c.id);
            EXPECT_LE(r.left, area.left + box.x);
            EXPECT_GT(r.left, area.left + box.x - 12);
            EXPECT_LE(r.bottom, area.top); // above the rows
            EXPECT_GE(r.top, previous.bottom);
            previous = r;
        }
        Shot(w, "12-column-names");
        ClickControl(w, kIdSelectCancel);
    });
}

TEST_F(SelectWindowTest, CancelAndEscapeGiveNothingEnterAccepts) {
    const struct {
        const char* name;
        std::function<void(HWND)> act;
        bool accepted;
    } cases[] = {
        {"cancel", [](HWND w) { ClickControl(w, kIdSelectCancel); }, false},
        {"escape", [](HWND w) { PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0); }, false},
        {"enter", [](HWND w) { PostMessageW(Child(w, kIdSelectItems), WM_KEYDOWN, VK_RETURN, 0); }, true},
    };
    for (const auto& c : cases) {
        TKorSelectInstallForm form(nullptr, *m_config, kCandidates, Environment());
        EXPECT_EQ(RunWindow(form, c.act), c.accepted) << c.name;
        std::vector<int32_t> items{7}, sources{1};
        form.GetSelection(items, sources);
        EXPECT_EQ(items.size() > 1, c.accepted) << c.name;
        EXPECT_EQ(items.size(), sources.size()) << c.name;
    }
}

} // namespace

namespace {

// The entry point the install-all preparation calls: the program's own environment (engine,
// file-source rule, message windows), the caption given, Enter accepting the defaults.
TEST_F(SelectWindowTest, EntryPointShowsTheWindowWithItsCaption) {
    std::vector<int32_t> items{5}, sources{1};
    std::wstring caption;
    std::thread driver([&] {
        HWND w = nullptr;
        for (int i = 0; i < 200 && !(w && IsWindowVisible(w)); ++i) {
            Sleep(50);
            w = FindWindowW(TKorSelectInstallForm::kClassName, nullptr);
        }
        if (!w) return;
        Sleep(300);
        wchar_t text[64] = {};
        GetWindowTextW(w, text, 64);
        caption = text;
        Shot(w, "9-entry-point");
        PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0);
    });
    const bool accepted =
        ShowSelectInstallForm(nullptr, nullptr, *m_config, "Install All", kCandidates, items, sources);
    driver.join();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(caption, L"Install All");
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items.front(), 5); // what the caller held stays first
    EXPECT_EQ(items.back(), 10); // the document last
    EXPECT_EQ(items.size(), sources.size());
}

} // namespace

namespace {

// A title wider than the area brings the bar across; its right arrow moves the rows 30 pixels.
TEST_F(SelectWindowTest, LongTitleScrollsAcross) {
    auto config = TmiFile::FromText(
        "[SelectLayout]\r\nCheckImage=Skin\\Check.bmp\r\nUnCheckImage=Skin\\UnCheck.bmp\r\nIconMaskR=255\r\n"
        "IconMaskB=255\r\n[Item_1]\r\nTitle=A driver whose title is far too long for the item area of this "
        "window\r\n[Item_2]\r\nTitle=Short\r\n");
    TKorSelectInstallForm form(nullptr, *config, {1, 2, -1}, Environment());
    RunWindow(form, [&](HWND w) {
        const HWND bar = Child(w, kIdSelectScrollH);
        EXPECT_TRUE(IsWindowVisible(bar));
        EXPECT_FALSE(IsWindowVisible(Child(w, kIdSelectScrollV)));
        EXPECT_GT(SendMessageW(bar, kScrollGetMax, 0, 0), 0);
        POINT before{}, after{};
        ASSERT_TRUE(PartCentre(w, 0, RowPart::Title, before));
        Shot(w, "10-long-title");
        RECT r{};
        GetClientRect(bar, &r);
        ClickAt(bar, POINT{r.right - r.bottom / 2, r.bottom / 2});
        EXPECT_EQ(SendMessageW(bar, kScrollGetPosition, 0, 0), 1);
        ASSERT_TRUE(PartCentre(w, 0, RowPart::Title, after));
        EXPECT_EQ(after.x, before.x - kSelectHorizontalStep);
        EXPECT_FALSE(PartCentre(w, 0, RowPart::Local, after)); // the box went out on the left
        Shot(w, "11-across");
        ClickControl(w, kIdSelectCancel);
    });
}

// A check picture the loader refuses: the boxes are drawn by the system instead, ticked ones with
// their mark, so the state can still be seen and changed.
TEST_F(SelectWindowTest, RefusedCheckPictureFallsBackToDrawnBoxes) {
    const std::string folder = std::string("Z:") + KOR_BINARY_DIR + "/select-refused";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string refused = folder + "\\Check.bmp";
    std::ofstream(refused, std::ios::binary) << "BM this is no bitmap";
    ASSERT_TRUE(m_config->WriteString("SelectLayout", "CheckImage", refused));
    TKorSelectInstallForm form(nullptr, *m_config, kCandidates, Environment());
    RunWindow(form, [&](HWND w) {
        // Chipset's Local box starts ticked, the console's unticked.
        const kortest::Capture first = Shot(w, "12-drawn-boxes");
        const int ticked = PixelsInPart(w, first, 0, RowPart::Local, IsDark);
        const int unticked = PixelsInPart(w, first, 4, RowPart::Local, IsDark);
        EXPECT_GE(ticked, 8);
        EXPECT_GE(ticked, unticked + 8);
        EXPECT_TRUE(ClickPart(w, 0, RowPart::Local));
        EXPECT_TRUE(ClickPart(w, 4, RowPart::Local));
        const kortest::Capture clicked = Shot(w, "13-drawn-boxes-clicked");
        EXPECT_EQ(PixelsInPart(w, clicked, 0, RowPart::Local, IsDark), unticked);
        EXPECT_EQ(PixelsInPart(w, clicked, 4, RowPart::Local, IsDark), ticked);
        ClickControl(w, kIdSelectCancel);
    });
}

} // namespace
