// gen-picture OUT.gif: renders zorvex's title picture, a synthwave evening
// (a starry sky, a ringed planet, a striped sun sinking behind two mountain
// ranges, a neon grid floor) under the name "ZORVEX" in italic chrome
// letters, and writes it as a GIF in the layout the program's reader takes.
//
// The palette is laid out around the show:
//   0        black (the show forces it to black anyway)
//   1..47    sky, top to horizon          48..55   floor and its haze
//   56..79   grid lines                   80..103  mountains
//   104..119 planet                       120..127 planet ring
//   128..135 moon                         136..175 chrome of the letters
//   176..191 the letters' pink outline    192..223 the text gradient
//   224..227 shadows                      228..231 the horizon glow
//   232..239 the cyan rail                240..255 star whites
// Entries 192..223 run from pale yellow over gold, orange and pink to violet:
// the scroll text takes rows 192, 196, ... 220 and the stars 216, 208, 196,
// so the text reads warm on the black band and the fast stars shine
// brightest. The sun is painted with the same gradient.
//
// The show copies rows 155..170 of the picture (rows 160 on under a black
// ground) as its bouncing band: rows 155..157 are plain dark floor, which is
// what the band leaves behind while it bounces over rows 111..197, and rows
// 158..159 a cyan rail along the band's upper edge. Everything that must
// stay in view (the name, the planet, the sun) lies above row 111.
//
// Each pixel is rendered from 4x4 samples in 8-bit RGB and given the nearest
// palette entry. Only +, -, *, / and sqrt are used on doubles, and integer
// noise, so the output is the same byte for byte on every build.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "content/show_gif.h"

namespace {

struct Color {
    double r = 0, g = 0, b = 0;
};

Color Mix(Color a, Color b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

struct Stop {
    double at;
    Color color;
};

// Piecewise linear colour along stops sorted by `at`.
Color Gradient(const std::vector<Stop>& stops, double t) {
    if (t <= stops.front().at) return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            double span = stops[i].at - stops[i - 1].at;
            return Mix(stops[i - 1].color, stops[i].color, span > 0 ? (t - stops[i - 1].at) / span : 1);
        }
    }
    return stops.back().color;
}

// ---------------------------------------------------------------- palette

const std::vector<Stop> kSky = {
    {0, {6, 4, 30}}, {40, {26, 10, 72}}, {70, {86, 20, 112}}, {96, {186, 46, 122}}, {110, {255, 118, 92}}};
std::vector<Stop> TextGradientStops() {
    std::vector<Stop> stops;
    for (const content::GradientStop& s : content::kTextGradientStops) stops.push_back({s.at, {s.r, s.g, s.b}});
    return stops;
}
const std::vector<Stop> kTextGradient = TextGradientStops();
const std::vector<Stop> kChromeSky = {{0, {236, 248, 255}}, {0.6, {120, 172, 255}}, {1, {36, 64, 184}}};
const std::vector<Stop> kChromeGround = {
    {0, {48, 18, 40}}, {0.45, {196, 96, 60}}, {0.8, {255, 206, 116}}, {1, {255, 244, 210}}};
const std::vector<Stop> kOutline = {{0, {70, 0, 70}}, {0.6, {255, 56, 188}}, {1, {255, 204, 240}}};

constexpr Color kFloor = {12, 2, 28};
constexpr Color kHaze = {128, 30, 116};
constexpr Color kGrid = {255, 52, 204};
constexpr Color kShadow = {16, 4, 36};
constexpr Color kHorizonGlow = {255, 150, 170};
constexpr Color kRailDim = {20, 150, 200};
constexpr Color kRailBright = {150, 250, 255};
constexpr Color kFarMountainTop = {150, 52, 140};
constexpr Color kFarMountainBase = {92, 26, 104};
constexpr Color kNearMountainRim = {236, 84, 176};
constexpr Color kNearMountainTop = {70, 16, 86};
constexpr Color kNearMountainBase = {22, 6, 42};
const std::vector<Stop> kPlanet = {{0, {6, 24, 44}}, {0.55, {40, 150, 176}}, {0.85, {110, 220, 220}}, {1, {214, 252, 240}}};
const std::vector<Stop> kRing = {{0, {70, 40, 80}}, {1, {252, 206, 170}}};
const std::vector<Stop> kMoon = {{0, {40, 30, 70}}, {1, {230, 220, 250}}};
const std::vector<Stop> kStars = {{0, {90, 90, 150}}, {0.7, {200, 214, 255}}, {1, {255, 255, 255}}};

using Palette = std::array<Color, 256>;
constexpr int kSkyFirst = 1, kSkyEntries = 47;

void Ramp(Palette& p, int first, int count, const std::vector<Stop>& stops, double from, double to) {
    for (int i = 0; i < count; ++i) p[first + i] = Gradient(stops, from + (to - from) * i / (count - 1));
}

void Ramp2(Palette& p, int first, int count, Color a, Color b) {
    for (int i = 0; i < count; ++i) p[first + i] = Mix(a, b, double(i) / (count - 1));
}

// The palette at 8 bits as the GIF stores it (see StoredLevel).
content::Rgb8Palette BuildPalette() {
    Palette p{};
    p[0] = {0, 0, 0};
    Ramp(p, kSkyFirst, kSkyEntries, kSky, 0, 110);
    Ramp2(p, 48, 8, kFloor, kHaze);
    Ramp2(p, 56, 12, kFloor, kGrid);
    Ramp2(p, 68, 12, kHaze, kGrid);
    Ramp2(p, 80, 8, kFarMountainBase, kFarMountainTop);
    Ramp2(p, 88, 10, kNearMountainBase, kNearMountainTop);
    Ramp2(p, 98, 6, kNearMountainTop, kNearMountainRim);
    Ramp(p, 104, 16, kPlanet, 0, 1);
    Ramp(p, 120, 8, kRing, 0, 1);
    Ramp(p, 128, 8, kMoon, 0, 1);
    Ramp(p, 136, 20, kChromeSky, 0, 1);
    Ramp(p, 156, 20, kChromeGround, 0, 1);
    Ramp(p, 176, 16, kOutline, 0, 1);
    Ramp2(p, 224, 4, kShadow, {60, 16, 90});
    Ramp2(p, 228, 4, kHorizonGlow, kHaze);
    Ramp2(p, 232, 8, kRailDim, kRailBright);
    Ramp(p, 240, 16, kStars, 0, 1);

    content::Rgb8Palette out{};
    for (int i = 0; i < 256; ++i) {
        out[3 * i] = content::StoredLevel(p[i].r);
        out[3 * i + 1] = content::StoredLevel(p[i].g);
        out[3 * i + 2] = content::StoredLevel(p[i].b);
    }
    content::PutTextGradient(out);
    return out;
}

// ------------------------------------------------------------------ noise

// A small integer hash; the scene's randomness comes only from it.
uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

double Unit(uint32_t seed) { return double(Hash(seed) & 0xFFFFFF) / double(0xFFFFFF); }

// A ridge line by midpoint displacement over `points` (x, height), with
// displacements halving at each level. Heights are rows above the horizon.
std::vector<double> Ridge(const std::vector<std::array<double, 2>>& points, double roughness, uint32_t seed) {
    std::vector<std::array<double, 2>> line = points;
    double amp = roughness;
    for (int level = 0; level < 6; ++level) {
        std::vector<std::array<double, 2>> next;
        for (size_t i = 0; i + 1 < line.size(); ++i) {
            next.push_back(line[i]);
            double mx = (line[i][0] + line[i + 1][0]) / 2;
            double mh = (line[i][1] + line[i + 1][1]) / 2;
            mh += (Unit(seed + uint32_t(level * 1000 + i)) * 2 - 1) * amp;
            next.push_back({mx, std::max(0.0, mh)});
        }
        next.push_back(line.back());
        line = next;
        amp /= 2;
    }
    std::vector<double> heights(321, 0);
    size_t seg = 0;
    for (int x = 0; x <= 320; ++x) {
        while (seg + 2 < line.size() && line[seg + 1][0] < x) ++seg;
        double x0 = line[seg][0], x1 = line[seg + 1][0];
        double t = x1 > x0 ? Clamp01((x - x0) / (x1 - x0)) : 0;
        heights[x] = line[seg][1] + (line[seg + 1][1] - line[seg][1]) * t;
    }
    return heights;
}

double HeightAt(const std::vector<double>& h, double x) {
    if (x <= 0) return h[0];
    if (x >= 320) return h[320];
    int i = int(x);
    double t = x - i;
    return h[i] + (h[i + 1] - h[i]) * t;
}

// ---------------------------------------------------------------- letters

struct Point {
    double x, y;
};
using Polygon = std::vector<Point>;

// A letter is drawn by its shapes in order: a shape with `add` set fills,
// one without cuts a hole into what came before.
struct Shape {
    bool add;
    Polygon poly;
};
using Letter = std::vector<Shape>;

bool InPolygon(const Polygon& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point& a = poly[i];
        const Point& b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

bool InLetter(const Letter& letter, double x, double y) {
    bool in = false;
    for (const Shape& s : letter)
        if (InPolygon(s.poly, x, y)) in = s.add;
    return in;
}

// Letters on a grid 8 units wide and 10 high, strokes 2 units thick.
Polygon Box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

std::vector<Letter> ZorvexLetters() {
    Letter z = {{true, Box(0, 0, 8, 2)},
                {true, Box(0, 8, 8, 10)},
                {true, {{5.4, 2}, {8, 2}, {2.6, 8}, {0, 8}}}};
    Letter o = {{true, {{1.6, 0}, {6.4, 0}, {8, 1.6}, {8, 8.4}, {6.4, 10}, {1.6, 10}, {0, 8.4}, {0, 1.6}}},
                {false, {{2.6, 2}, {5.4, 2}, {6, 2.6}, {6, 7.4}, {5.4, 8}, {2.6, 8}, {2, 7.4}, {2, 2.6}}}};
    Letter r = {{true, {{0, 0}, {6.4, 0}, {8, 1.6}, {8, 4.4}, {6.4, 6}, {0, 6}}},
                {false, Box(2, 2, 6, 4)},
                {true, Box(0, 0, 2, 10)},
                {true, {{3.4, 6}, {5.8, 6}, {8, 10}, {5.6, 10}}}};
    Letter v = {{true, {{0, 0}, {2.2, 0}, {5.1, 10}, {2.9, 10}}}, {true, {{5.8, 0}, {8, 0}, {5.1, 10}, {2.9, 10}}}};
    Letter e = {{true, Box(0, 0, 8, 2)}, {true, Box(0, 4, 6.4, 6)}, {true, Box(0, 8, 8, 10)}, {true, Box(0, 0, 2, 10)}};
    Letter x = {{true, {{0, 0}, {2.4, 0}, {8, 10}, {5.6, 10}}}, {true, {{5.6, 0}, {8, 0}, {2.4, 10}, {0, 10}}}};
    return {z, o, r, v, e, x};
}

struct Title {
    std::vector<Letter> letters = ZorvexLetters();
    double unit = 4.6;     // pixels per grid unit
    double gap = 1.6;      // units between letters
    double slant = 0.22;   // italic shear, units right per unit up
    double top = 9;        // first row
    double left = 0;

    Title() {
        double width = (letters.size() * 8 + (letters.size() - 1) * gap + 10 * slant) * unit;
        left = (320 - width) / 2;
    }

    // Which letter covers the point, or -1; `v` gets the height within the
    // letters, 0 at the top and 1 at the bottom.
    int Hit(double px, double py, double* v = nullptr) const {
        double ly = (py - top) / unit;
        if (ly < 0 || ly > 10) return -1;
        double lx = (px - left) / unit - (10 - ly) * slant;
        for (size_t i = 0; i < letters.size(); ++i) {
            double x0 = i * (8 + gap);
            if (lx >= x0 && lx <= x0 + 8 && InLetter(letters[i], lx - x0, ly)) {
                if (v) *v = ly / 10;
                return int(i);
            }
        }
        return -1;
    }

    bool Near(double px, double py, double radius) const {
        static const double kDirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1},
                                           {0.707, 0.707}, {-0.707, 0.707}, {0.707, -0.707}, {-0.707, -0.707}};
        for (const auto& d : kDirs)
            if (Hit(px + d[0] * radius, py + d[1] * radius) >= 0) return true;
        return false;
    }
};

// ------------------------------------------------------------------ scene

constexpr double kHorizon = 110;
constexpr double kSunX = 160, kSunY = 110, kSunRadius = 46;
constexpr double kPlanetX = 52, kPlanetY = 73, kPlanetRadius = 15;
constexpr double kMoonX = 284, kMoonY = 76, kMoonRadius = 6.5;
// The ring's tilt: cos and sin of about -14 degrees.
constexpr double kRingCos = 0.9703, kRingSin = -0.2419;
constexpr double kRingOuter = 30, kRingInner = 21, kRingFlat = 0.24;

struct Star {
    int x, y;
    double bright;
    bool sparkle;
};

class Scene {
public:
    Scene()
        : far_(Ridge({{0, 20}, {36, 27}, {90, 17}, {130, 7}, {190, 6}, {235, 22}, {280, 33}, {320, 20}}, 8, 101)),
          near_(Ridge({{0, 15}, {30, 21}, {70, 10}, {110, 3}, {210, 2}, {250, 13}, {292, 25}, {320, 14}}, 6, 202)) {
        for (uint32_t i = 0; stars_.size() < 90; ++i) {
            int x = int(Hash(3 * i + 1) % 320);
            int y = int(Hash(3 * i + 2) % 104);
            double bright = Unit(3 * i + 3);
            double dx = x - kSunX, dy = y - kSunY;
            if (dx * dx + dy * dy < (kSunRadius + 4) * (kSunRadius + 4)) continue;
            stars_.push_back({x, y, bright, bright > 0.93});
        }
    }

    // The colour at a point; `plain_sky` tells whether nothing but the sky's
    // gradient is there (the renderer dithers such pixels).
    Color At(double x, double y, bool& plain_sky) const {
        plain_sky = false;
        if (y >= kHorizon) return Floor(x, y);
        Color sky = Sky(x, y, plain_sky);
        Color c = Planet(x, y, sky);
        c = Moon(x, y, c);
        c = Sun(x, y, c);
        c = Mountains(x, y, c);
        c = Lettering(x, y, c);
        if (c.r != sky.r || c.g != sky.g || c.b != sky.b) plain_sky = false;
        return c;
    }

private:
    std::vector<double> far_, near_;
    std::vector<Star> stars_;
    Title title_;

    Color Sky(double x, double y, bool& plain) const {
        Color c = Gradient(kSky, y);
        int px = int(x), py = int(y);
        plain = false;
        for (const Star& s : stars_) {
            double t = 0.35 + 0.65 * s.bright;
            if (px == s.x && py == s.y) return Mix(c, Gradient(kStars, t), 0.4 + 0.6 * t);
            if (s.sparkle) {
                int dx = std::abs(px - s.x), dy = std::abs(py - s.y);
                if ((dx == 0 && dy <= 2) || (dy == 0 && dx <= 2))
                    return Mix(c, Gradient(kStars, t * (dx + dy == 1 ? 0.85 : 0.6)), 0.7);
            }
        }
        plain = true;
        return c;
    }

    Color Planet(double x, double y, Color c) const {
        double dx = x - kPlanetX, dy = y - kPlanetY;
        // Ring coordinates: u along the ring, w across it, flattened.
        double u = dx * kRingCos + dy * kRingSin;
        double w = (-dx * kRingSin + dy * kRingCos) / kRingFlat;
        double ring = std::sqrt(u * u + w * w);
        bool on_ring = ring > kRingInner && ring < kRingOuter && std::fmod(ring, 3.0) > 0.6;
        bool ring_front = w > 0;  // the half of the ring nearer to us
        double d2 = dx * dx + dy * dy;
        if (on_ring && !ring_front) c = RingColor(ring);
        if (d2 < kPlanetRadius * kPlanetRadius) {
            // Lit from the sun, lower right; bands of the gas giant by row.
            double nz = std::sqrt(kPlanetRadius * kPlanetRadius - d2) / kPlanetRadius;
            double nx = dx / kPlanetRadius, ny = dy / kPlanetRadius;
            double light = Clamp01(0.78 * nx + 0.22 * ny + 0.58 * nz);
            static const double kBands[8] = {0.05, -0.04, 0.08, 0.0, -0.06, 0.04, -0.02, 0.07};
            double band = kBands[int(dy + 40) / 3 % 8];
            c = Gradient(kPlanet, Clamp01(0.12 + light * 0.88 + band * light));
            // The ring's shadow across the disc.
            double su = u + 3, sw = w - 3 / kRingFlat;
            double sr = std::sqrt(su * su + sw * sw);
            if (sr > kRingInner && sr < kRingOuter && sw > 0) c = Mix(c, kPlanet[0].color, 0.55);
        }
        if (on_ring && ring_front) c = RingColor(ring);
        return c;
    }

    static Color RingColor(double r) { return Gradient(kRing, 0.35 + 0.65 * (r - kRingInner) / (kRingOuter - kRingInner)); }

    Color Moon(double x, double y, Color c) const {
        double dx = x - kMoonX, dy = y - kMoonY;
        double d2 = dx * dx + dy * dy;
        if (d2 >= kMoonRadius * kMoonRadius) return c;
        double nz = std::sqrt(kMoonRadius * kMoonRadius - d2) / kMoonRadius;
        double light = Clamp01(-0.7 * dx / kMoonRadius + 0.2 * dy / kMoonRadius + 0.68 * nz);
        return Gradient(kMoon, light);
    }

    Color Sun(double x, double y, Color c) const {
        double dx = x - kSunX, dy = y - kSunY;
        if (dx * dx + dy * dy >= kSunRadius * kSunRadius) return c;
        // Stripes cut the lower part, wider toward the horizon.
        double depth = kSunY - y;  // rows above the horizon
        static const double kCuts[][2] = {{27, 1.2}, {21, 1.8}, {15.5, 2.4}, {10.5, 3.0}, {6, 3.6}, {2, 4.2}};
        for (const auto& cut : kCuts)
            if (depth <= cut[0] && depth > cut[0] - cut[1]) return c;
        return Gradient(kTextGradient, (y - (kSunY - kSunRadius)) / kSunRadius);
    }

    Color Mountains(double x, double y, Color c) const {
        double up = kHorizon - y;  // rows above the horizon
        double hf = HeightAt(far_, x);
        if (up < hf) c = Mix(kFarMountainBase, kFarMountainTop, Clamp01(up / 36));
        double hn = HeightAt(near_, x);
        if (up < hn) {
            double below = hn - up;  // rows under the ridge
            if (below < 1.2)
                c = kNearMountainRim;
            else
                c = Mix(kNearMountainBase, kNearMountainTop, Clamp01(1 - below / 14));
        }
        return c;
    }

    Color Lettering(double x, double y, Color c) const {
        double v = 0;
        if (title_.Hit(x, y, &v) >= 0) {
            // Chrome: sky above the line through the middle, warm ground below.
            if (v < 0.52) return Gradient(kChromeSky, v / 0.52);
            return Gradient(kChromeGround, (v - 0.52) / 0.48);
        }
        if (title_.Near(x, y, 1.4)) {
            double glow = title_.Near(x, y, 0.7) ? 0.85 : 0.6;
            return Gradient(kOutline, glow);
        }
        if (title_.Hit(x - 3, y - 3) >= 0 || title_.Near(x - 3, y - 3, 1.4)) return Mix(c, kShadow, 0.8);
        return c;
    }

    Color Floor(double x, double y) const {
        double d = y - kHorizon + 0.5;  // rows below the horizon
        double haze = 1 / ((1 + d / 3) * (1 + d / 3));
        Color base = Mix(kFloor, kHaze, haze);
        int row = int(y);
        if (row == int(kHorizon)) return Mix(kHorizonGlow, kHaze, Clamp01(std::fabs(x - kSunX) / 200));
        if (row >= 155 && row <= 157) return kFloor;  // what the band leaves behind
        if (row == 158) return kRailDim;              // the rail along the band's edge
        if (row == 159) return kRailBright;
        // Perspective: depth z for the row, lanes by x spread with depth.
        double z = 600 / d;
        double pixel_z = 600 / (d * d);       // depth that one row covers
        double lane = (x - 160) * 30 / d;
        double pixel_lane = 30 / d;
        double zr = z + 1.5;                  // phase of the cross lines
        double across = std::fabs(zr - 4 * std::floor(zr / 4 + 0.5));
        double along = std::fabs(lane - 10 * std::floor(lane / 10 + 0.5));
        // Lines about a row thick, thinner toward the horizon where rows
        // would merge them.
        bool line = across < std::min(0.55 * pixel_z, 0.5) || along < 0.55 * pixel_lane;
        if (!line) return base;
        double strength = Clamp01(0.15 + d / 40);
        return Mix(base, kGrid, strength);
    }
};

std::vector<uint8_t> Render(const content::Rgb8Palette& palette) {
    Scene scene;
    std::vector<uint8_t> pixels(size_t(content::kPictureWidth) * content::kPictureHeight);
    constexpr int kSamples = 4;
    for (int y = 0; y < content::kPictureHeight; ++y) {
        for (int x = 0; x < content::kPictureWidth; ++x) {
            double r = 0, g = 0, b = 0;
            bool all_sky = true;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    bool plain = false;
                    Color c = scene.At(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples, plain);
                    all_sky = all_sky && plain;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            }
            if (all_sky) {
                // The sky ramp samples its gradient at even steps of rows:
                // an ordered dither between neighbouring entries hides them.
                static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
                double at = (y + 0.5) / kHorizon * (kSkyEntries - 1);
                int step = int(at + (kBayer[y % 4][x % 4] + 0.5) / 16);
                pixels[size_t(y) * content::kPictureWidth + x] = uint8_t(kSkyFirst + std::clamp(step, 0, kSkyEntries - 1));
                continue;
            }
            int n = kSamples * kSamples;
            int ir = int(r / n + 0.5), ig = int(g / n + 0.5), ib = int(b / n + 0.5);
            int best = 0;
            long best_d = -1;
            for (int i = 0; i < 256; ++i) {
                long dr = ir - palette[3 * i], dg = ig - palette[3 * i + 1], db = ib - palette[3 * i + 2];
                long dist = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (best_d < 0 || dist < best_d) {
                    best_d = dist;
                    best = i;
                }
            }
            pixels[size_t(y) * content::kPictureWidth + x] = uint8_t(best);
        }
    }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen-picture OUT.gif\n");
        return 2;
    }
    content::Rgb8Palette palette = BuildPalette();
    std::vector<uint8_t> pixels = Render(palette);
    std::string error;
    std::vector<uint8_t> gif = content::EncodeReaderGif(pixels, palette, error);
    if (gif.empty()) {
        std::fprintf(stderr, "gen-picture: %s\n", error.c_str());
        return 1;
    }
    std::string tmp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
        if (!out.good()) {
            std::fprintf(stderr, "gen-picture: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "gen-picture: cannot write %s\n", argv[1]);
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
