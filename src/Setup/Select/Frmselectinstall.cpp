// The selection window: construction, the skin, the controls and the modal run.
#include "Setup/Select/Frmselectinstall.h"

#include <algorithm>
#include <thread>

#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Gdi/Fonts.h"
#include "Setup/Gdi/Picture.h"
#include "Setup/Model/RichTextMarkup.h"
#include "Setup/RichText/RichTextLabel.h"
#include "Setup/Select/SelectExecutor.h"
#include "Setup/Select/SelectPaint.h"

namespace kor {

namespace {

// WS_CLIPCHILDREN keeps the form's skin painting from drawing over the child controls.
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
// Without a skin picture: a middle tone on which both the black and the white default texts read.
constexpr COLORREF kBaseColour = RGB(128, 148, 176);
constexpr int kButtonWidth = 75, kButtonHeight = 25;
// Pause in milliseconds taken before and after each scroll repaint, which slows repeated
// scrolling.
constexpr int kScrollPauseMs = 75;

// The class starts with DefWindowProcW; Create installs WindowProc only after storing this. The
// result of the single registration, success or failure, is kept for later calls.
bool RegisterFormClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = TKorSelectInstallForm::kClassName;
        return RegisterClassExW(&wc) != 0;
    }();
    return registered;
}

// Turns left, top, width and height into a RECT: Box(10, 20, 75, 25) is {10, 20, 85, 45}.
RECT Box(int x, int y, int w, int h) {
    return RECT{x, y, x + w, y + h};
}

// Measures with the window's DC and the given font, and the scope puts the DC's old font back
// before the DC is released.
int TextWidth(HWND window, HFONT font, const std::string& text) {
    HDC dc = GetDC(window);
    SIZE size{};
    {
        SelectScope select(dc, font);
        const std::wstring wide = ToWide(text);
        GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    }
    ReleaseDC(window, dc);
    return size.cx;
}

// Adds the extra styles and never removes any the font already has.
FontSpec WithStyle(FontSpec font, FontStyles extra) {
    font.style = static_cast<FontStyles>(font.style | extra);
    return font;
}

} // namespace

// Builds the selection model and reads the layout and the tab names; no window exists until
// Create.
TKorSelectInstallForm::TKorSelectInstallForm(HWND owner, TmiFile& config,
                                             const std::vector<int32_t>& candidates,
                                             SelectEnvironment environment)
    : m_owner(owner), m_config(config), m_env(std::move(environment)) {
    m_model.Build(config, candidates, m_env.serverSource);
    m_layout = ReadSelectLayout(config, m_env.boardModel);
    m_tabNames = SelectTabNames(config);
}

TKorSelectInstallForm::~TKorSelectInstallForm() {
    // User data is cleared first, so WindowProc gives default handling to messages sent during
    // destruction.
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hwnd);
    }
}

bool TKorSelectInstallForm::Create() {
    if (!RegisterFormClass()) return false;
    RECT frame{0, 0, m_layout.formWidth, m_layout.formHeight};
    // The layout gives the client size, and AdjustWindowRectEx grows it by the caption and borders
    // of kStyle.
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    // The frame is centred on the primary screen unless the layout gives a position: a 640x480
    // frame on a 1920x1080 screen starts at 640, 300.
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    if (m_layout.form.given) {
        x = m_layout.form.pos.x;
        y = m_layout.form.pos.y;
    }
    m_hwnd = CreateWindowExW(0, kClassName, L"", kStyle, x, y, w, h, m_owner, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!m_hwnd) {
        LogApiError("CreateWindowExW", "TKorSelectInstallForm", GetLastError());
        return false;
    }
    // User data must be stored before the procedure is replaced. Both must happen before the
    // pictures, skin and controls, whose creation sends messages that WindowProc routes to this
    // object.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TKorSelectInstallForm::WindowProc));
    // Pictures are loaded first because BuildSkin and the controls use them.
    LoadPictures();
    BuildSkin();
    if (!CreateControls()) return false;
    // The first row's description is shown at the start; with no rows, the -1 is ignored by
    // ShowDescription.
    ShowDescription(m_model.Rows().empty() ? -1 : 0);
    return true;
}

void TKorSelectInstallForm::SetCaption(const std::string& caption) {
    if (m_hwnd) SetWindowTextW(m_hwnd, ToWide(caption).c_str());
}

void TKorSelectInstallForm::LoadPictures() {
    // Skin files are named relative to the disc's folder, which is the current folder.
    const auto load = [](const std::string& file) {
        if (file.empty()) return UniqueBitmap();
        // A name without a colon is taken relative to the current folder. An empty or missing file
        // gives an empty bitmap, which the skin and the controls receive as no picture.
        const std::string path = file.find(':') == std::string::npos ? ".\\" + file : file;
        if (!Files().FileExists(path)) {
            LogLine("Select window: picture " + path + " not found");
            return UniqueBitmap();
        }
        return LoadPicture(path, PictureKindOf(path, true));
    };
    m_background = load(m_layout.background);
    m_check = load(m_layout.checkImage);
    m_uncheck = load(m_layout.uncheckImage);
    m_unexpand = load(m_layout.unexpandImage);
    m_expand = load(m_layout.expandImage);
}

RECT TKorSelectInstallForm::ItemsPanel() const {
    // With a border, the panel also holds the vertical bar: items 400 wide and a bar 16 wide give
    // 416.
    const int width = m_layout.itemsWidth + (m_layout.itemsBorder ? m_layout.scrollBarWidth : 0);
    return Box(m_layout.itemsPos.x, m_layout.itemsPos.y, width, m_layout.itemsHeight);
}

RECT TKorSelectInstallForm::RowsPanel() const {
    RECT rows = ItemsPanel();
    // The rows start below the column header band, but never lower than the panel's bottom.
    rows.top = std::min(rows.bottom, rows.top + m_headerHeight);
    return rows;
}

void TKorSelectInstallForm::PlaceColumnLabels(int scrollX) {
    const RECT panel = ItemsPanel();
    // Gets the column offsets for a row at the origin, shifted by the horizontal scroll in pixels.
    const RowPlaces places = m_grid.Place(0, 0, 0, scrollX);
    const int line = m_grid.metrics.labelHeight;
    LocalColumnLabel.MoveTo(panel.left + places.localX, panel.top);
    // The Internet label sits one label height below the Local label.
    InternetColumnLabel.MoveTo(panel.left + places.internetX, panel.top + line);
    // A column scrolled out of the panel takes its label with it.
    LocalColumnLabel.SetVisible(places.localX >= 0);
    // The Internet label also stays hidden when the model shows no Internet column.
    InternetColumnLabel.SetVisible(m_grid.internetShown && places.internetX >= 0);
}

// Renders the whole form once into a 32-bit bitmap: the base colour, the background picture, the
// translucent description panel and the items frame. PaintBackground and the scroll-bar tracks
// copy from it.
void TKorSelectInstallForm::BuildSkin() {
    const int w = m_layout.formWidth, h = m_layout.formHeight;
    m_skin = CreateDib32(w, h);
    HDC screen = GetDC(m_hwnd);
    UniqueMemoryDc dc(CreateCompatibleDC(screen));
    ReleaseDC(m_hwnd, screen);
    SelectScope select(dc.Get(), m_skin.Get());
    const RECT all{0, 0, w, h};
    UniqueBrush base(CreateSolidBrush(kBaseColour));
    FillRect(dc.Get(), &all, base.Get());
    // The picture is scaled into its layout box over the base fill. The white panel that follows
    // uses alpha (100 - translucency) * 255 / 100, so a translucency of 30 gives 178.
    if (m_background)
        DrawBitmapScaled(dc.Get(),
                         Box(m_layout.backgroundPos.x, m_layout.backgroundPos.y, m_layout.backgroundWidth,
                             m_layout.backgroundHeight),
                         m_background.Get());
    // The description panel lets the skin show through by its translucency (percent).
    FillTranslucent(dc.Get(),
                    Box(m_layout.descriptionPos.x, m_layout.descriptionPos.y, m_layout.descriptionWidth,
                        m_layout.descriptionHeight),
                    RGB(255, 255, 255), (100 - m_layout.descriptionTranslucent) * 255 / 100);
    if (m_layout.itemsBorder) {
        const RECT panel = ItemsPanel();
        // The frame lies one pixel outside the panel, so the controls inside never cover it.
        const RECT frame{panel.left - 1, panel.top - 1, panel.right + 1, panel.bottom + 1};
        FrameRect(dc.Get(), &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
}

// Copies the part of the skin under formRect, given in form client coordinates, into dc at 0,0; a
// control passes its own bounds. Without a skin, it fills the base colour instead.
void TKorSelectInstallForm::PaintBackground(HDC dc, const RECT& formRect) {
    const RECT target{0, 0, formRect.right - formRect.left, formRect.bottom - formRect.top};
    if (!m_skin) {
        UniqueBrush base(CreateSolidBrush(kBaseColour));
        FillRect(dc, &target, base.Get());
        return;
    }
    UniqueMemoryDc from(CreateCompatibleDC(dc));
    SelectScope select(from.Get(), m_skin.Get());
    BitBlt(dc, 0, 0, target.right, target.bottom, from.Get(), formRect.left, formRect.top, SRCCOPY);
}

bool TKorSelectInstallForm::CreateControls() {
    const SelectLayout& l = m_layout;
    // The tree font and its hover twin share name, style, size and colour; only the hover font is
    // underlined.
    m_treeFont = CreateSkinFont(WithStyle(
        FontSpec{l.treeFont.name, l.treeFont.style, RowFontPoints(l.treeFont.size), l.treeFont.color}, 0));
    m_treeHoverFont = CreateSkinFont(WithStyle(
        FontSpec{l.treeFont.name, l.treeFont.style, RowFontPoints(l.treeFont.size), l.treeFont.color},
        kFontUnderline));
    int textHeight = 0;
    {
        HDC dc = GetDC(m_hwnd);
        SelectScope font(dc, m_treeFont.Get());
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        textHeight = tm.tmHeight;
        ReleaseDC(m_hwnd, dc);
    }
    // Row metrics follow the pixel height of the tree font.
    m_grid.metrics = RowMetricsFor(textHeight);
    m_grid.itemsDist = l.itemsDist;
    m_grid.expandColumn = m_model.ExpandColumn();
    m_grid.internetShown = m_model.InternetShown();
    // A band over the rows names the two box columns: "Local", and "Internet" a line lower, each
    // starting over its own column, so the two never overlap however long they are.
    m_headerHeight = m_grid.metrics.labelHeight * (m_grid.internetShown ? 2 : 1);

    // RowsPanel reads m_headerHeight, so the header height must be set before this call.
    const RECT panel = RowsPanel();
    // ok chains the creation results: once one creation fails the later ones are skipped, while
    // the set-up calls still run.
    bool ok = ItemsArea.Create(m_hwnd, kIdSelectItems, "Items", panel, WS_VISIBLE);
    ItemsArea.SetSkin(this);
    ItemsArea.Setup(&m_model, m_grid, m_treeFont.Get(), m_treeHoverFont.Get(), l.activeColor, l.inactiveColor,
                    RowPictures{m_check.Get(), m_uncheck.Get(), m_unexpand.Get(), m_expand.Get(), l.iconMask,
                                l.halfTone});
    ItemsArea.onRowClick = [this](int row, RowPart part) { RowClick(row, part); };

    // The vertical bar runs along the right edge of the rows. The horizontal bar runs along the
    // bottom, shortened by the bar width so the two do not meet in the corner.
    const int sb = l.scrollBarWidth;
    ok = ok && FatScrollBarV.Create(m_hwnd, kIdSelectScrollV, "FatScrollBarV",
                                    Box(panel.right - sb, panel.top, sb, panel.bottom - panel.top));
    ok = ok && FatScrollBarH.Create(m_hwnd, kIdSelectScrollH, "FatScrollBarH",
                                    Box(panel.left, panel.bottom - sb, panel.right - panel.left - sb, sb));
    FatScrollBarH.SetHorizontal(true);
    std::array<COLORREF, 18> colours{};
    // Colour slots the layout leaves unfilled stay 0, which is black.
    std::copy(l.scrollColours.begin(), l.scrollColours.end(), colours.begin());
    for (ScrollBar* bar : {&FatScrollBarV, &FatScrollBarH}) {
        bar->SetSkin(this);
        bar->SetColours(colours);
        bar->SetPage(3);
        // The track: the skin under the bar tinted by the scroller colour.
        const RECT r = bar->Bounds();
        // Each track is built once from the skin under the bar, tinted at half the scroller alpha:
        // a translucency of 20 gives 80 * 255 / 100 / 2 = 102.
        UniqueBitmap track(CreateDib32(r.right - r.left, r.bottom - r.top));
        HDC screen = GetDC(m_hwnd);
        UniqueMemoryDc dc(CreateCompatibleDC(screen));
        ReleaseDC(m_hwnd, screen);
        {
            SelectScope select(dc.Get(), track.Get());
            PaintBackground(dc.Get(), r);
            FillTranslucent(dc.Get(), RECT{0, 0, r.right - r.left, r.bottom - r.top}, l.scrollerColor,
                            (100 - l.scrollerTranslucent) * 255 / 100 / 2);
        }
        bar->SetTrack(std::move(track));
    }
    FatScrollBarV.onChange = [this](int position) { FatScrollBarVChange(position); };
    FatScrollBarH.onChange = [this](int position) { FatScrollBarHChange(position); };

    m_buttonFont = CreateSkinFont(l.buttonFont);
    struct ButtonSpec {
        SpeedButton* button;
        int id;
        std::string text;
        IniPoint pos;
    };
    // OK and Cancel share the fixed button size and the button font, each at its layout position.
    const ButtonSpec buttons[] = {{&OKSpeedbtn, kIdSelectOk, l.okText, l.okPos},
                                  {&CancelSpeedbtn, kIdSelectCancel, l.cancelText, l.cancelPos}};
    for (const ButtonSpec& spec : buttons) {
        ok = ok && spec.button->Create(m_hwnd, spec.id, spec.text,
                                       Box(spec.pos.x, spec.pos.y, kButtonWidth, kButtonHeight), WS_VISIBLE);
        spec.button->SetSkin(this);
        spec.button->SetFont(m_buttonFont.Get());
        spec.button->SetCentred(true);
        spec.button->SetColors(l.buttonFont.color, RGB(200, 120, 0), RGB(255, 0, 0));
    }
    const struct {
        Label* label;
        int id;
        const std::string& text;
    } columns[] = {{&LocalColumnLabel, kIdSelectLocalColumn, l.localHint},
                   {&InternetColumnLabel, kIdSelectInternetColumn, l.internetHint}};
    for (const auto& column : columns) {
        // The labels start at 10x10 and FitText sizes them to their text; PlaceColumnLabels then
        // moves them over their columns.
        ok = ok && column.label->Create(m_hwnd, column.id, column.text, Box(panel.left, panel.top, 10, 10),
                                        WS_VISIBLE);
        column.label->SetSkin(this);
        column.label->SetFont(m_treeFont.Get());
        column.label->SetColor(l.activeColor);
        column.label->FitText();
    }
    // Places the labels for the unscrolled state; UpdateScrollBars places them again at its end.
    PlaceColumnLabels(0);
    OKSpeedbtn.onClick = [this] { OKSpeedbtnClick(); };
    CancelSpeedbtn.onClick = [this] { CancelSpeedbtnClick(); };

    m_typeFont = CreateSkinFont(l.typeLabelFont);
    m_requiredFont = CreateSkinFont(l.requiredLabelFont);
    m_noteFont = CreateSkinFont(l.noteLabelFont);
    struct LabelSpec {
        Label* label;
        int id;
        std::string text;
        IniPoint pos;
        HFONT font;
        COLORREF colour;
    };
    const LabelSpec labels[] = {
        {&TypeLabel, kIdSelectTypeLabel, "", l.typeLabelPos, m_typeFont.Get(), l.typeLabelFont.color},
        {&RequiredLabel, kIdSelectRequiredLabel, "", l.requiredLabelPos, m_requiredFont.Get(),
         l.requiredLabelFont.color},
        {&NoteLabel, kIdSelectNoteLabel, l.noteCaption, l.noteLabelPos, m_noteFont.Get(),
         l.noteLabelFont.color},
    };
    for (const LabelSpec& spec : labels) {
        ok = ok &&
             spec.label->Create(m_hwnd, spec.id, spec.text, Box(spec.pos.x, spec.pos.y, 10, 10), WS_VISIBLE);
        spec.label->SetSkin(this);
        spec.label->SetFont(spec.font);
        spec.label->SetColor(spec.colour);
        spec.label->FitText();
    }
    // When a width and a height are both given, the note wraps inside that box; otherwise it stays
    // one fitted line.
    if (l.noteLabelWidth > 0 && l.noteLabelHeight > 0) {
        NoteLabel.SetWordWrap(true);
        NoteLabel.SetBounds(Box(l.noteLabelPos.x, l.noteLabelPos.y, l.noteLabelWidth, l.noteLabelHeight));
    }

    // The description panel, inset a little from the translucent fill.
    constexpr int inset = 8;
    // The description is a rich-text label with flags 0, so its height does not follow the text.
    // It uses links in RGB(0, 0, 192) and is inset 8 pixels on each side, so a 300-wide panel
    // gives a 284-wide label.
    DescriptionLabel =
        CreateRichTextLabel(m_hwnd, kIdSelectDescription,
                            Box(l.descriptionPos.x + inset, l.descriptionPos.y + inset,
                                l.descriptionWidth - 2 * inset, l.descriptionHeight - 2 * inset),
                            l.descriptionFont, RGB(0, 0, 192), 0);
    ok = ok && DescriptionLabel != nullptr;

    m_quickFont = CreateSkinFont(l.quickFont);
    // The quick-button pictures use the row image size, at least 8 pixels.
    const int image = std::max(m_grid.metrics.imageSize, 8);
    for (int n = 0; n < 2; ++n) {
        const SelectLayout::QuickButton& q = l.quick[static_cast<size_t>(n)];
        ImageBox& box = EZImage[static_cast<size_t>(n)];
        SpeedButton& label = EZLabel[static_cast<size_t>(n)];
        const DWORD shown = q.visible ? WS_VISIBLE : 0;
        ok = ok && box.Create(m_hwnd, kIdSelectQuickImage0 + n, "EZBTN" + std::to_string(n),
                              Box(q.pos.x, q.pos.y, image, image), shown);
        // As wide as its title, so that it never covers the other button's picture.
        ok = ok && label.Create(m_hwnd, kIdSelectQuickLabel0 + n, q.title,
                                Box(q.pos.x + image + kSelectImageGap, q.pos.y - 3,
                                    TextWidth(m_hwnd, m_quickFont.Get(), q.title) + 4, image + 6),
                                shown);
        box.SetSkin(this);
        box.SetPictures(m_check.Get(), m_uncheck.Get(), l.iconMask, l.halfTone);
        // Box n is checked when n is the model's quick mode.
        box.SetChecked(n == m_model.QuickMode());
        label.SetSkin(this);
        label.SetFont(m_quickFont.Get());
        label.SetColors(l.quickFont.color, RGB(200, 120, 0), RGB(255, 0, 0));
        // The picture and the title both trigger the same quick button.
        box.onClick = [this, n] { QuickButtonClick(n); };
        label.onClick = [this, n] { QuickButtonClick(n); };
    }
    // Sizes the bars and the rows now that every control exists.
    UpdateScrollBars();
    if (!ok) LogTagged("TKorSelectInstallForm", "a control could not be created", kColourRed);
    return ok;
}

// The horizontal range is found first, because a visible horizontal bar shortens the height that
// decides the vertical range.
void TKorSelectInstallForm::UpdateScrollBars() {
    const RECT panel = RowsPanel();
    const int sb = m_layout.scrollBarWidth;
    const int shown = static_cast<int>(m_model.ShownRows().size());
    int width = panel.right - panel.left - sb;
    const int hMax = HorizontalMax(ItemsArea.ContentWidth(), width);
    const int height = panel.bottom - panel.top - (hMax > 0 ? sb : 0);
    const int vMax = m_grid.VerticalMax(shown, height);
    // Thumb sizes are in thousandths of the track: 40 shown rows with vMax 30 give fit 10 and a
    // thumb of 1000 * 10 / 40 = 250.
    const int fit = std::max(1, shown - vMax);
    FatScrollBarV.SetRange(vMax, shown > 0 ? 1000 * fit / shown : 1000, FatScrollBarV.Position());
    // The horizontal thumb is the visible width over the content width, never above 1000.
    FatScrollBarH.SetRange(hMax, 1000 * width / std::max(width, ItemsArea.ContentWidth()),
                           FatScrollBarH.Position());
    FatScrollBarV.SetVisible(vMax > 0);
    FatScrollBarH.SetVisible(hMax > 0);
    // The vertical bar ends above the horizontal bar when that bar is shown.
    FatScrollBarV.SetBounds(Box(panel.right - sb, panel.top, sb, height));
    // The rows never run under a bar.
    ItemsArea.SetBounds(Box(panel.left, panel.top, width, height));
    // Horizontal positions count steps, so the pixel offset is the position times
    // kSelectHorizontalStep.
    ItemsArea.SetScroll(FatScrollBarV.Position(), FatScrollBarH.Position() * kSelectHorizontalStep);
    PlaceColumnLabels(FatScrollBarH.Position() * kSelectHorizontalStep);
}

void TKorSelectInstallForm::FatScrollBarVChange(int position) {
    Sleep(kScrollPauseMs);
    ItemsArea.SetScroll(position, FatScrollBarH.Position() * kSelectHorizontalStep);
    // UpdateWindow paints the rows at once rather than when the queue reaches WM_PAINT.
    UpdateWindow(ItemsArea.Hwnd());
    Sleep(kScrollPauseMs);
}

void TKorSelectInstallForm::FatScrollBarHChange(int position) {
    Sleep(kScrollPauseMs);
    ItemsArea.SetScroll(FatScrollBarV.Position(), position * kSelectHorizontalStep);
    // The column labels follow the horizontal scroll.
    PlaceColumnLabels(position * kSelectHorizontalStep);
    UpdateWindow(ItemsArea.Hwnd());
    Sleep(kScrollPauseMs);
}

void TKorSelectInstallForm::RowClick(int row, RowPart part) {
    switch (part) {
    case RowPart::Local:
        m_model.ClickBox(row, SelectBox::Local);
        break;
    case RowPart::Internet:
        m_model.ClickBox(row, SelectBox::Internet);
        break;
    case RowPart::Expand:
        // Only a change in expansion alters the number of shown rows, so the ranges are recomputed
        // only then.
        if (m_model.ToggleExpand(row)) UpdateScrollBars();
        break;
    case RowPart::Title:
        ShowDescription(row);
        break;
    default:
        break;
    }
    // The rows repaint after every click, whatever part was hit.
    ItemsArea.Invalidate();
}

void TKorSelectInstallForm::QuickButtonClick(int n) {
    m_model.QuickButton(m_config, n);
    // After QuickButton, the model's mode decides which picture is checked and clears the other.
    for (int i = 0; i < 2; ++i)
        EZImage[static_cast<size_t>(i)].SetChecked(i == m_model.QuickMode());
    ItemsArea.Invalidate();
}

void TKorSelectInstallForm::ShowDescription(int row) {
    // An out-of-range row, including -1, leaves the current description in place.
    if (row < 0 || static_cast<size_t>(row) >= m_model.Rows().size()) return;
    m_model.SelectRowForDescription(row);
    const SelectDescription d = DescribeSelectItem(
        m_config, m_model.Rows()[static_cast<size_t>(row)].node->Item, m_tabNames, m_env.coreTables);
    TypeLabel.SetText(d.typeText);
    TypeLabel.FitText();
    RequiredLabel.SetText(d.requiredText);
    RequiredLabel.FitText();
    if (DescriptionLabel) SetRichText(DescriptionLabel, d.html);
}

void TKorSelectInstallForm::OKSpeedbtnClick() {
    // The executor pumps messages while the pre-actions run, so windows keep painting;
    // PumpMessages drops input meant for this form.
    Win32Executor executor([this] { PumpMessages(); });
    // The environment's host is copied, so the stored environment never keeps a pointer to this
    // local executor.
    PreActionHost host = m_env.preActions;
    host.executor = &executor;
    m_model.Accept(m_config, m_env.prompts, &host);
    Close();
}

void TKorSelectInstallForm::CancelSpeedbtnClick() {
    m_model.Cancel();
    Close();
}

// Hiding the window and setting m_closed ends the ShowModal loop; the window itself lives on until
// the destructor.
void TKorSelectInstallForm::Close() {
    m_closed = true;
    if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
}

bool TKorSelectInstallForm::FormKeyDown(WPARAM key) {
    if (key == VK_RETURN) {
        OKSpeedbtnClick();
        return true;
    }
    if (key == VK_ESCAPE) {
        CancelSpeedbtnClick();
        return true;
    }
    return false;
}

void TKorSelectInstallForm::PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT is posted again so the loops outside still see it, and pumping stops.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // While the pre-actions run the choice is made: keys and clicks on the window do nothing.
        const bool ours = msg.hwnd == m_hwnd || (m_hwnd && IsChild(m_hwnd, msg.hwnd));
        if (ours && ((msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) ||
                     (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool TKorSelectInstallForm::ShowModal() {
    // Creates the window on first use; later calls reuse it.
    if (!m_hwnd && !Create()) return false;
    m_closed = false;
    // The owner is disabled only if it was enabled, and it is enabled again only in that case.
    const bool ownerWasEnabled = m_owner && IsWindowEnabled(m_owner);
    if (ownerWasEnabled) EnableWindow(m_owner, FALSE);
    ShowWindow(m_hwnd, SW_SHOW);
    SetForegroundWindow(m_hwnd);
    MSG msg;
    // The loop ends on Close, on destruction of the window, on WM_QUIT or on a GetMessageW error.
    while (!m_closed && IsWindow(m_hwnd)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop must see it too
            break;
        }
        if (got == -1) break;
        // Key preview: Enter and Escape reach the window whichever control has the focus.
        const bool ours = msg.hwnd == m_hwnd || IsChild(m_hwnd, msg.hwnd);
        if (ours && msg.message == WM_KEYDOWN && FormKeyDown(msg.wParam)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (ownerWasEnabled) {
        EnableWindow(m_owner, TRUE);
        // Activation goes back to the owner, which was disabled while the form was shown.
        SetActiveWindow(m_owner);
    }
    // The result is whether the model recorded an accept, not how the loop ended.
    return m_model.Accepted();
}

LRESULT CALLBACK TKorSelectInstallForm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // User data is null before Create stores this and after the destructor clears it.
    auto* self = reinterpret_cast<TKorSelectInstallForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT TKorSelectInstallForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        // The whole client is painted from the skin, so erasing would only cause flicker.
        return 1;
    case WM_PAINT:
        PaintBuffered(m_hwnd, [this](HDC dc, const RECT& client) { PaintBackground(dc, client); });
        return 0;
    case WM_PRINTCLIENT: {
        // The rich-text description draws the skin under it through this message.
        RECT client{};
        GetClientRect(m_hwnd, &client);
        PaintBackground(reinterpret_cast<HDC>(wParam), client);
        return 0;
    }
    case WM_MOUSEWHEEL:
        // Wheel scrolling goes to the vertical bar only while that bar is shown.
        if (FatScrollBarV.Visible()) return SendMessageW(FatScrollBarV.Hwnd(), message, wParam, lParam);
        return 0;
    case WM_CLOSE:
        // The close box counts as Cancel.
        CancelSpeedbtnClick();
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

} // namespace kor
