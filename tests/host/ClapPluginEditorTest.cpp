// The gui extension's rules (scale steps, sizes, the user's fixed scale, the host's services), checked
// on the product's instance with a stand-in window layer, so no display is needed.

#include "host/ClapPluginEditor.h"
#include "framework/GenericPluginSettings.h"
#include "host/ClapDescriptors.h"
#include "host/ClapPluginAdapter.h"
#include "tests/gui/FakePlatform.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What the stand-in window layer saw, in order.
struct Journal {
    // Ordered log of the strings pushed by the window, the product editor and the window's timer;
    // one test compares it whole, so the order of those pushes is part of what is checked.
    std::vector<std::string> events;
    // Raised in the window's constructor and lowered in its destructor, so it reads zero once
    // every window made by the plug-in is gone.
    int windowsAlive = 0;
    // Overwritten by the window factory on each creation, so it holds the parameters of the most
    // recent window only.
    gui::NativeWindowParams lastParams;
    std::string api = "x11";
    // Reported by the services' last function; 1.45 rounds to the 1.5 step, so the editor opens at
    // 1275x786 before the host sets any scale.
    float desktopScale = 0.0f;
    bool withInterface = true;
    // Captured by the editor factory; tests call requestResize and showParameterContextMenu
    // through it to act as the product editor talking to the host.
    GenericPluginInterface::InterfaceListener* listener = nullptr;
};
// The service functions capture nothing, so they reach the current test's Journal through this
// pointer; SetUp points it at the fixture's member and TearDown clears it, so every window or
// editor must be gone before TearDown ends.
Journal* journal = nullptr;

class StandInWindow final : public gui::NativeEditorWindow {
public:
    // A scale of zero or less becomes 1.0; the 16 ms timer goes on the run loop handed in the
    // params, which is how the window's timer ends up registered with the host.
    explicit StandInWindow(const gui::NativeWindowParams& p)
        : parent_(p.parent), scale_(p.scale > 0.0f ? p.scale : 1.0f), size_(p.size), runLoop_(p.runLoop) {
        ++journal->windowsAlive;
        journal->events.push_back("window");
        // A window layer watches its display connection and ticks on a timer.
        timer_ = runLoop_->addTimer(16, [] { journal->events.push_back("tick"); });
    }
    // The timer is removed before the count drops, so a test that sees zero windows also sees the
    // host's timer list emptied.
    ~StandInWindow() override {
        runLoop_->removeTimer(timer_);
        --journal->windowsAlive;
        journal->events.push_back("~window");
    }
    // Never used by the embedding itself: it is only handed on to the product editor.
    gui::UserInterface& userInterface() override { return fake_.ui; }
    // The first parent arrives through the creation params, so only a later set_parent reaches
    // here; the expected log holds "reparent 99" but never "reparent 4242".
    bool setParent(std::uintptr_t parent) override {
        parent_ = parent;
        journal->events.push_back("reparent " + std::to_string(parent));
        return true;
    }
    // Both always succeed, so the gui's show and hide results depend only on whether a window
    // exists.
    bool show() override { return true; }
    bool hide() override { return true; }
    float scale() const override { return scale_; }
    void setScale(float s) override { scale_ = s; }
    void setLogicalSize(gui::Point size) override { size_ = size; }
    gui::Point logicalSize() const override { return size_; }
    std::uintptr_t nativeHandle() const override { return 77; }

    // The window's interface object, handed to the product editor through userInterface().
    guitest::FakeWindow fake_;
    std::uintptr_t parent_;
    float scale_;
    // Read directly by the resize test to see the logical size that set_size gave the open window.
    gui::Point size_;
    gui::RunLoop* runLoop_;
    // Minus one until the constructor stores the id returned by addTimer.
    int timer_ = -1;
};

// Logs close and destruction; the expected order "close", "~editor", "~window" shows the product
// editor is closed and destroyed before its window.
class StandInEditor final : public ClapPluginEditor::ProductEditor {
public:
    ~StandInEditor() override { journal->events.push_back("~editor"); }
    void close() override { journal->events.push_back("close"); }
};

// Four functions in order: the window system's name, the window factory, the product editor
// factory and the desktop scale; SetUp installs them before any instance is loaded.
const ClapPluginEditor::Services kStandIn = {
    []() noexcept -> const char* { return journal->api.c_str(); },
    [](const gui::NativeWindowParams& p) -> std::unique_ptr<gui::NativeEditorWindow> {
        // Copied before the window is built, so a failing construction would still leave the
        // requested params visible.
        journal->lastParams = p;
        return std::make_unique<StandInWindow>(p);
    },
    [](GenericPlugin&, gui::UserInterface&,
       GenericPluginInterface::InterfaceListener* l) -> std::unique_ptr<ClapPluginEditor::ProductEditor> {
        // Saved so tests can later call back into the embedding as if they were the product
        // editor.
        journal->listener = l;
        journal->events.push_back("editor");
        return std::make_unique<StandInEditor>();
    },
    []() { return journal->desktopScale; }};

// A host with switchable gui, timer, descriptor and context-menu services.
struct GuiHost {
    // Each offer flag, when false, makes get_extension answer null for that extension; canPopup is
    // what the menu's can_popup reports.
    bool offerTimers = true, offerFds = true, offerGui = true, offerMenu = true, canPopup = true;
    // host_data is set to this, so every callback recovers the GuiHost from it; the object must
    // not move once built.
    clap_host_t host{};
    clap_host_gui_t gui{};
    clap_host_timer_support_t timers{};
    clap_host_posix_fd_support_t fds{};
    clap_host_context_menu_t menu{};
    // Host timer id to period; register adds an entry and unregister erases it, so an empty map
    // proves every timer was unregistered.
    std::map<clap_id, uint32_t> liveTimers;
    std::map<int, uint32_t> liveFds;
    // Ids start at 1 and only grow, so an unregistered id is never handed out again.
    clap_id nextTimer = 1;
    // Every request is recorded, including those answered with acceptResize false.
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;
    bool acceptResize = true;
    // One entry per popup call, in the order the comment names, with the target's kind and id cast
    // to int32.
    std::vector<std::vector<int32_t>> popups; // kind, id, screen, x, y

    GuiHost() {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = host.vendor = host.url = host.version = "gui test";
        // Ids are compared by content with strcmp, so any copy of the extension string matches.
        host.get_extension = [](const clap_host_t* h, const char* id) -> const void* {
            auto* s = static_cast<GuiHost*>(h->host_data);
            if (!std::strcmp(id, CLAP_EXT_GUI)) return s->offerGui ? &s->gui : nullptr;
            if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return s->offerTimers ? &s->timers : nullptr;
            if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return s->offerFds ? &s->fds : nullptr;
            if (!std::strcmp(id, CLAP_EXT_CONTEXT_MENU)) return s->offerMenu ? &s->menu : nullptr;
            return nullptr;
        };
        // The three requests are accepted and ignored; nothing in these tests checks them.
        host.request_restart = host.request_process = host.request_callback = [](const clap_host_t*) {};
        // Records the device-pixel size before answering, so refused requests are still visible.
        gui.request_resize = [](const clap_host_t* h, uint32_t w, uint32_t hh) {
            auto* s = static_cast<GuiHost*>(h->host_data);
            s->resizeRequests.push_back({w, hh});
            return s->acceptResize;
        };
        timers.register_timer = [](const clap_host_t* h, uint32_t period, clap_id* id) {
            auto* s = static_cast<GuiHost*>(h->host_data);
            *id = s->nextTimer++;
            s->liveTimers[*id] = period;
            return true;
        };
        // True only when the id was live, so a second unregistering of the same id returns false.
        timers.unregister_timer = [](const clap_host_t* h, clap_id id) {
            return static_cast<GuiHost*>(h->host_data)->liveTimers.erase(id) == 1;
        };
        // Registering an fd again replaces its flags rather than adding a second entry.
        fds.register_fd = [](const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
            static_cast<GuiHost*>(h->host_data)->liveFds[fd] = flags;
            return true;
        };
        // Accepted without recording, so liveFds keeps the flags from registration.
        fds.modify_fd = [](const clap_host_t*, int, clap_posix_fd_flags_t) { return true; };
        fds.unregister_fd = [](const clap_host_t* h, int fd) {
            return static_cast<GuiHost*>(h->host_data)->liveFds.erase(fd) == 1;
        };
        menu.can_popup = [](const clap_host_t* h) { return static_cast<GuiHost*>(h->host_data)->canPopup; };
        menu.popup = [](const clap_host_t* h, const clap_context_menu_target_t* t, int32_t screen, int32_t x,
                        int32_t y) {
            static_cast<GuiHost*>(h->host_data)
                ->popups.push_back({int32_t(t->kind), int32_t(t->id), screen, x, y});
            return true;
        };
    }
};

class ClapPluginEditor_ : public ::testing::Test {
protected:
    void SetUp() override {
        journal = &journal_;
        ClapPluginEditor::setServices(&kStandIn);
    }
    // The plug-in is destroyed before the services and journal are cleared, because tearing down
    // an open editor still calls into both.
    void TearDown() override {
        if (plugin_) plugin_->destroy(plugin_);
        ClapPluginEditor::setServices(nullptr);
        journal = nullptr;
    }

    // The product's instance in host_; false when init failed.
    bool load() {
        // Each load takes fresh descriptors; the test that loads twice overwrites plugin_ after
        // destroying the first instance itself.
        descriptors_ = ClapDescriptors::forThisProduct();
        plugin_ = ClapPluginAdapter::create(&host_.host, descriptors_->plugin());
        // On init failure plugin_ stays set, so TearDown still destroys it.
        if (plugin_ == nullptr || !plugin_->init(plugin_)) return false;
        // Null when the services report no window system, which one test checks.
        gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
        // The layout is a per-user setting: start from the product's default whatever another test left.
        model().settings()->interfaceLayout.assign(1);
        return true;
    }
    // load(), then gui.create for "x11".
    bool open() { return load() && gui_ != nullptr && gui_->create(plugin_, "x11", false); }
    // Builds an embedded x11 parent; calling it again on an open editor moves the window instead
    // of making another.
    bool parent(uintptr_t id = 4242) {
        clap_window_t w{};
        w.api = "x11";
        w.x11 = id;
        return gui_->set_parent(plugin_, &w);
    }
    // Uses EXPECT so a failing get_size is reported, then returns the zeroes it started with.
    std::pair<uint32_t, uint32_t> size() {
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(gui_->get_size(plugin_, &w, &h));
        return {w, h};
    }
    GenericPlugin& model() { return *ClapPluginAdapter::from(plugin_)->model(); }

    // The scale override and the layout are per-user settings: a home of the test's own keeps them from
    // tests running at the same time in other processes.
    vireo_test::ScratchHome home_;
    Journal journal_;
    GuiHost host_;
    std::unique_ptr<ClapDescriptors> descriptors_;
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;
};

// Restores a shared setting when the test ends, so later tests start from the defaults.
struct FixedScale {
    GenericPlugin::SharedSettings& shared;
    // The derived values are recomputed after each assignment so the plug-in sees the new scale at
    // once; 200 fixes the scale at 2.0 in the test below.
    FixedScale(GenericPlugin::SharedSettings& s, int32_t retina) : shared(s) {
        shared.retinaEnabled.assign(retina);
        shared.deriveModuleValues();
    }
    // Restoring kNoScaleOverride lets the host's scale rule again for later tests.
    ~FixedScale() {
        shared.retinaEnabled.assign(GenericPlugin::SharedSettings::kNoScaleOverride);
        shared.deriveModuleValues();
    }
};

} // namespace

TEST(ClapPluginEditorScale, RequestsRoundToTheSupportedSteps) {
    // Requested scale and expected step; below 1.0 clamps to 1.0, above 3.0 to 3.0, there is no
    // 2.75 step, and the pairs pin the cuts: 1.2 stays 1.0 but 1.21 gives 1.25, 1.4 gives 1.25 but
    // 1.41 gives 1.5, 2.6 gives 2.5 but 2.61 gives 3.0.
    const std::pair<double, float> cases[] = {
        {0.5, 1.0f},  {1.0, 1.0f},  {1.2, 1.0f},  {1.21, 1.25f}, {1.3, 1.25f}, {1.4, 1.25f},
        {1.41, 1.5f}, {1.6, 1.5f},  {1.7, 1.75f}, {1.8, 1.75f},  {2.0, 2.0f},  {2.2, 2.0f},
        {2.3, 2.25f}, {2.4, 2.25f}, {2.5, 2.5f},  {2.6, 2.5f},   {2.61, 3.0f}, {4.0, 3.0f}};
    for (const auto& [requested, step] : cases)
        EXPECT_EQ(ClapPluginEditor::scaleStep(requested), step) << requested;
}

TEST_F(ClapPluginEditor_, OffersTheWindowSystemsApiAndNeverFloating) {
    ASSERT_TRUE(load());
    ASSERT_NE(gui_, nullptr);
    EXPECT_TRUE(gui_->is_api_supported(plugin_, "x11", false));
    EXPECT_FALSE(gui_->is_api_supported(plugin_, "x11", true));
    EXPECT_FALSE(gui_->is_api_supported(plugin_, "win32", false));
    EXPECT_FALSE(gui_->is_api_supported(plugin_, nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE(gui_->get_preferred_api(plugin_, &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(gui_->create(plugin_, "x11", true));
    EXPECT_FALSE(gui_->create(plugin_, "wayland", false));
    EXPECT_TRUE(gui_->create(plugin_, "x11", false));
    // While one editor exists the instance refuses another, even with valid arguments.
    EXPECT_FALSE(gui_->create(plugin_, "x11", false)) << "a second editor for one instance";
    // Timer and fd support are offered alongside the gui, since the window's events reach the
    // plug-in through them.
    EXPECT_NE(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT), nullptr);
    EXPECT_NE(plugin_->get_extension(plugin_, CLAP_EXT_POSIX_FD_SUPPORT), nullptr);
}

TEST_F(ClapPluginEditor_, NoEditorWithoutAWindowSystemOrWithoutTheHostsTimers) {
    // With no window system reported, neither the gui nor the timer-support extension is offered.
    journal_.api = "";
    ASSERT_TRUE(load());
    EXPECT_EQ(gui_, nullptr);
    EXPECT_EQ(plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT), nullptr);
    plugin_->destroy(plugin_);

    journal_.api = "x11";
    // Without host timers the gui is still offered but creation fails.
    host_.offerTimers = false;
    ASSERT_TRUE(load());
    ASSERT_NE(gui_, nullptr);
    EXPECT_FALSE(gui_->create(plugin_, "x11", false)) << "nothing could drive the editor";
}

TEST_F(ClapPluginEditor_, HostScaleIsStoredAsAStepAndAnsweredByItsDistance) {
    ASSERT_TRUE(open());
    // Base size at scale 1.0; each step multiplies it, e.g. 1.5 gives 1275x786 and 2.0 gives
    // 1700x1048.
    EXPECT_EQ(size(), std::make_pair(850u, 524u));
    // The step 1.25 is stored and sets the size, but 1.3 is too far from it, so the call answers
    // false; 2.005 is close enough to 2.0 to answer true.
    EXPECT_FALSE(gui_->set_scale(plugin_, 1.3));
    EXPECT_EQ(size(), std::make_pair(1062u, 655u)) << "1.25 x 850 x 524, truncated";
    EXPECT_TRUE(gui_->set_scale(plugin_, 1.5));
    EXPECT_EQ(size(), std::make_pair(1275u, 786u));
    EXPECT_TRUE(gui_->set_scale(plugin_, 2.005));
    EXPECT_EQ(size(), std::make_pair(1700u, 1048u));
    // 100 meant 1.0 to early hosts: not a scale, and the earlier one is forgotten.
    EXPECT_FALSE(gui_->set_scale(plugin_, 100.0));
    EXPECT_EQ(size(), std::make_pair(850u, 524u));
    // Refused like 100; its effect on the size is not checked here.
    EXPECT_FALSE(gui_->set_scale(plugin_, 0.25));
}

TEST_F(ClapPluginEditor_, DesktopScaleAppliesOnlyWhenTheHostGaveNone) {
    journal_.desktopScale = 1.45f;
    ASSERT_TRUE(open());
    EXPECT_EQ(size(), std::make_pair(1275u, 786u));
    // The host's own scale overrides the desktop's, bringing the size back to 850x524.
    EXPECT_TRUE(gui_->set_scale(plugin_, 1.0));
    EXPECT_EQ(size(), std::make_pair(850u, 524u));
}

TEST_F(ClapPluginEditor_, UsersFixedScaleRefusesTheHostsAndRulesTheSize) {
    ASSERT_TRUE(open());
    {
        FixedScale fixed(*model().sharedSettings(), 200);
        EXPECT_FALSE(gui_->set_scale(plugin_, 1.0));
        EXPECT_EQ(size(), std::make_pair(1700u, 1048u));
        // Parented while the override is in force, so the window is built with the fixed scale
        // rather than the host's.
        ASSERT_TRUE(parent());
        EXPECT_EQ(journal_.lastParams.scale, 2.0f) << "the window opens at the fixed scale";
    }
    {
        FixedScale fixed(*model().sharedSettings(), 0); // 0: fixed at 1.0
        EXPECT_FALSE(gui_->set_scale(plugin_, 1.5));
    }
}

TEST_F(ClapPluginEditor_, AdjustSizeSnapsToTheLayoutsAtTheScale) {
    // At step 1.5 each layout has a fixed device size; in these cases a request between layouts
    // falls to the one below, one too large takes the largest, one too small takes the smallest,
    // and the return says whether the request was already exact.
    ASSERT_TRUE(open());
    ASSERT_TRUE(gui_->set_scale(plugin_, 1.5));
    struct Case {
        uint32_t w, h, ew, eh;
        bool same;
    } cases[] = {{1275, 786, 1275, 786, true},
                 {1300, 800, 1275, 786, false},
                 {1500, 924, 1500, 924, true},
                 {5000, 5000, 1800, 1110, false},
                 {10, 10, 1080, 697, false}};
    for (const Case& c : cases) {
        uint32_t w = c.w, h = c.h;
        EXPECT_EQ(gui_->adjust_size(plugin_, &w, &h), c.same) << c.w << "x" << c.h;
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.ew, c.eh)) << c.w << "x" << c.h;
    }
    // No free resizing and no hints, so hosts can reach only the layout sizes through adjust_size
    // and set_size.
    EXPECT_FALSE(gui_->can_resize(plugin_));
    clap_gui_resize_hints_t hints{};
    EXPECT_FALSE(gui_->get_resize_hints(plugin_, &hints));
}

TEST_F(ClapPluginEditor_, SetSizeBeforeOpeningChoosesTheLayoutForTheNextOpening) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(gui_->set_scale(plugin_, 1.5));
    // 1500x924 is layout 2 at step 1.5; setting it before parenting stores the layout, and the
    // window then opens at 1000x616, the device size divided by 1.5.
    EXPECT_TRUE(gui_->set_size(plugin_, 1500, 924));
    EXPECT_EQ(model().settings()->interfaceLayout.value(), 2);
    EXPECT_EQ(size(), std::make_pair(1500u, 924u));
    ASSERT_TRUE(parent());
    EXPECT_EQ(journal_.lastParams.size, gui::Point(1000.0f, 616.0f));
    // Puts the per-user layout back to the default for anything that runs later with this home.
    model().settings()->interfaceLayout.assign(1);
}

TEST_F(ClapPluginEditor_, WindowAndProductEditorLiveFromSetParentToDestroy) {
    ASSERT_TRUE(open());
    // Show and hide fail until set_parent has made a window, and set_parent refuses a non-x11
    // window and null.
    EXPECT_FALSE(gui_->show(plugin_));
    EXPECT_FALSE(gui_->hide(plugin_));
    clap_window_t floatingWindow{};
    floatingWindow.api = "win32";
    floatingWindow.win32 = reinterpret_cast<void*>(5);
    EXPECT_FALSE(gui_->set_parent(plugin_, &floatingWindow));
    EXPECT_FALSE(gui_->set_parent(plugin_, nullptr));

    ASSERT_TRUE(gui_->set_scale(plugin_, 1.5));
    ASSERT_TRUE(parent(4242));
    EXPECT_EQ(journal_.lastParams.parent, 4242u);
    EXPECT_EQ(journal_.lastParams.scale, 1.5f);
    // The logical size is the device size divided by the scale: 1275x786 over 1.5 gives 850x524.
    EXPECT_EQ(journal_.lastParams.size, gui::Point(850.0f, 524.0f));
    EXPECT_EQ(host_.liveTimers.size(), 1u) << "the window's timer runs through the host";
    EXPECT_TRUE(gui_->show(plugin_));
    EXPECT_TRUE(gui_->hide(plugin_));
    // Transient windows are refused, since the editor is only ever embedded.
    EXPECT_FALSE(gui_->set_transient(plugin_, nullptr));
    gui_->suggest_title(plugin_, "title");

    // The existing window gets setParent, so only one "window" entry appears in the log.
    ASSERT_TRUE(parent(99)) << "a second parent only moves the window";
    EXPECT_EQ(journal_.windowsAlive, 1);

    // The host's timer reaches the window through the plug-in's timer-support.
    const auto* timer = static_cast<const clap_plugin_timer_support_t*>(
        plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
    // The live id reaches the window and logs one "tick"; the unknown id is ignored, so no second
    // tick appears.
    timer->on_timer(plugin_, host_.liveTimers.begin()->first);
    timer->on_timer(plugin_, 9999); // not ours

    // Closing the product editor, destroying it and then the window also unregisters the window's
    // timer from the host.
    gui_->destroy(plugin_);
    EXPECT_EQ(journal_.windowsAlive, 0);
    EXPECT_TRUE(host_.liveTimers.empty());
    const std::vector<std::string> expected = {"window", "editor",  "reparent 99", "tick",
                                               "close",  "~editor", "~window"};
    EXPECT_EQ(journal_.events, expected);
    EXPECT_FALSE(gui_->show(plugin_));
    // With no editor left the second call changes nothing, so the log and counts stay as checked.
    gui_->destroy(plugin_); // twice is harmless
}

TEST_F(ClapPluginEditor_, ManyOpeningsLeaveNothingRegistered) {
    ASSERT_TRUE(load());
    // A hundred full cycles, each leaving neither a window nor a host timer behind.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(gui_->create(plugin_, "x11", false));
        ASSERT_TRUE(parent());
        ASSERT_TRUE(gui_->show(plugin_));
        gui_->destroy(plugin_);
    }
    EXPECT_EQ(journal_.windowsAlive, 0);
    EXPECT_TRUE(host_.liveTimers.empty());
    // A host that destroys the plug-in with the editor still open.
    ASSERT_TRUE(gui_->create(plugin_, "x11", false));
    ASSERT_TRUE(parent());
    plugin_->destroy(plugin_);
    // Cleared so TearDown does not destroy the same instance twice.
    plugin_ = nullptr;
    EXPECT_EQ(journal_.windowsAlive, 0);
    EXPECT_TRUE(host_.liveTimers.empty());
}

TEST_F(ClapPluginEditor_, ResizeRequestsReachTheHostInDevicePixels) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(gui_->set_scale(plugin_, 1.5));
    ASSERT_TRUE(parent());
    ASSERT_NE(journal_.listener, nullptr);
    // Logical sizes are multiplied by 1.5 and truncated: 1000x616 becomes 1500x924, 1201x741
    // becomes 1801x1111; the answer is whatever the host returns.
    EXPECT_TRUE(journal_.listener->requestResize(1000, 616));
    host_.acceptResize = false;
    EXPECT_FALSE(journal_.listener->requestResize(1201, 741));
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1500, 924}, {1801, 1111}};
    EXPECT_EQ(host_.resizeRequests, expected);
    // The host then sets the size; the open window takes the layout's logical size.
    EXPECT_TRUE(gui_->set_size(plugin_, 1500, 924));
    // The window is read through the adapter's editor to check the size set_size gave it.
    EXPECT_EQ(static_cast<StandInWindow*>(ClapPluginAdapter::from(plugin_)->editor()->window())->size_,
              gui::Point(1000.0f, 616.0f));
}

TEST_F(ClapPluginEditor_, ResizeIsRefusedWithoutTheHostsGui) {
    host_.offerGui = false;
    ASSERT_TRUE(open());
    ASSERT_TRUE(parent());
    // The editor still opens without the host's gui extension, but its resize requests are
    // refused.
    EXPECT_FALSE(journal_.listener->requestResize(1000, 616));
}

TEST_F(ClapPluginEditor_, ParameterContextMenuGoesToTheHostAtDevicePixels) {
    ASSERT_TRUE(open());
    ASSERT_TRUE(gui_->set_scale(plugin_, 1.5));
    ASSERT_TRUE(parent());
    // Coordinates are multiplied by 1.5 and truncated: 10.7 gives 16 and 20.2 gives 30, on screen
    // 0, for parameter 5.
    EXPECT_TRUE(journal_.listener->showParameterContextMenu(5, 10.7f, 20.2f));
    ASSERT_EQ(host_.popups.size(), 1u);
    EXPECT_EQ(host_.popups[0], (std::vector<int32_t>{CLAP_CONTEXT_MENU_TARGET_KIND_PARAM, 5, 0, 16, 30}));
    // When the host says it cannot pop up, the request fails and popup is never called.
    host_.canPopup = false;
    EXPECT_FALSE(journal_.listener->showParameterContextMenu(5, 1.0f, 1.0f));
    EXPECT_EQ(host_.popups.size(), 1u);
}

TEST_F(ClapPluginEditor_, ContextMenuIsRefusedWithoutTheHostsMenus) {
    host_.offerMenu = false;
    ASSERT_TRUE(open());
    ASSERT_TRUE(parent());
    // Without the host's menu extension the request fails while the editor still opens.
    EXPECT_FALSE(journal_.listener->showParameterContextMenu(5, 1.0f, 1.0f));
}

TEST(ClapRunLoopTest, TimersAndDescriptorsGoThroughTheHostAndBackOnDestruction) {
    GuiHost host;
    int ticks = 0, reads = 0;
    {
        // Timer and fd requests go to the host structures given here, and the loop's destructor
        // unregisters whatever is still live.
        ClapRunLoop loop(&host.host, &host.timers, &host.fds);
        const int a = loop.addTimer(10, [&] { ++ticks; });
        int b = -1;
        // b is declared before the assignment so the callback, capturing by reference, reads the
        // assigned id when it runs.
        b = loop.addTimer(20, [&] {
            ++ticks;
            loop.removeTimer(b); // a callback may end its own timer
        });
        // A period of zero is refused with -1 and registers nothing; after b removes itself only a
        // is left with the host.
        EXPECT_EQ(loop.addTimer(0, [] {}), -1);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Loop timer ids are the host's clap ids, so the host's map holds a with its period of 10.
        EXPECT_EQ(host.liveTimers[clap_id(a)], 10u);
        EXPECT_TRUE(loop.addReadableFd(7, [&] { ++reads; }));
        EXPECT_EQ(host.liveFds[7], uint32_t(CLAP_POSIX_FD_READ));
        loop.dispatchTimer(clap_id(b));
        // The second dispatch finds b removed and does nothing, so the two ticks come from b once
        // and a once.
        loop.dispatchTimer(clap_id(b));
        loop.dispatchTimer(clap_id(a));
        loop.dispatchFd(7, CLAP_POSIX_FD_READ);
        // Fd 8 was never added, so only fd 7's callback runs.
        loop.dispatchFd(8, CLAP_POSIX_FD_READ);
        EXPECT_EQ(ticks, 2);
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(host.liveTimers.size(), 1u);
    }
    // Leaving the scope ran the loop's destructor, which unregistered timer a and fd 7.
    EXPECT_TRUE(host.liveTimers.empty());
    EXPECT_TRUE(host.liveFds.empty());

    ClapRunLoop noFds(&host.host, &host.timers, nullptr);
    // Without the host's fd support, readable descriptors are refused.
    EXPECT_FALSE(noFds.addReadableFd(7, [] {})) << "the window then drains its events on its timer";
}
