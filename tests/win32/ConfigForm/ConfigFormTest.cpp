// The Setup.ini editor as a disc maker meets it, under Wine: a copy of the sample disc's Setup.ini
// (made ANSI by one vendor line), a title edited by typing into the grid's cell editor and saved;
// a save over a file that changed on disk meanwhile, answered No; a save refused by a read-only
// file. The window and the question are saved as PNGs under <build>/screenshots/editor-*.png.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "Config/Editor/EditorTables.h"
#include "Platform/Machine.h"
#include "Platform/Win32/Win32Machine.h"
#include "Screenshot.h"
#include "Setup/ConfigForm/ConfigFormWindow.h"
#include "WindowFind.h"

using namespace kor;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Waits up to about five seconds for the condition.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 100; ++i) {
        if (condition()) return true;
        Sleep(50);
    }
    return condition();
}

kortest::Capture Shot(HWND window, const std::string& name) {
    Sleep(300);
    kortest::Capture shot = kortest::CaptureWindow(window, kortest::CaptureArea::Window);
    const std::string folder = std::string("Z:") + KOR_BINARY_DIR + "/screenshots";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string file = folder + "/editor-" + name + ".png";
    EXPECT_TRUE(kortest::SavePng(shot, std::wstring(file.begin(), file.end()))) << file;
    return shot;
}

// A message box of this process with the caption, visible.
HWND FindBox(const wchar_t* caption) {
    HWND box = FindWindowW(L"#32770", caption);
    return box && IsWindowVisible(box) ? box : nullptr;
}

class ConfigFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = InstallMachine(MakeWin32Machine());
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_folder = FromWideText(temp) + "kor-editor-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(m_folder.c_str(), nullptr);
        m_path = m_folder + "\\Setup.ini";
        // The sample configuration plus one line in the 8-bit code page: the file is ANSI.
        m_original = ReadAll(std::string(KOR_SOURCE_DIR) + "/samples/disc/Setup.ini") +
                     "\n[Vendor]\nName=M\xFCller GmbH\n";
        WriteAll(m_path, m_original);
    }
    void TearDown() override {
        SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(m_path.c_str());
        RemoveDirectoryA(m_folder.c_str());
        InstallMachine(std::move(m_previous));
    }

    static std::string FromWideText(const wchar_t* text) {
        std::string out;
        for (; *text; ++text)
            out.push_back(static_cast<char>(*text));
        return out;
    }

    // Runs the editor modally on this thread while driver acts on its own thread.
    void Run(TConfigForm& form, const std::function<void(HWND)>& driver) {
        ASSERT_TRUE(form.Create());
        form.LoadConfiguration(m_path);
        const HWND hwnd = form.Hwnd();
        std::atomic<bool> done{false};
        std::thread thread([&] {
            WaitFor([&] { return IsWindowVisible(hwnd) != FALSE; });
            Sleep(300);
            driver(hwnd);
            done = true;
            PostMessageW(hwnd, WM_CLOSE, 0, 0);
        });
        form.ShowModal();
        thread.join();
        EXPECT_TRUE(done.load());
    }

    std::unique_ptr<Machine> m_previous;
    std::string m_folder, m_path, m_original;
};

HWND ItemGrid(HWND form) {
    return GetDlgItem(form, kIdConfigItemGrid);
}

HWND CellEditor(HWND form) {
    return GetDlgItem(ItemGrid(form), CellGrid::kEditId);
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

// A double-click on a cell of the item grid, as the mouse sends it.
void DoubleClickCell(HWND form, int row, int column) {
    RECT r{};
    r.top = column;
    r.left = LVIR_BOUNDS;
    SendMessageW(ItemGrid(form), LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM(r.left + 8, (r.top + r.bottom) / 2);
    for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
        PostMessageW(ItemGrid(form), message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
}

void Type(HWND edit, const std::wstring& text) {
    for (wchar_t c : text)
        PostMessageW(edit, WM_CHAR, c, 0);
    PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
}

TEST_F(ConfigFormTest, TitleTypedIntoTheGridIsSavedAlone) {
    TConfigForm form(nullptr);
    Run(form, [&](HWND hwnd) {
        EXPECT_EQ(TextOf(hwnd), std::wstring(m_path.begin(), m_path.end())); // caption: the file
        EXPECT_GT(ListView_GetItemCount(ItemGrid(hwnd)), 40);
        // Item 1's title by a double-click, the editor opens on the cell's text.
        DoubleClickCell(hwnd, 0, 1);
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) != nullptr; }));
        EXPECT_EQ(TextOf(CellEditor(hwnd)), L"Drivers");
        Type(CellEditor(hwnd), L"Treiber f\u00FCr alle");
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) == nullptr; }));
        // Item 2's title by the keyboard: down a row, F2, type over it, Escape drops the edit.
        PostMessageW(ItemGrid(hwnd), WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(ItemGrid(hwnd), WM_KEYDOWN, VK_F2, 0);
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) != nullptr; }));
        EXPECT_EQ(TextOf(CellEditor(hwnd)), L"Chipset Driver");
        PostMessageW(CellEditor(hwnd), WM_CHAR, L'x', 0);
        PostMessageW(CellEditor(hwnd), WM_KEYDOWN, VK_ESCAPE, 0);
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) == nullptr; }));
        const kortest::Capture shot = Shot(hwnd, "window");
        EXPECT_FALSE(kortest::IsUniform(shot));
        EXPECT_GT(kortest::DistinctColours(shot, 16), 3u);
        SendMessageW(hwnd, WM_COMMAND, kIdConfigSave, 0);
    });
    EXPECT_TRUE(form.Saved());
    std::string expected = m_original;
    const std::string title = "\nTitle=Drivers\n";
    expected.replace(expected.find(title), title.size(), "\nTitle=Treiber f\xFCr alle\n");
    EXPECT_EQ(ReadAll(m_path), expected); // still ANSI, every other byte as it was
}

TEST_F(ConfigFormTest, SaveOverAChangedFileAsksFirst) {
    TConfigForm form(nullptr);
    const std::string changed = m_original + "; added elsewhere\n";
    Run(form, [&](HWND hwnd) {
        DoubleClickCell(hwnd, 0, 1);
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) != nullptr; }));
        Type(CellEditor(hwnd), L"Mine");
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) == nullptr; }));
        WriteAll(m_path, changed);
        PostMessageW(hwnd, WM_COMMAND, kIdConfigSave, 0);
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = FindBox(L"Question")) != nullptr; }));
        EXPECT_EQ(GetWindow(box, GW_OWNER), hwnd);
        EXPECT_FALSE(kortest::IsUniform(Shot(box, "changed-on-disk")));
        PostMessageW(box, WM_COMMAND, IDNO, 0);
        ASSERT_TRUE(WaitFor([&] { return FindBox(L"Question") == nullptr; }));
    });
    EXPECT_EQ(ReadAll(m_path), changed);
    EXPECT_EQ(form.Document().Items()[0][1], "Mine");
}

TEST_F(ConfigFormTest, ReadOnlyFileRefusesAndKeepsTheGrid) {
    ASSERT_TRUE(SetFileAttributesA(m_path.c_str(), FILE_ATTRIBUTE_READONLY));
    TConfigForm form(nullptr);
    Run(form, [&](HWND hwnd) {
        DoubleClickCell(hwnd, 0, 1);
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) != nullptr; }));
        Type(CellEditor(hwnd), L"Kept");
        ASSERT_TRUE(WaitFor([&] { return CellEditor(hwnd) == nullptr; }));
        PostMessageW(hwnd, WM_COMMAND, kIdConfigSave, 0);
        HWND box = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (box = FindBox(L"Error")) != nullptr; }));
        Shot(box, "read-only");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitFor([&] { return FindBox(L"Error") == nullptr; }));
    });
    EXPECT_EQ(ReadAll(m_path), m_original);
    EXPECT_EQ(form.Document().Items()[0][1], "Kept");
}

} // namespace
