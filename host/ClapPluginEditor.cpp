/*
 * Implements the CLAP gui extension for one plugin instance. A table of C callbacks routes each
 * host call through the instance's adapter to its ClapPluginEditor, which converts between the
 * host's device pixels and the model's logical editor size through one effective scale. A
 * process-wide set of replaceable services supplies the window API, window creation, product
 * editor creation and the desktop scale. The editor is created first, takes scale and size calls,
 * and opens its native window and product editor only in setParent. Until that window exists, size
 * requests are written into the model's settings; afterwards they go to the window.
 */
#include "host/ClapPluginEditor.h"

#include "base/Check.h"
#include "framework/GenericPlugin.h"
#include "framework/GenericPluginSettings.h"
#include "host/ClapPluginAdapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The editor's size when the model describes none (a product without layouts).
constexpr gui::Point kFallbackSize{850.0f, 524.0f};
// Scales at or below this count as "not set".
constexpr float kNoScale = 1.1920929e-7f;

// --- the real services; a build without a window layer or product editor says so here, so the module
// still links and simply offers no editor (or an empty window).
const char* realWindowApi() noexcept {
#if VIREO_NO_NATIVE_WINDOW
    // An empty API makes offeredFor, apiSupported and guiGetPreferredApi all refuse, so no editor
    // can ever be created in such a build.
    return "";
#else
    return gui::nativeWindowApi();
#endif
}

std::unique_ptr<gui::NativeEditorWindow> realCreateWindow(const gui::NativeWindowParams& params) {
#if VIREO_NO_NATIVE_WINDOW
    (void)params;
    // A null window makes setParent return false, so the host gets no embedded editor.
    return nullptr;
#else
    return gui::createNativeWindow(params);
#endif
}

#if !VIREO_NO_PLUGIN_INTERFACE
// The product's window (editor/) behind the embedding's small view of it.
class RealProductEditor final : public ClapPluginEditor::ProductEditor {
public:
    // Takes ownership of the product's interface; close is forwarded and the interface is deleted
    // with this object.
    explicit RealProductEditor(std::unique_ptr<GenericPluginInterface> editor) : editor_(std::move(editor)) {}
    void close() override { editor_->close(); }

private:
    std::unique_ptr<GenericPluginInterface> editor_;
};

std::unique_ptr<ClapPluginEditor::ProductEditor>
realCreateInterface(GenericPlugin& model, gui::UserInterface& ui,
                    GenericPluginInterface::InterfaceListener* l) {
    // When the product builds no interface this returns null, and setParent still keeps the window
    // open without a product editor.
    std::unique_ptr<GenericPluginInterface> editor = createPluginInterface(model, ui, l);
    if (!editor) return nullptr;
    return std::make_unique<RealProductEditor>(std::move(editor));
}
#endif

// The monitors are not listed from here: the window layer takes the desktop's own scale once it exists
// (the window's scale then rules), so before that the size is reported at scale 1.
float realDesktopScale() {
    // Zero means "unknown" to effectiveScale, which then falls back to 1 when no window, fixed or
    // host scale applies.
    return 0.0f;
}

// The initialiser order must follow the Services fields: windowApi, createWindow, createInterface,
// desktopScale.
const ClapPluginEditor::Services kRealServices = {realWindowApi, realCreateWindow,
#if VIREO_NO_PLUGIN_INTERFACE
                                                  nullptr,
#else
                                                  realCreateInterface,
#endif
                                                  realDesktopScale};

// Shared by every editor in the process; setServices swaps it, and it is never left null.
const ClapPluginEditor::Services* gServices = &kRealServices;

// --- the model's editor size: the current layout, or the free size

const EditorLayoutInfo* layoutsOf(const GenericPlugin& model) {
    const GenericPlugin::Settings* s = model.settings();
    // No settings means no layouts, which callers read as "use the fallback size" and "not
    // resizable".
    return s != nullptr ? &s->layouts() : nullptr;
}

// The layout nearest below a size (logical), or the smallest when none fits.
int layoutFitting(const EditorLayoutInfo& layouts, gui::Point size) {
    // The 0.5 tolerance absorbs rounding from device-to-logical conversion. For example, with
    // layouts 720x465 and 1200x740, a size of 1199.6x740 still selects 1200x740, while 1000x700
    // selects 720x465. On equal areas the strict comparison keeps the earlier index.
    int best = -1;
    for (int i = 0; i < layouts.layoutCount(); ++i) {
        const auto& l = layouts.sizes[size_t(i)];
        if (float(l.width) <= size.x + 0.5f && float(l.height) <= size.y + 0.5f &&
            (best < 0 ||
             l.width * l.height > layouts.sizes[size_t(best)].width * layouts.sizes[size_t(best)].height))
            best = i;
    }
    if (best >= 0) return best;
    // Reached when no layout fits, e.g. 500x300; the smallest area wins. With no layouts at all
    // this returns 0, so callers check layoutCount first.
    int smallest = 0;
    for (int i = 1; i < layouts.layoutCount(); ++i)
        if (layouts.sizes[size_t(i)].width * layouts.sizes[size_t(i)].height <
            layouts.sizes[size_t(smallest)].width * layouts.sizes[size_t(smallest)].height)
            smallest = i;
    return smallest;
}

// A logical size the model can take: clamped to the free-size range, or the fitting layout.
gui::Point constrainSize(const GenericPlugin& model, gui::Point size) {
    const EditorLayoutInfo* layouts = layoutsOf(model);
    // Without settings the requested size is ignored entirely.
    if (layouts == nullptr) return kFallbackSize;
    if (layouts->freeSizing)
        return {std::clamp(size.x, float(layouts->minWidth), float(GenericPlugin::Settings::kMaxWidth)),
                std::clamp(size.y, float(layouts->minHeight), float(GenericPlugin::Settings::kMaxHeight))};
    // Fixed sizing with an empty layout list cannot choose anything, so the fallback size is used.
    if (layouts->layoutCount() == 0) return kFallbackSize;
    const auto& l = layouts->sizes[size_t(layoutFitting(*layouts, size))];
    return {float(l.width), float(l.height)};
}

// Keeps a logical size for the next opening: the free size, or the fitting layout.
void storeSize(GenericPlugin& model, gui::Point size) {
    GenericPlugin::Settings* s = model.settings();
    if (s == nullptr) return;
    const EditorLayoutInfo& layouts = s->layouts();
    // The begin and end calls bracket the writes as one change.
    s->beginChanges();
    if (layouts.freeSizing) {
        // The size is clamped before storing, so the stored width and height are always in range;
        // it is then rounded to the nearest integer.
        const gui::Point c = constrainSize(model, size);
        s->interfaceLayout.assign(GenericPlugin::Settings::kFreeSizeLayout);
        s->interfaceWidth.assign(int32_t(std::lround(c.x)));
        s->interfaceHeight.assign(int32_t(std::lround(c.y)));
    } else if (layouts.layoutCount() > 0) {
        // Fixed layouts store only the index; the free-size width and height stay as they were.
        s->interfaceLayout.assign(layoutFitting(layouts, size));
    }
    s->endChanges();
}

uint32_t toDevice(float logical, float scale) noexcept {
    // The value is computed in double so large values do not lose range; it is truncated and
    // clamped to the uint32 range. For example, at scale 1.25, 465 becomes 581.25 and is reported
    // as 581.
    const double v = double(logical) * double(scale);
    return v <= 0.0 ? 0u : v >= 4294967295.0 ? 4294967295u : uint32_t(v);
}

// --- the extension record

ClapPluginEditor* editorOf(const clap_plugin_t* plugin) noexcept {
    // A missing adapter yields a null editor, so every callback below then returns false.
    ClapPluginAdapter* a = ClapPluginAdapter::from(plugin);
    return a != nullptr ? a->editor() : nullptr;
}

bool CLAP_ABI guiIsApiSupported(const clap_plugin_t*, const char* api, bool floating) {
    return ClapPluginEditor::apiSupported(api, floating);
}
bool CLAP_ABI guiGetPreferredApi(const clap_plugin_t*, const char** api, bool* floating) {
    // Reports only the embedded kind, matching apiSupported, which refuses floating windows.
    const char* ours = ClapPluginEditor::services().windowApi();
    if (api == nullptr || floating == nullptr || ours == nullptr || ours[0] == '\0') return false;
    *api = ours;
    *floating = false;
    return true;
}
bool CLAP_ABI guiCreate(const clap_plugin_t* plugin, const char* api, bool floating) {
    ClapPluginAdapter* a = ClapPluginAdapter::from(plugin);
    // The adapter owns the editor; creation and destruction go through it so that editorOf finds
    // the same object.
    return a != nullptr && a->createEditor(api, floating);
}
void CLAP_ABI guiDestroy(const clap_plugin_t* plugin) {
    if (ClapPluginAdapter* a = ClapPluginAdapter::from(plugin)) a->destroyEditor();
}
bool CLAP_ABI guiSetScale(const clap_plugin_t* plugin, double scale) {
    ClapPluginEditor* e = editorOf(plugin);
    return e != nullptr && e->setScale(scale);
}
bool CLAP_ABI guiGetSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    ClapPluginEditor* e = editorOf(plugin);
    return e != nullptr && e->getSize(width, height);
}
bool CLAP_ABI guiCanResize(const clap_plugin_t* plugin) {
    ClapPluginAdapter* a = ClapPluginAdapter::from(plugin);
    // Resizing is reported only for free sizing; a product with several fixed layouts still
    // reports false here.
    const EditorLayoutInfo* layouts =
        a != nullptr && a->model() != nullptr ? layoutsOf(*a->model()) : nullptr;
    return layouts != nullptr && layouts->freeSizing;
}
// No resize hints are given.
bool CLAP_ABI guiGetResizeHints(const clap_plugin_t*, clap_gui_resize_hints_t*) {
    return false;
}
bool CLAP_ABI guiAdjustSize(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height) {
    ClapPluginEditor* e = editorOf(plugin);
    return e != nullptr && e->adjustSize(width, height);
}
bool CLAP_ABI guiSetSize(const clap_plugin_t* plugin, uint32_t width, uint32_t height) {
    ClapPluginEditor* e = editorOf(plugin);
    return e != nullptr && e->setSize(width, height);
}
bool CLAP_ABI guiSetParent(const clap_plugin_t* plugin, const clap_window_t* window) {
    ClapPluginEditor* e = editorOf(plugin);
    return e != nullptr && e->setParent(window);
}
// Transient windows are refused, consistent with never accepting floating editors.
bool CLAP_ABI guiSetTransient(const clap_plugin_t*, const clap_window_t*) {
    return false;
}
void CLAP_ABI guiSuggestTitle(const clap_plugin_t*, const char*) {}
bool CLAP_ABI guiShow(const clap_plugin_t* plugin) {
    ClapPluginEditor* e = editorOf(plugin);
    return e != nullptr && e->show();
}
bool CLAP_ABI guiHide(const clap_plugin_t* plugin) {
    ClapPluginEditor* e = editorOf(plugin);
    return e != nullptr && e->hide();
}

// The aggregate follows the member order of clap_plugin_gui_t.
const clap_plugin_gui_t kGui = {
    guiIsApiSupported, guiGetPreferredApi, guiCreate,         guiDestroy,    guiSetScale,
    guiGetSize,        guiCanResize,       guiGetResizeHints, guiAdjustSize, guiSetSize,
    guiSetParent,      guiSetTransient,    guiSuggestTitle,   guiShow,       guiHide};

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Class-wide

const ClapPluginEditor::Services& ClapPluginEditor::services() noexcept {
    return *gServices;
}

void ClapPluginEditor::setServices(const Services* services) noexcept {
    // Null restores the built-in services, so services() can always dereference the pointer.
    gServices = services != nullptr ? services : &kRealServices;
}

float ClapPluginEditor::scaleStep(double s) noexcept {
    // The thresholds are exclusive: 1.2 gives 1.0, 1.21 gives 1.25, and 1.45 gives 1.5. Anything
    // at or below 1.2, including values under 1, gives 1.0.
    if (s > 2.6) return 3.0f;
    if (s > 2.4) return 2.5f;
    if (s > 2.2) return 2.25f;
    if (s > 1.8) return 2.0f;
    if (s > 1.6) return 1.75f;
    if (s > 1.4) return 1.5f;
    if (s > 1.2) return 1.25f;
    return 1.0f;
}

bool ClapPluginEditor::offeredFor(const GenericPlugin& model) noexcept {
    const char* api = services().windowApi();
    // This checks only the API string, not whether createWindow can succeed.
    return model.hasEditor() && api != nullptr && api[0] != '\0';
}

bool ClapPluginEditor::apiSupported(const char* api, bool floating) noexcept {
    const char* ours = services().windowApi();
    // The API must match exactly, and a floating request is always refused.
    return !floating && api != nullptr && ours != nullptr && ours[0] != '\0' && std::strcmp(api, ours) == 0;
}

const clap_plugin_gui_t* ClapPluginEditor::extension() noexcept {
    return &kGui;
}

// ---------------------------------------------------------------------------------------------------------
// Lifecycle

std::unique_ptr<ClapPluginEditor> ClapPluginEditor::create(GenericPlugin& model, const Host& host,
                                                           const char* api, bool floating) {
    VIREO_MAIN_THREAD();
    // A null host handle is refused because every later host call passes it.
    if (!apiSupported(api, floating) || host.host == nullptr) return nullptr;
    // Without the host's timers nothing would ever draw or take input.
    if (host.timers == nullptr || host.timers->register_timer == nullptr ||
        host.timers->unregister_timer == nullptr)
        return nullptr;
    // The constructor is private, so make_unique cannot be used.
    return std::unique_ptr<ClapPluginEditor>(new ClapPluginEditor(model, host));
}

ClapPluginEditor::ClapPluginEditor(GenericPlugin& model, const Host& host)
    : model_(model), host_(host), runLoop_(std::make_unique<ClapRunLoop>(host.host, host.timers, host.fds)) {
    // Incomplete host extensions are dropped here, so later code only needs to test the extension
    // pointer for null.
    if (host_.gui != nullptr && host_.gui->request_resize == nullptr) host_.gui = nullptr;
    if (host_.contextMenu != nullptr &&
        (host_.contextMenu->can_popup == nullptr || host_.contextMenu->popup == nullptr))
        host_.contextMenu = nullptr;
}

ClapPluginEditor::~ClapPluginEditor() {
    VIREO_MAIN_THREAD();
    // The product editor is told to close before it is deleted, and both happen while its window
    // still exists.
    if (productEditor_) {
        productEditor_->close();
        productEditor_.reset();
    }
    // The window goes before the run loop: it takes back its own timers and descriptor on the way out.
    window_.reset();
    runLoop_.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Scale and size

double ClapPluginEditor::fixedScale() const noexcept {
    const GenericPlugin::SharedSettings* shared = model_.sharedSettings();
    // Without shared settings there is no fixed scale.
    return shared != nullptr ? shared->editorScaleOverride() : 0.0;
}

float ClapPluginEditor::effectiveScale() const noexcept {
    // Once a window is open, its own scale wins whenever it is set; the remaining sources are used
    // only before that or while the window reports none.
    if (window_) {
        const float s = window_->scale();
        if (s > kNoScale) return s;
    }
    if (const double fixed = fixedScale(); fixed > 0.0) return float(fixed);
    if (hostScale_ > kNoScale) return hostScale_;
    const float desktop = services().desktopScale != nullptr ? services().desktopScale() : 0.0f;
    // For example, with no window, no fixed scale and no host scale, the real desktop scale is 0,
    // so this returns 1.
    return desktop > kNoScale ? scaleStep(desktop) : 1.0f;
}

gui::Point ClapPluginEditor::logicalSize() const {
    const GenericPlugin::Settings* s = model_.settings();
    if (s == nullptr) return kFallbackSize;
    const EditorLayoutInfo& layouts = s->layouts();
    const int layout = s->interfaceLayout.value();
    // kFreeSizeLayout marks the free size, which is kept in its own width and height settings.
    if (layout == GenericPlugin::Settings::kFreeSizeLayout)
        return {float(s->interfaceWidth.value()), float(s->interfaceHeight.value())};
    // An index outside the current layouts, such as one stored before the layouts changed, falls
    // back rather than indexing out of range.
    if (layout < 0 || layout >= layouts.layoutCount()) return kFallbackSize;
    const auto& l = layouts.sizes[size_t(layout)];
    return {float(l.width), float(l.height)};
}

bool ClapPluginEditor::setScale(double scale) {
    VIREO_MAIN_THREAD();
    // While a user scale is fixed, host scales are refused and hostScale_ is left as it was.
    if (fixedScale() > 0.0) return false;
    // The negated form also rejects NaN, because both comparisons are then false.
    if (!(scale >= kMinHostScale && scale <= kMaxHostScale)) {
        // Not a scale this host means: forget any earlier one.
        hostScale_ = 0.0f;
        return false;
    }
    // The step is stored and applied even when the call then returns false. For example, a host
    // scale of 1.3 stores 1.25 and returns false, while 1.5 stores 1.5 and returns true.
    hostScale_ = scaleStep(scale);
    if (window_) window_->setScale(hostScale_);
    return std::fabs(double(hostScale_) - scale) <= 0.01;
}

bool ClapPluginEditor::getSize(uint32_t* width, uint32_t* height) const {
    VIREO_MAIN_THREAD();
    if (width == nullptr || height == nullptr) return false;
    // The size comes from the stored settings, not from an open window.
    const gui::Point size = logicalSize();
    const float scale = effectiveScale();
    *width = toDevice(size.x, scale);
    *height = toDevice(size.y, scale);
    return true;
}

bool ClapPluginEditor::adjustSize(uint32_t* width, uint32_t* height) const {
    VIREO_MAIN_THREAD();
    if (width == nullptr || height == nullptr) return false;
    const float scale = effectiveScale();
    // The request is taken back to logical pixels, fitted, rounded to whole logical pixels, then
    // converted again. For example, at scale 1.25 a request of 1000x700 becomes 800x560 logical;
    // if that fits, it converts back to 1000x700 and the call returns true. Otherwise the host
    // receives the adjusted values and false.
    const gui::Point wanted{float(double(*width) / scale), float(double(*height) / scale)};
    const gui::Point fitted = constrainSize(model_, wanted);
    const uint32_t w = toDevice(float(std::lround(fitted.x)), scale);
    const uint32_t h = toDevice(float(std::lround(fitted.y)), scale);
    const bool same = w == *width && h == *height;
    *width = w;
    *height = h;
    return same;
}

bool ClapPluginEditor::setSize(uint32_t width, uint32_t height) {
    VIREO_MAIN_THREAD();
    const float scale = effectiveScale();
    const gui::Point size{float(double(width) / scale), float(double(height) / scale)};
    // With a window open, the fitted size goes to the window; before that, storeSize keeps it for
    // the next opening.
    if (window_)
        window_->setLogicalSize(constrainSize(model_, size));
    else
        storeSize(model_, size);
    // This always reports success, even when the size was clamped or snapped to a layout.
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Window

bool ClapPluginEditor::setParent(const clap_window_t* window) {
    VIREO_MAIN_THREAD();
    // Only our own window API is accepted.
    if (window == nullptr || !apiSupported(window->api, false)) return false;
    // An X11 id is an unsigned long; the other systems pass a pointer (an HWND is wider than a Windows long).
    const std::uintptr_t parent = std::strcmp(window->api, CLAP_WINDOW_API_X11) == 0
                                      ? std::uintptr_t(window->x11)
                                      : reinterpret_cast<std::uintptr_t>(window->ptr);
    // A zero handle is refused.
    if (parent == 0) return false;
    // An existing window is only re-parented; no second product editor is created.
    if (window_) return window_->setParent(parent);

    gui::NativeWindowParams params;
    params.parent = parent;
    params.size = logicalSize();
    // A fixed scale comes first, then the host's step. Zero means none was given, and the window
    // layer then uses the desktop's scale.
    if (const double fixed = fixedScale(); fixed > 0.0)
        params.scale = float(fixed);
    else
        params.scale = hostScale_ > kNoScale ? hostScale_ : 0.0f;
    // The window registers its timers and descriptor on this run loop, which is why the destructor
    // resets the window before the run loop.
    params.runLoop = runLoop_.get();
    try {
        window_ = services().createWindow(params);
        if (!window_) return false;
        if (services().createInterface != nullptr)
            productEditor_ = services().createInterface(model_, window_->userInterface(), this);
    } catch (...) {
        // A product editor that cannot be built leaves no half-open window behind.
        productEditor_.reset();
        window_.reset();
        return false;
    }
    return true;
}

bool ClapPluginEditor::show() {
    VIREO_MAIN_THREAD();
    // Without a window, show and hide report failure.
    return window_ != nullptr && window_->show();
}

bool ClapPluginEditor::hide() {
    VIREO_MAIN_THREAD();
    return window_ != nullptr && window_->hide();
}

// ---------------------------------------------------------------------------------------------------------
// Requests to the host

bool ClapPluginEditor::requestResize(int width, int height) {
    VIREO_MAIN_THREAD();
    // Width and height are logical and must be positive; they are sent to the host in device
    // pixels at the effective scale.
    if (!window_ || host_.gui == nullptr || width <= 0 || height <= 0) return false;
    const float scale = effectiveScale();
    return host_.gui->request_resize(host_.host, toDevice(float(width), scale),
                                     toDevice(float(height), scale));
}

bool ClapPluginEditor::showParameterContextMenu(int index, float x, float y) {
    VIREO_MAIN_THREAD();
    // can_popup is asked before anything else is built; the parameter index is used directly as
    // the clap_id.
    if (host_.contextMenu == nullptr || index < 0 || !host_.contextMenu->can_popup(host_.host)) return false;
    // The target is zero-initialised so that any fields not set below stay zero.
    clap_context_menu_target_t target{};
    target.kind = CLAP_CONTEXT_MENU_TARGET_KIND_PARAM;
    target.id = clap_id(index);
    // The point is scaled to device pixels and truncated toward zero by the int32 cast.
    const float scale = window_ ? window_->scale() : effectiveScale();
    return host_.contextMenu->popup(host_.host, &target, 0, int32_t(x * scale), int32_t(y * scale));
}
