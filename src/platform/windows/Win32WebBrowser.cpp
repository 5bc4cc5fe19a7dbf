// The embedded browser on Windows: the system's WebBrowser control
// (IWebBrowser2), hosted in a window of our own, in place.
//
// One host object is the control's client site, in-place site and frame,
// its document host (no 3-D border, no scroll bars, no text selection, no
// context menu), its message host (a page's alert or confirm box is
// answered at once and never shown) and the sink of its events. The
// ambient download control switches scripts, plug-ins and sounds as the
// view's options say; pictures are always downloaded.
//
// Pages are loaded only from http and https addresses, and our own pages
// through LoadLocalPage; every navigation is checked again before it starts
// (also those of frames and scripts). New windows are refused.
//
// The control reports no bytes of the resources it loads: it puts them in
// the system's internet cache, where the harvester finds them, so
// resourceLoaded is never called here.
//
// A system without an HTML engine (Wine, where the engine is left out) gets
// no views: Create returns null.
#include "platform/windows/Win32.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>
#include <mshtmhst.h>
#include <mshtml.h>
#include <ole2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/WebBrowser.h"
#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

constexpr wchar_t kHostClass[] = L"ImageSaverWebHost";

// A WindowId is the window handle carried as a plain integer. The cast goes through uintptr_t so
// that the value has the width of a pointer, and Id turns it back without loss.
HWND H(WindowId id) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id)); }
WindowId Id(HWND h) { return WindowId(reinterpret_cast<std::uintptr_t>(h)); }

// OLE for the calling thread (the main thread), once.
bool EnsureOle() {
  // The object is built on a thread's first call and lives until that thread ends, so later calls
  // on the thread only read the stored result. OleUninitialize has to balance each successful
  // OleInitialize, including one that returned S_FALSE because OLE was already up, and must not
  // follow a failed one.
  thread_local struct Ole {
    HRESULT hr = OleInitialize(nullptr);
    ~Ole() {
      if (SUCCEEDED(hr)) OleUninitialize();
    }
  } ole;
  return SUCCEEDED(ole.hr);
}

// True when an HTML engine is registered and can be loaded here.
bool HaveHtmlEngine() {
  // The probe creates a real HTMLDocument object and releases it at once, since a registered class
  // may still fail to load. The answer is kept for the whole process. COM must already be
  // initialised on the thread, which is why Create calls EnsureOle first.
  static const bool have = [] {
    IUnknown* document = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(HTMLDocument), nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                  reinterpret_cast<void**>(&document));
    if (document) document->Release();
    return SUCCEEDED(hr);
  }();
  return have;
}

// Owns one COM reference and releases it when it goes out of scope. It adopts the reference that
// QueryInterface or a getter hands out and adds none itself, so a borrowed pointer must not be put
// in p without an AddRef. Copying is forbidden because two owners would release the same reference
// twice.
template <class T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { Reset(); }
  void Reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // Releases what is held before giving out the address, so a pointer can be filled again without
  // leaking the earlier reference. After a failed call p is normally null, and the bool test then
  // tells that nothing came back.
  T** Out() {
    Reset();
    return &p;
  }
  void** OutVoid() { return reinterpret_cast<void**>(Out()); }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

std::wstring FileUrl(const std::string& path) {
  std::wstring wide = Widen(path);
  std::replace(wide.begin(), wide.end(), L'\\', L'/');
  return L"file:///" + wide;
}

// The length comes from the BSTR's own prefix and not from a terminating zero. A null BSTR is a
// valid empty string and gives an empty result.
std::string ToUtf8(BSTR text) { return text ? Narrow(std::wstring(text, SysStringLen(text))) : std::string(); }

class Win32WebView;

// Registered once: forwards the size of the host window to the control.
LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// One view with its window and its control. Construction only stores the options and callbacks;
// Open must succeed before the view is of use. The control holds plain pointers to this object
// through the interfaces below, and as references are not counted, the destructor has to cut every
// one of those ties before the memory goes.
class Win32WebView : public WebView,
                     public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleInPlaceFrame,
                     public IDocHostUIHandler,
                     public IDocHostShowUI,
                     public IDispatch {
 public:
  Win32WebView(const WebViewOptions& options, WebViewEvents events) : options_(options), events_(std::move(events)) {}

  ~Win32WebView() override {
    // The events are disconnected first, so that closing the control cannot call back into a view
    // that is being taken down. A cookie of 0 means that no subscription was made.
    if (cookie_ && connectionPoint_) connectionPoint_->Unadvise(cookie_);
    if (oleObject_) {
      // Close deactivates the control while the host window still exists, and clearing the client
      // site makes it let go of this object. Only then are the last references released.
      oleObject_->Close(OLECLOSE_NOSAVE);
      oleObject_->SetClientSite(nullptr);
    }
    browser_.Reset();
    oleObject_.Reset();
    connectionPoint_.Reset();
    if (hwnd_) {
      // DestroyWindow sends further messages to the window procedure. With the user data cleared
      // they find no view and get the default handling.
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
  }

  // Makes the window and puts the control in it; false when the control
  // cannot be had.
  bool Open() {
    RegisterHostClass();
    HWND parent = options_.parent ? H(options_.parent) : nullptr;
    if (parent && !IsWindow(parent)) parent = nullptr;
    DWORD style = WS_CLIPCHILDREN | (parent ? WS_CHILD | WS_CLIPSIBLINGS : WS_POPUP);
    // As a popup the host window has no taskbar button, does not take the activation and is
    // layered so that its alpha can be set. A child window takes none of these styles.
    DWORD exStyle = parent ? 0 : WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED;
    const gfx::Rect& b = options_.bounds;
    // A width or height of 0 is raised to 1, so the control is never activated in an empty
    // rectangle; SetOptions applies the same minimum.
    hwnd_ = CreateWindowExW(exStyle, kHostClass, L"", style, b.Left, b.Top, std::max(b.Width(), 1),
                            std::max(b.Height(), 1), parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return false;
    // The pointer is stored only after the window has been made, so a WM_SIZE sent during creation
    // finds null and is passed over. The control does not exist at that time anyway.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ApplyAlpha();

    if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                oleObject_.OutVoid())))
      return false;
    // The site has to be set before activation, because the control asks it for the window, the
    // frame and the ambient properties while it starts.
    if (FAILED(oleObject_->SetClientSite(static_cast<IOleClientSite*>(this)))) return false;
    OleSetContainedObject(oleObject_.p, TRUE);
    RECT client = ClientRect();
    // Activation calls back into this object before it returns: GetWindow and GetWindowContext
    // supply hwnd_ and its client rectangle, so the window must already exist here.
    if (FAILED(oleObject_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0, hwnd_,
                                  &client)))
      return false;
    if (FAILED(oleObject_->QueryInterface(IID_IWebBrowser2, browser_.OutVoid()))) return false;
    browser_->put_Silent(options_.silent ? VARIANT_TRUE : VARIANT_FALSE);
    browser_->put_RegisterAsDropTarget(VARIANT_FALSE);

    // The events arrive through Invoke once Advise has succeeded. A failure here does not fail
    // Open: cookie_ stays 0, and the destructor then has nothing to undo.
    ComPtr<IConnectionPointContainer> container;
    if (SUCCEEDED(browser_->QueryInterface(IID_IConnectionPointContainer, container.OutVoid())) &&
        SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, connectionPoint_.Out())))
      connectionPoint_->Advise(static_cast<IDispatch*>(this), &cookie_);
    if (options_.visible) ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    return true;
  }

  // Called by HostProcedure on WM_SIZE. The control does not follow its host window by itself, so
  // it is given the new client area both as its position and as its clip rectangle. Before the
  // control exists this does nothing.
  void Resized() {
    ComPtr<IOleInPlaceObject> inPlace;
    if (oleObject_ && SUCCEEDED(oleObject_->QueryInterface(IID_IOleInPlaceObject, inPlace.OutVoid()))) {
      RECT r = ClientRect();
      inPlace->SetObjectRects(&r, &r);
    }
  }

  // --- WebView ---

  bool Navigate(const std::string& url) override {
    // A refused address leaves everything as it was, including the page now shown. An accepted one
    // ends the own-page state before the navigation starts; otherwise MayNavigate could hold the
    // view to the earlier local page and cancel this one.
    if (!IsWebAddress(url)) return false;
    ownPage_.clear();
    ownPagePending_ = false;
    return Go(Widen(url));
  }

  void LoadLocalPage(const std::string& path) override {
    ownPage_ = FileUrl(path);
    // The control may spell the address its own way: the page is known by
    // the address its first navigation reports.
    ownPagePending_ = true;
    // The address and the pending flag are set before this call because BeforeNavigate2, which
    // reads both, may be raised while Navigate is still running.
    Go(ownPage_);
  }

  void SetOptions(const WebViewOptions& options) override {
    // The parent is fixed when the window is made, so the stored one is kept whatever the new
    // options say. The other options are taken over.
    const WindowId parent = options_.parent;
    options_ = options;
    options_.parent = parent;
    const gfx::Rect& b = options_.bounds;
    // When the size changes this sends WM_SIZE, through which HostProcedure and Resized fit the
    // control, so no separate call is needed.
    SetWindowPos(hwnd_, nullptr, b.Left, b.Top, std::max(b.Width(), 1), std::max(b.Height(), 1),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyAlpha();
    ShowWindow(hwnd_, options_.visible ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (browser_) browser_->put_Silent(options_.silent ? VARIANT_TRUE : VARIANT_FALSE);
    // The download control is read again by the next document.
    ComPtr<IOleControl> control;
    // The notice makes the control ask for the property again, through Invoke, where
    // DownloadControl works out the flags from the options stored above. That is why options_ is
    // replaced first.
    if (oleObject_ && SUCCEEDED(oleObject_->QueryInterface(IID_IOleControl, control.OutVoid())))
      control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
  }

  // Both tests are needed. Go clears the flag and NavigateComplete2 sets it, so a document left
  // from the previous page is not taken for the new one while a navigation is under way.
  bool HasDocument() override { return hasDocument_ && Document(); }

  // Lists the src of each img element in the collection's order, with duplicates kept. No document
  // gives an empty list, and an element that cannot be read is left out without ending the walk.
  std::vector<std::string> ImageUrls() override {
    std::vector<std::string> urls;
    ComPtr<IHTMLDocument2> document;
    if (!Document(&document)) return urls;
    ComPtr<IHTMLElementCollection> images;
    // The call can succeed and still hand back no collection, so the pointer is tested as well as
    // the result.
    if (FAILED(document->get_images(images.Out())) || !images) return urls;
    long count = 0;
    images->get_length(&count);
    for (long i = 0; i < count; ++i) {
      VARIANT index;
      VariantInit(&index);
      index.vt = VT_I4;
      index.lVal = i;
      // The second argument of item matters only for lookups by name; an empty variant leaves the
      // number in index to choose the element.
      VARIANT none;
      VariantInit(&none);
      ComPtr<IDispatch> item;
      if (FAILED(images->item(index, none, item.Out())) || !item) continue;
      ComPtr<IHTMLImgElement> image;
      if (FAILED(item->QueryInterface(IID_IHTMLImgElement, image.OutVoid()))) continue;
      BSTR src = nullptr;
      if (SUCCEEDED(image->get_src(&src)) && src) urls.push_back(ToUtf8(src));
      // Freed on every path, as the getter passes ownership of the string to the caller.
      // SysFreeString accepts null.
      SysFreeString(src);
    }
    return urls;
  }

  void ScrollTo(int x, int y) override {
    ComPtr<IHTMLDocument2> document;
    if (!Document(&document)) return;
    ComPtr<IHTMLWindow2> window;
    if (SUCCEEDED(document->get_parentWindow(window.Out())) && window) window->scrollTo(x, y);
  }

  // Draws the document into a 32-bit memory bitmap of the client area's size and copies that into
  // a 24-bit gfx::Bitmap. On failure the result is false and out keeps its former content, since
  // it is assigned only after a successful draw.
  bool Snapshot(gfx::Bitmap& out) override {
    ComPtr<IHTMLDocument2> document;
    if (!Document(&document)) return false;
    ComPtr<IViewObject> view;
    if (FAILED(document->QueryInterface(IID_IViewObject, view.OutVoid()))) return false;
    RECT r = ClientRect();
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The pixel memory belongs to the bitmap, so bits is valid only until DeleteObject below, and
    // the copy has to come before it.
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    bool ok = false;
    if (dc && dib && bits) {
      HGDIOBJ old = SelectObject(dc, dib);
      RECTL bounds{0, 0, w, h};
      ok = SUCCEEDED(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, nullptr, nullptr, 0));
      // GDI may hold drawing calls back in a batch. They must be finished before the pixels are
      // read straight from memory.
      GdiFlush();
      // The old bitmap goes back into the context first, because a bitmap cannot be deleted while
      // it is selected into one.
      SelectObject(dc, old);
      if (ok) {
        out = gfx::Bitmap(w, h);
        const auto* src = static_cast<const std::uint8_t*>(bits);
        for (int y = 0; y < h; ++y) {
          std::uint8_t* row = out.Row(y);
          // Rows of 32-bit pixels need no padding, so a source row is exactly w * 4 bytes: with w
          // = 5, row 2 starts at byte 40. The target's rows may be padded and are therefore
          // reached through Row.
          const std::uint8_t* in = src + std::size_t(y) * w * 4;
          for (int x = 0; x < w; ++x) {
            // The first three bytes keep their order, blue, green, red, and the fourth is dropped.
            // Pixel 3, for example, goes from source bytes 12 to 14 to target bytes 9 to 11.
            row[x * 3] = in[x * 4];
            row[x * 3 + 1] = in[x * 4 + 1];
            row[x * 3 + 2] = in[x * 4 + 2];
          }
        }
      }
    }
    if (dib) DeleteObject(dib);
    if (dc) DeleteDC(dc);
    return ok;
  }

  WindowId Window() const override { return Id(hwnd_); }

  // --- IUnknown ---

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each COM base has its own table of methods, so the cast must pick the base that matches the
    // interface asked for. IUnknown is answered with the same pointer each time, as COM compares
    // objects by it. IOleWindow is a base of both the site and the frame, and the site is chosen
    // for it.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDocHostUIHandler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else if (iid == __uuidof(IDocHostShowUI))
      *out = static_cast<IDocHostShowUI*>(this);
    else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
      *out = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // The view owns itself: the control's references end with Close in the
  // destructor.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // --- IOleClientSite ---

  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** container) override {
    *container = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // --- IOleWindow, IOleInPlaceSite ---

  STDMETHODIMP GetWindow(HWND* window) override {
    *window = hwnd_;
    // The site and the frame both inherit this method from IOleWindow, and the one override
    // answers for both: the host window plays the two parts.
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    *document = nullptr;
    *position = ClientRect();
    *clip = ClientRect();
    // The frame is no MDI application and has no accelerator table, so the control finds no
    // shortcut keys of the host to look for.
    info->fMDIApp = FALSE;
    info->hwndFrame = hwnd_;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
    ComPtr<IOleInPlaceObject> inPlace;
    // The rectangle the control asks for is granted unchanged. The next WM_SIZE of the host window
    // sets it to the client area again.
    if (oleObject_ && SUCCEEDED(oleObject_->QueryInterface(IID_IOleInPlaceObject, inPlace.OutVoid())))
      inPlace->SetObjectRects(rect, rect);
    return S_OK;
  }

  // --- IOleInPlaceUIWindow, IOleInPlaceFrame ---

  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  // The frame has no room for tool bars, so a request for border space is refused, while
  // SetBorderSpace is accepted without any effect.
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE means that the host made nothing of the key, so the control goes on to handle it. The
  // overload with a GUID further down gives the same answer to the document.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // --- IDocHostUIHandler ---

  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_OK; }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    info->dwFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_DIALOG |
                    DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_NO3DOUTERBORDER;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    // S_OK says that the host has dealt with its user interface, so the engine adds no menus or
    // tool bars of its own.
    return S_OK;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    *key = nullptr;
    // Without a key path of the host the engine reads its usual settings from the registry.
    return S_FALSE;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** target) override {
    *target = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** external) override {
    *external = nullptr;
    // The host offers no object, so window.external gives a page's scripts nothing to call.
    return S_FALSE;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    *out = nullptr;
    // S_FALSE together with a null result means that the address was not changed and is used as it
    // stands.
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    *out = nullptr;
    return S_FALSE;
  }

  // --- IDocHostShowUI: a page's message boxes are answered unseen ---

  STDMETHODIMP ShowMessage(HWND, LPOLESTR, LPOLESTR, DWORD, LPOLESTR, DWORD, LRESULT* result) override {
    // S_OK tells the engine that the message has been dealt with, so it shows no box. IDCANCEL is
    // the answer a page gets, which makes its confirm return false. Without this a box could wait
    // for a user who cannot see it.
    if (result) *result = IDCANCEL;
    return S_OK;
  }
  STDMETHODIMP ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override { return S_OK; }

  // --- IDispatch: the ambient properties and the control's events ---

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Both kinds of call arrive here: the control's questions for ambient properties, answered
  // through result, and its events, whose arguments are in params. The number of arguments is
  // checked before rgvarg is indexed.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    switch (id) {
      case DISPID_AMBIENT_DLCONTROL:
        if (!result) return E_POINTER;
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = DownloadControl();
        return S_OK;
      case DISPID_BEFORENAVIGATE2:
        // (disp, url, flags, target frame, post data, headers, cancel), last first.
        if (params && params->cArgs >= 7) {
          // The arguments are stored in reverse, so with seven of them argument n is at index 6 -
          // n: the address, argument 1, is at 5, the browser object at 6 and the cancel flag at 0.
          const std::wstring url = VariantText(params->rgvarg[5]);
          // The first top-level navigation after LoadLocalPage is our own and passes unchecked.
          // Its address, as the control spells it, becomes the one MayNavigate compares with. A
          // frame's navigation does not use up the pending flag.
          if (ownPagePending_ && IsTopLevel(params->rgvarg[6])) {
            ownPagePending_ = false;
            ownPage_ = url;
          } else if (!MayNavigate(url)) {
            SetCancel(params->rgvarg[0]);
          }
        }
        return S_OK;
      case DISPID_NEWWINDOW2:
        // The event has two arguments, the new browser object and the cancel flag, so the flag is
        // at index 0. The popups option leaves the event uncancelled.
        if (params && params->cArgs >= 2 && !options_.popups) SetCancel(params->rgvarg[0]);
        return S_OK;
      case DISPID_NEWWINDOW3:
        // Here the cancel flag is the second of five arguments, and counted from the end that is
        // index 3.
        if (params && params->cArgs >= 5 && !options_.popups) SetCancel(params->rgvarg[3]);
        return S_OK;
      case DISPID_NAVIGATECOMPLETE2:
        // Frames raise this event too. Only the top-level one marks the view as having a document
        // and replaces currentUrl_; loading_ then stays set until DocumentComplete.
        if (params && params->cArgs >= 2 && IsTopLevel(params->rgvarg[1])) {
          hasDocument_ = true;
          loading_ = true;
          currentUrl_ = Narrow(VariantText(params->rgvarg[0]));
          if (events_.navigateComplete) events_.navigateComplete(currentUrl_);
        }
        return S_OK;
      case DISPID_DOCUMENTCOMPLETE:
        // Each frame reports its own completion, so the browser object is compared to catch the
        // one for the whole page. The size is measured now because the layout is known only once
        // the document has loaded; it stays 0 by 0 when there is nothing to measure.
        if (params && params->cArgs >= 2 && IsTopLevel(params->rgvarg[1])) {
          loading_ = false;
          int width = 0, height = 0;
          ScrollSize(width, height);
          if (events_.documentComplete) events_.documentComplete(currentUrl_, width, height);
        }
        return S_OK;
      case DISPID_DOWNLOADCOMPLETE:
        // The control raises this after each batch of downloads, also while the page is still
        // loading. It is passed on only after the page's own completion, and not between Go and
        // the next NavigateComplete2, when hasDocument_ is false.
        if (!loading_ && hasDocument_ && events_.downloadComplete) events_.downloadComplete();
        return S_OK;
      default:
        // An ambient property that is not answered here keeps the control's default.
        return DISP_E_MEMBERNOTFOUND;
    }
  }

 private:
  static void RegisterHostClass() {
    // The static makes the registration run once per process, however many views are opened. Its
    // result is not looked at; without the class, CreateWindowExW returns null and Open gives
    // false.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = &HostProcedure;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kHostClass;
      RegisterClassExW(&wc);
      return true;
    }();
    (void)registered;
  }

  RECT ClientRect() const {
    RECT r{0, 0, 0, 0};
    if (hwnd_) GetClientRect(hwnd_, &r);
    return r;
  }

  void ApplyAlpha() {
    // Alpha belongs to the layered popup only, so a view with a parent leaves here.
    if (!hwnd_ || options_.parent) return;
    SetLayeredWindowAttributes(hwnd_, 0, options_.alpha, LWA_ALPHA);
  }

  long DownloadControl() const {
    // Builds the flags from the current options each time the control asks. With silent on,
    // scripts off and plug-ins on, for instance, the result is DLCTL_DLIMAGES, DLCTL_SILENT and
    // DLCTL_NO_SCRIPTS.
    long flags = DLCTL_DLIMAGES;
    if (options_.silent) flags |= DLCTL_SILENT;
    else flags |= DLCTL_BGSOUNDS;
    if (!options_.scripts) flags |= DLCTL_NO_SCRIPTS;
    if (!options_.plugins) flags |= DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS;
    return flags;
  }

  // Our own page only, when it must not be left; otherwise web addresses,
  // and our own page.
  bool MayNavigate(const std::wstring& url) const {
    // The comparison ignores case, and an empty ownPage_ means that there is no own page and
    // matches nothing. With blockNavigationAway set, an https address and even about:blank are
    // refused while an own page is set; without it both pass.
    const bool own = !ownPage_.empty() && _wcsicmp(url.c_str(), ownPage_.c_str()) == 0;
    if (!ownPage_.empty() && options_.blockNavigationAway) return own;
    return own || IsWebAddress(Narrow(url)) || url == L"about:blank";
  }

  // The common start of both kinds of loading. True means only that the control accepted the
  // request; whether a page arrives is told later by the events. The document flag is cleared
  // before the call so that an event raised during it is not overwritten afterwards.
  bool Go(const std::wstring& url) {
    if (!browser_) return false;
    hasDocument_ = false;
    BSTR address = SysAllocStringLen(url.data(), UINT(url.size()));
    VARIANT empty;
    VariantInit(&empty);
    // The four optional arguments (flags, target frame, post data, headers) are passed as empty
    // variants. The control does not take over the address, so it is freed whatever the result.
    HRESULT hr = browser_->Navigate(address, &empty, &empty, &empty, &empty);
    SysFreeString(address);
    return SUCCEEDED(hr);
  }

  // Tells the page's own events from those of its frames. The object may be passed by value or by
  // reference, and a variant of another type counts as not top-level.
  bool IsTopLevel(const VARIANT& disp) const {
    IDispatch* frame = disp.vt == VT_DISPATCH ? disp.pdispVal
                       : disp.vt == (VT_BYREF | VT_DISPATCH) && disp.ppdispVal ? *disp.ppdispVal
                                                                               : nullptr;
    if (!frame || !browser_) return false;
    ComPtr<IUnknown> a, b;
    // Two interface pointers to the same object may differ, but COM guarantees that asking for
    // IUnknown gives the same pointer each time, so these two can be compared.
    frame->QueryInterface(IID_IUnknown, a.OutVoid());
    browser_->QueryInterface(IID_IUnknown, b.OutVoid());
    return a.p && a.p == b.p;
  }

  static std::wstring VariantText(const VARIANT& v) {
    // The events wrap strings in a reference to another variant, which is unwrapped here by one
    // level. The string inside may again be held by value or by reference; other types give an
    // empty text.
    const VARIANT* value = v.vt == (VT_BYREF | VT_VARIANT) ? v.pvarVal : &v;
    if (!value) return L"";
    if (value->vt == VT_BSTR && value->bstrVal) return std::wstring(value->bstrVal, SysStringLen(value->bstrVal));
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal && *value->pbstrVal)
      return std::wstring(*value->pbstrVal, SysStringLen(*value->pbstrVal));
    return L"";
  }

  static void SetCancel(VARIANT& cancel) {
    // The event passes a pointer to the caller's flag, and the control reads it after Invoke
    // returns. A variant of another type is left alone.
    if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal) *cancel.pboolVal = VARIANT_TRUE;
  }

  // Without an argument this only tests whether there is an HTML document. It is false as well
  // when the control shows a document of another kind, which lacks IHTMLDocument2.
  bool Document(ComPtr<IHTMLDocument2>* out = nullptr) const {
    if (!browser_) return false;
    ComPtr<IDispatch> dispatch;
    if (FAILED(browser_->get_Document(dispatch.Out())) || !dispatch) return false;
    ComPtr<IHTMLDocument2> document;
    if (FAILED(dispatch->QueryInterface(IID_IHTMLDocument2, document.OutVoid()))) return false;
    // The swap hands the reference to the caller without counting it again; whatever the caller
    // held before is released with the local pointer.
    if (out) std::swap(out->p, document.p);
    return true;
  }

  // The larger of the body's and the root element's scroll size (the first
  // counts in quirks mode, the second in standards mode).
  void ScrollSize(int& width, int& height) const {
    ComPtr<IHTMLDocument2> document;
    if (!Document(&document)) return;
    // Width and height are compared separately and grow from the values passed in. A body of 800
    // by 600 and a root of 1000 by 400 give 1000 by 600.
    auto measure = [&](IHTMLElement* element) {
      if (!element) return;
      ComPtr<IHTMLElement2> sized;
      if (FAILED(element->QueryInterface(IID_IHTMLElement2, sized.OutVoid()))) return;
      long w = 0, h = 0;
      sized->get_scrollWidth(&w);
      sized->get_scrollHeight(&h);
      width = std::max(width, int(w));
      height = std::max(height, int(h));
    };
    ComPtr<IHTMLElement> body;
    if (SUCCEEDED(document->get_body(body.Out()))) measure(body.p);
    ComPtr<IHTMLDocument3> document3;
    ComPtr<IHTMLElement> root;
    if (SUCCEEDED(document->QueryInterface(IID_IHTMLDocument3, document3.OutVoid())) &&
        SUCCEEDED(document3->get_documentElement(root.Out())))
      measure(root.p);
  }

  WebViewOptions options_;
  WebViewEvents events_;
  HWND hwnd_ = nullptr;
  ComPtr<IOleObject> oleObject_;
  ComPtr<IWebBrowser2> browser_;
  ComPtr<IConnectionPoint> connectionPoint_;
  DWORD cookie_ = 0;
  // Empty when the current page is not one of ours. Until the first navigation is reported it
  // holds the address built by FileUrl, afterwards the control's own spelling.
  std::wstring ownPage_;
  bool ownPagePending_ = false;
  std::string currentUrl_;
  bool hasDocument_ = false;
  // Set from the top-level NavigateComplete2 to its DocumentComplete, unlike hasDocument_, which
  // stays true after loading.
  bool loading_ = false;
};

LRESULT CALLBACK HostProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) {
    // The pointer is null before Open stores it and after the destructor clears it, so the message
    // is then dropped.
    if (auto* view = reinterpret_cast<Win32WebView*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA))) view->Resized();
    return 0;
  }
  // A click reaches the page but does not activate the host window.
  if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class Win32WebBrowsers : public WebBrowsers {
 public:
  std::unique_ptr<WebView> Create(const WebViewOptions& options, WebViewEvents events) override {
    // The order matters: the engine probe creates a COM object and keeps its answer for good, so
    // OLE has to be ready before it runs.
    if (!EnsureOle() || !HaveHtmlEngine()) return nullptr;
    auto view = std::make_unique<Win32WebView>(options, std::move(events));
    // When Open fails half-way, the view is destroyed here, and the destructor undoes just the
    // steps that were reached.
    if (!view->Open()) return nullptr;
    return view;
  }
};

}  // namespace

std::unique_ptr<WebBrowsers> MakeWebBrowsers() { return std::make_unique<Win32WebBrowsers>(); }

}  // namespace platform::windows
