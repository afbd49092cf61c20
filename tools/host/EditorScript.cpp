#include "tools/host/EditorScript.h"

#include "base/Utf8.h"
#include "tools/host/ClapHostSession.h"
#include "tools/host/EditorHost.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>

namespace {

bool number(const std::string& word, double& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

struct Form {
    const char* name;
    EditorScriptStep::Kind kind;
    int minNumbers, maxNumbers;
    const char* usage;
};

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
    why = "expected indicate NAME STATE [#RRGGBB]";
    std::vector<std::string> words;
    std::istringstream in(rest);
    for (std::string w; in >> w;)
        words.push_back(w);
    double colour = -1;
    if (!words.empty() && words.back()[0] == '#') {
        const std::string hex = words.back().substr(1);
        uint32_t v = 0;
        auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        if (ec != std::errc() || ptr != hex.data() + hex.size() || (hex.size() != 6 && hex.size() != 8)) {
            why = "a colour is #RRGGBB or #AARRGGBB, not '" + words.back() + "'";
            return false;
        }
        colour = double(hex.size() == 6 ? (0xFF000000u | v) : v);
        words.pop_back();
    }
    if (words.size() < 2) return false;
    static const std::pair<const char*, std::pair<int, int>> kStates[] = {
        {"unmapped", {0, 0}}, {"mapped", {0, 1}},    {"none", {1, 0}},       {"present", {1, 1}},
        {"playing", {1, 2}},  {"recording", {1, 3}}, {"overriding", {1, 4}},
    };
    const std::string& state = words.back();
    for (const auto& [name, meaning] : kStates)
        if (state == name) {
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
    steps.clear();
    std::istringstream in(text);
    std::string raw;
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
        bool done = false;
        if (verb == "indicate") {
            std::string why;
            if (!parseIndication(rest, step, why)) return fail(why);
            step.kind = EditorScriptStep::Indicate;
            done = true;
        }
        for (const auto& [name, kind] : textual)
            if (verb == name) {
                // type keeps its spaces as written after the first one.
                step.text = kind == EditorScriptStep::Type && space != std::string::npos
                                ? raw.substr(raw.find(verb) + verb.size() + 1)
                                : rest;
                if (kind == EditorScriptStep::Type && !step.text.empty() && step.text.back() == '\r')
                    step.text.pop_back();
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
            if (form == nullptr) return fail("unknown action '" + verb + "'");
            step.kind = form->kind;
            std::istringstream words(rest);
            std::string word;
            while (words >> word) {
                double v = 0.0;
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
            if (timed && (step.numbers.size() == 1 || form->kind == EditorScriptStep::Drag)) {
                const size_t at = form->kind == EditorScriptStep::Wait ? 0 : 4;
                if (at < step.numbers.size() && (step.numbers[at] < 0 || step.numbers[at] > 600000))
                    return fail("a time must be 0 to 600000 ms");
            }
            const bool buttons = form->kind == EditorScriptStep::Down || form->kind == EditorScriptStep::Up ||
                                 form->kind == EditorScriptStep::Click;
            const size_t buttonAt = form->kind == EditorScriptStep::Click ? 2 : 0;
            if (buttons && buttonAt < step.numbers.size()) {
                const double b = step.numbers[buttonAt];
                if (b != std::floor(b) || b < 1 || b > 9) return fail("a button is 1 to 9");
            }
            if (form->kind == EditorScriptStep::Wheel &&
                (step.numbers[2] != std::floor(step.numbers[2]) || std::fabs(step.numbers[2]) > 100))
                return fail("wheel notches are whole numbers from -100 to 100");
        }
        steps.push_back(std::move(step));
    }
    return true;
}

bool EditorScript::load(const std::string& path, std::vector<EditorScriptStep>& steps, std::string& error) {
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

bool EditorScript::play(const std::vector<EditorScriptStep>& steps, EditorHost& editor,
                        ClapHostSession& session, double scale, std::ostream& out, std::string& error) {
    bool device = false;
    const double factor = scale > 0.0 ? scale : 1.0;
    auto px = [&](double v) { return int(std::lround(device ? v : v * factor)); };
    auto settle = [&] { editor.runFor(std::chrono::milliseconds(kSettleMs)); };
    for (const EditorScriptStep& s : steps) {
        if (editor.closeRequested()) return true;
        const auto& n = s.numbers;
        bool ok = true;
        switch (s.kind) {
        case EditorScriptStep::Wait:
            editor.runFor(std::chrono::milliseconds(int64_t(n[0])));
            break;
        case EditorScriptStep::Coords:
            device = s.text == "device";
            break;
        case EditorScriptStep::Move:
            ok = editor.movePointer(px(n[0]), px(n[1]), error);
            settle();
            break;
        case EditorScriptStep::Down:
        case EditorScriptStep::Up:
            ok = editor.pressButton(n.empty() ? 1 : int(n[0]), s.kind == EditorScriptStep::Down, error);
            settle();
            break;
        case EditorScriptStep::Click: {
            const int button = n.size() > 2 ? int(n[2]) : 1;
            ok = editor.movePointer(px(n[0]), px(n[1]), error);
            settle();
            ok = ok && editor.pressButton(button, true, error);
            settle();
            ok = ok && editor.pressButton(button, false, error);
            settle();
            break;
        }
        case EditorScriptStep::Drag: {
            const double ms = n.size() > 4 ? n[4] : 300.0;
            const int moves = std::max(1, int(ms / 16.0));
            ok = editor.movePointer(px(n[0]), px(n[1]), error);
            settle();
            ok = ok && editor.pressButton(1, true, error);
            settle();
            for (int i = 1; ok && i <= moves; ++i) {
                const double t = double(i) / moves;
                ok = editor.movePointer(px(n[0] + (n[2] - n[0]) * t), px(n[1] + (n[3] - n[1]) * t), error);
                editor.runFor(std::chrono::milliseconds(int64_t(ms / moves)));
            }
            ok = ok && editor.pressButton(1, false, error);
            settle();
            break;
        }
        case EditorScriptStep::Wheel: {
            const int notches = int(n[2]);
            const int button = s.horizontal ? (notches > 0 ? 7 : 6) : (notches > 0 ? 4 : 5);
            ok = editor.movePointer(px(n[0]), px(n[1]), error);
            settle();
            for (int i = 0; ok && i < std::abs(notches); ++i) {
                ok = editor.pressButton(button, true, error) && editor.pressButton(button, false, error);
                settle();
            }
            break;
        }
        case EditorScriptStep::Key:
            ok = editor.pressKey(s.text, error);
            settle();
            break;
        case EditorScriptStep::Type:
            ok = editor.typeText(s.text, error);
            settle();
            break;
        case EditorScriptStep::Screenshot:
            ok = editor.screenshot(s.text, error);
            if (ok)
                out << "screenshot " << s.text << " (" << editor.width() << "x" << editor.height() << ")\n";
            break;
        case EditorScriptStep::Param: {
            const auto param = session.findParam(s.text);
            if (!param) {
                error = "unknown parameter name '" + s.text + "'";
                ok = false;
                break;
            }
            const auto value = session.paramValue(param->id);
            const auto text = value ? session.valueToText(param->id, *value) : std::nullopt;
            char plain[64];
            std::snprintf(plain, sizeof plain, "%.6g", value.value_or(0.0));
            out << "param " << param->name << " = " << text.value_or("?") << " (" << (value ? plain : "?")
                << ")\n";
            break;
        }
        case EditorScriptStep::Indicate: {
            const auto param = session.findParam(s.text);
            const auto* ext = static_cast<const clap_plugin_param_indication_t*>(
                session.extension(CLAP_EXT_PARAM_INDICATION));
            if (ext == nullptr)
                ext = static_cast<const clap_plugin_param_indication_t*>(
                    session.extension(CLAP_EXT_PARAM_INDICATION_COMPAT));
            if (!param) {
                error = "unknown parameter name '" + s.text + "'";
                ok = false;
                break;
            }
            if (ext == nullptr) {
                error = "the plug-in takes no parameter indications";
                ok = false;
                break;
            }
            const uint32_t argb = n[2] < 0 ? 0u : uint32_t(n[2]);
            const clap_color_t colour{uint8_t(argb >> 24), uint8_t(argb >> 16), uint8_t(argb >> 8),
                                      uint8_t(argb)};
            const clap_color_t* given = n[2] < 0 ? nullptr : &colour;
            if (n[0] == 0)
                ext->set_mapping(session.plugin(), param->id, n[1] != 0, given, "script", "");
            else
                ext->set_automation(session.plugin(), param->id, uint32_t(n[1]), given);
            settle();
            break;
        }
        case EditorScriptStep::Quit:
            return true;
        }
        if (!ok) {
            error = "line " + std::to_string(s.line) + ": " + error;
            return false;
        }
    }
    return true;
}
