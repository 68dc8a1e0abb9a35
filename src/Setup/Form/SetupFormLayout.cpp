// The window drawn from the layout model: labels, background, tabs, item slots, scroll bar,
// descriptions and the contact links.
#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Hardware/HardwareSettings.h"
#include "Module/Utility/Log.h"
#include "Platform/Win32/WinShellTarget.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/SetupForm.h"
#include "Setup/Gdi/Picture.h"
#include "Setup/Model/ItemLook.h"
#include "Setup/Model/LinkPolicy.h"
#include "Setup/Model/RichTextMarkup.h"
#include "Setup/RichText/RichTextLabel.h"

#include <shellapi.h>

namespace kor {

// Reads the configuration again and returns at once, keeping the old layout, when there is no
// configuration or core. Otherwise it loads the model and applies it to every control.
// CreateInstallQueue comes last so the queue picks up the configuration and tab tables that were
// just laid out.
void TSetupForm::LoadLayout() {
    m_config = ConfigReader();
    if (!m_config || !m_core) return;
    CoreLayoutSource source(*m_core);
    LayoutInputs in = ProcessLayoutInputs(m_identity.userLanguageId, ReadContactDefaults(*m_settings));
    // The window shows its own OS record and, while the debug panel overrides them, its board names.
    ApplyWindowIdentity(in, m_identity);
    in.firstLayout = FirstLayout;
    in.selectedTab = m_selectedTab;
    // Tab changes read the board model, and the file-source controls read the OS string, from
    // these copies instead of from the layout inputs.
    m_boardModel = in.boardModel;
    m_osVersionString = in.osVersionString;
    m_layout = kor::LoadLayout(*m_config, source, in);
    // FirstLayout is cleared only after the model has been loaded, so only the first build sees it
    // set. Later builds, after a configuration or connection change, see it false.
    FirstLayout = false;
    m_selectedTab = m_layout.selectedTab;

    // The files are registered before any font is created, so their faces can be found by name.
    // Add skips files it has already registered, so a rebuild does not register them twice.
    m_privateFonts.Add(m_layout.privateFonts);
    LoadBackground(m_layout.background);
    m_fonts[kFontTab] = CreateSkinFont(m_layout.tabFont);
    ApplyLabel(LabelTabName, m_layout.tabName, kFontTabName);
    ApplyLabel(Description, m_layout.description, kFontDescription);
    ApplyLabel(LabelOSName, m_layout.osName, kFontOsName);
    ApplyLabel(LabelStatus, m_layout.status, kFontStatus);
    ApplyLabel(LabelContactAddress, m_layout.contactAddress, kFontContactAddress);
    ApplyLabel(LabelContactEmail, m_layout.contactEmail, kFontContactEmail);
    ApplyLabel(LabelContactWeb, m_layout.contactWeb, kFontContactWeb);
    // The status text is cleared and only the width comes from the layout; left, top and bottom
    // stay where the label already is.
    LabelStatus.SetText("");
    const RECT status = LabelStatus.Bounds();
    LabelStatus.SetBounds(RECT{status.left, status.top, status.left + m_layout.statusWidth, status.bottom});
    LabelOSName.SetText(m_layout.osText);
    // This runs after the OS text has been set, because the label's left edge depends on the width
    // of that text.
    PlaceOsLabel();

    // Tabs with their title pictures, loaded once per caption.
    std::vector<HBITMAP> pictures;
    // pictures runs parallel to Captions, holding null for a tab without a title picture. The
    // cache is keyed by caption, so tabs with equal captions share one bitmap. A caption keeps the
    // picture it first loaded, including a null result, on every later build.
    for (int tab = 0; tab < m_layout.tabs.TabCount(); ++tab) {
        const PictureChoice* choice = TabTitlePicture(m_layout.tabs, tab);
        HBITMAP picture = nullptr;
        if (choice) {
            const std::string& caption = m_layout.tabs.Captions[static_cast<size_t>(tab)];
            auto it = m_titleImages.find(caption);
            if (it == m_titleImages.end())
                it = m_titleImages.emplace(caption, LoadPicture(choice->file, choice->kind)).first;
            picture = it->second.Get();
        }
        pictures.push_back(picture);
    }
    TabControl.SetFont(m_fonts[kFontTab].Get(), m_layout.tabFont.color);
    TabControl.SetTabs(m_layout.tabs.Captions, pictures);
    TabControl.Select(m_selectedTab);

    LabelContactAddress.SetText(m_layout.contacts.address);
    LabelContactEmail.SetText(m_layout.contacts.email);
    LabelContactWeb.SetText(m_layout.contacts.web);
    for (Label* label : {&LabelContactAddress, &LabelContactEmail, &LabelContactWeb})
        label->FitText();
    SetWindowTextW(m_hwnd, ToWide(m_layout.caption).c_str());

    // The scroll bar's track is set up after ShowTabView has loaded the view's background.
    ShowTabView(m_layout.view);
    SetupScrollBar();
    btnLiveUpdate.SetText(m_layout.liveUpdateCaption);
    InvalidateRect(m_hwnd, nullptr, FALSE);
    // The queue reads the configuration just laid out and its tables.
    CreateInstallQueue();
}

// An unplaced label keeps its old position and font. Each placed label gets a new font in its own
// slot, so the handle stays alive while the label uses it.
void TSetupForm::ApplyLabel(Label& label, const LabelLayout& layout, int fontSlot) {
    if (!layout.placed) {
        // The tab name, OS name and status labels are hidden; the others only lose their
        // shown-flag, which the tab change reads.
        if (&label == &LabelTabName || &label == &LabelOSName || &label == &LabelStatus)
            label.SetVisible(false);
        return;
    }
    label.MoveTo(layout.pos.x, layout.pos.y);
    m_fonts[static_cast<size_t>(fontSlot)] = CreateSkinFont(layout.font);
    label.SetFont(m_fonts[static_cast<size_t>(fontSlot)].Get());
    label.SetColor(layout.font.color);
    if (&label == &Description) {
        // The panel reaches to the item column or the window's edge.
        const RECT b = label.Bounds();
        // The Description label is given a minimum width of 40. For example, with a client width
        // of 640: pos.x 300 gives right = min(630, 560) = 560, a 260-pixel panel. pos.x 620 gives
        // right = min(630, 880) = 630, but max(660, 630) makes the right edge 660. The height is
        // top + 110, capped at the client height minus 2.
        const int right = std::min(kMainClientWidth - 10, layout.pos.x + 260);
        label.SetBounds(RECT{b.left, b.top, std::max(static_cast<int>(b.left) + 40, right),
                             std::min(kMainClientHeight - 2, static_cast<int>(b.top) + 110)});
    }
}

// FitText sizes the label to its text first, because OsLabelLeft needs that text width. The width
// passed is the outer window width from GetWindowRect, frame included. The y position comes
// straight from the layout.
void TSetupForm::PlaceOsLabel() {
    if (!m_layout.osName.placed) return;
    LabelOSName.FitText();
    RECT frame;
    GetWindowRect(m_hwnd, &frame);
    const int left = OsLabelLeft(m_layout.osName.pos.x, LabelOSName.TextWidth(), frame.right - frame.left);
    LabelOSName.MoveTo(left, m_layout.osName.pos.y);
}

// The bitmap is at least 1×1, so a bar of zero size still gets a track. The skin is painted in the
// bar's own rectangle, so the track shows exactly what lies under it. If the bitmap or DC cannot
// be made, whatever CreateDib32 returned is still handed over unpainted. Only the bar's 18 colours
// are copied.
void TSetupForm::SetupScrollBar() {
    const ScrollBarLayout& bar = m_layout.scrollBar;
    FatScrollBar.SetBounds(RECT{bar.pos.x, bar.pos.y, bar.pos.x + bar.width, bar.pos.y + bar.height});
    // The track is the picture of the skin under the bar.
    UniqueBitmap track = CreateDib32(std::max(1, bar.width), std::max(1, bar.height));
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (track && dc) {
        SelectScope select(dc.Get(), track.Get());
        PaintBackground(dc.Get(), FatScrollBar.Bounds());
    }
    FatScrollBar.SetTrack(std::move(track));
    std::array<COLORREF, 18> colours{};
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = bar.colours[i];
    FatScrollBar.SetColours(colours);
}

void TSetupForm::TabControlChange() {
    if (!m_config) return;
    // The selection is read back from the tab control, not from the model, so a click and a Select
    // call both end up here the same way.
    m_selectedTab = TabControl.Selected();
    ShowTabView(kor::TabControlChange(*m_config, m_layout.tabs, m_selectedTab, m_boardModel,
                                      m_layout.description.placed));
}

void TSetupForm::ShowTabView(const TabView& view) {
    // m_page is set first because ShowDescription, called further down, reads it.
    m_page = view.page;
    LabelTabName.SetText(view.tabName);
    LabelTabName.FitText();
    // A long name ends 20 pixels before the window's edge rather than run over the skin's logo.
    const RECT name = LabelTabName.Bounds();
    // Example: with a client width of 640 and a name ending at 700, the right edge becomes 620.
    // The max keeps the right edge from moving left of the label's left edge.
    if (name.right > kMainClientWidth - 20)
        LabelTabName.SetBounds(
            RECT{name.left, name.top, std::max<LONG>(name.left, kMainClientWidth - 20), name.bottom});
    // Every button is hidden and m_slotItems is zeroed before the slots are filled. A slot the
    // view does not fill therefore stays hidden, and hovering over it finds item 0.
    for (SpeedButton& button : Item)
        button.SetVisible(false);
    m_slotItems.fill(0);
    LabelStatus.SetText("");
    LoadBackground(view.background);
    LabelTabName.SetVisible(view.showTabName && m_layout.tabName.placed);
    LabelOSName.SetVisible(view.showTabName && m_layout.osName.placed);
    const bool contact = view.page == TabPage::Contact;
    LabelContactAddress.SetVisible(contact && m_layout.contactAddress.placed);
    LabelContactEmail.SetVisible(contact && m_layout.contactEmail.placed);
    LabelContactWeb.SetVisible(contact && m_layout.contactWeb.placed);
    // ShowDescription below sets this visibility again from m_page and whether the description is
    // placed.
    Description.SetVisible(view.page == TabPage::Items && view.showDescription);
    FatScrollBar.SetRange(view.scroll.max, view.scroll.thumbSize, view.scroll.position);
    FatScrollBar.SetVisible(view.page == TabPage::Items && view.scroll.visible);
    if (view.page == TabPage::Items) {
        FillSlots(view.slots);
        ShowDescription(view.description);
    }
    SetupFileSourceControls(view.showFileSource);
    // Every control draws the skin under it: all of them, not only the form, show the new page,
    // whether or not the tab changed the picture.
    RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// Views whose slot lies outside 1..kItemSlots are skipped. An empty slot is hidden and tagged with
// its own slot number. A negative view width keeps the button's current width; for example, -1 on
// an 80-pixel button keeps 80. The height is always kept and the width is at least 1. A slot can
// hold an item while view.visible hides it.
void TSetupForm::FillSlots(const std::array<SlotView, kItemSlots>& slots) {
    for (const SlotView& view : slots) {
        if (view.slot < 1 || view.slot > kItemSlots) continue;
        const size_t i = static_cast<size_t>(view.slot - 1);
        SpeedButton& button = Item[i];
        m_slotItems[i] = view.item;
        if (view.item == 0) {
            button.SetVisible(false);
            button.SetTag(view.slot);
            continue;
        }
        button.SetTag(view.tag);
        if (view.move) {
            const RECT b = button.Bounds();
            const int width = view.width >= 0 ? view.width : static_cast<int>(b.right - b.left);
            button.SetBounds(RECT{view.pos.x, view.pos.y, view.pos.x + std::max(1, width),
                                  view.pos.y + static_cast<int>(b.bottom - b.top)});
        }
        // Paging shows mostly the same fonts again; a new one is made only when the look changes.
        if (!m_itemFonts[i] || !(m_itemFontSpecs[i] == view.font)) {
            m_itemFonts[i] = CreateSkinFont(view.font);
            m_itemFontSpecs[i] = view.font;
            button.SetFont(m_itemFonts[i].Get());
        }
        // The three state colours are read from the configuration each time. ResetState drops any
        // hover or press left over from the slot's previous item.
        button.SetColors(ItemColor(*m_config, view.item, ItemState::Normal),
                         ItemColor(*m_config, view.item, ItemState::MouseMove),
                         ItemColor(*m_config, view.item, ItemState::MouseDown));
        button.ResetState();
        button.SetText(view.caption);
        button.SetVisible(view.visible);
    }
}

void TSetupForm::FatScrollBarChange(int position) {
    if (!m_config) return;
    // ScrollTab moves the tab's position first, and FillItemButtons then builds the slot views
    // from that new position.
    ScrollTab(m_layout.tabs, m_selectedTab, position);
    // Every slot gets its view, empty ones hidden; slots that stay shown are not hidden and shown
    // again, which would repaint the whole item column.
    FillSlots(FillItemButtons(*m_config, m_layout.tabs, m_selectedTab));
}

void TSetupForm::ShowDescription(const std::string& text) {
    FreeHtmlDescription();
    // BackgroundMouseMove compares against this record, with the flag false for plain text, to
    // decide whether the default text has to be shown again.
    m_shownDescription = DescriptionView{text, false};
    Description.SetText(text);
    Description.SetVisible(m_page == TabPage::Items && m_layout.description.placed);
}

void TSetupForm::FreeHtmlDescription() {
    // The IsWindow check skips a handle whose window has already gone. The handle is cleared in
    // either case.
    if (HtmlDescription && IsWindow(HtmlDescription)) DestroyWindow(HtmlDescription);
    HtmlDescription = nullptr;
}

void TSetupForm::ShowRichDescription(const std::string& html) {
    FreeHtmlDescription();
    // Off the items page, or with no placed description, the old rich label is removed and nothing
    // replaces it.
    if (m_page != TabPage::Items || !m_layout.description.placed) return;
    Description.SetVisible(false);
    const FontSpec& font = m_layout.description.font;
    const COLORREF text = static_cast<COLORREF>(font.color);
    // Luma is computed with weights of 3, 6 and 1 tenths. White (255,255,255) gives
    // (765+1530+255)/10 = 255, so links are light blue. Black gives 0, so links are plain blue.
    const int luma = (GetRValue(text) * 3 + GetGValue(text) * 6 + GetBValue(text)) / 10;
    // Links keep the text's contrast with the skin: light links on a dark panel, dark on light.
    const COLORREF link = luma > 128 ? RGB(150, 205, 255) : RGB(0, 0, 238);
    HtmlDescription = CreateRichTextLabel(m_hwnd, kIdHtmlDescription, Description.Bounds(), font, link, 0);
    // If creation fails, the markup is flattened: breaks become CRLF and every other piece
    // contributes its text. The plain label and its record then take over.
    if (!HtmlDescription) {
        LogLine("The rich-text description could not be created; its plain text is shown");
        std::string plain;
        for (const RichPiece& piece : ParseRichText(html).pieces)
            plain += piece.kind == RichPieceKind::Break ? std::string("\r\n") : piece.text;
        ShowDescription(plain);
        return;
    }
    SetRichText(HtmlDescription, html);
    ShowWindow(HtmlDescription, SW_SHOWNA);
    m_shownDescription = DescriptionView{html, true};
}

// An empty file name, or a file that has failed before, leaves the current background as it is. A
// picture that fails to load goes into m_refusedPictures and is not tried again while it is in
// that set.
void TSetupForm::LoadBackground(const PictureChoice& choice) {
    if (choice.file.empty() || m_refusedPictures.count(choice.file)) return;
    // Tabs mostly share one background; decoding it again at every tab change is slow.
    if (!m_background || !(choice == m_backgroundChoice)) {
        UniqueBitmap picture = LoadPicture(choice.file, choice.kind);
        if (!picture) {
            m_refusedPictures.insert(choice.file);
            return;
        }
        m_background = std::move(picture);
        m_backgroundChoice = choice;
        // Every child paints the skin under itself, so all of them are invalidated together with
        // the form.
        RedrawWindow(m_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    }
}

void TSetupForm::ItemMouseEnter(int slot) {
    // slot must be in 1..kItemSlots, since it indexes the array before any check. An empty or
    // cleared slot, holding item 0, changes nothing.
    const int item = m_slotItems[static_cast<size_t>(slot - 1)];
    if (!m_config || !m_core || item == 0) return;
    const ItemVersions versions = FindItemVersions(m_core->TabsItemsData(), m_selectedTab, item);
    const DescriptionView view = DescribeItem(*m_config, item, versions, m_layout.systemInfoText);
    if (view.html)
        ShowRichDescription(view.text);
    else
        ShowDescription(view.text);
    // The other buttons are reset so that only the hovered one shows a hover state.
    for (int i = 0; i < kItemSlots; ++i)
        if (i != slot - 1) Item[static_cast<size_t>(i)].ResetState();
    if (DebugStatus.Visible()) DebugStatus.SetText(DebugStatusItemText(*m_config, DebugStatusBase(), item));
}

void TSetupForm::BackgroundMouseMove() {
    // Nothing is done until the window has been shown once.
    if (!m_config || !ShownOnce) return;
    for (SpeedButton& button : Item)
        button.ResetState();
    if (m_page == TabPage::Items) {
        const std::string text = DefaultDescription(*m_config, m_layout.tabs, m_selectedTab);
        // The default text is set only when DefaultDescriptionNeeded asks for it, not again on
        // every mouse move.
        if (DefaultDescriptionNeeded(m_shownDescription, text)) ShowDescription(text);
    }
    if (DebugStatus.Visible()) DebugStatus.SetText(DebugStatusBase());
}

void TSetupForm::ContactHover(Label& label, bool over) {
    // Any label other than the email label is treated as the web label, with font slot 1; email
    // uses slot 0. The stored font outlives the SetFont call.
    const LabelLayout& layout = &label == &LabelContactEmail ? m_layout.contactEmail : m_layout.contactWeb;
    FontSpec font = layout.font;
    font.style = ContactLinkStyle(over);
    UniqueFont& slot = m_contactHoverFonts[&label == &LabelContactEmail ? 0 : 1];
    slot = CreateSkinFont(font);
    label.SetFont(slot.Get());
}

void TSetupForm::OpenLink(const std::string& target) {
    const std::string link = OpenableLink(target);
    // OpenableLink returns an empty string for a target it will not open; that target is logged in
    // red and dropped.
    if (link.empty()) {
        LogTagged("Link not opened", target, kColourRed);
        return;
    }
    const std::wstring wide = ToWide(link);
    if (!ShellTargetFits(wide, "Open link")) return;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(m_hwnd, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32. The outcome is only logged; nothing is
    // returned.
    LogTagged("Open link", link + (result > 32 ? "" : " (failed)"));
}

void TSetupForm::LiveUpdateClick() {
    if (!m_core) return;
    _CMD command;
    command.m_nCmd = CMD_LIVE_UPDATE;
    // A single CMD_LIVE_UPDATE command is posted and the core carries it out later. The click
    // itself does nothing more.
    m_core->PostCommands(&command, 1);
}

void TSetupForm::LiveUpdateMouseEnter() {
    std::string text;
    // The description changes only when LiveUpdateDescription returns true; otherwise the old text
    // stays.
    if (m_config && LiveUpdateDescription(*m_config, text)) ShowDescription(text);
}

} // namespace kor
