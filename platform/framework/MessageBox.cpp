/*
 * Builds a modal window on the caller's stack, runs the shared modal loop on it and answers IDOK
 * however the loop ended. The box must be opened before the loop starts, because the loop's first
 * layout call already places the button that opening creates. Layout wraps the message and derives
 * the box size from the wrapped lines, and painting later reuses those lines. Keys are taken by
 * the window itself and clicks by its button, and both end the same loop.
 */
#include "platform/framework/MessageBox.h"

#include <algorithm>

#include "platform/display/CurrentDisplay.h"
#include "platform/text/Utf8.h"
#include "platform/diagnostics/Log.h"
#include "platform/framework/CWnd.h"
#include "platform/framework/ModalLoop.h"
#include "platform/framework/Resource.h"
#include "platform/framework/TextWrap.h"
#include "platform/framework/WindowSystem.h"

namespace afx {
namespace {

constexpr std::wstring_view kOk = L"[ OK ]";

class BoxButton : public CWnd {
  public:
    void PaintCells(Painter& painter) override {
        display::Style style{display::Role::Button};
        style.focused = GetFocus() == this;
        painter.Text(0, 0, kOk, style);
    }
    void Describe(display::SceneNode& node) const override {
        node.kind = "button";
        node.text = L"OK";
    }
    bool HandleMouse(const MouseInput& input) override {
        // The press must be released over the button and must not have turned into a hold;
        // dragging off before letting go therefore cancels the click. Other mouse input is still
        // reported as handled.
        if (input.kind == MouseInput::Kind::Release && input.inside && !input.afterHold &&
            GetParent()) {
            EndModalLoop(*GetParent(), IDOK);
        }
        return true;
    }
};

class MessageBoxWindow : public CWnd {
  public:
    MessageBoxWindow(std::wstring text, std::wstring caption)
        : m_message(std::move(text)), m_caption(std::move(caption)) {}

    void Open() {
        // Both windows start with empty rectangles, since the real ones depend on the screen and
        // are set in LayoutTopLevel, at the start of the loop and again after each resize.
        Create(nullptr, m_message.c_str(), WS_VISIBLE, RECT{0, 0, 0, 0}, nullptr, 0);
        auto button = std::make_unique<BoxButton>();
        button->Create(nullptr, L"OK", WS_VISIBLE | WS_TABSTOP, RECT{0, 0, 0, 0}, nullptr, IDOK);
        // The plain pointer is taken before the move empties the unique_ptr; the window keeps it
        // only to place the button.
        m_button = button.get();
        AdoptChild(std::move(button));
    }

    void LayoutTopLevel(display::Size screen) override {
        // Text wraps at 60 columns at most and 10 at least, even when the screen is narrower than
        // that.
        const int maxText = std::clamp(screen.width - 8, 10, 60);
        m_lines = WrapText(m_message, maxText);
        int textWidth = 0;
        for (const std::wstring& line : m_lines)
            textWidth = std::max(textWidth, display::TextWidth(line));
        // The widest of text, caption with a space on each side, and button decides. For "Done"
        // under "Info" on 80x24 that is max(4, 6, 6) = 6, so the box is 10 wide and, with one
        // line, 6 high, at column 35, row 9.
        const int inner =
            std::max({textWidth, display::TextWidth(m_caption) + 2, static_cast<int>(kOk.size())});
        const int width = std::min(inner + 4, std::max(screen.width, 1));
        // The box adds five rows to the text, so this limit leaves two screen rows free: 24 rows
        // allow 17 lines and a box of 22. Longer text is cut and its last kept line gets the
        // ellipsis.
        const int maxLines = std::max(1, screen.height - 7);
        if (static_cast<int>(m_lines.size()) > maxLines) {
            m_lines.resize(static_cast<std::size_t>(maxLines));
            m_lines.back() += L"…";
        }
        const int height = static_cast<int>(m_lines.size()) + 5;
        SetCellRect({std::max(0, (screen.width - width) / 2),
                     std::max(0, (screen.height - height) / 2), width, height});
        // Relative to the box: the row just above the bottom border, with one blank row between it
        // and the text.
        m_button->SetCellRect({(width - static_cast<int>(kOk.size())) / 2, height - 2,
                               static_cast<int>(kOk.size()), 1});
    }

    void PaintCells(Painter& painter) override {
        const display::Style style{display::Role::Dialog};
        painter.Fill(style);
        painter.Box({0, 0, painter.Width(), painter.Height()}, style);
        if (!m_caption.empty()) {
            const std::wstring title = L" " + m_caption + L" ";
            painter.Text(std::max(1, (painter.Width() - display::TextWidth(title)) / 2), 0, title,
                         style, painter.Width() - 2);
        }
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            painter.Text(2, 2 + static_cast<int>(i), m_lines[i], style, painter.Width() - 4);
        }
    }

    void Describe(display::SceneNode& node) const override {
        node.kind = "msgbox";
        node.text = m_message;
        node.items = {m_caption};
    }

    bool PreTranslateInput(const display::InputEvent& event) override {
        // Input other than keys is left to the router, which is how a click gets to the button.
        if (event.type != display::InputEvent::Type::Key)
            return false;
        if (event.key == display::Key::Enter || event.key == display::Key::Escape ||
            (event.key == display::Key::Char && event.ch == U' ' &&
             event.modifiers == display::ModNone)) {
            EndModalLoop(*this, IDOK);
        }
        return true;  // nothing else of the keyboard means anything here
    }

    const std::wstring& Message() const { return m_message; }

  private:
    std::wstring m_message;
    std::wstring m_caption;
    std::vector<std::wstring> m_lines;
    BoxButton* m_button = nullptr;
};

}  // namespace

int ShowMessageBox(const shell::MessageBoxRequest& request) {
    if (!display::CurrentDisplay())
        return shell::DefaultMessageBox(request);
    diag::Write("message box", text::ToUtf8(request.text));
    // The box lives in this function's frame, so it has to outlast RunModalLoop and is destroyed
    // as a window before it goes out of scope.
    MessageBoxWindow box(request.text,
                         request.caption.empty() ? shell::DefaultCaption() : request.caption);
    box.Open();
    RunModalLoop(box, IDOK);
    box.DestroyWindow();
    return IDOK;
}

std::optional<std::wstring> OpenMessageBoxText() {
    const std::vector<CWnd*> windows = ModalWindows();
    // Searched from the innermost loop outwards, so a box is found even when another kind of modal
    // window stands over it.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (auto* box = dynamic_cast<MessageBoxWindow*>(*it))
            return box->Message();
    }
    return std::nullopt;
}

}  // namespace afx
