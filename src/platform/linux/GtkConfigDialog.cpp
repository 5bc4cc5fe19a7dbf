// The settings dialog on GTK 3: every control of the model at its pixel
// place in a fixed layout. Group-box children are placed relative to their
// group box (as the model counts them), so they sit in the page's layout
// beside the frame rather than inside it. Fonts the system lacks ("MS Sans
// Serif", "Comic Sans MS") fall back through fontconfig to the nearest
// installed family.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/ConfigDialog.h"
#include "platform/Service.h"
#include "platform/linux/GtkInternal.h"
#include "platform/linux/LinuxText.h"

namespace platform::linuxos {

// Shows a settings model as a GTK window and carries the user's changes back into it. Run builds
// the widgets, fills them from the model and holds the caller in a nested main loop until the
// model is closed. A click first reads the widgets into the model, then calls the program's
// handler, then writes the model out again, so the handler works on the model alone. Widgets are
// found by control name in one map and page layouts in another. A flag marks the time of writing,
// so that signals it raises do not count as clicks.
void InstallConfigDialog();

namespace {

// Compact, Windows-like metrics: the model's rows are 16 pixels apart and
// its spin edits 49 pixels wide.
const char* kCss = R"(
window.imagesaver-config, window.imagesaver-config * { font-size: 8pt; }
window.imagesaver-config checkbutton { padding: 0; min-height: 0; }
window.imagesaver-config checkbutton check { min-width: 12px; min-height: 12px; margin: 0 5px 0 0; padding: 0; }
window.imagesaver-config combobox button { min-height: 0; padding: 1px 4px; }
window.imagesaver-config entry { min-width: 0; min-height: 0; padding: 1px 3px; }
window.imagesaver-config button.updown { min-width: 0; min-height: 0; padding: 0 2px; border-radius: 0; }
window.imagesaver-config button.text-button { min-height: 0; padding: 2px 6px; }
window.imagesaver-config notebook tab { padding: 3px 10px; min-height: 0; }
window.imagesaver-config frame > border { border-color: #a0a0a0; }
window.imagesaver-config frame > label { margin: 0 4px; }
)";

// "&OK" as a GTK mnemonic "_OK"; "&&" is a plain "&", "_" a plain "_".
std::string Mnemonic(const std::string& caption) {
  // For example "Save && &Quit" becomes "Save & _Quit", and "a_b" becomes "a__b", which GTK shows
  // as "a_b".
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    char c = caption[i];
    if (c == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out += '&';
        // Skips the second "&", which would otherwise start a mnemonic of its own.
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// The caller owns the list and must unref it. An empty name, a size of 0 or an unset colour adds
// no attribute, so the widget's own font shows through.
PangoAttrList* FontAttributes(const DialogFont& font) {
  PangoAttrList* list = pango_attr_list_new();
  if (!font.name.empty()) {
    pango_attr_list_insert(list, pango_attr_family_new(font.name.c_str()));
  }
  // Pango counts sizes in 1024ths of a point: 8 points are 8192.
  if (font.points > 0) pango_attr_list_insert(list, pango_attr_size_new(font.points * PANGO_SCALE));
  if (font.underline) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.colorSet) {
    // Windows colour value 0x00BBGGRR.
    auto channel = [&](int shift) { return guint16(((font.color >> shift) & 0xFF) * 257); };
    // Pango's channels have 16 bits, and times 257 spreads a byte over that range: 0xFF gives
    // 65535. The value 0x00FF0000 thus gives red 0, green 0, blue 65535.
    pango_attr_list_insert(list, pango_attr_foreground_new(channel(0), channel(8), channel(16)));
  }
  return list;
}

// One built control. Outer and inner are the same widget for simple kinds; they differ where the
// control needs a wrapper, such as an event box, a scroller or the grid of a spin edit. Place,
// visibility and sensitivity go to outer, content to inner.
struct Widgets {
  GtkWidget* outer = nullptr;   // what is placed in the layout
  GtkWidget* inner = nullptr;   // the control itself
  GtkWidget* layout = nullptr;  // the GtkFixed it is placed in
  std::string caption;          // the caption the widget shows now
  int top = -1;
};

// Serves one dialog at a time. Outside Run the window and the model are null, which the public
// methods check, so ShowError also works with no dialog open.
class GtkConfigDialog : public ConfigDialog {
 public:
  void Run(DialogModel& model, const std::function<void(const std::string& name)>& onClick,
           const std::function<void()>& onClose) override {
    // Without a display there is no dialog to show: say so, as the show does.
    if (!EnsureGtk()) throw std::runtime_error(DisplayFailure());
    // Borrowed for the length of Run, so the caller must keep the model alive until Run returns.
    model_ = &model;
    onClick_ = onClick;
    onClose_ = onClose;
    Build();
    Refresh();
    // Centred on the primary monitor (also without a window manager).
    GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default());
    // Some displays name no primary monitor, so the first one is taken.
    if (!monitor) monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      // With a work area of 1920 by 1040 at 0,0 and a client area of 400 by 300, the window goes
      // to 760,370. The window frame is not counted.
      gtk_window_move(GTK_WINDOW(window_), area.x + (area.width - model_->clientWidth) / 2,
                      area.y + (area.height - model_->clientHeight) / 2);
    }
    // Shows the window alone: showing all its children here would bring back controls that Refresh
    // has just hidden.
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_));
    loop_ = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    // Destroyed after the loop has ended rather than in a signal handler, since handlers still use
    // the widgets when they ask the loop to quit. The pending events are then worked off, so the
    // window can leave the screen before Run returns.
    gtk_widget_destroy(window_);
    window_ = nullptr;
    notebook_ = nullptr;
    widgets_.clear();
    while (gtk_events_pending()) gtk_main_iteration();
    // From here on late calls to Step, OnClick and CloseWindow do nothing.
    model_ = nullptr;
  }

  void CloseWindow() override {
    // Takes the same path as the window's close button. Once the model is closed, onClose_ is not
    // called again from here.
    if (window_ && model_ && !model_->closed) DeleteEvent(nullptr, nullptr, this);
  }

  void ShowError(const std::string& message) override {
    if (!EnsureGtk()) return;
    // The message is passed as an argument to "%s", so a percent sign in it is not read as a
    // format.
    GtkWidget* box = gtk_message_dialog_new(window_ ? GTK_WINDOW(window_) : nullptr, GTK_DIALOG_MODAL,
                                            GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), model_ ? model_->caption.c_str() : "Error");
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
  }

 private:
  DialogModel* model_ = nullptr;
  std::function<void(const std::string&)> onClick_;
  std::function<void()> onClose_;
  GtkWidget* window_ = nullptr;
  GtkWidget* notebook_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::map<std::string, Widgets> widgets_;
  std::map<std::string, GtkWidget*> pages_;  // page name -> its fixed layout
  // True while Refresh writes to the widgets; OnClick returns at once then.
  bool updating_ = false;

  // Where a control's coordinates count from, and the layout it goes in.
  GtkWidget* LayoutOf(const DialogControl& c, int& dx, int& dy) {
    // Three cases: no parent means the form, a group box means the page the box is on plus the
    // box's offset, and anything else is taken as a page name. A control at 8,16 in a group box at
    // 10,40 lands at 18,56 on the page. A group box therefore has to sit directly on a page.
    dx = dy = 0;
    if (c.parent.empty()) return widgets_["#form"].inner;
    const DialogControl* parent = model_->Find(c.parent);
    if (parent && parent->kind == DialogControlKind::GroupBox) {
      dx = parent->left;
      dy = parent->top;
      return pages_[parent->parent];
    }
    return pages_[c.parent];
  }

  static void Clicked(GtkWidget*, gpointer data) {
    auto* self = static_cast<std::pair<GtkConfigDialog*, std::string>*>(data);
    self->first->OnClick(self->second);
  }
  static gboolean Pressed(GtkWidget*, GdkEventButton* event, gpointer data) {
    // GDK sends an extra event for a double click besides the plain presses; dropping it keeps one
    // click for each press.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    Clicked(nullptr, data);
    return TRUE;
  }
  // The number in the edit, kept inside the range; the last value when
  // the text is no number.
  static int SpinValue(const DialogControl& c, GtkWidget* entry) {
    // With a range of 1 to 60, "12 " gives 12, "99" gives 60, and "12a" or an empty edit gives the
    // last value. A number too large for long comes back from strtol as the largest long and is
    // clamped as well.
    const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (end == text) return c.value;
    while (end && (*end == ' ' || *end == '\t')) ++end;
    if (end && *end) return c.value;
    return int(std::clamp<long>(v, c.minValue, c.maxValue));
  }
  void Step(const std::string& name, int delta) {
    DialogControl* c = model_ ? model_->Find(name) : nullptr;
    auto it = widgets_.find(name);
    if (!c || it == widgets_.end()) return;
    // Starts from the text in the edit, so a number typed but not yet read back counts: "7" steps
    // up to 8. At either end of the range the value stays put. The program's click handler is not
    // called.
    c->value = std::clamp(SpinValue(*c, it->second.inner) + delta, c->minValue, c->maxValue);
    gtk_entry_set_text(GTK_ENTRY(it->second.inner), std::to_string(c->value).c_str());
  }
  static void StepUp(GtkWidget*, gpointer data) {
    auto* self = static_cast<std::pair<GtkConfigDialog*, std::string>*>(data);
    self->first->Step(self->second, 1);
  }
  static void StepDown(GtkWidget*, gpointer data) {
    auto* self = static_cast<std::pair<GtkConfigDialog*, std::string>*>(data);
    self->first->Step(self->second, -1);
  }
  static gboolean DeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkConfigDialog*>(data);
    // Edits made since the last click are not read back here, so onClose_ finds the model as that
    // click left it. The closed mark is set after onClose_ returns.
    self->onClose_();
    self->model_->closed = true;
    if (self->loop_) g_main_loop_quit(self->loop_);
    return TRUE;  // destroyed by Run
  }
  static void HandCursor(GtkWidget* widget, gpointer) {
    GdkWindow* window = gtk_widget_get_window(widget);
    // A widget has no window before it is realized, and there is nothing to set a cursor on.
    if (!window) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), "pointer");
    gdk_window_set_cursor(window, cursor);
    // The window holds its own reference to the cursor. A theme without this cursor gives null,
    // which must not be unreferenced.
    if (cursor) g_object_unref(cursor);
  }
  static gboolean DrawFrame(GtkWidget* widget, cairo_t* cr, gpointer) {
    int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // Half-pixel offsets put the one-pixel line on pixel centres: at a width of 100 it runs from
    // 0.5 to 99.5 and fills columns 0 and 99 sharply instead of blurring over two.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
    return FALSE;
  }

  // The data behind the signal handlers, which hold bare pointers to it. Each pair has its own
  // allocation, so its address stays the same as the vector grows. It is kept until the next
  // Build, when the old window and its signals are gone.
  std::vector<std::unique_ptr<std::pair<GtkConfigDialog*, std::string>>> closures_;
  gpointer Closure(const std::string& name) {
    closures_.push_back(std::make_unique<std::pair<GtkConfigDialog*, std::string>>(this, name));
    return closures_.back().get();
  }

  void OnClick(const std::string& name) {
    if (updating_ || !model_) return;
    // Must come before the handler, which would otherwise decide on old values, and whose changes
    // the read would overwrite.
    ReadBack();
    onClick_(name);
    if (!window_) return;
    // The handler closed the dialog through the model: leave the loop, with no need to fill the
    // widgets again.
    if (model_->closed) {
      if (loop_) g_main_loop_quit(loop_);
      return;
    }
    // The handler may have changed captions, visibility or values, so the whole model is written
    // out again.
    Refresh();
  }

  // The user's changes into the model.
  void ReadBack() {
    if (notebook_) {
      // GTK knows the current page by widget, the model by name, so the page is looked up
      // backwards in pages_.
      GtkWidget* current =
          gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook_), gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook_)));
      for (const auto& [name, page] : pages_)
        if (page == current) model_->activePage = name;
    }
    for (auto& c : model_->controls) {
      auto it = widgets_.find(c.name);
      if (it == widgets_.end()) continue;
      GtkWidget* w = it->second.inner;
      // Just the kinds the user can change are read; for the others the model already holds the
      // truth.
      switch (c.kind) {
        case DialogControlKind::CheckBox:
          c.checked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
          break;
        case DialogControlKind::DropDown:
          // Reads -1 when no item is chosen, the same value that clears the choice in Refresh.
          c.itemIndex = gtk_combo_box_get_active(GTK_COMBO_BOX(w));
          break;
        case DialogControlKind::SpinEdit:
          c.value = SpinValue(c, w);
          break;
        default:
          break;
      }
    }
  }

  GtkWidget* MakeLabel(const DialogControl& c) {
    GtkWidget* label = gtk_label_new(DisplayCaption(c.caption).c_str());
    PangoAttrList* attrs = FontAttributes(c.font);
    gtk_label_set_attributes(GTK_LABEL(label), attrs);
    // The label keeps its own reference, so ours is dropped here.
    pango_attr_list_unref(attrs);
    gtk_label_set_xalign(GTK_LABEL(label), c.alignRight ? 1.0f : 0.0f);
    gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
    return label;
  }

  void Build() {
    // Leftovers of an earlier run are dropped first; their widgets were destroyed at the end of
    // that run.
    closures_.clear();
    widgets_.clear();
    pages_.clear();
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
    // The style goes to the whole screen, but its selectors name the class set on this window
    // below, so other windows keep their look.
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    // The dialog's font: the named family where fontconfig has it, else its
    // closest match (a sans-serif face).
    GtkSettings* settings = gtk_settings_get_default();
    // Pango reads this as a list of families followed by a size, for example "MS Sans
    // Serif,Liberation Sans,Arial,Sans 8", and takes the families in order.
    std::string font = model_->fontName + ",Liberation Sans,Arial,Sans " + std::to_string(model_->fontPoints);
    g_object_set(settings, "gtk-font-name", font.c_str(), nullptr);
    g_object_set(settings, "gtk-tooltip-timeout", model_->hintPauseMs, nullptr);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* win = GTK_WINDOW(window_);
    gtk_style_context_add_class(gtk_widget_get_style_context(window_), "imagesaver-config");
    gtk_window_set_title(win, model_->caption.c_str());
    gtk_window_set_resizable(win, FALSE);
    gtk_window_set_type_hint(win, GDK_WINDOW_TYPE_HINT_DIALOG);
        g_signal_connect(window_, "delete-event", G_CALLBACK(DeleteEvent), this);

    GtkWidget* form = gtk_fixed_new();
    gtk_widget_set_size_request(form, model_->clientWidth, model_->clientHeight);
    gtk_container_add(GTK_CONTAINER(window_), form);
    // The form is entered under a name of its own, where LayoutOf finds it for controls without a
    // parent.
    widgets_["#form"] = {form, form, nullptr, {}, -1};

    for (const DialogControl& c : model_->controls) {
      // Pages are made together with their page control below.
      if (c.kind == DialogControlKind::Page) continue;
      int dx = 0, dy = 0;
      GtkWidget* outer = nullptr;
      GtkWidget* inner = nullptr;
      switch (c.kind) {
        case DialogControlKind::Frame:
          outer = inner = gtk_drawing_area_new();
          g_signal_connect(inner, "draw", G_CALLBACK(DrawFrame), nullptr);
          break;
        case DialogControlKind::Label:
        case DialogControlKind::LinkLabel:
          inner = MakeLabel(c);
          outer = gtk_event_box_new();
          // A label has no window to receive button presses, so the event box catches them; kept
          // invisible, it paints no background of its own.
          gtk_event_box_set_visible_window(GTK_EVENT_BOX(outer), FALSE);
          gtk_container_add(GTK_CONTAINER(outer), inner);
          g_signal_connect(outer, "button-press-event", G_CALLBACK(Pressed), Closure(c.name));
          break;
        case DialogControlKind::Picture: {
          inner = gtk_image_new();
          outer = gtk_event_box_new();
          gtk_event_box_set_visible_window(GTK_EVENT_BOX(outer), FALSE);
          gtk_container_add(GTK_CONTAINER(outer), inner);
          g_signal_connect(outer, "button-press-event", G_CALLBACK(Pressed), Closure(c.name));
          break;
        }
        case DialogControlKind::PageControl: {
          outer = inner = notebook_ = gtk_notebook_new();
          // Fills pages_ with the layouts that later controls are put in.
          for (const DialogControl& p : model_->controls) {
            if (p.kind != DialogControlKind::Page || p.parent != c.name) continue;
            GtkWidget* page = gtk_fixed_new();
            gtk_notebook_append_page(GTK_NOTEBOOK(inner), page, gtk_label_new(DisplayCaption(p.caption).c_str()));
            pages_[p.name] = page;
            widgets_[p.name] = {page, page, inner, {}, -1};
          }
          break;
        }
        case DialogControlKind::GroupBox:
          // The frame stays empty: its controls go into the page's layout, shifted by the box's
          // position.
          outer = inner = gtk_frame_new(DisplayCaption(c.caption).c_str());
          break;
        case DialogControlKind::DropDown:
          outer = inner = gtk_combo_box_text_new();
          for (const std::string& item : c.items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(inner), item.c_str());
          break;
        case DialogControlKind::SpinEdit: {
          // An edit with a pair of small up/down arrows beside it.
          outer = gtk_grid_new();
          inner = gtk_entry_new();
          // An entry asks for room for many characters by default, which would push the control
          // past the model's width. It asks for one here and grows into what the arrows leave.
          gtk_entry_set_width_chars(GTK_ENTRY(inner), 1);
          gtk_widget_set_hexpand(inner, TRUE);
          gtk_grid_attach(GTK_GRID(outer), inner, 0, 0, 1, 2);
          GtkWidget* up = gtk_button_new();
          GtkWidget* down = gtk_button_new();
          for (GtkWidget* b : {up, down}) {
            GtkWidget* arrow = gtk_image_new_from_icon_name(b == up ? "pan-up-symbolic" : "pan-down-symbolic",
                                                            GTK_ICON_SIZE_MENU);
            gtk_image_set_pixel_size(GTK_IMAGE(arrow), 8);
            gtk_container_add(GTK_CONTAINER(b), arrow);
            gtk_style_context_add_class(gtk_widget_get_style_context(b), "updown");
            // The Tab key then moves from edit to edit without stopping at the arrows.
            gtk_widget_set_can_focus(b, FALSE);
          }
          gtk_grid_attach(GTK_GRID(outer), up, 1, 0, 1, 1);
          gtk_grid_attach(GTK_GRID(outer), down, 1, 1, 1, 1);
          g_signal_connect(up, "clicked", G_CALLBACK(StepUp), Closure(c.name));
          g_signal_connect(down, "clicked", G_CALLBACK(StepDown), Closure(c.name));
          break;
        }
        case DialogControlKind::CheckBox:
          outer = inner = gtk_check_button_new_with_label(DisplayCaption(c.caption).c_str());
          // This signal also fires when Refresh changes the check mark, which is what updating_
          // guards against.
          g_signal_connect(inner, "toggled", G_CALLBACK(Clicked), Closure(c.name));
          break;
        case DialogControlKind::TextView: {
          inner = gtk_text_view_new();
          gtk_text_view_set_editable(GTK_TEXT_VIEW(inner), FALSE);
          gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(inner), GTK_WRAP_NONE);
          gtk_text_view_set_left_margin(GTK_TEXT_VIEW(inner), 2);
          outer = gtk_scrolled_window_new(nullptr, nullptr);
          gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outer), GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
          gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(outer), GTK_SHADOW_IN);
          gtk_container_add(GTK_CONTAINER(outer), inner);
          break;
        }
        case DialogControlKind::Button:
          outer = inner = gtk_button_new_with_mnemonic(Mnemonic(c.caption).c_str());
          g_signal_connect(inner, "clicked", G_CALLBACK(Clicked), Closure(c.name));
          if (c.isDefault) {
            // GTK accepts a widget as the window's default only with this set, so it has to
            // precede gtk_window_set_default below.
            gtk_widget_set_can_default(inner, TRUE);
          }
          break;
        case DialogControlKind::Page:
          break;
      }
      // Looks the page up in pages_, so in the model a page control has to come before the
      // controls on its pages.
      GtkWidget* layout = LayoutOf(c, dx, dy);
      if (c.kind == DialogControlKind::TextView) {
        // Fills its page (the page's size is the notebook's less its tabs).
        const DialogControl* pc = model_->Find("PageControl1");
        // A page control of 400 by 300 gives a view of 392 by 266.
        gtk_widget_set_size_request(outer, pc ? pc->width - 8 : 100, pc ? pc->height - 34 : 100);
        gtk_widget_set_margin_start(outer, 3);
        gtk_widget_set_margin_top(outer, 3);
      } else if (c.width > 0 || c.height > 0) {
        // A size of -1 leaves that direction to the widget's natural size.
        gtk_widget_set_size_request(outer, c.width > 0 ? c.width : -1, c.height > 0 ? c.height : -1);
      }
      if (c.kind == DialogControlKind::Picture || c.kind == DialogControlKind::Label ||
          c.kind == DialogControlKind::LinkLabel) {
        // The cursor needs the widget's window, so it is set after the realize step has run.
        if (c.handCursor || c.kind == DialogControlKind::LinkLabel)
          g_signal_connect_after(outer, "realize", G_CALLBACK(HandCursor), nullptr);
      }
      if (c.kind == DialogControlKind::LinkLabel && !c.alignRight) {
        // The fallback fonts run wider than the bitmap "MS Sans Serif": keep
        // a link from touching the text that leads up to it.
        gtk_widget_set_margin_start(outer, 4);
      }
      gtk_fixed_put(GTK_FIXED(layout), outer, c.left + dx, c.top + dy);
      widgets_[c.name] = {outer, inner, layout, DisplayCaption(c.caption), c.top};
      if (c.isDefault) {
        gtk_window_set_default(win, inner);
      }
    }
    // Shows the form's contents but not the window; Refresh then hides what the model hides,
    // before Run brings the window up.
    gtk_widget_show_all(form);
  }

  // The model into the widgets.
  void Refresh() {
    // Setting a check mark below raises "toggled"; without this flag that would run the click
    // handler in the middle of the update.
    updating_ = true;
    for (const DialogControl& c : model_->controls) {
      auto it = widgets_.find(c.name);
      if (it == widgets_.end()) continue;
      Widgets& w = it->second;
      if (c.kind == DialogControlKind::Page) continue;
      gtk_widget_set_sensitive(w.outer, c.enabled);
      // A null text takes the tooltip away, where an earlier hint may have been set.
      gtk_widget_set_tooltip_text(w.outer, c.hint.empty() ? nullptr : c.hint.c_str());
      switch (c.kind) {
        case DialogControlKind::Label:
        case DialogControlKind::LinkLabel: {
          gtk_label_set_text(GTK_LABEL(w.inner), DisplayCaption(c.caption).c_str());
          PangoAttrList* attrs = FontAttributes(c.font);
          gtk_label_set_attributes(GTK_LABEL(w.inner), attrs);
          pango_attr_list_unref(attrs);
          // Before the widget is realized this is left to the handler that Build connected.
          if (c.handCursor && gtk_widget_get_realized(w.outer)) HandCursor(w.outer, nullptr);
          break;
        }
        case DialogControlKind::Picture:
          if (!c.picturePath.empty()) {
            // Stretched to exactly the control's size, without keeping the proportions. If the
            // file cannot be read, the picture shown before stays.
            GdkPixbuf* pixbuf =
                gdk_pixbuf_new_from_file_at_scale(c.picturePath.c_str(), c.width, c.height, FALSE, nullptr);
            if (pixbuf) {
              gtk_image_set_from_pixbuf(GTK_IMAGE(w.inner), pixbuf);
              g_object_unref(pixbuf);
            }
          }
          break;
        case DialogControlKind::CheckBox:
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w.inner), c.checked);
          break;
        case DialogControlKind::DropDown:
          gtk_combo_box_set_active(GTK_COMBO_BOX(w.inner), c.itemIndex);
          break;
        case DialogControlKind::SpinEdit:
          gtk_entry_set_text(GTK_ENTRY(w.inner), std::to_string(c.value).c_str());
          break;
        case DialogControlKind::TextView: {
          // GTK text buffers take UTF-8 only.
          std::string text = ToUtf8(c.text);
          gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(w.inner)), text.c_str(), -1);
          break;
        }
        default:
          break;
      }
      // Place: the caption switch may move; right-aligned labels keep
      // their right edge.
      int dx = 0, dy = 0;
      // Called for the offsets; the layout itself was stored by Build.
      LayoutOf(c, dx, dy);
      int left = c.left + dx;
      if (c.alignRight) {
        int minimum = 0, natural = 0;
        // Measured after the new caption and font are set, since both change the width. With a
        // right edge at 200 and a natural width of 60 the label starts at 140.
        gtk_widget_get_preferred_width(w.outer, &minimum, &natural);
        left = c.rightEdge + dx - natural;
      }
      gtk_fixed_move(GTK_FIXED(w.layout), w.outer, left, c.top + dy);
      gtk_widget_set_visible(w.outer, c.visible);
    }
    // Pages whose tab is hidden disappear unless they are the active one;
    // with no tab left the page control shows the active page alone.
    if (notebook_) {
      int visibleTabs = 0;
      for (const DialogControl& c : model_->controls) {
        if (c.kind != DialogControlKind::Page) continue;
        GtkWidget* page = pages_[c.name];
        // The active page stays visible even when its tab is hidden, or the page control would
        // have nothing to show.
        gtk_widget_set_visible(page, c.tabVisible || c.name == model_->activePage);
        if (c.tabVisible) ++visibleTabs;
      }
      gtk_notebook_set_show_tabs(GTK_NOTEBOOK(notebook_), visibleTabs > 0);
      // Comes after the visibility above, because GTK does not switch to a page whose widget is
      // hidden. A name that matches no page leaves the current one.
      auto active = pages_.find(model_->activePage);
      if (active != pages_.end())
        gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook_),
                                      gtk_notebook_page_num(GTK_NOTEBOOK(notebook_), active->second));
    }
    updating_ = false;
  }
};

}  // namespace

// The service owns this one object, which serves run after run; that is why Build starts by
// clearing the maps.
void InstallConfigDialog() { Service<ConfigDialog>::Install(std::make_unique<GtkConfigDialog>()); }

}  // namespace platform::linuxos
