// The settings dialog on Windows: the dialog template of ConfigDialog.rc
// (or the same frame built in memory when the program carries no such
// resource), with every control of the model created at its pixel place:
// a tab control for the pages, group boxes, drop-down lists, edits with an
// up-down control for the spin edits, check boxes, a read-only multi-line
// edit for the readme, links drawn underlined with the hand cursor, and
// tool tips. The font is "MS Sans Serif" where it is installed, else the
// system's default dialog font.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ConfigDialog.h"
#include "platform/PictureDecoder.h"
#include "platform/Service.h"
#include "platform/windows/Win32.h"
#include "platform/windows/WindowsText.h"

#include <commctrl.h>

namespace platform::windows {

namespace {

constexpr int kDialogResource = 100;
#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif
constexpr int kFirstId = 1000;

// Line ends as the multi-line edit wants them.
std::wstring CrLf(const std::wstring& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

// Font enumeration callback: any match means the family is installed. It
// must be a stdcall function; a lambda is not one on 32-bit Windows.
int CALLBACK MarkFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FontInstalled(const wchar_t* family) {
  HDC dc = GetDC(nullptr);
  LOGFONTW lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, family, LF_FACESIZE - 1);
  bool found = false;
  EnumFontFamiliesExW(dc, &lf, MarkFontFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, dc);
  return found;
}

// The font of `points` for a window at `dpi` dots per inch.
HFONT MakeFont(const std::string& name, int points, bool underline, int dpi) {
  std::wstring family = Widen(name);
  if (family.empty() || !FontInstalled(family.c_str())) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
      family = metrics.lfMessageFont.lfFaceName;
    } else {
      family = L"MS Shell Dlg";
    }
  }
  int height = -MulDiv(points, dpi, 72);
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, family.c_str());
}

// The DPI of a window: its monitor's in a per-monitor aware process (the
// manifest asks for it), the system's otherwise. GetDpiForWindow exists
// from Windows 10 1607 on; before that the screen's LOGPIXELSY is the one
// DPI there is.
int WindowDpi(HWND window) {
  using GetDpiFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpiFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi) {
    if (UINT dpi = getDpi(window)) return int(dpi);
  }
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

// The outer size of a client area at `dpi` (the frame grows with the DPI
// where the system can say by how much).
void AdjustForDpi(RECT& r, DWORD style, DWORD exStyle, int dpi) {
  using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<AdjustFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (!adjust || !adjust(&r, style, FALSE, exStyle, UINT(dpi))) AdjustWindowRectEx(&r, style, FALSE, exStyle);
}

struct Item {
  HWND hwnd = nullptr;
  HWND buddy = nullptr;  // the up-down control of a spin edit
  HFONT font = nullptr;  // own font, when the control has one
  std::string page;      // the page it lives on ("" = the form)
  gfx::Bitmap picture;   // a Picture's decoded contents
};

class Win32ConfigDialog : public ConfigDialog {
 public:
  ~Win32ConfigDialog() override {
    if (dialogFont_) DeleteObject(dialogFont_);
  }

  void Run(DialogModel& model, const std::function<void(const std::string& name)>& onClick,
           const std::function<void()>& onClose) override {
    model_ = &model;
    onClick_ = onClick;
    onClose_ = onClose;
    InitControls();
    HINSTANCE module = GetModuleHandleW(nullptr);
    INT_PTR r = -1;
    if (FindResourceW(module, MAKEINTRESOURCEW(kDialogResource), reinterpret_cast<LPCWSTR>(RT_DIALOG))) {
      r = DialogBoxParamW(module, MAKEINTRESOURCEW(kDialogResource), nullptr, Proc, reinterpret_cast<LPARAM>(this));
    }
    if (r == -1) {
      // The same frame as the resource, built here.
      struct {
        DLGTEMPLATE t;
        WORD menu, cls, title;
      } tmpl{};
      tmpl.t.style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
      tmpl.t.cx = 336;
      tmpl.t.cy = 190;
      DialogBoxIndirectParamW(module, &tmpl.t, nullptr, Proc, reinterpret_cast<LPARAM>(this));
    }
    for (auto& [name, item] : items_)
      if (item.font) DeleteObject(item.font);
    items_.clear();
    dialog_ = nullptr;
    model_ = nullptr;
  }

  void CloseWindow() override {
    if (dialog_ && model_ && !model_->closed) Close();
  }

  void ShowError(const std::string& message) override {
    MessageBoxW(dialog_, Widen(message).c_str(), model_ ? Widen(model_->caption).c_str() : L"Error",
                MB_OK | MB_ICONERROR);
  }

 private:
  DialogModel* model_ = nullptr;
  std::function<void(const std::string&)> onClick_;
  std::function<void()> onClose_;
  HWND dialog_ = nullptr;
  HWND tabs_ = nullptr;
  HWND panel_ = nullptr;  // covers the tab control's page area
  HWND tips_ = nullptr;
  HFONT dialogFont_ = nullptr;
  // The model's places and sizes are pixels at 96 DPI; the dialog scales
  // them to its own DPI, as it scales its fonts.
  int dpi_ = 96;
  int S(int v) const { return MulDiv(v, dpi_, 96); }
  std::map<std::string, Item> items_;
  std::vector<std::string> pageNames_;  // in tab order, only those with a tab
  bool updating_ = false;

  static void InitControls() {
    // Tab, up-down and tool-tip classes; loaded by name so that the program
    // needs no import library for them.
    static bool done = false;
    if (done) return;
    done = true;
    if (HMODULE comctl = LoadLibraryW(L"comctl32.dll")) {
      using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
      auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "InitCommonControlsEx")));
      INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_UPDOWN_CLASS | ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
      if (init) init(&icc);
    }
  }

  static INT_PTR CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Win32ConfigDialog* self = nullptr;
    if (msg == WM_INITDIALOG) {
      self = reinterpret_cast<Win32ConfigDialog*>(lp);
      SetWindowLongPtrW(hwnd, DWLP_USER, lp);
      self->dialog_ = hwnd;
      self->Build(WindowDpi(hwnd));
      self->Refresh();
      return FALSE;  // focus set by Build
    }
    self = reinterpret_cast<Win32ConfigDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    return self->Handle(msg, wp, lp);
  }

  int IdOf(const std::string& name) const {
    for (std::size_t i = 0; i < model_->controls.size(); ++i)
      if (model_->controls[i].name == name) return kFirstId + int(i);
    return 0;
  }
  DialogControl* ControlOfId(int id) {
    int i = id - kFirstId;
    return i >= 0 && i < int(model_->controls.size()) ? &model_->controls[std::size_t(i)] : nullptr;
  }
  DialogControl* ControlOf(HWND hwnd) {
    for (auto& [name, item] : items_)
      if (item.hwnd == hwnd) return model_->Find(name);
    return nullptr;
  }

  INT_PTR Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
      case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        if (id == IDCANCEL) {  // Esc or the close box
          Close();
          return TRUE;
        }
        if (id == IDOK) id = IdOf(DefaultButton());
        DialogControl* c = ControlOfId(id);
        if (!c || updating_) return FALSE;
        if ((code == BN_CLICKED || code == STN_CLICKED) && c->clickable) {
          Click(c->name);
          return TRUE;
        }
        return FALSE;
      }
      case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (hdr->hwndFrom == tabs_ && hdr->code == TCN_SELCHANGE) {
          int index = int(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
          if (index >= 0 && index < int(pageNames_.size())) model_->activePage = pageNames_[std::size_t(index)];
          Refresh();
          return TRUE;
        }
        return FALSE;
      }
      case WM_CTLCOLORSTATIC: {
        DialogControl* c = ControlOf(reinterpret_cast<HWND>(lp));
        HDC dc = reinterpret_cast<HDC>(wp);
        if (c && c->font.colorSet) {
          SetTextColor(dc, COLORREF(c->font.color));
          SetBkMode(dc, TRANSPARENT);
          return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
        }
        return FALSE;
      }
      case WM_SETCURSOR: {
        DialogControl* c = ControlOf(reinterpret_cast<HWND>(wp));
        if (c && c->handCursor) {
          SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
          SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, TRUE);
          return TRUE;
        }
        return FALSE;
      }
      case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        DialogControl* c = ControlOfId(int(draw->CtlID));
        if (!c) return FALSE;
        const gfx::Bitmap& b = items_[c->name].picture;
        if (b.Width() > 0) {
          BITMAPINFO bi{};
          bi.bmiHeader.biSize = sizeof bi.bmiHeader;
          bi.bmiHeader.biWidth = b.Width();
          bi.bmiHeader.biHeight = -b.Height();
          bi.bmiHeader.biPlanes = 1;
          bi.bmiHeader.biBitCount = 24;
          SetStretchBltMode(draw->hDC, HALFTONE);
          StretchDIBits(draw->hDC, 0, 0, draw->rcItem.right, draw->rcItem.bottom, 0, 0, b.Width(), b.Height(),
                        b.Data(), &bi, DIB_RGB_COLORS, SRCCOPY);
        }
        return TRUE;
      }
      case WM_DPICHANGED:
        // Moved to a monitor of another DPI (or its scale changed): the
        // controls and fonts are made anew for it, at the place the system
        // suggests, with what the user has chosen so far.
        Rebuild(HIWORD(wp), *reinterpret_cast<const RECT*>(lp));
        return TRUE;
      case WM_CLOSE:
        Close();
        return TRUE;
    }
    return FALSE;
  }

  void Rebuild(int dpi, const RECT& suggested) {
    ReadBack();
    for (auto& [name, item] : items_) {
      if (item.buddy) DestroyWindow(item.buddy);
      if (item.hwnd && item.hwnd != tabs_) DestroyWindow(item.hwnd);
      if (item.font) DeleteObject(item.font);
    }
    items_.clear();
    for (HWND* h : {&tabs_, &panel_, &tips_}) {
      if (*h) DestroyWindow(*h);
      *h = nullptr;
    }
    if (dialogFont_) DeleteObject(dialogFont_);
    dialogFont_ = nullptr;
    Build(dpi);  // sizes the dialog for the new DPI
    SetWindowPos(dialog_, nullptr, suggested.left, suggested.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Refresh();
  }

  std::string DefaultButton() const {
    for (const auto& c : model_->controls)
      if (c.isDefault) return c.name;
    return {};
  }

  void Close() {
    onClose_();
    model_->closed = true;
    EndDialog(dialog_, IDCANCEL);
  }

  void Click(const std::string& name) {
    ReadBack();
    onClick_(name);
    if (model_->closed) {
      EndDialog(dialog_, IDOK);
      return;
    }
    Refresh();
  }

  void ReadBack() {
    for (auto& c : model_->controls) {
      auto it = items_.find(c.name);
      if (it == items_.end()) continue;
      HWND h = it->second.hwnd;
      switch (c.kind) {
        case DialogControlKind::CheckBox:
          c.checked = SendMessageW(h, BM_GETCHECK, 0, 0) == BST_CHECKED;
          break;
        case DialogControlKind::DropDown:
          c.itemIndex = int(SendMessageW(h, CB_GETCURSEL, 0, 0));
          break;
        case DialogControlKind::SpinEdit: {
          BOOL failed = FALSE;
          int v = int(SendMessageW(it->second.buddy, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)));
          if (!failed) c.value = std::clamp(v, c.minValue, c.maxValue);
          break;
        }
        default:
          break;
      }
    }
  }

  // Page-relative origin of a page's controls in dialog pixels.
  POINT PageOrigin() const {
    RECT r{0, 0, 0, 0};
    if (tabs_) {
      GetWindowRect(tabs_, &r);
      MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&r), 2);
      SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    }
    return {r.left, r.top};
  }

  // Where a control's place counts from, and on which page it lives.
  POINT Origin(const DialogControl& c, std::string& page) const {
    page.clear();
    if (c.parent.empty()) return {0, 0};
    const DialogControl* parent = model_->Find(c.parent);
    POINT o = PageOrigin();
    if (parent && parent->kind == DialogControlKind::GroupBox) {
      page = parent->parent;
      return {o.x + S(parent->left), o.y + S(parent->top)};
    }
    page = c.parent;
    return o;
  }

  SIZE TextSize(const DialogControl& c, HFONT font) const {
    HDC dc = GetDC(dialog_);
    HGDIOBJ old = SelectObject(dc, font);
    std::wstring text = Widen(DisplayCaption(c.caption));
    SIZE s{0, 0};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(dialog_, dc);
    return s;
  }

  // Creates the controls for `dpi` and centres the dialog on the work area.
  void Build(int dpi) {
    // Client area of 503 x 350 pixels, centred on the work area.
    dpi_ = dpi;
    RECT r{0, 0, S(model_->clientWidth), S(model_->clientHeight)};
    AdjustForDpi(r, DWORD(GetWindowLongW(dialog_, GWL_STYLE)), DWORD(GetWindowLongW(dialog_, GWL_EXSTYLE)), dpi_);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(dialog_, nullptr, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER);
    SetWindowTextW(dialog_, Widen(model_->caption).c_str());
    dialogFont_ = MakeFont(model_->fontName, model_->fontPoints, false, dpi_);

    tips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, dialog_, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    SendMessageW(tips_, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELPARAM(model_->hintPauseMs, 0));
    SendMessageW(tips_, TTM_SETMAXTIPWIDTH, 0, 400);

    // The tab control first: the pages' origin depends on it.
    for (const DialogControl& c : model_->controls) {
      if (c.kind != DialogControlKind::PageControl) continue;
      tabs_ = Create(c, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, {0, 0});
      SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont_), FALSE);
      // Tabs for the pages that show one.
      pageNames_.clear();
      for (const DialogControl& p : model_->controls) {
        if (p.kind != DialogControlKind::Page || p.parent != c.name || !p.tabVisible) continue;
        std::wstring text = Widen(DisplayCaption(p.caption));
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = text.data();
        SendMessageW(tabs_, TCM_INSERTITEMW, pageNames_.size(), reinterpret_cast<LPARAM>(&tab));
        pageNames_.push_back(p.name);
      }
      // The pages' ground, in the dialog's colour like the controls on it.
      RECT pr{};
      GetWindowRect(tabs_, &pr);
      MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&pr), 2);
      SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pr));
      panel_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, pr.left, pr.top,
                               pr.right - pr.left, pr.bottom - pr.top, dialog_, nullptr, GetModuleHandleW(nullptr),
                               nullptr);
    }

    // The controls in model order, each in front of those before it.
    for (const DialogControl& c : model_->controls) {
      std::string page;
      POINT o = Origin(c, page);
      std::wstring caption = Widen(c.caption);
      HWND hwnd = nullptr;
      switch (c.kind) {
        case DialogControlKind::Frame:
          hwnd = Create(c, L"STATIC", L"", WS_CHILD | SS_BLACKFRAME, 0, o);
          break;
        case DialogControlKind::Label:
        case DialogControlKind::LinkLabel:
          // A label without a width is sized to its text and placed by its
          // right edge below, so it is drawn from the left: a right-aligned
          // static draws such a text flush against its edge and cuts the
          // overhang of a last letter like "y".
          hwnd = Create(c, L"STATIC", Widen(DisplayCaption(c.caption)).c_str(),
                        WS_CHILD | SS_NOTIFY | SS_NOPREFIX | (c.alignRight && c.width > 0 ? SS_RIGHT : SS_LEFT),
                        0, o);
          break;
        case DialogControlKind::Picture:
          hwnd = Create(c, L"STATIC", L"", WS_CHILD | SS_NOTIFY | SS_OWNERDRAW, 0, o);
          break;
        case DialogControlKind::PageControl:
          hwnd = tabs_;
          break;
        case DialogControlKind::Page:
          break;
        case DialogControlKind::GroupBox:
          hwnd = Create(c, L"BUTTON", caption.c_str(), WS_CHILD | BS_GROUPBOX, 0, o);
          break;
        case DialogControlKind::DropDown:
          hwnd = Create(c, L"COMBOBOX", L"", WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, o);
          for (const std::string& s : c.items)
            SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Widen(s).c_str()));
          break;
        case DialogControlKind::SpinEdit: {
          hwnd = Create(c, L"EDIT", L"", WS_CHILD | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, o);
          HWND updown = CreateWindowExW(0, UPDOWN_CLASSW, nullptr,
                                        WS_CHILD | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
                                        0, 0, 0, 0, dialog_, nullptr, GetModuleHandleW(nullptr), nullptr);
          SetWindowPos(updown, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
          SendMessageW(updown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwnd), 0);
          SendMessageW(updown, UDM_SETRANGE32, WPARAM(c.minValue), LPARAM(c.maxValue));
          items_[c.name].buddy = updown;
          break;
        }
        case DialogControlKind::CheckBox:
          hwnd = Create(c, L"BUTTON", caption.c_str(), WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, 0, o);
          break;
        case DialogControlKind::TextView:
          hwnd = Create(c, L"EDIT", L"",
                        WS_CHILD | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                            ES_AUTOHSCROLL,
                        WS_EX_CLIENTEDGE, o);
          break;
        case DialogControlKind::Button:
          hwnd = Create(c, L"BUTTON", caption.c_str(),
                        WS_CHILD | WS_TABSTOP | (c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, o);
          break;
      }
      if (!hwnd) continue;
      Item& item = items_[c.name];
      item.hwnd = hwnd;
      item.page = page;
      bool ownFont = !c.font.name.empty() || c.font.points > 0 || c.font.underline;
      if (ownFont) {
        item.font = MakeFont(c.font.name.empty() ? model_->fontName : c.font.name,
                             c.font.points > 0 ? c.font.points : model_->fontPoints, c.font.underline, dpi_);
      }
      SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(item.font ? item.font : dialogFont_), FALSE);
      if (c.kind == DialogControlKind::TextView) {
        // The readme fills its page.
        RECT pr{};
        GetWindowRect(tabs_, &pr);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&pr), 2);
        SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&pr));
        SetWindowPos(hwnd, nullptr, pr.left, pr.top, pr.right - pr.left, pr.bottom - pr.top, SWP_NOZORDER);
      }
      if (c.kind == DialogControlKind::SpinEdit) SendMessageW(item.buddy, UDM_SETBUDDY, reinterpret_cast<WPARAM>(hwnd), 0);
      if (c.kind == DialogControlKind::Picture && !c.picturePath.empty()) {
        try {
          item.picture = Service<PictureDecoder>::Get()
                             .Decode(c.picturePath, PictureFormat::Other)
                             .bitmap;
        } catch (const std::exception&) {
        }
      }
    }
    if (tabs_) {
      SetWindowPos(panel_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
    if (const DialogControl* def = model_->Find(DefaultButton())) {
      (void)def;
      SetFocus(items_[DefaultButton()].hwnd);
    }
  }

  HWND Create(const DialogControl& c, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, POINT o) {
    int width = c.width, height = c.height;
    if (c.kind == DialogControlKind::DropDown) height = 200;  // the list's drop-down height
    if (c.kind == DialogControlKind::SpinEdit && height == 0) height = 21;
    HWND h = CreateWindowExW(exStyle, cls, text, style | WS_CLIPSIBLINGS, S(c.left) + o.x, S(c.top) + o.y, S(width),
                             S(height), dialog_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdOf(c.name))), GetModuleHandleW(nullptr),
                             nullptr);
    // New child windows go below their siblings; later controls of the
    // model lie in front.
    if (h) SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return h;
  }

  void Refresh() {
    updating_ = true;
    for (const DialogControl& c : model_->controls) {
      auto it = items_.find(c.name);
      if (it == items_.end()) continue;
      Item& item = it->second;
      HWND h = item.hwnd;
      std::string page;
      POINT o = Origin(c, page);
      bool onPage = page.empty() || page == model_->activePage;
      // Text and place.
      if (c.kind == DialogControlKind::Label || c.kind == DialogControlKind::LinkLabel) {
        SetWindowTextW(h, Widen(DisplayCaption(c.caption)).c_str());
        if (c.font.underline && !item.font) {
          item.font = MakeFont(c.font.name.empty() ? model_->fontName : c.font.name,
                               c.font.points > 0 ? c.font.points : model_->fontPoints, true, dpi_);
          SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(item.font), TRUE);
        }
        SIZE s = TextSize(c, item.font ? item.font : dialogFont_);
        int width = c.width > 0 ? S(c.width) : s.cx + S(6);
        int height = c.height > 0 ? S(c.height) : s.cy + 1;
        // A link keeps a little room from the text that leads up to it.
        int left = c.alignRight ? S(c.rightEdge) + o.x - width
                                : S(c.left) + o.x + (c.kind == DialogControlKind::LinkLabel ? S(4) : 0);
        SetWindowPos(h, nullptr, left, S(c.top) + o.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      } else if (c.kind == DialogControlKind::CheckBox) {
        SIZE s = TextSize(c, dialogFont_);
        SetWindowPos(h, nullptr, S(c.left) + o.x, S(c.top) + o.y, s.cx + S(24), std::max<int>(s.cy + 2, S(16)),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(h, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
      } else if (c.kind == DialogControlKind::DropDown) {
        SendMessageW(h, CB_SETCURSEL, WPARAM(c.itemIndex), 0);
      } else if (c.kind == DialogControlKind::SpinEdit) {
        SendMessageW(item.buddy, UDM_SETPOS32, 0, LPARAM(c.value));
      } else if (c.kind == DialogControlKind::TextView) {
        SetWindowTextW(h, CrLf(Widen(c.text)).c_str());
      } else if (c.kind == DialogControlKind::Picture) {
        InvalidateRect(h, nullptr, TRUE);
      }
      bool show = c.visible && onPage;
      ShowWindow(h, show ? SW_SHOWNA : SW_HIDE);
      if (item.buddy) ShowWindow(item.buddy, show ? SW_SHOWNA : SW_HIDE);
      EnableWindow(h, c.enabled);
      if (item.buddy) EnableWindow(item.buddy, c.enabled);
      // Tool tip.
      TOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      tool.hwnd = dialog_;
      tool.uId = reinterpret_cast<UINT_PTR>(h);
      SendMessageW(tips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      if (!c.hint.empty()) {
        std::wstring hint = Widen(c.hint);
        tool.lpszText = hint.data();
        SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
      }
    }
    if (tabs_) {
      bool anyTab = !pageNames_.empty();
      ShowWindow(tabs_, SW_SHOWNA);
      auto at = std::find(pageNames_.begin(), pageNames_.end(), model_->activePage);
      if (at != pageNames_.end()) SendMessageW(tabs_, TCM_SETCURSEL, WPARAM(at - pageNames_.begin()), 0);
      (void)anyTab;
    }
    updating_ = false;
  }
};

}  // namespace

void InstallConfigDialog() { Service<ConfigDialog>::Install(std::make_unique<Win32ConfigDialog>()); }

}  // namespace platform::windows
