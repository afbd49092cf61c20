#pragma once
// The editor's artwork as readable drawing sources (resources/artwork/*.art), drawn through the toolkit's
// canvas at 1× and 2× by the build-time tool vireo-artwork.
//
// Source format (one command per line; "//" starts a comment; sizes and coordinates are logical pixels;
// angles are degrees clockwise from 12 o'clock):
//   palette NAME COLOUR              a named colour, usable in every file read after it
//   image NAME WIDTH HEIGHT          starts the commands of an output image ("NAME.png")
//   shape NAME                       starts a reusable group of commands (drawn only through "use")
//   rect X Y W H COLOUR              rect-stroke X Y W H COLOUR WIDTH
//   round X Y W H RADIUS COLOUR      round-stroke X Y W H RADIUS COLOUR WIDTH
//   vgradient X Y W H RADIUS C0 C1 [C2 ...]   a rounded rectangle filled with evenly spaced stops,
//   hgradient X Y W H RADIUS C0 C1 [C2 ...]   top to bottom or left to right
//   shadow X Y W H RADIUS COLOUR SPREAD       a soft rounded shadow fading out over SPREAD
//   circle CX CY R COLOUR            ring CX CY R COLOUR WIDTH
//   ellipse CX CY RX RY COLOUR       ellipse-stroke CX CY RX RY COLOUR WIDTH
//   arc CX CY R FROM TO COLOUR WIDTH
//   line COLOUR WIDTH X0 Y0 X1 Y1 [...]       an open polyline
//   polygon COLOUR X0 Y0 X1 Y1 X2 Y2 [...]    a filled polygon (non-zero rule)
//   hline X0 X1 Y COLOUR WIDTH       vline X Y0 Y1 COLOUR WIDTH
//   clip X Y W H                     unclip
//   use NAME [DX DY [COLOUR]]        draws a shape, moved, optionally in one colour (alphas multiplied)
// Every stroke (lines, arcs, outlines) is centred on the outline given: "ring 8 8 4 c 1" covers radii
// 3.5 to 4.5, "hline 0 10 2 c 1" rows 1.5 to 2.5.
// Colours: #RRGGBB, #RRGGBBAA or a palette name, each optionally followed by "@A" (A in 0..255) or
// "@P%", which multiplies the alpha.
//
// The manifest (resources/artwork/manifest.txt) lists the image names the program loads, one a line;
// "NAME 2x-only" marks an image made at 2× alone. CMake reads it to know the embedded files.
//
// Thread: whichever thread uses the object (the tool and tests are single-threaded).

#include "gui/Bitmap.h"
#include "gui/Geometry.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gui {
class Canvas;
}

namespace artwork {

// Bad sources or manifests: the message names the file and line ("icons.art:12: unknown colour 'x'").
class EArtwork : public std::runtime_error {
public:
    explicit EArtwork(const std::string& message) : std::runtime_error(message) {}
};

struct ManifestEntry {
    std::string name;
    bool only2x = false;
};

// The manifest's entries in order; throws EArtwork for a bad line or a repeated name.
std::vector<ManifestEntry> parseManifest(std::string_view text, const std::string& origin);

class ArtworkBook {
public:
    // Adds the palette colours, images and shapes of one source; origin names it in error messages.
    // Throws EArtwork for anything it cannot read (the book keeps what earlier sources added).
    void addSource(std::string_view text, const std::string& origin);

    // The output images in the order they were defined.
    std::vector<std::string> imageNames() const;
    bool hasImage(const std::string& name) const;
    // The logical size of an image; throws EArtwork for an unknown name.
    gui::Point imageSize(const std::string& name) const;

    // Every manifest entry has an image and every image a manifest entry, and every "use" names a
    // shape without a cycle; throws EArtwork listing what is wrong.
    void check(const std::vector<ManifestEntry>& manifest) const;

    // Draws an image at scale 1 or 2 into a new bitmap of its logical size × scale pixels, with the
    // bitmap's resolution factor set to the scale. Throws EArtwork for an unknown name.
    gui::Bitmap render(const std::string& name, int scale) const;

private:
    enum class Op {
        Rect,
        RectStroke,
        Round,
        RoundStroke,
        VGradient,
        HGradient,
        Shadow,
        Circle,
        Ring,
        Ellipse,
        EllipseStroke,
        Arc,
        Line,
        Polygon,
        HLine,
        VLine,
        Clip,
        Unclip,
        Use,
    };
    struct Command {
        Op op = Op::Rect;
        std::vector<float> numbers;
        std::vector<gui::Color> colours;
        std::string shape;     // Op::Use
        bool recolour = false; // Op::Use: colours[0] replaces every colour
        std::string where;     // "file:line"
    };
    struct Figure {
        std::string name;
        float width = 0, height = 0; // images only
        bool image = false;
        std::string where;
        std::vector<Command> commands;
    };
    struct Style {
        float dx = 0, dy = 0;
        bool recolour = false;
        gui::Color colour;
    };

    gui::Color parseColour(const std::string& token, const std::string& where) const;
    Command parseCommand(const std::vector<std::string>& tokens, const std::string& where) const;
    const Figure& figure(const std::string& name, bool image) const;
    void draw(gui::Canvas& canvas, const Figure& figure, const Style& style, int depth) const;
    void checkUses(const Figure& figure, std::vector<std::string>& path, std::string& problems) const;

    std::map<std::string, gui::Color> palette_;
    std::map<std::string, Figure> images_;
    std::map<std::string, Figure> shapes_;
    std::vector<std::string> order_;
};

// A source folder read whole: "manifest.txt" and every "*.art" file in name order, checked.
struct Artwork {
    ArtworkBook book;
    std::vector<ManifestEntry> manifest;
};
// Throws EArtwork for an unreadable file or bad sources.
Artwork loadArtwork(const std::filesystem::path& folder);

// The PNG file of a bitmap (8-bit RGBA, un-premultiplied, with a gAMA chunk for gamma 2.2).
std::vector<std::uint8_t> encodePng(const gui::Bitmap& bitmap);

// One sheet with every listed image at 2×, in manifest order, laid out in rows on a checked background
// so that transparent parts show; for reviewing the artwork.
gui::Bitmap contactSheet(const ArtworkBook& book, const std::vector<ManifestEntry>& manifest);

} // namespace artwork
