#pragma once
// What the program's own message windows share: a fixed client size, single border without
// border icons (no close box, no system menu), centred on the screen, a modal run that disables
// the owner, and buttons that end it. Closing by other means (Alt+F4) is ignored: the answer
// comes from a button.
#include <string>

#include <vector>

#include "Platform/Win32/WinApi.h"
#include "Setup/Model/MessageWindows.h"

namespace kor {

class MessageForm {
public:
    virtual ~MessageForm();
    MessageForm(const MessageForm&) = delete;
    MessageForm& operator=(const MessageForm&) = delete;

    // Builds the window and its controls, hidden; true when it exists.
    bool Create();
    // Shows the window and runs messages until a button closes it, then destroys the window.
    void ShowModal();
    HWND Handle() const { return m_hwnd; }
    // True once a button has closed the window.
    bool Closed() const { return m_closed; }

    // The answer; what each button sets depends on the window.
    int Result;
    void btnOkClick() { Answer(MsgButton::Ok); }
    void btnYesClick() { Answer(MsgButton::Yes); }
    void btnNoClick() { Answer(MsgButton::No); }
    void btnCancelClick() { Answer(MsgButton::Cancel); }

protected:
    using AnswerOf = int (*)(MsgButton);
    MessageForm(HWND owner, std::string caption, const wchar_t* className, int clientWidth, int clientHeight,
                int noAnswer, AnswerOf answerOf);

    virtual void OnCreate() = 0;
    // The window's background and pictures (for WM_PAINT and WM_PRINTCLIENT).
    virtual void OnPaint(HDC dc) = 0;
    // The buttons the window's style shows.
    virtual std::vector<MsgButtonPlace> Buttons() const = 0;
    // A child asks for its colours; 0 lets the system choose.
    virtual LRESULT OnCtlColor(HDC dc, HWND child) { return 0; }
    virtual void OnDrawItem(const DRAWITEMSTRUCT& item) {}

    // Hides the window and ends a modal run.
    void Close();
    HWND AddButton(const std::string& caption, int id, int x, int y, int width, int height, DWORD style,
                   HFONT font);

private:
    void Answer(MsgButton button);
    void OnButton(MsgButton button);
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    AnswerOf m_answerOf;
    HWND m_owner;
    std::string m_caption;
    const wchar_t* m_className;
    int m_clientWidth, m_clientHeight;
    HWND m_hwnd = nullptr;
    bool m_closed = false;
};

} // namespace kor
