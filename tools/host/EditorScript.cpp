/*
 * Parses a line-based script of editor actions into EditorScriptStep values and plays them against
 * an open EditorHost. parse trims each line, skips blank and '#' lines and dispatches on the first
 * word. indicate has its own parser, the text verbs keep their argument as text, and the rest are
 * numeric forms checked against kForms and range rules. play runs the steps through a Stage:
 * InlineStage, which interleaves input with the event loop, when no second display connection is
 * available. Otherwise it uses ThreadStage: a player thread sends input on its own connection
 * while the editor's thread keeps running the loop and runs the plug-in calls handed over through
 * onMain and serve.
 */
#include "tools/host/EditorScript.h"

#include "base/Utf8.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/EditorHost.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

namespace {

// The whole word must parse and be finite: "12px" fails because ptr stops short of end, "inf" and
// "nan" parse but fail isfinite, and from_chars takes no leading '+'.
bool number(const std::string& word, double& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// Strips spaces, tabs and the CR of CRLF lines; an all-blank string gives "".
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

struct Form {
    const char* name;
    EditorScriptStep::Kind kind;
    // How many numbers may follow the verb; usage is the text of the error when the count or a
    // word is wrong.
    int minNumbers, maxNumbers;
    const char* usage;
};

// Wheel's optional trailing "h" is not counted among its numbers.
const Form kForms[] = {
    {"wait", EditorScriptStep::Wait, 1, 1, "wait MS"},
    {"move", EditorScriptStep::Move, 2, 2, "move X Y"},
    {"down", EditorScriptStep::Down, 0, 1, "down [BUTTON]"},
    {"up", EditorScriptStep::Up, 0, 1, "up [BUTTON]"},
    {"click", EditorScriptStep::Click, 2, 3, "click X Y [BUTTON]"},
    {"drag", EditorScriptStep::Drag, 4, 5, "drag X0 Y0 X1 Y1 [MS]"},
    {"wheel", EditorScriptStep::Wheel, 3, 3, "wheel X Y NOTCHES [h]"},
    {"quit", EditorScriptStep::Quit, 0, 0, "quit"},
};

// indicate NAME STATE [#RRGGBB|#AARRGGBB] into the step; the reason when malformed.
bool parseIndication(const std::string& rest, EditorScriptStep& step, std::string& why) {
    // Preset so that the early return for fewer than two words still carries a reason.
    why = "expected indicate NAME STATE [#RRGGBB]";
    std::vector<std::string> words;
    std::istringstream in(rest);
    for (std::string w; in >> w;)
        words.push_back(w);
    double colour = -1;
    // Words from >> are never empty, so back()[0] is safe once words is non-empty.
    if (!words.empty() && words.back()[0] == '#') {
        const std::string hex = words.back().substr(1);
        uint32_t v = 0;
        auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        // Exactly six or eight hex digits are accepted.
        if (ec != std::errc() || ptr != hex.data() + hex.size() || (hex.size() != 6 && hex.size() != 8)) {
            why = "a colour is #RRGGBB or #AARRGGBB, not '" + words.back() + "'";
            return false;
        }
        // Six digits get an opaque alpha: "#FF8000" gives 0xFF8000, stored as 0xFFFF8000. A double
        // holds any 32-bit value exactly, and -1 stays as the no-colour mark.
        colour = double(hex.size() == 6 ? (0xFF000000u | v) : v);
        words.pop_back();
    }
    if (words.size() < 2) return false;
    // Each state is (mode, value): mode 0 becomes a set_mapping call with value as its on/off
    // flag, and mode 1 a set_automation call with value passed through as the state.
    static const std::pair<const char*, std::pair<int, int>> kStates[] = {
        {"unmapped", {0, 0}}, {"mapped", {0, 1}},    {"none", {1, 0}},       {"present", {1, 1}},
        {"playing", {1, 2}},  {"recording", {1, 3}}, {"overriding", {1, 4}},
    };
    const std::string& state = words.back();
    for (const auto& [name, meaning] : kStates)
        if (state == name) {
            // E.g. "Filter Cutoff playing #ff0000" gives numbers {1, 2, 4294901760} and text
            // "Filter Cutoff"; rfind finds the state word because the colour after it is only hex
            // digits.
            step.numbers = {double(meaning.first), double(meaning.second), colour};
            // The name as written, up to the state word.
            step.text = trimmed(rest.substr(0, rest.rfind(state)));
            return true;
        }
    why = "an indication is mapped, unmapped, none, present, playing, recording or overriding, not '" +
          state + "'";
    return false;
}

} // namespace

bool EditorScript::parse(const std::string& text, std::vector<EditorScriptStep>& steps, std::string& error) {
    // Cleared first; after a failure, steps holds the lines parsed before the bad one.
    steps.clear();
    std::istringstream in(text);
    std::string raw;
    // Counts every line, blank and '#' lines included, so errors name the line as it appears in
    // the file.
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find_first_of(" \t");
        const std::string verb = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : trimmed(line.substr(space));
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        EditorScriptStep step;
        step.line = lineNumber;
        // Steps whose argument is text.
        const std::pair<const char*, EditorScriptStep::Kind> textual[] = {
            {"key", EditorScriptStep::Key},
            {"type", EditorScriptStep::Type},
            {"screenshot", EditorScriptStep::Screenshot},
            {"param", EditorScriptStep::Param},
            {"coords", EditorScriptStep::Coords}};
        // done keeps indicate and the text verbs out of the kForms lookup below.
        bool done = false;
        if (verb == "indicate") {
            std::string why;
            if (!parseIndication(rest, step, why)) return fail(why);
            step.kind = EditorScriptStep::Indicate;
            done = true;
        }
        // For type, the text is cut from the untrimmed raw line one character after the verb, so
        // "type  a b" gives " a b", while other verbs take the trimmed rest.
        for (const auto& [name, kind] : textual)
            if (verb == name) {
                // type keeps its spaces as written after the first one.
                step.text = kind == EditorScriptStep::Type && space != std::string::npos
                                ? raw.substr(raw.find(verb) + verb.size() + 1)
                                : rest;
                // raw was not trimmed, so a CR from CRLF endings would reach the typed text;
                // trailing spaces are kept.
                if (kind == EditorScriptStep::Type && !step.text.empty() && step.text.back() == '\r')
                    step.text.pop_back();
                // "type " alone gives no text, since the trimmed line has no space and rest stays
                // empty.
                if (step.text.empty()) return fail(verb + " needs an argument");
                if (kind == EditorScriptStep::Coords && step.text != "logical" && step.text != "device")
                    return fail("coords is logical or device, not '" + step.text + "'");
                step.kind = kind;
                done = true;
            }
        if (!done) {
            const Form* form = nullptr;
            for (const Form& f : kForms)
                if (verb == f.name) form = &f;
            // A verb found in neither table is an error.
            if (form == nullptr) return fail("unknown action '" + verb + "'");
            step.kind = form->kind;
            std::istringstream words(rest);
            std::string word;
            while (words >> word) {
                double v = 0.0;
                // "h" is accepted only right after the third number and only once; any word after
                // it fails on the next line because horizontal is then set, e.g. "wheel 10 20 -3
                // h".
                if (form->kind == EditorScriptStep::Wheel && word == "h" && step.numbers.size() == 3 &&
                    !step.horizontal) {
                    step.horizontal = true;
                    continue;
                }
                if (!number(word, v) || step.horizontal) return fail("expected " + std::string(form->usage));
                step.numbers.push_back(v);
            }
            if (int(step.numbers.size()) < form->minNumbers || int(step.numbers.size()) > form->maxNumbers)
                return fail("expected " + std::string(form->usage));
            const bool timed = form->kind == EditorScriptStep::Wait || form->kind == EditorScriptStep::Drag;
            // Wait always has one number by now; for drag the range check applies only when the
            // optional fifth number is present.
            if (timed && (step.numbers.size() == 1 || form->kind == EditorScriptStep::Drag)) {
                const size_t at = form->kind == EditorScriptStep::Wait ? 0 : 4;
                if (at < step.numbers.size() && (step.numbers[at] < 0 || step.numbers[at] > 600000))
                    return fail("a time must be 0 to 600000 ms");
            }
            const bool buttons = form->kind == EditorScriptStep::Down || form->kind == EditorScriptStep::Up ||
                                 form->kind == EditorScriptStep::Click;
            // The button is the third number of click and the only one of down/up; it is optional,
            // so only a given value is checked.
            const size_t buttonAt = form->kind == EditorScriptStep::Click ? 2 : 0;
            if (buttons && buttonAt < step.numbers.size()) {
                const double b = step.numbers[buttonAt];
                if (b != std::floor(b) || b < 1 || b > 9) return fail("a button is 1 to 9");
            }
            // Zero notches are allowed and later press nothing.
            if (form->kind == EditorScriptStep::Wheel &&
                (step.numbers[2] != std::floor(step.numbers[2]) || std::fabs(step.numbers[2]) > 100))
                return fail("wheel notches are whole numbers from -100 to 100");
        }
        steps.push_back(std::move(step));
    }
    return true;
}

bool EditorScript::load(const std::string& path, std::vector<EditorScriptStep>& steps, std::string& error) {
    // Read in binary, so CR characters reach parse, which handles them through trimmed and the
    // type rule.
    std::ifstream file(pathFromUtf8(path), std::ios::binary);
    if (!file) {
        error = "cannot read the script " + path;
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (!parse(text.str(), steps, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

namespace {

// Where a script plays: the operations its steps need, on the editor's thread or on a player thread.
class Stage {
public:
    virtual ~Stage() = default;
    // The editor was closed: the script ends (successfully).
    virtual bool closed() = 0;
    // Lets the editor run for a while.
    virtual void wait(std::chrono::milliseconds duration) = 0;
    virtual bool move(int x, int y, std::string& error) = 0;
    virtual bool press(int button, bool down, std::string& error) = 0;
    virtual bool key(const std::string& combination, std::string& error) = 0;
    virtual bool type(const std::string& text, std::string& error) = 0;
    virtual bool screenshot(const std::string& path, std::string& error, uint32_t& width,
                            uint32_t& height) = 0;
    // Runs work on the editor's thread, where the plug-in's main-thread calls belong, and returns its
    // result (true without running it when the editor closes first; false with a reason in error when
    // the editor's thread stays busy too long).
    virtual bool onMain(const std::function<bool()>& work, std::string& error) = 0;
};

// Everything on the editor's thread: input and waits take turns with the event loop. A nested event loop
// of the plug-in (a popup menu) holds the turn, so a script cannot reach into it this way.
class InlineStage final : public Stage {
public:
    // Every operation runs directly on the editor's thread, between event-loop turns.
    explicit InlineStage(EditorHost& editor) : editor_(editor) {}
    bool closed() override { return editor_.closeRequested(); }
    void wait(std::chrono::milliseconds duration) override { editor_.runFor(duration); }
    bool move(int x, int y, std::string& error) override { return editor_.movePointer(x, y, error); }
    bool press(int button, bool down, std::string& error) override {
        return editor_.pressButton(button, down, error);
    }
    bool key(const std::string& combination, std::string& error) override {
        return editor_.pressKey(combination, error);
    }
    bool type(const std::string& text, std::string& error) override { return editor_.typeText(text, error); }
    // The reported size is the editor window's, read after the PNG is written.
    bool screenshot(const std::string& path, std::string& error, uint32_t& width, uint32_t& height) override {
        if (!editor_.screenshot(path, error)) return false;
        width = editor_.width();
        height = editor_.height();
        return true;
    }
    // Already on the editor's thread, so the work runs at once and error is left to it.
    bool onMain(const std::function<bool()>& work, std::string&) override { return work(); }

private:
    EditorHost& editor_;
};

// The steps on a player thread with a display connection of its own, while the editor's thread keeps
// running the event loop (serve()): input reaches popup menus and dialogs that the plug-in runs in
// nested loops, and the steps that call the plug-in wait for the editor's thread to run them.
class ThreadStage final : public Stage {
public:
    explicit ThreadStage(std::unique_ptr<EditorHostInput> input) : input_(std::move(input)) {}

    // Set by close() on the editor's thread, read by the player at each step.
    bool closed() override { return closed_.load(); }
    // Sleeps on the condition variable so that close() cuts a wait short; it returns at the
    // deadline or once closed.
    void wait(std::chrono::milliseconds duration) override {
        const auto until = std::chrono::steady_clock::now() + duration;
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, until, [&] { return closed_.load(); });
    }
    bool move(int x, int y, std::string& error) override { return input_->movePointer(x, y, error); }
    bool press(int button, bool down, std::string& error) override {
        return input_->pressButton(button, down, error);
    }
    bool key(const std::string& combination, std::string& error) override {
        return input_->pressKey(combination, error);
    }
    bool type(const std::string& text, std::string& error) override { return input_->typeText(text, error); }
    bool screenshot(const std::string& path, std::string& error, uint32_t& width, uint32_t& height) override {
        return input_->screenshot(path, error, &width, &height);
    }
    // How long a step waits for the editor's thread (held by a menu or dialog that nobody closes).
    static constexpr auto kMainThreadPatience = std::chrono::seconds(10);

    bool onMain(const std::function<bool()>& work, std::string& error) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // The pointer refers to the caller's function, which lives only during this call; serve()
        // runs it while this thread waits with the lock released.
        work_ = &work;
        workDone_ = false;
        const bool answered =
            changed_.wait_for(lock, kMainThreadPatience, [&] { return workDone_ || closed_.load(); });
        work_ = nullptr; // (under the lock: the editor's thread never runs it late)
        if (!answered) {
            stuck_ = true;
            // The text matches kMainThreadPatience.
            error = "the editor's thread stayed busy for 10 s (a menu or dialog left open?)";
            return false;
        }
        // If the editor closed before the work ran, the step counts as done.
        return workDone_ ? workResult_ : true;
    }

    // Player: after a step found the editor's thread held by a nested loop nobody closes, Escape closes
    // menus and dialogs so that the session can end instead of waiting for ever.
    void releaseEditorThread() {
        // Only after an onMain timeout.
        if (!stuck_) return;
        std::string ignored;
        // Up to four Escape presses, 100 ms apart; each wait ends early once the editor closes.
        for (int i = 0; i < 4 && !finished(); ++i) {
            input_->pressKey("Escape", ignored);
            wait(std::chrono::milliseconds(100));
        }
    }

    // Editor's thread: runs the work the player asked for, if any.
    void serve() {
        // Called after every loop slice, it returns at once when nothing is pending or the work
        // has already run, so each request runs exactly once.
        std::unique_lock<std::mutex> lock(mutex_);
        if (work_ == nullptr || workDone_) return;
        workResult_ = (*work_)();
        workDone_ = true;
        changed_.notify_all();
    }
    // Editor's thread: the editor closed; the player stops at its next step.
    void close() {
        // Taking the lock keeps a waiter from missing the notification between its predicate check
        // and its sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    // Set by the player as its last act; play's loop ends on it.
    void finish() { finished_ = true; }
    bool finished() const { return finished_.load(); }

private:
    std::unique_ptr<EditorHostInput> input_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Non-null only while onMain is waiting for the answer.
    const std::function<bool()>* work_ = nullptr;
    bool workDone_ = false;
    bool workResult_ = false;
    std::atomic<bool> closed_{false};
    std::atomic<bool> finished_{false};
    bool stuck_ = false; // player's
};

bool runSteps(const std::vector<EditorScriptStep>& steps, Stage& stage, ClapHostSession& session,
              double scale, std::ostream& out, std::string& error) {
    bool device = false;
    // Logical coordinates are multiplied by the editor's scale; without a scale the factor is 1.
    const double factor = scale > 0.0 ? scale : 1.0;
    // E.g. scale 1.5: 10 becomes 15 and 3 becomes 5 (4.5 rounded away from zero); after "coords
    // device" values pass through, only rounded.
    auto px = [&](double v) { return int(std::lround(device ? v : v * factor)); };
    // Gives the editor time to handle each input before the next.
    auto settle = [&] { stage.wait(std::chrono::milliseconds(EditorScript::kSettleMs)); };
    for (const EditorScriptStep& s : steps) {
        // A closed editor ends the script successfully, with the remaining steps skipped.
        if (stage.closed()) return true;
        const auto& n = s.numbers;
        bool ok = true;
        switch (s.kind) {
        case EditorScriptStep::Wait:
            stage.wait(std::chrono::milliseconds(int64_t(n[0])));
            break;
        case EditorScriptStep::Coords:
            device = s.text == "device";
            break;
        case EditorScriptStep::Move:
            ok = stage.move(px(n[0]), px(n[1]), error);
            settle();
            break;
        case EditorScriptStep::Down:
        case EditorScriptStep::Up:
            // Button 1 unless one was given.
            ok = stage.press(n.empty() ? 1 : int(n[0]), s.kind == EditorScriptStep::Down, error);
            settle();
            break;
        case EditorScriptStep::Click: {
            const int button = n.size() > 2 ? int(n[2]) : 1;
            ok = stage.move(px(n[0]), px(n[1]), error);
            settle();
            // The && stops later presses after a failure, but each settle still runs.
            ok = ok && stage.press(button, true, error);
            settle();
            ok = ok && stage.press(button, false, error);
            settle();
            break;
        }
        case EditorScriptStep::Drag: {
            // E.g. 300 ms (the default) gives 18 moves, each followed by int64(300/18) = 16 ms; 0
            // ms gives one move with no wait. Drag always uses button 1.
            const double ms = n.size() > 4 ? n[4] : 300.0;
            const int moves = std::max(1, int(ms / 16.0));
            ok = stage.move(px(n[0]), px(n[1]), error);
            settle();
            ok = ok && stage.press(1, true, error);
            settle();
            for (int i = 1; ok && i <= moves; ++i) {
                const double t = double(i) / moves;
                // At i == moves, t is 1, so the last move lands exactly on the end point.
                ok = stage.move(px(n[0] + (n[2] - n[0]) * t), px(n[1] + (n[3] - n[1]) * t), error);
                stage.wait(std::chrono::milliseconds(int64_t(ms / moves)));
            }
            ok = ok && stage.press(1, false, error);
            settle();
            break;
        }
        case EditorScriptStep::Wheel: {
            const int notches = int(n[2]);
            // Positive notches press 4 (up) or 7 (right), negative ones 5 (down) or 6 (left), as
            // EditorHost numbers the buttons.
            const int button = s.horizontal ? (notches > 0 ? 7 : 6) : (notches > 0 ? 4 : 5);
            ok = stage.move(px(n[0]), px(n[1]), error);
            settle();
            for (int i = 0; ok && i < std::abs(notches); ++i) {
                ok = stage.press(button, true, error) && stage.press(button, false, error);
                settle();
            }
            break;
        }
        case EditorScriptStep::Key:
            ok = stage.key(s.text, error);
            settle();
            break;
        case EditorScriptStep::Type:
            ok = stage.type(s.text, error);
            settle();
            break;
        case EditorScriptStep::Screenshot: {
            uint32_t w = 0, h = 0;
            ok = stage.screenshot(s.text, error, w, h);
            // Reports the written file and its size on out.
            if (ok) out << "screenshot " << s.text << " (" << w << "x" << h << ")\n";
            break;
        }
        case EditorScriptStep::Indicate:
            // The plug-in's main-thread call, made on the editor's thread.
            ok = stage.onMain(
                [&] {
                    const auto param = session.findParam(s.text);
                    const auto* ext = static_cast<const clap_plugin_param_indication_t*>(
                        session.extension(CLAP_EXT_PARAM_INDICATION));
                    if (ext == nullptr)
                        ext = static_cast<const clap_plugin_param_indication_t*>(
                            session.extension(CLAP_EXT_PARAM_INDICATION_COMPAT));
                    // The name is checked before the extension, so an unknown name is reported
                    // first.
                    if (!param) {
                        error = "unknown parameter name '" + s.text + "'";
                        return false;
                    }
                    if (ext == nullptr) {
                        error = "the plug-in takes no parameter indications";
                        return false;
                    }
                    // The ARGB word splits into bytes in clap_color_t's member order: 0xFFFF8000
                    // gives alpha FF, red FF, green 80 and blue 00; a negative n[2] sends no
                    // colour.
                    const uint32_t argb = n[2] < 0 ? 0u : uint32_t(n[2]);
                    const clap_color_t colour{uint8_t(argb >> 24), uint8_t(argb >> 16), uint8_t(argb >> 8),
                                              uint8_t(argb)};
                    const clap_color_t* given = n[2] < 0 ? nullptr : &colour;
                    if (n[0] == 0)
                        ext->set_mapping(session.plugin(), param->id, n[1] != 0, given, "script", "");
                    else
                        ext->set_automation(session.plugin(), param->id, uint32_t(n[1]), given);
                    return true;
                },
                error);
            settle();
            break;
        case EditorScriptStep::Param:
            // The value is read and formatted on the editor's thread, so the line is also written
            // to out from there.
            ok = stage.onMain(
                [&] {
                    const auto param = session.findParam(s.text);
                    if (!param) {
                        error = "unknown parameter name '" + s.text + "'";
                        return false;
                    }
                    const auto value = session.paramValue(param->id);
                    const auto text = value ? session.valueToText(param->id, *value) : std::nullopt;
                    char plain[64];
                    std::snprintf(plain, sizeof plain, "%.6g", value.value_or(0.0));
                    // E.g. "param Cutoff = 440 Hz (440)", with "?" where the value or its text is
                    // missing.
                    out << "param " << param->name << " = " << text.value_or("?") << " ("
                        << (value ? plain : "?") << ")\n";
                    return true;
                },
                error);
            break;
        case EditorScriptStep::Quit:
            // The remaining steps are skipped and the script succeeds.
            return true;
        }
        if (!ok) {
            // The step's own script line is prefixed to the reason.
            error = "line " + std::to_string(s.line) + ": " + error;
            return false;
        }
    }
    return true;
}

} // namespace

bool EditorScript::play(const std::vector<EditorScriptStep>& steps, EditorHost& editor,
                        ClapHostSession& session, double scale, std::ostream& out, std::string& error) {
    std::string why;
    // When this fails, the reason is dropped and the steps run inline.
    std::unique_ptr<EditorHostInput> input = editor.openInput(why);
    if (!input) {
        // No second connection: the steps take turns with the event loop.
        InlineStage stage(editor);
        return runSteps(steps, stage, session, scale, out, error);
    }
    ThreadStage stage(std::move(input));
    bool ok = true;
    std::string playerError;
    // Captures by reference; everything it uses lives until the join below.
    std::thread player([&] {
        ok = runSteps(steps, stage, session, scale, out, playerError);
        stage.releaseEditorThread();
        stage.finish();
    });
    // The editor's thread runs the loop (the plug-in's timers, descriptors and nested loops) until the
    // player is done, and the steps that must run here in between.
    while (!stage.finished()) {
        // Once a close is seen, the player is woken and the loop stops running the event loop,
        // polling every 1 ms until the player finishes.
        if (editor.closeRequested()) {
            stage.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            // Short slices bring serve() round every 5 ms or so; a nested plug-in loop inside
            // runFor delays it, and kMainThreadPatience bounds that delay.
            editor.runFor(std::chrono::milliseconds(5));
        }
        stage.serve();
    }
    player.join();
    // ok and playerError are read only after the join, and error is set only on failure.
    if (!ok) error = playerError;
    return ok;
}
