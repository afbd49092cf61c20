/*
 * Reads artwork sources into an ArtworkBook and draws their images through gui::Canvas. splitLines
 * turns text into token lines, which parseManifest, addSource and parseCommand turn into manifest
 * entries, palette colours and figures holding commands. addSource adds a source's figures only
 * after every line has parsed. Uses are resolved only by check and draw, so a shape may be defined
 * in a later source than its use; loadArtwork calls check after reading every file. render walks
 * an image's commands with draw, which recurses into used shapes carrying an accumulated offset
 * and colour override, and contactSheet lays the rendered images out on one bitmap.
 */
#include "tools/artwork/ArtworkBook.h"

#include "gui/Canvas.h"
#include "gui/PNGWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>

namespace artwork {

namespace {

// Images larger than this (logical pixels) are refused: a typo, not artwork.
constexpr float kMaxSide = 2048.0f;
// "use" nesting deeper than this is a cycle or a mistake.
constexpr int kMaxDepth = 8;

// Splits text at '\n' into tokens separated by whitespace, dropping lines that are blank or only a
// comment, and records in lineNumbers the 1-based source line of each kept line, index for index.
// A comment starts only where a token would start, so "a//b" stays one token while "a //b" ends
// after a.
std::vector<std::vector<std::string>> splitLines(std::string_view text, std::vector<int>& lineNumbers) {
    std::vector<std::vector<std::string>> lines;
    int number = 0;
    std::size_t pos = 0;
    // The <= also visits the position just past a final newline; the empty line found there has no
    // tokens, and pos = end + 1 then exceeds the size and ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        ++number;
        std::string_view line = text.substr(pos, end - pos);
        std::vector<std::string> tokens;
        std::size_t i = 0;
        while (i < line.size()) {
            // Carriage returns count as whitespace, so CRLF files read the same as LF files.
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            if (i >= line.size()) break;
            if (line.substr(i, 2) == "//") break;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
                ++j;
            tokens.emplace_back(line.substr(i, j - i));
            i = j;
        }
        if (!tokens.empty()) {
            lines.push_back(std::move(tokens));
            lineNumbers.push_back(number);
        }
        pos = end + 1;
    }
    return lines;
}

// Accepts only a token that strtod consumes whole, with a finite value at most 1e6 in magnitude.
// "12px", "inf" and "2e7" all fail and leave value untouched.
bool parseNumber(const std::string& token, float& value) {
    if (token.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(token.c_str(), &end);
    if (end != token.c_str() + token.size() || !std::isfinite(v) || std::fabs(v) > 1e6) return false;
    value = float(v);
    return true;
}

// Names are 1 to 64 characters of ASCII letters, digits, '_' or '-'. This also keeps a palette
// name from starting with '#' and being read as a hex colour.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Interpolates each channel separately and rounds to nearest: mixing 0 and 255 at t 0.5 gives
// lround(127.5) = 128.
gui::Color mix(gui::Color a, gui::Color b, float t) {
    auto lerp = [t](std::uint8_t x, std::uint8_t y) {
        return std::uint8_t(std::lround(float(x) + (float(y) - float(x)) * t));
    };
    return {lerp(a.r, b.r), lerp(a.g, b.g), lerp(a.b, b.b), lerp(a.a, b.a)};
}

// The colour at t (0..1) of evenly spaced stops.
gui::Color stopsAt(const std::vector<gui::Color>& stops, float t) {
    if (stops.size() == 1) return stops[0];
    // Scales t onto the stop indices and blends the two stops around it. i is capped at size - 2,
    // so t 1 blends the last pair fully instead of reading past the end. With three stops, t 0.75
    // gives f 1.5, i 1 and an even mix of stops 1 and 2; t 1 gives f 2, i 1 and fraction 1, which
    // is the last stop.
    const float f = std::clamp(t, 0.0f, 1.0f) * float(stops.size() - 1);
    const auto i = std::min(std::size_t(f), stops.size() - 2);
    return mix(stops[i], stops[i + 1], f - float(i));
}

// Reads the first four numbers as X Y W H and moves the box by the style offset.
gui::Rect box(const std::vector<float>& n, float dx, float dy) {
    return gui::Rect::fromSize(n[0] + dx, n[1] + dy, n[2], n[3]);
}

gui::Rect ellipseBox(float cx, float cy, float rx, float ry) {
    return {cx - rx, cy - ry, cx + rx, cy + ry};
}

// Grows r by d on every side; a negative d shrinks it.
gui::Rect outset(const gui::Rect& r, float d) {
    return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

} // namespace

// Each kept line must be a valid name, optionally followed by exactly "2x-only". Names must be
// unique, and every error starts with "origin:line".
std::vector<ManifestEntry> parseManifest(std::string_view text, const std::string& origin) {
    std::vector<int> numbers;
    const auto lines = splitLines(text, numbers);
    std::vector<ManifestEntry> entries;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& t = lines[i];
        const std::string where = origin + ":" + std::to_string(numbers[i]);
        if (t.size() > 2 || (t.size() == 2 && t[1] != "2x-only"))
            throw EArtwork(where + ": expected an image name, optionally followed by 2x-only");
        if (!validName(t[0])) throw EArtwork(where + ": bad image name '" + t[0] + "'");
        if (!seen.insert(t[0]).second) throw EArtwork(where + ": '" + t[0] + "' is listed twice");
        entries.push_back({t[0], t.size() == 2});
    }
    return entries;
}

// Reads "#RRGGBB", "#RRGGBBAA" or a palette name, then multiplies its alpha by an optional "@A"
// (0..255) or "@P%" (0..100) suffix. For "#FF000080@50%" the base alpha is 128 and the factor 0.5,
// giving alpha 64. A palette name must be defined earlier in this source or in one added before
// it.
gui::Color ArtworkBook::parseColour(const std::string& token, const std::string& where) const {
    std::string base = token;
    float factor = 1.0f;
    // The first '@' splits the token; any further '@' lands in the amount and fails parseNumber.
    if (const auto at = token.find('@'); at != std::string::npos) {
        base = token.substr(0, at);
        std::string amount = token.substr(at + 1);
        const bool percent = !amount.empty() && amount.back() == '%';
        if (percent) amount.pop_back();
        float v = 0;
        if (!parseNumber(amount, v) || v < 0 || v > (percent ? 100.0f : 255.0f))
            throw EArtwork(where + ": bad alpha in colour '" + token + "'");
        factor = percent ? v / 100.0f : v / 255.0f;
    }
    gui::Color colour;
    if (!base.empty() && base[0] == '#') {
        if (base.size() != 7 && base.size() != 9) throw EArtwork(where + ": bad colour '" + token + "'");
        // Alpha defaults to 255, so the six-digit form is opaque. The loop reads three or four
        // byte pairs, according to the length already checked.
        std::uint8_t bytes[4] = {0, 0, 0, 255};
        for (std::size_t i = 1; i < base.size(); i += 2) {
            const int hi = hexDigit(base[i]), lo = hexDigit(base[i + 1]);
            if (hi < 0 || lo < 0) throw EArtwork(where + ": bad colour '" + token + "'");
            bytes[(i - 1) / 2] = std::uint8_t(hi * 16 + lo);
        }
        colour = {bytes[0], bytes[1], bytes[2], bytes[3]};
    } else {
        const auto found = palette_.find(base);
        if (found == palette_.end()) throw EArtwork(where + ": unknown colour '" + base + "'");
        colour = found->second;
    }
    // Also applied after a palette lookup, so "accent@50%" halves the palette colour's own alpha.
    colour.a = std::uint8_t(std::lround(float(colour.a) * factor));
    return colour;
}

// Parses one drawing line against the forms table, putting numbers and colours in separate vectors
// in the order they appear. draw and the non-negative checks index numbers alone, so in
// "rect-stroke X Y W H COLOUR WIDTH" the width is numbers[4]. "use" is handled on its own because
// its arguments are optional.
ArtworkBook::Command ArtworkBook::parseCommand(const std::vector<std::string>& t,
                                               const std::string& where) const {
    // Argument patterns: n a number, c a colour, C one or more colours, P two or more points.
    struct Form {
        const char* keyword;
        Op op;
        const char* pattern;
    };
    // A 'C' or 'P' takes every remaining token, so each pattern here has it as its last letter.
    static constexpr Form forms[] = {
        {"rect", Op::Rect, "nnnnc"},
        {"rect-stroke", Op::RectStroke, "nnnncn"},
        {"round", Op::Round, "nnnnnc"},
        {"round-stroke", Op::RoundStroke, "nnnnncn"},
        {"vgradient", Op::VGradient, "nnnnncC"},
        {"hgradient", Op::HGradient, "nnnnncC"},
        {"shadow", Op::Shadow, "nnnnncn"},
        {"circle", Op::Circle, "nnnc"},
        {"ring", Op::Ring, "nnncn"},
        {"ellipse", Op::Ellipse, "nnnnc"},
        {"ellipse-stroke", Op::EllipseStroke, "nnnncn"},
        {"arc", Op::Arc, "nnnnncn"},
        {"line", Op::Line, "cnP"},
        {"polygon", Op::Polygon, "cP"},
        {"hline", Op::HLine, "nnncn"},
        {"vline", Op::VLine, "nnncn"},
        {"clip", Op::Clip, "nnnn"},
        {"unclip", Op::Unclip, ""},
    };
    Command command;
    command.where = where;
    if (t[0] == "use") {
        command.op = Op::Use;
        // Accepts two, four or five tokens: a shape name alone, with DX DY, or with DX DY COLOUR.
        // Three is refused because an offset needs both coordinates.
        if (t.size() < 2 || t.size() > 5 || t.size() == 3)
            throw EArtwork(where + ": use expects a shape name, optionally an offset and a colour");
        command.shape = t[1];
        if (t.size() >= 4) {
            float dx = 0, dy = 0;
            if (!parseNumber(t[2], dx) || !parseNumber(t[3], dy))
                throw EArtwork(where + ": use: bad offset '" + t[2] + " " + t[3] + "'");
            // numbers always holds an offset, zeros when none is given, because draw reads n[0]
            // and n[1] for every use.
            command.numbers = {dx, dy};
        } else {
            command.numbers = {0, 0};
        }
        if (t.size() == 5) {
            command.colours.push_back(parseColour(t[4], where));
            command.recolour = true;
        }
        return command;
    }
    const Form* form = nullptr;
    for (const auto& f : forms)
        if (t[0] == f.keyword) form = &f;
    if (!form) throw EArtwork(where + ": unknown command '" + t[0] + "'");
    command.op = form->op;
    std::size_t next = 1;
    const std::string keyword = t[0];
    auto number = [&](const std::string& token) {
        float v = 0;
        if (!parseNumber(token, v))
            throw EArtwork(where + ": " + keyword + ": not a number: '" + token + "'");
        command.numbers.push_back(v);
    };
    for (const char* p = form->pattern; *p; ++p) {
        const char kind = *p;
        // Handles the open-ended arguments. For "line c 1 0 0 4 4" the pattern cnP consumes the
        // colour and the width, then P takes the last four numbers as two points.
        if (kind == 'C' || kind == 'P') {
            if (next >= t.size()) throw EArtwork(where + ": " + keyword + ": missing arguments");
            const std::size_t before = command.numbers.size();
            for (; next < t.size(); ++next)
                kind == 'C' ? command.colours.push_back(parseColour(t[next], where)) : number(t[next]);
            if (kind == 'P') {
                const std::size_t coordinates = command.numbers.size() - before;
                // A polyline needs two points and a polygon three, counted here as coordinates,
                // which must also come in x y pairs.
                const std::size_t minimum = command.op == Op::Polygon ? 6 : 4;
                if (coordinates % 2 != 0 || coordinates < minimum)
                    throw EArtwork(where + ": " + keyword + ": expects " + std::to_string(minimum / 2) +
                                   " or more points (x y pairs)");
            }
            break;
        }
        if (next >= t.size()) throw EArtwork(where + ": " + keyword + ": missing arguments");
        if (kind == 'n')
            number(t[next]);
        else
            command.colours.push_back(parseColour(t[next], where));
        ++next;
    }
    // Fixed patterns stop after their last letter, so leftover tokens are an error rather than
    // being ignored.
    if (next < t.size()) throw EArtwork(where + ": " + keyword + ": too many arguments");
    // Sizes and widths must not be negative.
    auto nonNegative = [&](std::initializer_list<std::size_t> indices) {
        for (auto i : indices)
            if (command.numbers[i] < 0) throw EArtwork(where + ": " + keyword + ": negative size or width");
    };
    switch (command.op) {
    case Op::Rect:
    case Op::Clip:
        nonNegative({2, 3});
        break;
    case Op::RectStroke:
        nonNegative({2, 3, 4});
        break;
    case Op::Round:
    case Op::VGradient:
    case Op::HGradient:
        nonNegative({2, 3, 4});
        break;
    case Op::RoundStroke:
    case Op::Shadow:
        nonNegative({2, 3, 4, 5});
        break;
    case Op::Circle:
        nonNegative({2});
        break;
    case Op::Ring:
        nonNegative({2, 3});
        break;
    case Op::Ellipse:
        nonNegative({2, 3});
        break;
    case Op::EllipseStroke:
        nonNegative({2, 3, 4});
        break;
    case Op::Arc:
        nonNegative({2, 5});
        break;
    case Op::Line:
        nonNegative({0});
        break;
    case Op::HLine:
    case Op::VLine:
        nonNegative({3});
        break;
    default:
        break;
    }
    return command;
}

// Handles palette, image and shape lines itself and hands every other line to parseCommand,
// attaching the result to the most recent image or shape of this source.
void ArtworkBook::addSource(std::string_view text, const std::string& origin) {
    std::vector<int> numbers;
    const auto lines = splitLines(text, numbers);
    // Figures are added only once the whole source is read; the palette is restored on a failure, so a
    // failing source adds nothing.
    const auto savedPalette = palette_;
    std::vector<Figure> figures;
    try {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& t = lines[i];
            const std::string where = origin + ":" + std::to_string(numbers[i]);
            // Palette entries take effect at once, so later lines of the same source can use them;
            // a repeated name replaces the earlier colour.
            if (t[0] == "palette") {
                if (t.size() != 3 || !validName(t[1]) || t[1][0] == '#')
                    throw EArtwork(where + ": palette expects a name and a colour");
                palette_[t[1]] = parseColour(t[2], where);
            } else if (t[0] == "image" || t[0] == "shape") {
                Figure figure;
                figure.image = t[0] == "image";
                figure.where = where;
                if (t.size() != (figure.image ? 4u : 2u))
                    throw EArtwork(where + (figure.image ? ": image expects a name, a width and a height"
                                                         : ": shape expects a name"));
                if (!validName(t[1])) throw EArtwork(where + ": bad name '" + t[1] + "'");
                figure.name = t[1];
                // Whole sizes from 1 to 2048 let render convert them to ints without truncation at
                // either scale.
                if (figure.image) {
                    if (!parseNumber(t[2], figure.width) || !parseNumber(t[3], figure.height) ||
                        figure.width < 1 || figure.height < 1 || figure.width > kMaxSide ||
                        figure.height > kMaxSide || figure.width != std::floor(figure.width) ||
                        figure.height != std::floor(figure.height))
                        throw EArtwork(where + ": image size must be whole numbers from 1 to 2048");
                }
                // Images and shapes have separate name spaces, so an image and a shape may share a
                // name. A name clashes with an already added figure of the same kind or with an
                // earlier one in this source.
                const auto& existing = figure.image ? images_ : shapes_;
                const bool twice =
                    existing.count(figure.name) || std::any_of(figures.begin(), figures.end(), [&](auto& f) {
                        return f.image == figure.image && f.name == figure.name;
                    });
                if (twice) throw EArtwork(where + ": '" + figure.name + "' is defined twice");
                figures.push_back(std::move(figure));
            } else {
                // Drawing commands before the first image or shape line have no figure to join.
                if (figures.empty()) throw EArtwork(where + ": '" + t[0] + "' outside an image or shape");
                figures.back().commands.push_back(parseCommand(t, where));
            }
        }
    } catch (...) {
        palette_ = savedPalette;
        throw;
    }
    // Image names are appended to order_ in definition order, which imageNames and check's
    // messages about unlisted images follow.
    for (auto& f : figures) {
        if (f.image) order_.push_back(f.name);
        (f.image ? images_ : shapes_)[f.name] = std::move(f);
    }
}

std::vector<std::string> ArtworkBook::imageNames() const {
    return order_;
}

bool ArtworkBook::hasImage(const std::string& name) const {
    return images_.count(name) != 0;
}

// Looks a figure up by kind and throws, naming the kind, when it is missing. This is how draw
// reports a use of an unknown shape when check was not run.
const ArtworkBook::Figure& ArtworkBook::figure(const std::string& name, bool image) const {
    const auto& figures = image ? images_ : shapes_;
    const auto found = figures.find(name);
    if (found == figures.end()) throw EArtwork((image ? "unknown image '" : "unknown shape '") + name + "'");
    return found->second;
}

gui::Point ArtworkBook::imageSize(const std::string& name) const {
    const auto& f = figure(name, true);
    return {f.width, f.height};
}

// Walks depth-first through the uses reachable from f, appending one line per problem. path holds
// the shapes on the current chain; a use naming one of them, or one past kMaxDepth levels, is
// reported instead of followed, so the walk ends. A shape stays on path only while its own uses
// are checked, so two sibling uses of one shape are not mistaken for a cycle.
void ArtworkBook::checkUses(const Figure& f, std::vector<std::string>& path, std::string& problems) const {
    for (const auto& c : f.commands) {
        if (c.op != Op::Use) continue;
        const auto found = shapes_.find(c.shape);
        if (found == shapes_.end()) {
            problems += c.where + ": unknown shape '" + c.shape + "'\n";
        } else if (std::find(path.begin(), path.end(), c.shape) != path.end() ||
                   path.size() >= std::size_t(kMaxDepth)) {
            problems += c.where + ": shape '" + c.shape + "' uses itself\n";
        } else {
            path.push_back(c.shape);
            checkUses(found->second, path, problems);
            path.pop_back();
        }
    }
}

// Collects every problem before throwing, so one run reports them all, one per line, with the last
// newline trimmed.
void ArtworkBook::check(const std::vector<ManifestEntry>& manifest) const {
    std::string problems;
    std::set<std::string> listed;
    for (const auto& e : manifest) {
        listed.insert(e.name);
        if (!hasImage(e.name)) problems += "no source draws the listed image '" + e.name + "'\n";
    }
    for (const auto& name : order_)
        if (!listed.count(name))
            problems += images_.at(name).where + ": image '" + name + "' is not in the manifest\n";
    // Images start with an empty path because no use can name an image. Each shape starts with its
    // own name, so a shape that uses itself, directly or through others, is caught.
    for (const auto& [name, f] : images_) {
        std::vector<std::string> path;
        checkUses(f, path, problems);
    }
    for (const auto& [name, f] : shapes_) {
        std::vector<std::string> path{name};
        checkUses(f, path, problems);
    }
    if (!problems.empty()) throw EArtwork(problems.substr(0, problems.size() - 1));
}

// Runs f's commands in order with the style's offset and optional colour override, recursing for
// uses with depth + 1. A depth past kMaxDepth throws, which also bounds cycles when check was
// skipped.
void ArtworkBook::draw(gui::Canvas& canvas, const Figure& f, const Style& style, int depth) const {
    if (depth > kMaxDepth) throw EArtwork(f.where + ": shapes nested too deeply");
    const float dx = style.dx, dy = style.dy;
    const float device = 1.0f / canvas.scale(); // one device pixel in logical units
    // Counts only the clips this figure pushed, so unclip cannot pop a caller's clip. Any clips
    // left open are popped after the last command, leaving the clip stack as it was on entry.
    int clips = 0;
    for (const auto& c : f.commands) {
        const auto& n = c.numbers;
        // With an override, the RGB is replaced and the alphas are multiplied with rounding: alpha
        // 255 under an override with alpha 128 gives (32640 + 127) / 255 = 128.
        auto colour = [&](std::size_t i) {
            gui::Color k = c.colours[i];
            if (style.recolour)
                k = {style.colour.r, style.colour.g, style.colour.b,
                     std::uint8_t((int(k.a) * int(style.colour.a) + 127) / 255)};
            return k;
        };
        // Pairs numbers from index from into points moved by the offset; an odd leftover number is
        // ignored.
        auto points = [&](std::size_t from) {
            std::vector<gui::Point> p;
            for (std::size_t i = from; i + 1 < n.size(); i += 2)
                p.push_back({n[i] + dx, n[i + 1] + dy});
            return p;
        };
        switch (c.op) {
        case Op::Rect:
            canvas.fillRect(box(n, dx, dy), colour(0));
            break;
        case Op::RectStroke:
            // Hands on the given box grown by half the width: "rect-stroke 0 0 10 10 c 2" passes
            // the box from -1,-1 to 11,11 with width 2.
            canvas.strokeRect(outset(box(n, dx, dy), n[4] / 2), colour(0), n[4]);
            break;
        case Op::Round:
            canvas.fillRoundedRect(box(n, dx, dy), n[4], colour(0));
            break;
        case Op::RoundStroke:
            // Grows the box and the radius alike by half the width: radius 4 with width 2 becomes
            // a box one larger on each side with radius 5.
            canvas.strokeRoundedRect(outset(box(n, dx, dy), n[5] / 2), n[4] + n[5] / 2, colour(0), n[5]);
            break;
        case Op::VGradient:
        case Op::HGradient: {
            // One slice per device row (or column), each the whole rounded shape clipped to the slice,
            // so the edges stay anti-aliased and the colour steps are below one device pixel.
            std::vector<gui::Color> stops;
            for (std::size_t i = 0; i < c.colours.size(); ++i)
                stops.push_back(colour(i));
            const gui::Rect r = box(n, dx, dy);
            const bool vertical = c.op == Op::VGradient;
            const float from = vertical ? r.top : r.left, to = vertical ? r.bottom : r.right;
            // Slices start on a device-pixel boundary and are trimmed to the shape. At scale 2,
            // device is 0.5, so a gradient from y 0.3 to 1.2 gets slices 0.3..0.5, 0.5..1.0 and
            // 1.0..1.2. Each slice is coloured at its middle, the first at t (0.4 - 0.3) / 0.9,
            // about 0.11. A zero-height gradient draws nothing because every slice is empty.
            for (float s = std::floor(from / device) * device; s < to; s += device) {
                const float a = std::max(s, from), b = std::min(s + device, to);
                if (b <= a) continue;
                const float t = to > from ? ((a + b) * 0.5f - from) / (to - from) : 0.0f;
                canvas.pushClip(vertical ? gui::Rect{r.left, a, r.right, b}
                                         : gui::Rect{a, r.top, b, r.bottom});
                canvas.fillRoundedRect(r, n[4], stopsAt(stops, t));
                canvas.popClip();
            }
            break;
        }
        case Op::Shadow: {
            // Nested rounded rectangles, each adding a little alpha: a soft edge without a blur filter.
            const gui::Rect r = box(n, dx, dy);
            const float spread = n[5];
            // Draws one layer per device pixel of spread, at least one, each with an equal share
            // of the alpha, at least 1. Spread 3 at scale 2 gives 6 layers, and alpha 120 gives 20
            // each, with outsets 3, 2.5 … 0.5. The layers overlap, so alpha builds toward the box
            // while the outermost band stays faint; each radius grows with its outset.
            const int steps = std::max(1, int(std::lround(spread * canvas.scale())));
            gui::Color k = colour(0);
            k.a = std::uint8_t(std::max(1, int(std::lround(float(k.a) / float(steps)))));
            for (int i = 0; i < steps; ++i) {
                const float e = spread * float(steps - i) / float(steps);
                canvas.fillRoundedRect({r.left - e, r.top - e, r.right + e, r.bottom + e}, n[4] + e, k);
            }
            break;
        }
        case Op::Circle:
            canvas.fillEllipse(ellipseBox(n[0] + dx, n[1] + dy, n[2], n[2]), colour(0));
            break;
        case Op::Ring:
            // Passes the radius plus half the width: "ring 8 8 4 c 1" gives a box of radius 4.5,
            // from 3.5,3.5 to 12.5,12.5, with width 1.
            canvas.strokeEllipse(ellipseBox(n[0] + dx, n[1] + dy, n[2] + n[3] / 2, n[2] + n[3] / 2),
                                 colour(0), n[3]);
            break;
        case Op::Ellipse:
            canvas.fillEllipse(ellipseBox(n[0] + dx, n[1] + dy, n[2], n[3]), colour(0));
            break;
        case Op::EllipseStroke:
            canvas.strokeEllipse(ellipseBox(n[0] + dx, n[1] + dy, n[2] + n[4] / 2, n[3] + n[4] / 2),
                                 colour(0), n[4]);
            break;
        case Op::Arc: {
            const float cx = n[0] + dx, cy = n[1] + dy, r = n[2], a0 = n[3], a1 = n[4];
            // Uses about one segment per 4 degrees, at least 2: a sweep from 0 to 90 uses 23
            // segments and 24 points.
            const int segments = std::max(2, int(std::ceil(std::fabs(a1 - a0) / 4.0f)));
            std::vector<gui::Point> p;
            for (int i = 0; i <= segments; ++i) {
                const float a =
                    (a0 + (a1 - a0) * float(i) / float(segments)) * std::numbers::pi_v<float> / 180;
                // Angles run clockwise from straight up in y-down space: 0 degrees gives (cx, cy -
                // r) and 90 gives (cx + r, cy).
                p.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
            }
            canvas.strokePolyline(p, colour(0), n[5]);
            break;
        }
        case Op::Line: {
            // Starts at index 1 because n[0] is the line width.
            const auto p = points(1);
            canvas.strokePolyline(p, colour(0), n[0]);
            break;
        }
        case Op::Polygon: {
            const auto p = points(0);
            canvas.fillPolygon(p, colour(0));
            break;
        }
        case Op::HLine:
            // Moves y up by half the width: "hline 0 10 2 c 1" passes x 0 to 10 and y 1.5 with
            // width 1. vline does the same to x.
            canvas.horizontalLine(n[0] + dx, n[1] + dx, n[2] + dy - n[3] / 2, colour(0), n[3]);
            break;
        case Op::VLine:
            canvas.verticalLine(n[0] + dx - n[3] / 2, n[1] + dy, n[2] + dy, colour(0), n[3]);
            break;
        case Op::Clip:
            canvas.pushClip(box(n, dx, dy));
            ++clips;
            break;
        case Op::Unclip:
            if (clips == 0) throw EArtwork(c.where + ": unclip without clip");
            canvas.popClip();
            --clips;
            break;
        case Op::Use: {
            Style inner = style;
            inner.dx += n[0];
            inner.dy += n[1];
            if (c.recolour) {
                inner.recolour = true;
                inner.colour = colour(0);
            }
            // The inner style accumulates the offset. A recolouring use passes its colour through
            // colour(0) first, so under an outer override the outer RGB wins and the alphas
            // multiply.
            draw(canvas, figure(c.shape, false), inner, depth + 1);
            break;
        }
        }
    }
    for (; clips > 0; --clips)
        canvas.popClip();
}

// The bitmap's size is the logical size times scale, and scale is also its resolution factor and
// the canvas's scale, so the same commands in logical pixels serve both scales.
gui::Bitmap ArtworkBook::render(const std::string& name, int scale) const {
    if (scale != 1 && scale != 2) throw EArtwork("scale must be 1 or 2");
    const Figure& f = figure(name, true);
    gui::Bitmap bitmap(int(f.width) * scale, int(f.height) * scale, scale);
    // Starts fully transparent, so pixels no command touches stay clear.
    bitmap.clear(0);
    {
        gui::Canvas canvas(bitmap, float(scale));
        draw(canvas, f, Style{}, 0);
    }
    // Marks the bitmap opaque only when the top byte, the alpha, is 255 in every pixel.
    const auto pixels = bitmap.pixels();
    bitmap.setOpaque(
        std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 255; }));
    return bitmap;
}

namespace {

// Reads the whole file as bytes and throws, naming the path, when it cannot be opened.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EArtwork("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// Reads the manifest first, so a bad manifest fails before any source is read. Sources are added
// in sorted path order, which matters because a palette colour is usable only in files read after
// its definition. check runs last, once every shape a use might name is known.
Artwork loadArtwork(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    Artwork artwork;
    artwork.manifest = parseManifest(readFile(folder / "manifest.txt"), "manifest.txt");
    std::vector<fs::path> files;
    std::error_code error;
    // Errors land in error rather than being thrown, so the loop stops at the first one and it is
    // reported as EArtwork below.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".art") files.push_back(it->path());
    if (error) throw EArtwork("cannot list " + folder.string() + ": " + error.message());
    std::sort(files.begin(), files.end());
    for (const auto& file : files)
        artwork.book.addSource(readFile(file), file.filename().string());
    artwork.book.check(artwork.manifest);
    return artwork;
}

std::vector<std::uint8_t> encodePng(const gui::Bitmap& bitmap) {
    return gui::PNGWriter().encode(bitmap);
}

gui::Bitmap contactSheet(const ArtworkBook& book, const std::vector<ManifestEntry>& manifest) {
    constexpr int gap = 16, maxWidth = 2000, tile = 8;
    // Rows in manifest order, wrapped at the sheet's width.
    struct Cell {
        gui::Bitmap image;
        int x = 0, y = 0;
    };
    std::vector<Cell> cells;
    for (const auto& e : manifest)
        cells.push_back({book.render(e.name, 2)});
    int x = gap, y = gap, rowHeight = 0, width = 0;
    for (auto& c : cells) {
        // Wraps when the next image would pass maxWidth, but never before the first image of a
        // row, so an image wider than the sheet gets a row to itself. With images 1000 pixels
        // wide, the first sits at x 16 and moves x to 1032; the second would end at 2048 with its
        // gap, so it starts the next row.
        if (x > gap && x + c.image.width() + gap > maxWidth) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        c.x = x;
        c.y = y;
        x += c.image.width() + gap;
        // width is the running x, which already includes the gap after the row's last image, so
        // the right margin matches the left.
        width = std::max(width, x);
        rowHeight = std::max(rowHeight, c.image.height());
    }
    const int height = y + rowHeight + gap;
    // The sheet has scale 1, and the 2× renders are placed at their pixel size. An empty manifest
    // gives width 0 and height 32, and the width is raised to one pixel.
    gui::Bitmap sheet(std::max(width, 1), std::max(height, 1), 1);
    sheet.clear(0xFF141518u);
    gui::Canvas canvas(sheet, 1.0f);
    for (const auto& c : cells) {
        // A checked field under each image shows its transparent parts.
        const gui::Color dark{0x2A, 0x2C, 0x31, 255}, light{0x3A, 0x3D, 0x44, 255};
        // Tiles are 8 pixels and alternate by the parity of tile column plus tile row. Tiles on
        // the right and bottom edges are cut to the image's size.
        for (int ty = 0; ty < c.image.height(); ty += tile)
            for (int tx = 0; tx < c.image.width(); tx += tile) {
                const gui::Rect r{float(c.x + tx), float(c.y + ty),
                                  float(c.x + std::min(tx + tile, c.image.width())),
                                  float(c.y + std::min(ty + tile, c.image.height()))};
                canvas.fillRect(r, ((tx + ty) / tile) % 2 ? light : dark);
            }
        canvas.drawImage(c.image, gui::Rect::fromSize(float(c.x), float(c.y), float(c.image.width()),
                                                      float(c.image.height())));
    }
    return sheet;
}

} // namespace artwork
