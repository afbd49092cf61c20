#pragma once
// The CLAP gui extension of one instance: embeds the product's editor as a child of a host window.
// Created by the host's gui.create, it owns the run loop over the host's timer and descriptor services,
// the platform window (once the host gives a parent) and the product's editor in it, converts between the
// host's device pixels and the editor's logical size through the effective scale, and carries the
// editor's requests to the host (resize, a parameter's context menu).
//
// Sizes: "logical" sizes are the editor's own pixels (the layouts 720 x 465 ... 1200 x 740); the host
// speaks device pixels (logical x scale, truncated).
//
// Thread: main (the host's main thread, which is the editor thread), for every operation.

#include "editor/GenericPluginInterface.h"
#include "gui/Geometry.h"
#include "gui/NativeInterface.h"
#include "host/ClapApi.h"
#include "host/ClapRunLoop.h"

#include <cstdint>
#include <memory>

class GenericPlugin;

class ClapPluginEditor final : public GenericPluginInterface::InterfaceListener {
public:
    // The product's editor as the embedding holds it: told to close, then deleted.
    class ProductEditor {
    public:
        virtual ~ProductEditor() = default;
        virtual void close() = 0;
    };

    // How the embedding reaches the window layer and the product's editor. Tests replace it to check the
    // rules without a display.
    struct Services {
        // The window system's embedding API ("x11", "win32"), "" when there is none.
        const char* (*windowApi)() noexcept;
        std::unique_ptr<gui::NativeEditorWindow> (*createWindow)(const gui::NativeWindowParams&);
        // Null when the build carries no product editor: the window then opens empty.
        std::unique_ptr<ProductEditor> (*createInterface)(GenericPlugin&, gui::UserInterface&,
                                                          InterfaceListener*);
        // The smallest scale factor among the monitors, 0 when they cannot be listed.
        float (*desktopScale)();
    };
    static const Services& services() noexcept;
    // Null restores the real services.
    static void setServices(const Services* services) noexcept;

    // The host services the editor uses, from the host's extensions (null when absent).
    struct Host {
        const clap_host_t* host = nullptr;
        const clap_host_gui_t* gui = nullptr;
        const clap_host_context_menu_t* contextMenu = nullptr;
        const clap_host_timer_support_t* timers = nullptr;
        const clap_host_posix_fd_support_t* fds = nullptr;
    };

    // Host scales outside this range are taken as "no scale given" (early hosts passed 100 for 1.0).
    static constexpr double kMinHostScale = 0.5;
    static constexpr double kMaxHostScale = 4.0;

    // The supported scale step of a requested scale: 3 above 2.6, 2.5 above 2.4, 2.25 above 2.2, 2 above
    // 1.8, 1.75 above 1.6, 1.5 above 1.4, 1.25 above 1.2, else 1.
    static float scaleStep(double requested) noexcept;
    // Whether the gui extension is offered for this model: the product has an editor and the system a
    // window layer.
    static bool offeredFor(const GenericPlugin& model) noexcept;
    // Whether an editor of this API and kind can be created here: the window layer's API, never floating.
    static bool apiSupported(const char* api, bool floating) noexcept;
    // The extension record handed to the host (calls reach the adapter's editor).
    static const clap_plugin_gui_t* extension() noexcept;

    // Null when the API is not ours, floating is asked for, or the host offers no timers (an editor
    // cannot run without them).
    static std::unique_ptr<ClapPluginEditor> create(GenericPlugin& model, const Host& host, const char* api,
                                                    bool floating);
    // The product editor is told to close and deleted, then the window, then the run loop.
    ~ClapPluginEditor() override;
    ClapPluginEditor(const ClapPluginEditor&) = delete;
    ClapPluginEditor& operator=(const ClapPluginEditor&) = delete;

    // --- the gui extension's operations (sizes in device pixels)
    // False while the user's fixed scale is in force, for a scale outside 0.5..4 (forgotten), and when the
    // stored step lies more than 0.01 from the request.
    bool setScale(double scale);
    bool getSize(uint32_t* width, uint32_t* height) const;
    bool adjustSize(uint32_t* width, uint32_t* height) const;
    bool setSize(uint32_t width, uint32_t height);
    // Creates the window and the product editor in the host's window, or moves an existing window.
    bool setParent(const clap_window_t* window);
    bool show();
    bool hide();

    // The scale that converts logical to device pixels: the open window's, else the user's fixed one,
    // else the host's step, else the desktop's step (1 when unknown).
    float effectiveScale() const noexcept;
    // The host's scale as stored (a step), 0 when none was given.
    float hostScale() const noexcept { return hostScale_; }
    // The editor's logical size (the current layout).
    gui::Point logicalSize() const;
    bool isOpen() const noexcept { return window_ != nullptr; }
    gui::NativeEditorWindow* window() const noexcept { return window_.get(); }
    ProductEditor* productEditor() const noexcept { return productEditor_.get(); }
    ClapRunLoop& runLoop() noexcept { return *runLoop_; }

    // --- GenericPluginInterface::InterfaceListener (logical sizes and points)
    bool requestResize(int width, int height) override;
    bool showParameterContextMenu(int index, float x, float y) override;

private:
    ClapPluginEditor(GenericPlugin& model, const Host& host);
    // The user's fixed scale ("RetinaEnabled"), 0 when none.
    double fixedScale() const noexcept;

    GenericPlugin& model_;
    Host host_;
    std::unique_ptr<ClapRunLoop> runLoop_;
    float hostScale_ = 0.0f;
    std::unique_ptr<gui::NativeEditorWindow> window_;
    std::unique_ptr<ProductEditor> productEditor_;
};
